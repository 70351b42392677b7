// The tuple of values asked of a template whose set word a member may
// write over ("%4-" steps back onto it): its bytes cannot tell which
// members were taken.
// expect-constraint: TemplateWithTrustedWords
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE "%2+{#%4-|%3C|x}"
#else
#define KLV_TEMPLATE "%2+{#%2+|%3C|x}"
#endif

int main() {
    const auto m = klv::scan<KLV_TEMPLATE>("abc");
    return std::get<0>(m.values()) ? 0 : 1;
}
