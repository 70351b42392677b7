// The matcher: results and columns of whole templates, and what the inner
// functions leave in a caller's scan state.
#include <gtest/gtest.h>

#include "test_tem.h"

namespace {

using temtest::Check;
using temtest::Word;

TEST(TemMatch, ResultsAndColumns) {
    const temtest::Case cases[] = {
        {"AB", "AB", 2, 2, {}},
        {"AB", "ab", 2, 2, {}},
        {"A-b", "a-B", 3, 3, {}},
        {"AB", "AX", -1, 1, {}},
        {"", "", 0, 0, {}},
        {"", "x", -1, 0, {}},
        {" ", "  \t", 3, 3, {}},
        {" ", " x", -1, 1, {}},
        {"A", "A ", -1, 1, {}},
        {"A ", "A \t ", 4, 4, {}},
        {"A\tB", "A\tB", 3, 3, {}},
        {"A\tB", "A B", -1, 1, {}},
        {"% x", " x", 2, 2, {}},
        {"% x", "  x", -1, 1, {}},
        {"%%%|%{%}%[%]", "%|{}[]", 6, 6, {}},
        {"%X", "x", 1, 1, {}},
        // The outermost separator or closer ends the template: no end test.
        {"A|B", "AB", 1, 1, {}},
        {"A|B", "B", -1, 0, {}},
        {"A]B", "AB", 1, 1, {}},
        {"A]B", "B", -1, 0, {}},
        {"A}B", "AB", 1, 1, {}},
        // A group left open is closed by the end, whose test applies inside.
        {"{+A|B", "A", 1, 1, {Word(0, 1)}},
        {"{+A|B", "B", 1, 1, {Word(0, 2)}},
        {"{+A|B", "BX", -1, 1, {Word(0, 0)}},
        // An abandoned alternative can reach further than the match.
        {"{+ABC|A}|", "ABD", 1, 2, {Word(0, 2)}},
        {"{+ABC|A}", "ABD", -1, 2, {Word(0, 2)}},
        // Columns inside groups count from the input of the whole match.
        {"XY{+ABC|A}|", "XYABD", 3, 4, {Word(0, 2)}},
        {"X{3*AB}Z", "XABABAQ", -1, 6, {Word(0, 2), Word(2, 1), Word(4, 1), Word(6, 0)}},
        {" %d ", " 42 ", 4, 4, {Word(0, 42)}},
        {" %d ", " 42x", -1, 3, {Word(0, 42)}},
        // Once an item fails, the rest is walked: slots keep their places
        // and nothing more is written.
        {"A%DB%D", "X12B3", -1, 0, {}},
        {"%DB%D", "12X3", -1, 2, {Word(0, 12)}},
    };
    for (const auto &c : cases) Check(c);
}

TEST(TemMatch, ExactCase) {
    klvtest::Sentinel<4> buf;
    int16_t col = -99;
    EXPECT_EQ(KLVScan("AB", 1, buf.data(), &col, "ab"), -1);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(KLVScan("AB", 1, buf.data(), &col, "AB"), 2);
    EXPECT_EQ(KLVScan("A{+b}", 1, buf.data(), &col, "AB"), -1);  // passed on to groups
    EXPECT_EQ(KLVScan("%x", 1, buf.data(), &col, "X"), -1);
    EXPECT_EQ(KLVScan("a", 0, buf.data(), nullptr, "A"), 1);  // no column output
}

TEST(TemMatch, ScanTemLeavesTheCallersState) {
    const char *tem = "AB%D|CD";
    klvtest::Sentinel<8> buf;
    KLV_Scan_Str s{tem, buf.data(), 1, 0, '?', KLV_EXACT};
    EXPECT_EQ(KLVScanTem(&s, "AB7x"), 3);
    EXPECT_EQ(s.TemPos, tem + 5);  // after the separator
    EXPECT_EQ(s.ValOff, 4);        // aligned from 1, then the slot
    EXPECT_EQ(s.EndChr, '|');
    EXPECT_EQ(s.MaxCol, 3);
    EXPECT_EQ(s.ValBuf, buf.data());
    EXPECT_EQ(s.Flags, KLV_EXACT);
    EXPECT_TRUE(temtest::BufferIs(buf, {Word(2, 7)}));

    // The column is only ever raised.
    s = KLV_Scan_Str{tem, buf.data(), 0, 9, '?', 0};
    KLVScanTem(&s, "AB7");
    EXPECT_EQ(s.MaxCol, 9);

    // At the end of the template the position stays on the NUL.
    s = KLV_Scan_Str{"A", buf.data(), 0, 0, '?', 0};
    EXPECT_EQ(KLVScanTem(&s, "A"), 1);
    EXPECT_EQ(*s.TemPos, '\0');
    EXPECT_EQ(s.EndChr, '\0');
}

TEST(TemMatch, ScanTemResultRules) {
    struct Case {
        const char *tem, *in;
        unsigned char flags;
        int16_t result;
        int16_t valoff;
    } const cases[] = {
        {"AB%D", "AX", 0, -1, 2},
        {"AB%D", "AX", KLV_ABBR, 1, 2},  // the count before the failing item
        {"AB%D", "AX", KLV_SKIP, 0, 2},
        {"AB%D", "AX", KLV_SKIP | KLV_ABBR, 0, 2},
        // Abbreviation mode is not passed on to nested groups: the group
        // fails whole, and the count stops before it.
        {"A{+BC}", "ABX", KLV_ABBR, 1, 2},
        {"A{+BC}", "ABC", KLV_ABBR, 3, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tem << " " << c.in << " flags " << int(c.flags));
        klvtest::Sentinel<8> buf;
        KLV_Scan_Str s{c.tem, buf.data(), 0, 0, '?', c.flags};
        EXPECT_EQ(KLVScanTem(&s, c.in), c.result);
        EXPECT_EQ(s.ValOff, c.valoff);
        EXPECT_EQ(s.Flags, c.flags);
    }
}

TEST(TemMatch, ScanChr) {
    struct Case {
        char code, in;
        unsigned char flags;
        int16_t result;
    } const cases[] =
        {
            {'a', 'a', 0, 1},        {'a', 'A', 0, 1},  {'a', 'A', KLV_EXACT, -1},
            {'-', '-', 0, 1},        {'[', '{', 0, -1}, {'x', 'y', KLV_SKIP, 0},
            {'\xE9', '\xC9', 0, -1},  // no case beyond the 52 letters
            {'\0', '\0', 0, -1},      // the input's end is never a literal
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const KLV_Item_Str item{c.code, c.code, 1};
        KLV_Scan_Str s{"", nullptr, 0, 0, '?', c.flags};
        const char in[2] = {c.in, '\0'};
        EXPECT_EQ(KLVScanChr(&item, &s, in), c.result);
    }
}

TEST(TemMatch, GroupFunctionsCalledDirectly) {
    // KLVScanRep stands after the opener and ends after the closer.
    const char *tem = "{2*A|B}C";
    const char *pos = tem;
    KLV_Item_Str item{};
    KLVTemItem(&pos, &item);
    klvtest::Sentinel<8> buf;
    KLV_Scan_Str s{pos, buf.data(), 0, 0, '?', 0};
    EXPECT_EQ(KLVScanRep(&item, &s, "BAC"), 2);
    EXPECT_EQ(s.TemPos, tem + 7);
    EXPECT_EQ(s.ValOff, 6);
    EXPECT_EQ(s.Flags, 0);
    EXPECT_EQ(s.MaxCol, 2);
    EXPECT_TRUE(temtest::BufferIs(buf, {Word(0, 2), Word(2, 2), Word(4, 1)}));

    // KLVScanAlt makes one pass, here in skip mode: it writes nothing.
    klvtest::Sentinel<8> quiet;
    s = KLV_Scan_Str{pos, quiet.data(), 1, 0, '?', KLV_SKIP};
    EXPECT_EQ(KLVScanAlt(&item, &s, "B"), 0);
    EXPECT_EQ(s.TemPos, tem + 7);
    EXPECT_EQ(s.ValOff, 4);
    EXPECT_EQ(s.Flags, KLV_SKIP);
    EXPECT_TRUE(quiet.untouched(0, 8));
}

}  // namespace
