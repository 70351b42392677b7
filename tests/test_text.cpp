// The text scanners: blanks, the end, set lookup, strings, quoted strings,
// names and tokens; and what each writes into its output area.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "helpers.h"
#include "klvlib.h"

namespace {

// A blank is a space or a tab here: newline, carriage return and byte A0 stop the count.
// KLVScanSpc answers 0 when there is no blank, not -1, while KLVScanEnd gives 0 only at the NUL.
// It skips nothing first, so a lone " " counts as one blank yet fails the end test.
TEST(TextScanners, BlanksAndEnd) {
    struct Case {
        const char *in;
        int16_t spc, end;
    } const cases[] = {
        {" \t x", 3, -1}, {"x", 0, -1}, {"", 0, 0},      {"\n ", 0, -1},
        {"\r", 0, -1},    {" ", 1, -1}, {"\xA0", 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(KLVScanSpc(c.in), c.spc);
        EXPECT_EQ(KLVScanEnd(c.in), c.end);
    }
}

// The position is that of the first match, counted from 0. The set's own NUL is not a member, so
// looking up '\0' gives -1, where strchr would find the terminator.
TEST(TextScanners, CharPos) {
    struct Case {
        char ch;
        const char *set;
        int16_t pos;
    } const cases[] = {
        {'c', "abc", 2}, {'a', "aa", 0}, {'x', "abc", -1},     {'\0', "abc", -1},
        {'\0', "", -1},  {'a', "", -1},  {'\xE9', "a\xE9", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(KLVCharPos(c.ch, c.set), c.pos);
    }
}

// The terminated-field scanners called alike; Str and Quote ignore the set.
using TermScanner = int16_t (*)(char *, int16_t, const char *, const char *);
int16_t Str(char *o, int16_t w, const char *, const char *in) { return KLVScanStr(o, w, in); }
int16_t Quote(char *o, int16_t w, const char *, const char *in) { return KLVScanQuote(o, w, in); }
int16_t Token(char *o, int16_t w, const char *set, const char *in) {
    return KLVScanToken(o, w, set, in);
}

// The result counts the input consumed, not the bytes stored, so a cut field still reports its
// full length. In "quote pair cut" the opening quote, a, two doubled quotes, b and the closing
// quote make 8, while width 3 keeps only a and one quote. A failed match with a positive width
// still leaves an empty string; a width of 0 or less writes nothing but returns the same count.
TEST(TextScanners, TerminatedFieldsStoreAtMostWidthLessOneAndANul) {
    struct Case {
        const char *what;
        TermScanner scan;
        const char *set;
        int16_t width;
        const char *in;
        int16_t result;
        const char *stored;  // followed by its NUL; nullptr: nothing written
    } const cases[] = {
        {"str cut", Str, "", 5, "abcdefg", 7, "abcd"},
        {"str fits", Str, "", 5, "abcd", 4, "abcd"},
        {"str empty", Str, "", 5, "", 0, ""},
        {"str width 1", Str, "", 1, "abc", 3, ""},
        {"str width 0", Str, "", 0, "abc", 3, nullptr},
        {"str width -3", Str, "", -3, "abc", 3, nullptr},
        {"str keeps blanks", Str, "", 10, " a\tb ", 5, " a\tb "},
        {"quote pair", Quote, "", 10, "\"ab\"\"c\"d", 7, "ab\"c"},
        {"quote empty", Quote, "", 10, "\"\"", 2, ""},
        {"quote only pair", Quote, "", 10, "\"\"\"\"", 4, "\""},
        {"quote unclosed", Quote, "", 10, "\"abc", 4, "abc"},
        {"quote unclosed pair", Quote, "", 10, "\"a\"\"", 4, "a\""},
        {"quote no opening", Quote, "", 10, "abc", -1, ""},
        {"quote blank first", Quote, "", 10, " \"a\"", -1, ""},
        {"quote cut", Quote, "", 3, "\"abcd\"", 6, "ab"},
        {"quote pair cut", Quote, "", 3, "\"a\"\"\"\"b\"x", 8, "a\""},
        {"quote width 0", Quote, "", 0, "\"ab\"", 4, nullptr},
        {"quote width 0 no match", Quote, "", 0, "ab", -1, nullptr},
        {"token", Token, "_", 6, "ab_1 x", 4, "ab_1"},
        {"token cut", Token, "-", 3, "a-b-c,", 5, "a-"},
        {"token none", Token, "-", 6, ",x", -1, ""},
        {"token empty set", Token, "", 6, "a_b", 1, "a"},
        {"token set only", Token, "./", 6, "./x", 3, "./x"},
        {"token high byte", Token, "", 6, "ab\xC1", 2, "ab"},
        {"token width 0", Token, "", 0, "abc", 3, nullptr},
        {"token width -1 none", Token, "", -1, ",", -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh area, larger than the widest field of 10, so a write past the
        // width shows up as a changed byte.
        klvtest::Sentinel<16> area;
        EXPECT_EQ(c.scan(area.chars(), c.width, c.set, c.in), c.result);
        if (c.stored == nullptr) {
            EXPECT_TRUE(area.untouched(0, 16));
            continue;
        }
        const std::size_t len = std::strlen(c.stored);
        // The explicit length len + 1 takes the NUL into both strings, so a missing terminator
        // fails the comparison.
        EXPECT_EQ(std::string(area.chars(), len + 1), std::string(c.stored, len + 1));
        // Bytes after the NUL must stay as they were even inside the width: these scanners don't
        // pad.
        EXPECT_TRUE(area.untouched(len + 1, 16));
    }
}

// Unlike the terminated fields, a name gets no NUL and is padded with blanks: "Ab9 x" at width 8
// consumes 3 characters and stores them with five blanks. A first character other than a letter or
// underscore gives -1 and leaves the field alone.
TEST(TextScanners, NameFillsItsFixedFieldExactly) {
    struct Case {
        int16_t width;
        const char *in;
        int16_t result;
        const char *field;  // exactly width bytes; nullptr: nothing written
    } const cases[] = {
        {4, "ab_1+", 4, "ab_1"}, {8, "Ab9 x", 3, "Ab9     "}, {3, "abcdef", 6, "abc"},
        {4, "_x", 2, "_x  "},    {4, "Z\xC1", 1, "Z   "},     {0, "abc", 3, nullptr},
        {-2, "abc", 3, nullptr}, {4, "9ab", -1, nullptr},     {4, " ab", -1, nullptr},
        {4, "", -1, nullptr},    {4, "\xC1x", -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        klvtest::Sentinel<16> area;
        EXPECT_EQ(KLVScanName(area.chars(), c.width, c.in), c.result);
        // With no expected field the length is 0, so the untouched check below covers the whole
        // area.
        const std::size_t len = c.field ? std::strlen(c.field) : 0;
        EXPECT_EQ(std::string(area.chars(), len), std::string(c.field ? c.field : ""));
        EXPECT_TRUE(area.untouched(len, 16));
    }
}

// A count must fit the signed 16-bit result: a run longer than 32767
// characters ends there, never wrapping into -1 or a negative count.
TEST(ScannerConvention, LongRunsStopAtTheLargestCount) {
    // 40000 exceeds 32767 and would wrap to -25536 in 16 bits.
    const std::string blanks(40000, ' ');
    const std::string letters(40000, 'a');
    const std::string digits(40000, '1');
    // There is no closing quote, so only the count limit or the NUL can end this scan.
    const std::string quoted = '"' + letters;
    char field[4];
    int16_t word = 0;
    int32_t wide = 0;
    float single = 0;
    // The lambdas hold references to the locals above and run only in the loop, where the traced
    // index tells which scanner failed. Only the counts are checked, not the stored values.
    const std::function<int16_t()> scans[] = {
        [&] { return KLVScanSpc(blanks.c_str()); },
        [&] { return KLVScanStr(field, 4, letters.c_str()); },
        [&] { return KLVScanQuote(field, 4, quoted.c_str()); },
        [&] { return KLVScanName(field, 4, letters.c_str()); },
        [&] { return KLVScanToken(field, 4, "", letters.c_str()); },
        [&] { return KLVScanNum(&word, 10, digits.c_str()); },
        [&] { return KLVScanLong(&wide, -10, digits.c_str()); },
        [&] { return KLVScanFlt(&single, digits.c_str()); },
    };
    for (std::size_t i = 0; i < std::size(scans); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scans[i](), INT16_MAX);
    }
    // The b stands at position 40000, which the result can't hold, so the lookup reports it as not
    // found instead of stopping at 32767.
    EXPECT_EQ(KLVCharPos('b', (letters + 'b').c_str()), -1);
}

}  // namespace
