// The steps of one match: KLVTrace's records, KLVTraceText's lines, and
// klv::trace.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"
#include "klvlib.hpp"

namespace {

struct Traced {
    int32_t n = 0;
    int16_t col = 0;
    std::vector<KLV_Step_Str> steps;
    std::string text;  // the lines, blanks between the columns squeezed to one
};

// Runs of blanks after a line's first other character become one blank:
// the lines' indentation stays, their padding goes.
std::string Squeezed(const char *line) {
    std::string out;
    bool started = false;
    for (const char *p = line; *p != '\0'; ++p) {
        if (*p == ' ' && started && (p[1] == ' ' || p[1] == '\0') && !out.ends_with(' ')) continue;
        if (*p != ' ') started = true;
        if (*p == ' ' && started && out.ends_with(' ')) continue;
        out += *p;
    }
    return out;
}

Traced Trace(const char *tem, const std::string &in, int16_t options = 0, int32_t room = 512) {
    std::vector<unsigned char> values(32767);
    Traced t;
    t.steps.resize(static_cast<std::size_t>(room));
    t.n = KLVTrace(tem, options, values.data(), 32767, t.steps.data(), room, &t.col, in.c_str());
    t.steps.resize(static_cast<std::size_t>(std::clamp(t.n, 0, room)));
    std::array<char, 256> line{};
    for (const KLV_Step_Str &s : t.steps) {
        KLVTraceText(tem, in.c_str(), &s, line.data(), line.size());
        t.text += Squeezed(line.data()) + "\n";
    }
    return t;
}

// Each step the match took, in order, a group's steps one level further
// in: the item, its alternative, member, part or repetition, the column
// where it began and what it took.
TEST(TemTrace, TheStepsOfAMatch) {
    struct Case {
        const char *tem;
        const char *in;
        int16_t options;
        const char *trace;
    } const cases[] = {
        // Alternatives: the first that matches is taken, the rest are not
        // walked; an abbreviation part goes as far as the input does.
        {"{+ E{/RRORS} | I{/NPUT} }", "inp", 0,
         "{+ at 0 took \"inp\"\n"
         "  alternative 1: E{/RRORS} at 0 failed\n"
         "    blank at 0 took nothing\n"
         "    \"E\" at 0 failed\n"
         "  alternative 2: I{/NPUT} at 0 took \"inp\"\n"
         "    blank at 0 took nothing\n"
         "    \"I\" at 0 took \"i\"\n"
         "    {/ at 1 took \"np\"\n"
         "      part 1: NPUT at 1 took \"np\"\n"
         "        \"N\" at 1 took \"n\"\n"
         "        \"P\" at 2 took \"p\"\n"
         "        \"U\" at 3 failed\n"
         "    blank at 3 took nothing\n"
         "end of input at 3 took nothing\n"},
        // The first alternative takes "ER", so the end is where it fails.
        {"{+ E{/RRORS} | I{/NPUT} }", "EROR", 0,
         "{+ at 0 took \"ER\"\n"
         "  alternative 1: E{/RRORS} at 0 took \"ER\"\n"
         "    blank at 0 took nothing\n"
         "    \"E\" at 0 took \"E\"\n"
         "    {/ at 1 took \"R\"\n"
         "      part 1: RRORS at 1 took \"R\"\n"
         "        \"R\" at 1 took \"R\"\n"
         "        \"R\" at 2 failed\n"
         "    blank at 2 took nothing\n"
         "end of input at 2 failed\n"},
        // A set: a member that matches starts the pass again, and is
        // passed over after that.
        {"{#a|b=%D|c}", "cb=7a", 0,
         "{# at 0 took \"cb=7a\"\n"
         "  member 1: a at 0 failed\n"
         "    \"a\" at 0 failed\n"
         "  member 2: b=%D at 0 failed\n"
         "    \"b\" at 0 failed\n"
         "  member 3: c at 0 took \"c\"\n"
         "    \"c\" at 0 took \"c\"\n"
         "  member 1: a at 1 failed\n"
         "    \"a\" at 1 failed\n"
         "  member 2: b=%D at 1 took \"b=7\"\n"
         "    \"b\" at 1 took \"b\"\n"
         "    \"=\" at 2 took \"=\"\n"
         "    %D at 3 took \"7\"\n"
         "  member 1: a at 4 took \"a\"\n"
         "    \"a\" at 4 took \"a\"\n"
         "end of input at 5 took nothing\n"},
        // Counted repetitions: those after one that failed are made as it
        // was, without being walked; so are those after one that matched
        // without taking input.
        {"{4*x}", "xx", 0,
         "{4* at 0 took \"xx\"\n"
         "  repetition 1 at 0 took \"x\"\n"
         "    alternative 1: x at 0 took \"x\"\n"
         "      \"x\" at 0 took \"x\"\n"
         "  repetition 2 at 1 took \"x\"\n"
         "    alternative 1: x at 1 took \"x\"\n"
         "      \"x\" at 1 took \"x\"\n"
         "  repetition 3 at 2 failed\n"
         "    alternative 1: x at 2 failed\n"
         "      \"x\" at 2 failed\n"
         "  repetition 4 as 3 at 2 failed\n"
         "end of input at 2 took nothing\n"},
        {"{3+[a]}b", "b", 0,
         "{3+ at 0 took nothing\n"
         "  repetition 1 at 0 took nothing\n"
         "    alternative 1: [a] at 0 took nothing\n"
         "      [ at 0 took nothing\n"
         "        alternative 1: a at 0 failed\n"
         "          \"a\" at 0 failed\n"
         "  repetitions 2 to 3 as 1 at 0 took nothing\n"
         "\"b\" at 0 took \"b\"\n"
         "end of input at 1 took nothing\n"},
        // Values refused under the checked rules, and a literal after the
        // end of what a conversion takes; the rest of a sub-template after
        // a mismatch takes no step.
        {"x %D y", "x 40000", KLV_CHECKED,
         "\"x\" at 0 took \"x\"\n"
         "blank at 1 took \" \"\n"
         "%D at 2 refused: out of range\n"},
        // A checked match that stops short of a value it refused fails
        // there.
        {" [%D] |", "40000", KLV_CHECKED,
         "blank at 0 took nothing\n"
         "[ at 0 took nothing\n"
         "  alternative 1: %D at 0 failed\n"
         "    %D at 0 refused: out of range\n"
         "blank at 0 took nothing\n"},
        {"[%3N|%D] %%", "abcdef", KLV_CHECKED,
         "[ at 0 took nothing\n"
         "  alternative 1: %3N at 0 failed\n"
         "    %3N at 0 refused: too long\n"
         "  alternative 2: %D at 0 failed\n"
         "    %D at 0 failed\n"
         "blank at 0 took nothing\n"
         "\"%\" at 0 failed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tem) + " on " + c.in);
        const Traced t = Trace(c.tem, c.in, c.options);
        EXPECT_EQ(t.text, c.trace);
        EXPECT_EQ(t.n, static_cast<int32_t>(t.steps.size()));
        // The column is the one the match reports, and the template's own
        // steps take what the match takes.
        // (Checked: as the program compiled with KLV_CHECKED matches.)
        std::vector<unsigned char> values(32767), prog(65536);
        int16_t col = 0;
        const int16_t exact = c.options & KLV_EXACT;
        ASSERT_GE(KLVCompTemOpt(c.tem, c.options & KLV_CHECKED, prog.data(),
                                static_cast<int32_t>(prog.size()), nullptr, nullptr),
                  0);
        const int16_t r = KLVScanProg(prog.data(), exact, values.data(), 32767, &col, c.in);
        EXPECT_EQ(t.col, r >= 0 ? -1 : col);
        int32_t took = 0;
        for (const KLV_Step_Str &s : t.steps)
            if (s.Depth == 0 && s.Took > 0) took += s.Took;
        if (r >= 0) {
            EXPECT_EQ(took, r);
        }
    }
}

// The records hold what the lines show: the template column of each item
// (of an alternative its first character), its depth and number.
TEST(TemTrace, RecordsTellTheItemAndWhereItStands) {
    const Traced t = Trace(" {2* A | %D } ", "7A");
    struct Want {
        char kind;
        char code;
        int16_t count, temCol, depth, number, from, took;
    } const want[] = {
        {KLV_STEP_BLANK, 0, 0, 0, 0, 0, 0, 0},
        {KLV_STEP_GROUP, '*', 2, 1, 0, 0, 0, 2},
        {KLV_STEP_REPETITION, 0, 0, 4, 1, 1, 0, 1},
        {KLV_STEP_ALTERNATIVE, 0, 0, 4, 2, 1, 0, KLV_STEP_FAILED},
        {KLV_STEP_BLANK, 0, 0, 4, 3, 0, 0, 0},
        {KLV_STEP_LITERAL, 'A', 0, 5, 3, 0, 0, KLV_STEP_FAILED},
        {KLV_STEP_ALTERNATIVE, 0, 0, 8, 2, 2, 0, 1},
        {KLV_STEP_BLANK, 0, 0, 8, 3, 0, 0, 0},
        {KLV_STEP_VALUE, 'D', 1, 9, 3, 0, 0, 1},
        {KLV_STEP_BLANK, 0, 0, 11, 3, 0, 1, 0},
        {KLV_STEP_REPETITION, 0, 0, 4, 1, 2, 1, 1},
    };
    ASSERT_GE(t.steps.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const KLV_Step_Str &s = t.steps[i];
        const Want &w = want[i];
        EXPECT_EQ(s.Kind, w.kind);
        EXPECT_EQ(s.Code, w.code);
        EXPECT_EQ(s.Count, w.count);
        EXPECT_EQ(s.TemCol, w.temCol);
        EXPECT_EQ(s.Depth, w.depth);
        EXPECT_EQ(s.Number, w.number);
        EXPECT_EQ(s.From, w.from);
        EXPECT_EQ(s.Took, w.took);
        EXPECT_EQ(s.Refused, 0);
    }
}

// A set that breaks the work limit: the steps before the strike, as many
// as fit, and the strike last, where the walk stopped; the groups around
// it did not finish.
constexpr const char *kWorkTem =
    "{#{#{#{#{#{#B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|"
    "H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|"
    "D|E|F|G|H|I|J|K|L|M|N|O|P}";

TEST(TemTrace, TheWorkLimitStrikesLast) {
    const std::string in = "BCDEFGHIJKLMNOP";
    std::vector<unsigned char> values(32767);
    constexpr int32_t kRoom = 64;
    klvtest::Sentinel<(kRoom + 1) * sizeof(KLV_Step_Str)> area;
    auto *steps = reinterpret_cast<KLV_Step_Str *>(area.data());
    int16_t col = 5;
    const int32_t n = KLVTrace(kWorkTem, 0, values.data(), 32767, steps, kRoom, &col, in.c_str());
    EXPECT_GT(n, 100000);  // far more than fit: all are counted
    EXPECT_EQ(col, 0);
    EXPECT_TRUE(area.untouched(kRoom * sizeof(KLV_Step_Str), area.bytes.size()));
    EXPECT_EQ(steps[0].Kind, KLV_STEP_GROUP);
    EXPECT_EQ(steps[0].Took, KLV_STEP_STOPPED);
    const KLV_Step_Str &strike = steps[kRoom - 1];
    EXPECT_EQ(strike.Kind, KLV_STEP_WORK);
    EXPECT_GT(strike.Depth, 10);
    std::array<char, 256> line{};
    KLVTraceText(kWorkTem, in.c_str(), &strike, line.data(), line.size());
    EXPECT_TRUE(Squeezed(line.data()).find("work limit at ") != std::string::npos) << line.data();
    EXPECT_TRUE(Squeezed(line.data()).find(" struck reading ") != std::string::npos) << line.data();
    // With room for all of them, the last is the strike, and none is lost
    // before it.
    std::vector<KLV_Step_Str> all(static_cast<std::size_t>(n));
    EXPECT_EQ(KLVTrace(kWorkTem, 0, values.data(), 32767, all.data(), n, &col, in.c_str()), n);
    EXPECT_EQ(all.back().Kind, KLV_STEP_WORK);
    EXPECT_EQ(all.back().TemCol, strike.TemCol);
    EXPECT_EQ(all.back().From, strike.From);
    EXPECT_EQ(all.back().Depth, strike.Depth);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) ASSERT_NE(all[i].Kind, KLV_STEP_WORK);
}

// Only the room given is written; no room only counts.  A template that
// cannot be laid out in the buffer, or null pointers, give -1 and column 0.
TEST(TemTrace, BoundedAndRefused) {
    std::array<unsigned char, 8> values{};
    klvtest::Sentinel<4 * sizeof(KLV_Step_Str)> area;
    auto *steps = reinterpret_cast<KLV_Step_Str *>(area.data());
    int16_t col = 9;
    EXPECT_EQ(KLVTrace(" %d , %d ", 0, values.data(), 8, steps, 2, &col, " 1 , 2 "), 8);
    EXPECT_EQ(col, -1);
    EXPECT_TRUE(area.untouched(2 * sizeof(KLV_Step_Str), area.bytes.size()));
    EXPECT_EQ(KLVTrace(" %d , %d ", 0, values.data(), 8, nullptr, 0, nullptr, " 1 , 2 "), 8);
    EXPECT_EQ(KLVTrace(" %d , %d ", 0, values.data(), 8, steps, -3, &col, " 1 ; 2 "), 4);
    EXPECT_EQ(col, 3);
    for (const char *tem : {"%L%L%L", "%", "{x a}"}) {
        col = 9;
        EXPECT_EQ(KLVTrace(tem, 0, values.data(), 8, steps, 4, &col, "1 2 3"), -1) << tem;
        EXPECT_EQ(col, 0);
    }
    EXPECT_EQ(KLVTrace(nullptr, 0, values.data(), 8, steps, 4, &col, "x"), -1);
    EXPECT_EQ(KLVTrace("x", 0, values.data(), 8, steps, 4, &col, nullptr), -1);
}

// A line: the item at its depth, "at" and the column from the 33rd
// character on (or two blanks after a longer item), what it did eight
// characters further; cut within its size, and safe on any record.
TEST(TemTrace, TextOfOneStep) {
    const char *tem = "{+ E{/RRORS} | I{/NPUT} }";
    const Traced t = Trace(tem, "inp");
    std::array<char, 128> line{};
    KLVTraceText(tem, "inp", &t.steps[4], line.data(), line.size());
    EXPECT_STREQ(line.data(), "  alternative 2: I{/NPUT}       at 0    took \"inp\"");
    // Without the template or the input: the record's own fields.
    KLVTraceText(nullptr, nullptr, &t.steps[4], line.data(), line.size());
    EXPECT_STREQ(line.data(), "  alternative 2                 at 0    took 3");
    KLVTraceText(nullptr, nullptr, &t.steps[0], line.data(), line.size());
    EXPECT_STREQ(line.data(), "{+                              at 0    took 3");
    // A long item and a long text are shown cut.
    const char *longTem = "{+ abcdefghijklmnopqrstuvwxyz0123 }";
    const std::string longIn = "abcdefghijklmnopqrstuvwxyz0123";
    const Traced l = Trace(longTem, longIn);
    KLVTraceText(longTem, longIn.c_str(), &l.steps[1], line.data(), line.size());
    EXPECT_STREQ(line.data(),
                 "  alternative 1: abcdefghijklmnopqrstuvwx...  at 0    took "
                 "\"abcdefghijklmnopqrstuvwx...\"");
    // Within its size, with "..." when cut; nothing written past it.
    klvtest::Sentinel<32> area;
    EXPECT_EQ(KLVTraceText(tem, "inp", &t.steps[4], area.chars(), 20), 19);
    EXPECT_STREQ(area.chars(), "  alternative 2:...");
    EXPECT_TRUE(area.untouched(20, area.bytes.size()));
    EXPECT_EQ(KLVTraceText(tem, "inp", &t.steps[4], area.chars(), 0), 0);
    EXPECT_EQ(KLVTraceText(tem, "inp", nullptr, area.chars(), 8), 0);
    EXPECT_STREQ(area.chars(), "");
    // A record whose columns lie past the template or the input: shown
    // from its fields, nothing read past a NUL.
    KLV_Step_Str bogus = t.steps[4];
    bogus.TemCol = 1000;
    bogus.From = 2;
    bogus.Took = 30000;
    KLVTraceText(tem, "inp", &bogus, line.data(), line.size());
    EXPECT_STREQ(line.data(), "  alternative 2                 at 2    took 30000");
}

// klv::trace: the steps of a template's match, as many as the span holds,
// and each as a line.
TEST(TemTrace, Cpp) {
    const auto t = klv::Template::Make("{+ E{/RRORS} | I{/NPUT} }");
    ASSERT_TRUE(t);
    std::array<KLV_Step_Str, 4> room{};
    const klv::Trace tr = klv::trace(*t, std::string_view("INPUT, and more", 5), room);
    EXPECT_EQ(tr.error().code, klv::Errc::none);
    EXPECT_EQ(tr.column(), -1);
    EXPECT_EQ(tr.count(), 15u);
    EXPECT_EQ(tr.steps().size(), 4u);
    EXPECT_EQ(tr.lost(), 11u);
    std::array<char, 80> buf{};
    EXPECT_EQ(tr.line(tr.steps()[0], buf),
              "{+                              at 0    took \"INPUT\"");
    EXPECT_EQ(tr.line(tr.steps()[3], buf), "    \"E\"                         at 0    failed");
    // The case and the rules of the template: a letter in the other case
    // fails, a number beyond its type is refused.
    const klv::Trace exact = klv::trace(*t, "input", room, klv::Case::exact);
    EXPECT_EQ(exact.column(), 0);
    const auto d = klv::Template::Make("%D");
    ASSERT_TRUE(d);
    const klv::Trace refused = klv::trace(*d, "40000", room);
    ASSERT_EQ(refused.steps().size(), 1u);
    EXPECT_EQ(refused.steps()[0].Refused, KLV_EXP_RANGE);
    EXPECT_EQ(klv::trace(*d, std::string_view("4\0", 2), room).error().code, klv::Errc::input_nul);
    EXPECT_EQ(tr.line(tr.steps()[0], std::span<char>()), "");
}

}  // namespace
