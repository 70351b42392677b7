// klvnum.cpp - digit values and integers in a given radix.
#include <array>

#include "klvint.h"
#include "klvlib.h"

namespace {

constexpr int kNoDigit = -1;

// "0" to "9" are 0 to 9, "A" to "F" and "a" to "f" 10 to 15; every other
// byte has no digit value.
constexpr std::array<signed char, 256> MakeDigitTable() {
    std::array<signed char, 256> t{};
    t.fill(kNoDigit);
    for (int c = '0'; c <= '9'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
    return t;
}

constexpr std::array<signed char, 256> kDigitValue = MakeDigitTable();

constexpr int DigitValue(char c) { return kDigitValue[static_cast<unsigned char>(c)]; }

// True while c is a digit of the radix.
constexpr bool IsDigitOf(char c, unsigned radix) {
    const int d = DigitValue(c);
    return d >= 0 && static_cast<unsigned>(d) < radix;
}

}  // namespace

int16_t KLVFindDigit(const char *ch) { return static_cast<int16_t>(DigitValue(*ch)); }

// The accumulator wraps in 32 bits without any overflow check; unsigned
// arithmetic gives that wrap without undefined behaviour.
int16_t KLVScanLong(int32_t *out, int16_t base, const char *in) {
    int pos = 0;
    bool negative = false;
    const unsigned radix = base < 0 ? static_cast<unsigned>(-base) : static_cast<unsigned>(base);
    if (base < 0 && (in[0] == '-' || in[0] == '+')) {
        negative = in[0] == '-';
        pos = 1;
    }
    if (!IsDigitOf(in[pos], radix)) return -1;
    uint32_t acc = 0;
    for (; pos < klv::kMaxCount && IsDigitOf(in[pos], radix); ++pos)
        acc = acc * radix + static_cast<unsigned>(DigitValue(in[pos]));
    if (negative) acc = 0u - acc;
    *out = static_cast<int32_t>(acc);
    return static_cast<int16_t>(pos);
}

// The low 16 bits of the 32-bit value, with no range check.
int16_t KLVScanNum(int16_t *out, int16_t base, const char *in) {
    int32_t value = 0;
    const int16_t n = KLVScanLong(&value, base, in);
    if (n >= 0) *out = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
    return n;
}
