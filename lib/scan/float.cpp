// scan/float.cpp - a decimal floating-point number into a 4-byte IEEE single.
//
// The scan is exact to the single: every assignment to the value, the
// fraction scale and the power of ten rounds to single precision, while the
// fraction step and the product of the powers are formed in the x86
// extended format (64-bit significand) and rounded to single once.
//
// Out of range: an exponent whose power of ten passes the single range
// (above 38, whichever its sign) makes the power an infinity, and then a
// positive exponent gives an infinity and a negative one a zero; a zero
// value stays zero whatever its exponent, so no exponent ever yields a NaN.
// Exponent digits are all consumed; the exponent sticks at 32767 once it
// grows past that, so any longer exponent counts as out of range.  Results
// beyond the largest single during the digits are the IEEE infinity; those
// below the smallest normal follow gradual underflow.
#include <array>
#include <cfloat>
#include <limits>

#include "common/scanning.h"
#include "klvlib.h"

static_assert(LDBL_MANT_DIG == 64, "the fraction step needs a 64-bit-significand long double");
static_assert(FLT_EVAL_METHOD == 0, "float steps must round to single where written");
static_assert(std::numeric_limits<float>::is_iec559, "floats are IEEE singles");

namespace {

constexpr float kTen = 10.0f;
constexpr float kOne = 1.0f;
constexpr float kTenth = 0.1f;  // the nearest single, 0.100000001490116...
constexpr int kMaxExponent = INT16_MAX;

struct PowerStep {
    int step;
    float power;  // the nearest single to 10 to the step
};

// Walked from the largest step to the smallest: any exponent up to 63 is
// the sum of the steps taken.
constexpr std::array<PowerStep, 6> kPowers{{
    {32, 1E32f},
    {16, 1E16f},
    {8, 1E8f},
    {4, 1E4f},
    {2, 1E2f},
    {1, 1E1f},
}};

// Reads the input no further than kMaxCount characters: beyond that it
// looks like the end of the input.
class Cursor {
  public:
    explicit Cursor(const char *in) : in_(in) {}
    char Peek() const { return pos_ < klv::kMaxCount ? in_[pos_] : '\0'; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++pos_;
        return true;
    }
    bool TakeDigit(int &digit) {
        const char c = Peek();
        if (!klv::IsDigit(c)) return false;
        digit = c - '0';
        ++pos_;
        return true;
    }
    int16_t Pos() const { return static_cast<int16_t>(pos_); }

  private:
    const char *in_;
    int pos_ = 0;
};

// An optional "+" or "-"; true for "-".
bool TakeSign(Cursor &cur) { return !cur.Take('+') && cur.Take('-'); }

int AddExponentDigit(int exponent, int digit) {
    return exponent <= (kMaxExponent - digit) / 10 ? exponent * 10 + digit : kMaxExponent;
}

// The product is kept in the extended format and rounded to single once,
// after the last pair; an exponent above 63 leaves a remainder that no
// single power could hold.
float PowerOfTen(int exponent) {
    long double product = 1.0L;
    int rest = exponent;
    for (const auto &[step, power] : kPowers) {
        if (step <= rest) {
            product *= power;
            rest -= step;
        }
    }
    if (rest > 0) return std::numeric_limits<float>::infinity();
    return static_cast<float>(product);
}

float ApplyExponent(float value, bool negative, int exponent) {
    if (value == 0.0f) return value;
    const float power = PowerOfTen(exponent);
    if (power == std::numeric_limits<float>::infinity()) return negative ? 0.0f : power;
    return negative ? value / power : value * power;
}

}  // namespace

int16_t KLVScanFlt(float *out, const char *in) {
    Cursor cur(in);
    const bool negative = TakeSign(cur);
    if (!klv::IsDigit(cur.Peek())) return -1;

    float value = 0.0f;
    int digit = 0;
    while (cur.TakeDigit(digit)) {
        value = value * kTen;
        value = value + static_cast<float>(digit);
    }
    if (cur.Take('.')) {
        float scale = kOne;
        while (cur.TakeDigit(digit)) {
            scale = kTenth * scale;
            value = static_cast<float>(static_cast<long double>(digit) * scale + value);
        }
    }
    if (cur.Take('E') || cur.Take('e')) {
        const bool negativeExponent = TakeSign(cur);
        int exponent = 0;
        while (cur.TakeDigit(digit)) exponent = AddExponentDigit(exponent, digit);
        value = ApplyExponent(value, negativeExponent, exponent);
    }
    if (negative) value = -value;
    *out = value;
    return cur.Pos();
}
