// A field's value from a temporary match of a run-time template: it may be
// a text, a view into the match's bytes, which die at the end of the
// statement.
// expect-deleted: get
#include <array>
#include <klvlib.hpp>
#include <variant>

int main(int argc, char **argv) {
    const char *line = argc > 1 ? argv[1] : "WIDTH 72";
    const auto t = klv::Template::Make(" %8S %d |");
    if (!t) return 1;
    std::array<klv::Field, 2> fields{};
    t->fields(fields);
#ifdef KLV_BREAK
    const klv::Value name = t->match(line).get(fields[0]);
#else
    const auto m = t->match(line);
    const klv::Value name = m.get(fields[0]);
#endif
    return std::get<std::string_view>(name) == "WIDTH" ? 0 : 1;
}
