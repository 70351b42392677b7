// template/fused.h - the fused operations of the program matcher: a part of
// a program lowered, when the matcher reaches it, into one operation whose
// operands are decoded once (the records are not read again while it
// runs), and matched by one loop.  Internal to the library.
//
// Lowered today: a counted repetition ("{63* , %d }") whose one
// alternative is a run of blanks and literals, one conversion of a number
// ("%d", "%i", "%h", "%o", "%l" or "%f") and a run of blanks and literals:
// each repetition is the runs matched in place, the value converted into its slot one stride further on, the
// group's word and counter set as the walk sets them.
//
// Each fused operation gives what the program matcher gives for the same
// records (the result, the column reached, every byte written; in a
// checked program, the refusal kept at the column where the value began).
// They count no work: the matcher runs them only in a program that never
// reaches the work limit (kUnlimited), and only where no repetition
// around them tracks the bytes it writes.
#ifndef KLV_TEMPLATE_FUSED_H
#define KLV_TEMPLATE_FUSED_H

#include <array>
#include <cstdint>

#include "klv/detail/convert.hpp"

namespace klv::fused {

// The most blanks and literals on each side of the value.
inline constexpr int kMostPlain = 8;

// A run of blanks and literals, matched in place: item i a blank when bit
// i of `blanks` is set, else the literal lit[i].
struct Plain {
    std::array<char, kMostPlain> lit{};
    uint32_t blanks = 0;
    int count = 0;
};

// A counted repetition, lowered: its operands as the records hold them,
// the offsets counted from the repetition's group word.
struct Repetition {
    Plain before, after;
    // The commonest shape, matched without a loop over the runs: before
    // the value an optional blank, one literal, an optional blank; after
    // it an optional blank or nothing.
    bool separated = false;
    int row = -1;          // the conversion's row in kConversions
    int16_t width = 0;     // the conversion item's count
    int32_t slot = 0;      // where its slot starts, from the word
    int32_t len = 0;       // the bytes from the word to the end of the repetition
    int16_t times = 0;     // the repetitions
    bool required = false; // "+": the group fails when none matches
};

// The one rule that lowers a repetition: the counted "*" or "+" group
// opened by the record `open`, its counter at `counter`, in a match whose
// value offsets stand `shift` bytes beyond the records' (the repetitions
// around it).  True, with `rep` filled, when the group has kKept and its
// body is of the shape above.
bool LowerRepetition(const unsigned char *open, int32_t shift, int32_t counter, Repetition &rep);

// What a match needs beside the operation's operands.
struct Context {
    const char *origin;          // the call's input, column 0
    const char *limit;           // column kMaxCount
    const char **reached;        // the column reached, raised
    unsigned char *values;       // the value buffer
    bool exact;                  // letters match only in the case written
    detail::Refusals *refusals;  // the furthest refusal (checked)
};

// The lowered repetition `rep`, its counter at `counter`, from `in`: what
// the group gives (the input its repetitions took, or -1).
template <bool Checked>
int32_t Repeat(const Repetition &rep, const Context &cx, const char *in, int32_t counter);

// The group opened by `open` (as LowerRepetition takes it) lowered and
// matched from `in`, with `result` what it gives; false (nothing done)
// when it is not lowered.  Out of line, so that the matcher's own frame
// stays as small as it was.
template <bool Checked>
bool Repeated(const unsigned char *open, int32_t shift, int32_t counter, const Context &cx,
              const char *in, int32_t &result);

}  // namespace klv::fused

#endif  // KLV_TEMPLATE_FUSED_H
