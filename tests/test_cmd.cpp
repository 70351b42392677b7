// Gathering the program's arguments into one command line: one blank
// between arguments, none at the end, and the cut at 127 characters; the
// length of the line before the cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"

namespace {

struct CmndCase {
    std::vector<std::string> args;  // after the program name
    std::string line;
    int32_t joined = -1;  // the length before the cut, when it differs
};

TEST(GetCmnd, JoinsArgumentsAndCutsAt127Characters) {
    const std::string a125(125, 'a'), a126(126, 'a'), a127(127, 'a'), a200(200, 'z');
    const std::vector<CmndCase> cases = {
        {{"a.inp", "b"}, "a.inp b"},
        {{}, ""},
        {{"", "x"}, " x"},
        {{"x", "", "y"}, "x  y"},
        {{"with blank", "\tTab"}, "with blank \tTab"},
        {{a127}, a127},
        {{a200}, a200.substr(0, 127), 200},
        {{a125, "bcdefghijk"}, a125 + " b", 136},
        {{a126, "b"}, a126, 128},
        {{a127, "b"}, a127, 129},
        {{a125, "b", "c"}, a125 + " b", 129},
        {{a126, ""}, a126, 127},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        std::vector<char *> argv{const_cast<char *>("PROG")};
        for (const auto &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        klvtest::Sentinel<130> line;
        const int16_t argc = static_cast<int16_t>(c.args.size() + 1);
        EXPECT_EQ(KLVGetCmnd(argc, argv.data(), line.chars()), static_cast<int16_t>(c.line.size()));
        EXPECT_EQ(std::string(line.chars()), c.line);
        EXPECT_TRUE(line.untouched(c.line.size() + 1, 130)) << "written past the NUL";
        EXPECT_EQ(KLVCmndLen(argc, argv.data()),
                  c.joined >= 0 ? c.joined : static_cast<int32_t>(c.line.size()));
    }
}

TEST(GetCmnd, ACountOfOneOrLessGivesTheEmptyLine) {
    char *argv[] = {const_cast<char *>("PROG"), const_cast<char *>("ignored"), nullptr};
    for (int16_t argc : {1, 0, -1}) {
        klvtest::Sentinel<130> line;
        EXPECT_EQ(KLVGetCmnd(argc, argv, line.chars()), 0);
        EXPECT_EQ(line.bytes[0], '\0');
        EXPECT_TRUE(line.untouched(1, 130));
        EXPECT_EQ(KLVCmndLen(argc, argv), 0);
    }
}

}  // namespace
