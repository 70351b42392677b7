// A range over a temporary std::string: the string is freed at the end of
// the statement, while the range walks it.  A view, of any lifetime, is
// taken (its owner is the caller's to keep).
// expect-deleted: each
#include <klvlib.hpp>
#include <string>

int main(int argc, char **argv) {
    const auto first = klv::scan<" %i |">(argc > 1 ? argv[1] : "1, 2");
#ifdef KLV_BREAK
    auto list = klv::each<" , %i |">(std::string(first.rest()));
#else
    auto list = klv::each<" , %i |">(first.rest());
#endif
    int count = 0;
    for (const auto &m : list) count += m.matched() ? 1 : 0;
    return count == 1 ? 0 : 1;
}
