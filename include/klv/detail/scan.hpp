// klv/detail/scan.hpp - the cores of the scanners that a match calls most: blanks,
// the end of the input, digit values and integers in a radix; and the
// quoted-string scanner, whose text length a checked conversion needs.
// The library's KLVScanSpc, KLVScanEnd, KLVFindDigit, KLVScanLong,
// KLVScanNum and KLVScanQuote are these functions, and the conversion step
// (klv/convert.hpp) calls them too, so code that a compiler sees whole,
// such as a template compiled with the program, can inline them.  Part
// of the C++ interface; everything here is constexpr.
#ifndef KLV_DETAIL_SCAN_HPP
#define KLV_DETAIL_SCAN_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "klv/detail/chars.hpp"
#include "klv/detail/core.hpp"

namespace klv::detail::inline KLV_CORE {

// Blanks at the start of `in`: how many (at most kMaxCount).
// (The first two are looked at before the loop: most blank items take
// none or one.)
constexpr int16_t ScanBlanks(const char *in) {
    if (!IsBlank(in[0])) return 0;
    if (!IsBlank(in[1])) return 1;
    int n = 2;
    while (n < kMaxCount && IsBlank(in[n])) ++n;
    return static_cast<int16_t>(n);
}

// 0 at the end of the input, else -1.
constexpr int16_t ScanEndOf(const char *in) { return in[0] == '\0' ? 0 : -1; }

inline constexpr int kNoDigit = -1;

// "0" to "9" are 0 to 9, "A" to "F" and "a" to "f" 10 to 15; every other
// byte has no digit value.
constexpr std::array<signed char, 256> MakeDigitTable() {
    std::array<signed char, 256> t{};
    signed char *const p = t.data();  // (filled through its data, as kClass)
    for (int c = 0; c < 256; ++c) p[c] = kNoDigit;
    for (int c = '0'; c <= '9'; ++c) p[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) p[c] = static_cast<signed char>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) p[c] = static_cast<signed char>(c - 'a' + 10);
    return t;
}

inline constexpr std::array<signed char, 256> kDigitValue = MakeDigitTable();

constexpr int DigitValue(char c) { return kDigitValue[static_cast<unsigned char>(c)]; }

// A character as a candidate digit of the radix: its digit value, or, for
// a character without one, a number above every radix, so that one
// comparison with the radix tells a digit.  Radixes up to 10 need no
// table: their digits are "0" up to the radix.
template <unsigned Radix>
constexpr unsigned Candidate(char c) {
    if constexpr (Radix <= 10)
        return static_cast<unsigned char>(c) - unsigned{'0'};
    else
        return static_cast<unsigned>(DigitValue(c));
}

// Accumulates the digits from in[pos] on; returns the position after them.
// The accumulator wraps in 32 bits without any overflow check; unsigned
// arithmetic gives that wrap without undefined behaviour.  The common
// radixes get a constant multiplier.
template <unsigned Radix>
constexpr int Accumulate(const char *in, int pos, uint32_t &acc) {
    for (unsigned d; pos < kMaxCount && (d = Candidate<Radix>(in[pos])) < Radix; ++pos)
        acc = acc * Radix + d;
    return pos;
}

// The digits of a decimal number from in[pos] on, pos 0 or 1 (after a
// sign), as Accumulate<10> takes them: the first Quick one after another,
// unrolled and without the bound (they end far below column kMaxCount),
// then the loop.  Most numbers a template reads are that short.
inline constexpr int kQuickDigits = 4;
static_assert(1 + kQuickDigits < kMaxCount);

template <int Quick = kQuickDigits>
[[gnu::always_inline]] constexpr int AccumulateDecimal(const char *in, int pos, uint32_t &acc) {
    if constexpr (Quick == 0) {
        return Accumulate<10>(in, pos, acc);
    } else {
        const unsigned d = Candidate<10>(in[pos]);
        if (d >= 10) return pos;
        acc = acc * 10 + d;
        return AccumulateDecimal<Quick - 1>(in, pos + 1, acc);
    }
}

// An integer in radix |base|, with an optional sign when base is
// negative: the position after it, or -1, and its value in 32 bits.
struct Scanned {
    int end;
    uint32_t value;
};

// The position after an optional sign, which `negative` tells, when base
// is negative.
constexpr int SkipSign(const char *in, int16_t base, bool &negative) {
    negative = false;
    if (base >= 0 || (in[0] != '-' && in[0] != '+')) return 0;
    negative = in[0] == '-';
    return 1;
}

// The value of the digits from `pos` to `end`, after the sign.
constexpr Scanned Signed(int pos, int end, bool negative, uint32_t acc) {
    if (end == pos) return {-1, 0};
    return {end, negative ? 0u - acc : acc};
}

// Radixes other than 10 (out of line: they are rare).
[[gnu::noinline]] constexpr Scanned ScanRadix(const char *in, int16_t base) {
    bool negative = false;
    const int pos = SkipSign(in, base, negative);
    const unsigned radix = base < 0 ? static_cast<unsigned>(-base) : static_cast<unsigned>(base);
    uint32_t acc = 0;
    int end = pos;
    switch (radix) {
        case 16:
            end = Accumulate<16>(in, pos, acc);
            break;
        case 8:
            end = Accumulate<8>(in, pos, acc);
            break;
        default:
            for (unsigned d; end < kMaxCount && (d = Candidate<16>(in[end])) < radix; ++end)
                acc = acc * radix + d;
            break;
    }
    return Signed(pos, end, negative, acc);
}

