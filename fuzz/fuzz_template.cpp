// fuzz_template.cpp - the template matcher on a template and an input.
//
// Input: one mode byte, then the template and the input, separated by a
// NUL (template cut to 255 characters, input to 127).  The mode byte picks
// the exact-case flag (bits 0-1: 0 is off, any other value on), the size of
// the caller's value buffer (bits 2-3: the layout's size, smaller, larger,
// negative; bits 5-7: by how much), and whether the buffer starts at an odd
// address (bit 4).
//
// Promises checked:
// - KLVTemSize gives -1 or a size; KLVScanBuf refuses (-1, column 0, not a
//   byte written) exactly when that is -1 or above the buffer's size;
// - otherwise every byte it writes lies inside the layout, the guards around
//   the buffer stay untouched, and the result and column lie within the
//   input;
// - KLVScan on the same pair, with a buffer of 32768 bytes, writes nothing
//   outside it, gives -1 for a template that cannot be laid out, and
//   otherwise writes only inside the layout and agrees with KLVScanBuf on
//   result, column and every byte;
// - KLVTemItem walks the template to its NUL, item by item, and stays there;
// - the exported inner functions, on a scan state that starts at a value
//   offset from 0 to 32767 with mode bits of the fuzzer's (two more bytes
//   after the input: the offset; then the bits, and KLVScanAlt or
//   KLVScanRep for a group), write nothing outside offsets 0 to 32767, keep
//   the template position inside the template and give -1 or a count
//   within the input: KLVScanTem on the whole template, and the function
//   for its first item;
// - KLVScanTem in skip mode writes nothing and, from offset 0 on a template
//   that can be laid out, gives 0; after a match it leaves the template
//   position, value offset and ending item exactly where the walk in skip
//   mode does, whatever the input.
#include <algorithm>

#include "fuzz_input.h"
#include "klvlib.h"

