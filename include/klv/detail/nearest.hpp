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
// value and its nearest double, so both round the same way.  Otherwise,
// with e from -56 to 38 and a normal float as the result, w times a
// 64-bit significand of 10^e gives the value to within a few units of its
// 64th bit, which tells the rounding unless the value lies that near
// halfway.  A zero is a zero of its sign.  Every other text goes to
// std::from_chars: subnormal results, results near or past the largest
// float, larger exponents, values too near halfway.
#ifndef KLV_DETAIL_NEAREST_HPP
#define KLV_DETAIL_NEAREST_HPP

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "klv/detail/chars.hpp"
#include "klv/detail/core.hpp"

namespace klv::detail::inline KLV_CORE {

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

// 10^e for e from kProductLow to kProductHigh as a 64-bit significand m
// (its top bit set), rounded to the nearest (ties to even):
// 10^e ~ m * 2^(FloorLog2OfTen(e) - 63).  Beyond these exponents no w
// below 10^19 gives a normal float.
inline constexpr int kProductLow = -56;
inline constexpr int kProductHigh = 38;
inline constexpr std::array<uint64_t, kProductHigh - kProductLow + 1> kTenSignificands{
    0xFB158592BE068D2F, 0x9CED737BB6C4183D, 0xC428D05AA4751E4D, 0xF53304714D9265E0,
    0x993FE2C6D07B7FAC, 0xBF8FDB78849A5F97, 0xEF73D256A5C0F77D, 0x95A8637627989AAE,
    0xBB127C53B17EC159, 0xE9D71B689DDE71B0, 0x9226712162AB070E, 0xB6B00D69BB55C8D1,
    0xE45C10C42A2B3B06, 0x8EB98A7A9A5B04E3, 0xB267ED1940F1C61C, 0xDF01E85F912E37A3,
    0x8B61313BBABCE2C6, 0xAE397D8AA96C1B78, 0xD9C7DCED53C72256, 0x881CEA14545C7575,
    0xAA242499697392D3, 0xD4AD2DBFC3D07788, 0x84EC3C97DA624AB5, 0xA6274BBDD0FADD62,
    0xCFB11EAD453994BA, 0x81CEB32C4B43FCF5, 0xA2425FF75E14FC32, 0xCAD2F7F5359A3B3E,
    0xFD87B5F28300CA0E, 0x9E74D1B791E07E48, 0xC612062576589DDB, 0xF79687AED3EEC551,
    0x9ABE14CD44753B53, 0xC16D9A0095928A27, 0xF1C90080BAF72CB1, 0x971DA05074DA7BEF,
    0xBCE5086492111AEB, 0xEC1E4A7DB69561A5, 0x9392EE8E921D5D07, 0xB877AA3236A4B449,
    0xE69594BEC44DE15B, 0x901D7CF73AB0ACD9, 0xB424DC35095CD80F, 0xE12E13424BB40E13,
    0x8CBCCC096F5088CC, 0xAFEBFF0BCB24AAFF, 0xDBE6FECEBDEDD5BF, 0x89705F4136B4A597,
    0xABCC77118461CEFD, 0xD6BF94D5E57A42BC, 0x8637BD05AF6C69B6, 0xA7C5AC471B478423,
    0xD1B71758E219652C, 0x83126E978D4FDF3B, 0xA3D70A3D70A3D70A, 0xCCCCCCCCCCCCCCCD,
    0x8000000000000000, 0xA000000000000000, 0xC800000000000000, 0xFA00000000000000,
    0x9C40000000000000, 0xC350000000000000, 0xF424000000000000, 0x9896800000000000,
    0xBEBC200000000000, 0xEE6B280000000000, 0x9502F90000000000, 0xBA43B74000000000,
    0xE8D4A51000000000, 0x9184E72A00000000, 0xB5E620F480000000, 0xE35FA931A0000000,
    0x8E1BC9BF04000000, 0xB1A2BC2EC5000000, 0xDE0B6B3A76400000, 0x8AC7230489E80000,
    0xAD78EBC5AC620000, 0xD8D726B7177A8000, 0x878678326EAC9000, 0xA968163F0A57B400,
    0xD3C21BCECCEDA100, 0x84595161401484A0, 0xA56FA5B99019A5C8, 0xCECB8F27F4200F3A,
    0x813F3978F8940984, 0xA18F07D736B90BE5, 0xC9F2C9CD04674EDF, 0xFC6F7C4045812296,
    0x9DC5ADA82B70B59E, 0xC5371912364CE305, 0xF684DF56C3E01BC7, 0x9A130B963A6C115C,
    0xC097CE7BC90715B3, 0xF0BDC21ABB48DB20, 0x96769950B50D88F4};

// floor(e * log2(10)) for e within 1,000 of zero.
constexpr int FloorLog2OfTen(int e) { return (e * 217706) >> 16; }

struct Wide {
    uint64_t high, low;
};

constexpr Wide Multiply(uint64_t a, uint64_t b) {
    constexpr uint64_t kHalf = 0xFFFFFFFFu;
    const uint64_t aLow = a & kHalf, aHigh = a >> 32, bLow = b & kHalf, bHigh = b >> 32;
    const uint64_t low = aLow * bLow, mid1 = aLow * bHigh, mid2 = aHigh * bLow;
    const uint64_t middle = (low >> 32) + (mid1 & kHalf) + (mid2 & kHalf);
    return {aHigh * bHigh + (mid1 >> 32) + (mid2 >> 32) + (middle >> 32),
            (middle << 32) | (low & kHalf)};
}

// w * 10^e (w not 0; the leading digits of the text, which may go on: then
// the value lies below (w + 1) * 10^e) rounded to a normal float, into
// `value`; false when the result is not a normal float or lies too near
// halfway between two floats to tell (the caller asks std::from_chars).
//
// The product of w, shifted up to its top bit, and the significand of
// 10^e is exact in 128 bits; its top 64 bits h then stand for the value,
// h * 2^k, within 1 of h from the rounding of 10^e's significand, below 1
// from the bits cut, and below 19 from the digits past w (w is at least
// 10^18 when they were cut).  The float keeps the top 24 bits of h; the 40
// below them tell the rounding, unless they lie within that error of
// halfway.
inline bool ProductNearest(uint64_t w, int32_t e, float &value) {
    if (e < kProductLow || e > kProductHigh) return false;
    const int shift = std::countl_zero(w);
    const Wide p =
        Multiply(w << shift, kTenSignificands[static_cast<std::size_t>(e - kProductLow)]);
    uint64_t h = p.high;
    int binary = FloorLog2OfTen(e) - shift + 64;  // the value lies in [2^binary, 2^(binary + 1))
    if ((h >> 63) == 0) {
        h = (h << 1) | (p.low >> 63);
        --binary;
    }
    if (binary < -126 || binary > 127) return false;
    constexpr int kCut = 40;  // 64 bits of h less the float's 24
    constexpr uint64_t kHalfway = uint64_t{1} << (kCut - 1);
    constexpr uint64_t kMargin = 64;  // above the error of h, with room
    const uint64_t cut = h & ((uint64_t{1} << kCut) - 1);
    if (cut + kMargin >= kHalfway && cut <= kHalfway + kMargin) return false;
    const auto significand = static_cast<uint32_t>(h >> kCut) + (cut > kHalfway ? 1u : 0u);
    // A significand rounded up to 2^24 carries into the exponent.
    const uint32_t bits =
        (static_cast<uint32_t>(binary + 127) << 23) + significand - (uint32_t{1} << 23);
    if (bits >= 0x7F800000u) return false;  // rounds to infinity
    value = std::bit_cast<float>(bits);
    return true;
}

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
    if (w == 0 || QuickNearest(w, e, f) || ProductNearest(w, e, f)) {
        value = in[0] == '-' ? -f : f;
        return {end, false};
    }
    return {end, !NearestFloat(in, end, value)};
}

}  // namespace klv::detail::inline KLV_CORE

#endif  // KLV_DETAIL_NEAREST_HPP
