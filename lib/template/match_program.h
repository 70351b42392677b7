// template/match_program.h - programs with groups, matched a sub-template at
// a time with what a walk in skip mode would walk jumped over.  Internal to
// the library.
#ifndef KLV_TEMPLATE_MATCH_PROGRAM_H
#define KLV_TEMPLATE_MATCH_PROGRAM_H

#include <cstdint>

namespace klv {

// A program that the compiler wrote, whose layout fits `valbuf`, matched
// as the walk of its template matches: the result, the column, the bytes
// written and the item where the work limit strikes are the walk's.
// Checked: the program has kChecked, and the walk is the one of the
// checked mode.  Counting: the program lacks kUnlimited, so the match counts
// its work and stops where the work limit strikes; a program that has it
// never reaches the limit, and is matched counting nothing.
template <bool Checked, bool Counting>
int16_t MatchGroups(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                    const char *in);

// For tests: the work that a counting match of the program spends on `in`
// (whatever its flags say), -1 when the work limit strikes.
int32_t CountedWork(const unsigned char *prog, int16_t exact, void *valbuf, const char *in);

}  // namespace klv

#endif  // KLV_TEMPLATE_MATCH_PROGRAM_H
