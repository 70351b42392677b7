// Why a match failed: KLVExplain's things at the column where the match
// stopped, and KLVExplainText's line; TEMPROBE --explain shows that line.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"
#include "template/describe.h"

namespace {

struct Explained {
    int16_t n;
    int16_t col;
    std::string line;
};

Explained Explain(const char *tem, const std::string &in, int16_t options = 0) {
    std::vector<unsigned char> values(32767);
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things{};
    Explained e{};
    e.n = KLVExplain(tem, options, values.data(), 32767, things.data(), KLV_EXPECT_MAX, &e.col,
                     in.c_str());
    std::array<char, 512> line{};
    if (e.n > 0) KLVExplainText(tem, things.data(), e.n, line.data(), line.size());
    e.line = line.data();
    return e;
}

// The column is the one every matcher reports for the failure, and the
// things are what was tried there, in the template's order, each once.
TEST(TemExplain, WhatCouldHaveContinuedAtTheColumn) {
    struct Case {
        const char *tem;
        const char *in;
        int16_t options;
        int16_t col;
        const char *line;
    } const cases[] = {
        // A keyword cut short where a letter of it was wrong: named whole,
        // with the letters that must be typed.
        {"{+ E{/RRORS} | I{/NPUT} }", "EROR", 0, 2,
         "expected ERRORS (at least E), a blank or the end of the input"},
        // A keyword right after a group's kind, or its count and kind.
        {"{+E{/RRORS}|L{/IST}}", "EROR", 0, 2, "expected ERRORS (at least E) or the end of the input"},
        {"{2*LI{/ST}}", "LIX", 0, 2, "expected LIST (at least LI) or the end of the input"},
        {"{+ L{/IST} | L{/OG} }", "X", 0, 0,
         "expected a blank, LIST (at least L) or LOG (at least L)"},
        {"%5N{/XY} z", "a", 0, 1, "expected XY, a blank or \"z\""},
        // Literals as written, conversions by kind and item.
        {" %d , %d ", " 12 x", 0, 4, "expected \",\""},
        {" %d , %d ", " 12 , x4 ", 0, 6, "expected a number (%d)"},
        {"\"x", "y", 0, 0, "expected '\"'"},
        {"{#/A|/B=%d|/C}", "/B=x", 0, 3, "expected a number (%d)"},
        {"ab", "abc", 0, 2, "expected the end of the input"},
        {"{+%H|%8N|%L}", "-", 0, 0,
         "expected a hexadecimal number (%H), a name (%8N) or a number, signed or not (%L)"},
        // Values refused under the checked rules; the C rules take them.
        {"x %D", "x 40000", KLV_CHECKED, 2, "expected a number from 0 to 32767 (%D)"},
        {"%3N", "abcdef", KLV_CHECKED, 0, "expected a name of at most 3 characters (%3N)"},
        {"[%D] %4N|", "99999", KLV_CHECKED, 0,
         "expected a number from 0 to 32767 (%D), a blank or a name (%4N)"},
        {"[%D] %4N|", "99999", 0, 5, "expected a blank or a name (%4N)"},
        // A checked match that stopped short of a value it refused failed.
        {" [%D] |", "40000", KLV_CHECKED, 0, "expected a blank or a number from 0 to 32767 (%D)"},
        // Exact case: a letter in the other case is no match.
        {"a", "A", KLV_EXACT, 0, "expected \"a\""},
        // The work limit: nothing to expect.
        {"{#{#{#{#{#{#B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|"
         "G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|"
         "C|D|E|F|G|H|I|J|K|L|M|N|O|P}",
         "BCDEFGHIJKLMNOP", 0, 0, "the match broke the work limit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tem) + " on " + c.in);
        const Explained e = Explain(c.tem, c.in, c.options);
        EXPECT_GT(e.n, 0);
        EXPECT_EQ(e.col, c.col);
        EXPECT_EQ(e.line, c.line);
        // The column is the match's own.
        std::vector<unsigned char> values(32767);
        int16_t col = -99;
        if ((c.options & KLV_CHECKED) == 0) {
            EXPECT_LT(KLVScanBuf(c.tem, (c.options & KLV_EXACT) != 0 ? 1 : 0, values.data(), 32767,
                                 &col, c.in),
                      0);
            EXPECT_EQ(col, c.col);
        }
    }
}

// A match that succeeds has nothing to explain; a template that cannot be
// laid out in the buffer given is refused.
TEST(TemExplain, MatchesAndRefusedTemplates) {
    EXPECT_EQ(Explain(" %d ", " 12 ").n, 0);
    EXPECT_EQ(Explain(" %d ", " 12 ").col, -1);
    unsigned char small[4];
    int16_t col = -99;
    EXPECT_EQ(KLVExplain("%8N", 0, small, sizeof small, nullptr, 0, &col, "x"), -1);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(KLVExplain("{*%", 0, small, sizeof small, nullptr, 0, &col, "x"), -1);
}

// Every write is bounded: the records by `room` (the count says how many
// there were), the line by its size, ending with "..." when it is cut.
TEST(TemExplain, WritesStayWithinWhatTheCallerGives) {
    const char *tem = "{+a|b|c|d}";
    std::array<KLV_Expect_Str, 4> things{};
    things.fill({'?', '?', 99, 99, 99, 99});
    unsigned char values[2];
    int16_t col = 0;
    EXPECT_EQ(KLVExplain(tem, 0, values, sizeof values, things.data(), 2, &col, "x"), 4);
    EXPECT_EQ(things[0].Code, 'a');
    EXPECT_EQ(things[1].Code, 'b');
    EXPECT_EQ(things[2].Kind, '?');

    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> all{};
    const int16_t n = KLVExplain(tem, 0, values, sizeof values, all.data(), all.size(), &col, "x");
    std::array<char, 24> line;
    line.fill('#');
    EXPECT_EQ(KLVExplainText(tem, all.data(), n, line.data(), 16), 15);
    EXPECT_STREQ(line.data(), "expected \"a\"...");
    EXPECT_EQ(line[16], '#');
    EXPECT_EQ(KLVExplainText(tem, all.data(), n, line.data(), 0), 0);
    EXPECT_EQ(line[0], 'e');
    // More than KLV_EXPECT_MAX things: the first ones are kept.
    std::string many = "{+";
    for (char c = 'a'; c <= 't'; ++c) many += std::string(1, c) + "|";
    many.back() = '}';
    std::vector<unsigned char> buf(2);
    EXPECT_EQ(KLVExplain(many.c_str(), 0, buf.data(), 2, all.data(), all.size(), &col, "z"),
              KLV_EXPECT_MAX);
    EXPECT_EQ(all[KLV_EXPECT_MAX - 1].Code, 'p');
}

// A "did you mean": the keyword nearest to the word where a match failed,
// at most 2 letters inserted, deleted, changed or swapped, and fewer than
// half the letters of the longer of the two.
TEST(TemExplain, DidYouMeanTheNearestKeyword) {
    struct Near {
        const char *word;
        const char *kw;
        int distance;
    } const nears[] = {
        {"WIDHT", "WIDTH", 1}, {"widht", "WIDTH", 1}, {"EROR", "ERRORS", 2},
        {"SYMBLS", "SYMBOLS", 1}, {"XIST", "LIST", 1}, {"LIST", "list", -1},
        {"AB", "IN", -1}, {"XYZ", "LIST", -1}, {"ERRRORSS", "ERRORS", 2},
        {"EROOOR", "ERRORS", -1}, {"", "IN", -1},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", -1},
    };
    for (const Near &c : nears)
        EXPECT_EQ(klv::walk::Nearness(c.word, c.kw), c.distance) << c.word << " ~ " << c.kw;

    struct Case {
        const char *tem;
        const char *in;
        const char *mean;  // the keyword's first letters, or "" for none
    } const cases[] = {
        {"{+ E{/RRORS} | I{/NPUT} }", "EROR", "E{/RRORS}"},
        {"{+ E{/RRORS} | I{/NPUT} }", "INPT", "I{/NPUT}"},
        {"{+ E{/RRORS} | I{/NPUT} }", "XYZ", ""},
        {"x {+ E{/RRORS} | I{/NPUT} }", "x NPUT", "I{/NPUT}"},
        {"{+ L{/IST} | L{/OG} } %d", "LOGG 3", ""},
        {" %d ", "x", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tem) + " on " + c.in);
        std::vector<unsigned char> values(64);
        std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things{};
        int16_t col = 0;
        const int16_t n =
            KLVExplain(c.tem, 0, values.data(), 64, things.data(), KLV_EXPECT_MAX, &col, c.in);
        ASSERT_GT(n, 0);
        const int16_t i = KLVExplainMean(c.tem, things.data(), n, col, c.in);
        if (*c.mean == '\0') {
            EXPECT_EQ(i, -1);
            continue;
        }
        ASSERT_GE(i, 0);
        EXPECT_EQ(things[static_cast<std::size_t>(i)].TemCol,
                  static_cast<int16_t>(std::strstr(c.tem, c.mean) - c.tem));
    }
    EXPECT_EQ(KLVExplainMean(nullptr, nullptr, 0, 0, "x"), -1);
}

TEST(TemExplain, TemprobeExplainsAFailure) {
    const klvtest::RunResult r =
        klvtest::RunProgram(TEMPROBE_PATH, "0\n{+ E{/RRORS} | I{/NPUT} }\nEROR\n", {"--explain"});
    EXPECT_NE(r.out.find("Match failed:   -->\n"
                         "Why:            expected ERRORS (at least E), a blank or the end of the "
                         "input\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
}

}  // namespace
