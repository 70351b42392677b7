// A text field of a temporary match: a view into the match's bytes, which
// die at the end of the statement.  A number of one is taken, as is the
// text of a named match.
// expect-deleted: get
#include <klvlib.hpp>
#include <string_view>

int main(int argc, char **argv) {
    const char *line = argc > 1 ? argv[1] : "WIDTH 72";
    const int width = klv::scan<" %8S %d |">(line).get<1>();
#ifdef KLV_BREAK
    const std::string_view name = klv::scan<" %8S %d |">(line).get<0>();
#else
    const auto m = klv::scan<" %8S %d |">(line);
    const std::string_view name = m.get<0>();
#endif
    return name == "WIDTH" && width == 72 ? 0 : 1;
}
