// A field index past the template's last field.
// expect-constraint: TemplateHasField
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_FIELD 3
#else
#define KLV_FIELD 2
#endif

int main() {
    const auto m = klv::scan<" %d , %d ">(" 1 , 2 ");
    return m.get<KLV_FIELD - 1>() == 2 ? 0 : 1;
}
