// fuzz_long.cpp - the template matcher on long templates and long inputs.
//
// Input: one mode byte, two 16-bit repeat counts, then four fields
// separated by NULs: a template piece and a template tail, an input piece
// and an input tail (each cut to 255 characters).  The template is the
// piece repeated (the first count, up to 4096 times) and then the tail; the
// input likewise (the second count, up to 65535 times), so both reach far
// past 32767 and 65535 characters (at most kMaxTem and kMaxIn).  Bit 0 of
// the mode is the exact-case flag.  A 16-bit word after the fields is where
// in the input the inner walk starts.
//
// Promises checked, whatever the lengths:
// - KLVScan, with a buffer of 32768 bytes, writes nothing outside it and
//   nothing outside the layout that KLVTemSize gives; its result is -1 or a
//   count within the input and within 32767, and so is its column; a
//   result is never beyond the column;
// - KLVScanBuf with exactly the layout's size agrees with it on result,
//   column and every byte, and so does the compiled program (templates up
//   to 4096 characters);
// - the program compiled with KLV_CHECKED agrees with the text walker's
//   checked mode on result (a length, -1, KLV_RANGE or KLV_TRUNCATED),
//   column and every byte: long runs of digits refused again and again
//   strike the work limit at the same item in both;
// - KLVScanTem from a position inside the input counts from there, within
//   the rest of the input and within 32767;
// - nothing is read outside the template or the input (each in a block of
//   exactly its size, for the address sanitizer).
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "klvlib.h"
#include "template/walker.h"

