// Checked values: programs compiled with KLV_CHECKED refuse a number that
// its type cannot hold and a text longer than its slot, store the nearest
// float, and say why a match failed when it failed at the furthest
// refusal.  Every case runs in every engine: the text walker's checked
// mode, the flat loop or the program matcher behind KLVScanProg, and, for
// templates without groups, the matcher compiled for its program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "klv/detail/flat.hpp"
#include "klv/detail/program.hpp"
#include "klvlib.h"
#include "template/walker.h"
#include "test_tem.h"

namespace {

namespace kd = klv::detail;
using temtest::BufferIs;
using temtest::Long;
using temtest::Put;
using temtest::Single;
using temtest::Text;
using temtest::Word;

constexpr std::size_t kRoom = 64;

std::vector<unsigned char> Program(const char *tem, int16_t options) {
    int32_t need = 0;
    EXPECT_EQ(KLVCompTemOpt(tem, options, nullptr, 0, &need, nullptr), KLV_NOROOM);
    std::vector<unsigned char> prog(static_cast<std::size_t>(need));
    EXPECT_GE(KLVCompTemOpt(tem, options, prog.data(), need, nullptr, nullptr), 0);
    return prog;
}

struct Case {
    const char *tem;
    std::string in;
    int16_t result;
    int16_t col;
    std::vector<Put> puts;  // checked only after a match
};

// The checked program and the text walker's checked mode give the case's
// result and column and the same bytes; after a match, the puts.
void CheckChecked(const Case &c) {
    SCOPED_TRACE(::testing::Message()
                 << "template \"" << c.tem << "\" input \"" << c.in.substr(0, 40) << "\"");
    const auto prog = Program(c.tem, KLV_CHECKED);
    klvtest::Sentinel<kRoom> byProgram, byWalk;
    int16_t colProgram = -99, colWalk = -99;
    const int16_t rp =
        KLVScanProg(prog.data(), 0, byProgram.data(), kRoom, &colProgram, c.in.c_str());
    const int16_t rw =
        klv::ScanTextBuf(c.tem, 0, byWalk.data(), kRoom, &colWalk, c.in.c_str(), true);
    EXPECT_EQ(rp, c.result);
    EXPECT_EQ(colProgram, c.col);
    EXPECT_EQ(rw, rp);
    EXPECT_EQ(colWalk, colProgram);
    EXPECT_EQ(byWalk.bytes, byProgram.bytes);
    if (c.result >= 0) {
        EXPECT_TRUE(BufferIs(byProgram, c.puts));
    }
}

// Every bound exactly at its edge, and numbers whose value wraps to one in
// range in 16 or 32 bits.
TEST(TemChecked, IntegersWithinTheirType) {
    const std::vector<Case> cases = {
        {"%D", "32767", 5, 5, {Word(0, 32767)}},
        {"%D", "32768", KLV_RANGE, 0, {}},
        {"%D", "65537", KLV_RANGE, 0, {}},       // 1 in 16 bits
        {"%D", "4294967296", KLV_RANGE, 0, {}},  // 0 in 32 bits
        {"%D", "0000000000000032767", 19, 19, {Word(0, 32767)}},
        {"%I", "-32768", 6, 6, {Word(0, -32768)}},
        {"%I", "-32769", KLV_RANGE, 0, {}},
        {"%I", "+32767", 6, 6, {Word(0, 32767)}},
        {"%I", "32768", KLV_RANGE, 0, {}},
        {"%I", "-4294967295", KLV_RANGE, 0, {}},  // 1 in 32 bits
        {"%H", "FFFF", 4, 4, {Word(0, -1)}},
        {"%H", "10000", KLV_RANGE, 0, {}},
        {"%H", "100000000", KLV_RANGE, 0, {}},
        {"%O", "177777", 6, 6, {Word(0, -1)}},
        {"%O", "200000", KLV_RANGE, 0, {}},
        {"%L", "2147483647", 10, 10, {Long(0, 2147483647)}},
        {"%L", "2147483648", KLV_RANGE, 0, {}},
        {"%L", "-2147483648", 11, 11, {Long(0, INT32_MIN)}},
        {"%L", "-2147483649", KLV_RANGE, 0, {}},
        {"%L", "4294967297", KLV_RANGE, 0, {}},  // 1 in 32 bits
        // Nine characters, judged on the scanned value, and ten, read again.
        {"%D", "000032768", KLV_RANGE, 0, {}},
        {"%D", "0000032767", 10, 10, {Word(0, 32767)}},
        {"%I", "-00032769", KLV_RANGE, 0, {}},
        {"%I", "+00032767", 9, 9, {Word(0, 32767)}},
        {"%L", "999999999", 9, 9, {Long(0, 999999999)}},
        {"%L", "-999999999", 10, 10, {Long(0, -999999999)}},
        // Digits that the scanner reads to the end of what one scanner takes.
        {"%D", std::string(32766, '0') + "7", 32767, 32767, {Word(0, 7)}},
        {"%D", "1" + std::string(32766, '0'), KLV_RANGE, 0, {}},
        {"%L", "-" + std::string(32756, '0') + "2147483649", KLV_RANGE, 0, {}},
        {"%L", "-" + std::string(32756, '0') + "2147483648", 32767, 32767, {Long(0, INT32_MIN)}},
    };
    for (const Case &c : cases) CheckChecked(c);
}

TEST(TemChecked, FloatsAreTheNearestToTheirText) {
    float negativeZero = -0.0f;
    const std::vector<Case> cases = {
        {"%F", "3.14159", 7, 7, {Single(0, 3.14159012f)}},
        {"%F", "+7", 2, 2, {Single(0, 7.0f)}},
        {"%F", "-0", 2, 2, {Single(0, negativeZero)}},
        {"%F", "1.", 2, 2, {Single(0, 1.0f)}},
        {"%F", "1.e5", 4, 4, {Single(0, 100000.0f)}},
        {"%F|", "2.5e+x", 5, 5, {Single(0, 2.5f)}},  // "e+" without digits: exponent 0
        {"%F", "3.4028235e38", 12, 12, {Single(0, 3.4028235e38f)}},
        {"%F", "3.4028236e38", KLV_RANGE, 0, {}},
        {"%F", "1e39", KLV_RANGE, 0, {}},
        {"%F", "-1e39", KLV_RANGE, 0, {}},
        {"%F", "1e-45", 5, 5, {Single(0, 1e-45f)}},  // the least subnormal
        {"%F", "1e-46", KLV_RANGE, 0, {}},           // not zero, yet it would round to zero
        {"%F", "0e99999", 7, 7, {Single(0, 0.0f)}},
        {"%F", "1." + std::string(32765, '0'), 32767, 32767, {Single(0, 1.0f)}},
    };
    for (const Case &c : cases) CheckChecked(c);
}

// Texts exactly at their room and one over; a width of 0 has room for none.
TEST(TemChecked, TextsWithinTheirSlot) {
    const std::vector<Case> cases = {
        {"%4N", "abcd", 4, 4, {Text(0, "abcd")}},
        {"%4N", "abcde", KLV_TRUNCATED, 0, {}},
        {"%4T", "abc", 3, 3, {Text(0, std::string("abc\0", 4))}},
        {"%4T", "abcd", KLV_TRUNCATED, 0, {}},
        {"%4S", "a c", 3, 3, {Text(0, std::string("a c\0", 4))}},
        {"%4S", "a cd", KLV_TRUNCATED, 0, {}},
        {"%4Q", "\"abc\"", 5, 5, {Text(0, std::string("abc\0", 4))}},
        {"%4Q", "\"abcd\"", KLV_TRUNCATED, 0, {}},
        // A doubled quote is one character of the text.
        {"%4Q", "\"a\"\"b\"", 6, 6, {Text(0, std::string("a\"b\0", 4))}},
        {"%4Q", "\"a\"\"bc\"", KLV_TRUNCATED, 0, {}},
        {"%4Q", "\"abc", 4, 4, {Text(0, std::string("abc\0", 4))}},  // no closing quote
        {"%1Q", "\"\"", 2, 2, {Text(0, std::string("\0", 1))}},
        {"%0S", "", 0, 0, {}},
        {"%0S", "x", KLV_TRUNCATED, 0, {}},
        {"%1T", "x", KLV_TRUNCATED, 0, {}},
        {"%0N", "a", KLV_TRUNCATED, 0, {}},
        // Never refused: "%C" takes its width, "%A" its letters.
        {"%2C|", "abc", 2, 2, {Text(0, "ab")}},
        {"%A|", "yesterday", 3, 3, {temtest::Byte(0, 1)}},
    };
    for (const Case &c : cases) CheckChecked(c);
}

// A refused value fails as a mismatch of its item: a later alternative may
// take the input; the match reports the refusal only where it failed at
// the furthest refusal.
TEST(TemChecked, RefusalsInAlternativesAndTheFurthestFailure) {
    const std::vector<Case> cases = {
        // The column of a refusal is where its value began.
        {"x %D", "x 40000", KLV_RANGE, 2, {}},
        // The second alternative takes what the first refused.
        {"{+%D|%L}", "40000", 5, 5, {Word(0, 2), Long(2, 40000)}},
        // None does: each refused at 0, or failed there.
        {"{+%D|%I}", "40000", KLV_RANGE, 0, {}},
        {"{+%D|%4N}", "40000", KLV_RANGE, 0, {}},
        // A later alternative got further and failed there: a plain mismatch.
        {"{+%D x|%L y}", "40000 z", -1, 6, {}},
        // The furthest refusal is the one reported; at one column, the last.
        {"{+%D|%1T}", "40000", KLV_TRUNCATED, 0, {}},
        {"{+%1T|%D}", "40000", KLV_RANGE, 0, {}},
        {"{+%1N|%2N %I}", "ab 40000", KLV_RANGE, 3, {}},
        {"{+%2N %I|%1N}", "ab 40000", KLV_RANGE, 3, {}},
        {"{+%2N %I|%1N} %D", "a 40000", KLV_RANGE, 2, {}},
        // An optional group that refused matches nothing; the rest goes on,
        // and a failure at the refusal's column reports it.
        {"[%D]%L", "99999", 5, 5, {Word(0, 0), Word(2, 0), Long(4, 99999)}},
        {"[%D] %4N|", "99999", KLV_RANGE, 0, {}},
        // A match that ends where a group gave up a refused value, without
        // reading it, reports it: the refusal is not lost to a shorter match.
        {" [%D] |", "40000", KLV_RANGE, 0, {}},
        {" [%D] |", "  40000 x", KLV_RANGE, 2, {}},
        {"{+ a%D | a }|", "a40000", KLV_RANGE, 1, {}},
        {"{# %D | x }|", "40000", KLV_RANGE, 0, {}},
        {"x{# y%D | z }", "xy40000", KLV_RANGE, 2, {}},
        {" [%4S] |", "abcdef", KLV_TRUNCATED, 0, {}},
        {" [%D] |", "400", 3, 3, {Word(0, 1), Word(2, 400)}},
        // ... but not where something after it read on, nor where the
        // match reached further than the refused value and stopped short.
        {" [%D] %C|", "40000", 1, 1, {Word(0, 0), Word(2, 0), Text(4, "4")}},
        {"{* [%D]%C%Cq | }|", "40000", 0, 2, {Word(0, 2), temtest::Zeros(2, 6)}},
        // In repetitions and an abbreviation's parts: the match then fails
        // at the refused value.
        {"{3*%D,}", "1,40000,", KLV_RANGE, 2, {}},
        {"x{/y%D}", "xy40000", KLV_RANGE, 2, {}},
        // In a set, a member refused and the others tried.
        {"{#a%D|b%4N}", "a70000bx", KLV_RANGE, 1, {}},
        {"{#a%D|b%4N}", "a7bxyz", 6, 6, {Word(0, 3), Word(2, 7), Text(4, "xyz ")}},
    };
    for (const Case &c : cases) CheckChecked(c);
}

// The same templates and inputs on programs compiled without the option:
// the C library's values and results, and KLVCompTem's program.
TEST(TemChecked, UncheckedProgramsAreTheCLibrarys) {
    struct Unchecked {
        const char *tem;
        const char *in;
        int16_t result;
        std::vector<Put> puts;
    };
    const std::vector<Unchecked> cases = {
        {"%L", "3000000000", 10, {Long(0, -1294967296)}},
        {"%I", "40000", 5, {Word(0, -25536)}},
        {"%D", "65537", 5, {Word(0, 1)}},
        {"%4T", "abcdefgh", 8, {Text(0, std::string("abc\0", 4))}},
        {"%F", "3.14159", 7, {Single(0, 3.14158964f)}},
        {"%F", "1e39", 4, {{0, {0, 0, 0x80, 0x7F}}}},
        {"{+%D|%L}", "40000", 5, {Word(0, 1), Word(2, -25536), temtest::Zeros(4, 2)}},
    };
    for (const Unchecked &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "template \"" << c.tem << "\" input \"" << c.in << "\"");
        const auto plain = Program(c.tem, 0);
        int32_t need = 0;
        KLVCompTem(c.tem, nullptr, 0, &need, nullptr);
        std::vector<unsigned char> old(static_cast<std::size_t>(need));
        KLVCompTem(c.tem, old.data(), need, nullptr, nullptr);
        EXPECT_EQ(plain, old);
        // A checked program differs only in its header's flags.
        auto checked = Program(c.tem, KLV_CHECKED);
        EXPECT_EQ(checked[kd::kHdrFlags], plain[kd::kHdrFlags] | kd::kChecked);
        checked[kd::kHdrFlags] = plain[kd::kHdrFlags];
        EXPECT_EQ(checked, plain);

        klvtest::Sentinel<kRoom> byProgram, byBuf;
        int16_t colProgram = -99, colBuf = -99;
        EXPECT_EQ(KLVScanProg(plain.data(), 0, byProgram.data(), kRoom, &colProgram, c.in),
                  c.result);
        EXPECT_EQ(KLVScanBuf(c.tem, 0, byBuf.data(), kRoom, &colBuf, c.in), c.result);
        EXPECT_EQ(colProgram, colBuf);
        EXPECT_TRUE(BufferIs(byProgram, c.puts));
        EXPECT_EQ(byProgram.bytes, byBuf.bytes);
    }
}

