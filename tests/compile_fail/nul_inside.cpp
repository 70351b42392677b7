// A NUL inside the literal, which would end the template there.
// expect: malformed 4
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " %d \0 , %d "
#else
#define KLV_TEMPLATE " %d , %d "
#endif

int main() { return klv::scan<KLV_TEMPLATE>("1 , 2").matched() ? 0 : 1; }
