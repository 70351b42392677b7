// common/scanning.h - internal helpers shared by the library's modules: character
// classes and little-endian byte stores.  Not installed.
#ifndef KLV_COMMON_SCANNING_H
#define KLV_COMMON_SCANNING_H

#include <array>
#include <cstdint>
#include <cstring>

#include "klv/detail/chars.hpp"
#include "klv/detail/program.hpp"
#include "klv/detail/scan.hpp"

namespace klv {

// Character classes, case folding and the longest run a scanner reads
// come from the installed klv/chars.hpp, which the template compiler uses
// too.
using detail::IsBlank;
using detail::IsDigit;
using detail::IsLetter;
using detail::kMaxCount;
using detail::OtherCase;
using detail::ToUpper;

// The writer of a terminated field comes from the installed klv/scan.hpp,
// whose quoted-string scanner writes one too.
using detail::TermField;

// Templates: the nesting limit and the plain items come from the
// installed klv/program.hpp.
using detail::IsPlainItem;
using detail::kMaxGroupDepth;

// Little-endian stores and loads, byte by byte: value-buffer slots are
// even-aligned from the buffer's start, not in memory.
inline void Store16(unsigned char *p, int16_t v) {
    auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>(u >> 8);
}
inline void Store32(unsigned char *p, uint32_t u) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
}
inline int16_t Load16(const unsigned char *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace klv

#endif  // KLV_COMMON_SCANNING_H
