// The tuple of values asked of a template with groups of alternatives,
// whose values are read by field.
// expect-constraint: TemplateWithoutAlternatives
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " {+ %d | x } "
#else
#define KLV_TEMPLATE " {/OVE} %d "
#endif

int main() {
    const auto m = klv::scan<KLV_TEMPLATE>(" 1 ");
    return std::get<0>(m.values()) == 1 ? 0 : 1;
}
