// A repetition count that puts the values past the largest layout.
// expect: layout_range 4
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " %d {400* , %P } "
#else
#define KLV_TEMPLATE " %d {40* , %P } "
#endif

int main() { return klv::scan<KLV_TEMPLATE>("1 , a.b").matched() ? 0 : 1; }
