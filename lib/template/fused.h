// template/fused.h - the fused operations of the program matcher: a part of
// a program lowered, when the matcher reaches it, into one operation whose
// operands are decoded once (the records are not read again while it
// runs), and matched by one loop.  Internal to the library.
//
// Fused today: a counted repetition, lowered as template/lowered.h says:
// each repetition is its runs matched in place, the value converted into
// its slot one stride further on, the group's word and counter set as the
// walk sets them.
//
// Each fused operation gives what the program matcher gives for the same
// records (the result, the column reached, every byte written; in a
// checked program, the refusal kept at the column where the value began).
// They count no work: the matcher runs them only in a program that never
// reaches the work limit (kUnlimited), and only where no repetition
// around them tracks the bytes it writes.
#ifndef KLV_TEMPLATE_FUSED_H
#define KLV_TEMPLATE_FUSED_H

#include <cstdint>

#include "klv/detail/convert.hpp"
#include "template/lowered.h"

namespace klv::fused {

// What a match needs beside the operation's operands.
struct Context {
    const char *origin;          // the call's input, column 0
    const char *limit;           // column kMaxCount
    const char **reached;        // the column reached, raised
    unsigned char *values;       // the value buffer
    bool exact;                  // letters match only in the case written
    detail::Refusals *refusals;  // the furthest refusal (checked)
};

// The group opened by `open` (as LowerRepetition takes it) lowered and
// matched from `in`, with `result` what it gives; false (nothing done)
// when it is not lowered.  Out of line, so that the matcher's own frame
// stays as small as it was.
template <bool Checked>
bool Repeated(const unsigned char *open, int32_t shift, int32_t counter, const Context &cx,
              const char *in, int32_t &result);

}  // namespace klv::fused

#endif  // KLV_TEMPLATE_FUSED_H
