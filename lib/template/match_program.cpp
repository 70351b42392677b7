// template/match_program.cpp - the matcher of programs with groups: a
// sub-template item by item, one function per kind of item, recursing for
// groups, with the state of the match passed explicitly.
//
// It gives what the text walker gives for the same template (result,
// column, every byte written, and the item where the work limit strikes;
// for a checked program, what the walk in its checked mode gives),
// but it never walks anything in skip mode: what such a walk would walk,
// an alternative not taken, a member already matched, the rest of a
// sub-template after an item that failed, is jumped over with the offsets
// and work that the records hold (see klv/program.hpp).
//
// The value offset is never kept: at every item it is the offset its
// record holds plus the shift of the counted repetition the match is in
// (0 outside them, else that repetition's distance from the first).  The
// column reached is the furthest column at which an item was read or a
// sub-template was jumped over, counted from the call's input.  A walk of
// one sub-template only moves forward, so it is raised where a walk ends
// or fails, and where a jump may stand further on than every walk before.
#include "template/match_program.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/scanning.h"
#include "klv/detail/convert.hpp"
#include "template/fused.h"
#include "template/walk.h"

namespace klv {
namespace {

namespace kd = klv::detail;
using kd::Group;

using Record = const unsigned char *;

char KindOf(Record r) { return static_cast<char>(r[kd::kItKind]); }
char CodeOf(Record r) { return static_cast<char>(r[kd::kItCode]); }
int16_t CountOf(Record r) { return static_cast<int16_t>(kd::Get16(r + kd::kItCount)); }
int32_t OffsetOf(Record r) { return static_cast<int16_t>(kd::Get16(r + kd::kItOffset)); }
uint32_t WorkOf(Record r) { return kd::Get32(r + kd::kItWork); }
// The record that ends r's sub-template.
Record EndOf(Record r) { return r + kd::Get32(r + kd::kItEnd) * kd::kItemSize; }
// A group's last alternative, member or part ends it.
bool EndsGroup(Record e) { return KindOf(e) == '}' || KindOf(e) == '\0'; }

// What one match keeps.
struct State {
    const char *origin;     // the call's input, column 0
    const char *limit;      // column kMaxCount: no item may end beyond it
    const char *reached;    // the column reached
    unsigned char *values;  // the value buffer
    bool exact;             // letters match only in the case written
    int32_t work = kd::kWorkLimit;
    int32_t shift = 0;  // of the value offset, in a counted repetition
    // The bytes written matter only to a counted repetition around them
    // (see Repetitions), so they are tracked only in a Mode that is
    // Tracking: those of the innermost tracked repetition.
    kd::Writes *writes = nullptr;
    kd::Refusals refusals{};  // the furthest refusal, in a checked match

    void Reached(const char *in) { reached = std::max(reached, in); }
    int32_t At(Record r) const { return OffsetOf(r) + shift; }

