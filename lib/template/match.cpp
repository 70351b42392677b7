// template/match.cpp - the matcher: one sub-template item by item, literals,
// blanks and the end, read from the template's text; KLVScanTem,
// KLVScanChr, KLVTemItem, KLVScanProg and the text walker's entry points.
// Programs have matchers of their own: those without groups a loop
// (match_flat.cpp), the others match_program.cpp.
#include <array>

#include "klv/detail/engines.hpp"
#include "klv/detail/program.hpp"
#include "template/match_flat.h"
#include "template/match_program.h"
#include "template/walk.h"
#include "template/walker.h"

namespace klv::walk {
namespace {

// ------------------------------------------------------------- the matcher

// One item of a sub-template; `ended` is set by the items that end it.
// (Inlined into each instantiation of the item loop; a group's steps are
// those of the same instantiation.)
template <bool Traced>
[[gnu::always_inline]] inline int16_t ScanItem(Walk &w, const KLV_Item_Str &item, KLV_Scan_Str *s,
                                               const char *in, bool &ended) {
    switch (item.Kind) {
        case ' ':
            return Took(w, ScanBlank(s, in));
        case '%':
            return Took(w, ScanVar(w, &item, s, in));
        case '{':
            return Traced ? ScanRepTraced(w, &item, s, in) : ScanRep(w, &item, s, in);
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
    for (;;) {
        const char c = *s->TemPos;
        if (!klv::IsPlainItem(c)) return false;
        ++s->TemPos;
        w.Spend(klv::detail::ReadCost(0));
        if (w.Exhausted()) return true;
        maxCol = std::max<int32_t>(maxCol, n);
        const KLV_Item_Str item{c, c, 1};
        const int16_t res = Took(w, c == ' ' ? KLVScanSpc(in + n) : ScanChr(&item, s, in + n));
        if (res != -1 && n + res <= room) {
            if (res == 0 && w.expect != nullptr) ExpectPlain(w, s->TemPos - 1, c, in + n);
            n += res;
        } else {
            if (w.expect != nullptr) ExpectPlain(w, s->TemPos - 1, c, in + n);
            s->Flags |= KLV_SKIP;
            return false;
        }
    }
}

// In skip mode the blanks and literals from s->TemPos on do nothing but
// cost their reading, and raise the column reached to `n`: passed over at
// once.  True when the work limit strikes among them (the walk stopped).
inline bool SkipPlain(Walk &w, KLV_Scan_Str *s, int32_t n, int32_t &maxCol) {
    constexpr int32_t kPlainCost = klv::detail::ReadCost(0);
    const int32_t room = std::max(w.work, 0) / kPlainCost;  // the items it may read
    int32_t plain = 0;
    while (plain <= room && klv::IsPlainItem(s->TemPos[plain])) ++plain;
    if (plain == 0) return false;
    if (plain > room) {
        w.Fail();
        return true;
    }
    s->TemPos += plain;
    w.Spend(kPlainCost * plain);
    maxCol = std::max<int32_t>(maxCol, n);
    return false;
}

// Matches the items of one sub-template, from s->TemPos to the "|", "}"
// or end that closes it.  The walk works in s itself: on the way out the
// flags are given back, and when a limit is broken every field is, except
// the column reached so far.  The instantiation that traces (Traced) reads
// every item one by one, so that each takes its step, and records the
// items it matches; the other has no trace in it at all.
template <bool Traced>
[[gnu::always_inline]] inline int16_t ScanItems(Walk &w, KLV_Scan_Str *s, const char *in) {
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
        if constexpr (!Traced) {
            if (Skipping(s) ? SkipPlain(w, s, n, maxCol) : MatchPlain(w, s, in, room, n, maxCol))
                break;
        }
        const char *const at = s->TemPos;
        w.Spend(ReadItem(&s->TemPos, &item));
        if constexpr (Traced) w.trace->Reading(at, in + n);
        if (w.Exhausted()) break;
        s->MaxCol = 0;
        const bool matching = !Skipping(s);
        if (w.expect != nullptr) w.item = at;
        [[maybe_unused]] int32_t step = -1;
        if constexpr (Traced)
            if (matching) step = TraceItem(w, at, item, in + n);
        const int16_t res = ScanItem<Traced>(w, item, s, in + n, ended);
        if (w.stop) break;
        // What could not go on here, for a walk that explains ("%" items
        // and groups tell their own).
        if (w.expect != nullptr && matching && item.Kind != '%' && item.Kind != '{' &&
            (res == -1 || n + res > room || (res == 0 && item.Kind == ' ')))
            ExpectPlain(w, at, item.Kind, in + n);
        if constexpr (Traced)
            if (matching) TraceTook(w, step, item.Kind, res != -1 && n + res <= room ? res : -1);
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

}  // namespace

int16_t ScanTem(Walk &w, KLV_Scan_Str *s, const char *in) { return ScanItems<false>(w, s, in); }

int16_t ScanTemTraced(Walk &w, KLV_Scan_Str *s, const char *in, char kind, int number) {
    const int32_t step = kind != 0 ? w.trace->Open(kind, s->TemPos, in, number) : -1;
    const int16_t r = ScanItems<true>(w, s, in);
    if (step >= 0 && !w.stop) w.trace->Close(step, r);
    return r;
}

namespace {

// Matches a whole template; a template that breaks a limit gives -1 and
// column 0.  A checked walk that fails where its furthest refusal was
// reports that refusal.
int16_t Match(Walk &w, KLV_Scan_Str &s, int16_t *col, const char *in) {
    int16_t r = ScanTem(w, &s, in);
    if (w.stop) {
        r = -1;
        s.MaxCol = 0;
    } else if (w.refusals != nullptr) {
        r = w.refusals->Report(r, s.MaxCol);
    }
    if (col != nullptr) *col = s.MaxCol;
    return r;
}

KLV_Scan_Str StartState(const char *tem, void *valbuf, unsigned char flags) {
    return KLV_Scan_Str{tem, static_cast<unsigned char *>(valbuf), 0, 0, '\0', flags};
}

}  // namespace
}  // namespace klv::walk

using namespace klv::walk;

extern "C" {

// One whole item, however long its digits run.
void KLVTemItem(const char **pos, KLV_Item_Str *item) {
    int64_t digits = 0;
    *pos = klv::detail::ReadItem(*pos, *item, digits, klv::detail::kAllDigits);
}

int16_t KLVScanTem(KLV_Scan_Str *s, const char *in) {
    Walk w(in);
    return ScanTem(w, s, in);
}

int16_t KLVScanChr(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in) {
    return ScanChr(item, s, in);
}

int16_t KLVScanProg(const void *prog, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                    const char *in) {
    return klv::ScanProgram(prog, exact, valbuf, bufsize, col, in);
}

}  // extern "C"

namespace klv {

namespace {

// A program with groups and leading literals (out of line, so that the
// dispatch below only jumps).
template <bool Checked, bool Counting>
[[gnu::noinline]] int16_t MatchLed(const unsigned char *prog, int16_t exact, void *valbuf,
                                   int16_t *col, const char *in) {
    if (MissesLead(prog, exact, static_cast<unsigned char *>(valbuf), col, in)) return -1;
    return MatchGroups<Checked, Counting>(prog, exact, valbuf, col, in);
}

using Matcher = int16_t (*)(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                            const char *in);

// The header flags that choose a program's matcher, and a bit beside them
// for an exact match.
constexpr unsigned kChoosing =
    detail::kFlat | detail::kLead | detail::kLeadGroup | detail::kUnlimited | detail::kChecked;
constexpr unsigned kExactly = 32;
static_assert((kChoosing & kExactly) == 0 && kChoosing < kExactly);

// A program with groups, checked or not, counting its work or not.
template <bool Checked, bool Counting>
constexpr Matcher GroupMatcher(bool led) {
    return led ? &MatchLed<Checked, Counting> : &MatchGroups<Checked, Counting>;
}
template <bool Checked>
constexpr Matcher GroupMatcher(bool counting, bool led) {
    return counting ? GroupMatcher<Checked, true>(led) : GroupMatcher<Checked, false>(led);
}

// The matcher for each combination of those flags, as ProgramEngine picks
// it, checked or not, exact or not.  Of the programs with groups, only
// those that can reach the work limit count their work.
constexpr std::array<Matcher, 2 * kExactly> MakeMatchers() {
    std::array<Matcher, 2 * kExactly> t{};
    for (unsigned i = 0; i < t.size(); ++i) {
        const unsigned flags = i & kChoosing;
        std::array<unsigned char, detail::kHeaderSize> header{};
        header[detail::kHdrFlags] = static_cast<unsigned char>(flags);
        const bool checked = (flags & detail::kChecked) != 0;
        const bool exact = (i & kExactly) != 0;
        const bool counting = (flags & detail::kUnlimited) == 0;
        switch (detail::ProgramEngine(header.data())) {
            case detail::Engine::quick:
                if (checked)
                    t[i] = exact ? &MatchQuick<true, true> : &MatchQuick<true, false>;
                else
                    t[i] = exact ? &MatchQuick<false, true> : &MatchQuick<false, false>;
                break;
            case detail::Engine::flat:
                t[i] = checked ? &MatchFlat<true> : &MatchFlat<false>;
                break;
            case detail::Engine::led:
            case detail::Engine::groups: {
                const bool led = detail::ProgramEngine(header.data()) == detail::Engine::led;
                t[i] = checked ? GroupMatcher<true>(counting, led)
                               : GroupMatcher<false>(counting, led);
                break;
            }
            default:
                break;
        }
    }
    return t;
}
constexpr std::array<Matcher, 2 *kExactly> kMatchers = MakeMatchers();

}  // namespace

int16_t MatchProgram(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                     const char *in) {
    const unsigned i = (prog[detail::kHdrFlags] & kChoosing) | (exact != 0 ? kExactly : 0);
    return kMatchers[i](prog, exact, valbuf, col, in);
}

int16_t ScanText(const char *tem, int16_t exact, void *valbuf, int16_t *col, const char *in,
                 bool checked) {
    klv::detail::Refusals refusals;
    Walk w(in, checked ? &refusals : nullptr);
    KLV_Scan_Str s = StartState(tem, valbuf, exact != 0 ? KLV_EXACT : 0);
    return Match(w, s, col, in);
}

// The layout is walked in skip mode, which reads no input and writes
// nothing; such a walk reads every item once, so the work limit strikes
// only where the compiler refuses the template as too long to read.
int16_t TextSize(const char *tem) {
    const char *const none = "";
    Walk w(none);
    KLV_Scan_Str s = StartState(tem, nullptr, KLV_SKIP);
    ScanTem(w, &s, none);
    return w.stop ? -1 : static_cast<int16_t>(w.reach);
}

int16_t ScanTextBuf(const char *tem, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                    const char *in, bool checked) {
    const int16_t size = TextSize(tem);
    if (size < 0 || size > bufsize) {
        if (col != nullptr) *col = 0;
        return -1;
    }
    return ScanText(tem, exact, valbuf, col, in, checked);
}

}  // namespace klv
