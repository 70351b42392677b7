// The number scanners: digit values, integers in a radix with 32-bit wrap
// and 16-bit truncation, and decimal singles to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "klvlib.h"

namespace {

constexpr int32_t kUntouched32 = 0x5A5A5A5A;
constexpr int16_t kUntouched16 = 0x5A5A;
constexpr uint32_t kUntouchedBits = 0x5A5A5A5Au;

TEST(NumberScanners, DigitValues) {
    struct Case {
        char ch;
        int16_t value;
    } const cases[] = {
        {'0', 0},  {'7', 7},  {'9', 9},  {'a', 10}, {'c', 12},    {'f', 15},    {'A', 10},
        {'F', 15}, {'G', -1}, {'g', -1}, {' ', -1}, {'\0', -1},   {'/', -1},    {':', -1},
        {'@', -1}, {'`', -1}, {'+', -1}, {'-', -1}, {'\xB1', -1}, {'\xC1', -1}, {'\xE1', -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.ch)));
        const char one = c.ch;  // a lone character, no terminator after it
        EXPECT_EQ(KLVFindDigit(&one), c.value);
    }
}

struct IntCase {
    int16_t base;
    const char *in;
    int16_t count;
    int32_t value;  // only when count >= 0
};

constexpr IntCase kIntCases[] = {
    {16, "1aF;", 3, 431},
    {10, "12AB", 2, 12},
    {8, "9", -1, 0},
    {8, "0779", 3, 63},
    {10, "-5", -1, 0},
    {10, "+5", -1, 0},
    {16, "-1", -1, 0},  // a sign only where the base is negative
    {-10, "-5", 2, -5},
    {-10, "+5", 2, 5},
    {-10, "-", -1, 0},
    {-10, "+", -1, 0},
    {-10, "- 5", -1, 0},
    {-10, "+-5", -1, 0},
    {-16, "-ff", 3, -255},
    {10, " 5", -1, 0},
    {-10, " 5", -1, 0},
    {10, "", -1, 0},
    {16, "0x1F", 1, 0},
    {10, "007", 3, 7},
    {-10, "4294967297", 10, 1},
    {-10, "-2147483648", 11, INT32_MIN},
    {10, "2147483648", 10, INT32_MIN},
    {-10, "-4294967295", 11, 1},
    {16, "FFFFFFFFF", 9, -1},
    {2, "1012", 3, 5},
    {1, "000", 3, 0},
    {1, "1", -1, 0},
    {0, "0", -1, 0},
    {20, "FF", 2, 15 * 20 + 15},
    {20, "G", -1, 0},
    {INT16_MIN, "-FF", 3, -(15 * 32768 + 15)},
};

TEST(NumberScanners, LongWrapsIn32BitsAndWritesOnlyOnSuccess) {
    for (const auto &c : kIntCases) {
        SCOPED_TRACE(std::string(c.in) + " base " + std::to_string(c.base));
        int32_t out = kUntouched32;
        EXPECT_EQ(KLVScanLong(&out, c.base, c.in), c.count);
        EXPECT_EQ(out, c.count >= 0 ? c.value : kUntouched32);
    }
}

TEST(NumberScanners, NumKeepsTheLow16BitsOfTheSameScan) {
    for (const auto &c : kIntCases) {
        SCOPED_TRACE(std::string(c.in) + " base " + std::to_string(c.base));
        int16_t out = kUntouched16;
        EXPECT_EQ(KLVScanNum(&out, c.base, c.in), c.count);
        const auto low = static_cast<int16_t>(static_cast<uint16_t>(c.value));
        EXPECT_EQ(out, c.count >= 0 ? low : kUntouched16);
    }
    struct Case {
        int16_t base;
        const char *in;
        uint16_t word;
    } const truncations[] = {
        {10, "65535", 0xFFFF}, {-10, "-1", 0xFFFF},     {10, "131071", 0xFFFF},
        {10, "70000", 4464},   {-10, "-32768", 0x8000}, {10, "32768", 0x8000},
    };
    for (const auto &c : truncations) {
        SCOPED_TRACE(c.in);
        int16_t out = 0;
        EXPECT_GT(KLVScanNum(&out, c.base, c.in), 0);
        EXPECT_EQ(static_cast<uint16_t>(out), c.word);
    }
}

