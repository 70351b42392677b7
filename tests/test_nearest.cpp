// A checked float in one scan (klv::detail::ScanNearest) against the two
// scans it replaces: the float scanner's length (KLVScanFlt) and the
// nearest float of that text from std::from_chars, sign applied after.
// Same length, same refusal, the same bits, on a table of hard texts and
// on many generated ones.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "klv/detail/nearest.hpp"
#include "klvlib.h"

namespace {

constexpr uint32_t kUntouched = 0x5A5A5A5Au;

struct Outcome {
    int16_t end;
    bool outOfRange;
    uint32_t bits;  // kUntouched when nothing was stored
};

// The two scans: KLVScanFlt's length, from_chars's value of that text.
Outcome TwoScans(const std::string &in) {
    float scanned = 0;
    const int16_t end = KLVScanFlt(&scanned, in.c_str());
    if (end < 0) return {end, false, kUntouched};
    const std::size_t sign = in[0] == '-' || in[0] == '+' ? 1 : 0;
    float f = 0;
    const auto res = std::from_chars(in.data() + sign, in.data() + end, f);
    if (res.ec != std::errc{}) return {end, true, kUntouched};
    return {end, false, std::bit_cast<uint32_t>(in[0] == '-' ? -f : f)};
}

Outcome OneScan(const std::string &in) {
    auto value = std::bit_cast<float>(kUntouched);
    const klv::detail::NearestScan s = klv::detail::ScanNearest(in.c_str(), value);
    return {s.end, s.outOfRange, std::bit_cast<uint32_t>(value)};
}

void ExpectSame(const std::string &in) {
    const Outcome want = TwoScans(in), got = OneScan(in);
    if (want.end == got.end && want.outOfRange == got.outOfRange && want.bits == got.bits) return;
    ADD_FAILURE() << "input \"" << in.substr(0, 80) << (in.size() > 80 ? "...\"" : "\"") << " ("
                  << in.size() << " characters): two scans " << want.end << " " << want.outOfRange
                  << " " << std::hex << want.bits << ", one scan " << std::dec << got.end << " "
                  << got.outOfRange << " " << std::hex << got.bits;
}

std::string Zeros(std::size_t n) { return std::string(n, '0'); }

// The significands of the powers of ten are those of the nearest long
// double (64 bits of significand, as the float scanner requires), which
// the C library reads correctly rounded.
TEST(NearestFloat, PowersOfTen) {
    namespace kd = klv::detail;
    for (int e = kd::kProductLow; e <= kd::kProductHigh; ++e) {
        SCOPED_TRACE(e);
        const std::string text = "1e" + std::to_string(e);
        const uint64_t m = kd::kTenSignificands[static_cast<std::size_t>(e - kd::kProductLow)];
        EXPECT_EQ(std::ldexp(static_cast<long double>(m), kd::FloorLog2OfTen(e) - 63),
                  std::strtold(text.c_str(), nullptr));
        EXPECT_GE(m, uint64_t{1} << 63);
    }
}

TEST(NearestFloat, HardTexts) {
    const std::vector<std::string> texts = {
        // Ties between two floats, to the even one, and just off them.
        "16777217",
        "16777219",
        "16777217.000000000000000000001",
        "16777216.99999999999999999999",
        "1.000000059604644775390625",
        "1.0000000596046447753906251",
        "1.0000000596046447753906249",
        // Their nearest double is the halfway point, the text is not: a
        // double rounded to float would go to the even float, wrongly.
        "1.000000178813934326",
        "1.000000178813934327",
        "1.000000178813934326171875",
        "0.1000000014901161194",
        "33554433",
        "33554435.0000000001",
        // Subnormals, and the least ones' halves.
        "1e-45",
        "1.4e-45",
        "1.401298464324817e-45",
        "7e-46",
        "7.1e-46",
        "1e-46",
        "-1e-46",
        "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
        "094181060791015625e-46",
        "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
        "094181060791015626e-46",
        "1e-40",
        "1.1754942e-38",
        "1.17549435e-38",
        "1.1754943508222875e-38",
        // The largest float, its upper half-way point and beyond.
        "3.4028235e38",
        "3.4028236e38",
        "340282346638528859811704183484516925440",
        "3.40282356779733661637539395458142568447e38",
        "3.40282356779733661637539395458142568448e38",
        "-3.40282356779733661637539395458142568448e38",
        "1e38",
        "1e39",
        "-1e39",
        // Beyond exact doubles: 17 to 19 digits, exponents past 22.
        "6.62607015e-34",
        "1.602176634e-19",
        "6.02214076e23",
        "1.23456789012345678e-30",
        "9999999999999999999",
        "1844674407370955161.5",
        "9.87654321987654321e37",
        "1.1754944e-38",
        "2.3509887e-38",
        "1e-37",
        "1e-38",
        "8.5070592e37",
        "1.7014118e38",
        "3.4028234e38",
        "0.000000000000000000000000000000000000011754943508222875",
        // Exponents at the edges of exact powers, and far beyond.
        "1E22",
        "1E23",
        "9007199254740993",
        "9007199254740992E22",
        "1E30",
        "1e-22",
        "1e-23",
        "9999999999999999999e-56",
        "1234567890123456789e-56",
        "12345678901234567891e-57",
        "123456789e-30",
        "0e99999",
        "-0e-99999",
        "1e99999",
        "1e-99999",
        "1e999999999999999999",
        "0." + Zeros(32755) + "1E327670",
        "1" + Zeros(30000) + "E-30000",
        "0." + Zeros(30000) + "15E30000",
        // Every digit of a long exponent counts: cut short, these would
        // cancel the leading zeros and read as 1.
        "0." + Zeros(2999) + "1E30000",
        "0." + Zeros(29999) + "1E300000",
        "1E-0000000000000000000045",
        "1E+0000000000000000000038",
        // Digits past the 19 kept, many leading zeros.
        "123456789012345678901234567890",
        "1234567890123456789",
        "12345678901234567890",
        "0.30000001192092895507812500000000000001",
        "9999999999999999999999e-10",
        Zeros(40) + "1.5",
        "0.0000000000000000000000000000000000000000000001",
        "00000.000e5",
        "1." + Zeros(32765),
        Zeros(32767) + "1",
        "1" + Zeros(32766) + "E-32766",
        // The column bound cuts the digits, the "." or the exponent.
        "1." + std::string(32770, '3'),
        Zeros(32767) + ".5",
        Zeros(32766) + ".5",
        "1" + Zeros(32766) + "E5",
        "1" + Zeros(32765) + "E-5",
        "1." + Zeros(32760) + "E+0000009",
        // "E" without digits, signs, no number at all.
        "1E",
        "1e+",
        "1E-",
        "2.5E",
        "2.5e+x",
        "7.E",
        "+1.5",
        "-1.5",
        "-0",
        "+0",
        "-0.0E5",
        "1.",
        "1.e5",
        "-",
        "+",
        "--1",
        "+-1",
        ".5",
        "-.5",
        "",
        "E5",
        "1.5.5",
        "1e5e5",
        "1e+-5",
        "3.25 ",
    };
    for (const std::string &t : texts) ExpectSame(t);
}

// A random float's neighbourhood in several spellings, and random forms.
std::string Generated(std::mt19937_64 &rng) {
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<uint32_t> bits;
    char buf[256];
    const float f = std::bit_cast<float>(bits(rng) & 0x7FFFFFFFu);
    const double up = std::nextafter(static_cast<double>(std::nextafter(f, INFINITY)), 0.0);
    const double half = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2;
    switch (pick(rng)) {
        case 0:  // the float's own shortest-ish forms
            std::snprintf(buf, sizeof buf, "%.*g", 6 + pick(rng), static_cast<double>(f));
            break;
        case 1:  // 17 digits of the halfway point: its nearest double is that point
            std::snprintf(buf, sizeof buf, "%.17g", half);
            break;
        case 2:  // the halfway point exactly, or a digit off it
            std::snprintf(buf, sizeof buf, "%.*e", 100 + pick(rng) * 5, half);
            break;
        case 3:  // just below the float above
            std::snprintf(buf, sizeof buf, "%.*e", 9 + 2 * pick(rng), up);
            break;
        default: {  // a random form: digits, ".", digits, exponent
            std::uniform_int_distribution<int> n(0, 22), digit(0, 9), expo(-60, 50);
            std::string s = pick(rng) == 0 ? "-" : pick(rng) == 0 ? "+" : "";
            const int lead = n(rng) % 4 == 0 ? n(rng) : 0;
            s += Zeros(static_cast<std::size_t>(lead));
            for (int i = n(rng); i > 0; --i) s += static_cast<char>('0' + digit(rng));
            if (pick(rng) < 4) s += '.';
            for (int i = n(rng); i > 0; --i) s += static_cast<char>('0' + digit(rng));
            if (pick(rng) < 4) {
                s += pick(rng) < 3 ? 'E' : 'e';
                if (pick(rng) < 2) s += pick(rng) < 3 ? '-' : '+';
                if (pick(rng) < 5) s += std::to_string(std::abs(expo(rng)));
            }
            return s;
        }
    }
    std::string s = buf;
    if (pick(rng) == 0) s.insert(0, "-");
    if (pick(rng) == 0) {  // the last digit of the significand moved by one
        const std::size_t at =
            s.find_first_of("eE") == std::string::npos ? s.size() - 1 : s.find_first_of("eE") - 1;
        if (s[at] > '0' && s[at] <= '9') s[at] = static_cast<char>(s[at] - 1);
    }
    return s;
}

TEST(NearestFloat, GeneratedTexts) {
    std::mt19937_64 rng(20270104);
    for (int i = 0; i < 300000; ++i) ExpectSame(Generated(rng));
}

}  // namespace
