// template/match_flat.cpp - programs without groups: their items one after
// another in one loop, with the walk's state in locals; and the quick
// refusal of an input that begins with none of a program's leading
// literals.
#include "template/match_flat.h"

#include "klv/convert.hpp"
#include "template/walk.h"

namespace klv {

using walk::ScanChr;

// A program without groups: its items one after another at the top level,
// each at the offset its record holds, matched as ScanTem matches them.
// What the walk keeps in its state stays here in locals: the work left,
// the characters matched, the column, whether an item failed (after which
// every item only costs its reading, as the walk's jump charges it).
int16_t MatchFlat(const unsigned char *prog, int16_t exact, unsigned char *valbuf, int16_t *col,
                  const char *in) {
    namespace kd = detail;
    const KLV_Scan_Str s{nullptr, valbuf, 0,
                         0,       '\0',   static_cast<unsigned char>(exact != 0 ? KLV_EXACT : 0)};
    int32_t work = kd::kWorkLimit;
    int32_t n = 0;
    int32_t maxCol = 0;
    bool failed = false;
    for (const unsigned char *r = prog + kd::kHeaderSize;; r += kd::kItemSize) {
        const KLV_Item_Str item{static_cast<char>(r[kd::kItKind]),
                                static_cast<char>(r[kd::kItCode]),
                                static_cast<int16_t>(kd::Get16(r + kd::kItCount))};
        const bool last = !IsPlainItem(item.Kind) && item.Kind != '%';
        work -= last ? kd::ReadCost(0)
                     : static_cast<int32_t>(kd::Get32(r + kd::kItemSize + kd::kItWork) -
                                            kd::Get32(r + kd::kItWork));
        if (work < 0) {  // the work limit struck: no result, column 0
            if (col != nullptr) *col = 0;
            return -1;
        }
        if (failed) {
            if (last) break;
            continue;
        }
        maxCol = std::max(maxCol, n);
        int16_t res = 0;
        switch (item.Kind) {
            case '|':
            case '}':
                break;
            case '\0':
                res = kd::ScanEndOf(in + n);  // KLVScanEnd
                break;
            case ' ':
                res = kd::ScanBlanks(in + n);  // KLVScanSpc
                break;
            case '%': {
                const kd::Conversion *conv = kd::FindConversion(item.Code);
                if (conv == nullptr) {
                    res = ScanChr(&item, &s, in + n);
                    break;
                }
                if (kd::Steers(*conv)) break;
                const int32_t off = static_cast<int16_t>(kd::Get16(r + kd::kItOffset));
                const int32_t at = conv->aligned ? kd::AlignUp(off) : off;
                const int32_t move = kd::SlotMove(*conv, item.Count);
                res = kd::Convert(*conv, item.Count, move != 0 ? valbuf + at : nullptr, in + n);
                work -= kd::SlotCost(*conv, move);
                break;
            }
            default:
                res = ScanChr(&item, &s, in + n);
                break;
        }
        if (res > 0 && item.Kind != '\0') work -= kd::DoneCost(res, 0);
        if (res != -1 && n + res <= kMaxCount)
            n += res;
        else
            failed = true;
        if (last) break;
    }
    if (col != nullptr) *col = static_cast<int16_t>(maxCol);
    return failed ? -1 : static_cast<int16_t>(n);
}

// A program with kLead or kLeadGroup whose input, after the blanks, begins
// with none of its leading literals (each matched as the walk matches a
// literal): true, with the column set to where they were tried.  The walk
// fails there with that column and gives -1.  It writes nothing before: a
// blank writes nothing.  A leading group sets its word to 0 and clears its
// area, from the word to the end of its longest alternative, before it
// fails, and its alternatives write nothing once their first item failed.
// The rest of the template is then only walked in skip mode, which writes
// nothing, within the work limit (the compiler checked it).
bool MissesLead(const unsigned char *prog, int16_t exact, unsigned char *valbuf, int16_t *col,
                const char *in) {
    namespace kd = detail;
    const unsigned char *r = prog + kd::kHeaderSize;
    int16_t n = 0;
    if (r[kd::kItKind] == ' ') {
        n = kd::ScanBlanks(in);  // KLVScanSpc; the blanks after the first take nothing
        r = kd::AfterBlanks(r);
    }
    const KLV_Scan_Str s{nullptr, nullptr, 0,
                         0,       '\0',    static_cast<unsigned char>(exact != 0 ? KLV_EXACT : 0)};
    const auto misses = [&s, at = in + n](const unsigned char *lit) {
        const KLV_Item_Str item{static_cast<char>(lit[kd::kItKind]),
                                static_cast<char>(lit[kd::kItCode]), 1};
        return ScanChr(&item, &s, at) == -1;
    };
    if ((prog[kd::kHdrFlags] & kd::kLead) != 0) {
        if (!misses(r)) return false;
    } else {
        const unsigned char *after = kd::EachAlternative(r, misses);
        if (after == nullptr) return false;
        const int32_t word = kd::AlignUp(static_cast<int16_t>(kd::Get16(r + kd::kItOffset)));
        const int32_t end = static_cast<int16_t>(kd::Get16(after + kd::kItOffset));
        std::memset(valbuf + word, 0, static_cast<std::size_t>(end - word));
    }
    if (col != nullptr) *col = n;
    return true;
}

}  // namespace klv
