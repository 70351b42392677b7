// The values of a temporary match with a text: the text is a view into the
// match's bytes, which die at the end of the statement.  The values of a
// named match are taken.
// expect-deleted: values
#include <klvlib.hpp>

int main(int argc, char **argv) {
    const char *line = argc > 1 ? argv[1] : "WIDTH 72";
#ifdef KLV_BREAK
    const auto [name, width] = klv::scan<" %8S %d |">(line).values();
#else
    const auto m = klv::scan<" %8S %d |">(line);
    const auto [name, width] = m.values();
#endif
    return name == "WIDTH" && width == 72 ? 0 : 1;
}
