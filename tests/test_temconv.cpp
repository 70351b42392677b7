// Conversions: what each code scans, where its slot lies, and which bytes
// of the value buffer it writes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "test_tem.h"

namespace {

using temtest::Byte;
using temtest::Check;
using temtest::Long;
using temtest::Single;
using temtest::Text;
using temtest::Word;

TEST(TemConv, Codes) {
    const temtest::Case cases[] = {
        {" %F ", "2.5", 3, 3, {Single(0, 2.5f)}},
        {"%D", "-5", -1, 0, {}},  // no sign; a failed number leaves its slot
        {"%I", "-5", 2, 2, {Word(0, 0xFFFB)}},
        {"%i", "+7", 2, 2, {Word(0, 7)}},
        {"%H", "ff", 2, 2, {Word(0, 255)}},
        {"%O", "17", 2, 2, {Word(0, 15)}},
        {"%L", "-100000", 7, 7, {Long(0, -100000)}},
        {"%8N", "abc", 3, 3, {Text(0, "abc     ")}},
        {"%6T|", "ab_1 x", 4, 4, {Text(0, std::string("ab_1\0", 5))}},
        {"%6Q", "\"a\"\"b\"", 6, 6, {Text(0, std::string("a\"b\0", 4))}},
        {"%4S", "abcdef", 6, 6, {Text(0, std::string("abc\0", 4))}},
        {"%1S", "x", 1, 1, {Byte(0, 0)}},                // room for the NUL only
        {"%A%D", "y5", 2, 2, {Byte(0, 1), Word(2, 5)}},  // byte 1 is a gap
        {"%a", "No", 2, 2, {Byte(0, 0)}},
        {"%A|", "x", -1, 0, {}},
        {"%3C", "ab", 2, 2, {Text(0, "ab ")}},
        {"%3C", "", 0, 0, {Text(0, "   ")}},
        {"%2C%D", "{|7", 3, 3, {Text(0, "{|"), Word(2, 7)}},
        {"%5+%D", "7", 1, 1, {Word(6, 7)}},
        {"%4S%4-%2=", "", 0, 0, {Word(0, 2), Byte(2, 0xA5)}},
        // The offset may pass below the buffer's start on its way.
        {"%2-%2+%D", "5", 1, 1, {Word(0, 5)}},
        {"%A%2-%2+%D", "y5", 2, 2, {Byte(0, 1), Word(2, 5)}},
        {"%2-%0N%2+", "ab", 2, 2, {}},  // a slot of no bytes stores nothing
        {"%7=", "", 0, 0, {Word(0, 7)}},
        {"%%", "%", 1, 1, {}},
        {"%x%?", "X?", 2, 2, {}},
        // A terminated field of width 0 has no room: the text is consumed
        // and nothing is stored.
        {"%0Q%0T|", "\"ab\"c_d", 7, 7, {}},
        {"%0S", "abc", 3, 3, {}},
        {"%0N%0C", "ab", 2, 2, {}},
    };
    for (const auto &c : cases) Check(c);
}

TEST(TemConv, PathSlotHoldsTheRecord) {
    const char *in = "a:\\dir\\name.ext";
    KLV_Path_Str want{};
    ASSERT_GT(KLVScanPath(&want, in), 0);
    klvtest::Sentinel<96> buf;
    EXPECT_EQ(temtest::Scan("%A|%P", "y", buf).result, 1);  // "|" ends it: "%P" not read
    klvtest::Sentinel<96> path;
    EXPECT_EQ(temtest::Scan("%C%P", (std::string("x") + in).c_str(), path).result, 16);
    // The record, little-endian, at the aligned offset 2: its words and its
    // text up to the NUL.  The scanner writes into the slot, so the bytes of
    // Text after the NUL keep what the buffer held.
    const std::size_t used = offsetof(KLV_Path_Str, Text) + std::strlen(in) + 1;
    unsigned char bytes[sizeof want];
    std::memcpy(bytes, &want, sizeof want);
    EXPECT_EQ(std::memcmp(path.data() + 2, bytes, used), 0);
    EXPECT_TRUE(path.untouched(1, 2));
    EXPECT_TRUE(path.untouched(2 + used, 96));
}

TEST(TemConv, RefusedPathLeavesTextAfterTheScannedBytes) {
    // "ABCDEFGHIJ" is too long a name: the record is the empty one, and the
    // characters the scanner tried stand after the NUL in Text.
    klvtest::Sentinel<86> buf;
    EXPECT_EQ(temtest::Scan("%P", "abcdefghij", buf).result, -1);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(buf.bytes[i], 0) << i;
    EXPECT_EQ(std::string(buf.chars() + 18, 9), std::string("\0BCDEFGHI", 9));
    EXPECT_TRUE(buf.untouched(27, 86));
}

TEST(TemConv, SkipModeTakesTheSlotAndWritesNothing) {
    struct Case {
        const char *tem;
        int16_t from, to;
    } const cases[] = {
        {"%P", 1, 88}, {"%D", 3, 6},   {"%L", 0, 4},  {"%A", 3, 4}, {"%9N", 1, 10},
        {"%4-", 9, 5}, {"%4+", 9, 13}, {"%5=", 1, 4}, {"%X", 3, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tem);
        const char *pos = c.tem;
        KLV_Item_Str item{};
        KLVTemItem(&pos, &item);
        klvtest::Sentinel<96> buf;
        KLV_Scan_Str s{pos, buf.data(), c.from, 0, '?', KLV_SKIP};
        EXPECT_EQ(KLVScanVar(&item, &s, "12"), 0);
        EXPECT_EQ(s.ValOff, c.to);
        EXPECT_TRUE(buf.untouched(0, 96));
    }
}

TEST(TemConv, ScanVarMovesOnlyTheOffset) {
    const char *tem = "%D";
    const char *pos = tem;
    KLV_Item_Str item{};
    KLVTemItem(&pos, &item);
    klvtest::Sentinel<8> buf;
    KLV_Scan_Str s{pos, buf.data(), 3, 5, '?', KLV_EXACT};
    EXPECT_EQ(KLVScanVar(&item, &s, "x"), -1);  // a failed scan still takes its slot
    EXPECT_EQ(s.ValOff, 6);
    EXPECT_EQ(s.TemPos, pos);
    EXPECT_EQ(s.MaxCol, 5);
    EXPECT_EQ(s.EndChr, '?');
    EXPECT_EQ(s.Flags, KLV_EXACT);
    EXPECT_TRUE(buf.untouched(0, 8));
}

}  // namespace
