// klv/detail/program.hpp - templates and their compiled programs: the item reader, the
// conversion table, the layout rules, the program format and the compiler.
//
// Everything here is constexpr, so a template written in a C++ program can
// be compiled while the program compiles; the library's text walker, its
// program matcher and KLVCompTem use these same definitions.  Namespace
// klv::detail: the C++ interface builds on it; C programs use KLVCompTem
// and KLVScanProg of klvlib.h.
//
// The program format (a byte format: plain bytes, little-endian, offsets
// and never pointers, so a program may be copied, stored and built at
// compile time):
//
//   header, kHeaderSize (16) bytes
//     0  4 bytes  the magic "KLVP"
//     4  1 byte   the format version, kFormat
//     5  1 byte   flags: kFlat (1) when the template has no group, so
//                 that its items are matched one after another; kLead (2)
//                 when the item after the leading blanks is a literal
//                 (plain or a "%" that names no conversion), and kLeadGroup
//                 (4) when it opens a "+" group of one repetition whose
//                 alternatives each begin with one, so that a match must
//                 begin there with one of those literals; either only when
//                 a walk that fails there stays within the work limit.  An
//                 input that begins with none of them after its blanks
//                 fails at once (see LeadFlags); kUnlimited (8) when no
//                 walk of the template can reach the work limit, whatever
//                 the input: its work bound (see SubBound) is at most the
//                 limit, so that a matcher need not count its work;
//                 kChecked (16)
//                 when it was compiled with KLV_CHECKED, so that every
//                 matcher checks the values it converts (see
//                 klv/detail/convert.hpp); a program without it is
//                 matched as the C library matches, byte for byte
//     6  int16    the layout size: what KLVTemSize gives for the template
//     8  uint32   the program's size in bytes, header included
//    12  uint32   the number of items
//   then one record of kItemSize (16) bytes per item, in template order:
//     0  char     Kind  as KLVTemItem gives it
//     1  char     Code  as KLVTemItem gives it
//     2  int16    Count as KLVTemItem gives it for "%" and "{" items, else 1
//     4  uint8    the groups open around the item
//     5  uint8    flags: for the opener of a counted group, kKept (1)
//                 when no walk of one of its repetitions can write outside
//                 that repetition's word and area (every byte the walk of
//                 the first may write lies there), so that one repetition
//                 that fails tells how every later one would; else 0
//     6  int16    the value offset at which the item starts
//     8  uint32   the items from this one to the item that ends its
//                 sub-template (the "|", "}" or end of template), 0 for
//                 that item itself
//    12  uint32   the work done before this item, in a walk that reads no
//                 input
//
// The items are those a walk in skip mode reads from the template's start
// to the item that ends it (the end of the template or the first "|", "}"
// or "]" outside every group), each once: a group's body follows its
// opener, alternatives one after another.  The end of the template is read
// by the innermost level open there and then by every level around it, so
// it has one record for each: their depth fields count down to 0, and a
// matcher that reads one whose depth is above 0 steps on to the next.
//
// Every walk, matching or not, stands at the same value offset at an item,
// except inside a counted repetition, whose later repetitions stand one
// repetition's stride (an even number of bytes) further on; so the offsets
// in the records are those of the walk in skip mode, and their
// differences hold in every walk.  A walk in skip mode of the rest of a
// sub-template, from item i to the item e that ends it, moves the value
// offset by off[e] - off[i] and does work[e] - work[i] of work, plus that
// of reading e.  So a matcher can jump over an alternative not taken, a
// member already matched, or the rest of a sub-template after an item that
// failed, with what the walk would have done.
#ifndef KLV_DETAIL_PROGRAM_HPP
#define KLV_DETAIL_PROGRAM_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "klv/detail/chars.hpp"
#include "klv/detail/core.hpp"
#include "klvlib.h"

