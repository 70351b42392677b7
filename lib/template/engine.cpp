// template/engine.cpp - the template engine: the item reader, the matcher, groups
// and conversions, and the bounded forms KLVTemSize and KLVScanBuf.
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
//    nothing outside its own word and area.  KLVTemSize reads each item of
//    the template once and keeps no work limit; it and an item that is
//    read whole (its digits, however many) take time in proportion to the
//    template's length, a few milliseconds for a million characters.
//  - Malformed templates cannot be used: one that ends right after "%" or
//    "{", or after their count or precision; a group whose kind is none of
//    "*", "+", "#" and "/"; a "#" set of more than 16 members (its mask has
//    room for 16); a width, "%n+"/"%n-" count or "*"/"+" repetition count
//    above 32767, which reads back as negative.
// A template that breaks a limit gets -1 from KLVTemSize, and -1 with
// column 0 from KLVScan, which stops where it finds the fault; it may have
// written values before that point, never outside the offsets 0 to 32767.
// Only what is read counts: past an outermost "|", "}" or "]" nothing is.
// The exported inner functions apply the same limits to the walk they
// start, and return -1 when it breaks one.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/scanning.h"
#include "klvlib.h"
#include "template/walker.h"

namespace {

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
    explicit Walk(const char *in) : origin(in) {}
    const char *origin;  // the input of the call, column 0
    // The program whose items the walk reads, or null when it reads the
    // template's text (see ReadRecord and Jump).
    const unsigned char *program = nullptr;
    int depth = 0;                           // groups open around the current item
    int32_t work = klv::detail::kWorkLimit;  // what the walk may still spend
    bool stop = false;                       // a limit was broken: unwind with -1
    int32_t reach = 0;                       // furthest end of a slot, word or area
    // The bytes written matter only to a counted repetition around them
    // (see Repeat), so they are tracked only while one is open.
    int counting = 0;                // counted repetitions open
    int32_t written = INT32_MAX;     // lowest byte written ...
    int32_t writtenEnd = INT32_MIN;  // ... and the end of the highest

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

// The offsets reached and bytes written by part of a walk, so that a group
// can tell whether a repetition kept to its own layout.
struct Extent {
    int32_t reach, written, writtenEnd;
};

Extent BeginExtent(Walk &w) {
    Extent outer{w.reach, w.written, w.writtenEnd};
    w.reach = 0;
    w.written = INT32_MAX;
    w.writtenEnd = INT32_MIN;
    return outer;
}

Extent EndExtent(Walk &w, const Extent &outer) {
    Extent inner{w.reach, w.written, w.writtenEnd};
    w.reach = std::max(outer.reach, inner.reach);
    w.written = std::min(outer.written, inner.written);
    w.writtenEnd = std::max(outer.writtenEnd, inner.writtenEnd);
    return inner;
}

bool Skipping(const KLV_Scan_Str *s) { return (s->Flags & KLV_SKIP) != 0; }

// Sets the value offset, refusing to leave what a 16-bit offset holds.
bool MoveTo(Walk &w, KLV_Scan_Str *s, int32_t off) {
    if (!OffsetFits(off)) {
        w.Fail();
        return false;
    }
    s->ValOff = static_cast<int16_t>(off);
    return true;
}

// Takes the bytes [from, to) into the layout, in matching and skip mode
// alike; false (and the walk stopped) when they leave 0 to 32767.
bool Cover(Walk &w, int32_t from, int32_t to) {
    if (to <= from) return true;
    if (!InRange(from) || !InRange(to)) {
        w.Fail();
        return false;
    }
    w.reach = std::max(w.reach, to);
    return true;
}
// Moves the value offset by delta, with the same check.
bool Move(Walk &w, KLV_Scan_Str *s, int32_t delta) { return MoveTo(w, s, s->ValOff + delta); }

// Rounds the offset up to even, counted from the buffer's start.
bool Align(Walk &w, KLV_Scan_Str *s) { return MoveTo(w, s, AlignUp(s->ValOff)); }

// The bytes [off, off + len) of the value buffer, about to be written; null
// (and the walk stopped) when they leave the offsets 0 to 32767.
unsigned char *Bytes(Walk &w, const KLV_Scan_Str *s, int32_t off, int32_t len) {
    if (!InRange(off) || len < 0 || !InRange(off + len)) {
        w.Fail();
        return nullptr;
    }
    if (len > 0 && w.counting > 0) {
        w.written = std::min(w.written, off);
        w.writtenEnd = std::max(w.writtenEnd, off + len);
    }
    return s->ValBuf + off;
}

void Zero(Walk &w, const KLV_Scan_Str *s, int32_t from, int32_t to) {
    if (to <= from) return;
    if (unsigned char *p = Bytes(w, s, from, to - from)) std::memset(p, 0, to - from);
    w.Spend(klv::detail::DoneCost(0, to - from));
}

void PutWord(Walk &w, const KLV_Scan_Str *s, int32_t off, int16_t v) {
    if (unsigned char *p = Bytes(w, s, off, kWordSize)) klv::Store16(p, v);
}

int16_t GetWord(const KLV_Scan_Str *s, int32_t off) { return klv::Load16(s->ValBuf + off); }

// Takes an aligned word at the current offset: its offset, or nullopt when
// it does not fit.
std::optional<int32_t> TakeWord(Walk &w, KLV_Scan_Str *s) {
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

// ---------------------------------------------------------------- programs
//
// A walk over a program (klv/program.hpp) is the walk over the text: the
// same functions, with the scan state's TemPos on an item record instead of
// a template character.  Only two things differ: the item comes decoded
// from its record, and the rest of a sub-template walked in skip mode is
// jumped over with what its walk would have done.

const unsigned char *RecordAt(const char *pos) {
    return reinterpret_cast<const unsigned char *>(pos);
}

// Reads the record at *pos and steps over it, except over the last: the
// end of the template as the outermost level reads it.  Returns what
// reading the item cost the text walker: an item that ends a sub-template
// has no digits, and any other is followed by a record, whose work field
// exceeds its own by that cost.
[[gnu::always_inline]] inline int32_t ReadRecord(const char **pos, KLV_Item_Str *item) {
    namespace kd = klv::detail;
    const unsigned char *r = RecordAt(*pos);
    item->Kind = static_cast<char>(r[kd::kItKind]);
    item->Code = static_cast<char>(r[kd::kItCode]);
    item->Count = static_cast<int16_t>(kd::Get16(r + kd::kItCount));
    if (item->Kind != '\0' || r[kd::kItDepth] != 0) *pos += kd::kItemSize;
    if (item->Kind == '|' || item->Kind == '}' || item->Kind == '\0') return kd::ReadCost(0);
    return static_cast<int32_t>(kd::Get32(r + kd::kItemSize + kd::kItWork) -
                                kd::Get32(r + kd::kItWork));
}

// The rest of the sub-template from s->TemPos on, walked in skip mode: the
// offset moves and the work is done as the walk would, and the item that
// ends it is read into `item`.  False when the work limit does not leave
// enough for it.
bool Jump(Walk &w, KLV_Scan_Str *s, KLV_Item_Str &item) {
    namespace kd = klv::detail;
    const unsigned char *r = RecordAt(s->TemPos);
    const unsigned char *e = r + kd::Get32(r + kd::kItEnd) * kd::kItemSize;
    const int64_t work =
        int64_t{kd::Get32(e + kd::kItWork)} - kd::Get32(r + kd::kItWork) + kd::ReadCost(0);
    if (work > w.work) return false;
    w.work -= static_cast<int32_t>(work);
    const auto from = static_cast<int16_t>(kd::Get16(r + kd::kItOffset));
    const auto to = static_cast<int16_t>(kd::Get16(e + kd::kItOffset));
    s->ValOff = static_cast<int16_t>(s->ValOff + to - from);
    s->TemPos = reinterpret_cast<const char *>(e);
    ReadRecord(&s->TemPos, &item);
    return true;
}

int16_t ScanTem(Walk &w, KLV_Scan_Str *r, const char *in);
int16_t ScanRep(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);
int16_t ScanAlt(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);
int16_t ScanVar(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);

// ---------------------------------------------------------------- literals

int16_t ScanChr(const KLV_Item_Str *item, const KLV_Scan_Str *s, const char *in) {
    if (Skipping(s)) return 0;
    // The input's terminator is never a literal: nothing is read past it.
    if (*in == '\0') return -1;
    if (*in == item->Code) return 1;
    if ((s->Flags & KLV_EXACT) != 0) return -1;
    return klv::IsLetter(item->Code) && *in == klv::OtherCase(item->Code) ? 1 : -1;
}

int16_t ScanBlank(const KLV_Scan_Str *s, const char *in) {
    return Skipping(s) ? 0 : KLVScanSpc(in);
}
int16_t ScanEnd(const KLV_Scan_Str *s, const char *in) { return Skipping(s) ? 0 : KLVScanEnd(in); }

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

// ------------------------------------------------------------------ groups

// What one pass over a group's body keeps while it walks the members.
struct Pass {
    const char *start;    // the body's first item
    unsigned char saved;  // the flags on entry
    int32_t word;         // offset of the group word, or -1 for "/"
    int32_t area;         // start of the area
    int32_t longest;      // end of the longest alternative ("*", "+")
    int32_t chosen;       // end of the matched alternative ("*", "+")
    int number = 0;       // the member's number, from 1
    uint16_t bit = 0;     // the member's bit ("#")
    bool skipping() const { return (saved & KLV_SKIP) != 0; }
};

// After one sub-template of a group, walked from `here` to `end`: the bytes
// the group may clear for it join the layout.  An alternative's are those
// from its end to the end of the area (the area's start is at least 0); a
// member's or part's those from its start to its end.
bool Clearable(Walk &w, Group g, int32_t here, int32_t end) {
    if (Overlaid(g) && end < here) return Cover(w, end, here);
    return Cover(w, here, end);
}

// One alternative of a "*" or "+" group: the first that matches is taken,
// the rest are walked.
int16_t Alternative(Walk &w, Pass &p, KLV_Scan_Str *s, const char *in, int32_t here) {
    const int16_t r = ScanTem(w, s, in);
    if (w.stop || !Clearable(w, Group::Choice, here, s->ValOff)) return -1;
    if (!Skipping(s) && r != -1) {
        p.chosen = s->ValOff;
        PutWord(w, s, p.word, static_cast<int16_t>(p.number));
        s->Flags |= KLV_SKIP;
    }
    p.longest = std::max<int32_t>(p.longest, s->ValOff);
    s->ValOff = static_cast<int16_t>(here);
    return r;
}

// One member of a "#" set: one that matched before is walked; one that
// matches now adds its bit and starts the pass again; one that fails has
// its slots cleared.
int16_t Member(Walk &w, Pass &p, KLV_Scan_Str *s, const char *in, int32_t here) {
    if (!p.skipping() && (GetWord(s, p.word) & p.bit) != 0) s->Flags |= KLV_SKIP;
    const int16_t r = ScanTem(w, s, in);
    if (w.stop || !Clearable(w, Group::Set, here, s->ValOff)) return -1;
    if (!Skipping(s)) {
        if (r != -1) {
            PutWord(w, s, p.word, static_cast<int16_t>(GetWord(s, p.word) + p.bit));
            s->TemPos = p.start;
            s->ValOff = static_cast<int16_t>(p.area);
            s->EndChr = '|';
            p.number = 0;
            p.bit = 0;
        } else {
            Zero(w, s, here, s->ValOff);
        }
    }
    s->Flags = p.saved;
    return r;
}

// The walk in skip mode of a sub-template that holds only blanks and
// literals: it covers and clears nothing, so only what it reads counts:
// its items, its end included, against the work limit, and its end item.
// False when the sub-template holds anything else.
bool WalkPlain(Walk &w, KLV_Scan_Str *s) {
    if (w.program != nullptr) return false;  // a program jumps over it as fast
    // No more items are looked at than the walk may read: when all of those
    // are plain, the limit strikes in this run, whatever ends it.
    constexpr int32_t kPlainCost = klv::detail::ReadCost(0);
    const int32_t room = std::max(w.work, 0) / kPlainCost;
    int32_t plain = 0;
    while (plain < room && klv::IsPlainItem(s->TemPos[plain])) ++plain;
    const char end = s->TemPos[plain];
    if (plain < room && end != '|' && end != '}' && end != ']' && end != '\0') return false;
    if (room > 0) s->MaxCol = std::max<int16_t>(s->MaxCol, 0);
    if (plain == room) {
        w.Fail();
        return true;
    }
    w.Spend(kPlainCost * (plain + 1));
    s->EndChr = end == ']' ? '}' : end;
    return true;
}

// One part of a "/" abbreviation: a walk measures and clears its slots,
// then its items are matched as far as the input goes.
int16_t Part(Walk &w, Pass &p, KLV_Scan_Str *s, const char *in, int32_t here) {
    if (!p.skipping() && !WalkPlain(w, s)) {
        s->Flags = p.saved | KLV_SKIP;
        const char *first = s->TemPos;
        ScanTem(w, s, in);
        if (w.stop) return -1;
        s->TemPos = first;
        Zero(w, s, here, s->ValOff);
        s->ValOff = static_cast<int16_t>(here);
    }
    if (w.stop) return -1;
    s->Flags = p.saved | KLV_ABBR;
    const int16_t r = ScanTem(w, s, in);
    if (w.stop || !Clearable(w, Group::Abbreviation, here, s->ValOff)) return -1;
    return r;
}

int16_t ScanAlt(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    const Group g = GroupOf(item->Code);
    if (g == Group::Unknown) return w.Fail();
    Pass p{s->TemPos, s->Flags, -1, 0, 0, 0};
    if (g != Group::Abbreviation) {
        const auto word = TakeWord(w, s);
        if (!word) return -1;
        p.word = *word;
        if (!p.skipping()) PutWord(w, s, p.word, 0);
    }
    p.area = p.longest = p.chosen = s->ValOff;
    int32_t n = 0;
    for (;;) {
        ++p.number;
        p.bit = p.bit == 0 ? 1 : static_cast<uint16_t>(p.bit * 2);
        if (g == Group::Set && p.number > kMaxMembers) return w.Fail();
        const int32_t here = s->ValOff;
        s->MaxCol = static_cast<int16_t>(s->MaxCol - n);
        int16_t r = 0;
        switch (g) {
            case Group::Choice:
            case Group::Required:
                r = Alternative(w, p, s, in + n, here);
                break;
            case Group::Set:
                r = Member(w, p, s, in + n, here);
                break;
            default:
                r = Part(w, p, s, in + n, here);
                break;
        }
        if (w.stop) {
            s->Flags = p.saved;
            return -1;
        }
        s->MaxCol = static_cast<int16_t>(s->MaxCol + n);
        if (r != -1) n += r;
        if (s->EndChr == '}' || s->EndChr == '\0') break;
    }
    if (Overlaid(g)) {
        s->ValOff = static_cast<int16_t>(p.longest);
        if (!p.skipping()) Zero(w, s, p.chosen, p.longest);
    }
    if (!p.skipping() && g != Group::Abbreviation && GetWord(s, p.word) == 0) n = -1;
    s->Flags = p.saved;
    return p.skipping() ? 0 : static_cast<int16_t>(n);
}

// Lays out the `rest` repetitions still to come without walking them: the
// walk of the last one (its word at `word`) ended at the current offset,
// reached `rep.reach` and wrote nothing outside its word and area, so each
// later one would walk the same, one repetition's stride further on.  When
// matching, the last one failed, and each later one is cleared as it would
// have cleared itself: its word and area set to 0.
bool LayOutRest(Walk &w, KLV_Scan_Str *s, int32_t word, const Extent &rep, int32_t rest) {
    const int32_t len = s->ValOff - word;
    const int64_t stride = RepetitionStride(len);
    const int64_t shift = stride * rest;
    if (rep.reach + shift > kMaxOffset) {
        w.Fail();
        return false;
    }
    if (!Skipping(s)) {
        int32_t at = word;
        for (int32_t i = 0; i < rest; ++i) {
            at += static_cast<int32_t>(stride);
            Zero(w, s, at, at + len);
        }
    }
    MoveTo(w, s, static_cast<int32_t>(s->ValOff + shift));
    w.reach = std::max<int32_t>(w.reach, static_cast<int32_t>(rep.reach + shift));
    return true;
}

// A "*" or "+" group with a count of 2 or more.
bool Counted(const KLV_Item_Str *item) {
    return klv::detail::Counted(GroupOf(item->Code), item->Count);
}

// The repetitions of a group, each tried where the last matching one ended.
// Only a counted group needs to know what each repetition reached and
// wrote: the others have one repetition, whose extent would start at the
// current offset and end merged into the walk's, so the walk takes that
// offset as reached and goes on.
int16_t Repeat(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    const Group g = GroupOf(item->Code);
    const char *start = s->TemPos;
    const bool counted = Counted(item);
    const int32_t reps = counted ? item->Count : 1;
    const bool skipping = Skipping(s);
    int32_t counter = -1;
    if (counted) {
        const auto word = TakeWord(w, s);
        if (!word) return -1;
        counter = *word;
        if (!skipping) PutWord(w, s, counter, 0);
    }
    int32_t total = 0;
    int16_t r = 0;
    for (int32_t k = 0; k < reps; ++k) {
        s->TemPos = start;
        const int32_t word = AlignUp(s->ValOff);
        Extent outer{};
        if (counted) outer = BeginExtent(w);
        s->MaxCol = static_cast<int16_t>(s->MaxCol - total);
        r = ScanAlt(w, item, s, in + total);
        s->MaxCol = static_cast<int16_t>(s->MaxCol + total);
        if (w.stop) return -1;
        Extent rep{};
        if (counted) rep = EndExtent(w, outer);
        if (r != -1 && !skipping) {
            if (counted) PutWord(w, s, counter, static_cast<int16_t>(GetWord(s, counter) + 1));
            total += r;
        }
        // Every later repetition would walk as this one did.
        const bool same = skipping || r == -1;
        const bool kept = rep.written >= word && rep.writtenEnd <= s->ValOff;
        if (counted && k + 1 < reps && same && kept) {
            if (!LayOutRest(w, s, word, rep, reps - k - 1)) return -1;
            break;
        }
    }
    if (skipping) return 0;
    switch (g) {
        case Group::Choice:
            return static_cast<int16_t>(total);
        case Group::Required:
            if (!counted) return r;
            return GetWord(s, counter) == 0 ? -1 : static_cast<int16_t>(total);
        case Group::Set:
            return r;
        default:
            return static_cast<int16_t>(total);
    }
}

int16_t ScanRep(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    const Group g = GroupOf(item->Code);
    // A repetition count above 32767 reads back as negative, like a width.
    if (BadGroup(g, item->Count)) return w.Fail();
    if (w.depth >= kMaxDepth) return w.Fail();
    const int counting = Counted(item) ? 1 : 0;
    ++w.depth;
    w.counting += counting;
    const int16_t r = Repeat(w, item, s, in);
    w.counting -= counting;
    --w.depth;
    return w.stop ? -1 : r;
}

// ------------------------------------------------------------- the matcher

// The result of an item that took input itself, charged; a group's items
// have charged what they took.
int16_t Took(Walk &w, int16_t r) {
    if (r > 0) w.Spend(klv::detail::DoneCost(r, 0));
    return r;
}

// One item of a sub-template; `ended` is set by the items that end it.
int16_t ScanItem(Walk &w, const KLV_Item_Str &item, KLV_Scan_Str *s, const char *in, bool &ended) {
    switch (item.Kind) {
        case ' ':
            return Took(w, ScanBlank(s, in));
        case '%':
            return Took(w, ScanVar(w, &item, s, in));
        case '{':
            return ScanRep(w, &item, s, in);
        case '|':
        case '}':
            ended = true;
            return 0;
        case '\0':
            ended = true;
            return ScanEnd(s, in);
        default:
            return Took(w, ScanChr(&item, s, in));
    }
}

// The blanks and literals from s->TemPos on, matched in place, as the loop
// of ScanTem below matches them one by one (they are most of the items of
// most templates): each charged, the column raised to where it starts,
// and on a mismatch skip mode set.  Stops before any other item; true when
// the work limit struck (the walk stopped).
[[gnu::always_inline]] inline bool MatchPlain(Walk &w, KLV_Scan_Str *s, const char *in,
                                              int32_t room, int32_t &n, int32_t &maxCol) {
    namespace kd = klv::detail;
    const std::size_t step = w.program != nullptr ? kd::kItemSize : 1;
    for (;;) {
        // A record's kind is its character: "[" and "]" became "{" and "}".
        const char c = *s->TemPos;
        if (!klv::IsPlainItem(c)) return false;
        s->TemPos += step;
        w.Spend(kd::ReadCost(0));
        if (w.Exhausted()) return true;
        maxCol = std::max<int32_t>(maxCol, n);
        const KLV_Item_Str item{c, c, 1};
        const int16_t res = Took(w, c == ' ' ? KLVScanSpc(in + n) : ScanChr(&item, s, in + n));
        if (res != -1 && n + res <= room) {
            n += res;
        } else {
            s->Flags |= KLV_SKIP;
            return false;
        }
    }
}

// Matches the items of one sub-template, from s->TemPos to the "|", "}"
// or end that closes it.  The walk works in s itself: on the way out the
// flags are given back, and when a limit is broken every field is, except
// the column reached so far.
int16_t ScanTem(Walk &w, KLV_Scan_Str *s, const char *in) {
    // The input this sub-template may take: no item may end beyond column
    // kMaxCount of the call's input.
    const int32_t room = klv::kMaxCount - static_cast<int32_t>(in - w.origin);
    // The fields a walk changes, as they were on entry (kept one by one:
    // the caller has just stored them one by one).
    const char *const temPos = s->TemPos;
    const int16_t valOff = s->ValOff;
    const char endChr = s->EndChr;
    const unsigned char flags = s->Flags;
    int32_t maxCol = s->MaxCol;
    s->Flags = static_cast<unsigned char>(flags & ~KLV_ABBR);
    int32_t n = 0;
    KLV_Item_Str item{};
    bool ended = false;
    while (!ended) {
        if (w.program != nullptr && Skipping(s)) {
            // Skipped items give 0, so the column stays where it is.
            if (!Jump(w, s, item)) w.Fail();
            maxCol = std::max<int32_t>(maxCol, n);
            break;
        }
        if (!Skipping(s) && MatchPlain(w, s, in, room, n, maxCol)) break;
        w.Spend(w.program != nullptr ? ReadRecord(&s->TemPos, &item) : ReadItem(&s->TemPos, &item));
        if (w.Exhausted()) break;
        s->MaxCol = 0;
        const int16_t res = ScanItem(w, item, s, in + n, ended);
        if (w.stop) break;
        maxCol = std::max<int32_t>(maxCol, n + s->MaxCol);
        if (res != -1 && n + res <= room)
            n += res;
        else
            s->Flags |= KLV_SKIP;
    }
    const bool failed = Skipping(s);
    s->Flags = flags;
    s->MaxCol = static_cast<int16_t>(maxCol);
    if (w.stop) {
        s->TemPos = temPos;
        s->ValOff = valOff;
        s->EndChr = endChr;
        return -1;
    }
    s->EndChr = item.Kind;
    if (!failed) return static_cast<int16_t>(n);
    if ((flags & KLV_ABBR) != 0) return static_cast<int16_t>(n);
    return Skipping(s) ? 0 : -1;
}

// Matches a whole template; a template that breaks a limit gives -1 and
// column 0.
int16_t Match(Walk &w, KLV_Scan_Str &s, int16_t *col, const char *in) {
    int16_t r = ScanTem(w, &s, in);
    if (w.stop) {
        r = -1;
        s.MaxCol = 0;
    }
    if (col != nullptr) *col = s.MaxCol;
    return r;
}

KLV_Scan_Str StartState(const char *tem, void *valbuf, unsigned char flags) {
    return KLV_Scan_Str{tem, static_cast<unsigned char *>(valbuf), 0, 0, '\0', flags};
}

}  // namespace

extern "C" {

// One whole item, however long its digits run.
void KLVTemItem(const char **pos, KLV_Item_Str *item) { ReadItem(pos, item); }

int16_t KLVScanTem(KLV_Scan_Str *s, const char *in) {
    Walk w(in);
    return ScanTem(w, s, in);
}

int16_t KLVScanChr(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    return ScanChr(item, s, in);
}

int16_t KLVScanRep(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    Walk w(in);
    return ScanRep(w, item, s, in);
}

int16_t KLVScanAlt(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    Walk w(in);
    return ScanAlt(w, item, s, in);
}

int16_t KLVScanVar(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    Walk w(in);
    return ScanVar(w, item, s, in);
}

int16_t KLVScanProg(const void *prog, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                    const char *in) {
    namespace kd = klv::detail;
    const auto *p = static_cast<const unsigned char *>(prog);
    if (!kd::ValidHeader(p, UINT32_MAX) ||
        static_cast<int16_t>(kd::Get16(p + kd::kHdrLayout)) > bufsize) {
        if (col != nullptr) *col = 0;
        return -1;
    }
    return klv::MatchProgram(p, exact, valbuf, col, in);
}

}  // extern "C"

namespace klv {

int16_t MatchProgram(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                     const char *in) {
    Walk w(in);
    w.program = prog;
    KLV_Scan_Str s = StartState(reinterpret_cast<const char *>(prog + detail::kHeaderSize), valbuf,
                                exact != 0 ? KLV_EXACT : 0);
    return Match(w, s, col, in);
}

int16_t ScanText(const char *tem, int16_t exact, void *valbuf, int16_t *col, const char *in) {
    Walk w(in);
    KLV_Scan_Str s = StartState(tem, valbuf, exact != 0 ? KLV_EXACT : 0);
    return Match(w, s, col, in);
}

// The layout is walked in skip mode, which reads no input and writes
// nothing; such a walk reads every item at most once, so it needs no work
// limit.
int16_t TextSize(const char *tem) {
    const char *const none = "";
    Walk w(none);
    w.work = INT32_MAX;
    KLV_Scan_Str s = StartState(tem, nullptr, KLV_SKIP);
    ScanTem(w, &s, none);
    return w.stop ? -1 : static_cast<int16_t>(w.reach);
}

int16_t ScanTextBuf(const char *tem, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                    const char *in) {
    const int16_t size = TextSize(tem);
    if (size < 0 || size > bufsize) {
        if (col != nullptr) *col = 0;
        return -1;
    }
    return ScanText(tem, exact, valbuf, col, in);
}

}  // namespace klv
