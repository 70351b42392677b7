// Completing a file specification from a default: the part-by-part
// choice, the length limit, the aliasing of the result with its inputs and
// records whose descriptors point outside them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"

namespace {

std::string Dir54() {
    std::string d;
    for (int i = 0; i < 6; ++i) d += "AAAAAAAA\\";
    return d;
}

struct FileCase {
    std::string given;
    std::string def;
    int16_t ret;
    std::string out;
};

void CheckDefFile(const FileCase &c) {
    SCOPED_TRACE("given \"" + c.given + "\", default \"" + c.def + "\"");
    klvtest::Sentinel<80> out;
    EXPECT_EQ(KLVDefFile(c.given.c_str(), c.def.c_str(), out.chars()), c.ret);
    EXPECT_EQ(std::string(out.chars()), c.out);
    EXPECT_TRUE(out.untouched(c.out.size() + 1, 80)) << "written past the NUL";
}

TEST(DefFile, PartsComeFromTheGivenTextOrTheDefault) {
    const std::string def = "C:\\WORK\\X.DAT";
    const std::vector<FileCase> cases = {
        {"NEW", def, 15, "C:\\WORK\\NEW.DAT"},
        {"new.c", def, 13, "C:\\WORK\\NEW.C"},
        {".bak", def, 13, "C:\\WORK\\X.BAK"},
        {"name.", def, 13, "C:\\WORK\\NAME."},
        {"a:", def, 13, "A:\\WORK\\X.DAT"},
        {"x:y", def, 13, "X:\\WORK\\Y.DAT"},
        {"\\", def, 8, "C:\\X.DAT"},
        {"\\tmp\\", def, 12, "C:\\TMP\\X.DAT"},
        {"D:\\TMP\\", def, 12, "D:\\TMP\\X.DAT"},
        {"d:\\y.txt", def, 8, "D:\\Y.TXT"},
        {"..\\Y", def, 10, "C:..\\Y.DAT"},
        {"con:", def, 15, "C:\\WORK\\CON.DAT"},
        {"", def, 13, "C:\\WORK\\X.DAT"},
        {"ABCDEFGHI", def, 13, "C:\\WORK\\X.DAT"},
        {"a b", def, 13, "C:\\WORK\\A.DAT"},
        {"A.TEXT", def, 10, "C:\\WORK\\A."},
        {"NEW", "", 3, "NEW"},
        {"", "", 0, ""},
        {"ABCDEFGHI", "ABCDEFGHIJ.DAT", 0, ""},
        {"NEW", "ABCDEFGHIJ.DAT", 3, "NEW"},
        {"new", "*.*", 5, "NEW.*"},
        {"NEW", "C:", 5, "C:NEW"},
        {"C:", "NEW", 5, "C:NEW"},
    };
    for (const auto &c : cases) CheckDefFile(c);
}

// A completed file specification has at most 62 characters, one fewer than
// the scanner takes; the output area receives at most 63 bytes.
TEST(DefFile, MergesOf63CharactersAreRefused) {
    const std::string d = Dir54();
    const std::vector<FileCase> cases = {
        {d + "ABCDEFGH", "", 62, d + "ABCDEFGH"},
        {d + "ABCDEFGH", "X.DAT", -1, ""},
        {d + "ABCD.TXT", "", 62, d + "ABCD.TXT"},
        {d + "ABCDE.TXT", "", -1, ""},
        {d + "ABC", "C:.TXT", -1, ""},
        {d, "ABCDEFGH", 62, d + "ABCDEFGH"},
    };
    for (const auto &c : cases) CheckDefFile(c);
}

KLV_Path_Str Scanned(const char *text) {
    KLV_Path_Str p;
    EXPECT_EQ(KLVScanPath(&p, text), static_cast<int16_t>(std::strlen(text))) << text;
    return p;
}

void ExpectRecord(const KLV_Path_Str &p, const std::string &text, descr_Str dev, descr_Str dir,
                  descr_Str nam, descr_Str ext) {
    EXPECT_EQ(p.Length, static_cast<int16_t>(text.size()));
    EXPECT_EQ(std::string(p.Text), text);
    const descr_Str got[] = {p.Dev, p.Dir, p.Nam, p.Ext};
    const descr_Str want[] = {dev, dir, nam, ext};
    const char *names[] = {"Dev", "Dir", "Nam", "Ext"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].Len, want[i].Len) << names[i];
        EXPECT_EQ(got[i].Off, want[i].Off) << names[i];
    }
}

