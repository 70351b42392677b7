// The path scanner: records it fills, the records it leaves after -1, and
// which bytes of Text it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"

using namespace std::string_literals;

namespace {

// A 54-character directory part: six entries of eight letters.
std::string Dir54() {
    std::string d;
    // Each pass adds nine characters, so the result is 6 * 9 = 54 long with its last "\" at index
    // 53. A component appended to it therefore starts at offset 54, which is the offset the
    // expected records use.
    for (int i = 0; i < 6; ++i) d += "AAAAAAAA\\";
    return d;
}

// "C:" and a directory part whose last "\" is character `last` (53 or 54).
std::string DriveDirEndingAt(int last) {
    // `last` counts characters from 1. The drive and five entries make 2 + 5 * 9 = 47, so 54 adds
    // six letters and a "\" at index 53, and 55 adds seven. `last` must be at least 48: below that
    // the letter count goes negative and the cast turns it into a huge size.
    std::string d = "C:";
    for (int i = 0; i < 5; ++i) d += "AAAAAAAA\\";
    d += std::string(static_cast<size_t>(last - 1 - 47), 'A') + "\\";
    return d;
}

// One input with everything the scan should leave behind. The tables fill it by position, so the
// order of the fields matters, and each descriptor is written as {Len, Off}, with Off counted from
// the start of Text.
struct PathCase {
    std::string in;
    // Kept apart from `length` because the two can differ: "CON:" returns 4 but has Length 3, and
    // a failed scan returns -1 with Length 0.
    int16_t ret;
    int16_t length;
    descr_Str dev, dir, nam, ext;
    // The bytes the scan leaves at the start of Text, NULs included; every
    // later byte keeps its sentinel.
    std::string stored;
};

::testing::AssertionResult SameDescr(const char *what, const descr_Str &got,
                                     const descr_Str &want) {
    // Both members must match, even when Len is 0, because an absent part still has a defined
    // offset: "C:" expects Dir at {0, 2}, not {0, 0}.
    if (got.Len == want.Len && got.Off == want.Off) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " is {" << got.Len << ", " << got.Off
                                         << "}, expected {" << want.Len << ", " << want.Off << "}";
}

void CheckScan(const PathCase &c) {
    // All cases of a table run through the same expectations, so only this trace tells which input
    // failed.
    SCOPED_TRACE("input \"" + c.in + "\"");
    // The input in an area of its exact size, so a read past its NUL shows
    // under the address sanitizer.
    std::vector<char> in(c.in.begin(), c.in.end());
    // The range copied above stops before the string's own NUL, so the terminator has to be added
    // by hand.
    in.push_back('\0');
    // The record is laid over an area of marked bytes rather than declared as a plain object, so
    // that bytes the scan never wrote can be told from bytes it did.
    klvtest::Sentinel<sizeof(KLV_Path_Str)> area;
    auto *path = reinterpret_cast<KLV_Path_Str *>(area.data());

    EXPECT_EQ(KLVScanPath(path, in.data()), c.ret);
    EXPECT_EQ(path->Length, c.length);
    EXPECT_TRUE(SameDescr("Dev", path->Dev, c.dev));
    EXPECT_TRUE(SameDescr("Dir", path->Dir, c.dir));
    EXPECT_TRUE(SameDescr("Nam", path->Nam, c.nam));
    EXPECT_TRUE(SameDescr("Ext", path->Ext, c.ext));
    const size_t textAt = offsetof(KLV_Path_Str, Text);
    // The explicit size makes the comparison run through embedded NULs. A plain C string
    // comparison would stop at the first one and miss leftovers such as "BCDEFGHI" in
    // "C:\0BCDEFGHI".
    EXPECT_EQ(std::string(path->Text, c.stored.size()), c.stored);
    // Starts at the first byte that `stored` does not list and runs to the end of the structure.
    // For "C:X\0" that is Text[4] onwards.
    EXPECT_TRUE(area.untouched(textAt + c.stored.size(), sizeof(KLV_Path_Str)))
        << "Text written past its first " << c.stored.size() << " bytes";
}

// Stands both for a part the scan never reached and for an absent part whose place is offset 0,
// such as the name in ".EXT".
const descr_Str kNone{0, 0};

TEST(ScanPath, RecordsOfScannedSpecifications) {
    // In the first case the lengths 2 + 6 + 1 + 4 add up to 13: Dir includes both its "\" and Ext
    // includes its ".". The s suffix keeps the written "\0" as part of the string. An absent part
    // takes the offset where it would have begun, so "C:X" has Ext at {0, 3}. A component that is
    // too long is dropped while the parts before it stand: "C:ABCDEFGHI" returns 2, and the NUL
    // replaces the "A".
    const std::vector<PathCase> cases = {
        {"C:\\WORK\\X.DAT", 13, 13, {2, 0}, {6, 2}, {1, 8}, {4, 9}, "C:\\WORK\\X.DAT\0"s},
        {"c:\\work\\x.dat", 13, 13, {2, 0}, {6, 2}, {1, 8}, {4, 9}, "C:\\WORK\\X.DAT\0"s},
        {"~a_b$-!#", 8, 8, kNone, kNone, {8, 0}, {0, 8}, "~A_B$-!#\0"s},
        {"c:", 2, 2, {2, 0}, {0, 2}, {0, 2}, {0, 2}, "C:\0"s},
        {"C:X", 3, 3, {2, 0}, {0, 2}, {1, 2}, {0, 3}, "C:X\0"s},
        {"C:ABCDEFGHI", 2, 2, {2, 0}, {0, 2}, {0, 2}, {0, 2}, "C:\0BCDEFGHI"s},
        {"C:CON:", 5, 5, {2, 0}, {0, 2}, {3, 2}, {0, 5}, "C:CON\0"s},
        {"\\", 1, 1, kNone, {1, 0}, {0, 1}, {0, 1}, "\\\0"s},
        {"\\X", 2, 2, kNone, {1, 0}, {1, 1}, {0, 2}, "\\X\0"s},
        {"C:\\", 3, 3, {2, 0}, {1, 2}, {0, 3}, {0, 3}, "C:\\\0"s},
        {"C:\\WORK\\", 8, 8, {2, 0}, {6, 2}, {0, 8}, {0, 8}, "C:\\WORK\\\0"s},
        {"..\\X", 4, 4, kNone, {3, 0}, {1, 3}, {0, 4}, "..\\X\0"s},
        {".\\X", 3, 3, kNone, {2, 0}, {1, 2}, {0, 3}, ".\\X\0"s},
        {"..\\..\\X", 7, 7, kNone, {6, 0}, {1, 6}, {0, 7}, "..\\..\\X\0"s},
        {"C:..\\X", 6, 6, {2, 0}, {3, 2}, {1, 5}, {0, 6}, "C:..\\X\0"s},
        {"A\\.\\B", 5, 5, kNone, {4, 0}, {1, 4}, {0, 5}, "A\\.\\B\0"s},
        {".", 1, 1, kNone, kNone, kNone, {1, 0}, ".\0"s},
        {"..", 1, 1, kNone, kNone, kNone, {1, 0}, ".\0"s},
        {"...\\X", 1, 1, kNone, kNone, kNone, {1, 0}, ".\0"s},
        {"C:..", 3, 3, {2, 0}, {0, 2}, {0, 2}, {1, 2}, "C:.\0"s},
        {".EXT", 4, 4, kNone, kNone, kNone, {4, 0}, ".EXT\0"s},
        {".X\\Y", 2, 2, kNone, kNone, kNone, {2, 0}, ".X\0"s},
        {"NAME.", 5, 5, kNone, kNone, {4, 0}, {1, 4}, "NAME.\0"s},
        {"X.TXT", 5, 5, kNone, kNone, {1, 0}, {4, 1}, "X.TXT\0"s},
        {"A.B.C", 3, 3, kNone, kNone, {1, 0}, {2, 1}, "A.B\0"s},
        {"A.TEX", 5, 5, kNone, kNone, {1, 0}, {4, 1}, "A.TEX\0"s},
        // The refused extension's characters stay behind the NUL.
        {"A.TEXT", 2, 2, kNone, kNone, {1, 0}, {1, 1}, "A.\0EXT"s},
        {"ABCDEFGH", 8, 8, kNone, kNone, {8, 0}, {0, 8}, "ABCDEFGH\0"s},
        {"WORK.D\\X", 6, 6, kNone, kNone, {4, 0}, {2, 4}, "WORK.D\0"s},
        {"A\\\\B", 2, 2, kNone, {2, 0}, {0, 2}, {0, 2}, "A\\\0"s},
        {"\\ABCDEFGHIJ\\X", 1, 1, kNone, {1, 0}, {0, 1}, {0, 1}, "\\\0BCDEFGHI"s},
        {"A..\\X", 2, 2, kNone, kNone, {1, 0}, {1, 1}, "A.\0"s},
        {"A.\\X", 2, 2, kNone, kNone, {1, 0}, {1, 1}, "A.\0"s},
        {"my file.txt", 2, 2, kNone, kNone, {2, 0}, {0, 2}, "MY\0"s},
        {"MY\tFILE", 2, 2, kNone, kNone, {2, 0}, {0, 2}, "MY\0"s},
        {"AB\xE9"
         "C",
         2,
         2,
         kNone,
         kNone,
         {2, 0},
         {0, 2},
         "AB\0"s},
        {"A\x7F"
         "B",
         3,
         3,
         kNone,
         kNone,
         {3, 0},
         {0, 3},
         "A\x7F"
         "B\0"s},
        {"*.*", 3, 3, kNone, kNone, {1, 0}, {2, 1}, "*.*\0"s},
        {"?.?", 3, 3, kNone, kNone, {1, 0}, {2, 1}, "?.?\0"s},
    };
    for (const auto &c : cases) CheckScan(c);
}

TEST(ScanPath, DeviceNamesConsumeTheirColonOnly) {
    // The return value counts the colon, but Length and Text leave it out. Ext stays {0, 0} here,
    // where a plain name such as "ABCDEFGH" gets {0, 8}. After a drive the colon is not consumed:
    // "C:CON:" in the table above returns 5.
    const std::vector<PathCase> cases = {
        {"CON:", 4, 3, kNone, kNone, {3, 0}, kNone, "CON\0"s},
        {"con:x", 4, 3, kNone, kNone, {3, 0}, kNone, "CON\0"s},
        {"lpt1:", 5, 4, kNone, kNone, {4, 0}, kNone, "LPT1\0"s},
        {"ABCDEFGH:X", 9, 8, kNone, kNone, {8, 0}, kNone, "ABCDEFGH\0"s},
        {"AB:", 3, 2, kNone, kNone, {2, 0}, kNone, "AB\0"s},  // two letters: no drive
        // A single character that is not a letter is a device, not a drive.
        {"1:X", 2, 1, kNone, kNone, {1, 0}, kNone, "1\0"s},
        {"_:", 2, 1, kNone, kNone, {1, 0}, kNone, "_\0"s},
    };
    for (const auto &c : cases) CheckScan(c);
}

TEST(ScanPath, CharactersThatEndTheSpecification) {
    // The ending character is neither counted nor stored: Text[1] holds the NUL and Text[2] keeps
    // its sentinel.
    const std::vector<PathCase> cases = {
        {"A/B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A,B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A;1", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A=B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A+B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A|B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A<B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A>B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A\"B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A[B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A]B", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
        {"A\nB", 1, 1, kNone, kNone, {1, 0}, {0, 1}, "A\0"s},
    };
    for (const auto &c : cases) CheckScan(c);
}

// Every byte, between two letters: only 0x21..0x7F outside the terminator
// set continue a name; 0x80..0xFF end it like control bytes do.
TEST(ScanPath, EveryByteEitherContinuesOrEndsAName) {
    const std::string terms = ".\"/\\[]:|<>+=;, ";
    // Zero is left out because it would end the string itself. The counter is an int so that it
    // can reach 256 and stop the loop.
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // These three are also in `terms`, so the formula below would expect 1. Yet a scan goes on
        // past them: "C:X" returns 3, and so does "A.B.C", by way of its extension.
        if (c == '.' || c == '\\' || c == ':') continue;  // these start other parts
        // The range is tested on `b`, since `c` may be negative for bytes from 0x80 up. For
        // example, 0x2F is in range but listed in `terms`, so 1 is expected, while 0x7F gives 3.
        const bool continues = b >= 0x21 && b <= 0x7F && terms.find(c) == std::string::npos;
        const char in[] = {'A', c, 'B', '\0'};
        KLV_Path_Str path;
        EXPECT_EQ(KLVScanPath(&path, in), continues ? 3 : 1) << "byte " << b;
    }
}

TEST(ScanPath, NothingReadGivesTheEmptyRecord) {
    // With no earlier part to fall back on, a refused component makes the whole scan fail, unlike
    // "C:ABCDEFGHI", which still returns its drive. The ninth letter reaches Text[8]; the tenth of
    // "ABCDEFGHIJ" is not stored.
    const std::vector<PathCase> cases = {
        {" X", -1, 0, kNone, kNone, kNone, kNone, "\0"s},
        {"", -1, 0, kNone, kNone, kNone, kNone, "\0"s},
        {":X", -1, 0, kNone, kNone, kNone, kNone, "\0"s},
        {"[A]", -1, 0, kNone, kNone, kNone, kNone, "\0"s},
        {"\xE9", -1, 0, kNone, kNone, kNone, kNone, "\0"s},
        // A refused component leaves its characters in Text[1..8].
        {"ABCDEFGHI", -1, 0, kNone, kNone, kNone, kNone, "\0BCDEFGHI"s},
        {"ABCDEFGHIJ", -1, 0, kNone, kNone, kNone, kNone, "\0BCDEFGHI"s},
        {"ABCDEFGHI:", -1, 0, kNone, kNone, kNone, kNone, "\0BCDEFGHI"s},
    };
    for (const auto &c : cases) CheckScan(c);
}

TEST(ScanPath, LimitsOfALongDirectoryPart) {
    const std::string d = Dir54();
    // The longest case is 54 + 5 + 4 = 63 characters, with its "." at index 59, the last place
    // accepted here. The drive case shows that the directory limit counts from the start of Text:
    // Dir is only 52 long, but its "\" is the 54th character.
    const std::vector<PathCase> cases = {
        {d + "X", 55, 55, kNone, {54, 0}, {1, 54}, {0, 55}, d + "X\0"s},
        {d + "ABCDEFGH", 62, 62, kNone, {54, 0}, {8, 54}, {0, 62}, d + "ABCDEFGH\0"s},
        {d + "ABCDE.TXT", 63, 63, kNone, {54, 0}, {5, 54}, {4, 59}, d + "ABCDE.TXT\0"s},
        {d + "ABCDE.", 60, 60, kNone, {54, 0}, {5, 54}, {1, 59}, d + "ABCDE.\0"s},
        {d + ".TXT", 58, 58, kNone, {54, 0}, {0, 54}, {4, 54}, d + ".TXT\0"s},
        {d + "ABCDEFGHI", 54, 54, kNone, {54, 0}, {0, 54}, {0, 54}, d + "\0BCDEFGHI"s},
        {d + "\\X", 54, 54, kNone, {54, 0}, {0, 54}, {0, 54}, d + "\0"s},
        {DriveDirEndingAt(54) + "X",
         55,
         55,
         {2, 0},
         {52, 2},
         {1, 54},
         {0, 55},
         DriveDirEndingAt(54) + "X\0"s},
    };
    for (const auto &c : cases) CheckScan(c);
}

// After -1 only Length is defined, but the record tells how far the scan
// got, and Text holds what was read with no NUL after it.
TEST(ScanPath, RecordsLeftByAFailedScan) {
    const std::string d = Dir54();
    // The refused character itself is stored and is the last byte listed. With "ABCDEF." the "."
    // lands on index 60, so Ext has its offset but still a length of 0. When a "\" is refused, Dir
    // already counts it, as in {56, 0}, while Nam and Ext have not been set.
    const std::vector<PathCase> cases = {
        // The "." of the extension at index 60 or later.
        {d + "ABCDEF.TXT", -1, 0, kNone, {54, 0}, {6, 54}, {0, 60}, d + "ABCDEF."},
        {d + "ABCDEFGH.T", -1, 0, kNone, {54, 0}, {8, 54}, {0, 62}, d + "ABCDEFGH."},
        // A "\" that would be the 55th character.
        {d + "B\\X", -1, 0, kNone, {56, 0}, kNone, kNone, d + "B\\"},
        {DriveDirEndingAt(55) + "X", -1, 0, {2, 0}, {53, 2}, kNone, kNone, DriveDirEndingAt(55)},
    };
    for (const auto &c : cases) CheckScan(c);
}

TEST(InitPath, ClearsTheWordsAndTheFirstTextByteOnly) {
    klvtest::Sentinel<sizeof(KLV_Path_Str)> area;
    KLVInitPath(reinterpret_cast<KLV_Path_Str *>(area.data()));
    const size_t textAt = offsetof(KLV_Path_Str, Text);
    // The bound is inclusive so that Text[0] is checked too, which makes Text an empty string.
    // Going byte by byte covers every descriptor and Length without naming them.
    for (size_t i = 0; i <= textAt; ++i) EXPECT_EQ(area.bytes[i], 0) << "byte " << i;
    // The rest of Text must keep its sentinels, so callers cannot count on the initialiser to wipe
    // an earlier path.
    EXPECT_TRUE(area.untouched(textAt + 1, sizeof(KLV_Path_Str)));
}

}  // namespace
