// A width that 16 bits do not hold as a positive count.
// expect: count_too_large 1
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " %40000C "
#else
#define KLV_TEMPLATE " %400C "
#endif

int main() { return klv::scan<KLV_TEMPLATE>(" x ").matched() ? 0 : 1; }