// Expected singles as bit patterns, worked out with exact rational
// arithmetic for each rounding step.  Several differ from the correctly
// rounded value on purpose: they show where the extended-precision steps
// (the fraction step, the product of powers) decide the last bit.
TEST(NumberScanners, FltGivesTheSingleOfEachStepToTheBit) {
    struct Case {
        const char *in;
        int16_t count;
        uint32_t bits;  // only when count >= 0
    } const cases[] = {
        {"1.5E3", 5, 0x44bb8000},
        {"2E-1", 4, 0x3e4ccccd},
        {"1.2.3", 3, 0x3f99999a},
        {"3A", 1, 0x40400000},
        {"1.", 2, 0x3f800000},
        {"1e", 2, 0x3f800000},
        {"1Ex", 2, 0x3f800000},
        {"1e+", 3, 0x3f800000},
        {"1E-", 3, 0x3f800000},
        {"+7", 2, 0x40e00000},
        {"-0", 2, 0x80000000},
        {"-0.0E5", 6, 0x80000000},
        {"123456789", 9, 0x4ceb79a3},
        {"0.9908", 6, 0x3f7da513},     // nearest is ...512
        {"0.6393271", 9, 0x3f23aaf2},  // nearest is ...af1
        {"1E19", 4, 0x5f0ac723},       // powers multiplied in single: ...724
        {"1E23", 4, 0x65a96817},       // nearest is ...816
        {"1E31", 4, 0x72fc6f7d},       // nearest is ...f7c
        {"1E37", 4, 0x7cf0bdc3},
        {"1E38", 4, 0x7e96769a},
        {"3.4E38", 6, 0x7f7fc9a0},
        {"1E-38", 5, 0x006ce3ee},  // gradual underflow
        {"1.17549435E-38", 14, 0x00800000},
        {"1E0000000000000000005", 21, 0x47c35000},
        {".5", -1, 0},
        {"-.5", -1, 0},
        {"+", -1, 0},
        {"-", -1, 0},
        {"", -1, 0},
        {" 5", -1, 0},
        {"E5", -1, 0},
        {"+-5", -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        float out = std::bit_cast<float>(kUntouchedBits);
        EXPECT_EQ(KLVScanFlt(&out, c.in), c.count);
        EXPECT_EQ(std::bit_cast<uint32_t>(out), c.count >= 0 ? c.bits : kUntouchedBits);
    }
}

// Every exponent up to 38 multiplies exactly the table powers whose steps
// sum to it, in the extended format, rounded to single once.
TEST(NumberScanners, FltExponentsUseTheTablePowers) {
    constexpr float kPower[] = {1E32f, 1E16f, 1E8f, 1E4f, 1E2f, 1E1f};
    constexpr int kStep[] = {32, 16, 8, 4, 2, 1};
    for (int e = 0; e <= 38; ++e) {
        SCOPED_TRACE(e);
        long double product = 1.0L;
        for (int i = 0, rest = e; i < 6; ++i)
            if (kStep[i] <= rest) product *= kPower[i], rest -= kStep[i];
        const auto power = static_cast<float>(product);
        float up = 0, down = 0;
        EXPECT_GT(KLVScanFlt(&up, ("3E" + std::to_string(e)).c_str()), 0);
        EXPECT_GT(KLVScanFlt(&down, ("3E-" + std::to_string(e)).c_str()), 0);
        EXPECT_EQ(std::bit_cast<uint32_t>(up), std::bit_cast<uint32_t>(3.0f * power));
        EXPECT_EQ(std::bit_cast<uint32_t>(down), std::bit_cast<uint32_t>(3.0f / power));
    }
}

// Out of range: a power beyond the single range is an infinity; it makes a
// positive exponent infinite and a negative one zero, a zero stays zero, and
// exponents too long for 16 bits stick at the top rather than wrap.
TEST(NumberScanners, FltOutOfRangeGivesInfinityOrZeroNeverNaN) {
    const std::string huge = "1" + std::string(42, '0');  // beyond the single range
    struct Case {
        std::string in;
        uint32_t bits;
    } const cases[] = {
        {"3.5E38", 0x7f800000},        {"1E39", 0x7f800000},       {"-1E39", 0xff800000},
        {"1E64", 0x7f800000},          {"1E-39", 0x00000000},      {"-1E-64", 0x80000000},
        {"1E-45", 0x00000000},         {"0E99", 0x00000000},       {"-0E99", 0x80000000},
        {"0E-99", 0x00000000},         {"1E65541", 0x7f800000},    {"1E-65541", 0x00000000},
        {"1E99999999999", 0x7f800000}, {huge, 0x7f800000},         {huge + "E-10", 0x7f800000},
        {huge + "E-50", 0x00000000},   {huge + "E50", 0x7f800000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        float out = 0;
        EXPECT_EQ(KLVScanFlt(&out, c.in.c_str()), static_cast<int16_t>(c.in.size()));
        EXPECT_EQ(std::bit_cast<uint32_t>(out), c.bits);
    }
}

}  // namespace
