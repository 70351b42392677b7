// "%s" as a scanf user writes it: a terminated text of width 1, whose slot
// holds only its NUL.
// expect: no_room 4
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " %d %s "
#else
#define KLV_TEMPLATE " %d %80S "
#endif

int main() { return klv::scan<KLV_TEMPLATE>("1 rest").matched() ? 0 : 1; }
