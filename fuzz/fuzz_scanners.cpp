// fuzz_scanners.cpp - the scanners: digits, integers, singles, blanks, the
// end, set lookup, strings, quoted strings, names and tokens.
//
// Input: a 16-bit base (two bytes, little-endian, any value), then the text
// (up to a NUL, cut to 127 characters), then a field width (one byte, -128
// to 127) and a set of further token characters (up to a NUL).  The
// integer scanners run with that base and with 8, 10, 16 and -10.
//
// Promises checked:
// - KLVFindDigit gives every byte's digit value (the NUL's included);
// - KLVScanLong and KLVScanNum give the same count: the sign (where the
//   base allows one) and the run of digits below the radix, or -1 without
//   writing their output; KLVScanNum keeps the low 16 bits of KLVScanLong's
//   value, which for radixes 2 to 16 is the text's value modulo 2^32;
// - KLVScanFlt consumes exactly the number's form (sign, digits, an optional
//   point and fraction, an optional exponent letter, sign and digits) or
//   gives -1 without writing; inside the single-precision range the value
//   is close to the exact decimal value, exact for short integers, and the
//   sign bit follows the sign;
// - the checked conversion's one scan of a float (ScanNearest) takes what
//   KLVScanFlt takes, and gives the nearest float of that text as
//   std::from_chars gives it, bit for bit, or refuses it exactly when
//   from_chars reports it out of range, storing nothing then;
// - the text scanners, with any width, write nothing outside a field of
//   that width (nothing at all below 1); a terminated field gets its NUL
//   within the width, a name field exactly its width; KLVScanSpc,
//   KLVScanEnd, KLVCharPos, KLVScanStr, KLVScanName and KLVScanToken count
//   what they are meant to, KLVScanQuote stays within the input.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "klv/detail/nearest.hpp"
#include "klvlib.h"

namespace {

using klvfuzz::CString;
using klvfuzz::Expect;
using klvfuzz::Guarded;

constexpr std::size_t kMaxText = 127;
constexpr int32_t kLongFill = 0x5A5A5A5A;
constexpr int16_t kNumFill = 0x5A5A;

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

void CheckFindDigit(const CString &in) {
    for (std::size_t i = 0; i <= in.size(); ++i)
        Expect(KLVFindDigit(in.c_str() + i) == DigitValue(in.c_str()[i]),
               "KLVFindDigit gives the digit value");
}

void CheckInteger(const CString &in, int16_t base) {
    const char *s = in.c_str();
    const long radix = std::labs(static_cast<long>(base));
    std::size_t pos = 0;
    bool negative = false;
    if (base < 0 && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        pos = 1;
    }
    const std::size_t first = pos;
    while (DigitValue(s[pos]) >= 0 && DigitValue(s[pos]) < radix) ++pos;
    const int16_t want = pos > first ? static_cast<int16_t>(pos) : -1;

    int32_t lval = kLongFill;
    int16_t nval = kNumFill;
    const int16_t rl = KLVScanLong(&lval, base, s);
    const int16_t rn = KLVScanNum(&nval, base, s);
    Expect(rl == want, "KLVScanLong consumes the sign and the digits below the radix");
    Expect(rn == rl, "KLVScanNum consumes what KLVScanLong does");
    if (rl == -1) {
        Expect(lval == kLongFill && nval == kNumFill, "no output is written on -1");
        return;
    }
    Expect(nval == static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(lval))),
           "KLVScanNum keeps the low 16 bits");
    if (radix == 1) {
        Expect(lval == 0, "radix 1 reads only zeros");
    } else if (radix <= 16) {
        unsigned long long v = 0;
        const auto [ptr, ec] = std::from_chars(s + first, s + pos, v, static_cast<int>(radix));
        if (ec == std::errc{} && ptr == s + pos) {
            auto u = static_cast<uint32_t>(v);
            if (negative) u = 0u - u;
            Expect(lval == static_cast<int32_t>(u), "the value wraps in 32 bits");
        }
    }
}

// The extent of a floating-point number as the scanner reads it.
struct FloatForm {
    int16_t count = -1;
    bool negative = false;
    bool integerOnly = false;
    std::string mantissa;  // digits and point, without sign or exponent
    long exponent = 0;     // saturated
    std::size_t exponentDigits = 0;
};