namespace klv::detail::inline KLV_CORE {

// ------------------------------------------------------------------ limits

// Groups nest at most this many levels deep in a template that can be laid
// out.
inline constexpr int kMaxGroupDepth = 64;
// Every slot, word, counter and cleared area lies within the offsets 0 to
// kMaxOffset; the value offset never passes it, nor goes below INT16_MIN.
inline constexpr int32_t kMaxOffset = 32767;
// A "#" set's mask has room for this many members.
inline constexpr int kMaxMembers = 16;
// Group words and repetition counters.
inline constexpr int16_t kWordSize = 2;

constexpr bool InRange(int32_t off) { return off >= 0 && off <= kMaxOffset; }
constexpr bool OffsetFits(int32_t off) { return off >= INT16_MIN && off <= kMaxOffset; }
// Rounds an offset up to even, counted from the buffer's start.
constexpr int32_t AlignUp(int32_t off) { return off + (off & 1); }

// ------------------------------------------------------------------- work
//
// One call of the matcher may spend kWorkLimit units of work; every walker
// charges the same costs at the same steps, so that the limit strikes at
// the same item in each.  A unit is about the time that one item, one
// input character or one value-buffer byte takes, so a call that spends it
// all ends within some tens of milliseconds.
//  - Reading an item costs ReadCost of the digits of its count and
//    precision (the only part of an item that can be long): a literal, a
//    blank, a closer or a separator costs 1, "%8N" 2 and "{12.3*" 4.
//  - What an item did beyond being read costs DoneCost: the input
//    characters that it took itself (the result of a literal, blank or
//    conversion when it is not -1; a group's result is what its items
//    took, charged by them), and the value-buffer bytes that it filled or
//    cleared: the slot of a conversion that ran, whatever its scanner wrote
//    there, and the bytes a group set to 0 (not the group words and
//    repetition counters).  "%A" also matches a template of its own,
//    charged as kAnswerCost.
//  - The limit is checked each time an item has been read and its
//    ReadCost charged: when more than kWorkLimit has been spent by then,
//    the walk stops before that item does anything.  So an item always
//    finishes what it began.
// A walk in skip mode charges only ReadCost, so the work that the records
// of a program hold is a sum of ReadCosts.
inline constexpr int32_t kWorkLimit = 1000000;
constexpr int32_t ReadCost(int64_t digits) {
    return 1 + static_cast<int32_t>(digits < kWorkLimit ? digits : kWorkLimit);
}
constexpr int32_t DoneCost(int32_t taken, int32_t bytes) { return taken + bytes; }
// The most work the answer template of "%A" spends on any input.
inline constexpr int32_t kAnswerCost = 32;

// ------------------------------------------------------------- item reader

// A template character that is an item by itself, a blank or a literal;
// the item reader is needed only for the others.
// (The tables are filled through their data: cheap while the program
// compiles, where every call of an accessor is evaluated.)
constexpr std::array<bool, 256> MakePlainTable() {
    std::array<bool, 256> t{};
    bool *const p = t.data();
    for (int c = 0; c < 256; ++c) p[c] = true;
    for (const char c : {'\0', '%', '{', '[', ']', '|', '}'})
        p[static_cast<unsigned char>(c)] = false;
    return t;
}
inline constexpr std::array<bool, 256> kPlainItem = MakePlainTable();
constexpr bool IsPlainItem(char c) { return kPlainItem[static_cast<unsigned char>(c)]; }

// Reading stops after this many digits of one item: by then reading it
// costs more than the work limit, so every walk stops at that item, and
// nothing after its digits is read (KLVTemItem alone reads an item whole).
inline constexpr int64_t kMostDigits = kWorkLimit;
inline constexpr int64_t kAllDigits = INT64_MAX;

// A count's digits from p on, stepped over and added to `digits`, while
// fewer than `most`: read as KLVScanNum reads them in base 10 (at most
// kMaxCount digits accumulate, wrapping in 32 bits, and the low 16 bits
// are kept); 1 when no digit is there.
constexpr int16_t ReadCount(const char *&p, int64_t &digits, int64_t most) {
    if (!IsDigit(*p)) return 1;
    uint32_t acc = 0;
    for (int64_t n = 0; IsDigit(*p) && digits < most; ++p, ++n, ++digits)
        if (n < kMaxCount) acc = acc * 10 + static_cast<uint32_t>(*p - '0');
    return static_cast<int16_t>(static_cast<uint16_t>(acc));
}

// Reads the item at p into `item` and returns the position after it (the
// same position at the end of the template); `digits` is set to the digits
// of its count and precision.  Count is set for "%" and "{" items only.
// Of an item with `most` digits or more, only those are read (its reading
// then costs more than the work limit), and the position is among them.
constexpr const char *ReadItem(const char *p, KLV_Item_Str &item, int64_t &digits,
                               int64_t most = kMostDigits) {
    const char ch = *p;
    item.Kind = ch;
    digits = 0;
    if (ch == '%' || ch == '{') {
        ++p;
        item.Count = ReadCount(p, digits, most);
        if (*p == '.') {
            ++p;
            for (; IsDigit(*p) && digits < most; ++p) ++digits;  // the precision is thrown away
        }
        if (digits >= most) {
            item.Code = *p;
            return p;
        }
    } else if (ch == '[') {
        item.Kind = '{';
        item.Code = '*';
        item.Count = 1;
        return p + 1;
    } else if (ch == ']') {
        item.Kind = '}';
    }
    item.Code = *p;
    if (*p != '\0') ++p;
    return p;
}
constexpr const char *ReadItem(const char *p, KLV_Item_Str &item) {
    int64_t digits = 0;
    return ReadItem(p, item, digits);
}

// ------------------------------------------------------------- conversions

enum class Action : unsigned char {
    Answer,
    Chars,
    Number,
    Long,
    Float,
    Name,
    Quote,
    Str,
    Token,
    Path,
    Count,
    Forward,
    Back
};

inline constexpr int16_t kWidth = -1;  // the slot is as wide as the item's count

// The values a checked conversion of an integer row takes (see
// klv/detail/convert.hpp): the range of the C++ type that holds them.
enum class Bounds : unsigned char { none, decimal, signed16, unsigned16, signed32 };

struct Range {
    int64_t low, high;
};

inline constexpr std::array<Range, 5> kBounds{{
    {0, 0},                  // none: not an integer row
    {0, INT16_MAX},          // "%D"
    {INT16_MIN, INT16_MAX},  // "%I"
    {0, UINT16_MAX},         // "%H", "%O"
    {INT32_MIN, INT32_MAX},  // "%L"
}};

// A row of 8 bytes, so that a matcher reaches row i with one scaled index.
struct Conversion {
    char code;
    Bounds bounds;  // for the integer rows, checked
    int16_t size;   // slot bytes, or kWidth
    bool aligned;
    Action action;
    int16_t base;  // for the integer rows
};
static_assert(sizeof(Conversion) == 8);

constexpr Range BoundsOf(const Conversion &conv) {
    return kBounds[static_cast<std::size_t>(conv.bounds)];
}

// The least width whose slot holds a character of the text: 1 for the
// padded rows, 2 for the terminated ones (their NUL takes a byte); 0 for
// the rows whose width is no room for text.  A narrower text slot stores
// nothing, which the strict rules refuse.
constexpr int16_t LeastTextWidth(const Conversion &conv) {
    switch (conv.action) {
        case Action::Chars:
        case Action::Name:
            return 1;
        case Action::Quote:
        case Action::Str:
        case Action::Token:
            return 2;
        default:
            return 0;
    }
}

inline constexpr std::array<Conversion, 16> kConversions{{
    {'A', Bounds::none, 1, false, Action::Answer, 0},
    {'C', Bounds::none, kWidth, false, Action::Chars, 0},
    {'D', Bounds::decimal, 2, true, Action::Number, 10},
    {'I', Bounds::signed16, 2, true, Action::Number, -10},
    {'H', Bounds::unsigned16, 2, true, Action::Number, 16},
    {'O', Bounds::unsigned16, 2, true, Action::Number, 8},
    {'L', Bounds::signed32, 4, true, Action::Long, -10},
    {'F', Bounds::none, 4, true, Action::Float, 0},
    {'N', Bounds::none, kWidth, false, Action::Name, 0},
    {'Q', Bounds::none, kWidth, false, Action::Quote, 0},
    {'S', Bounds::none, kWidth, false, Action::Str, 0},
    {'T', Bounds::none, kWidth, false, Action::Token, 0},
    {'P', Bounds::none, static_cast<int16_t>(sizeof(KLV_Path_Str)), true, Action::Path, 0},
    {'=', Bounds::none, 2, true, Action::Count, 0},
    {'+', Bounds::none, kWidth, false, Action::Forward, 0},
    {'-', Bounds::none, kWidth, false, Action::Back, 0},
}};

// Each code's row in kConversions, a letter in either case; -1 for a code
// that is no conversion (the item is then a literal).
constexpr std::array<signed char, 256> MakeConversionIndex() {
    std::array<signed char, 256> t{};
    signed char *const p = t.data();
    for (int c = 0; c < 256; ++c) p[c] = -1;
    const Conversion *const rows = kConversions.data();
    for (std::size_t i = 0; i < kConversions.size(); ++i) {
        const char c = rows[i].code;
        p[static_cast<unsigned char>(c)] = static_cast<signed char>(i);
        p[static_cast<unsigned char>(OtherCase(c))] = static_cast<signed char>(i);
    }
    return t;
}

inline constexpr std::array<signed char, 256> kConversionIndex = MakeConversionIndex();

// The code's row, or -1.
constexpr int ConversionRow(char code) {
    return kConversionIndex[static_cast<unsigned char>(code)];
}

constexpr const Conversion *FindConversion(char code) {
    const int i = ConversionRow(code);
    return i < 0 ? nullptr : &kConversions[static_cast<std::size_t>(i)];
}

// "+" and "-" only move the offset; every other row fills its slot.
constexpr bool Steers(const Conversion &conv) {
    return conv.action == Action::Forward || conv.action == Action::Back;
}

// How far the offset moves over the slot.
constexpr int32_t SlotMove(const Conversion &conv, int16_t count) {
    if (conv.action == Action::Back) return -static_cast<int32_t>(count);
    return conv.size == kWidth ? count : conv.size;
}

// The work of a conversion that ran, beyond the input it took: the bytes
// of its slot, and for "%A" the answer template's own.
constexpr int32_t SlotCost(const Conversion &conv, int32_t bytes) {
    return DoneCost(0, bytes) + (conv.action == Action::Answer ? kAnswerCost : 0);
}

// The most work a walk of a template without groups can spend, whatever
// the input: reading every item (`reading`), the input its items take (at
// most kMaxCount before the item that fails, which may take as much
// again), and `slots`, the SlotCost of every conversion that fills a slot.
// (The work bound below gives such a template at most this.)
constexpr int64_t FlatSpend(int64_t reading, int64_t slots) {
    return reading + 2 * int64_t{kMaxCount} + slots;
}

// FlatSpend at most, for a template without groups of `length`
// characters: reading an item costs at most its characters, and the end
// 1; a conversion takes two characters at least, and its SlotCost is at
// most kMaxOffset (an answer's slot has 1 byte).
constexpr int64_t FlatSpendAtMost(int64_t length) {
    static_assert(1 + kAnswerCost <= kMaxOffset);
    return FlatSpend(length + 1, length / 2 * kMaxOffset);
}

// ------------------------------------------------------------ work bound
//
// The work bound of a template: one walk over its layout (Layout below)
// gives, for each sub-template S and each group, an upper bound of what one
// walk of it spends, matching or not, whatever the input, in three parts:
//   F      the work beside the input: reading items, filling slots,
//          clearing bytes;
//   Iok    the input it charges beyond what it gives, when it matches;
//   Ifail  the input it charges when it fails.
// So a walk of S that gives r spends at most F + r + Iok, one that fails at
// most F + Ifail.  With K = kMaxCount and, for a sub-template S of items
// x_1 .. x_k (its end included):
//   F(S)     = its own items' reading + the SlotCost of its conversions
//              + F of its groups
//   Iok(S)   = the sum of Iok(x_i) (0 for an item that is no group)
//   Ifail(S) = K + best(S),  best(S) = max over j of (the sum of Iok(x_i),
//              i != j) + Ifail(x_j)
// where Ifail of an item that is no group is K for a blank or a conversion
// that reads input, 1 for a literal, 0 for one that never fails by taking
// input.  For a group g of sub-templates A (alternatives, members, parts),
// R(A) its reading (a walk in skip mode, what the records' work fields
// say), Z(A) the bytes from its start to its end, C the bytes from the
// lowest end of an alternative (or the area's start) to the end of the
// longest, and over its alternatives Sf = the sum of Ifail(A) and Sb = max
// over j of (the sum of Ifail(A_i), i != j) + Iok(A_j):
//   "*" once        F = sum F(A) + C;  Iok = Sf;  Ifail = 0 (it never fails)
//   "+" once        F as "*";  Iok = Sb (Sf where W);  Ifail = Sf
//   counted, n      F = n (sum F(A) + C) + (n - 1) stride;
//                   Iok = (n - 1) Sb + max(Sb, Sf) when its opener has
//                   kKept, else (or where W) n max(Sb, Sf);
//                   Ifail = Iok ("+"), 0 ("*")
//   "#", m members  F = (m + 1) sum (F(M) + Z(M));  Iok = sum over k of
//                   (m + 1 - k) times the k-th largest Ifail(M);  Ifail = Sf
//   "/"             F = sum (R(P) + Z(P) + F(P));  Iok = sum best(P);
//                   Ifail = 0
// where W: the group's sub-templates cover a byte below its area, so they
// may write its word (or counter) and the word no longer tells which
// alternative was taken (a set: no bound).  The template's bound is
// F + K + best of its whole text.
// Why each holds:
//  - A sub-template: every item is read once, then matched or, after the
//    first that failed, walked in skip mode, which charges its reading
//    only (a group walked in skip mode reads its body once: a counted one's
//    later repetitions are laid out, never walked); so F(S) holds.  The
//    input only moves forward within one walk of it, and no item may end
//    beyond column K: what the items that matched gave adds up to at most
//    K; beyond that each group charged its Iok, and the item that failed
//    its Ifail (a scanner takes at most K; a group never fails by taking
//    too much, its own items keep within column K).  A walk that matches
//    gives what its items gave, so charges r + Iok(S); one that fails
//    at most K + best(S).  (In an abbreviation part, which gives what it
//    matched, what it gave is r and the rest best(P).)
//  - An alternative group tries each alternative at most once, walking or
//    jumping over it (R <= F), then clears from the end of the one taken
//    (or the area's start) to the end of the longest: at most C bytes.  The
//    one taken (if any) charges Iok beyond what it gives, each other one
//    fails: Sb when one is taken, Sf when none is ("*" then gives 0).  The
//    word decides what the group gives: where its own items may write it
//    (W), a group may give 0 or fail after any tries, so Sf, which is at
//    least what a taken alternative gave and charged beside the others.
//  - A counted group walks each repetition once, one pass over its
//    alternatives; their gains add up to at most K as in a sub-template.
//    After a repetition that failed, each later one is cleared (its word
//    and area, at most a stride of bytes) where the opener has kKept, so
//    at most one repetition fails; without kKept (or where W, when a
//    repetition may give 0 after it failed) each one may charge Sf.
//  - A set: each pass over its members walks or jumps over each at most
//    once and clears each that failed (Z), and a pass ends at the first
//    member that matches, whose bit then keeps it from being tried again:
//    at most m + 1 passes, and in pass k at most m + 1 - k members tried,
//    so the tries charge at most the sum above.  That holds while nothing
//    but the set writes its word: a member whose bytes reach below the
//    set's area could clear the bits and start the passes over without
//    end, so such a set has no bound (kNoBound).
//  - An abbreviation part is walked in skip mode (R), its bytes cleared
//    (Z), then matched (F, and what it gives beside best(P)), once each.
//  - The whole template gives at most K, so it spends at most F + K + Iok,
//    or F + Ifail when it fails, and best >= Iok.
//  - "%A" is charged kAnswerCost in its SlotCost, the most its own
//    template spends.
// Every engine charges exactly what the walk charges, so the bound holds
// for each; where it is at most kWorkLimit the limit never strikes.
// Bounds are added and multiplied up to kNoBound, which stands for every
// bound beyond it, far above the limit: every bound kept is at most
// kNoBound, so that a few of them added, or one times a count, never
// overflow.
inline constexpr int64_t kNoBound = int64_t{1} << 40;
constexpr int64_t Bounded(int64_t w) { return w < kNoBound ? w : kNoBound; }
// Of bounds at most a few kNoBound and n at most 65536: nothing overflows.
constexpr int64_t BoundSum(int64_t a, int64_t b) { return Bounded(a + b); }
constexpr int64_t BoundTimes(int64_t n, int64_t a) { return Bounded(n * a); }
constexpr int64_t BoundMax(int64_t a, int64_t b) { return a > b ? a : b; }

// What a failed item that is no group charges of the input (Ifail above):
// a blank or a conversion that reads input at most kMaxCount, a literal 1.
inline constexpr int32_t kWideFail = kMaxCount;
inline constexpr int32_t kLiteralFail = 1;
constexpr int32_t ItemFail(const Conversion &conv) {
    switch (conv.action) {
        case Action::Count:
        case Action::Forward:
        case Action::Back:
            return 0;
        default:
            return kWideFail;
    }
}

// The bound of a sub-template as its items are read; SubBound{} before the
// first.  (No member has an initializer of its own, so that the compiler's
// stack of open groups costs nothing to make.)
struct SubBound {
    int64_t inner;  // the work read inside its groups (exact)
    int64_t fixed;  // F beside its own reading: its slots and its groups' F
    int64_t iok;    // the sum of its groups' Iok
    int64_t best;   // best over its groups, as above
    int32_t fail;   // the largest Ifail of its other items

