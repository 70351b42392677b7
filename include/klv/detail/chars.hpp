// klv/detail/chars.hpp - the character classes of KLVLIB: letters, digits
// and blanks, case folding, and the literal rule.  Only the 7-bit letters,
// digits, the space and the tab belong to a class; no byte above 0x7F
// does.  Part of the C++ interface; everything here is constexpr.
#ifndef KLV_DETAIL_CHARS_HPP
#define KLV_DETAIL_CHARS_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "klv/detail/core.hpp"

namespace klv::detail::inline KLV_CORE {

enum CharClass : unsigned char {
    kLetter = 0x01,
    kDigit = 0x02,
    kBlank = 0x04,
};

constexpr std::array<unsigned char, 256> MakeClassTable() {
    std::array<unsigned char, 256> t{};
    // (Filled through its data: cheap while the program compiles, where
    // every call of an accessor is evaluated.)
    unsigned char *const p = t.data();
    for (int c = 'A'; c <= 'Z'; ++c) p[c] = kLetter;
    for (int c = 'a'; c <= 'z'; ++c) p[c] = kLetter;
    for (int c = '0'; c <= '9'; ++c) p[c] = kDigit;
    p[static_cast<unsigned char>(' ')] = kBlank;
    p[static_cast<unsigned char>('\t')] = kBlank;
    return t;
}

inline constexpr std::array<unsigned char, 256> kClass = MakeClassTable();

constexpr bool Is(char c, unsigned char cls) {
    return (kClass[static_cast<unsigned char>(c)] & cls) != 0;
}
constexpr bool IsLetter(char c) { return Is(c, kLetter); }
constexpr bool IsDigit(char c) { return Is(c, kDigit); }
constexpr bool IsBlank(char c) { return Is(c, kBlank); }

// Case folding touches the 52 letters only.
constexpr char ToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char OtherCase(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// The literal `code` at the start of `in`: 1, or -1 when it is not there.
// A letter matches in either case unless the match is exact.
constexpr int16_t MatchLiteral(char code, const char *in, bool exact) {
    // The input's terminator is never a literal: nothing is read past it.
    if (*in == '\0') return -1;
    if (*in == code) return 1;
    if (exact) return -1;
    return IsLetter(code) && *in == OtherCase(code) ? 1 : -1;
}

// Scanners count consumed characters in a signed 16-bit result, so none
// reads further than this many characters: a longer run ends there as if
// the next character did not belong to it.  The count can never wrap into
// -1 and the caller's next position stays inside the input.  The item
// reader reads a count's digits the same way.
inline constexpr int kMaxCount = 32767;

}  // namespace klv::detail::inline KLV_CORE

#endif  // KLV_DETAIL_CHARS_HPP
