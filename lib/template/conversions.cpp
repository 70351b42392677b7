// template/conversions.cpp - conversions: the row of the conversion table that a
// "%" item names, its slot in the value buffer, and the scanner that fills
// it.
#include <array>
#include <cstddef>
#include <cstring>

#include "template/walk.h"

namespace klv::walk {
namespace {

// ------------------------------------------------------------- conversions

// "%nC": the next width characters as they are, blanks past the input's end.
int16_t CopyChars(unsigned char *slot, int16_t width, const char *in) {
    int16_t n = 0;
    for (int16_t i = 0; i < width; ++i) {
        if (in[n] != '\0') {
            slot[i] = static_cast<unsigned char>(in[n]);
            ++n;
        } else {
            slot[i] = ' ';
        }
    }
    return n;
}

// Terminated fields: a field of width 0 has no room for its terminator, so
// the text is scanned and consumed and nothing is stored.
template <typename Scanner>
int16_t ScanTerminated(unsigned char *slot, int16_t width, Scanner scan) {
    if (width >= 1) return scan(reinterpret_cast<char *>(slot), width);
    char scratch[1];
    return scan(scratch, 1);
}

// The path record goes into the slot field by field, little-endian.
constexpr std::size_t kPathTextAt = offsetof(KLV_Path_Str, Text);

void StorePath(unsigned char *slot, const KLV_Path_Str &p) {
    const std::array<int16_t, 9> fields{p.Length,  p.Dev.Len, p.Dev.Off, p.Dir.Len, p.Dir.Off,
                                        p.Nam.Len, p.Nam.Off, p.Ext.Len, p.Ext.Off};
    static_assert(2 * fields.size() == kPathTextAt);
    for (std::size_t i = 0; i < fields.size(); ++i) klv::Store16(slot + 2 * i, fields[i]);
    std::memcpy(slot + kPathTextAt, p.Text, sizeof p.Text);
}

// The path scanner runs on a record that holds the slot's Text as it was,
// so the bytes of Text that the scanner does not write (those after its
// NUL) keep what the buffer held, as if it had scanned into the slot.  It
// rewrites every descriptor word itself.
int16_t ScanPathInto(unsigned char *slot, const char *in) {
    KLV_Path_Str p{};
    std::memcpy(p.Text, slot + kPathTextAt, sizeof p.Text);
    const int16_t r = KLVScanPath(&p, in);
    StorePath(slot, p);
    return r;
}

// Runs a row's action with the slot as its output; numeric rows store only
// when their scanner matched, so a failed one leaves its slot untouched.
int16_t Convert(const Conversion &conv, int16_t count, unsigned char *slot, const char *in) {
    switch (conv.action) {
        case Action::Answer:
            return KLVScanAns(slot, in);
        case Action::Chars:
            return CopyChars(slot, count, in);
        case Action::Number: {
            int16_t v = 0;
            const int16_t r = KLVScanNum(&v, conv.base, in);
            if (r >= 0) klv::Store16(slot, v);
            return r;
        }
        case Action::Long: {
            int32_t v = 0;
            const int16_t r = KLVScanLong(&v, conv.base, in);
            if (r >= 0) klv::Store32(slot, static_cast<uint32_t>(v));
            return r;
        }
        case Action::Float: {
            float v = 0;
            const int16_t r = KLVScanFlt(&v, in);
            uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            if (r >= 0) klv::Store32(slot, bits);
            return r;
        }
        case Action::Name:
            return KLVScanName(reinterpret_cast<char *>(slot), count, in);
        case Action::Quote:
            return ScanTerminated(slot, count,
                                  [in](char *o, int16_t n) { return KLVScanQuote(o, n, in); });
        case Action::Str:
            return ScanTerminated(slot, count,
                                  [in](char *o, int16_t n) { return KLVScanStr(o, n, in); });
        case Action::Token:
            return ScanTerminated(slot, count,
                                  [in](char *o, int16_t n) { return KLVScanToken(o, n, "_", in); });
        case Action::Path:
            return ScanPathInto(slot, in);
        case Action::Count:
            klv::Store16(slot, count);
            return 0;
        case Action::Forward:
        case Action::Back:
            return 0;
    }
    return -1;
}

}  // namespace

int16_t ScanVar(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    if (item->Code == '\0') return w.Fail();  // "%" at the template's end
    const Conversion *conv = FindConversion(item->Code);
    if (conv == nullptr) return ScanChr(item, s, in);
    // A count above 32767 reads back as negative: it makes no slot.
    if (BadWidth(*conv, item->Count)) return w.Fail();
    if (conv->aligned && !Align(w, s)) return -1;
    const int32_t at = s->ValOff;
    const int32_t move = SlotMove(*conv, item->Count);
    if (Steers(*conv) ? !OffsetFits(at + move) : !Cover(w, at, at + move)) return w.Fail();
    int16_t r = 0;
    if (!Skipping(s) && !Steers(*conv)) {
        // A slot of no bytes ("%0N") stores nothing wherever it stands, also
        // where the offset has passed below 0.
        unsigned char none = 0;
        unsigned char *slot = move == 0 ? &none : Bytes(w, s, at, move);
        if (slot == nullptr) return -1;
        r = Convert(*conv, item->Count, slot, in);
        w.Spend(klv::detail::DoneCost(0, move) +
                (conv->action == Action::Answer ? klv::detail::kAnswerCost : 0));
    }
    MoveTo(w, s, at + move);
    return r;
}

}  // namespace klv::walk

using namespace klv::walk;

extern "C" int16_t KLVScanVar(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    Walk w(in);
    return ScanVar(w, item, s, in);
}
