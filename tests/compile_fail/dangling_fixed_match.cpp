// A compile-time template's match of a temporary std::string, moved in:
// its rest() would view the string after it is freed.
// expect-deleted: match
#include <klvlib.hpp>
#include <string>
#include <utility>

int main(int argc, char **argv) {
    std::string line = argc > 1 ? argv[1] : "12 rest";
#ifdef KLV_BREAK
    const auto m = klv::Fixed<" %d |">::match(std::move(line));
#else
    const auto m = klv::Fixed<" %d |">::match(line);
#endif
    return m.rest() == " rest" ? 0 : 1;
}
