// The bytes of a temporary match: they die at the end of the statement.
// expect-deleted: buffer
#include <klvlib.hpp>
#include <span>

int main(int argc, char **argv) {
    const char *line = argc > 1 ? argv[1] : "72";
#ifdef KLV_BREAK
    const std::span<const unsigned char> bytes = klv::scan<" %d |">(line).buffer();
#else
    const auto m = klv::scan<" %d |">(line);
    const std::span<const unsigned char> bytes = m.buffer();
#endif
    return bytes.size() == 2 && bytes[0] == 72 ? 0 : 1;
}
