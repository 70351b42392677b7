// template/match_flat.h - programs and templates without groups, matched item
// after item in one loop, and the quick refusal of an input that misses a program's
// leading literals.  Internal to the library.
#ifndef KLV_TEMPLATE_MATCH_FLAT_H
#define KLV_TEMPLATE_MATCH_FLAT_H

#include <cstdint>

namespace klv {

// A program whose header has kFlat, matched as the walk matches its items:
// the result, the column and the bytes written are the walk's.  Checked:
// the program has kChecked, and the walk is the one of the checked mode.
template <bool Checked>
int16_t MatchFlat(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                  const char *in);

// A program without groups whose walk can never reach the work limit
// (kUnlimited), matched exactly (`Exact`: exact is not 0) or not: what
// MatchFlat gives on it.
template <bool Checked, bool Exact>
int16_t MatchQuick(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                   const char *in);

// KLVScan on the text of a template that holds no group ("{" or "["), read
// and laid out item by item as the same loop matches it; `Counted` unless
// no walk of it can reach the work limit (see FlatSpendAtMost).
template <bool Counted>
int16_t ScanFlatText(const char *tem, int16_t exact, void *valbuf, int16_t *col, const char *in);

// A program with kLead or kLeadGroup whose input misses every leading
// literal: true, with the column and the bytes set as the walk leaves them
// when it fails there; false (nothing written) when the input holds one.
bool MissesLead(const unsigned char *prog, int16_t exact, unsigned char *valbuf, int16_t *col,
                const char *in);

}  // namespace klv

#endif  // KLV_TEMPLATE_MATCH_FLAT_H
