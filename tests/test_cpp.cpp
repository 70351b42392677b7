// The C++ interface: inputs passed as string views, errors as values, and
// the command-line records built from tables, checked against the C calls
// that they stand for.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "klvlib.h"
#include "klvlib.hpp"

namespace {

using namespace std::string_literals;

// ---- inputs ----------------------------------------------------------------

// A view is matched as the same characters with a NUL after them; one that
// does not fit the bounded copy, or holds a NUL of its own, is refused.
TEST(CppInput, ViewsAreMatchedWithoutTheirNulAndRefusedBeyondTheCopy) {
    const auto t = klv::Template::Make(" %d ");
    ASSERT_TRUE(t);
    const std::string room(klv::kInputRoom - 2, ' ');
    struct Case {
        std::string in;
        int16_t length;
        klv::Error error;
    };
    const std::vector<Case> cases = {
        {"", -1, {klv::Errc::no_match, 0}},
        {" 12 ", 4, {}},
        {room + "7", static_cast<int16_t>(klv::kInputRoom - 1), {}},
        {room + "78", -1, {klv::Errc::input_too_long, klv::kInputRoom - 1}},
        {" 12\0 "s, -1, {klv::Errc::input_nul, 3}},
        {"x", -1, {klv::Errc::no_match, 0}},
        {" 12x", -1, {klv::Errc::no_match, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.substr(0, 20));
        const auto m = t->match(c.in);
        EXPECT_EQ(m.length(), c.length);
        EXPECT_EQ(m.matched(), c.length >= 0);
        EXPECT_EQ(m.error(), c.error);
    }
    // A view into a longer string stops where the view does.
    const std::string line = " 12 , 34 ";
    EXPECT_EQ(t->match(std::string_view(line).substr(0, 4)).length(), 4);
}

TEST(CppErrors, ExpectedHoldsAValueOrAnErrorAndOnlyValueThrows) {
    const klv::Expected<int> good = 5;
    const klv::Expected<int> bad = klv::Error{klv::Errc::malformed, 3};
    EXPECT_TRUE(good);
    EXPECT_EQ(*good, 5);
    EXPECT_EQ(good.error().code, klv::Errc::none);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), (klv::Error{klv::Errc::malformed, 3}));
    EXPECT_EQ(bad.error().message(), "malformed template");
    EXPECT_EQ(good.value(), 5);
    try {
        (void)bad.value();
        ADD_FAILURE() << "value() of an error did not throw";
    } catch (const klv::BadAccess &e) {
        EXPECT_EQ(e.error().column, 3);
    }
}

// ---- the command line --------------------------------------------------------

// The records that the tables build are those the Init functions build,
// and a parse fills them as it fills records set up by hand.
TEST(CppCommandLine, TablesBuildTheRecordsTheInitFunctionsBuild) {
    klv::Values forms{{{" {+E{/RRORS}|I{/NPUT}} |"},
                       {" S{/YMBOLS} |", {0, 78, 0, 0}},
                       {" W{/IDTH} {+=|:} %d |", {0, 80}}}};
    klv::Files files{{{"In [%s]: ", ".INP", KLV_SETDEF},
                      {"Out [%s]: ", nullptr, KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL},
                      {"List [%s]: ", "NUL.LST", KLV_OPTIONAL}}};
    klv::Switches switches{{{" L{/IST} |", forms}, {" Q{/UIET} |"}}};

    std::array<KLV_ValuDet_Str, 3> cValues;
    KLVInitValuDet(&cValues[0], " {+E{/RRORS}|I{/NPUT}} |", 0, 0, 0, 0);
    KLVInitValuDet(&cValues[1], " S{/YMBOLS} |", 0, 78, 0, 0);
    KLVInitValuDet(&cValues[2], " W{/IDTH} {+=|:} %d |", 0, 80, 0, 0);
    std::array<KLV_FileDet_Str, 3> cFiles;
    KLVInitFileDet(&cFiles[0], "In [%s]: ", ".INP", KLV_SETDEF);
    KLVInitFileDet(&cFiles[1], "Out [%s]: ", nullptr, KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL);
    KLVInitFileDet(&cFiles[2], "List [%s]: ", "NUL.LST", KLV_OPTIONAL);
    std::array<KLV_SwchDet_Str, 2> cSwitches;
    KLVInitSwchDet(&cSwitches[0], " L{/IST} |", 3, cValues.data());
    KLVInitSwchDet(&cSwitches[1], " Q{/UIET} |", 0, nullptr);

    for (std::string_view line : {"a b", "a, b /q;", "a /list:(errors, sym, width = 132);"}) {
        SCOPED_TRACE(line);
        int16_t cOk = 0;
        testing::internal::CaptureStdout();
        KLVParseCmd(std::string(line).c_str(), 3, cFiles.data(), 2, cSwitches.data(), &cOk);
        const std::string cOut = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        const bool ok = klv::Parse(line, files, switches);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), cOut);
        EXPECT_EQ(ok, cOk != 0);
        if (!ok) continue;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(files[i].given(), (cFiles[i].Flag & KLV_GIVEN) != 0);
            EXPECT_EQ(files[i].path(), cFiles[i].Path.Text);
            EXPECT_EQ(files[i].path_record().Nam.Len, cFiles[i].Path.Nam.Len);
        }
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(switches[i].seen(), cSwitches[i].Seen != 0);
        ASSERT_EQ(switches[0].value_count(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(forms[i].seen(), cValues[i].Seen != 0);
            EXPECT_EQ(switches[0].value(i).seen(), forms[i].seen());
            for (int k = 0; k < 4; ++k) EXPECT_EQ(forms[i].word(k), cValues[i].Data[k]);
        }
    }
    // The last parse read 132: the words read back as the bytes they came from.
    const auto b = forms[2].bytes();
    EXPECT_EQ(b[0] | b[1] << 8, forms[2].word(0));
    EXPECT_EQ(b[2] | b[3] << 8, 132);
}

TEST(CppCommandLine, ArgumentsAreJoinedIntoOneLine) {
    char prog[] = "wrap", a[] = "test", b[] = "/w=60";
    char *argv[] = {prog, a, b, nullptr};
    const klv::CommandText line(3, argv);
    EXPECT_EQ(line.view(), "test /w=60");
    EXPECT_STREQ(line.c_str(), "test /w=60");
}

}  // namespace
