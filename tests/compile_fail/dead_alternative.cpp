// LOG must be typed whole, and its L is taken first by LIST.
// expect: dead_alternative 14
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " {+ L{/IST} | LOG } "
#else
#define KLV_TEMPLATE " {+ L{/IST} | OG } "
#endif

int main() { return klv::scan<KLV_TEMPLATE>(" LIS ").matched() ? 0 : 1; }
