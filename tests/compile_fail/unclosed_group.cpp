// A group whose closing brace was forgotten.
// expect: unclosed_group 2
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " W{/IDTH {+=|:} %d "
#else
#define KLV_TEMPLATE " W{/IDTH} {+=|:} %d "
#endif

int main() { return klv::scan<KLV_TEMPLATE>("w=5").matched() ? 0 : 1; }
