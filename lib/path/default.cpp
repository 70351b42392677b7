// path/default.cpp - completing a file specification from a default, part by
// part: KLVDefPath on path records, KLVDefFile on texts.
//
// Each of drive, directory part, name and extension comes from the given
// record when it has that part (its Len is not 0), else from the default.
// The choice is on presence alone: directories are not joined, a given
// "." alone keeps the default's extension out, a device name is only a
// name.
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "klvlib.h"

namespace {

// The merged text assembles here before the result's Text is touched.
constexpr int kWorkSize = 130;

// A completed file specification has fewer characters than this.
constexpr int16_t kMergeLimit = 63;

constexpr int16_t kTextSize = sizeof(KLV_Path_Str::Text);

// The longest part each descriptor may describe, punctuation included.
constexpr int16_t kMaxDev = 2;
constexpr int16_t kMaxDir = 54;
constexpr int16_t kMaxNam = 8;
constexpr int16_t kMaxExt = 4;

// The four parts in the order they are joined, each with its limit.
struct PartRef {
    descr_Str KLV_Path_Str::*part;
    int16_t maxLen;
};
constexpr std::array<PartRef, 4> kParts{{
    {&KLV_Path_Str::Dev, kMaxDev},
    {&KLV_Path_Str::Dir, kMaxDir},
    {&KLV_Path_Str::Nam, kMaxNam},
    {&KLV_Path_Str::Ext, kMaxExt},
}};

// Calls f(part, maxLen) for each of the four parts in order, unrolled, so
// that each part is a field at a constant offset.
template <typename F>
[[gnu::always_inline]] inline void ForEachPart(F f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (f(kParts[I].part, kParts[I].maxLen), ...); }
    (std::make_index_sequence<kParts.size()>{});
}

// A descriptor describes characters that lie inside Text and is no longer
// than its part may be.  An absent part's Off must lie in Text (or just
// past it) as well.
// (Compared unsigned, a negative Len or Off is one too large.)
bool PartFits(const descr_Str &d, int16_t maxLen) {
    return static_cast<uint16_t>(d.Len) <= static_cast<uint16_t>(maxLen) &&
           static_cast<uint16_t>(d.Off) <= static_cast<uint16_t>(kTextSize - d.Len);
}

// A record whose descriptors could point outside it is refused whole,
// also for parts that the merge would not take from it: whether both
// records fit.  (Every part is tested, without a branch for each.)
bool RecordsFit(const KLV_Path_Str &a, const KLV_Path_Str &b) {
    bool fits = true;
    ForEachPart([&](descr_Str KLV_Path_Str::*part, int16_t maxLen) {
        fits &= PartFits(a.*part, maxLen);
        fits &= PartFits(b.*part, maxLen);
    });
    return fits;
}

// Chooses the given part when present, else the default's, copies its
// characters to `dest` and returns its Len.
int16_t DefComp(const descr_Str *gPart, const char *gText, const descr_Str *dPart,
                const char *dText, char *dest) {
    const bool given = gPart->Len != 0;
    const descr_Str chosen = given ? *gPart : *dPart;
    const char *text = given ? gText : dText;
    if (chosen.Len > 0) std::memcpy(dest, text + chosen.Off, static_cast<size_t>(chosen.Len));
    return chosen.Len;
}

}  // namespace

// `result` may be the same record as `given`, `def` or both: each part of
// the inputs is read before the result's descriptor of that part is
// written, and the result's Text is written only once the merge is known
// to fit.
int16_t KLVDefPath(const KLV_Path_Str *given, const KLV_Path_Str *def, KLV_Path_Str *result) {
    if (!RecordsFit(*given, *def)) {
        KLVInitPath(result);
        return -1;
    }
    std::array<char, kWorkSize> work;  // only the parts copied in are read
    int16_t n = 0;
    ForEachPart([&](descr_Str KLV_Path_Str::*part, int16_t) {
        const int16_t len =
            DefComp(&(given->*part), given->Text, &(def->*part), def->Text, work.data() + n);
        result->*part = {len, n};
        n = static_cast<int16_t>(n + len);
    });
    if (n >= kMergeLimit) {
        KLVInitPath(result);
        return -1;
    }
    std::memcpy(result->Text, work.data(), static_cast<size_t>(n));
    result->Text[n] = '\0';
    result->Length = n;
    return n;
}

// A text that the scanner refuses counts as the empty file specification.
// `out` receives at most 63 bytes: the merged text and its NUL.
int16_t KLVDefFile(const char *given, const char *def, char *out) {
    KLV_Path_Str g{};
    KLV_Path_Str d{};
    if (KLVScanPath(&g, given) == -1) KLVInitPath(&g);
    if (KLVScanPath(&d, def) == -1) KLVInitPath(&d);
    const int16_t r = KLVDefPath(&g, &d, &g);
    std::memcpy(out, g.Text, static_cast<size_t>(g.Length));
    out[g.Length] = '\0';
    return r;
}
