// fuzz_checkprog.cpp - damaged and made-up programs through KLVCheckProg,
// and every program it accepts through KLVScanProg.
//
// Input: one mode byte, then the template and the input, separated by a
// NUL (template cut to 255 characters, input to 127), then the damage:
// the rest of the data, read as pairs of a position (2 bytes) and a value
// (1 byte).  The mode byte picks the exact-case flag (bit 0), checked
// values (bit 1), and what is made of the compiled program (bits 2-3):
//   0  each pair sets the byte at its position (modulo the size) to its
//      value;
//   1  the same, then the program is cut to the first pair's position
//      (modulo the size);
//   2  each pair adds its value to the byte at its position, so that
//      small changes of counts, offsets, ends and work fields are tried;
//   3  the rest of the data is the program itself, a random one, with a
//      valid header's magic and format written over its first 5 bytes
//      when bit 4 is set.
//
// Promises checked:
// - an undamaged program is accepted with its layout size;
// - KLVCheckProg reads only inside the size given (the program lies in a
//   heap block of exactly that size) and gives a layout size of 0 to
//   32767 or a negative code;
// - an accepted program matches with KLVScanProg on the input without
//   reading outside the program or touching a byte outside a value buffer
//   of exactly the layout size (both exact heap blocks, which the address
//   sanitizer watches);
// - a damaged program whose bytes are still the compiled ones is accepted
//   with the same size.
#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "klv/detail/program.hpp"
#include "klvlib.h"

namespace {

using klvfuzz::CString;
using klvfuzz::Expect;

constexpr std::size_t kMaxTem = 255;
constexpr std::size_t kMaxIn = 127;

// A program's bytes in a heap block of exactly their size.
struct Exact {
    explicit Exact(const std::vector<unsigned char> &bytes)
        : size(bytes.size()), p(new unsigned char[std::max<std::size_t>(bytes.size(), 1)]) {
        std::copy(bytes.begin(), bytes.end(), p.get());
    }
    std::size_t size;
    std::unique_ptr<unsigned char[]> p;
};

void MatchAccepted(const std::vector<unsigned char> &bytes, int32_t layout, int16_t exact,
                   const CString &in) {
    Expect(layout <= klv::detail::kMaxOffset, "an accepted layout lies within 0 to 32767");
    const Exact prog(bytes);
    const auto n = static_cast<std::size_t>(layout);
    std::unique_ptr<unsigned char[]> values(new unsigned char[std::max<std::size_t>(n, 1)]);
    std::fill(values.get(), values.get() + n, 0xA5);
    int16_t col = klvfuzz::kColFill;
    const int16_t r = KLVScanProg(prog.p.get(), exact, values.get(), static_cast<int16_t>(layout),
                                  &col, in.c_str());
    Expect(r >= KLV_TRUNCATED && r <= klv::detail::kMaxOffset, "a match gives a result");
    Expect(col >= 0, "a match sets its column");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader rd(data, size);
    const uint8_t mode = rd.Byte();
    const CString tem(rd.Field(kMaxTem));
    const CString in(rd.Field(kMaxIn));
    const auto exact = static_cast<int16_t>(mode & 1);
    const int16_t options = (mode & 2) != 0 ? KLV_CHECKED : 0;
    const int how = (mode >> 2) & 3;

    std::vector<unsigned char> prog;
    if (how == 3) {
        const std::string_view rest = rd.Rest();
        prog.assign(rest.begin(), rest.end());
        if ((mode & 0x10) != 0 && prog.size() >= 5) {
            std::copy(klv::detail::kMagic.begin(), klv::detail::kMagic.end(), prog.begin());
            prog[4] = klv::detail::kFormat;
        }
    } else {
        int32_t need = 0;
        if (KLVCompTemOpt(tem.c_str(), options, nullptr, 0, &need, nullptr) != KLV_NOROOM) return 0;
        prog.resize(static_cast<std::size_t>(need));
        const int16_t layout =
            KLVCompTemOpt(tem.c_str(), options, prog.data(), need, nullptr, nullptr);
        const Exact good(prog);
        Expect(KLVCheckProg(good.p.get(), need) == layout,
               "a compiled program is accepted with its layout size");
        const std::vector<unsigned char> compiled = prog;
        std::size_t cut = prog.size();
        for (bool first = true; !rd.Done(); first = false) {
            const std::size_t at = static_cast<uint16_t>(rd.Word()) % prog.size();
            const uint8_t v = rd.Byte();
            if (first && how == 1) cut = at;
            prog[at] = how == 2 ? static_cast<unsigned char>(prog[at] + v) : v;
        }
        prog.resize(cut);
        if (prog == compiled) {
            const Exact same(prog);
            Expect(KLVCheckProg(same.p.get(), static_cast<int32_t>(same.size)) == layout,
                   "the compiled bytes are accepted with their layout size");
        }
    }

    const Exact p(prog);
    const int32_t layout = KLVCheckProg(p.p.get(), static_cast<int32_t>(p.size));
    Expect(layout >= KLV_BADEND, "a refusal is one of the codes");
    if (layout >= 0) MatchAccepted(prog, layout, exact, in);
    return 0;
}
