// "%y" after a group that is closed: the strict rules read on past the
// group, to the end of the template (the C rules take the letter y).
// expect: unknown_conversion 4
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE "{*a}%y"
#else
#define KLV_TEMPLATE "{*a}%y", klv::Rules::c
#endif

int main() { return klv::scan<KLV_TEMPLATE>("ay").matched() ? 0 : 1; }
