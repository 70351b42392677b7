// Why a C++ match failed or a switch was refused: explain() on a match of
// klv::scan and klv::Fixed, Template::explain on a run-time template's,
// klv::each's range and klv::ParseResult give the library's things, line
// and "did you mean", and nothing after a success or a refused input.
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

// What KLVExplain and KLVExplainText give for the same match.
std::string CLine(const char *tem, const char *in, int16_t options, int16_t &col) {
    std::vector<unsigned char> values(32767);
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things{};
    const int16_t n =
        KLVExplain(tem, options, values.data(), 32767, things.data(), KLV_EXPECT_MAX, &col, in);
    std::array<char, 512> line{};
    if (n > 0) KLVExplainText(tem, things.data(), n, line.data(), line.size());
    return line.data();
}

// Every way in to a compile-time template explains as the C calls do, and
// names the keyword a misspelt word may mean.
TEST(CppExplain, MatchesSayWhatWouldHaveBeenTaken) {
    constexpr const char *kTem = "{+ E{/RRORS} | I{/NPUT} }";
    const std::string owned = "EROR";
    const std::string_view view = std::string_view("EROR, and more").substr(0, 4);
    const klv::Explanation ways[] = {
        klv::scan<"{+ E{/RRORS} | I{/NPUT} }">("EROR").explain(),
        klv::scan<"{+ E{/RRORS} | I{/NPUT} }">(owned).explain(),
        klv::scan<"{+ E{/RRORS} | I{/NPUT} }">(view).explain(),
        klv::Fixed<"{+ E{/RRORS} | I{/NPUT} }">::match("EROR").explain(),
    };
    int16_t col = 0;
    const std::string line = CLine(kTem, "EROR", 0, col);
    EXPECT_EQ(line, "expected ERRORS (at least E), a blank or the end of the input");
    for (const klv::Explanation &e : ways) {
        EXPECT_FALSE(e.empty());
        EXPECT_EQ(e.text(), line);
        EXPECT_EQ(e.text().data()[e.text().size()], '\0');
        EXPECT_EQ(e.column(), col);
        ASSERT_EQ(e.expected().size(), 3u);
        EXPECT_EQ(e.expected()[0].Kind, KLV_EXP_KEYWORD);
        EXPECT_EQ(e.did_you_mean(), "ERRORS");
        EXPECT_EQ(e.meant(), 0);
    }
}

TEST(CppExplain, RulesCaseAndOutcomes) {
    struct Case {
        klv::Explanation e;
        std::string line;
        int16_t column;
        std::string mean;
    };
    const std::string exactIn = "a";
    const std::string twelve = "12";
    const std::string withNul("1\0" "2", 3);
    const Case cases[] = {
        // The checked rules explain a refused value; the C rules take it.
        {klv::scan<"x %D">("x 40000").explain(), "expected a number from 0 to 32767 (%D)", 2, ""},
        {klv::scan<"x %D", klv::Rules::c>("x 40000").explain(), "", -1, ""},
        // The case the match was made with.
        {klv::scan<"A">(exactIn, klv::Case::exact).explain(klv::Case::exact), "expected \"A\"", 0,
         ""},
        {klv::scan<"A">(exactIn).explain(), "", -1, ""},
        // A word near a keyword after a literal; one too far from any.
        {klv::scan<" x = {+ E{/RRORS} | I{/NPUT} } ">("x = inptu").explain(),
         "expected INPUT (at least I), a blank or the end of the input", 7, "INPUT"},
        {klv::scan<" {+ E{/RRORS} | I{/NPUT} } ">("zzz").explain(),
         "expected a blank, ERRORS (at least E) or INPUT (at least I)", 0, ""},
        // A match has nothing to explain, nor an input refused before it
        // was matched.
        {klv::scan<" %d ">(twelve).explain(), "", -1, ""},
        {klv::scan<" %d ">(std::string_view(withNul)).explain(), "", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.e.text(), c.line);
        EXPECT_EQ(c.e.empty(), c.line.empty());
        EXPECT_EQ(c.e.column(), c.column);
        EXPECT_EQ(c.e.did_you_mean(), c.mean);
        EXPECT_EQ(c.e.meant() >= 0, !c.mean.empty());
    }
}

