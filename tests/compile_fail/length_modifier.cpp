// A scanf habit: "%hd" is a hexadecimal number, then the letter d.
// expect: length_modifier 1
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " %hd "
#else
#define KLV_TEMPLATE " %h d "
#endif

int main() { return klv::scan<KLV_TEMPLATE>(" 1F d ").matched() ? 0 : 1; }
