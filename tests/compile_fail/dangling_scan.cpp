// A match of a temporary std::string: its rest() would view the string
// after it is freed.  A named string is taken.
// expect-deleted: scan
#include <klvlib.hpp>
#include <string>

int main(int argc, char **argv) {
    const std::string line = argc > 1 ? argv[1] : "12 rest";
#ifdef KLV_BREAK
    const auto m = klv::scan<" %d |">(std::string(line));
#else
    const auto m = klv::scan<" %d |">(line);
#endif
    return m.rest() == " rest" ? 0 : 1;
}