void ExpectEmpty(const KLV_Path_Str &p) {
    const descr_Str none{0, 0};
    ExpectRecord(p, "", none, none, none, none);
}

// The result may be a separate record, the given one, the default or
// both, with the same outcome.
TEST(DefPath, ResultMayShareARecordWithEitherInput) {
    const KLV_Path_Str given = Scanned("NEW");
    const KLV_Path_Str def = Scanned("C:\\WORK\\X.DAT");
    auto check = [](const KLV_Path_Str &r) {
        ExpectRecord(r, "C:\\WORK\\NEW.DAT", {2, 0}, {6, 2}, {3, 8}, {4, 11});
    };

    KLV_Path_Str separate;
    EXPECT_EQ(KLVDefPath(&given, &def, &separate), 15);
    check(separate);

    KLV_Path_Str g = given;
    EXPECT_EQ(KLVDefPath(&g, &def, &g), 15);
    check(g);

    KLV_Path_Str d = def;
    EXPECT_EQ(KLVDefPath(&given, &d, &d), 15);
    check(d);

    // Given and default swapped roles: the default's text is read for
    // parts after the result's earlier descriptors were written.
    KLV_Path_Str g2 = Scanned("\\TMP\\");
    KLV_Path_Str d2 = Scanned("A:\\WORK\\LONGNAME.EXT");
    EXPECT_EQ(KLVDefPath(&g2, &d2, &d2), 19);
    ExpectRecord(d2, "A:\\TMP\\LONGNAME.EXT", {2, 0}, {5, 2}, {8, 7}, {4, 15});
}

TEST(DefPath, OneRecordInAllThreePlacesIsRebuiltFromItsDescriptors) {
    KLV_Path_Str p = Scanned("C:\\WORK\\X.DAT");
    p.Ext.Len = 0;
    EXPECT_EQ(KLVDefPath(&p, &p, &p), 9);
    ExpectRecord(p, "C:\\WORK\\X", {2, 0}, {6, 2}, {1, 8}, {0, 9});

    KLV_Path_Str q = Scanned("C:\\WORK\\X.DAT");
    q.Dir.Len = 0;
    EXPECT_EQ(KLVDefPath(&q, &q, &q), 7);
    ExpectRecord(q, "C:X.DAT", {2, 0}, {0, 2}, {1, 2}, {4, 3});
}

TEST(DefPath, DeviceNameIsOnlyAName) {
    KLV_Path_Str dev;
    EXPECT_EQ(KLVScanPath(&dev, "CON:"), 4);
    const KLV_Path_Str def = Scanned("D:\\TMP\\Y.LST");
    KLV_Path_Str r;
    EXPECT_EQ(KLVDefPath(&dev, &def, &r), 14);
    ExpectRecord(r, "D:\\TMP\\CON.LST", {2, 0}, {5, 2}, {3, 7}, {4, 10});
}

