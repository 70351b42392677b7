// template/walk.h - the walk of a template's text, shared by the engine's
// parts: match.cpp (the matcher, literals, blanks and the end),
// conversions.cpp and groups.cpp; what one walk keeps, and the layout
// steps that every item takes; the literal rule, which the program
// matchers use too.  Internal to the library.
//
// A template is read in place, item by item, each time the matcher needs
// the next item.  KLVScanTem matches one sub-template; groups call it again
// for every alternative, repetition and abbreviation part.  Every value
// lands at an offset of the value buffer that follows from the template
// alone: skip mode walks items exactly as matching does, without looking at
// the input and without writing.
//
// Limits.  Templates come from users, so one match is kept within bounds:
//  - Offsets: every slot, group word, counter and group area lies within
//    the offsets 0 to 32767 (so a layout is at most 32767 bytes).  A
//    template whose layout would put one of them before the start or past
//    that end cannot be laid out.  The value offset itself may pass below 0
//    on its way ("%2-%2+%D" is laid out), but never below -32768, and it is
//    never above 32767.  Offsets are checked, in a wider type, before each
//    move and each write, so nothing wraps and nothing is written outside
//    the range.
//  - Size: KLVTemSize is the furthest end of any slot, word, counter or
//    group area, that is of any byte a match may write; a final "%n+"
//    moves the offset but adds no byte to the layout.
//  - Nesting: groups nest at most kMaxDepth (64) levels deep; a deeper
//    template cannot be laid out, and the matcher does not recurse further.
//  - Length: results and columns are 16-bit counts, so no item may end
//    beyond column 32767 of the call's input (kMaxCount, the most that a
//    scanner reads).  One that would fails there, as a mismatch does: the
//    sub-template fails from that item on, a group tries its next
//    alternative or member, an abbreviation part stops before it.  So a
//    match never takes more than 32767 characters, nothing wraps, and a
//    template that ends at its NUL does not match a longer input: -1, with
//    the column of the item that could not be taken.  This is no broken
//    limit (which would say nothing about the input, column 0): the place
//    is known and the rest of the template goes on as after any mismatch,
//    as each scanner already ends a run at 32767.  The exported inner
//    functions count columns from their own input.
//  - Work: one call spends at most kWorkLimit (1000000) units of work,
//    so that it ends within some tens of milliseconds whatever the template
//    and the input (klv/program.hpp has the rule, for every walker): each
//    item read costs 1 and 1 per digit of its count and precision; each
//    input character that a literal, blank or conversion takes costs 1, and
//    so does each value-buffer byte that a conversion fills or a group
//    clears ("%A" adds what its own template may cost).  The limit is
//    checked as each item is read: a match that has spent more by then
//    ends with -1.  The templates of the system spend a few hundred.
//    Counted repetitions after one that failed, and every repetition walked
//    in skip mode, are known to do what the first of them did, shifted by
//    one repetition's layout: they are laid out (and, when matching,
//    cleared) without being walked again, whenever the first one wrote
//    nothing outside its own word and area.  So are those after one that
//    matched without taking input, when it wrote only words and cleared
//    bytes (no scanner's slot, no "%n+"/"%n-"): each is made by copying
//    what it wrote, and spends what it spent, as long as the limit cannot
//    strike in it; the one where it may is walked.  Reading a template
//    counts too: KLVTemSize and the compiler read each item once and
//    refuse a template whose reading alone spends more than the limit
//    (a walk of it would break the limit before its end), so no call
//    reads more than about three million characters of a template.
//  - Malformed templates cannot be used: one that ends right after "%" or
//    "{", or after their count or precision; a group whose kind is none of
//    "*", "+", "#" and "/"; a "#" set of more than 16 members (its mask has
//    room for 16); a width, "%n+"/"%n-" count or "*"/"+" repetition count
//    that reads back as negative.  A count keeps the low 16 bits of its
//    decimal value, as the integer scanner gives them: 32768 to 65535 read
//    back as negative, and 65537 reads back as 1.
// A template that breaks a limit gets -1 from KLVTemSize, and -1 with
// column 0 from KLVScan, which stops where it finds the fault; it may have
// written values before that point, never outside the offsets 0 to 32767.
// Only what is read counts: past an outermost "|", "}" or "]" nothing is.
// The exported inner functions apply the same limits to the walk they
// start, and return -1 when it breaks one.
#ifndef KLV_TEMPLATE_WALK_H
#define KLV_TEMPLATE_WALK_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/scanning.h"
#include "klv/detail/convert.hpp"
#include "klvlib.h"
#include "template/explain.h"
#include "template/trace.h"

