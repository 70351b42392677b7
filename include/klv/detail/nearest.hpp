// klv/detail/nearest.hpp - a checked float in one scan: the text that the
// float scanner (KLVScanFlt) takes, read once, and the nearest float to
// it.  Part of the C++ interface.
//
// The text is the float scanner's, character for character: an optional
// "+" or "-", at least one digit, an optional "." and the digits after it,
// and an optional "E" or "e" with an optional sign and its digits (all of
// them; an "E" without digits is the exponent 0), no further than column
// kMaxCount, where the input looks as if it ended.
//
// The value is the nearest float to that decimal text (ties to the even
// one), or out of range: beyond the largest float, or not zero and
// rounding to zero; std::from_chars gives the same on the same text.
//
// How.  The scan keeps the leading digits as an integer w (at most 19
// significant ones) and the power of ten e that scales them.  When w is
// at most 2^53 and e within 22 of zero (after moving whole powers of ten
// from e into w while w stays that small), w and 10^|e| are exact
// doubles, so w * 10^e (or w / 10^-e) is the double nearest to the text,
// and it lies in the normal float range.  Rounding that double to float
// gives the nearest float to the text, unless the double lies exactly
// halfway between two floats: no halfway point lies between the text's
// value and its nearest double, so both round the same way.  A zero is a
// zero of its sign.  Every other text goes to std::from_chars: w above
// 2^53 (17 significant digits or more, so every text whose digits w could
// not keep), a larger exponent, a double that falls halfway.
#ifndef KLV_DETAIL_NEAREST_HPP
#define KLV_DETAIL_NEAREST_HPP

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "klv/detail/chars.hpp"

namespace klv::detail {

// The nearest float to the decimal text that the float scanner took, the
// `taken` characters at `in`, into `value`; false (value untouched) when
// std::from_chars reports it out of range: beyond the largest float, or a
// nonzero value that rounds to 0.  from_chars takes no leading sign,
// which the scanner takes: the sign is applied after ("-0" stays a
// negative zero).  An "E" without exponent digits, which the scanner takes
// as the exponent 0, from_chars leaves unread: the same value.  from_chars
// reads only those characters and allocates nothing, however many digits
// they hold (libstdc++ converts floats without the heap).
inline bool NearestFloat(const char *in, int16_t taken, float &value) {
    const bool sign = in[0] == '-' || in[0] == '+';
    float f = 0;
    const std::from_chars_result res =
        std::from_chars(in + (sign ? 1 : 0), in + taken, f, std::chars_format::general);
    if (res.ec != std::errc{}) return false;
    value = in[0] == '-' ? -f : f;
    return true;
}

// What ScanNearest found: the length of the text (-1 when no number
// begins at the input), and whether its value is out of range.
struct NearestScan {
    int16_t end;
    bool outOfRange;
};

// Digits join w while it is below kKeepBelow, so that it stays below 10^19 <
// 2^64; any digit past those leaves w above 2^53, which only
// std::from_chars converts, and the scan only counts it.
inline constexpr uint64_t kKeepBelow = 1'000'000'000'000'000'000ULL;
inline constexpr uint64_t kExactInDouble = 1ULL << 53;
inline constexpr int kExactPowers = 22;  // 10^22 is the last exact double power
// An exponent's digits past this value change nothing: the value is then
// out of range or zero whatever the digits before it.
inline constexpr int32_t kExponentCap = 100'000'000;

inline constexpr std::array<double, kExactPowers + 1> kPowersOfTen{
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// w * 10^e as the nearest double, rounded to float, into `value`; false
// when that cannot be done exactly (the caller asks std::from_chars).
inline bool QuickNearest(uint64_t w, int32_t e, float &value) {
    if (w > kExactInDouble) return false;
    // Whole powers of ten past the exact ones go into w while it stays
    // exact ("1E30" is 10^8 * 10^22).
    while (e > kExactPowers && w <= kExactInDouble / 10) {
        w *= 10;
        --e;
    }
    if (e > kExactPowers || e < -kExactPowers) return false;
    const double x = static_cast<double>(w);
    const double d = e < 0 ? x / kPowersOfTen[static_cast<std::size_t>(-e)]
                           : x * kPowersOfTen[static_cast<std::size_t>(e)];
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    // d lies between 10^-22 and 2^53 * 10^22, normal floats all: the 29 low
    // bits of its significand are what float rounding drops, and these
    // bits hold a halfway point exactly when they are 1 and 28 zeros.
    constexpr uint64_t kDropped = (1ULL << 29) - 1;
    constexpr uint64_t kHalfway = 1ULL << 28;
    if ((bits & kDropped) == kHalfway) return false;
    value = static_cast<float>(d);
    return true;
}

// The float scanner's text at `in` and the nearest float to it, into
// `value` when the text is a number within range (value untouched
// otherwise).
// The float scanner's text at `in` and the nearest float to it, into
// `value` when the text is a number within range (value untouched
// otherwise).
inline NearestScan ScanNearest(const char *in, float &value) {
    int pos = in[0] == '+' || in[0] == '-' ? 1 : 0;
    if (!IsDigit(in[pos])) return {-1, false};
    uint64_t w = 0;  // the digits, while it is below kKeepBelow
    int32_t e = 0;   // the power of ten that scales w
    unsigned d = 0;
    for (; pos < kMaxCount && (d = static_cast<unsigned char>(in[pos]) - unsigned{'0'}) < 10;
         ++pos) {
        if (w < kKeepBelow)
            w = w * 10 + d;
        else
            ++e;
    }
    if (pos < kMaxCount && in[pos] == '.') {
        ++pos;
        for (; pos < kMaxCount && (d = static_cast<unsigned char>(in[pos]) - unsigned{'0'}) < 10;
             ++pos) {
            if (w < kKeepBelow) {
                w = w * 10 + d;
                --e;
            }
        }
    }
    if (pos < kMaxCount && (in[pos] == 'E' || in[pos] == 'e')) {
        ++pos;
        const bool negative = pos < kMaxCount && in[pos] == '-';
        if (pos < kMaxCount && (in[pos] == '+' || in[pos] == '-')) ++pos;
        int32_t exponent = 0;
        for (; pos < kMaxCount && (d = static_cast<unsigned char>(in[pos]) - unsigned{'0'}) < 10;
             ++pos)
            if (exponent < kExponentCap) exponent = exponent * 10 + static_cast<int32_t>(d);
        e += negative ? -exponent : exponent;
    }
    const auto end = static_cast<int16_t>(pos);
    float f = 0;
    if (w == 0 || QuickNearest(w, e, f)) {
        value = in[0] == '-' ? -f : f;
        return {end, false};
    }
    return {end, !NearestFloat(in, end, value)};
}

}  // namespace klv::detail

#endif  // KLV_DETAIL_NEAREST_HPP
