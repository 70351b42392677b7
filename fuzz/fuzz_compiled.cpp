// fuzz_compiled.cpp - compiled templates against the text walker, which reads
// the template's text item by item as it goes.
//
// Input: one mode byte, then the template and the input, separated by a
// NUL (template cut to 255 characters, input to 127).  The mode byte picks
// the exact-case flag (bit 0), checked values (bit 1: the program is
// compiled with KLV_CHECKED and the text walker runs in its checked
// mode), the size of the value buffer (bits 2-3: the layout's size,
// smaller, larger, negative; bits 5-7: by how much), and whether the
// program is copied to an odd address before it is matched (bit 4).
//
// Promises checked:
// - KLVCompTem refuses exactly the templates that KLVTemSize refuses, with a
//   column inside the template, and otherwise gives KLVTemSize's size;
//   with one byte less room than it needs it writes nothing past that room;
// - a checked program is the unchecked one with kChecked in its header;
// - KLVScanProg on the program, KLVScanBuf on the template and the text
//   walker with the buffer's size, on buffers of the same size filled with
//   the same pattern (a different byte value at every offset, so that a
//   copy from a wrong offset shows), give the same result, the same
//   column and the same bytes, every byte of the buffer (checked:
//   KLVScanProg on the checked
//   program and the walker's checked mode, which give a length, -1,
//   KLV_RANGE or KLV_TRUNCATED; KLVScanBuf has no checked mode); so do
//   KLVScan and the text walker on buffers of 32768 bytes, for every
//   template, also those refused;
// - a program copied elsewhere matches the same.
#include <algorithm>
#include <vector>

#include "fuzz_input.h"
#include "klv/detail/program.hpp"
#include "klvlib.h"
#include "template/walker.h"

namespace {

using klvfuzz::CString;
using klvfuzz::Expect;
using klvfuzz::Guarded;
using klvfuzz::kBigBuffer;
using klvfuzz::kColFill;
using klvfuzz::kPattern;

constexpr std::size_t kMaxTem = 255;
constexpr std::size_t kMaxIn = 127;
constexpr unsigned char kFill = 0xA5;

int16_t BufferSize(uint8_t mode, int16_t layout) {
    const int extra = mode >> 5;
    switch ((mode >> 2) & 3) {
        case 0:
            return layout;
        case 1:
            return static_cast<int16_t>(std::max(0, layout - 1 - extra));
        case 2:
            return static_cast<int16_t>(std::min(32767, layout + extra));
        default:
            return static_cast<int16_t>(-1 - extra);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader rd(data, size);
    const uint8_t mode = rd.Byte();
    const CString tem(rd.Field(kMaxTem));
    const CString in(rd.Field(kMaxIn));
    const auto exact = static_cast<int16_t>(mode & 1);
    const bool checked = (mode & 2) != 0;
    const int16_t options = checked ? KLV_CHECKED : 0;

    {
        Guarded text(kBigBuffer, kPattern), oneShot(kBigBuffer, kPattern);
        int16_t textCol = kColFill, oneCol = kColFill;
        const int16_t textResult =
            klv::ScanText(tem.c_str(), exact, text.data(), &textCol, in.c_str());
        const int16_t oneResult = KLVScan(tem.c_str(), exact, oneShot.data(), &oneCol, in.c_str());
        Expect(oneResult == textResult && oneCol == textCol,
               "KLVScan gives the text walker's result and column");
        Expect(std::equal(text.data(), text.data() + kBigBuffer, oneShot.data()),
               "KLVScan writes the text walker's bytes");
    }

    const int16_t layout = klv::TextSize(tem.c_str());
    Expect(KLVTemSize(tem.c_str()) == layout, "KLVTemSize gives the text walker's size");
    int32_t need = -1, col = -1;
    const int16_t measured = KLVCompTem(tem.c_str(), nullptr, 0, &need, &col);
    Expect(col >= 0 && col <= static_cast<int32_t>(tem.size()), "the column lies in the template");
    if (layout < 0) {
        Expect(measured < 0 && measured != KLV_NOROOM && need == 0,
               "a template without a layout is refused for its own fault");
        return 0;
    }
    Expect(measured == KLV_NOROOM && need > 0, "measuring tells the room a program needs");
    const auto room = static_cast<std::size_t>(need);
    Guarded short_(room - 1, kFill);
    Expect(KLVCompTem(tem.c_str(), short_.data(), need - 1, nullptr, nullptr) == KLV_NOROOM,
           "too little room is refused");
    Expect(short_.GuardsIntact(), "the compiler writes only inside the room given");
    Guarded prog(room, kFill);
    Expect(KLVCompTemOpt(tem.c_str(), options, prog.data(), need, nullptr, nullptr) == layout,
           "a compiled template has KLVTemSize's layout");
    Expect(prog.GuardsIntact(), "the compiler writes only inside the room given");
    if (checked) {
        Guarded plain(room, kFill);
        KLVCompTem(tem.c_str(), plain.data(), need, nullptr, nullptr);
        plain.data()[klv::detail::kHdrFlags] |= klv::detail::kChecked;
        Expect(std::equal(plain.data(), plain.data() + room, prog.data()),
               "a checked program differs only in its header's flag");
    }
    Guarded moved(room, kFill, 17);
    const unsigned char *program = prog.data();
    if (mode & 0x10) {
        std::copy(prog.data(), prog.data() + room, moved.data());
        program = moved.data();
    }

    const int16_t bufsize = BufferSize(mode, layout);
    const auto bytes = static_cast<std::size_t>(std::max<int16_t>(bufsize, 0));
    Guarded text(bytes, kPattern), compiled(bytes, kPattern), bounded(bytes, kPattern);
    int16_t textCol = kColFill, progCol = kColFill, boundedCol = kColFill;
    const int16_t textResult =
        klv::ScanTextBuf(tem.c_str(), exact, text.data(), bufsize, &textCol, in.c_str(), checked);
    const int16_t progResult =
        KLVScanProg(program, exact, compiled.data(), bufsize, &progCol, in.c_str());
    const int16_t boundedResult =
        KLVScanBuf(tem.c_str(), exact, bounded.data(), bufsize, &boundedCol, in.c_str());
    Expect(compiled.GuardsIntact() && bounded.GuardsIntact(),
           "KLVScanProg and KLVScanBuf write only inside the buffer");
    Expect(progResult == textResult, "the program gives the template's result");
    Expect(progCol == textCol, "the program gives the template's column");
    Expect(std::equal(text.data(), text.data() + bytes, compiled.data()),
           "the program writes the template's bytes");
    if (checked) {
        Expect(textResult >= KLV_TRUNCATED, "a checked match gives a length, -1 or a refusal");
        return 0;
    }
    Expect(boundedResult == textResult && boundedCol == textCol,
           "KLVScanBuf gives the text walker's result and column");
    Expect(std::equal(text.data(), text.data() + bytes, bounded.data()),
           "KLVScanBuf writes the text walker's bytes");
    return 0;
}