namespace {

using klvfuzz::CString;
using klvfuzz::Expect;
using klvfuzz::Guarded;
using klvfuzz::kBigBuffer;

constexpr std::size_t kMaxPiece = 255;
constexpr std::size_t kMaxTem = 200000;
constexpr std::size_t kMaxIn = 140000;
constexpr std::size_t kMaxTemRepeats = 4096;
constexpr std::size_t kMaxCompiled = 4096;  // template characters
constexpr int kMaxCount = 32767;
constexpr unsigned char kFill = 0x5A;

std::string Repeated(std::string_view piece, std::size_t times, std::string_view tail,
                     std::size_t cap) {
    std::string s;
    if (!piece.empty()) times = std::min(times, (cap - std::min(cap, tail.size())) / piece.size());
    s.reserve(piece.size() * times + tail.size());
    for (std::size_t i = 0; i < times; ++i) s += piece;
    s += tail;
    return s;
}

void ExpectCount(int16_t result, int16_t col, std::size_t len) {
    const int most = static_cast<int>(std::min<std::size_t>(len, kMaxCount));
    Expect(result == -1 || (result >= 0 && result <= most),
           "the result is -1 or a count within the input and 32767");
    Expect(col >= 0 && col <= most, "the column lies within the input and 32767");
    Expect(result <= col, "a match ends no further than the column");
}

// The compiled program against KLVScanBuf's result, column and bytes.
void CheckProgram(const CString &tem, const CString &in, int16_t exact, int16_t layout,
                  int16_t result, int16_t col, const Guarded &fit) {
    int32_t need = 0, at = 0;
    if (KLVCompTem(tem.c_str(), nullptr, 0, &need, &at) != KLV_NOROOM) return;
    std::vector<unsigned char> program(static_cast<std::size_t>(need));
    Expect(KLVCompTem(tem.c_str(), program.data(), need, &need, &at) == layout,
           "a template that can be laid out compiles to its layout");
    Guarded buf(static_cast<std::size_t>(layout), kFill);
    int16_t pcol = -99;
    const int16_t r = KLVScanProg(program.data(), exact, buf.data(), layout, &pcol, in.c_str());
    Expect(r == result && pcol == col, "the program gives the template's result and column");
    Expect(std::equal(buf.data(), buf.data() + layout, fit.data()),
           "the program writes the template's bytes");

    Expect(
        KLVCompTemOpt(tem.c_str(), KLV_CHECKED, program.data(), need, nullptr, nullptr) == layout,
        "a checked program has the same layout");
    Guarded walked(static_cast<std::size_t>(layout), klvfuzz::kPattern);
    Guarded matched(static_cast<std::size_t>(layout), klvfuzz::kPattern);
    int16_t wcol = -99, mcol = -99;
    const int16_t wr =
        klv::ScanTextBuf(tem.c_str(), exact, walked.data(), layout, &wcol, in.c_str(), true);
    const int16_t mr =
        KLVScanProg(program.data(), exact, matched.data(), layout, &mcol, in.c_str());
    Expect(matched.GuardsIntact(), "a checked program writes nothing outside the layout");
    Expect(wr >= KLV_TRUNCATED, "a checked match gives a length, -1 or a refusal");
    Expect(mr == wr && mcol == wcol,
           "the checked program gives the checked walk's result and column");
    Expect(std::equal(matched.data(), matched.data() + layout, walked.data()),
           "the checked program writes the checked walk's bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader rd(data, size);
    const uint8_t mode = rd.Byte();
    const auto temTimes = static_cast<uint16_t>(rd.Word()) % (kMaxTemRepeats + 1);
    const auto inTimes = static_cast<uint16_t>(rd.Word());
    const std::string_view temPiece = rd.Field(kMaxPiece);
    const std::string_view temTail = rd.Field(kMaxPiece);
    const std::string_view inPiece = rd.Field(kMaxPiece);
    const std::string_view inTail = rd.Field(kMaxPiece);
    const auto innerAt = static_cast<uint16_t>(rd.Word());
    const std::string temText = Repeated(temPiece, temTimes, temTail, kMaxTem);
    const std::string inText = Repeated(inPiece, inTimes, inTail, kMaxIn);
    const CString tem(temText);
    const CString in(inText);
    const auto exact = static_cast<int16_t>(mode & 1);

    const int16_t layout = KLVTemSize(tem.c_str());
    Expect(layout >= -1, "KLVTemSize gives -1 or a size");

    Guarded big(kBigBuffer, kFill);
    int16_t col = -99;
    const int16_t result = KLVScan(tem.c_str(), exact, big.data(), &col, in.c_str());
    Expect(big.GuardsIntact(), "KLVScan writes nothing outside offsets 0 to 32767");
    if (layout == -1) {
        Expect(result == -1 && col == 0, "a template that cannot be laid out gives -1, column 0");
    } else {
        ExpectCount(result, col, in.size());
        Expect(big.Untouched(static_cast<std::size_t>(layout), kBigBuffer),
               "KLVScan writes only inside KLVTemSize");

        Guarded fit(static_cast<std::size_t>(layout), kFill);
        int16_t fcol = -99;
        const int16_t r = KLVScanBuf(tem.c_str(), exact, fit.data(), layout, &fcol, in.c_str());
        Expect(fit.GuardsIntact(), "KLVScanBuf writes nothing outside the layout");
        Expect(r == result && fcol == col, "KLVScanBuf and KLVScan agree on result and column");
        Expect(std::equal(fit.data(), fit.data() + layout, big.data()),
               "KLVScanBuf and KLVScan write the same bytes");
        if (tem.size() <= kMaxCompiled) CheckProgram(tem, in, exact, layout, result, col, fit);
    }

    // The inner walk counts from where it starts.
    const std::size_t from = std::min<std::size_t>(innerAt, in.size());
    Guarded inner(kBigBuffer, kFill);
    KLV_Scan_Str s{tem.c_str(), inner.data(), 0,
                   0,           '\0',         static_cast<unsigned char>(exact ? KLV_EXACT : 0)};
    const int16_t r = KLVScanTem(&s, in.c_str() + from);
    Expect(inner.GuardsIntact(), "KLVScanTem writes nothing outside offsets 0 to 32767");
    if (r != -1 || s.MaxCol != 0) ExpectCount(r, s.MaxCol, in.size() - from);
    Expect(s.TemPos >= tem.c_str() && s.TemPos <= tem.c_str() + tem.size(),
           "the template position stays inside the template");
    return 0;
}
