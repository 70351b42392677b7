// template/conversions.cpp - conversions: the row of the conversion table that a
// "%" item names, its slot in the value buffer, and the scanner that fills
// it.
#include "klv/detail/convert.hpp"
#include "template/walk.h"

namespace klv::walk {

// The conversion step, the row's scanner run with the slot as its output,
// is klv::detail::Convert (klv/convert.hpp), which the C++ interface's
// compiled templates run too; a checked walk runs its checked mode and
// keeps the furthest refusal.
using klv::detail::Convert;

int16_t ScanVar(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    if (item->Code == '\0') return w.Fail();  // "%" at the template's end
    const Conversion *conv = FindConversion(item->Code);
    if (conv == nullptr) {  // a literal
        const int16_t r = ScanChr(item, s, in);
        if (r == -1 && w.expect != nullptr) ExpectPlain(w, w.item, item->Code, in);
        return r;
    }
    // A count that reads back as negative makes no slot.
    if (BadWidth(*conv, item->Count)) return w.Fail();
    if (conv->aligned && !Align(w, s)) return -1;
    const int32_t at = s->ValOff;
    const int32_t move = SlotMove(*conv, item->Count);
    if (Steers(*conv) ? !OffsetFits(at + move) : !Cover(w, at, at + move)) return w.Fail();
    if (Steers(*conv) && w.writes != nullptr) w.writes->Steered();
    int16_t r = 0;
    if (!Skipping(s) && !Steers(*conv)) {
        // A slot of no bytes ("%0N") stores nothing wherever it stands, also
        // where the offset has passed below 0.
        unsigned char *slot = nullptr;  // Convert's own scratch byte
        if (move != 0 && (slot = Bytes(w, s, at, move, false)) == nullptr) return -1;
        klv::detail::Refused refused;
        if (w.refusals != nullptr) {
            r = Convert<true>(*conv, item->Count, slot, in, refused);
            if (refused.why != klv::detail::Refusal::none) {
                w.refusals->Keep(static_cast<int32_t>(in - w.origin), refused.why);
                if (w.trace != nullptr) w.trace->refused = refused.why;
            }
        } else {
            r = Convert(*conv, item->Count, slot, in);
        }
        w.Spend(klv::detail::RanCost(*conv, move, refused));
        if (r == -1 && w.expect != nullptr) ExpectValue(w, w.item, *item, refused.why, in);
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
