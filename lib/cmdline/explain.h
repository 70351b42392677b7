// cmdline/explain.h - why the driver refused a switch name or value: what
// the switch tables would have taken there (KLVExplainCmd, and the line
// that KLVParseOpt with KLV_EXPLAIN adds to its report).  Internal to the
// library.
#ifndef KLV_CMDLINE_EXPLAIN_H
#define KLV_CMDLINE_EXPLAIN_H

#include <cstdint>
#include <span>

#include "klvlib.h"

namespace klv::cmd {

// The value buffers the driver matches the switch templates into: a
// template whose layout does not fit its buffer never matches.
inline constexpr int16_t kValueBuffer = 20;   // each value template
inline constexpr int16_t kNameBuffer = 130;   // the names, and the driver's punctuation

// A switch name is explained against every name; a value against the
// value forms of one switch.
inline constexpr int kNames = -1;

// What the explanation found: how many things, the line's column they
// were expected at, and the index of the "did you mean" keyword or -1.
struct Why {
    int16_t count = 0;
    int16_t at = 0;
    int16_t mean = -1;
};

// The things that the templates of switch `sw` (kNames: the names of all
// the switches) would have taken at `column` of `line`, into exp (the
// first `room`), and the line that says them into text (`size` bytes).
Why ExplainAt(const char *line, int16_t column, std::span<const KLV_SwchDet_Str> switches, int sw,
              int16_t options, KLV_CmdExpect_Str *exp, int16_t room, char *text, int16_t size);

}  // namespace klv::cmd

#endif  // KLV_CMDLINE_EXPLAIN_H
