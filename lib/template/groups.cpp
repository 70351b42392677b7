// template/groups.cpp - groups: alternatives, counted repetitions, any-order
// sets and abbreviations; the words, counters and areas they lay out, and
// what they clear.
#include <cstring>

#include "template/trace.h"
#include "template/walk.h"

namespace klv::walk {
namespace {

// ------------------------------------------------------------------ groups

// What one pass over a group's body keeps while it walks the members.
struct Pass {
    const char *start;                // the body's first item
    unsigned char saved;              // the flags on entry
    int32_t word;                     // offset of the group word, or -1 for "/"
    int32_t area;                     // start of the area
    klv::detail::Overlay overlay{0};  // the alternatives' ends ("*", "+")
    int number = 0;                   // the member's number, from 1
    uint16_t bit = 0;                 // the member's bit ("#")
    bool skipping() const { return (saved & KLV_SKIP) != 0; }
};

// After one sub-template of a group, walked from `here` to `end`: the bytes
// the group may clear for it join the layout.  An alternative's are those
// from its end to the end of the area (the area's start is at least 0); a
// member's or part's those from its start to its end.
[[gnu::always_inline]] inline bool Clearable(Walk &w, Group g, int32_t here, int32_t end) {
    if (Overlaid(g) && end < here) return Cover(w, end, here);
    return Cover(w, here, end);
}

// The walk in skip mode of a sub-template that holds only blanks and
// literals: it covers and clears nothing, so only what it reads counts:
// its items, its end included, against the work limit, and its end item.
// False when the sub-template holds anything else.  `past` steps over its
// end, as a walk of it does.
bool WalkPlain(Walk &w, KLV_Scan_Str *s, bool past = false) {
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
    if (past) s->TemPos += plain + (end == '\0' ? 0 : 1);
    return true;
}

// A sub-template of a group, from s->TemPos: walked, or in skip mode
// passed over at once when it holds only blanks and literals (most
// alternatives and members that are not tried).  A walk that traces
// records it as a step of `kind`, numbered as the pass numbers it.
//
// The group steps have two instantiations each: the one that traces
// (Traced), reached only from the item loop's own (match.cpp), and the one
// of every other walk, which has no trace in it.
template <bool Traced>
int16_t Sub(Walk &w, const Pass &p, [[maybe_unused]] char kind, KLV_Scan_Str *s, const char *in) {
    if (Skipping(s) && WalkPlain(w, s, true)) return w.stop ? -1 : 0;
    if constexpr (Traced)
        if (!Skipping(s)) return ScanTemTraced(w, s, in, kind, p.number);
    return ScanTem(w, s, in);
}

// One alternative of a "*" or "+" group: the first that matches is taken,
// the rest are walked.
template <bool Traced>
int16_t Alternative(Walk &w, Pass &p, KLV_Scan_Str *s, const char *in, int32_t here) {
    const int16_t r = Sub<Traced>(w, p, KLV_STEP_ALTERNATIVE, s, in);
    if (w.stop || !Clearable(w, Group::Choice, here, s->ValOff)) return -1;
    const bool taken = !Skipping(s) && r != -1;
    if (taken) {
        PutWord(w, s, p.word, static_cast<int16_t>(p.number));
        s->Flags |= KLV_SKIP;
    }
    p.overlay.Tried(s->ValOff, taken);
    s->ValOff = static_cast<int16_t>(here);
    return r;
}

// One member of a "#" set: one that matched before is walked; one that
// matches now adds its bit and starts the pass again; one that fails has
// its slots cleared.
template <bool Traced>
int16_t Member(Walk &w, Pass &p, KLV_Scan_Str *s, const char *in, int32_t here) {
    if (!p.skipping() && (GetWord(s, p.word) & p.bit) != 0) s->Flags |= KLV_SKIP;
    const int16_t r = Sub<Traced>(w, p, KLV_STEP_MEMBER, s, in);
    if (w.stop || !Clearable(w, Group::Set, here, s->ValOff)) return -1;
    if (!Skipping(s)) {
        if (r != -1) {
            PutWord(w, s, p.word, static_cast<int16_t>(GetWord(s, p.word) + p.bit));
            s->TemPos = p.start;
            s->ValOff = static_cast<int16_t>(p.area);
            s->EndChr = '|';
            p.number = 0;
        } else {
            Zero(w, s, here, s->ValOff);
        }
    }
    s->Flags = p.saved;
    return r;
}

// One part of a "/" abbreviation: a walk measures and clears its slots,
// then its items are matched as far as the input goes.
template <bool Traced>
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
    const int16_t r = Traced && !Skipping(s) ? ScanTemTraced(w, s, in, KLV_STEP_PART, p.number)
                                             : ScanTem(w, s, in);
    if (w.stop || !Clearable(w, Group::Abbreviation, here, s->ValOff)) return -1;
    return r;
}

// The alternatives, members or parts of a group.
template <bool Traced>
int16_t Alternatives(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    const Group g = GroupOf(item->Code);
    if (g == Group::Unknown) return w.Fail();
    Pass p{s->TemPos, s->Flags, -1, 0};
    if (g != Group::Abbreviation) {
        const auto word = TakeWord(w, s);
        if (!word) return -1;
        p.word = *word;
        if (!p.skipping()) PutWord(w, s, p.word, 0);
    }
    p.area = s->ValOff;
    p.overlay = klv::detail::Overlay(p.area);
    int32_t n = 0;
    for (;;) {
        ++p.number;
        if (g == Group::Set) {
            if (p.number > kMaxMembers) return w.Fail();
            p.bit = klv::detail::MemberBit(p.number);
        }
        const int32_t here = s->ValOff;
        s->MaxCol = static_cast<int16_t>(s->MaxCol - n);
        int16_t r = 0;
        switch (g) {
            case Group::Choice:
            case Group::Required:
                r = Alternative<Traced>(w, p, s, in + n, here);
                break;
            case Group::Set:
                r = Member<Traced>(w, p, s, in + n, here);
                break;
            default:
                r = Part<Traced>(w, p, s, in + n, here);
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
        s->ValOff = static_cast<int16_t>(p.overlay.longest);
        if (!p.skipping()) Zero(w, s, p.overlay.chosen, p.overlay.longest);
    }
    if (!p.skipping() && g != Group::Abbreviation && GetWord(s, p.word) == 0) n = -1;
    s->Flags = p.saved;
    return p.skipping() ? 0 : static_cast<int16_t>(n);
}

}  // namespace

int16_t ScanAlt(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    return Alternatives<false>(w, item, s, in);
}

namespace {

// Lays out the `rest` repetitions still to come without walking them: the
// walk of the last one (its word at `word`) ended at the current offset,
// reached `reach` and wrote nothing outside its word and area, so each
// later one would walk the same, one repetition's stride further on.  When
// matching, the last one failed, and each later one is cleared as it would
// have cleared itself: its word and area set to 0.
bool LayOutRest(Walk &w, KLV_Scan_Str *s, int32_t word, int32_t reach, int32_t rest) {
    const int32_t len = s->ValOff - word;
    const int64_t stride = RepetitionStride(len);
    const int64_t shift = stride * rest;
    if (reach + shift > kMaxOffset) {
        w.Fail();
        return false;
    }
    if (!Skipping(s))
        klv::detail::ClearLaterRepetitions(
            word, len, rest, [&w, s](int32_t from, int32_t to) { Zero(w, s, from, to); });
    MoveTo(w, s, static_cast<int32_t>(s->ValOff + shift));
    w.reach = std::max<int32_t>(w.reach, static_cast<int32_t>(reach + shift));
    return true;
}

// After a repetition (its word at `word`) that matched without taking
// input, `times` more made without walking them, as Repeatable allows:
// each would match as it did, from the same column, one stride further
// on, so its bytes are copied, its work spent and the counter raised.
void RepeatMatched(Walk &w, KLV_Scan_Str *s, const klv::detail::Writes &wrote, int32_t word,
                   int32_t reach, int32_t spent, int32_t counter, int32_t times) {
    const int32_t len = s->ValOff - word;
    const int32_t shift = RepetitionStride(len) * times;
    klv::detail::RepeatWrites(wrote, word, len, times, [s](int32_t to, int32_t from, int32_t n) {
        std::memcpy(s->ValBuf + to, s->ValBuf + from, static_cast<std::size_t>(n));
    });
    if (w.writes != nullptr) w.writes->Lose(word, word + len + shift);
    w.Spend(spent * times);
    PutWord(w, s, counter, static_cast<int16_t>(GetWord(s, counter) + times));
    s->ValOff = static_cast<int16_t>(s->ValOff + shift);
    w.reach = std::max(w.reach, reach + shift);
}

// A "*" or "+" group with a count of 2 or more.
bool Counted(const KLV_Item_Str *item) {
    return klv::detail::Counted(GroupOf(item->Code), item->Count);
}

// The repetitions of a counted group, each tried where the last matching
// one ended: each needs to know what the last one reached and wrote.  (Out
// of line, so that what it keeps is on the stack only at counted groups.)
// The instantiation that traces records each repetition tried as a step;
// the other has no trace in it.
template <bool Traced>
[[gnu::noinline]] int16_t RepeatCounted(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s,
                                        const char *in) {
    const Group g = GroupOf(item->Code);
    const char *start = s->TemPos;
    const int32_t reps = item->Count;
    const bool skipping = Skipping(s);
    const auto counterWord = TakeWord(w, s);
    if (!counterWord) return -1;
    const int32_t counter = *counterWord;
    if (!skipping) PutWord(w, s, counter, 0);
    Trace *const trace = Traced && !skipping ? w.trace : nullptr;  // records the repetitions
    int32_t total = 0;
    for (int32_t k = 0; k < reps; ++k) {
        s->TemPos = start;
        const int32_t word = AlignUp(s->ValOff);
        const int32_t work = w.work;
        klv::detail::Writes wrote;
        const Extent outer = BeginExtent(w, wrote);
        s->MaxCol = static_cast<int16_t>(s->MaxCol - total);
        [[maybe_unused]] int32_t step = -1;
        if constexpr (Traced)
            if (trace != nullptr) step = trace->Open(KLV_STEP_REPETITION, start, in + total, k + 1);
        const int16_t r = Alternatives<Traced>(w, item, s, in + total);
        s->MaxCol = static_cast<int16_t>(s->MaxCol + total);
        if (w.stop) return -1;
        if constexpr (Traced)
            if (trace != nullptr) trace->Close(step, r);
        const int32_t reach = EndExtent(w, outer, wrote);
        if (r != -1 && !skipping) {
            PutWord(w, s, counter, static_cast<int16_t>(GetWord(s, counter) + 1));
            total += r;
        }
        if (k + 1 == reps) continue;
        // Every later repetition would walk as this one did.
        const bool kept = klv::detail::KeptToItself(wrote.low, wrote.high, word, s->ValOff);
        if ((skipping || r == -1) && kept) {
            if (!LayOutRest(w, s, word, reach, reps - k - 1)) return -1;
            if constexpr (Traced)
                if (trace != nullptr)
                    trace->Copies(start, in + total, k + 2, reps - k - 1, KLV_STEP_FAILED);
            break;
        }
        if (r == 0 && !skipping) {
            const int32_t times = klv::detail::Repeatable(wrote, word, s->ValOff - word, reach,
                                                          work - w.work, reps - k - 1, w.work);
            if (times > 0) {
                RepeatMatched(w, s, wrote, word, reach, work - w.work, counter, times);
                if constexpr (Traced)
                    if (trace != nullptr) trace->Copies(start, in + total, k + 2, times, 0);
            }
            k += times;
        }
    }
    if (skipping) return 0;
    if (g == Group::Required) return GetWord(s, counter) == 0 ? -1 : static_cast<int16_t>(total);
    return static_cast<int16_t>(total);
}

// The repetitions of a group.  Only a counted group needs to know what
// each repetition reached and wrote: the others have one repetition, whose
// extent would start at the current offset and end merged into the walk's,
// so the walk takes that offset as reached and goes on.
template <bool Traced>
[[gnu::always_inline]] inline int16_t Repeat(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s,
                                             const char *in) {
    if (Counted(item)) return RepeatCounted<Traced>(w, item, s, in);
    const Group g = GroupOf(item->Code);
    const bool skipping = Skipping(s);
    const int16_t r = Alternatives<Traced>(w, item, s, in);
    if (w.stop) return -1;
    if (skipping) return 0;
    return r == -1 && (g == Group::Choice || g == Group::Abbreviation) ? 0 : r;
}

template <bool Traced>
[[gnu::always_inline]] inline int16_t Repetitions(Walk &w, const KLV_Item_Str *item,
                                                  KLV_Scan_Str *s, const char *in) {
    const Group g = GroupOf(item->Code);
    // A repetition count that reads back as negative is refused, like a width.
    if (BadGroup(g, item->Count)) return w.Fail();
    if (w.depth >= kMaxDepth) return w.Fail();
    ++w.depth;
    // The literals of an abbreviation's parts are letters of its keyword.
    const char *const keyword = w.keyword;
    if (w.expect != nullptr && g == Group::Abbreviation) w.keyword = w.item;
    const int16_t r = Repeat<Traced>(w, item, s, in);
    w.keyword = keyword;
    --w.depth;
    return w.stop ? -1 : r;
}

}  // namespace

int16_t ScanRep(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    return Repetitions<false>(w, item, s, in);
}

int16_t ScanRepTraced(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    return Repetitions<true>(w, item, s, in);
}

}  // namespace klv::walk

using namespace klv::walk;

extern "C" {

int16_t KLVScanRep(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    Walk w(in);
    return ScanRep(w, item, s, in);
}

int16_t KLVScanAlt(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    Walk w(in);
    return ScanAlt(w, item, s, in);
}

}  // extern "C"