// Decimal numbers, signed or not (the common case), inline; the others
// out of line.
[[gnu::always_inline]] constexpr Scanned ScanInteger(const char *in, int16_t base) {
    uint32_t acc = 0;
    if (base == 10) {
        const int end = AccumulateDecimal(in, 0, acc);
        return {end == 0 ? -1 : end, acc};
    }
    if (base != -10) return ScanRadix(in, base);
    bool negative = false;
    const int pos = SkipSign(in, base, negative);
    const int end = AccumulateDecimal(in, pos, acc);
    return Signed(pos, end, negative, acc);
}

// A magnitude above every integer a conversion checks.
inline constexpr int64_t kBeyond = int64_t{1} << 40;

// The value of the integer that ScanInteger took from in[0] to in[end],
// exactly, with no wrap: however many digits it has, a magnitude of
// kBeyond or more reads as kBeyond (with its sign).  What it took is
// digits, after a sign when in[0] is none.
constexpr int64_t ExactInteger(const char *in, int end, int16_t base) {
    const bool sign = DigitValue(in[0]) == kNoDigit;
    const int64_t radix = base < 0 ? -int64_t{base} : int64_t{base};
    int64_t magnitude = 0;
    for (int pos = sign ? 1 : 0; pos < end; ++pos) {
        magnitude = magnitude * radix + DigitValue(in[pos]);
        if (magnitude > kBeyond) magnitude = kBeyond;
    }
    return sign && in[0] == '-' ? -magnitude : magnitude;
}

// The exact value of the integer that ScanInteger gave as `s` from `in`,
// as ExactInteger gives it: a decimal one taken in at most kExactDigits
// characters (its sign included) is its 32-bit value itself, which cannot
// have wrapped, read as signed when the base takes a sign; any other is
// read again.
inline constexpr int kExactDigits = 9;
static_assert(999'999'999 <= INT32_MAX);

[[gnu::always_inline]] constexpr int64_t ExactOf(const char *in, Scanned s, int16_t base) {
    if (base == 10 && s.end <= kExactDigits) return int64_t{s.value};
    if (base == -10 && s.end <= kExactDigits) return int64_t{static_cast<int32_t>(s.value)};
    return ExactInteger(in, s.end, base);
}

// The low 16 bits of a 32-bit value, the rule of KLVScanNum.
constexpr int16_t Low16(uint32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// KLVScanLong: the 32-bit value, stored only when there is a number.
[[gnu::always_inline]] constexpr int16_t ScanLong(int32_t *out, int16_t base, const char *in) {
    const Scanned s = ScanInteger(in, base);
    if (s.end >= 0) *out = static_cast<int32_t>(s.value);
    return static_cast<int16_t>(s.end);
}

// KLVScanNum: the low 16 bits of the 32-bit value, with no range check.
[[gnu::always_inline]] constexpr int16_t ScanNum(int16_t *out, int16_t base, const char *in) {
    const Scanned s = ScanInteger(in, base);
    if (s.end >= 0) *out = Low16(s.value);
    return static_cast<int16_t>(s.end);
}

// The writer of a terminated field: at most width - 1 characters, then a
// NUL.  A field of width below 1 has no room even for the NUL, so nothing
// at all is written into it (the scanner still consumes its input).
class TermField {
  public:
    constexpr TermField(char *out, int16_t width)
        : next_(out), end_(width > 1 ? out + (width - 1) : out), terminated_(width >= 1) {}
    constexpr void Put(char c) {
        if (next_ != end_) *next_++ = c;
    }
    constexpr void Finish() {
        if (terminated_) *next_ = '\0';
    }

  private:
    char *next_;       // where the next character goes
    char *end_;        // where the NUL goes when the field is full
    bool terminated_;  // the field has room for its NUL
};

inline constexpr char kQuote = '"';

// KLVScanQuote, which also tells through `text` how long the quoted text
// is, stored or not (a doubled quote counts one): a doubled quote inside
// the string stands for one quote; a missing closing quote takes the rest
// of the input as the text.
constexpr int16_t ScanQuoted(char *out, int16_t width, const char *in, int32_t &text) {
    TermField field(out, width);
    text = 0;
    if (in[0] != kQuote) {
        field.Finish();
        return -1;
    }
    int n = 1;
    while (n < kMaxCount && in[n] != '\0') {
        if (in[n] != kQuote) {
            field.Put(in[n++]);
        } else if (in[n + 1] == kQuote && n + 2 <= kMaxCount) {
            field.Put(kQuote);
            n += 2;
        } else {
            ++n;  // the closing quote
            break;
        }
        ++text;
    }
    field.Finish();
    return static_cast<int16_t>(n);
}

}  // namespace klv::detail::inline KLV_CORE

#endif  // KLV_DETAIL_SCAN_HPP