    // A group with those Iok and Ifail, read.
    constexpr void Group(int64_t gIok, int64_t gFail) {
        best = Bounded(BoundMax(best + gIok, iok + gFail));
        iok = Bounded(iok + gIok);
    }
    // At most 2 kNoBound, as Fixed: neither is kept without Bounded.
    constexpr int64_t Best() const { return BoundMax(best, iok + fail); }
    // F, of a sub-template that read `read` in all.
    constexpr int64_t Fixed(uint32_t read) const { return read - inner + fixed; }
};

// A width, "+"/"-" count or repetition count keeps the low 16 bits of its
// decimal value; one that reads back as negative (32768 to 65535, say)
// makes no slot and the template is malformed.
constexpr bool BadWidth(const Conversion &conv, int16_t count) {
    return conv.size == kWidth && count < 0;
}

// A conversion's slot laid out with the value offset at `off`: where it
// starts (an aligned row's at the next even offset) and the offset after
// it.  `fits` is false when the layout leaves the range: the start or the
// end of a slot that has bytes outside 0 to 32767, or an offset outside
// what 16 bits hold.
struct SlotPlace {
    int32_t at;
    int32_t next;
    bool fits;
};
constexpr int32_t SlotStart(const Conversion &conv, int32_t off) {
    return conv.aligned ? AlignUp(off) : off;
}
constexpr SlotPlace PlaceSlot(const Conversion &conv, int16_t count, int32_t off) {
    const int32_t at = SlotStart(conv, off);
    const int32_t next = at + SlotMove(conv, count);
    const bool bytes = !Steers(conv) && next > at;
    return {at, next, OffsetFits(at) && OffsetFits(next) && (!bytes || InRange(at))};
}

// ------------------------------------------------------------------ groups

enum class Group : unsigned char { Choice, Required, Set, Abbreviation, Unknown };

constexpr Group GroupOf(char code) {
    switch (code) {
        case '*':
            return Group::Choice;
        case '+':
            return Group::Required;
        case '#':
            return Group::Set;
        case '/':
            return Group::Abbreviation;
        default:
            return Group::Unknown;
    }
}

// The alternatives of "*" and "+" overlay one area; members and parts
// follow one another.
constexpr bool Overlaid(Group g) { return g == Group::Choice || g == Group::Required; }

// A "*" or "+" group with a count of 2 or more: a counter, then that many
// repetitions.
constexpr bool Counted(Group g, int16_t count) { return count >= 2 && Overlaid(g); }

// An opener the matcher cannot use: an unknown kind, or a repetition count
// that reads back as negative.
constexpr bool BadGroup(Group g, int16_t count) {
    return g == Group::Unknown || (Overlaid(g) && count < 0);
}

// The repetitions after the first of a counted group start `stride` bytes
// apart, where the first one spans `len` bytes from its group word.
constexpr int32_t RepetitionStride(int32_t len) { return AlignUp(len); }

// The bit of member `number` (1 to kMaxMembers) of a "#" set in its group
// word.
constexpr uint16_t MemberBit(int number) { return static_cast<uint16_t>(1u << (number - 1)); }

// An overlaid group's area as its alternatives are tried: after them it
// clears the bytes from the end of the one taken (the area's start when
// none was) to the end of the longest, where the group ends.
struct Overlay {
    int32_t chosen;
    int32_t longest;
    constexpr explicit Overlay(int32_t area) : chosen(area), longest(area) {}
    // An alternative that ended at `end` was tried; it matched when taken.
    constexpr void Tried(int32_t end, bool taken) {
        if (taken) chosen = end;
        if (end > longest) longest = end;
    }
};

// A repetition whose group word lies at `word` and which ends at `end`,
// having written the bytes from `written` to `writtenEnd` (INT32_MAX and
// INT32_MIN when none): true when it wrote only inside its own word and
// area, so that each later one would walk as it did, one stride further on.
constexpr bool KeptToItself(int32_t written, int32_t writtenEnd, int32_t word, int32_t end) {
    return written >= word && writtenEnd <= end;
}

// The `rest` repetitions after the one at `word`, which spans `len` bytes,
// cleared as each would clear itself, its word and area set to 0:
// clear(from, to) is called for each run of bytes, one run where no gap
// lies between them (an even length), else one a repetition (an odd length
// leaves a byte between them that is not written).
template <typename F>
constexpr void ClearLaterRepetitions(int32_t word, int32_t len, int32_t rest, F clear) {
    const int32_t stride = RepetitionStride(len);
    if (stride == len) {
        clear(word + len, word + len + stride * rest);
        return;
    }
    for (int32_t i = 1; i <= rest; ++i) clear(word + i * stride, word + i * stride + len);
}

// The bytes that one repetition of a counted group wrote: their hull, and
// the runs of them, as many as kRuns (a repetition that wrote more runs
// has them `lost`; its hull still holds).  A repetition that matched
// without taking input is followed by others that would match the same
// way, from the same column, and write the same bytes one stride further
// on each: the runs let a matcher repeat it by copying (RepeatWrites).
struct Writes {
    static constexpr int kRuns = 16;
    struct Run {
        int32_t from, to;
    };
    int32_t low = INT32_MAX;      // the lowest byte written ...
    int32_t high = INT32_MIN;     // ... and the end of the highest
    std::array<Run, kRuns> runs;  // the first `count` of them
    int count = 0;
    bool lost = false;