    // The `len` (> 0) bytes at `off`, about to be written; a scanner's
    // slot is not `exact` (it may write some of them, or none).
    template <class M>
    unsigned char *Bytes(int32_t off, int32_t len, bool exact = true) {
        if constexpr (M::kTracking) writes->Wrote(off, off + len, exact);
        return values + off;
    }
    int16_t Word(int32_t off) const { return Load16(values + off); }
    template <class M>
    void PutWord(int32_t off, int16_t v) {
        Store16(Bytes<M>(off, kd::kWordSize), v);
    }
    // The bytes from `from` to `to` set to 0, charged in a counting match.
    template <class M>
    void Zero(int32_t from, int32_t to) {
        if (to <= from) return;
        std::memset(Bytes<M>(from, to - from), 0, static_cast<std::size_t>(to - from));
        if constexpr (M::kCounting) work -= kd::DoneCost(0, to - from);
    }
};

// How a program is matched: Checked for a program compiled with
// KLV_CHECKED, whose values are checked; Counting for one without
// kUnlimited, which may reach the work limit and so counts its work.  A
// program with kUnlimited never reaches it, whatever the input (its bound,
// klv/detail/program.hpp), so its match counts nothing.  Tracking: inside
// a counted repetition that may write outside itself, whose bytes written
// are kept (see Repetitions).
template <bool Checked, bool Counting, bool Tracking = false>
struct Mode {
    static constexpr bool kChecked = Checked;
    static constexpr bool kCounting = Counting;
    static constexpr bool kTracking = Tracking;
};

// The mode of what a counted repetition matches: Tracking unless it is
// Kept to itself.
template <class M, bool Kept>
using RepetitionMode = std::conditional_t<Kept, M, Mode<M::kChecked, M::kCounting, true>>;

// `cost` spent from `work`, in a counting match.
template <class M>
[[gnu::always_inline]] inline void Spend(int32_t &work, int32_t cost) {
    if constexpr (M::kCounting) work -= cost;
}
// After an item was read and charged: the work limit struck (never in a
// match that does not count).
template <class M>
[[gnu::always_inline]] inline bool Struck(int32_t work) {
    if constexpr (M::kCounting) return work < 0;
    return false;
}

// What a sub-template, a group or a pass over a group's body gave: the
// input it took, or -1 when it failed, or kBroken; and the record it ended
// on, the one that ends the sub-template or the group's last.
struct Ended {
    int32_t result;
    Record end;
};

// A result that says the match broke a limit (the work limit struck, or
// an offset left its range): it unwinds and gives -1 at column 0.
constexpr int32_t kBroken = INT32_MIN;
constexpr Ended kBrokenEnd{kBroken, nullptr};

// What reading the item at r costs: an item that ends a sub-template has
// no digits, any other is followed by a record whose work field exceeds
// its own by that cost.
int32_t ReadCostOf(Record r) { return static_cast<int32_t>(WorkOf(r + kd::kItemSize) - WorkOf(r)); }

// The rest of a sub-template, from r to the record that ends it, jumped
// over with the work that a walk in skip mode does there (the end's
// reading included): that end, or null when the work limit strikes.  Such
// a walk stands where it starts, and reaches that column: the callers that
// may stand further on than every walk before raise it.
template <class M>
Record Jump(State &st, Record r) {
    const Record e = EndOf(r);
    if constexpr (!M::kCounting) return e;
    const int64_t cost = int64_t{WorkOf(e)} - WorkOf(r) + kd::ReadCost(0);
    if (cost > st.work) return nullptr;
    st.work -= static_cast<int32_t>(cost);
    return e;
}

// The loop over a sub-template's items is inlined into each function that
// walks the sub-templates of a group (and into the call's), so that a
// repetition, an alternative, a member or a part runs without a call;
// those functions are called, not inlined, where a group opens.
// Every function that matches is made for each Mode.
template <class M>
[[gnu::always_inline]] inline Ended Sub(State &st, Record r, const char *in, bool abbr);

// A "%" item at r: a literal, a steer of the offset, or a conversion that
// fills its slot, whose bytes it charges to `work`.  Checked: a refusal
// is kept at the column where the value began.
template <class M>
[[gnu::always_inline]] inline int32_t Conversion(State &st, Record r, const char *in,
                                                 int32_t &work) {
    const char code = CodeOf(r);
    const int row = kd::ConversionRow(code);
    if (row < 0) return walk::MatchLiteral(code, in, st.exact);
    const kd::Conversion &conv = kd::kConversions[static_cast<std::size_t>(row)];
    const int16_t count = CountOf(r);
    const int32_t off = st.At(r);
    const int32_t move = kd::SlotMove(conv, count);
    if (kd::Steers(conv)) {
        // The first repetition stays in range (the compiler saw to it), a
        // later one can steer out of it.
        if constexpr (M::kTracking) st.writes->Steered();
        return kd::OffsetFits(off + move) ? 0 : kBroken;
    }
    const int32_t slot = conv.aligned ? kd::AlignUp(off) : off;
    // A slot of no bytes ("%0N") stores nothing, wherever it stands.
    kd::Refused refused;
    const int16_t res = kd::Convert<M::kChecked>(
        conv, count, move != 0 ? st.template Bytes<M>(slot, move, false) : nullptr, in, refused);
    if constexpr (M::kChecked)
        if (refused.why != kd::Refusal::none)
            st.refusals.Keep(static_cast<int32_t>(in - st.origin), refused.why);
    Spend<M>(work, kd::RanCost(conv, move, refused));
    return res;
}

// What one pass over the alternatives of a "*" or "+" group gave, and the
// offset where the group ends.
struct Tried {
    Ended ended;
    int32_t end;
};

// The alternatives of a "*" or "+" group, its word at `word`, from r at
// `in`: the first that matches is taken, its number in the word, and the
// others are jumped over.  A group of one alternative (most counted ones)
// ends after the first.
template <class M>
[[gnu::always_inline]] inline Tried Alternatives(State &st, Record r, const char *in,
                                                 int32_t word) {
    st.template PutWord<M>(word, 0);
    kd::Overlay area(word + kd::kWordSize);
    int32_t taken = -1;
    for (int number = 1;; ++number) {
        const Ended e = Sub<M>(st, r, in, false);
        if (e.result == kBroken) return {kBrokenEnd, 0};
        r = e.end;
        taken = e.result;
        if (taken >= 0) st.template PutWord<M>(word, static_cast<int16_t>(number));
        area.Tried(st.At(r), taken >= 0);
        if (taken >= 0 || KindOf(r) != '|') break;
        r += kd::kItemSize;
    }
    // After the one taken, each other one jumped over, a column reached.
    while (KindOf(r) == '|') {
        r = Jump<M>(st, r + kd::kItemSize);
        if (r == nullptr) return {kBrokenEnd, 0};
        area.Tried(st.At(r), false);
    }
    st.template Zero<M>(area.chosen, area.longest);
    // The word decides, whatever wrote it last.
    return {{st.Word(word) == 0 ? -1 : std::max(taken, 0), r}, area.longest};
}

// The members of a "#" set, its word at `word`: one that matched before is
// jumped over; one that matches now adds its bit and the pass starts
// again; one that fails has its slots cleared.
template <class M>
[[gnu::noinline]] Ended Members(State &st, Record r, const char *in, int32_t word) {
    st.template PutWord<M>(word, 0);
    const Record first = r;
    int32_t n = 0;
    for (int number = 1;; ++number) {
        const uint16_t bit = kd::MemberBit(number);
        const int32_t here = st.At(r);
        if ((st.Word(word) & bit) != 0) {
            r = Jump<M>(st, r);  // at the end of the last member, a column reached
            if (r == nullptr) return kBrokenEnd;
        } else {
            const Ended e = Sub<M>(st, r, in + n, false);
            if (e.result == kBroken) return kBrokenEnd;
            if (e.result != -1) {
                st.template PutWord<M>(word, static_cast<int16_t>(st.Word(word) + bit));
                n += e.result;
                r = first;
                number = 0;
                continue;
            }
            r = e.end;
            st.template Zero<M>(here, st.At(r));
        }
        if (EndsGroup(r)) break;
        r += kd::kItemSize;
    }
    return {st.Word(word) == 0 ? -1 : n, r};
}

// The parts of a "/" abbreviation: each has its slots cleared, then its
// items are matched as far as the input goes.
template <class M>
[[gnu::noinline]] Ended Parts(State &st, Record r, const char *in) {
    int32_t n = 0;
    for (;;) {
        const int32_t here = st.At(r);
        // The walk that measures the part, jumped over.
        st.Reached(in + n);
        const Record measured = Jump<M>(st, r);
        if (measured == nullptr) return kBrokenEnd;
        st.template Zero<M>(here, st.At(measured));
        const Ended e = Sub<M>(st, r, in + n, true);
        if (e.result == kBroken) return kBrokenEnd;
        n += e.result;
        r = e.end;
        if (EndsGroup(r)) break;
        r += kd::kItemSize;
    }
    return {n, r};
}

// A "*" or "+" group with a count of 2 or more, opened by `open`, its
// counter at `counter`: each repetition tried where the last matching one
// ended, one stride further on.  After one that failed, the others are
// laid out and cleared without being tried when it wrote only inside its
// own word and area, so that each would fail as it did: the compiler
// tells when that holds for every repetition (`Kept`), else the bytes each
// one writes are tracked.  After one that matched without taking input,
// the others would match as it did, from the same column: the next one is
// tracked, and then as many as the work limit lets through are made by
// copying its bytes.
template <class M, bool Kept>
[[gnu::noinline]] Ended Repetitions(State &st, Record open, const char *in, int32_t counter) {
    using Tracked = Mode<M::kChecked, M::kCounting, true>;
    const int16_t count = CountOf(open);
    st.template PutWord<M>(counter, 0);
    const int32_t outer = st.shift;
    kd::Writes *const around = st.writes;
    bool track = !Kept;
    int32_t word = counter + kd::kWordSize;
    int32_t total = 0;
    Record end = nullptr;
    for (int32_t k = 0; k < count; ++k) {
        kd::Writes wrote;
        const int32_t work = st.work;
        const Record body = open + kd::kItemSize;
        Tried t;
        if (track) {
            st.writes = &wrote;
            t = Alternatives<Tracked>(st, body, in + total, word);
            st.writes = around;
            if (t.ended.result == kBroken) return kBrokenEnd;
            if constexpr (M::kTracking) around->Join(wrote);
        } else {
            t = Alternatives<RepetitionMode<M, Kept>>(st, body, in + total, word);
            if (t.ended.result == kBroken) return kBrokenEnd;
        }
        end = t.ended.end;
        // Every repetition spans as many bytes as the first.
        const int32_t len = t.end - word;
        const int32_t stride = kd::RepetitionStride(len);
        const bool last = k + 1 == count;
        if (t.ended.result == -1) {
            if (!last && (Kept || kd::KeptToItself(wrote.low, wrote.high, word, t.end))) {
                kd::ClearLaterRepetitions(
                    word, len, count - k - 1,
                    [&st](int32_t from, int32_t to) { st.template Zero<M>(from, to); });
                break;
            }
        } else {
            st.template PutWord<M>(counter, static_cast<int16_t>(st.Word(counter) + 1));
            total += t.ended.result;
            if (t.ended.result == 0 && !last && track) {
                // The program lays out every repetition within the offsets;
                // a match that counts no work never reaches the limit.
                const int32_t spent = M::kCounting ? work - st.work : 1;
                const int32_t left = M::kCounting ? st.work : INT32_MAX;
                const int32_t times =
                    kd::Repeatable(wrote, word, len, word, spent, count - k - 1, left);
                if (times > 0) {
                    kd::RepeatWrites(wrote, word, len, times,
                                     [&st](int32_t to, int32_t from, int32_t n) {
                                         std::memcpy(st.values + to, st.values + from,
                                                     static_cast<std::size_t>(n));
                                     });
                    if constexpr (M::kTracking) around->Lose(word, word + len + stride * times);
                    Spend<M>(st.work, spent * times);
                    st.template PutWord<M>(counter, static_cast<int16_t>(st.Word(counter) + times));
                    k += times;
                    word += stride * times;
                    st.shift += stride * times;
                }
            } else if (t.ended.result == 0) {
                track = true;  // the next one tells what each would write
            }
        }
        word += stride;
        st.shift += stride;
    }
    st.shift = outer;
    if (kd::GroupOf(CodeOf(open)) == Group::Required && st.Word(counter) == 0) return {-1, end};
    return {total, end};
}

// A "*" or "+" group of one repetition, opened by `open`, its word at
// `word`.
template <class M>
[[gnu::noinline]] Ended Once(State &st, Record open, const char *in, int32_t word) {
    Ended e = Alternatives<M>(st, open + kd::kItemSize, in, word).ended;
    if (kd::GroupOf(CodeOf(open)) == Group::Choice && e.result == -1) e.result = 0;
    return e;
}

// A counted "*" or "+" group opened by `open`, its counter at `counter`:
// lowered into one fused operation where it counts no work and no
// repetition around it tracks what it writes (fused.h), else repetition
// by repetition.  (Out of line, so that Opened keeps a small frame.)
template <class M>
[[gnu::noinline]] Ended CountedGroup(State &st, Record open, const char *in, int32_t counter) {
    if constexpr (!M::kCounting && !M::kTracking) {
        if (fused::MayLower(open)) {
            const fused::Context cx{st.origin, st.limit, &st.reached,
                                    st.values, st.exact, &st.refusals};
            int32_t res = 0;
            if (fused::Repeated<M::kChecked>(open, st.shift, counter, cx, in, res))
                return {res, EndOf(open + kd::kItemSize)};
        }
    }
    if ((open[kd::kItFlags] & kd::kKept) != 0) return Repetitions<M, true>(st, open, in, counter);
    return Repetitions<M, false>(st, open, in, counter);
}

// The group opened at r, at `in`: each kind is matched out of line.
template <class M>
[[gnu::noinline]] Ended Opened(State &st, Record open, const char *in) {
    const Group g = kd::GroupOf(CodeOf(open));
    const int32_t word = kd::AlignUp(st.At(open));
    const Record body = open + kd::kItemSize;
    switch (g) {
        case Group::Abbreviation:
            return Parts<M>(st, body, in);
        case Group::Set:
            return Members<M>(st, body, in, word);
        default:
            break;
    }
    if (kd::Counted(g, CountOf(open))) return CountedGroup<M>(st, open, in, word);
    return Once<M>(st, open, in, word);
}

// One sub-template from r, at `in`, to the "|", "}" or end that closes it.
// Its result: what it took, or -1 when an item failed (what it took up to
// there, in an abbreviation part); no item may end beyond column
// kMaxCount.  The work left is kept here while its items run, and given
// back to the state around groups.  Blanks and literals never write, so
// the work limit is only looked at before an item that may write or that
// ends the sub-template: one that struck at a blank or literal before
// still strikes there, with the same bytes written.
template <class M>
[[gnu::always_inline]] inline Ended Sub(State &st, Record r, const char *const start,
                                        const bool abbr) {
    const char *in = start;
    const char *const limit = st.limit;
    int32_t work = st.work;
    for (;; r += kd::kItemSize) {
        const char kind = KindOf(r);
        int32_t res = 0;
        if (kind == ' ') {  // the most frequent item
            Spend<M>(work, kd::ReadCost(0));
            if (!IsBlank(*in)) continue;  // most often none
            res = kd::ScanBlanks(in);
            Spend<M>(work, kd::DoneCost(res, 0));
            if (res > limit - in) break;
            in += res;
            continue;
        }
        switch (kind) {
            case '%':
                Spend<M>(work, ReadCostOf(r));
                if (Struck<M>(work)) return kBrokenEnd;
                res = Conversion<M>(st, r, in, work);
                if (res == kBroken) return kBrokenEnd;
                if (res > 0) Spend<M>(work, kd::DoneCost(res, 0));
                break;
            case '{': {
                Spend<M>(work, ReadCostOf(r));
                if (Struck<M>(work)) return kBrokenEnd;
                if constexpr (M::kCounting) st.work = work;
                const Ended e = Opened<M>(st, r, in);
                if (e.result == kBroken) return kBrokenEnd;
                if constexpr (M::kCounting) work = st.work;
                res = e.result;
                r = e.end;
                break;
            }
            case '|':
            case '}':
            case '\0':
                Spend<M>(work, kd::ReadCost(0));
                if (Struck<M>(work)) return kBrokenEnd;
                if constexpr (M::kCounting) st.work = work;
                st.Reached(in);
                if (kind == '\0' && kd::ScanEndOf(in) == -1)
                    return {abbr ? static_cast<int32_t>(in - start) : -1, r};
                return {static_cast<int32_t>(in - start), r};
            default:  // a literal
                res = walk::MatchLiteral(kind, in, st.exact);
                Spend<M>(work, kd::ReadCost(0) + (res > 0 ? kd::DoneCost(res, 0) : 0));
                if (res < 0 || in == limit) {
                    res = -1;
                    break;
                }
                ++in;
                continue;
        }
        if (res == -1 || res > limit - in) break;
        in += res;
    }
    if constexpr (M::kCounting) st.work = work;
    st.Reached(in);
    const Record e = Jump<M>(st, r + kd::kItemSize);
    if (e == nullptr) return kBrokenEnd;
    return {abbr ? static_cast<int32_t>(in - start) : -1, e};
}

// A whole program in the state `st`, made for its input; a checked one
// that fails where its furthest refusal was reports that refusal.
template <class M>
int16_t Match(State &st, const unsigned char *prog, int16_t *col) {
    const char *const in = st.origin;
    const Ended e = Sub<M>(st, prog + kd::kHeaderSize, in, false);
    if (e.result == kBroken) {
        if (col != nullptr) *col = 0;
        return -1;
    }
    const auto column = static_cast<int16_t>(st.reached - in);
    if (col != nullptr) *col = column;
    if constexpr (M::kChecked) return st.refusals.Report(static_cast<int16_t>(e.result), column);
    return static_cast<int16_t>(e.result);
}

}  // namespace

template <bool Checked, bool Counting>
int16_t MatchGroups(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                    const char *in) {
    State st{in, in + kMaxCount, in, static_cast<unsigned char *>(valbuf), exact != 0};
    return Match<Mode<Checked, Counting>>(st, prog, col);
}

template int16_t MatchGroups<false, false>(const unsigned char *, int16_t, void *, int16_t *,
                                           const char *);
template int16_t MatchGroups<false, true>(const unsigned char *, int16_t, void *, int16_t *,
                                          const char *);
template int16_t MatchGroups<true, false>(const unsigned char *, int16_t, void *, int16_t *,
                                          const char *);
template int16_t MatchGroups<true, true>(const unsigned char *, int16_t, void *, int16_t *,
                                         const char *);

int32_t CountedWork(const unsigned char *prog, int16_t exact, void *valbuf, const char *in) {
    State st{in, in + kMaxCount, in, static_cast<unsigned char *>(valbuf), exact != 0};
    const int16_t r = kd::CheckedProgram(prog) ? Match<Mode<true, true>>(st, prog, nullptr)
                                               : Match<Mode<false, true>>(st, prog, nullptr);
    if (r == -1 && st.work < 0) return -1;
    return kd::kWorkLimit - st.work;
}

}  // namespace klv
