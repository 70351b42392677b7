// "LI" always means LIST, so LINE can never be given as "LI".
// expect: keyword_collision 14
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " {+ LI{/ST} | L{/INE} } "
#else
#define KLV_TEMPLATE " {+ LI{/ST} | LN{/INE} } "
#endif

int main() { return klv::scan<KLV_TEMPLATE>(" LI ").matched() ? 0 : 1; }