// Success leaves the bytes after the NUL alone; failure empties the result
// (nine words and Text[0]) and leaves the rest of Text alone, also when the
// result is one of the inputs.
TEST(DefPath, WritesOnlyTheMergedTextOrTheEmptyRecord) {
    const KLV_Path_Str def = Scanned("C:\\WORK\\X.DAT");
    const size_t textAt = offsetof(KLV_Path_Str, Text);

    klvtest::Sentinel<sizeof(KLV_Path_Str)> ok;
    const KLV_Path_Str given = Scanned("NEW");
    EXPECT_EQ(KLVDefPath(&given, &def, reinterpret_cast<KLV_Path_Str *>(ok.data())), 15);
    EXPECT_TRUE(ok.untouched(textAt + 16, sizeof(KLV_Path_Str)));

    const std::string longName = Dir54() + "ABCDEFGH";
    const KLV_Path_Str tooLong = Scanned(longName.c_str());
    klvtest::Sentinel<sizeof(KLV_Path_Str)> bad;
    auto *r = reinterpret_cast<KLV_Path_Str *>(bad.data());
    EXPECT_EQ(KLVDefPath(&tooLong, &def, r), -1);
    ExpectEmpty(*r);
    EXPECT_TRUE(bad.untouched(textAt + 1, sizeof(KLV_Path_Str)));

    KLV_Path_Str g = tooLong;
    EXPECT_EQ(KLVDefPath(&g, &def, &g), -1);
    ExpectEmpty(g);
    EXPECT_EQ(std::string(g.Text + 1), longName.substr(1)) << "rest of Text rewritten";

    KLV_Path_Str d = def;
    EXPECT_EQ(KLVDefPath(&tooLong, &d, &d), -1);
    ExpectEmpty(d);
}

struct BadDescr {
    const char *what;
    bool inDefault;  // spoil the default record, else the given one
    descr_Str KLV_Path_Str::*part;
    descr_Str value;
};

// Records whose descriptors were set by other means are refused whole when
// a descriptor is negative, points past Text or is longer than its part
// may be. Each record lives alone on the heap, so a read past it would
// show under the address sanitizer.
TEST(DefPath, RefusesDescriptorsOutsideTheRecord) {
    const std::vector<BadDescr> cases = {
        {"negative Len", false, &KLV_Path_Str::Nam, {-1, 0}},
        {"negative Off", false, &KLV_Path_Str::Nam, {3, -1}},
        {"negative Off of an absent part", false, &KLV_Path_Str::Ext, {0, -4}},
        {"Off past Text", false, &KLV_Path_Str::Nam, {1, 68}},
        {"Off far past Text", false, &KLV_Path_Str::Nam, {0, 32767}},
        {"part running past Text", false, &KLV_Path_Str::Ext, {4, 65}},
        {"drive of 3", false, &KLV_Path_Str::Dev, {3, 0}},
        {"directory of 55", false, &KLV_Path_Str::Dir, {55, 0}},
        {"name of 9", false, &KLV_Path_Str::Nam, {9, 0}},
        {"extension of 5", false, &KLV_Path_Str::Ext, {5, 0}},
        {"default name past Text", true, &KLV_Path_Str::Nam, {8, 64}},
        {"default directory too long", true, &KLV_Path_Str::Dir, {68, 0}},
        {"default part not taken", true, &KLV_Path_Str::Ext, {4, 100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto given = std::make_unique<KLV_Path_Str>(Scanned("NEW.C"));
        auto def = std::make_unique<KLV_Path_Str>(Scanned("C:\\WORK\\X.DAT"));
        KLV_Path_Str &spoilt = c.inDefault ? *def : *given;
        spoilt.*c.part = c.value;
        auto result = std::make_unique<KLV_Path_Str>(Scanned("OLD"));
        EXPECT_EQ(KLVDefPath(given.get(), def.get(), result.get()), -1);
        ExpectEmpty(*result);
        EXPECT_EQ(KLVDefPath(given.get(), def.get(), given.get()), -1);
        ExpectEmpty(*given);
    }
}

// Parts at the very end of Text and of their limits are still taken.
TEST(DefPath, TakesPartsAtTheEdgeOfText) {
    auto given = std::make_unique<KLV_Path_Str>();
    KLVInitPath(given.get());
    std::memcpy(given->Text + 60, "NAMEN.XY", 8);
    given->Nam = {5, 60};
    given->Ext = {3, 65};
    auto def = std::make_unique<KLV_Path_Str>(Scanned("C:\\WORK\\"));
    KLV_Path_Str r;
    EXPECT_EQ(KLVDefPath(given.get(), def.get(), &r), 16);
    ExpectRecord(r, "C:\\WORK\\NAMEN.XY", {2, 0}, {6, 2}, {5, 8}, {3, 13});
}

}  // namespace
