// template/match_flat.cpp - programs and templates without groups: their
// items one after another in one loop, with the walk's state in locals (and
// a quick form of it for the commonest items of programs that never reach
// the work limit); and the quick refusal of an input that begins with none
// of a program's leading literals.
#include "template/match_flat.h"

#include "klv/detail/convert.hpp"
#include "template/walk.h"

namespace klv {
namespace {

namespace kd = detail;
using walk::MatchLiteral;

// Where the items come from.  Next() steps to the next item and gives its
// kind; Code(), Count() and Cost() (what reading it costs) tell the rest
// of it; Place() lays out the slot of the conversion it names.

// The items of a compiled program, one record after another.  The
// compiler has laid them out and checked the layout, and each record holds
// the offset at which its item starts.
class Records {
  public:
    static constexpr bool kLaysOut = false;  // there is no layout left to check
    // (Before the first record: the header.)
    explicit Records(const unsigned char *prog) : r_(prog) {}

    [[gnu::always_inline]] char Next() {
        r_ += kd::kItemSize;
        return static_cast<char>(r_[kd::kItKind]);
    }
    char Code() const { return static_cast<char>(r_[kd::kItCode]); }
    int16_t Count() const { return static_cast<int16_t>(kd::Get16(r_ + kd::kItCount)); }
    int32_t Cost() const {
        // An item that ends the template has no digits; any other is
        // followed by a record whose work exceeds its own by its cost.
        const char kind = static_cast<char>(r_[kd::kItKind]);
        if (!IsPlainItem(kind) && kind != '%') return kd::ReadCost(0);
        return static_cast<int32_t>(kd::Get32(r_ + kd::kItemSize + kd::kItWork) -
                                    kd::Get32(r_ + kd::kItWork));
    }
    bool Place(const kd::Conversion &conv, int16_t /*count*/, int32_t &at) const {
        at = kd::SlotStart(conv, static_cast<int16_t>(kd::Get16(r_ + kd::kItOffset)));
        return true;
    }
    // The record of the item Next() gave last.
    const unsigned char *At() const { return r_; }

  private:
    const unsigned char *r_;
};

// The items of a template's text, read with the item reader as the loop
// needs them, and laid out as they come, as the walk lays them out.  Only
// for a text that holds no group.
class Text {
  public:
    static constexpr bool kLaysOut = true;
    explicit Text(const char *tem) : pos_(tem) {}

    [[gnu::always_inline]] char Next() {
        const char c = *pos_;
        if (IsPlainItem(c)) {  // a blank or a literal, read in place
            ++pos_;
            code_ = c;
            cost_ = kd::ReadCost(0);
            return c;
        }
        KLV_Item_Str item{};
        int64_t digits = 0;
        // Read whole: KLVScan gives this loop no text longer than a walk
        // can read (kMostRead), and an item whose digits break the work
        // limit still costs what it costs the walk.
        pos_ = kd::ReadItem(pos_, item, digits, kd::kAllDigits);
        code_ = item.Code;
        count_ = item.Count;
        cost_ = kd::ReadCost(digits);
        return item.Kind;
    }
    char Code() const { return code_; }
    int16_t Count() const { return count_; }
    int32_t Cost() const { return cost_; }
    // The value offset moves past the slot; false when the layout leaves
    // the range.
    bool Place(const kd::Conversion &conv, int16_t count, int32_t &at) {
        const kd::SlotPlace slot = kd::PlaceSlot(conv, count, off_);
        at = slot.at;
        off_ = slot.next;
        return slot.fits;
    }

