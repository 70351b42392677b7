// A user's file built at -O0 (see run.cmake): it makes a klv::Template and
// klv::scan templates, so that it holds its own unoptimised copies of the
// template compiler, the scanners and the conversions, and it calls the
// library's C functions, which must run the library's own copies.  It
// checks that both give the same bytes.
#include <cstdio>
#include <cstring>

#include "klvlib.hpp"

namespace {

constexpr const char *kSet = " {#  K{/ey |word} | I %i | F %f | N %8N } %99= ";
constexpr const char *kInput = "Key word I -7 F 2.5 N abc";

bool Fails(const char *what) {
    std::fprintf(stderr, "own_code: %s\n", what);
    return true;
}

}  // namespace

int main() {
    const auto t = klv::Template::Make(kSet);
    if (!t) return Fails("the set is refused") ? 1 : 0;
    const auto m = t->match(kInput);
    const auto fixed = klv::scan<" {#  K{/ey |word} | I %i | F %f | N %8N } %99= ">(kInput);
    const auto number = klv::scan<" %d ">(" 42 ");
    const int16_t length = static_cast<int16_t>(std::strlen(kInput));
    bool failed = false;
    if (m.length() != length || fixed.length() != length)
        failed |= Fails("the C++ templates do not match the whole input");
    if (!number || std::get<0>(number.values()) != 42) failed |= Fails("klv::scan<\" %d \"> fails");

    unsigned char scanned[64] = {};
    unsigned char buffered[64] = {};
    unsigned char compiled[64] = {};
    unsigned char prog[2048];
    int32_t need = 0, col32 = 0;
    int16_t col = 0;
    if (KLVScan(kSet, 0, scanned, &col, kInput) != length) failed |= Fails("KLVScan fails");
    if (KLVScanBuf(kSet, 0, buffered, sizeof buffered, &col, kInput) != length)
        failed |= Fails("KLVScanBuf fails");
    if (KLVCompTem(kSet, prog, sizeof prog, &need, &col32) != t->size() ||
        KLVScanProg(prog, 0, compiled, sizeof compiled, &col, kInput) != length)
        failed |= Fails("KLVCompTem and KLVScanProg fail");
    const std::size_t size = m.buffer().size();
    if (std::memcmp(scanned, m.buffer().data(), size) != 0 ||
        std::memcmp(buffered, m.buffer().data(), size) != 0 ||
        std::memcmp(compiled, m.buffer().data(), size) != 0 ||
        std::memcmp(fixed.buffer().data(), m.buffer().data(), size) != 0)
        failed |= Fails("the C calls and the C++ templates write different bytes");
    return failed ? 1 : 0;
}
