// klv/detail/flat.hpp - a template without groups, matched by code made for
// it while the program compiles.
#ifndef KLV_DETAIL_FLAT_HPP
#define KLV_DETAIL_FLAT_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "klv/detail/convert.hpp"
#include "klv/detail/core.hpp"
#include "klv/detail/engines.hpp"
#include "klv/detail/fields.hpp"
#include "klv/detail/program.hpp"
#include "klv/detail/scan.hpp"
#include "klvlib.h"

namespace klv {

namespace detail::inline KLV_CORE {

// A template without groups, matched by code made for it while the
// program compiles: item I of `Prog` from input column n on.  Blanks, the
// end and conversions run the library's own steps inline (klv/scan.hpp,
// klv/convert.hpp), each slot at the offset the program gives it, and a
// literal the literal rule (klv/chars.hpp).  An item that fails ends the
// match with -1: the items after it would be walked in skip mode, where
// they read and write nothing, so the column stays where the failing item
// began.
//
// `Checked` (by default as `Prog` was compiled: with KLV_CHECKED or not)
// runs the conversion step in its checked mode: a conversion that refuses
// its value is the item that fails, and the match gives why, KLV_RANGE or
// KLV_TRUNCATED, instead of -1 (what KLVScanProg gives on that program),
// with the column where the value began.  Unchecked, it gives what
// KLVScanProg gives on an unchecked program.
template <const auto &Prog, uint32_t I, bool Checked = CheckedProgram(Prog.data())>
[[gnu::always_inline]] inline int16_t MatchFlat(unsigned char flags, unsigned char *values,
                                                const char *in, int32_t n, int16_t *col) noexcept {
    constexpr Item it = ItemAt(Prog.data(), I);
    constexpr int row = it.kind == '%' ? kConversionIndex[static_cast<unsigned char>(it.code)] : -1;
    if constexpr (it.kind == '|' || it.kind == '}') {
        *col = static_cast<int16_t>(n);
        return static_cast<int16_t>(n);
    } else if constexpr (it.kind == '\0') {
        *col = static_cast<int16_t>(n);
        return ScanEndOf(in + n) < 0 ? -1 : static_cast<int16_t>(n);
    } else {
        int16_t r = 0;
        Refused why;
        if constexpr (it.kind == ' ') {
            r = ScanBlanks(in + n);
        } else if constexpr (row >= 0) {
            constexpr Conversion conv = kConversions[static_cast<std::size_t>(row)];
            if constexpr (!Steers(conv)) {
                constexpr int32_t at = conv.aligned ? AlignUp(it.offset) : it.offset;
                if constexpr (SlotMove(conv, it.count) == 0)
                    r = Convert<Checked>(conv, it.count, nullptr, in + n, why);
                else
                    r = Convert<Checked>(conv, it.count, values + at, in + n, why);
            }
        } else {
            r = MatchLiteral(it.code, in + n, (flags & KLV_EXACT) != 0);
        }
        // An item that fails, or would end beyond column kMaxCount, ends it.
        if (r < 0 || n + r > kMaxCount) {
            *col = static_cast<int16_t>(n);
            if constexpr (Checked)
                if (why.why != Refusal::none) return static_cast<int16_t>(why.why);
            return -1;
        }
        return MatchFlat<Prog, I + 1, Checked>(flags, values, in, n + r, col);
    }
}

}  // namespace detail::inline KLV_CORE

}  // namespace klv

#endif  // KLV_DETAIL_FLAT_HPP
