// Groups nested 65 deep, one more than a template may nest.
// expect: nesting 64
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE "[" KLV_64 "A" KLV_64_CLOSE "]"
#else
#define KLV_TEMPLATE KLV_64 "A" KLV_64_CLOSE
#endif
#define KLV_8 "[[[[[[[["
#define KLV_64 KLV_8 KLV_8 KLV_8 KLV_8 KLV_8 KLV_8 KLV_8 KLV_8
#define KLV_8_CLOSE "]]]]]]]]"
#define KLV_64_CLOSE KLV_8_CLOSE KLV_8_CLOSE KLV_8_CLOSE KLV_8_CLOSE KLV_8_CLOSE KLV_8_CLOSE KLV_8_CLOSE KLV_8_CLOSE

int main() { return klv::scan<KLV_TEMPLATE>("A").matched() ? 0 : 1; }