namespace {

using klvfuzz::CString;
using klvfuzz::Expect;
using klvfuzz::Guarded;
using klvfuzz::kBigBuffer;
using klvfuzz::kColFill;

constexpr std::size_t kMaxTem = 255;
constexpr std::size_t kMaxIn = 127;
constexpr unsigned char kFillSized = 0xA5;
constexpr unsigned char kFillBig = 0x5A;

int16_t BufferSize(uint8_t mode, int16_t layout) {
    const int extra = mode >> 5;
    int size = 0;
    switch ((mode >> 2) & 3) {
        case 0:
            size = layout >= 0 ? layout : extra * 8;
            break;
        case 1:
            size = std::max(0, layout - 1 - extra);
            break;
        case 2:
            size = std::min(32767, std::max<int>(layout, 0) + extra);
            break;
        default:
            size = -1 - extra;
            break;
    }
    return static_cast<int16_t>(size);
}

void CheckItems(const CString &tem) {
    const char *const begin = tem.c_str();
    const char *const end = begin + tem.size();
    const char *pos = begin;
    KLV_Item_Str item{};
    for (std::size_t n = 0; n <= tem.size(); ++n) {
        const char *before = pos;
        KLVTemItem(&pos, &item);
        Expect(pos > before || (pos == end && item.Kind == '\0'),
               "every item but the end moves the position");
        Expect(pos <= end, "KLVTemItem stays within the template");
        if (item.Kind == '\0') break;
    }
    Expect(pos == end && item.Kind == '\0', "the template ends at its NUL");
    KLVTemItem(&pos, &item);
    Expect(pos == end && item.Kind == '\0', "the end item repeats at the NUL");
}

void ExpectWithinInput(int16_t result, int16_t col, std::size_t len) {
    const auto n = static_cast<int>(len);
    Expect(result == -1 || (result >= 0 && result <= n), "result is -1 or within the input");
    Expect(col >= 0 && col <= n, "column lies within the input");
}

// KLVScanTem on the whole template, matching and in skip mode, from a scan
// state that starts at the fuzzer's value offset with its mode bits.
void CheckWalks(const CString &tem, const CString &in, int16_t layout, int16_t offset,
                unsigned char flags) {
    Guarded matched(kBigBuffer, kFillBig);
    Guarded skipped(kBigBuffer, kFillBig);
    KLV_Scan_Str m{tem.c_str(), matched.data(), offset, 0, '\0', flags};
    KLV_Scan_Str k{tem.c_str(), skipped.data(), offset,
                   0,           '\0',           static_cast<unsigned char>(flags | KLV_SKIP)};
    const int16_t rm = KLVScanTem(&m, in.c_str());
    const int16_t rk = KLVScanTem(&k, in.c_str());
    Expect(matched.GuardsIntact(), "KLVScanTem writes nothing outside offsets 0 to 32767");
    Expect(skipped.GuardsIntact() && skipped.Untouched(0, kBigBuffer), "skip mode writes nothing");
    const char *const end = tem.c_str() + tem.size();
    Expect(m.TemPos >= tem.c_str() && m.TemPos <= end && k.TemPos >= tem.c_str() && k.TemPos <= end,
           "the template position stays inside the template");
    Expect(rm == -1 || (rm >= 0 && rm <= static_cast<int>(in.size())),
           "KLVScanTem gives -1 or a count within the input");
    // From offset 0 this is the walk that KLVTemSize measures.
    if (layout != -1 && offset == 0) Expect(rk == 0, "a walk in skip mode gives 0");
    if (rm >= 0 && rk == 0)
        Expect(m.TemPos == k.TemPos && m.ValOff == k.ValOff && m.EndChr == k.EndChr,
               "matching and skipping walk the same items and slots");
}

// The function for the template's first item, with the position after it,
// on a scan state of the fuzzer's choosing.
void CheckItemFunction(const CString &tem, const CString &in, int16_t offset, unsigned char flags,
                       bool alt) {
    Guarded big(kBigBuffer, kFillBig);
    KLV_Scan_Str s{tem.c_str(), big.data(), offset, 0, '\0', flags};
    KLV_Item_Str item{};
    KLVTemItem(&s.TemPos, &item);
    int16_t r = 0;
    switch (item.Kind) {
        case '{':
            r = alt ? KLVScanAlt(&item, &s, in.c_str()) : KLVScanRep(&item, &s, in.c_str());
            break;
        case '%':
            r = KLVScanVar(&item, &s, in.c_str());
            break;
        default:
            r = KLVScanChr(&item, &s, in.c_str());
            break;
    }
    Expect(big.GuardsIntact(), "the inner functions write nothing outside offsets 0 to 32767");
    Expect(s.TemPos >= tem.c_str() && s.TemPos <= tem.c_str() + tem.size(),
           "the template position stays inside the template");
    Expect(r == -1 || (r >= 0 && r <= static_cast<int>(in.size())),
           "an inner function gives -1 or a count within the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader rd(data, size);
    const uint8_t mode = rd.Byte();
    const std::string_view temText = rd.Field(kMaxTem);
    const std::string_view inText = rd.Field(kMaxIn);
    const auto innerOffset = static_cast<int16_t>(rd.Word() & 0x7FFF);
    const uint8_t innerHow = rd.Byte();
    const CString tem(temText);
    const CString in(inText);
    const auto exact = static_cast<int16_t>(mode & 3);
    const auto innerFlags = static_cast<unsigned char>(innerHow & (KLV_ABBR | KLV_EXACT));
    CheckItems(tem);
    CheckItemFunction(tem, in, innerOffset,
                      static_cast<unsigned char>(innerHow & (KLV_SKIP | KLV_ABBR | KLV_EXACT)),
                      (innerHow & 0x08) != 0);

    const int16_t layout = KLVTemSize(tem.c_str());
    Expect(layout >= -1, "KLVTemSize gives -1 or a size");
    const int16_t bufsize = BufferSize(mode, layout);
    const bool refused = layout == -1 || layout > bufsize;

    Guarded buf(static_cast<std::size_t>(std::max<int16_t>(bufsize, 0)), kFillSized,
                (mode & 0x10) ? 17 : 16);
    int16_t col = kColFill;
    const int16_t result = KLVScanBuf(tem.c_str(), exact, buf.data(), bufsize, &col, in.c_str());
    Expect(tem.Unchanged(temText) && in.Unchanged(inText), "template and input are only read");
    Expect(buf.GuardsIntact(), "KLVScanBuf writes nothing outside the caller's buffer");
    if (refused) {
        Expect(result == -1 && col == 0, "a refused layout gives -1 and column 0");
        Expect(buf.Untouched(0, buf.size()), "a refused layout writes nothing");
    } else {
        ExpectWithinInput(result, col, in.size());
        Expect(buf.Untouched(static_cast<std::size_t>(layout), buf.size()),
               "KLVScanBuf writes only inside KLVTemSize");
    }

    CheckWalks(tem, in, layout, innerOffset, innerFlags);

    Guarded big(kBigBuffer, kFillBig);
    int16_t bigCol = kColFill;
    const int16_t bigResult = KLVScan(tem.c_str(), exact, big.data(), &bigCol, in.c_str());
    Expect(big.GuardsIntact(), "KLVScan writes nothing before offset 0 or past 32767");
    if (layout == -1) {
        Expect(bigResult == -1, "KLVScan gives -1 when the template cannot be laid out");
        return 0;
    }
    ExpectWithinInput(bigResult, bigCol, in.size());
    Expect(big.Untouched(static_cast<std::size_t>(layout), kBigBuffer),
           "KLVScan writes only inside KLVTemSize");
    if (refused) return 0;
    Expect(bigResult == result && bigCol == col,
           "KLVScan and KLVScanBuf agree on result and column");
    for (std::size_t i = 0; i < static_cast<std::size_t>(layout); ++i) {
        const unsigned char a = buf.data()[i];
        const unsigned char b = big.data()[i];
        Expect(a == b || (a == kFillSized && b == kFillBig),
               "KLVScan and KLVScanBuf write the same bytes");
    }
    return 0;
}