  private:
    const char *pos_;
    int32_t off_ = 0;
    char code_ = '\0';
    int16_t count_ = 0;
    int32_t cost_ = 0;
};

// The conversion row that the "%" item just read names, -1 for a literal;
// false when the item cannot be used ("%" at the template's end).
template <class Items>
[[gnu::always_inline]] inline bool RowOf(const Items &items, int &row) {
    if constexpr (Items::kLaysOut)
        if (items.Code() == '\0') return false;
    row = kd::ConversionRow(items.Code());
    return true;
}

// The layout step of a conversion, in matching and skip mode alike: the
// offset of its slot; false when the template cannot be used there, where
// the walk stops.
template <class Items>
[[gnu::always_inline]] inline bool Lay(Items &items, const kd::Conversion &conv, int16_t count,
                                       int32_t &at) {
    if constexpr (Items::kLaysOut)
        if (kd::BadWidth(conv, count)) return false;  // a negative count makes no slot
    return items.Place(conv, count, at);
}

// The walk stopped at a broken limit: no result, column 0.
int16_t Broken(int16_t *col) {
    if (col != nullptr) *col = 0;
    return -1;
}

// The end of the template, `n` characters matched: the result; the column
// is where the last item began.
int16_t Ended(int16_t res, int32_t n, int16_t *col) {
    if (col != nullptr) *col = static_cast<int16_t>(n);
    return res;
}

// Where the loop stands: the characters matched so far and the work left.
struct Progress {
    int32_t n;
    int32_t work;
};

// The rest of the template after an item failed: in skip mode, it reads
// and lays out every item and charges its reading, and matches nothing;
// then the match fails with `failed`, -1 or why the item refused its value.
// (Inline, so that the loop keeps its items in registers.)
template <bool kCounted, class Items>
[[gnu::always_inline]] inline int16_t SkipRest(Items items, Progress at, int16_t *col,
                                               int16_t failed) {
    for (int32_t work = at.work;;) {
        const char kind = items.Next();
        if constexpr (kCounted) {
            work -= items.Cost();
            if (work < 0) return Broken(col);
        }
        switch (kind) {
            case '|':
            case '}':
            case '\0':
                return Ended(failed, at.n, col);
            case '%':
                if constexpr (Items::kLaysOut) {
                    int row = -1;
                    int32_t slot = 0;
                    if (!RowOf(items, row)) return Broken(col);
                    if (row >= 0 && !Lay(items, kd::kConversions[static_cast<std::size_t>(row)],
                                         items.Count(), slot))
                        return Broken(col);
                }
                break;
            default:
                break;
        }
    }
}

// The step of a "%" item of conversion row R: lays out its slot and runs
// the conversion into it; what it took, or -1.  `placed` false when the
// template cannot be used there (the walk stops).
template <std::size_t R, bool kCounted, bool kChecked, class Items>
[[gnu::always_inline]] inline int32_t Step(Items &items, unsigned char *valbuf, const char *p,
                                           int32_t &work, kd::Refused &why, bool &placed) {
    constexpr kd::Conversion conv = kd::kConversions[R];
    const int16_t count = items.Count();
    int32_t slot = 0;
    if (!Lay(items, conv, count, slot)) {
        placed = false;
        return 0;
    }
    if constexpr (kd::Steers(conv)) {
        return 0;
    } else {
        const int32_t move = kd::SlotMove(conv, count);
        int16_t res = 0;
        if constexpr (conv.size != kd::kWidth)  // a slot of bytes
            res = kd::ConvertInto<kChecked>(conv, count, valbuf + slot, p, why);
        else
            res = kd::Convert<kChecked>(conv, count, move != 0 ? valbuf + slot : nullptr, p, why);
        if constexpr (kCounted) work -= kd::RanCost(conv, move, why);
        return res;
    }
}

// A template without groups: its items one after another, each matched at
// the offset of its slot as the walk matches it, the walk's state in
// locals: the work left, where the input stands and the room left in it
// (the column is where the last item began: the count only grows).  It
// starts at `p` with `room` left (with the work limit untouched: a loop
// that counts work starts at the template's start).
// kCounted: the work limit may strike, so the loop counts the work that
// the walk charges.  kChecked: the values are checked; the item that
// refuses its value is the one that fails, so its column is the match's,
// and the match reports why (the furthest refusal is the only one).
template <bool kCounted, bool kChecked, class Items>
[[gnu::always_inline]] inline int16_t Flat(Items items, int16_t exact, unsigned char *valbuf,
                                           int16_t *col, const char *p, std::intptr_t room) {
    int32_t work = kd::kWorkLimit;
    kd::Refused why;
    for (;;) {
        const char kind = items.Next();
        if constexpr (kCounted) {
            work -= items.Cost();
            if (work < 0) return Broken(col);
        }
        std::intptr_t res = 0;  // what the item took, or -1
        if (kind == ' ') {
            res = kd::ScanBlanks(p);  // KLVScanSpc
        } else if (kind == '%') {
            int row = -1;
            if (!RowOf(items, row)) return Broken(col);
            if (row < 0) {
                res = MatchLiteral(items.Code(), p, exact != 0);
            } else {
                // Each row's step is compiled with the row's constants.
                bool placed = true;
                res = kd::WithRow(
                    row, [&](auto r) __attribute__((always_inline))->int32_t {
                        return Step<r, kCounted, kChecked>(items, valbuf, p, work, why, placed);
                    });
                if (!placed) return Broken(col);
            }
        } else if (kind == '\0') {
            const auto n = static_cast<int16_t>(kMaxCount - room);
            return Ended(kd::ScanEndOf(p) < 0 ? -1 : n, n, col);
        } else if (kind == '|' || kind == '}') {
            const auto n = static_cast<int16_t>(kMaxCount - room);
            return Ended(n, n, col);
        } else {
            res = MatchLiteral(items.Code(), p, exact != 0);
        }
        if constexpr (kCounted)
            if (res > 0) work -= kd::DoneCost(static_cast<int32_t>(res), 0);
        if (static_cast<std::uintptr_t>(res) > static_cast<std::uintptr_t>(room)) {
            const int16_t failed =
                why.why == kd::Refusal::none ? -1 : static_cast<int16_t>(why.why);
            const auto n = static_cast<int32_t>(kMaxCount - room);
            if constexpr (!kCounted && !Items::kLaysOut) return Ended(failed, n, col);
            return SkipRest<kCounted>(items, {n, work}, col, failed);
        }
        p += res;
        room -= res;
    }
}

// The loop on the items of `source`, each form of it a function of its
// own.
template <bool kCounted, bool kChecked, class Items, class Source>
[[gnu::noinline]] int16_t FlatFrom(Source source, int16_t exact, unsigned char *valbuf,
                                   int16_t *col, const char *in) {
    return Flat<kCounted, kChecked>(Items(source), exact, valbuf, col, in, kMaxCount);
}

// The same loop on a program from the record `at` on, at `p` with `room`
// left: where the quick loop below hands over.
template <bool kChecked>
[[gnu::noinline]] int16_t FlatOn(const unsigned char *at, bool exact, unsigned char *valbuf,
                                 int16_t *col, const char *p, int32_t room) {
    return Flat<false, kChecked>(Records(at - kd::kItemSize), exact ? 1 : 0, valbuf, col, p, room);
}

// The rows that the quick loop below converts itself: the decimal
// integers ("%d", "%i", "%l"), the commonest conversions, whose steps call
// nothing.
constexpr int kRowD = kd::ConversionRow('D');
constexpr int kRowI = kd::ConversionRow('I');
constexpr int kRowL = kd::ConversionRow('L');

// A code with its 0x20 bit set: the rows above are the codes whose folded
// form is "d", "i" and "l", as the conversion table has them.
constexpr char Folded(char code) { return static_cast<char>(code | 0x20); }
constexpr bool FoldsAsTable() {
    for (int c = 0; c < 256; ++c) {
        const char code = static_cast<char>(c);
        const int row = kd::ConversionRow(code);
        for (const auto &[row_of, folded] : {std::pair{kRowD, 'd'}, {kRowI, 'i'}, {kRowL, 'l'}})
            if ((row == row_of) != (Folded(code) == folded)) return false;
    }
    return true;
}
static_assert(FoldsAsTable());

// The loop of a program whose walk can never reach the work limit, for
// the commonest items: blanks, plain literals, the decimal integers and
// the end, each as the loop above matches it, in a loop that calls
// nothing, so that it keeps its state in registers.  At any other item
// the loop above takes over where it stands, at that item; an item that
// fails ends the match as there.  (A template's text runs through the
// loop above: reading items from the text needs more registers than this
// loop has to spare.)
template <bool kChecked, bool kExact>
[[gnu::noinline]] int16_t Quick(const unsigned char *prog, int16_t exact, unsigned char *valbuf,
                                int16_t *col, const char *in) {
    // (The arguments keep the places they have in MatchFlat and MatchQuick,
    // so that they only jump here; the loop reads kExact, a constant,
    // which leaves it one register more.)
    Records items(prog);
    const char *p = in;
    std::intptr_t room = kMaxCount;  // no item may end beyond column kMaxCount
    for (;;) {
        const char kind = items.Next();
        std::intptr_t res = 0;  // what the item took, or -1
        kd::Refused why;
        if (kind == ' ') {
            res = kd::ScanBlanks(p);  // KLVScanSpc
        } else if (kind == '%') {
            const char code = Folded(items.Code());
            bool placed = true;  // (a record's slot is always placed)
            int32_t work = 0;    // (not counted)
            if (code == 'd')
                res = Step<kRowD, false, kChecked>(items, valbuf, p, work, why, placed);
            else if (code == 'i')
                res = Step<kRowI, false, kChecked>(items, valbuf, p, work, why, placed);
            else if (code == 'l')
                res = Step<kRowL, false, kChecked>(items, valbuf, p, work, why, placed);
            else
                return FlatOn<kChecked>(items.At(), exact != 0, valbuf, col, p,
                                        static_cast<int32_t>(room));
        } else if (kind == '\0') {
            const auto n = static_cast<int16_t>(kMaxCount - room);
            return Ended(kd::ScanEndOf(p) < 0 ? -1 : n, n, col);
        } else if (kind == '|' || kind == '}') {
            const auto n = static_cast<int16_t>(kMaxCount - room);
            return Ended(n, n, col);
        } else {
            res = MatchLiteral(items.Code(), p, kExact);
        }
        if (static_cast<std::uintptr_t>(res) > static_cast<std::uintptr_t>(room)) {
            const int16_t failed =
                why.why == kd::Refusal::none ? -1 : static_cast<int16_t>(why.why);
            return Ended(failed, static_cast<int32_t>(kMaxCount - room), col);
        }
        p += res;
        room -= res;
    }
}

}  // namespace

template <bool Checked>
int16_t MatchFlat(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                  const char *in) {
    auto *values = static_cast<unsigned char *>(valbuf);
    if ((prog[kd::kHdrFlags] & kd::kUnlimited) != 0) {
        if (exact != 0) return Quick<Checked, true>(prog, exact, values, col, in);
        return Quick<Checked, false>(prog, exact, values, col, in);
    }
    return FlatFrom<true, Checked, Records>(prog, exact, values, col, in);
}

template int16_t MatchFlat<false>(const unsigned char *, int16_t, void *, int16_t *, const char *);
template int16_t MatchFlat<true>(const unsigned char *, int16_t, void *, int16_t *, const char *);

template <bool Checked, bool Exact>
int16_t MatchQuick(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                   const char *in) {
    return Quick<Checked, Exact>(prog, exact, static_cast<unsigned char *>(valbuf), col, in);
}

template int16_t MatchQuick<false, false>(const unsigned char *, int16_t, void *, int16_t *,
                                          const char *);
template int16_t MatchQuick<false, true>(const unsigned char *, int16_t, void *, int16_t *,
                                         const char *);
template int16_t MatchQuick<true, false>(const unsigned char *, int16_t, void *, int16_t *,
                                         const char *);
template int16_t MatchQuick<true, true>(const unsigned char *, int16_t, void *, int16_t *,
                                        const char *);

template <bool Counted>
int16_t ScanFlatText(const char *tem, int16_t exact, void *valbuf, int16_t *col, const char *in) {
    return Flat<Counted, false>(Text(tem), exact, static_cast<unsigned char *>(valbuf), col, in,
                                kMaxCount);
}

template int16_t ScanFlatText<false>(const char *, int16_t, void *, int16_t *, const char *);
template int16_t ScanFlatText<true>(const char *, int16_t, void *, int16_t *, const char *);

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
    const unsigned char *r = prog + kd::kHeaderSize;
    int16_t n = 0;
    if (r[kd::kItKind] == ' ') {
        n = kd::ScanBlanks(in);  // KLVScanSpc; the blanks after the first take nothing
        r = kd::AfterBlanks(r);
    }
    const auto misses = [exact, at = in + n](const unsigned char *lit) {
        return MatchLiteral(static_cast<char>(lit[kd::kItCode]), at, exact != 0) == -1;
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
