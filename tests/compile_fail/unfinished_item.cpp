// A template that ends right after "%".
// expect: unfinished_item 6
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " %d , %"
#else
#define KLV_TEMPLATE " %d , %%"
#endif

int main() { return klv::scan<KLV_TEMPLATE>("1 , %").matched() ? 0 : 1; }