namespace klv::walk {

using klv::detail::Action;
using klv::detail::AlignUp;
using klv::detail::BadGroup;
using klv::detail::BadWidth;
using klv::detail::Conversion;
using klv::detail::FindConversion;
using klv::detail::Group;
using klv::detail::GroupOf;
using klv::detail::InRange;
using klv::detail::kMaxMembers;
using klv::detail::kMaxOffset;
using klv::detail::kWordSize;
using klv::detail::OffsetFits;
using klv::detail::Overlaid;
using klv::detail::RepetitionStride;
using klv::detail::SlotMove;
using klv::detail::Steers;

constexpr int kMaxDepth = klv::kMaxGroupDepth;

// What one walk of a template keeps beside the public scan state.
struct Walk {
    explicit Walk(const char *in, klv::detail::Refusals *checked = nullptr)
        : origin(in), refusals(checked) {}
    const char *origin;  // the input of the call, column 0
    // Checked values (klv/convert.hpp): a mode of the walk, given where the
    // walk starts with the record of its furthest refusal (in the caller's
    // frame), never in the scan state, so that the exported steps, which
    // start walks of their own, always match as the C library does.  Null:
    // unchecked.
    klv::detail::Refusals *refusals;
    int depth = 0;                           // groups open around the current item
    int32_t work = klv::detail::kWorkLimit;  // what the walk may still spend
    bool stop = false;                       // a limit was broken: unwind with -1
    int32_t reach = 0;                       // furthest end of a slot, word or area
    // The bytes written matter only to a counted repetition around them
    // (see Repeat), so they are tracked only while one is open: those of
    // the innermost one's repetition.
    klv::detail::Writes *writes = nullptr;
    // A walk that explains a failed match (explain.h) records what it tried
    // at the furthest column in `expect`, null in every other walk.  It
    // keeps the template's first character (template columns count from
    // it), the first character of the item being matched, and that of the
    // innermost abbreviation group ("{/") it is in, whose literals are
    // letters of a keyword.
    Expectations *expect = nullptr;
    const char *tem = nullptr;
    const char *item = nullptr;
    const char *keyword = nullptr;
    // A walk that traces a match (trace.h) records its steps in `trace`,
    // null in every other walk: its sub-templates are walked by the item
    // loop's recording instantiation, and the groups tell it what they try.
    Trace *trace = nullptr;

