// fuzz_engines.h - the compile-time set of fuzz_engines: klv::Fixed
// templates, each matched under both rules, as rows of a table that the
// target picks from.  The parts of the table are written at build time by
// fuzz_engines_gen (see fuzz_engines.cpp).
#ifndef KLV_FUZZ_ENGINES_H
#define KLV_FUZZ_ENGINES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "klv/detail/engines.hpp"
#include "klv/detail/flat.hpp"
#include "klvlib.h"
#include "klvlib.hpp"

namespace klvfuzz {

// What one engine gave: the result (a length, -1, or for checked values
// KLV_RANGE or KLV_TRUNCATED) and the column; the bytes are in the area
// the caller passed.
struct Outcome {
    int16_t result;
    int16_t column;
};

// Matches `in` with one klv::Fixed template under one rules, and copies the
// match's layout bytes to `out` (room for at least the layout).
using FixedRun = Outcome (*)(const char *in, bool exact, unsigned char *out);

struct FixedEntry {
    std::string_view text;
    FixedRun c;        // klv::Rules::c
    FixedRun checked;  // klv::Rules::checked; null when those rules refuse the template
};

// The result a C matcher gives for what a match tells.
inline int16_t ResultOf(int16_t length, klv::Errc why) {
    if (length >= 0) return length;
    if (why == klv::Errc::value_out_of_range) return KLV_RANGE;
    if (why == klv::Errc::truncated) return KLV_TRUNCATED;
    return -1;
}

// A template without groups that counts no work is matched by the code
// made for it, as klv::Fixed makes it for the shortest ones and the
// command-line driver for its own templates, into `out` itself (its
// layout cleared first, as a match's is); every other through klv::Fixed.
template <klv::Literal Text, klv::Rules R>
Outcome RunFixed(const char *in, bool exact, unsigned char *out) {
    using F = klv::Fixed<Text, R>;
    namespace kd = klv::detail;
    if constexpr (kd::Unrollable(F::program.data()) &&
                  kd::ProgramEngine(F::program.data(), true) != kd::Engine::unrolled) {
        std::memset(out, 0, static_cast<std::size_t>(F::size));
        int16_t col = 0;
        const int16_t r = kd::MatchFlat<F::program, 0>(exact ? KLV_EXACT : 0, out, in, 0, &col);
        return {r, col};
    } else {
        const auto m = F::match(in, exact ? klv::Case::exact : klv::Case::any);
        const auto bytes = m.buffer();
        if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
        return {ResultOf(m.length(), m.error().code), m.column()};
    }
}

// The parts of the set, each built in a translation unit of its own.
inline constexpr int kFixedParts = 4;
std::span<const FixedEntry> FixedPart(int part);

}  // namespace klvfuzz

#endif  // KLV_FUZZ_ENGINES_H