TEST(CppExplain, RunTimeTemplatesAndRanges) {
    const auto t = klv::Template::Make(" W{/IDTH} = %D ");
    ASSERT_TRUE(t);
    const auto m = t->match("widht = 3");
    const klv::Explanation e = t->explain(m);
    EXPECT_EQ(e.text(), "expected WIDTH (at least W), a blank or \"=\"");
    EXPECT_EQ(e.column(), 3);
    EXPECT_EQ(e.did_you_mean(), "WIDTH");
    EXPECT_TRUE(t->explain(t->match("w = 3")).empty());
    const auto checked = klv::Template::Make("%3N");
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->explain(checked->match("abcdef")).text(),
              "expected a name of at most 3 characters (%3N)");

    // The element that ended a range, its column from the range's rest().
    for (const bool view : {false, true}) {
        SCOPED_TRACE(view);
        const std::string in = ", 1, 2, x";
        auto walk = [](auto &range) {
            for (const auto &el : range) (void)el;
            return range.explain();
        };
        klv::Explanation why;
        std::string rest;
        if (view) {
            auto r = klv::each<" , %d |">(std::string_view(in));
            why = walk(r);
            rest = r.rest();
        } else {
            auto r = klv::each<" , %d |">(in);
            why = walk(r);
            rest = r.rest();
        }
        EXPECT_EQ(rest, ", x");
        EXPECT_EQ(why.text(), "expected a number (%d)");
        EXPECT_EQ(why.column(), 2);
    }
    // A whole list ends at an element that found nothing; an input refused
    // gives no element and nothing to explain.
    const std::string all = ", 1";
    auto whole = klv::each<" , %d |">(all);
    for (const auto &el : whole) (void)el;
    EXPECT_EQ(whole.rest(), "");
    EXPECT_EQ(whole.explain().text(), "expected a blank or \",\"");
    const std::string nul(", 1\0", 4);
    auto refused = klv::each<" , %d |">(nul);
    for (const auto &el : refused) (void)el;
    EXPECT_EQ(refused.error().code, klv::Errc::input_nul);
    EXPECT_TRUE(refused.explain().empty());
}

// A console that reads nothing and keeps what is written.
struct Quiet {
    std::string out;
    KLV_Console_Str con{this, [](void *, char *, int16_t) -> int32_t { return KLV_CON_END; },
                        [](void *u, const char *t, std::size_t n) -> int16_t {
                            static_cast<Quiet *>(u)->out.append(t, n);
                            return 0;
                        }};
};

TEST(CppExplain, ParseResultsSayWhatTheSwitchesWouldHaveTaken) {
    klv::Values forms{{{" {+E{/RRORS}|I{/NPUT}} |"}, {" S{/YMBOLS} |"}, {" W{/IDTH} {+=|:} %d |"}}};
    klv::Files files{{{"In [%s]: ", ".INP", KLV_OPTIONAL}}};
    klv::Switches switches{{{" L{/IST} |", forms}, {" Q{/UIET} |"}}};
    struct Case {
        std::string line;
        klv::Errc code;
        std::string why;
        int16_t column;
        std::string mean;
    };
    const Case cases[] = {
        {"a /LIST:(ERRORS,WIDHT=132)", klv::Errc::option_value,
         "expected ERRORS (at least E), INPUT (at least I), SYMBOLS (at least S) or WIDTH (at "
         "least W); did you mean WIDTH?",
         16, "WIDTH"},
        {"a /Z", klv::Errc::option_unknown,
         "expected LIST (at least L) or QUIET (at least Q)", 3, ""},
        {"a /XIST", klv::Errc::option_unknown,
         "expected LIST (at least L) or QUIET (at least Q); did you mean /LIST?", 3, "LIST"},
        {"a /L:(E,WIDTH:x)", klv::Errc::option_value, "expected a number (%d) after \"WIDTH:\"",
         14, ""},
        {"a /L:(E", klv::Errc::list_unclosed, "", -1, ""},
        {"a /L:E;", klv::Errc::none, "", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Quiet quiet;
        const klv::ParseResult r = klv::Parse(c.line, files, switches, &quiet.con);
        EXPECT_EQ(r.code(), c.code);
        const klv::SwitchExplanation e = r.explain(switches);
        EXPECT_EQ(e.text(), c.why);
        EXPECT_EQ(e.column(), c.column);
        EXPECT_EQ(e.did_you_mean(), c.mean);
        if (e.meant() >= 0) {
            const KLV_CmdExpect_Str &t = e.expected()[static_cast<std::size_t>(e.meant())];
            EXPECT_EQ(t.Thing.Kind, KLV_EXP_KEYWORD);
        }
        // The report itself is as without the explanation.
        EXPECT_EQ(quiet.out.find("expected"), std::string::npos);
    }
}

}  // namespace
