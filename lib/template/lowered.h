// template/lowered.h - the lowered form of a part of a program, and the
// one rule that lowers it: the operands of a fused operation of the
// program matcher (template/fused.h), decoded once from the records where
// the match reaches them.  Internal to the library.
//
// Lowered today: a counted "*" or "+" repetition ("{63* , %d }") that has
// kKept and whose one alternative is a run of blanks and literals, one
// conversion of a number ("%d", "%i", "%h", "%o", "%l" or "%f") and a run
// of blanks and literals.  Nothing of it is stored in the program: a
// program of any version the library reads is lowered the same way.
#ifndef KLV_TEMPLATE_LOWERED_H
#define KLV_TEMPLATE_LOWERED_H

#include <array>
#include <cstdint>

#include "klv/detail/program.hpp"

namespace klv::fused {

// The most blanks and literals on each side of the value.
inline constexpr int kMostPlain = 8;

// The rows whose value a lowered repetition converts: the numbers, each a
// slot of fixed size.
constexpr bool Fusable(const detail::Conversion &conv) {
    return conv.action == detail::Action::Number || conv.action == detail::Action::Long ||
           conv.action == detail::Action::Float;
}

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
    int row = -1;           // the conversion's row in kConversions
    int16_t width = 0;      // the conversion item's count
    int32_t slot = 0;       // where its slot starts, from the word
    int32_t len = 0;        // the bytes from the word to the end of the repetition
    int16_t times = 0;      // the repetitions
    bool required = false;  // "+": the group fails when none matches
};

// What LowerRepetition asks first, inline, so that a group that cannot
// be lowered costs the matcher two tests: the opener has kKept and its
// body one alternative.
inline bool MayLower(const unsigned char *open) {
    const unsigned char *const body = open + detail::kItemSize;
    return (open[detail::kItFlags] & detail::kKept) != 0 &&
           body[detail::Get32(body + detail::kItEnd) * detail::kItemSize + detail::kItKind] == '}';
}

// The one rule that lowers a repetition: the counted "*" or "+" group
// opened by the record `open`, its counter at `counter`, in a match whose
// value offsets stand `shift` bytes beyond the records' (the repetitions
// around it).  True, with `rep` filled, when the group has kKept and its
// body is of the shape that this file's head describes.
bool LowerRepetition(const unsigned char *open, int32_t shift, int32_t counter, Repetition &rep);

}  // namespace klv::fused

#endif  // KLV_TEMPLATE_LOWERED_H
