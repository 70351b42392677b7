// "%x" as a scanf user writes it: no conversion of this library, so the
// strict rules refuse it (the C rules take the literal letter x).
// expect: unknown_conversion 1
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " %x "
#else
#define KLV_TEMPLATE " %x ", klv::Rules::c
#endif

int main() { return klv::scan<KLV_TEMPLATE>("x").matched() ? 0 : 1; }