FloatForm ReadForm(const char *s) {
    FloatForm f;
    std::size_t pos = 0;
    if (s[0] == '+' || s[0] == '-') {
        f.negative = s[0] == '-';
        pos = 1;
    }
    if (!IsDecimal(s[pos])) return f;
    const std::size_t start = pos;
    while (IsDecimal(s[pos])) ++pos;
    f.integerOnly = true;
    if (s[pos] == '.') {
        f.integerOnly = false;
        ++pos;
        while (IsDecimal(s[pos])) ++pos;
    }
    f.mantissa.assign(s + start, pos - start);
    if (s[pos] == 'E' || s[pos] == 'e') {
        f.integerOnly = false;
        ++pos;
        bool minus = false;
        if (s[pos] == '+' || s[pos] == '-') minus = s[pos++] == '-';
        for (; IsDecimal(s[pos]); ++pos, ++f.exponentDigits)
            if (f.exponent < 100000) f.exponent = f.exponent * 10 + (s[pos] - '0');
        if (minus) f.exponent = -f.exponent;
    }
    f.count = static_cast<int16_t>(pos);
    return f;
}

void CheckFloat(const CString &in) {
    const FloatForm form = ReadForm(in.c_str());
    float value = 0;
    uint32_t fillBits = 0x5A5A5A5A;
    std::memcpy(&value, &fillBits, sizeof value);
    const int16_t r = KLVScanFlt(&value, in.c_str());
    if (r == -1) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Expect(bits == fillBits, "KLVScanFlt writes nothing on -1");
    }
    if (form.count == -1) {
        Expect(r == -1, "KLVScanFlt needs a digit first");
        return;
    }
    // Magnitudes outside the single range may be refused or lose their
    // digits (the fraction's scale underflows like any single); all else is
    // read and close to its decimal value.
    const long double mant = std::strtold(form.mantissa.c_str(), nullptr);
    const long double exact = form.exponentDigits > 4
                                  ? 0
                                  : mant * std::pow(10.0L, static_cast<long double>(form.exponent));
    const bool ordinary = form.exponentDigits <= 4 && std::labs(form.exponent) <= 38 &&
                          (mant == 0 || (mant >= 1e-30L && mant <= 3e38L)) &&
                          (exact == 0 || (exact >= 1e-30L && exact <= 3e38L));
    if (!ordinary) {
        Expect(r == -1 || r == form.count, "KLVScanFlt consumes the number's form");
        if (r != -1 && !std::isnan(value))
            Expect(std::signbit(value) == form.negative, "the sign bit follows the sign");
        return;
    }
    Expect(r == form.count, "KLVScanFlt consumes the number's form");
    Expect(std::signbit(value) == form.negative, "the sign bit follows the sign");
    const long double got = std::fabs(static_cast<long double>(value));
    if (form.integerOnly && exact < 16777216.0L) {
        Expect(got == exact, "a short integer is exact");
    } else {
        Expect(std::fabs(got - exact) <= 1e-4L * exact, "the value is close to the decimal value");
    }
}

void CheckNearest(const CString &in) {
    const char *s = in.c_str();
    float scanned = 0;
    const int16_t taken = KLVScanFlt(&scanned, s);
    const uint32_t fillBits = 0x5A5A5A5A;
    float value = 0;
    std::memcpy(&value, &fillBits, sizeof value);
    const klv::detail::NearestScan one = klv::detail::ScanNearest(s, value);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Expect(one.end == taken, "the one scan takes what KLVScanFlt takes");
    if (taken < 0) {
        Expect(!one.outOfRange && bits == fillBits, "no number: nothing refused, nothing stored");
        return;
    }
    const std::size_t sign = s[0] == '-' || s[0] == '+' ? 1 : 0;
    float nearest = 0;
    const auto res = std::from_chars(s + sign, s + taken, nearest);
    if (res.ec != std::errc{}) {
        Expect(one.outOfRange && bits == fillBits, "refused where from_chars is out of range");
        return;
    }
    if (s[0] == '-') nearest = -nearest;
    uint32_t want = 0;
    std::memcpy(&want, &nearest, sizeof want);
    Expect(!one.outOfRange && bits == want, "the nearest float, as from_chars gives it");
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDecimal(c) || c == '_';
}

std::size_t RunLength(const char *s, bool (*in)(char)) {
    std::size_t n = 0;
    while (s[n] != '\0' && in(s[n])) ++n;
    return n;
}

