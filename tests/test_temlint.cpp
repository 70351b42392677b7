// What a template likely does not mean: KLVLintTem's findings and
// KLVLintText's lines; the same check refuses templates under the C++
// checked rules, while the C calls and klv::Rules::c take them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"
#include "klvlib.hpp"

namespace {

struct Found {
    char kind;
    int16_t col;
    int16_t other;
    int16_t length;
    const char *line;
};

std::vector<Found> Lint(const char *tem) {
    std::array<KLV_Lint_Str, KLV_LINT_MAX> found{};
    const int16_t n = KLVLintTem(tem, found.data(), KLV_LINT_MAX);
    std::vector<Found> out;
    static std::array<std::array<char, 256>, KLV_LINT_MAX> lines;
    for (int16_t i = 0; i < n && i < KLV_LINT_MAX; ++i) {
        const auto &f = found[static_cast<std::size_t>(i)];
        auto &line = lines[static_cast<std::size_t>(i)];
        KLVLintText(tem, &f, line.data(), static_cast<int16_t>(line.size()));
        out.push_back({f.Kind, f.TemCol, f.Other, f.Length, line.data()});
    }
    return out;
}

// Every finding with its columns and its line; and templates where the
// check must find nothing, because an input reaches every alternative.
TEST(TemLint, FindingsWithTheirColumns) {
    constexpr char C = KLV_LINT_COLLISION, D = KLV_LINT_DEAD, M = KLV_LINT_MODIFIER;
    struct Case {
        const char *tem;
        std::vector<Found> want;
    };
    const Case cases[] = {
        // An earlier keyword whose least form is a form of the later one.
        {"{+ LI{/ST} | L{/INE} }",
         {{C, 13, 3, 2, "keywords collide: LI means LIST (at least LI), never LINE (at least L)"}}},
        {"{# L{/IST} | L{/OG} }",
         {{C, 13, 3, 1, "keywords collide: L means LIST (at least L), never LOG (at least L)"}}},
        // In a choice, all a later keyword accepts taken first; letters
        // compared regardless of case.
        // (a keyword never taken collides too: both are told).
        {"{+ L{/IST} | L{/OG} }",
         {{C, 13, 3, 1, "keywords collide: L means LIST (at least L), never LOG (at least L)"},
          {D, 13, 3, 0,
           "never taken: all that LOG (at least L) accepts is taken first by LIST (at least L)"}}},
        {"{+ L{/IST} | LOG }",
         {{D, 13, 3, 0, "never taken: all that LOG accepts is taken first by LIST (at least L)"}}},
        {"{* ab | AB{/C} }",
         {{C, 8, 3, 2, "keywords collide: AB means ab, never ABC (at least AB)"},
          {D, 8, 3, 0, "never taken: all that ABC (at least AB) accepts is taken first by ab"}}},
        {"[ x | x ]", {{D, 6, 2, 0, "never taken: all that x accepts is taken first by x"}}},
        // After an alternative that matches whatever the input.
        {" {+ | x } ",
         {{D, 6, 4, 0,
           "never taken: x comes after the empty alternative at column 4, which matches "
           "whatever the input"}}},
        {"{+ %C | %d }",
         {{D, 8, 3, 0,
           "never taken: the alternative at column 8 comes after the alternative at column 3, "
           "which matches whatever the input"}}},
        // scanf length modifiers, in their places after the groups'.
        {" %hd %lf %lld %Lf %hhu ",
         {{M, 1, -1, 0,
           "%hd is a hexadecimal number (%h) then the letter d: templates have no "
           "scanf length modifiers"},
          {M, 5, -1, 0,
           "%lf is a number, signed or not (%l) then the letter f: templates have "
           "no scanf length modifiers"},
          {M, 9, -1, 0,
           "%lld is a number, signed or not (%l) then the letters ld: templates "
           "have no scanf length modifiers"},
          {M, 14, -1, 0,
           "%Lf is a number, signed or not (%L) then the letter f: templates have "
           "no scanf length modifiers"},
          {M, 18, -1, 0,
           "%hhu is a hexadecimal number (%h) then the letters hu: templates "
           "have no scanf length modifiers"}}},
        // Nothing to find: distinct first letters, a later keyword that a
        // longer input still reaches, a word that something must follow,
        // what a match never reads (past a top-level "|").
        {"{+ L{/IST} | O{/UTPUT} } %d", {}},
        {"{+ LIST | LI{/NE} }", {}},
        {"{+ L{/IST} %d | L{/OG} }", {}},
        {"{# A | AB }", {}},
        {" %h d %l %hX %Ld", {}},
        {"%d | {+ L{/IST} | L{/OG} } %hd", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tem);
        const std::vector<Found> got = Lint(c.tem);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.want[i].kind);
            EXPECT_EQ(got[i].col, c.want[i].col);
            EXPECT_EQ(got[i].other, c.want[i].other);
            EXPECT_EQ(got[i].length, c.want[i].length);
            EXPECT_STREQ(got[i].line, c.want[i].line);
        }
    }
}