// The matcher compiled for a program without groups: checked as its
// program was compiled, or as its parameter says.
constexpr auto kCheckedProgram =
    kd::MakeProgram<kd::ProgramNeed(" %D , %4T ")>(" %D , %4T ", KLV_CHECKED);
constexpr auto kPlainProgram = kd::MakeProgram<kd::ProgramNeed(" %D , %4T ")>(" %D , %4T ");
static_assert(kd::CheckedProgram(kCheckedProgram.data()));
static_assert(!kd::CheckedProgram(kPlainProgram.data()));

TEST(TemChecked, CompiledFlatMatcherGivesKLVScanProgsResults) {
    struct Run {
        const char *in;
        int16_t checked, unchecked, col;
    };
    const std::vector<Run> runs = {
        {" 1 , abc ", 9, 9, 9},
        {" 32768 , abc", KLV_RANGE, 12, 1},
        {" 1 , abcd", KLV_TRUNCATED, 9, 5},
        {" 1 ; abc", -1, -1, 3},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.in);
        klvtest::Sentinel<kRoom> flat, prog;
        int16_t colFlat = -99, colProg = -99;
        EXPECT_EQ((kd::MatchFlat<kCheckedProgram, 0>(0, flat.data(), r.in, 0, &colFlat)),
                  r.checked);
        EXPECT_EQ(KLVScanProg(kCheckedProgram.data(), 0, prog.data(), kRoom, &colProg, r.in),
                  r.checked);
        if (r.checked < 0) {
            EXPECT_EQ(colFlat, r.col);
        }
        EXPECT_EQ(colFlat, colProg);
        EXPECT_EQ(flat.bytes, prog.bytes);
        // Unchecked, by the program or by the parameter.
        klvtest::Sentinel<kRoom> plain, forced;
        EXPECT_EQ((kd::MatchFlat<kPlainProgram, 0>(0, plain.data(), r.in, 0, &colFlat)),
                  r.unchecked);
        EXPECT_EQ((kd::MatchFlat<kCheckedProgram, 0, false>(0, forced.data(), r.in, 0, &colProg)),
                  r.unchecked);
        EXPECT_EQ(colFlat, colProg);
        EXPECT_EQ(plain.bytes, forced.bytes);
    }
}

