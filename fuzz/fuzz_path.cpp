// fuzz_path.cpp - the path scanner and path defaulting.
//
// Input: one mode byte; when its bit 0 is set, two raw 86-byte path records
// (given, then default: descriptors and text exactly as the bytes say);
// then two texts separated by a NUL (each cut to 127 characters).
//
// Promises checked:
// - KLVScanPath on each text: -1 with Length 0, or a count of 1 to 63 and a
//   record whose parts tile its upper-cased text (or a device name of at
//   most 8 characters before a ":"), within the part limits, with only the
//   first 64 bytes of Text ever written;
// - KLVDefPath on the raw records, or on the scanned ones: -1 and the empty
//   record, or 0 to 62 and a record whose parts tile a NUL-terminated text;
//   nothing written past that NUL; the inputs left alone; the same record
//   when the result is the given or the default record, or when one record
//   serves in several places; for scanned records, the parts chosen by
//   presence alone;
// - KLVDefFile on the two texts: at most 63 bytes written, the text of the
//   merged record, or the empty string after -1.
#include <array>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "klvlib.h"

namespace {

using klvfuzz::CString;
using klvfuzz::Expect;
using klvfuzz::Guarded;

constexpr std::size_t kMaxText = 127;
constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kHeadBytes = offsetof(KLV_Path_Str, Text);  // Length and descriptors
constexpr std::size_t kTextBytes = sizeof(KLV_Path_Str::Text);

using Record = std::unique_ptr<KLV_Path_Str>;

Record FilledRecord() {
    Record r(new KLV_Path_Str);
    std::memset(r.get(), kFill, sizeof(KLV_Path_Str));
    return r;
}

Record CopyOf(const KLV_Path_Str &p) {
    Record r(new KLV_Path_Str);
    std::memcpy(r.get(), &p, sizeof(KLV_Path_Str));
    return r;
}

bool TextUntouched(const KLV_Path_Str &p, std::size_t from) {
    for (std::size_t i = from; i < kTextBytes; ++i)
        if (static_cast<unsigned char>(p.Text[i]) != kFill) return false;
    return true;
}

std::array<descr_Str, 4> Parts(const KLV_Path_Str &p) { return {p.Dev, p.Dir, p.Nam, p.Ext}; }

bool Tiles(const KLV_Path_Str &p) {
    int at = 0;
    for (const descr_Str &d : Parts(p)) {
        if (d.Len < 0 || d.Off != at) return false;
        at += d.Len;
    }
    return p.Length == at;
}

bool IsEmpty(const KLV_Path_Str &p) {
    const auto *b = reinterpret_cast<const unsigned char *>(&p);
    for (std::size_t i = 0; i < kHeadBytes; ++i)
        if (b[i] != 0) return false;
    return p.Text[0] == '\0';
}

// The value of a record: Length, descriptors and Text up to its NUL.
bool SameValue(const KLV_Path_Str &a, const KLV_Path_Str &b) {
    if (std::memcmp(&a, &b, kHeadBytes) != 0) return false;
    if (a.Length < 0 || a.Length >= static_cast<int16_t>(kTextBytes)) return false;
    return std::memcmp(a.Text, b.Text, static_cast<std::size_t>(a.Length) + 1) == 0;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int16_t CheckScan(const CString &in, KLV_Path_Str &rec) {
    std::memset(&rec, kFill, sizeof rec);
    const int16_t r = KLVScanPath(&rec, in.c_str());
    Expect(TextUntouched(rec, 64), "KLVScanPath uses only the first 64 bytes of Text");
    if (r == -1) {
        Expect(rec.Length == 0, "after -1 Length is 0");
        return r;
    }
    Expect(r >= 1 && r <= 63, "KLVScanPath gives -1 or 1 to 63");
    Expect(rec.Length >= 1 && rec.Length <= 63 && rec.Text[rec.Length] == '\0',
           "the scanned text is NUL-terminated within 63 characters");
    for (int16_t i = 0; i < rec.Length; ++i)
        Expect(rec.Text[i] == Upper(in.c_str()[i]), "Text is the input, upper-cased");
    if (r == rec.Length + 1) {
        const bool device = rec.Dev.Len == 0 && rec.Dev.Off == 0 && rec.Dir.Len == 0 &&
                            rec.Dir.Off == 0 && rec.Ext.Len == 0 && rec.Ext.Off == 0 &&
                            rec.Nam.Off == 0 && rec.Nam.Len == rec.Length && rec.Length <= 8;
        Expect(device && in.c_str()[rec.Length] == ':', "a device name record");
        return r;
    }
    Expect(r == rec.Length && Tiles(rec), "the parts tile the scanned text");
    Expect(rec.Dev.Len == 0 || rec.Dev.Len == 2, "a drive is a letter and a colon");
    Expect(rec.Dev.Len + rec.Dir.Len <= 54, "drive and directory hold at most 54 characters");
    Expect(rec.Nam.Len <= 8 && rec.Ext.Len <= 4, "name and extension within their limits");
    return r;
}

// KLVDefPath(g, d, result) into a fresh record, with the promises every
// result keeps.
Record CheckedMerge(const KLV_Path_Str &g, const KLV_Path_Str &d, int16_t &r) {
    const Record gBefore = CopyOf(g);
    const Record dBefore = CopyOf(d);
    Record out = FilledRecord();
    r = KLVDefPath(&g, &d, out.get());
    Expect(std::memcmp(&g, gBefore.get(), sizeof g) == 0 &&
               std::memcmp(&d, dBefore.get(), sizeof d) == 0,
           "KLVDefPath leaves its inputs alone");
    if (r == -1) {
        Expect(IsEmpty(*out) && TextUntouched(*out, 1), "after -1 the result is the empty record");
        return out;
    }
    Expect(r >= 0 && r <= 62, "KLVDefPath gives -1 or 0 to 62");
    Expect(out->Length == r && out->Text[r] == '\0', "Length and the NUL agree with the result");
    Expect(Tiles(*out), "the parts of the result tile its text");
    Expect(TextUntouched(*out, static_cast<std::size_t>(r) + 1), "nothing written past the NUL");
    return out;
}

// Every aliased form gives the value of the separate result.
void CheckAliases(const KLV_Path_Str &g, const KLV_Path_Str &d) {
    int16_t r = 0;
    const Record ref = CheckedMerge(g, d, r);

    Record rg = CopyOf(g);
    Expect(KLVDefPath(rg.get(), &d, rg.get()) == r && SameValue(*rg, *ref),
           "result in the given record");
    Record rd = CopyOf(d);
    Expect(KLVDefPath(&g, rd.get(), rd.get()) == r && SameValue(*rd, *ref),
           "result in the default record");

    int16_t rSelf = 0;
    const Record self = CheckedMerge(g, g, rSelf);
    Record all = CopyOf(g);
    Expect(KLVDefPath(all.get(), all.get(), all.get()) == rSelf && SameValue(*all, *self),
           "one record in all three places");
}

// For records the scanner built: each part from the given record when it
// has it, else from the default; refused from 63 characters on.
void CheckChoice(const KLV_Path_Str &g, const KLV_Path_Str &d) {
    std::string merged;
    const auto gp = Parts(g);
    const auto dp = Parts(d);
    for (std::size_t i = 0; i < gp.size(); ++i) {
        const bool given = gp[i].Len != 0;
        const descr_Str part = given ? gp[i] : dp[i];
        const char *text = given ? g.Text : d.Text;
        merged.append(text + part.Off, static_cast<std::size_t>(part.Len));
    }
    int16_t r = 0;
    const Record out = CheckedMerge(g, d, r);
    if (merged.size() >= 63) {
        Expect(r == -1, "a merge of 63 characters or more is refused");
    } else {
        Expect(r == static_cast<int16_t>(merged.size()) && merged == out->Text,
               "each part comes from the given record when present, else the default");
    }
}

void CheckDefFile(const CString &g, const CString &d, const KLV_Path_Str &gRec,
                  const KLV_Path_Str &dRec) {
    Guarded out(63, kFill);
    const int16_t r = KLVDefFile(g.c_str(), d.c_str(), out.chars());
    Expect(out.GuardsIntact(), "KLVDefFile writes at most 63 bytes");
    int16_t want = 0;
    const Record merged = CheckedMerge(gRec, dRec, want);
    Expect(r == want, "KLVDefFile gives the result of KLVDefPath on the scanned texts");
    if (r == -1) {
        Expect(out.chars()[0] == '\0', "after -1 the output is the empty string");
        return;
    }
    Expect(std::memcmp(out.chars(), merged->Text, static_cast<std::size_t>(r) + 1) == 0,
           "KLVDefFile's output is the merged text");
    Expect(out.Untouched(static_cast<std::size_t>(r) + 1, out.size()),
           "KLVDefFile writes the text and its NUL only");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader rd(data, size);
    const uint8_t mode = rd.Byte();
    Record rawGiven, rawDefault;
    if (mode & 1) {
        rawGiven.reset(new KLV_Path_Str);
        rawDefault.reset(new KLV_Path_Str);
        rd.Raw(rawGiven.get(), sizeof(KLV_Path_Str));
        rd.Raw(rawDefault.get(), sizeof(KLV_Path_Str));
    }
    const std::string_view gText = rd.Field(kMaxText);
    const std::string_view dText = rd.Field(kMaxText);
    const CString g(gText);
    const CString d(dText);

    // Scanned records, made usable after -1 as the library's callers do.
    Record gRec(new KLV_Path_Str);
    Record dRec(new KLV_Path_Str);
    if (CheckScan(g, *gRec) == -1) KLVInitPath(gRec.get());
    if (CheckScan(d, *dRec) == -1) KLVInitPath(dRec.get());
    Expect(g.Unchanged(gText) && d.Unchanged(dText), "the scanner only reads its input");

    if (rawGiven) {
        CheckAliases(*rawGiven, *rawDefault);
        CheckAliases(*rawGiven, *dRec);
        CheckAliases(*gRec, *rawDefault);
    }
    CheckAliases(*gRec, *dRec);
    CheckChoice(*gRec, *dRec);
    CheckDefFile(g, d, *gRec, *dRec);
    return 0;
}
