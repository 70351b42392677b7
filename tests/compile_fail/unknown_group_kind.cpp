// A group whose kind is mistyped: "{x" instead of "{+".
// expect: unknown_group_kind 1
#include <klvlib.hpp>

#ifdef KLV_BREAK
#define KLV_TEMPLATE " {x E{/RRORS} | I{/NPUT} } |"
#else
#define KLV_TEMPLATE " {+ E{/RRORS} | I{/NPUT} } |"
#endif

int main() { return klv::scan<KLV_TEMPLATE>("errors").matched() ? 0 : 1; }