    constexpr void Add(int32_t from, int32_t to) {
        if (from < low) low = from;
        if (to > high) high = to;
        if (count > 0) {  // most writes touch or overlap the run before
            Run &last = runs[static_cast<std::size_t>(count - 1)];
            if (from <= last.to && to >= last.from) {
                if (from < last.from) last.from = from;
                if (to > last.to) last.to = to;
                return;
            }
        }
        if (count == kRuns) {
            lost = true;
            return;
        }
        runs[static_cast<std::size_t>(count++)] = {from, to};
    }
    // What a part of the walk inside this one wrote.
    constexpr void Join(const Writes &inner) {
        if (inner.lost) {
            lost = true;
            if (inner.low < low) low = inner.low;
            if (inner.high > high) high = inner.high;
            return;
        }
        for (int i = 0; i < inner.count; ++i)
            Add(inner.runs[static_cast<std::size_t>(i)].from,
                inner.runs[static_cast<std::size_t>(i)].to);
    }
    // Writes that cannot be told as runs: a scanner's slot (it may write
    // some of its bytes, or none) and copies made by RepeatWrites.
    constexpr void Lose(int32_t from, int32_t to) {
        if (from < low) low = from;
        if (to > high) high = to;
        lost = true;
    }
    // Bytes about to be written: `exact`, all of them; else some or none
    // (a scanner's slot).
    constexpr void Wrote(int32_t from, int32_t to, bool exact) {
        if (exact)
            Add(from, to);
        else
            Lose(from, to);
    }
    // A "%n+" or "%n-" steered the offset: a later repetition may steer it
    // out of range where this one did not, so it is not repeated by copies.
    constexpr void Steered() { lost = true; }
};

// How many more repetitions of a counted group follow one that matched
// without taking input by copying: the one at `word`, of `len` bytes,
// spent `spent` (at least 1) and wrote `w`, kept to itself and told as
// runs; `rest` are still to come and `work` may still be spent.  Only
// those that cannot reach the work limit, nor lay out past kMaxOffset
// (`reach` is where the one walked reached), are copied: the matcher walks
// the next one, which breaks the limit where a walk of it would.
constexpr int32_t Repeatable(const Writes &w, int32_t word, int32_t len, int32_t reach,
                             int32_t spent, int32_t rest, int32_t work) {
    if (w.lost || rest <= 0 || spent <= 0 || !KeptToItself(w.low, w.high, word, word + len))
        return 0;
    const int32_t stride = RepetitionStride(len);
    int64_t n = rest;
    if (work / spent < n) n = work / spent;
    if (stride > 0 && (kMaxOffset - reach) / stride < n) n = (kMaxOffset - reach) / stride;
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

// The `times` repetitions after the one at `word`, of `len` bytes, that
// wrote `w`, made by copying its runs one stride further on each:
// copy(to, from, bytes) for every run.  When the runs cover the whole
// stride, the copies are one block, doubled as it grows.
template <typename F>
constexpr void RepeatWrites(const Writes &w, int32_t word, int32_t len, int32_t times, F copy) {
    const int32_t stride = RepetitionStride(len);
    if (w.count == 1 && w.runs[0].from == word && w.runs[0].to == word + stride) {
        const int32_t total = stride * times;
        for (int32_t done = 0; done < total;) {
            const int32_t n = done + stride < total - done ? done + stride : total - done;
            copy(word + stride + done, word, n);  // the part filled so far, copied on
            done += n;
        }
        return;
    }
    for (int32_t i = 1; i <= times; ++i)
        for (int r = 0; r < w.count; ++r) {
            const Writes::Run run = w.runs[static_cast<std::size_t>(r)];
            copy(run.from + i * stride, run.from, run.to - run.from);
        }
}

// ---------------------------------------------------------- program format

inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kItemSize = 16;
inline constexpr unsigned char kFormat = 1;
inline constexpr std::array<unsigned char, 4> kMagic{'K', 'L', 'V', 'P'};

// Field offsets in the header and in an item record.
enum : uint32_t { kHdrFlags = 5, kHdrLayout = 6, kHdrBytes = 8, kHdrItems = 12 };
inline constexpr unsigned char kFlat = 1;       // in the flags: no group
inline constexpr unsigned char kLead = 2;       // in the flags: a leading literal
inline constexpr unsigned char kLeadGroup = 4;  // ... or a leading group of literals
inline constexpr unsigned char kUnlimited = 8;  // ... the work limit never strikes
inline constexpr unsigned char kChecked = 16;   // ... compiled with KLV_CHECKED
inline constexpr unsigned char kKept = 1;       // in a record's flags
enum : uint32_t {
    kItKind = 0,
    kItCode = 1,
    kItCount = 2,
    kItDepth = 4,
    kItFlags = 5,
    kItOffset = 6,
    kItEnd = 8,
    kItWork = 12
};

// Little-endian fields, byte by byte; at run time on a little-endian host
// one copy of the whole field, which is the same bytes.
inline constexpr bool kLittleHost = std::endian::native == std::endian::little;

constexpr void Put16(unsigned char *p, uint16_t v) {
    if (!std::is_constant_evaluated() && kLittleHost) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}
constexpr void Put32(unsigned char *p, uint32_t v) {
    if (!std::is_constant_evaluated() && kLittleHost) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
constexpr uint16_t Get16(const unsigned char *p) {
    if (!std::is_constant_evaluated() && kLittleHost) {
        uint16_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
constexpr uint32_t Get32(const unsigned char *p) {
    if (!std::is_constant_evaluated() && kLittleHost) {
        uint32_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The bytes a program of `items` items takes.
constexpr uint32_t ProgramBytes(uint32_t items) { return kHeaderSize + items * kItemSize; }

// A program compiled with KLV_CHECKED: its values are checked.
constexpr bool CheckedProgram(const unsigned char *prog) {
    return (prog[kHdrFlags] & kChecked) != 0;
}

// The record of the first item that is no blank, from `r` on.
constexpr const unsigned char *AfterBlanks(const unsigned char *r) {
    while (r[kItKind] == ' ') r += kItemSize;  // the last record is no blank
    return r;
}

// A literal: a plain character other than a blank, or a "%" that names no
// conversion.
constexpr bool IsLiteralRecord(const unsigned char *r) {
    const char kind = static_cast<char>(r[kItKind]);
    if (kind == '%') return ConversionRow(static_cast<char>(r[kItCode])) < 0;
    return kind != ' ' && IsPlainItem(kind);
}

// A "+" group of one repetition: it fails when each of its alternatives
// fails.
constexpr bool OpensRequiredOnce(const unsigned char *r) {
    return r[kItKind] == '{' && GroupOf(static_cast<char>(r[kItCode])) == Group::Required &&
           !Counted(Group::Required, static_cast<int16_t>(Get16(r + kItCount)));
}

// Calls f with the first record of each alternative of the group that the
// record `open` opens, in order, while f gives true; returns the record
// after the group, or null when f gave false.
template <typename F>
constexpr const unsigned char *EachAlternative(const unsigned char *open, F f) {
    for (const unsigned char *r = open + kItemSize;;) {
        if (!f(r)) return nullptr;
        const unsigned char *e = r + Get32(r + kItEnd) * kItemSize;
        if (e[kItKind] != '|') return e + kItemSize;
        r = e + kItemSize;
    }
}

// The header of a program that the compiler wrote into `size` bytes; false
// when it is none.
constexpr bool ValidHeader(const unsigned char *p, uint32_t size) {
    if (p == nullptr || size < kHeaderSize) return false;
    if (Get32(p) != Get32(kMagic.data()) || p[4] != kFormat) return false;
    const uint32_t bytes = Get32(p + kHdrBytes);
    const uint32_t items = Get32(p + kHdrItems);
    return items >= 1 && bytes == ProgramBytes(items) && bytes <= size &&
           static_cast<int16_t>(Get16(p + kHdrLayout)) >= 0;
}

// ---------------------------------------------------------------- compiler

// Why a template cannot be compiled; the values of klvlib.h.
enum class Fault : int16_t {
    kNone = 0,
    kMalformed = KLV_MALFORMED,
    kOutside = KLV_OUTSIDE,
    kTooDeep = KLV_TOODEEP,
    kNoRoom = KLV_NOROOM,
    kTooLong = KLV_TOOLONG,
};

// The flags kLead and kLeadGroup that a program whose records start at
// `first` earns, `work` the work of its walk in skip mode.  A walk that
// fails at its leading items cannot reach the work limit when the whole
// template read in skip mode, the most input its blanks take and the most
// bytes a group clears fit in it.
constexpr unsigned char LeadFlags(const unsigned char *first, uint32_t work) {
    if (int64_t{work} + 2 * int64_t{kMaxCount} > kWorkLimit) return 0;
    const unsigned char *r = AfterBlanks(first);
    if (IsLiteralRecord(r)) return kLead;
    if (!OpensRequiredOnce(r)) return 0;
    return EachAlternative(r, IsLiteralRecord) != nullptr ? kLeadGroup : 0;
}

// The header flags of a program whose records start at `first`: `groups`
// when the template has a group, `work` the work of its walk in skip mode,
// `bound` its work bound (Layout::WorkBound), `checked` when it is
// compiled with KLV_CHECKED.
constexpr unsigned char ProgramFlags(const unsigned char *first, bool groups, uint32_t work,
                                     int64_t bound, bool checked) {
    const bool unlimited = bound <= kWorkLimit;
    return static_cast<unsigned char>((groups ? 0 : kFlat) | LeadFlags(first, work) |
                                      (unlimited ? kUnlimited : 0) | (checked ? kChecked : 0));
}

// The layout walk of a template's items: where the value offset stands at
// each, what its slots and groups cover, how deep its groups nest.  The
// compiler makes it as it reads the text, and KLVCheckProg makes it again
// from a program's records, so that both lay out every item by the same
// rules.  `at` marks where a fault is found (null when there is no text).
class Layout {
  public:
    // The work bound of the template (see SubBound), once its end has been
    // read.
    constexpr int64_t WorkBound() const {
        if (groups_ && !bounding_) return kNoBound;
        return Bounded(sub_.Fixed(work_) + kMaxCount + sub_.Best());
    }

  protected:
    constexpr bool Fail(Fault f, const char *at) {
        fault_ = f;
        faultAt_ = at;
        return false;
    }

    constexpr bool MoveTo(int32_t off, const char *at) {
        if (!OffsetFits(off)) return Fail(Fault::kOutside, at);
        off_ = off;
        return true;
    }
    constexpr bool Cover(int32_t from, int32_t to, const char *at) {
        if (to <= from) return true;
        if (!InRange(from) || !InRange(to)) return Fail(Fault::kOutside, at);
        if (to > reach_) reach_ = to;
        if (from < low_) low_ = from;
        return true;
    }
    constexpr bool TakeWord(const char *at) {
        if (!MoveTo(AlignUp(off_), at)) return false;
        return Cover(off_, off_ + kWordSize, at) && MoveTo(off_ + kWordSize, at);
    }

    // An open group: what its sub-templates need when one ends, and what
    // the group needs when it closes.
    struct Open {
        const char *at;    // the opener: a fault of the group is found there
        uint32_t chain;    // the enclosing sub-template's chain, which ends at the opener
        Group g;           // how its sub-templates lie (a counted group's are alternatives)
        int16_t count;     // the repetitions of a counted group, else 1
        int number;        // the sub-template being read, from 1
        int32_t here;      // the offset where it starts
        int32_t longest;   // the end of the longest alternative so far
        int32_t word;      // a counted group: where its first repetition starts,
        int32_t outer;     // the reach before it,
        int32_t outerLow;  // and the lowest byte covered before it
        bool kept;         // a counted group, closed: its opener earns kKept
        // The work bound (see SubBound):
        SubBound outerSub;  // the enclosing sub-template's
        uint32_t read;      // the work read before its first sub-template
        uint32_t subRead;   // ... and before the current one
        int64_t fixed;      // its sub-templates' F, as its kind adds them
        int64_t fails;      // Sf
        int64_t gain;       // Sb of alternatives; the sum of best of parts
        bool required;      // a "+" group, counted or not
        int32_t lowest;     // an overlaid group: the lowest end of an alternative
        int32_t area;       // the start of its area,
        int32_t lowBefore;  // the lowest byte covered before it,
        bool wordSafe;      // closed: no byte below its area covered inside it,
        std::array<int64_t, kMaxMembers> memberFails;  // and Ifail of its members, largest first
    };

    // A blank (or, `blank` false, a literal) read in the current
    // sub-template.
    constexpr void PlainRead(bool blank) {
        const int32_t fail = blank ? kWideFail : kLiteralFail;
        if (fail > sub_.fail) sub_.fail = fail;
    }

    constexpr bool Convert(const KLV_Item_Str &item, const char *at) {
        if (item.Code == '\0') return Fail(Fault::kMalformed, at);  // "%" at the end
        const int row = ConversionRow(item.Code);
        if (row < 0) {  // a literal
            PlainRead(false);
            return true;
        }
        const Conversion conv = kConversions[static_cast<std::size_t>(row)];
        if (ItemFail(conv) > sub_.fail) sub_.fail = ItemFail(conv);
        if (BadWidth(conv, item.Count)) return Fail(Fault::kMalformed, at);
        const SlotPlace slot = PlaceSlot(conv, item.Count, off_);
        if (!slot.fits) return Fail(Fault::kOutside, at);
        if (!Steers(conv)) {
            Cover(slot.at, slot.next, at);
            sub_.fixed = BoundSum(sub_.fixed, SlotCost(conv, slot.next - slot.at));
        }
        off_ = slot.next;
        return true;
    }

    // Opens the group of item i into `o`: a counted group takes its
    // counter, and every group but an abbreviation its word; then its first
    // sub-template begins.
    constexpr bool Opener(const KLV_Item_Str &item, const char *at, Open &o, uint32_t i) {
        const Group g = GroupOf(item.Code);
        if (BadGroup(g, item.Count)) return Fail(Fault::kMalformed, at);
        if (depth_ >= kMaxGroupDepth) return Fail(Fault::kTooDeep, at);
        groups_ = true;
        ++depth_;
        o.at = at;
        o.chain = i;
        o.g = g;
        o.count = 1;
        o.kept = false;
        if (Counted(g, item.Count)) {
            // The counter, then the first repetition walked; the others are
            // laid out after it when the group closes.
            if (!TakeWord(at)) return false;
            o.g = Group::Choice;
            o.count = item.Count;
            o.word = AlignUp(off_);
            o.outer = reach_;
            o.outerLow = low_;
            reach_ = 0;
            low_ = INT32_MAX;
        }
        if (o.g != Group::Abbreviation && !TakeWord(at)) return false;
        o.longest = off_;
        o.lowest = off_;
        o.number = 1;
        o.area = off_;
        o.lowBefore = low_;
        low_ = INT32_MAX;
        o.required = g == Group::Required;
        if (bounding_) {
            o.outerSub = sub_;
            o.read = work_;
            o.fixed = 0;
            o.fails = 0;
            o.gain = 0;
        }
        return BeginSub(o);
    }

    constexpr bool BeginSub(Open &o) {
        if (o.g == Group::Set && o.number > kMaxMembers) return Fail(Fault::kMalformed, o.at);
        o.here = off_;
        if (bounding_) {
            o.subRead = work_;
            sub_ = SubBound{};
        }
        return true;
    }

    // The sub-template that began at o.here ends at the current offset, its
    // end read: its bound joins the group's.
    constexpr void BoundSub(Open &o) {
        const uint32_t read = work_ - o.subRead;
        const int64_t fixed = sub_.Fixed(read);
        const int64_t best = sub_.Best();
        const int64_t fail = Bounded(kMaxCount + best);
        const int64_t cleared = off_ > o.here ? off_ - o.here : 0;
        switch (o.g) {
            case Group::Set: {
                o.fixed = Bounded(o.fixed + fixed + cleared);
                // Kept largest first: insert fail among the number - 1 before.
                auto i = static_cast<std::size_t>(o.number - 1);
                for (; i > 0 && o.memberFails[i - 1] < fail; --i)
                    o.memberFails[i] = o.memberFails[i - 1];
                o.memberFails[i] = fail;
                break;
            }
            case Group::Abbreviation:
                o.fixed = Bounded(o.fixed + fixed + read + cleared);
                o.gain = Bounded(o.gain + best);
                break;
            default:
                o.fixed = Bounded(o.fixed + fixed);
                o.gain =
                    o.number == 1 ? sub_.iok : Bounded(BoundMax(o.gain + fail, o.fails + sub_.iok));
                break;
        }
        o.fails = Bounded(o.fails + fail);
    }

    constexpr bool EndSub(Open &o) {
        if (bounding_) BoundSub(o);
        if (!Overlaid(o.g)) return Cover(o.here, off_, o.at);
        // The bytes an alternative may clear: from its end to the area's end.
        if (!(off_ < o.here ? Cover(off_, o.here, o.at) : Cover(o.here, off_, o.at))) return false;
        if (off_ > o.longest) o.longest = off_;
        if (off_ < o.lowest) o.lowest = off_;
        off_ = o.here;
        return true;
    }

    // The group closed, its repetitions `stride` bytes apart when counted:
    // its bound joins the enclosing sub-template's.
    [[gnu::always_inline]] constexpr void BoundGroup(const Open &o, int32_t stride) {
        int64_t fixed = o.fixed;
        int64_t iok = 0;
        int64_t fail = 0;
        const bool required = o.required;
        switch (o.g) {
            case Group::Set:
                if (!o.wordSafe) {
                    fixed = kNoBound;
                    iok = kNoBound;
                } else {
                    fixed = BoundTimes(o.number + 1, fixed);
                    for (int k = 1; k <= o.number; ++k)
                        iok = BoundSum(iok,
                                       BoundTimes(o.number + 1 - k,
                                                  o.memberFails[static_cast<std::size_t>(k - 1)]));
                }
                fail = o.fails;
                break;
            case Group::Abbreviation:
                iok = o.gain;
                break;
            default: {
                fixed += o.longest - o.lowest;
                if (o.count == 1) {
                    iok = required && o.wordSafe ? o.gain : o.fails;
                    fail = required ? o.fails : 0;
                    break;
                }
                const int64_t worst = BoundMax(o.gain, o.fails);
                fixed = BoundSum(BoundTimes(o.count, fixed), BoundTimes(o.count - 1, stride));
                iok = o.kept && o.wordSafe ? BoundSum(BoundTimes(o.count - 1, o.gain), worst)
                                           : BoundTimes(o.count, worst);
                fail = required ? iok : 0;
                break;
            }
        }
        const int64_t inner = o.outerSub.inner + (work_ - o.read);
        sub_ = o.outerSub;
        sub_.inner = inner;
        sub_.fixed = Bounded(sub_.fixed + fixed);
        sub_.Group(iok, fail);
    }

    // After the last sub-template: alternatives leave the offset at the end
    // of the longest, and a counted group's other repetitions follow its
    // first, one stride apart.
    constexpr bool Close(Open &o) {
        if (Overlaid(o.g)) off_ = o.longest;
        o.wordSafe = low_ >= o.area;
        if (o.lowBefore < low_) low_ = o.lowBefore;
        if (o.count == 1) {
            if (bounding_) BoundGroup(o, 0);
            return true;
        }
        const int32_t inner = reach_;
        // The opener's record says whether its first repetition, and so
        // every one, keeps to its own word and area.
        o.kept = KeptToItself(low_, inner, o.word, off_);
        reach_ = inner > o.outer ? inner : o.outer;
        if (o.outerLow < low_) low_ = o.outerLow;
        if (bounding_) BoundGroup(o, RepetitionStride(off_ - o.word));
        const int64_t shift = static_cast<int64_t>(RepetitionStride(off_ - o.word)) * (o.count - 1);
        if (inner + shift > kMaxOffset || off_ + shift > kMaxOffset)
            return Fail(Fault::kOutside, o.at);
        off_ = static_cast<int32_t>(off_ + shift);
        if (inner + shift > reach_) reach_ = static_cast<int32_t>(inner + shift);
        return true;
    }

    int32_t off_ = 0;
    int32_t reach_ = 0;        // the end of the furthest byte covered
    int32_t low_ = INT32_MAX;  // the lowest byte covered
    int depth_ = 0;
    bool groups_ = false;  // a group was read
    uint32_t work_ = 0;    // the work read so far, as in a walk in skip mode
    SubBound sub_{};       // the work bound of the current sub-template
    // The bound of groups is worked out (about 250 instructions a group):
    // not for a program that is matched once, which counts its work.
    bool bounding_ = true;
    Fault fault_ = Fault::kNone;
    const char *faultAt_ = nullptr;
};

// How much of a template the compiler reads, and what for: all of it, with
// its work bound; all of it, for a template only measured or matched
// `once` (one with groups then has no bound: its program counts its work);
// or, with its bound, no more than its room holds (`fitting`); or that
// without the bound, for a program matched once (`fittingOnce`, as `once`).
enum class Reading : unsigned char { whole, once, fitting, fittingOnce };

struct Compiled {
    Fault fault = Fault::kNone;
    int32_t column = 0;  // where the fault was found; else the characters read
    uint32_t need = 0;   // the program's bytes (0 when the template is refused)
    int16_t size = 0;    // the layout size, unless the template is refused
    int64_t bound = 0;   // the work bound (see SubBound), unless it is refused
};

// Compiles `tem` into the `room` bytes at `out` (out may be null to learn
// the size only: the result is then kNoRoom with `need` set, unless the
// template is refused).  The walk is the one KLVTemSize makes, in skip
// mode: it refuses the same templates, for the same reasons, at the item
// where the walk finds the fault.  `options` are those of KLVCompTemOpt:
// KLV_CHECKED marks the program checked (kChecked); other bits are
// ignored.  They change nothing else: the records and the need are the
// same.
class Compiler : Layout {
  public:
    constexpr Compiler(const char *tem, unsigned char *out, uint32_t room, int16_t options = 0,
                       Reading reading = Reading::whole)
        : tem_(tem),
          pos_(tem),
          out_(out),
          fits_(out != nullptr && room >= kHeaderSize ? (room - kHeaderSize) / kItemSize : 0),
          // The items read before the walk stops for want of room.
          cap_(reading == Reading::fitting || reading == Reading::fittingOnce ? fits_ : UINT32_MAX),
          checked_((options & KLV_CHECKED) != 0) {
        bounding_ = reading == Reading::whole || reading == Reading::fitting;
    }

    // Run and Walk are inlined where Compile is called, so that the state
    // of a compiler made there may stay in registers.
    [[gnu::always_inline]] constexpr Compiled Run() {
        const bool ok = Walk();
        Compiled r;
        if (!ok) {
            r.fault = fault_;
            r.column = static_cast<int32_t>(faultAt_ - tem_);
            return r;
        }
        r.need = ProgramBytes(items_);
        r.column = static_cast<int32_t>(pos_ - tem_);
        r.size = static_cast<int16_t>(reach_);
        r.bound = WorkBound();
        if (!Fits()) {
            r.fault = Fault::kNoRoom;
            return r;
        }
        for (std::size_t i = 0; i < kMagic.size(); ++i) out_[i] = kMagic[i];
        out_[4] = kFormat;
        out_[kHdrFlags] = ProgramFlags(Record(0), groups_, work_, WorkBound(), checked_);
        Put16(out_ + kHdrLayout, static_cast<uint16_t>(r.size));
        Put32(out_ + kHdrBytes, r.need);
        Put32(out_ + kHdrItems, items_);
        return r;
    }

  private:
    static constexpr uint32_t kNoItem = UINT32_MAX;

    constexpr unsigned char *Record(uint32_t i) const { return out_ + kHeaderSize + i * kItemSize; }
    // Every record so far has been written.
    constexpr bool Fits() const { return items_ <= fits_; }

    // An item's record.  At run time it is put together in registers and
    // stored in two copies.
    static constexpr void PutRecord(unsigned char *r, char kind, char code, int16_t count,
                                    int depth, int32_t off, uint32_t end, uint32_t work) {
        if (!std::is_constant_evaluated() && kLittleHost) {
            const uint64_t head = uint64_t{static_cast<unsigned char>(kind)} |
                                  uint64_t{static_cast<unsigned char>(code)} << 8 |
                                  uint64_t{static_cast<uint16_t>(count)} << 16 |
                                  uint64_t{static_cast<unsigned char>(depth)} << 32 |
                                  uint64_t{static_cast<uint16_t>(off)} << 48;
            const uint64_t tail = uint64_t{end} | uint64_t{work} << 32;
            std::memcpy(r, &head, sizeof head);
            std::memcpy(r + kItEnd, &tail, sizeof tail);
            return;
        }
        r[kItKind] = static_cast<unsigned char>(kind);
        r[kItCode] = static_cast<unsigned char>(code);
        Put16(r + kItCount, static_cast<uint16_t>(count));
        r[kItDepth] = static_cast<unsigned char>(depth);
        r[kItFlags] = 0;
        Put16(r + kItOffset, static_cast<uint16_t>(off));
        Put32(r + kItEnd, end);
        Put32(r + kItWork, work);
    }

    // The work of reading every item so far is within the limit, and every
    // one was taken (a compiler that reads only what fits its room stops at
    // the first item that does not).
    constexpr bool Readable(const char *at) {
        if (work_ > static_cast<uint32_t>(kWorkLimit)) return Fail(Fault::kTooLong, at);
        if (items_ > cap_) return Fail(Fault::kNoRoom, at);
        return true;
    }

    // Writes the record of a new item, its end field holding the previous
    // item of its sub-template (a chain that End resolves).
    constexpr uint32_t Emit(char kind, char code, int16_t count, uint32_t chain) {
        const uint32_t i = items_++;
        if (i < fits_) PutRecord(Record(i), kind, code, count, depth_, off_, chain, work_);
        return i;
    }

    // The blanks and literals from pos_ on, each an item by itself that
    // costs 1 to read, chained from `chain`; returns the chain's new end.
    // They move neither the offset nor the depth; the state is kept in
    // locals, which the stores of the records cannot alter.  No more are
    // taken than the work limit and the cap leave room for: the item that
    // breaks either is read as any other, and the walk stops there.
    constexpr uint32_t Plain(uint32_t chain) {
        const char *p = pos_;
        uint32_t i = items_;
        uint32_t work = work_;
        unsigned char *const out = out_;
        const uint32_t fits = fits_;
        const int depth = depth_;
        const int32_t off = off_;
        const uint32_t byWork = static_cast<uint32_t>(kWorkLimit) - work;  // work_ <= the limit
        const uint32_t byCap = cap_ - i;                                   // items_ <= cap_
        const uint32_t last = i + (byWork < byCap ? byWork : byCap);
        bool blank = false;
        for (char c = *p; IsPlainItem(c) && i < last; c = *++p, ++i, ++work) {
            if (i < fits)
                PutRecord(out + kHeaderSize + i * kItemSize, c, c, 1, depth, off, chain, work);
            blank |= c == ' ';
            chain = i;
        }
        if (i != items_) PlainRead(blank);
        pos_ = p;
        items_ = i;
        work_ = work;
        return chain;
    }

    // The sub-template whose items are chained from `chain` ends at item e.
    constexpr void End(uint32_t chain, uint32_t e) {
        if (!Fits()) return;
        for (uint32_t i = chain; i != kNoItem;) {
            unsigned char *r = Record(i) + kItEnd;
            const uint32_t prev = Get32(r);
            Put32(r, e - i);
            i = prev;
        }
        Put32(Record(e) + kItEnd, 0);
    }

    // The template from its start to the item that ends it, each group's
    // sub-templates read in turn while the group waits on a stack.
    [[gnu::always_inline]] constexpr bool Walk() {
        std::array<Open, kMaxGroupDepth> open;  // depth_ of them are in use
        uint32_t chain = kNoItem;               // the current sub-template's items
        for (;;) {
            chain = Plain(chain);
            const char *at = pos_;
            KLV_Item_Str item{};
            int64_t digits = 0;
            pos_ = ReadItem(pos_, item, digits);
            const bool counted = item.Kind == '%' || item.Kind == '{';
            const uint32_t i = Emit(item.Kind, item.Code, counted ? item.Count : 1, chain);
            work_ += static_cast<uint32_t>(ReadCost(digits));
            if (!Readable(at)) return false;
            switch (item.Kind) {
                case '%':
                    if (!Convert(item, at)) return false;
                    chain = i;
                    break;
                case '{':
                    if (!Opener(item, at, open[static_cast<std::size_t>(depth_)], i)) return false;
                    chain = kNoItem;
                    break;
                case '|':
                case '}':
                case '\0': {
                    End(chain, i);
                    if (depth_ == 0) return true;
                    Open &o = open[static_cast<std::size_t>(depth_ - 1)];
                    if (!EndSub(o)) return false;
                    if (item.Kind == '|') {
                        ++o.number;
                        if (!BeginSub(o)) return false;
                        chain = kNoItem;
                    } else {
                        const bool closed = Close(o);
                        if (o.kept && Fits()) Record(o.chain)[kItFlags] |= kKept;
                        if (!closed) return false;
                        --depth_;
                        chain = o.chain;
                    }
                    break;
                }
                default:
                    chain = i;
                    break;
            }
        }
    }

    const char *tem_;
    const char *pos_;
    unsigned char *out_;
    uint32_t fits_;  // the records that fit in the room
    uint32_t cap_;   // the items that may be read
    uint32_t items_ = 0;
    bool checked_;  // KLV_CHECKED: the header says so
};

// `options`: those of KLVCompTemOpt (KLV_CHECKED), 0 for a program matched
// as the C library matches.  Reading::fitting and fittingOnce stop at the
// first item whose record does not fit the room (kNoRoom, need 0), for a
// caller that has no use for a larger program than it holds.
constexpr Compiled Compile(const char *tem, unsigned char *out, uint32_t room, int16_t options = 0,
                           Reading reading = Reading::whole) {
    return Compiler(tem, out, room, options, reading).Run();
}

// A program held in a std::array of exactly its size, for templates known
// when the program compiles:
//   constexpr auto prog = klv::detail::MakeProgram<klv::detail::ProgramNeed(" %d ")>(" %d ");
// and checked:
//   klv::detail::MakeProgram<klv::detail::ProgramNeed(" %d ")>(" %d ", KLV_CHECKED)
// (the options do not change the need).
constexpr uint32_t ProgramNeed(const char *tem, int16_t options = 0) {
    return Compile(tem, nullptr, 0, options).need;
}

template <uint32_t N>
constexpr std::array<unsigned char, N> MakeProgram(const char *tem, int16_t options = 0) {
    std::array<unsigned char, N> p{};
    Compile(tem, p.data(), N, options);
    return p;
}

}  // namespace klv::detail::inline KLV_CORE

#endif  // KLV_DETAIL_PROGRAM_HPP
