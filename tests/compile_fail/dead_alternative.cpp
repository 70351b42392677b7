// Every form of LOG begins with L, which LIST takes first.
// expect: dead_alternative 14
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " {+ L{/IST} | L{/OG} } "
#else
#define KLV_TEMPLATE " {+ L{/IST} | O{/G} } "
#endif

int main() { return klv::scan<KLV_TEMPLATE>(" LIS ").matched() ? 0 : 1; }
