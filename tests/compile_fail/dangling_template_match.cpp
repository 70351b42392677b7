// A run-time template's match of a temporary std::string: its rest()
// would view the string after it is freed.
// expect-deleted: match
#include <klvlib.hpp>
#include <string>

std::string Line(int argc, char **argv) { return argc > 1 ? argv[1] : "12 rest"; }

int main(int argc, char **argv) {
    const auto t = klv::Template::Make(" %d |");
    if (!t) return 1;
#ifdef KLV_BREAK
    const auto m = t->match(Line(argc, argv));
#else
    const std::string line = Line(argc, argv);
    const auto m = t->match(line);
#endif
    return m.rest() == " rest" ? 0 : 1;
}