// ------------------------------------------------------------ work limit

// Where a call ended: its result and column.
struct Ends {
    int16_t result, col;
    bool operator==(const Ends &) const = default;
};

// The template on the input through its program (KLVScanProg) and through
// the text walker, checked or not; both must end alike, with the same
// bytes, and that end is given.
Ends EndsOf(const std::string &tem, const std::string &in, bool checked) {
    const auto prog = Program(tem.c_str(), checked ? KLV_CHECKED : 0);
    std::vector<unsigned char> byProgram(32767, 0xA5), byWalk(32767, 0xA5);
    int16_t colProgram = -99, colWalk = -99;
    const int16_t rp =
        KLVScanProg(prog.data(), 0, byProgram.data(), 32767, &colProgram, in.c_str());
    const int16_t rw =
        klv::ScanTextBuf(tem.c_str(), 0, byWalk.data(), 32767, &colWalk, in.c_str(), checked);
    EXPECT_EQ(rw, rp);
    EXPECT_EQ(colWalk, colProgram);
    EXPECT_EQ(byWalk, byProgram);
    return {rp, colProgram};
}

// A refused value is charged the input its scanner read, as a value taken
// is charged: so a checked walk strikes the work limit (-1 at column 0)
// exactly where the unchecked walk of the same template and input does,
// however often it refuses a long value, in every engine.
TEST(TemChecked, RefusedValuesAreChargedWhatTheirScannerRead) {
    const Ends struck{-1, 0};
    // Without groups (the flat loop): reading "%1.<n>C" costs n + 2, it
    // takes "a" and fills a byte (2); "%D" is read (1), refuses the 32766
    // digits and fills its slot (32768); "X" and the end are read (1 each).
    // So the limit strikes at the end from n = 967226 on.
    const std::string digits(32766, '7');
    const auto flat = [](std::size_t n) { return "%1." + std::string(n, '7') + "C%DX"; };
    EXPECT_EQ(EndsOf(flat(967225), "a" + digits, true), (Ends{KLV_RANGE, 1}));
    EXPECT_EQ(EndsOf(flat(967225), "a" + digits, false), (Ends{-1, 32767}));
    for (const bool checked : {true, false})
        EXPECT_EQ(EndsOf(flat(967226), "a" + digits, checked), struck);

    // With groups (the program matcher): each repetition refuses the rest
    // of the digits, or takes it and fails at "X", before "7" takes one.
    // The shortest input on which the unchecked walk strikes is found, and
    // the checked walk strikes there too, not one digit before.
    const std::string tem = "{255*%DX|7}";
    std::size_t low = 1, high = 32767;  // no strike on `low` digits, a strike on `high`
    ASSERT_EQ(EndsOf(tem, std::string(high, '7'), false), struck);
    ASSERT_NE(EndsOf(tem, std::string(low, '7'), false), struck);
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        (EndsOf(tem, std::string(mid, '7'), false) == struck ? high : low) = mid;
    }
    EXPECT_EQ(EndsOf(tem, std::string(high, '7'), true), struck);
    EXPECT_EQ(EndsOf(tem, std::string(low, '7'), true), (Ends{-1, 255}));
}

}  // namespace
