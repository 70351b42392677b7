// template/fused.cpp - the fused operations of the program matcher (see
// fused.h): the loop of a lowered counted repetition.
#include "template/fused.h"

#include <algorithm>
#include <cstring>

#include "common/scanning.h"
#include "klv/detail/program.hpp"
#include "klv/detail/scan.hpp"

namespace klv::fused {
namespace {

namespace kd = klv::detail;
using Record = const unsigned char *;

// A run matched from p on, as the program matcher matches its items one by
// one (no item may end beyond `limit`); p is left where the run ended or
// where its item failed.
[[gnu::always_inline]] inline bool MatchRun(const Plain &run, const char *&p, const char *limit,
                                            bool exact) {
    for (int i = 0; i < run.count; ++i) {
        if (((run.blanks >> i) & 1u) != 0) {
            if (!IsBlank(*p)) continue;
            const int32_t n = kd::ScanBlanks(p);
            if (n > limit - p) return false;
            p += n;
        } else {
            if (kd::MatchLiteral(run.lit[static_cast<std::size_t>(i)], p, exact) < 0 || p == limit)
                return false;
            ++p;
        }
    }
    return true;
}

// An optional blank, as the program matcher matches a blank item: false
// when the blanks would end beyond `limit`.  `present`: kBlank when the
// item is there, 0 when not (one test for both).
[[gnu::always_inline]] inline bool Blanks(unsigned char present, const char *&p,
                                          const char *limit) {
    if (!kd::Is(*p, present)) return true;
    const int32_t n = kd::ScanBlanks(p);
    if (n > limit - p) return false;
    p += n;
    return true;
}

// The runs of the separated shape: `sep` the literal and `other` the
// other case it matches in (itself in an exact match, or for a byte that
// is no letter).
struct Separator {
    unsigned char lead, trail, after;  // kBlank or 0
    char sep, other;
};
constexpr unsigned char BlankIf(bool present) { return present ? kd::kBlank : 0; }

Separator SeparatorOf(const Plain &before, const Plain &after, bool exact) {
    const bool lead = before.count > 0 && (before.blanks & 1u) != 0;
    const int lit = lead ? 1 : 0;
    const char sep = before.lit[static_cast<std::size_t>(lit)];
    return {BlankIf(lead), BlankIf(before.count > lit + 1), BlankIf(after.count == 1), sep,
            exact || !IsLetter(sep) ? sep : OtherCase(sep)};
}

[[gnu::always_inline]] inline bool MatchBefore(const Separator &s, unsigned char lead,
                                               const char *&p, const char *limit) {
    if (!Blanks(lead, p, limit)) return false;
    // (The separator is never the input's terminator: no literal is NUL.)
    if ((*p != s.sep && *p != s.other) || p == limit) return false;
    ++p;
    return Blanks(s.trail, p, limit);
}

// The loop of a lowered repetition whose value is of row R.  Each
// repetition sets its word to 0, then matches; one that matches sets its
// word to 1 and the next one starts where it ended, one stride further on.
// The first that fails clears its area and, as every later one would fail
// the same way (the group has kKept), the later ones' words and areas; the
// counter ends as the number that matched.  (A number always takes input,
// so no repetition that matches leaves the next where it began.)
template <bool Checked, std::size_t R, bool Sep>
[[gnu::always_inline]] inline int32_t Loop(const Repetition &rep, const Context &cx, const char *in,
                                           int32_t counter) {
    constexpr kd::Conversion conv = kd::kConversions[R];
    const char *const limit = cx.limit;
    unsigned char *const values = cx.values;
    const int32_t len = rep.len;
    const int32_t stride = kd::RepetitionStride(len);
    const int32_t slot = rep.slot;
    unsigned char *const first = values + counter + kd::kWordSize;  // the first one's word
    unsigned char *const end = first + static_cast<std::ptrdiff_t>(stride) * rep.times;
    const Separator sep = SeparatorOf(rep.before, rep.after, cx.exact);
    // A repetition that ends with blanks stops before a byte that is no
    // blank, so the leading blank of the next one would take nothing: it is
    // left out after the first.  (Blanks that stop at kMaxCount characters
    // leave the next one at the column limit, where the separator fails
    // as the blank would.)
    unsigned char lead = sep.lead;
    const unsigned char leadLater = sep.after != 0 ? 0 : sep.lead;
    const char *p = in;        // where the next repetition starts
    const char *q = in;        // where it stands
    unsigned char *w = first;  // its word
    for (; w != end; w += stride) {
        q = p;
        if (!(Sep ? MatchBefore(sep, lead, q, limit) : MatchRun(rep.before, q, limit, cx.exact)))
            break;
        lead = leadLater;
        kd::Refused why;
        const int16_t res = kd::ConvertInto<Checked>(conv, rep.width, w + slot, q, why);
        if constexpr (Checked)
            if (why.why != kd::Refusal::none)
                cx.refusals->Keep(static_cast<int32_t>(q - cx.origin), why.why);
        if (res == -1 || res > limit - q) break;
        q += res;
        if (!(Sep ? Blanks(sep.after, q, limit) : MatchRun(rep.after, q, limit, cx.exact))) break;
        w[0] = 1;  // the word: the first alternative taken
        w[1] = 0;
        p = q;
    }
    const auto matched = static_cast<int32_t>((w - first) / stride);
    if (w != end) {
        // The one that failed: its word and area cleared, and the later ones.
        std::memset(w, 0, static_cast<std::size_t>(len));
        const auto word = static_cast<int32_t>(w - values);
        kd::ClearLaterRepetitions(
            word, len, rep.times - matched - 1, [values](int32_t from, int32_t to) {
                std::memset(values + from, 0, static_cast<std::size_t>(to - from));
            });
    }
    Store16(values + counter, static_cast<int16_t>(matched));
    *cx.reached = std::max(*cx.reached, q);
    if (rep.required && matched == 0) return -1;
    return static_cast<int32_t>(p - in);
}

// The lowered repetition `rep`, its counter at `counter`, from `in`: what
// the group gives (the input its repetitions took, or -1).
template <bool Checked>
int32_t Repeat(const Repetition &rep, const Context &cx, const char *in, int32_t counter) {
    return kd::WithRow(rep.row, [&](auto r) -> int32_t {
        if constexpr (Fusable(kd::kConversions[r])) {
            if (rep.separated) return Loop<Checked, r, true>(rep, cx, in, counter);
            return Loop<Checked, r, false>(rep, cx, in, counter);
        } else
            return -1;  // never lowered
    });
}

}  // namespace

template <bool Checked>
bool Repeated(Record open, int32_t shift, int32_t counter, const Context &cx, const char *in,
              int32_t &result) {
    Repetition rep;
    if (!LowerRepetition(open, shift, counter, rep)) return false;
    result = Repeat<Checked>(rep, cx, in, counter);
    return true;
}

template bool Repeated<false>(Record, int32_t, int32_t, const Context &, const char *, int32_t &);
template bool Repeated<true>(Record, int32_t, int32_t, const Context &, const char *, int32_t &);

}  // namespace klv::fused