// The count is all there are, the findings given at most KLV_LINT_MAX and
// room; a line is cut within its size; a hostile template ends promptly.
TEST(TemLint, BoundedOutput) {
    std::string tem;
    for (int i = 0; i < 40; ++i) tem += " %hd";
    std::array<KLV_Lint_Str, 3> few{};
    EXPECT_EQ(KLVLintTem(tem.c_str(), few.data(), 3), 40);
    EXPECT_EQ(few[2].TemCol, 9);
    EXPECT_EQ(KLVLintTem(tem.c_str(), nullptr, 0), 40);
    EXPECT_EQ(KLVLintTem(nullptr, few.data(), 3), 0);

    std::array<char, 12> line;
    line.fill('#');
    EXPECT_EQ(KLVLintText(tem.c_str(), &few[0], line.data(), 8), 7);
    EXPECT_EQ(std::string(line.data()), "%hd ...");
    EXPECT_EQ(line[8], '#');

    // Many keywords of one letter in one group (each after the first
    // collides and is never taken), and groups nested deep.
    std::string wide = "{+";
    for (int i = 0; i < 3000; ++i) wide += " A{/B} |";
    wide += " x }";
    EXPECT_EQ(KLVLintTem(wide.c_str(), nullptr, 0), 2 * 2999);
    std::string deep;
    for (int i = 0; i < 64; ++i) deep += "{+ A | ";
    EXPECT_EQ(KLVLintTem(deep.c_str(), nullptr, 0), 0);
}

// The checked rules refuse what the check finds, with its reason and
// column; the C rules and the C calls take the same templates.
TEST(TemLint, CheckedRulesRefuseFindings) {
    struct Case {
        const char *tem;
        klv::Errc why;
        int16_t column;
    } const cases[] = {
        {" %hd ", klv::Errc::length_modifier, 1},
        {" {+ LI{/ST} | L{/INE} } ", klv::Errc::keyword_collision, 14},
        {" {+ L{/IST} | L{/OG} } ", klv::Errc::keyword_collision, 14},
        {" {+ L{/IST} | LOG } ", klv::Errc::dead_alternative, 14},
        // The first fault of the "%" items comes before any finding.
        {" {+ A | A } %x ", klv::Errc::unknown_conversion, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tem);
        const auto t = klv::Template::Make(c.tem);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error(), (klv::Error{c.why, c.column}));
        EXPECT_TRUE(klv::Template::Make(c.tem, klv::Rules::c));
        EXPECT_GE(KLVTemSize(c.tem), 0);
    }
    static_assert(klv::detail::StrictFault(" %lf ") == klv::Error{klv::Errc::length_modifier, 1});
    // Taken, and LOG is indeed never taken: LIST takes its L.
    EXPECT_FALSE((klv::scan<" {+ L{/IST} | L{/OG} } ", klv::Rules::c>("LOG")));
    EXPECT_EQ((klv::Error{klv::Errc::dead_alternative, 0}).message(), "alternative never taken");
}

// TEMPROBE --lint prints a finding a line and says by its status whether
// there was one.
TEST(TemLint, TemprobeLint) {
    const auto found =
        klvtest::RunProgram(TEMPROBE_PATH, "", {"--lint", " {+ L{/IST} | L{/OG} } %hd "});
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(found.out,
              "Column 14: keywords collide: L means LIST (at least L), never LOG (at least L)\n"
              "Column 14: never taken: all that LOG (at least L) accepts is taken first by LIST "
              "(at least L)\n"
              "Column 23: %hd is a hexadecimal number (%h) then the letter d: templates have no "
              "scanf length modifiers\n");
    const auto clean = klvtest::RunProgram(TEMPROBE_PATH, "", {"--lint", " %d "});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "No findings\n");
}

}  // namespace
