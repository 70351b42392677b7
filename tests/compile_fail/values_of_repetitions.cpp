// The tuple of values asked of a template with a counted group, whose
// values repeat and are read by field; one group of alternatives gives its
// values as optionals.
// expect-constraint: TemplateWithoutRepetitions
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " {3+ %d | x } "
#else
#define KLV_TEMPLATE " {+ %d | x } "
#endif

int main() {
    const auto m = klv::scan<KLV_TEMPLATE>(" 1 ");
    return std::get<0>(m.values()) == 1 ? 0 : 1;
}