// A terminated field of `width` after a scan that stored `stored`
// characters of `from`: those characters, the NUL, nothing after it.
void ExpectTerminated(const Guarded &out, int16_t width, const char *from, std::size_t stored,
                      const char *what) {
    Expect(out.GuardsIntact(), what);
    if (width < 1) {
        Expect(out.Untouched(0, out.size()), "a field of width below 1 is not written");
        return;
    }
    const std::size_t n = std::min(stored, static_cast<std::size_t>(width - 1));
    Expect(std::memcmp(out.data(), from, n) == 0 && out.data()[n] == 0,
           "a terminated field holds the text that fits and a NUL");
    Expect(out.Untouched(n + 1, out.size()), "nothing is written after the NUL");
}

void CheckText(const CString &in, int16_t width, const CString &set) {
    const char *s = in.c_str();
    const auto len = static_cast<int16_t>(in.size());
    const std::size_t field = static_cast<std::size_t>(std::max<int16_t>(width, 0));

    Expect(KLVScanSpc(s) ==
               static_cast<int16_t>(RunLength(s, [](char c) { return c == ' ' || c == '\t'; })),
           "KLVScanSpc counts the blanks");
    Expect(KLVScanEnd(s) == (len == 0 ? 0 : -1), "KLVScanEnd matches only the end");
    const char *hit = s[0] == '\0' ? nullptr : std::strchr(set.c_str(), s[0]);
    Expect(KLVCharPos(s[0], set.c_str()) == (hit ? static_cast<int16_t>(hit - set.c_str()) : -1),
           "KLVCharPos finds the first occurrence");

    Guarded str(field, 0xA5);
    Expect(KLVScanStr(str.chars(), width, s) == len, "KLVScanStr consumes all the input");
    ExpectTerminated(str, width, s, in.size(), "KLVScanStr writes only its field");

    Guarded quote(field, 0xA5);
    const int16_t rq = KLVScanQuote(quote.chars(), width, s);
    Expect(quote.GuardsIntact(), "KLVScanQuote writes only its field");
    if (s[0] != '"') {
        Expect(rq == -1, "KLVScanQuote needs a quote");
        if (width >= 1) Expect(quote.data()[0] == 0, "no quote: an empty string");
    } else {
        Expect(rq >= 1 && rq <= len, "KLVScanQuote stays within the input");
    }
    if (width >= 1) {
        const unsigned char *end = quote.data() + width;
        const unsigned char *start = quote.data();
        Expect(std::find(start, end, 0) != end, "a quoted field holds a NUL");
    }

    Guarded name(field, 0xA5);
    const int16_t rn = KLVScanName(name.chars(), width, s);
    Expect(name.GuardsIntact(), "KLVScanName writes only its field");
    if (s[0] == '_' || (IsNameChar(s[0]) && !IsDecimal(s[0]))) {
        const std::size_t run = RunLength(s, IsNameChar);
        Expect(rn == static_cast<int16_t>(run), "KLVScanName consumes the name");
        const std::size_t n = std::min(run, field);
        Expect(std::memcmp(name.data(), s, n) == 0 &&
                   std::all_of(name.data() + n, name.data() + field,
                               [](unsigned char b) { return b == ' '; }),
               "a name field holds the name and blanks to its width");
    } else {
        Expect(rn == -1 && name.Untouched(0, field), "no name: -1 and the field untouched");
    }

    Guarded token(field, 0xA5);
    const int16_t rt = KLVScanToken(token.chars(), width, set.c_str(), s);
    std::size_t run = 0;
    while (s[run] != '\0' &&
           (IsNameChar(s[run]) ? s[run] != '_' || std::strchr(set.c_str(), '_') != nullptr
                               : std::strchr(set.c_str(), s[run]) != nullptr))
        ++run;
    Expect(rt == (run == 0 ? -1 : static_cast<int16_t>(run)),
           "KLVScanToken consumes letters, digits and the set's characters");
    ExpectTerminated(token, width, s, run, "KLVScanToken writes only its field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader rd(data, size);
    const int16_t base = rd.Word();
    const std::string_view text = rd.Field(kMaxText);
    const CString in(text);
    const auto width = static_cast<int16_t>(static_cast<int8_t>(rd.Byte()));
    const CString set(rd.Field(kMaxText));

    CheckFindDigit(in);
    for (const int16_t b : {base, int16_t{8}, int16_t{10}, int16_t{16}, int16_t{-10}})
        CheckInteger(in, b);
    CheckFloat(in);
    CheckNearest(in);
    CheckText(in, width, set);
    Expect(in.Unchanged(text), "the scanners only read their input");
    return 0;
}
