// A set of 17 members, one more than its mask holds.
// expect: too_many_members 0
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE "{# A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q }"
#else
#define KLV_TEMPLATE "{# A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P }"
#endif

int main() { return klv::scan<KLV_TEMPLATE>("ab").matched() ? 0 : 1; }