    int16_t Fail() {
        stop = true;
        return -1;
    }
    void Spend(int32_t cost) { work -= cost; }
    // After an item was read and charged: true (and the walk stopped) when
    // the work limit strikes.
    bool Exhausted() {
        if (work >= 0) return false;
        Fail();
        return true;
    }
};

// The offsets reached and bytes written by one repetition of a counted
// group, so that the group can tell whether it kept to its own layout.
struct Extent {
    int32_t reach;
    klv::detail::Writes *writes;
};

// The repetition's walk starts: its writes go to `mine`.
inline Extent BeginExtent(Walk &w, klv::detail::Writes &mine) {
    const Extent outer{w.reach, w.writes};
    w.reach = 0;
    w.writes = &mine;
    return outer;
}

// It ended: what it reached, its writes joined to those around it.
inline int32_t EndExtent(Walk &w, const Extent &outer, const klv::detail::Writes &mine) {
    const int32_t inner = w.reach;
    w.reach = std::max(outer.reach, inner);
    w.writes = outer.writes;
    if (outer.writes != nullptr) outer.writes->Join(mine);
    return inner;
}

inline bool Skipping(const KLV_Scan_Str *s) { return (s->Flags & KLV_SKIP) != 0; }

// Sets the value offset, refusing to leave what a 16-bit offset holds.
inline bool MoveTo(Walk &w, KLV_Scan_Str *s, int32_t off) {
    if (!OffsetFits(off)) {
        w.Fail();
        return false;
    }
    s->ValOff = static_cast<int16_t>(off);
    return true;
}

// Takes the bytes [from, to) into the layout, in matching and skip mode
// alike; false (and the walk stopped) when they leave 0 to 32767.
inline bool Cover(Walk &w, int32_t from, int32_t to) {
    if (to <= from) return true;
    if (!InRange(from) || !InRange(to)) {
        w.Fail();
        return false;
    }
    w.reach = std::max(w.reach, to);
    return true;
}
// Moves the value offset by delta, with the same check.
inline bool Move(Walk &w, KLV_Scan_Str *s, int32_t delta) {
    return MoveTo(w, s, s->ValOff + delta);
}

// Rounds the offset up to even, counted from the buffer's start.
inline bool Align(Walk &w, KLV_Scan_Str *s) { return MoveTo(w, s, AlignUp(s->ValOff)); }

// The bytes [off, off + len) of the value buffer, about to be written; null
// (and the walk stopped) when they leave the offsets 0 to 32767.  A slot
// given to a scanner is not `exact`: the scanner may write some of its
// bytes, or none.
inline unsigned char *Bytes(Walk &w, const KLV_Scan_Str *s, int32_t off, int32_t len,
                            bool exact = true) {
    if (!InRange(off) || len < 0 || !InRange(off + len)) {
        w.Fail();
        return nullptr;
    }
    if (len > 0 && w.writes != nullptr) w.writes->Wrote(off, off + len, exact);
    return s->ValBuf + off;
}

inline void Zero(Walk &w, const KLV_Scan_Str *s, int32_t from, int32_t to) {
    if (to <= from) return;
    if (unsigned char *p = Bytes(w, s, from, to - from)) std::memset(p, 0, to - from);
    w.Spend(klv::detail::DoneCost(0, to - from));
}

inline void PutWord(Walk &w, const KLV_Scan_Str *s, int32_t off, int16_t v) {
    if (unsigned char *p = Bytes(w, s, off, kWordSize)) klv::Store16(p, v);
}

inline int16_t GetWord(const KLV_Scan_Str *s, int32_t off) { return klv::Load16(s->ValBuf + off); }

// Takes an aligned word at the current offset: its offset, or nullopt when
// it does not fit.
inline std::optional<int32_t> TakeWord(Walk &w, KLV_Scan_Str *s) {
    if (!Align(w, s)) return std::nullopt;
    int32_t at = s->ValOff;
    if (!Cover(w, at, at + kWordSize) || !Move(w, s, kWordSize)) return std::nullopt;
    return at;
}

// Reads the item at *pos into `item` and steps over it; returns what
// reading it cost.
[[gnu::always_inline]] inline int32_t ReadItem(const char **pos, KLV_Item_Str *item) {
    int64_t digits = 0;
    *pos = klv::detail::ReadItem(*pos, *item, digits);
    return klv::detail::ReadCost(digits);
}

// ---------------------------------------------------------------- literals

// The literal rule (klv/detail/chars.hpp), which the compile-time matcher
// shares.
using klv::detail::MatchLiteral;

inline int16_t ScanChr(const KLV_Item_Str *item, const KLV_Scan_Str *s, const char *in) {
    if (Skipping(s)) return 0;
    return MatchLiteral(item->Code, in, (s->Flags & KLV_EXACT) != 0);
}

inline int16_t ScanBlank(const KLV_Scan_Str *s, const char *in) {
    return Skipping(s) ? 0 : KLVScanSpc(in);
}
inline int16_t ScanEnd(const KLV_Scan_Str *s, const char *in) {
    return Skipping(s) ? 0 : KLVScanEnd(in);
}

// The result of an item that took input itself, charged; a group's items
// have charged what they took.
inline int16_t Took(Walk &w, int16_t r) {
    if (r > 0) w.Spend(klv::detail::DoneCost(r, 0));
    return r;
}

// The engine's parts, each a walk step on the scan state s at input `in`.
int16_t ScanTem(Walk &w, KLV_Scan_Str *s, const char *in);  // match.cpp
int16_t ScanVar(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s,
                const char *in);  // conversions.cpp
int16_t ScanRep(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);  // groups.cpp
int16_t ScanAlt(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);  // groups.cpp

}  // namespace klv::walk

#endif  // KLV_TEMPLATE_WALK_H
