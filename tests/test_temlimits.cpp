// The engine's limits: layouts measured and refused, bounded buffers,
// malformed templates, the work limit, deep nesting, and a stress run of
// hostile templates that must end without touching memory outside their
// layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "klv/detail/program.hpp"
#include "template/match_program.h"
#include "test_tem.h"

namespace {

constexpr unsigned char kFill = klvtest::Sentinel<1>::kFill;
constexpr int kGuard = 64;

// A value buffer of `size` bytes with guard bytes on both sides, all
// filled with the sentinel.
struct Guarded {
    std::vector<unsigned char> bytes;
    explicit Guarded(int size) : bytes(static_cast<std::size_t>(size) + 2 * kGuard, kFill) {}
    unsigned char *data() { return bytes.data() + kGuard; }
    bool GuardsIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (bytes[i] != kFill || bytes[bytes.size() - 1 - i] != kFill) return false;
        return true;
    }
    bool Untouched() const {
        for (unsigned char b : bytes)
            if (b != kFill) return false;
        return true;
    }
};

std::string Nested(const std::string &open, int depth, const std::string &body,
                   const std::string &close) {
    std::string t;
    for (int i = 0; i < depth; ++i) t += open;
    t += body;
    for (int i = 0; i < depth; ++i) t += close;
    return t;
}

// Sets nested `depth` deep, each with a member that matches an inner set
// and then fails, so that it is tried again on every pass, and members
// that match nothing, so that there are many passes.
std::string RetriedSets(int depth, const std::string &fail, int members) {
    std::string t = "X";
    for (int d = 0; d < depth; ++d) {
        std::string outer = "{#" + t + fail;
        for (int i = 0; i < members; ++i) outer += "|[]";
        t = outer + "}";
    }
    return t;
}

// `len` copies of `fill`, NUL-terminated, in a heap block of exactly that
// size, so that the sanitizer sees any read before the input or past its
// NUL.
std::unique_ptr<char[]> LongInput(std::size_t len, char fill) {
    std::unique_ptr<char[]> in(new char[len + 1]);
    std::memset(in.get(), fill, len);
    in[len] = '\0';
    return in;
}

TEST(TemLimits, Layouts) {
    struct Case {
        const char *tem;
        int16_t size;
    } const cases[] = {
        {" [a%A|d%D|i%I|h%H|l%L|n%8N|o%O|%8Q|s%8S|t%12T] %99= ", 16},
        {" %F ", 4},
        {" %P ", 86},
        {" {3* K{/ey |word} | I %i | F %f | N %8N } %99= ", 34},
        {" {3+ K{/ey |word} | I %i | F %f | N %8N } %99= ", 34},
        {" {#  K{/ey |word} | I %i | F %f | N %8N } %99= ", 18},
        {" {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ", 268},
        {"{+Y{/ES}|N{/O}}|", 2},
        {"", 0},
        {"ABC", 0},
        // The furthest end of a slot, word or area, not the final offset:
        // "%n+" and "%n-" only move the offset.
        {"%5+", 0},
        {"%4S%4-%D", 4},
        {"%5+%5-", 0},
        {"%D%5+%5-", 2},
        {"%D{#A%5+}", 9},  // a failed member is cleared up to its end
        {"%5+{/A}", 0},    // a group of no bytes adds none
        {"%5+{*A}", 8},
        // The offset may pass below 0 on its way to a slot at 0 or later.
        {"%1-", 0},
        {"%2+%3-%1+", 0},
        {"%2-%2+%D", 2},
        {"%3C%4-%D", 3},
        {"%1-%D", 2},
        {"%A|%D", 1},  // the outermost "|" ends the template
        {"{3*%C}", 13},
        {"{5*AB}", 12},
        {"{16383*}", -1},
        {"{16382*}", 32766},
        {"%32767C", 32767},
        {"%32766C%A", 32767},
        // Slots, words, counters and the bytes a group clears may not leave
        // 0 to 32767, nor may the offset pass 32767.
        {"%32767C%A", -1},
        {"%32766C%D", -1},
        {"%32767+%1+", -1},
        {"%1-%A", -1},
        {"%3-{/%2+%D}", -1},  // the part would be cleared from offset -3
        {"{*%10-}", -1},      // the alternative's end lies before the buffer
        {"{32767*%D}", -1},
        {"{9999*{9999*{9999*A}}}", -1},
        {"%40000C", -1},  // the count reads back as negative
        {"%40000+", -1},
        {"{40000*A}", -1},
        {"{40000#A}", 2},  // no count for a set
        {"%65536C", 0},    // the count keeps its low 16 bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tem);
        EXPECT_EQ(KLVTemSize(c.tem), c.size);
    }
}

TEST(TemLimits, RefusedLayoutsAreNeverWrittenOutside) {
    // Each breaks a limit after writing some values: the match fails with
    // column 0 and nothing lands before offset 0 or past 32767.
    struct Case {
        const char *tem, *in;
    } const cases[] = {
        {"%32767C%A", "xy"},    {"%32766C%D", "5"},          {"%3-{/%2+%D}", "5"},
        {"{*%10-}", ""},        {"{32767*%D}", "1"},         {"{32767*%D}", ""},
        {"{20000*[%D]}", ""},   {"%32767+%1=", ""},          {"%2+%3-%A", "y"},
        {"{2*%32767C}", "abc"}, {"{#%30000C|%9999C}X", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tem);
        EXPECT_EQ(KLVTemSize(c.tem), -1);
        Guarded buf(32767);
        int16_t col = -99;
        EXPECT_EQ(KLVScan(c.tem, 0, buf.data(), &col, c.in), -1);
        EXPECT_EQ(col, 0);
        EXPECT_TRUE(buf.GuardsIntact());
    }
}

TEST(TemLimits, ScanBufRefusesWhatDoesNotFit) {
    const char *tem = " {3* K{/ey |word} | I %i | F %f | N %8N } %99= ";
    for (int16_t size : {int16_t{0}, int16_t{33}, int16_t{-1}}) {
        Guarded buf(34);
        int16_t col = -99;
        EXPECT_EQ(KLVScanBuf(tem, 0, buf.data(), size, &col, "I 5"), -1);
        EXPECT_EQ(col, 0);
        EXPECT_TRUE(buf.Untouched());
    }
    // A layout that cannot be made is refused whatever the size.
    Guarded big(1000);
    EXPECT_EQ(KLVScanBuf("{9999*%D}", 0, big.data(), 32767, nullptr, "1"), -1);
    EXPECT_TRUE(big.Untouched());

    // When it fits, it is the plain match, byte for byte.
    for (const char *in : {"I 5 N ab", "x", ""}) {
        SCOPED_TRACE(in);
        Guarded fit(34), plain(34);
        int16_t col1 = -99, col2 = -99;
        EXPECT_EQ(KLVScanBuf(tem, 0, fit.data(), 34, &col1, in),
                  KLVScan(tem, 0, plain.data(), &col2, in));
        EXPECT_EQ(col1, col2);
        EXPECT_EQ(fit.bytes, plain.bytes);
    }
}

TEST(TemLimits, MalformedTemplates) {
    // Ends inside an item, unknown group kinds, sets of more than 16
    // members: refused by the layout and by the match alike.
    const char *const cases[] = {
        "%",
        "AB%",
        "%12",
        "%3.",
        "%.",
        "{",
        "{3",
        "{3.",
        "A[{",
        "{x}",
        "{ A}",
        "{2?A|B}",
        "[{-}]",
        "{#a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q}",
        "{#[]|[]|[]|[]|[]|[]|[]|[]|[]|[]|[]|[]|[]|[]|[]|[]|[]}",
        "X|%",  // past the outermost separator nothing is read
    };
    for (const char *tem : cases) {
        SCOPED_TRACE(tem);
        const bool unread = std::string(tem) == "X|%";
        EXPECT_EQ(KLVTemSize(tem), unread ? 0 : -1);
        Guarded buf(64);
        int16_t col = -99;
        EXPECT_EQ(KLVScan(tem, 0, buf.data(), &col, unread ? "X" : "ab"), unread ? 1 : -1);
        EXPECT_EQ(col, unread ? 1 : 0);
        EXPECT_TRUE(buf.GuardsIntact());
    }
}

TEST(TemLimits, NestingDepth) {
    // Sixty-four levels are allowed, the sixty-fifth is refused.
    for (const char *open : {"{*", "{+", "[", "{/", "{#"}) {
        SCOPED_TRACE(open);
        const std::string ok = Nested(open, 64, "A", "}");
        const std::string deep = Nested(open, 65, "A", "}");
        std::vector<unsigned char> buf(400, kFill);
        int16_t col = -99;
        EXPECT_GE(KLVTemSize(ok.c_str()), 0);
        EXPECT_EQ(KLVScan(ok.c_str(), 0, buf.data(), &col, "A"), 1);
        EXPECT_EQ(KLVTemSize(deep.c_str()), -1);
        EXPECT_EQ(KLVScan(deep.c_str(), 0, buf.data(), &col, "A"), -1);
        EXPECT_EQ(col, 0);
    }
    // A hundred thousand levels: refused at the limit, without recursing on.
    for (const char *open : {"{*", "[", "{/"}) {
        SCOPED_TRACE(open);
        const std::string t = Nested(open, 100000, "A", "]");
        EXPECT_EQ(KLVTemSize(t.c_str()), -1);
        Guarded small(8);
        EXPECT_EQ(KLVScanBuf(t.c_str(), 0, small.data(), 8, nullptr, "A"), -1);
        EXPECT_TRUE(small.Untouched());
        // Without a size, the words of the levels above the limit may have
        // been written first.
        Guarded all(32767);
        EXPECT_EQ(KLVScan(t.c_str(), 0, all.data(), nullptr, "A"), -1);
        EXPECT_TRUE(all.GuardsIntact());
    }
}

TEST(TemLimits, WorkLimit) {
    // Retried members make the passes multiply at every level: the match
    // gives up with -1 once it has read its limit of items.
    const std::string sets = RetriedSets(5, "X", 15);
    ASSERT_LE(sets.size(), 255u);
    ASSERT_GE(KLVTemSize(sets.c_str()), 0);
    std::vector<unsigned char> buf(static_cast<std::size_t>(KLVTemSize(sets.c_str())), kFill);
    int16_t col = -99;
    EXPECT_EQ(KLVScan(sets.c_str(), 0, buf.data(), &col, ""), -1);
    EXPECT_EQ(col, 0);
    // Two levels stay well within the limit and match.
    const std::string small = RetriedSets(2, "X", 15);
    EXPECT_EQ(KLVScan(small.c_str(), 0, buf.data(), &col, ""), 0);

    // Repetitions that match nothing are each walked; a layout's worth of
    // them stays within the limit.
    std::vector<unsigned char> big(32767, kFill);
    EXPECT_EQ(KLVScan("{16382*}", 0, big.data(), &col, ""), 0);
    EXPECT_EQ(KLVScan("{60*{60*[A]}}", 0, big.data(), &col, ""), 0);

    // Repetitions after one that failed are laid out without a walk: a
    // great many of them cost nothing.
    EXPECT_EQ(KLVScan("{16382*A}", 0, big.data(), &col, "AAB"), -1);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(KLVScan("{10*{1000*A}}B", 0, big.data(), &col, "AAB"), 3);
    EXPECT_EQ(big[0] | big[1] << 8, 10);  // every outer repetition matched

    // Every item of an abbreviation counts, in the walk that clears its
    // slots as in the match: 124 items a repetition here, so the limit
    // falls between 8064 and 8065 of them.
    const std::string part = "*{/" + std::string(60, 'A') + "}}";
    for (const char *in : {"", "AAA"}) {
        SCOPED_TRACE(in);
        EXPECT_GE(KLVScan(("{8064" + part).c_str(), 0, big.data(), &col, in), 0);
        col = -99;
        EXPECT_EQ(KLVScan(("{8065" + part).c_str(), 0, big.data(), &col, in), -1);
        EXPECT_EQ(col, 0);
    }
}

// Sets nested `depth` deep around `inner`: at each level the member that
// holds the level below is followed by a literal that fails, so that it is
// tried again on every pass, and fifteen members that match nothing make
// sixteen passes.
std::string AroundSets(std::string t, int depth) {
    for (int d = 0; d < depth; ++d) {
        std::string outer = "{#" + t + "Q";
        for (int i = 0; i < 15; ++i) outer += "|[]";
        t = outer + "}";
    }
    return t;
}

// KLVScan on a buffer of 32767 bytes, and the template's compiled program,
// which must give the same result, column and bytes, also where the work
// limit strikes.
struct Matched {
    int16_t result, col;
};
Matched ScanBoth(const std::string &tem, const char *in) {
    std::vector<unsigned char> text(32767, kFill), prog(32767, kFill);
    Matched m{0, -99};
    m.result = KLVScan(tem.c_str(), 0, text.data(), &m.col, in);
    int32_t need = 0, at = 0;
    if (KLVCompTem(tem.c_str(), nullptr, 0, &need, &at) == KLV_NOROOM) {
        std::vector<unsigned char> program(static_cast<std::size_t>(need));
        EXPECT_GE(KLVCompTem(tem.c_str(), program.data(), need, &need, &at), 0);
        int16_t col = -99;
        EXPECT_EQ(KLVScanProg(program.data(), 0, prog.data(), 32767, &col, in), m.result);
        EXPECT_EQ(col, m.col);
        EXPECT_EQ(prog, text);
    }
    return m;
}

TEST(TemLimits, WorkCountsInputDigitsAndBytes) {
    struct Case {
        std::string tem;
        std::size_t len;  // of the input: so many copies of `fill`
        char fill;
        int16_t result, col;
    } const cases[] = {
        // Each repetition's name takes all 32767 characters before "Z"
        // fails: 32775 units a repetition, so 30 fit and 31 do not.
        {"{30*[%1NZ]}", 32767, 'a', -1, 32767},
        {"{31*[%1NZ]}", 32767, 'a', -1, 0},
        // A name scanned again on every pass: on a short input the match
        // ends as it should, on a long one the limit strikes early.
        {AroundSets("%1N", 3), 40, 'a', -1, 40},
        {AroundSets("%1N", 3), 32767, 'a', -1, 0},
        // Filled and cleared bytes count: a slot of 30000 bytes filled (or
        // passed over and cleared) on every pass.
        {AroundSets("%300C", 2), 0, 'a', 0, 0},
        {AroundSets("%30000C", 2), 0, 'a', -1, 0},
        {AroundSets("%300+%D", 2), 1, '1', -1, 1},
        {AroundSets("%30000+%D", 2), 1, '1', -1, 0},
        // Without groups: slots of 32767 bytes filled again and again, and
        // the input that the first one takes.  28 stay within the limit on
        // any input, 30 on an empty one only, 31 on none.
        {Nested("%32767C%32767-", 28, "", ""), 32767, 'a', 32767, 32767},
        {Nested("%32767C%32767-", 30, "", ""), 0, 'a', 0, 0},
        {Nested("%32767C%32767-", 30, "", ""), 32767, 'a', -1, 0},
        {Nested("%32767C%32767-", 31, "", ""), 0, 'a', -1, 0},
        // Digits of counts and precisions count each time they are read:
        // half a million are within the limit, read twice they are not.
        {"[%1." + std::string(500000, '7') + "C]", 0, 'a', 0, 0},
        {"{2*[%1." + std::string(500000, '7') + "C]}", 0, 'a', -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tem.substr(0, 60));
        const auto in = LongInput(c.len, c.fill);
        const Matched m = ScanBoth(c.tem, in.get());
        EXPECT_EQ(m.result, c.result);
        EXPECT_EQ(m.col, c.col);
    }
    // Reading a template counts too: one whose reading alone breaks the
    // limit cannot be measured or compiled (the column is the item where
    // the limit strikes), and a match of it gives up, however the long run
    // is made; one just within it can.
    std::vector<unsigned char> big(32767, kFill);
    int16_t col = -99;
    const struct {
        std::string tem;
        int32_t strikes;  // the column of the item where reading breaks the limit
    } longOnes[] = {
        {"%1." + std::string(1000000, '7') + "C", 0},
        {"{/" + std::string(5000000, 'A') + "}", 1000001},
        {"A" + std::string(1000000, ' '), 1000000},
    };
    for (const auto &t : longOnes) {
        EXPECT_EQ(KLVTemSize(t.tem.c_str()), -1);
        int32_t at = -1;
        EXPECT_EQ(KLVCompTem(t.tem.c_str(), nullptr, 0, nullptr, &at), KLV_TOOLONG);
        EXPECT_EQ(at, t.strikes);
        EXPECT_EQ(KLVScanBuf(t.tem.c_str(), 0, big.data(), 32767, &col, "AA"), -1);
        EXPECT_EQ(col, 0);
        col = -99;
        EXPECT_EQ(KLVScan(t.tem.c_str(), 0, big.data(), &col, "AA"), -1);
        EXPECT_EQ(col, 0);
    }
    // 999,999 items and the end.
    EXPECT_EQ(KLVTemSize(std::string(999999, 'A').c_str()), 0);
    EXPECT_EQ(KLVTemSize(std::string(1000000, 'A').c_str()), -1);
}

// Long counts: every digit of a count or precision costs 1 each time the
// item is read, however many there are (beyond 32767 digits the count no
// longer grows, the cost does).  Each template reads a run of digits that
// keeps it well below the limit, then matches items that take input and
// fill or clear bytes until the limit falls within the last few items:
// with `fit` digits in the run it is just reached (1000000 units spent),
// one more strikes at the end (everything written), four more strike as
// "%9=" is read, before it writes its word (2 bytes, then 1 for the end).
// Each engine strikes at the same item, -1 at column 0, with the same
// bytes written.
std::string Repeated(const std::string &s, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += s;
    return t;
}

TEST(TemLimits, LongCountsStrikeAtTheSameItemInEveryEngine) {
    using temtest::Put;
    using temtest::Word;
    using temtest::Zeros;
    const std::string zeros(30000, '0');
    // Ten slots of 30000 blanks over the same bytes: 300120 units.
    const std::string fills = Repeated("%30000C%30000-", 10) + "%9=";
    const Put blanks{10, std::vector<unsigned char>(30000, ' ')};
    struct Case {
        std::string head;  // the template is head, `fit` zeros (or more), tail
        std::size_t fit;
        std::string tail;
        std::string in;
        int16_t result, col;
        std::vector<Put> written;  // before "%9="
        Put marker;                // what "%9=" writes
    } const cases[] = {
        // No group: a long precision.  Besides the run, 300149 units: 2 to
        // read the name, 16 it takes and fills, 6 for the blank and "%D",
        // 300120 for the slots, 4 for "%9=" and 1 for the end.
        {"%8.",
         699851,
         "N %D" + fills,
         "abcdefgh 7",
         10,
         10,
         {temtest::Text(0, "abcdefgh"), Word(8, 7), blanks},
         Word(10, 9)},
        // No group: fifteen steers by 0 written with 40000 digits each (more
        // than the count takes in), 600015 units, then a precision.
        {Repeated("%" + std::string(40000, '0') + "+", 15) + "%8.",
         99836,
         "N %D" + fills,
         "abcdefgh 7",
         10,
         10,
         {temtest::Text(0, "abcdefgh"), Word(8, 7), blanks},
         Word(10, 9)},
        // A group's long count and precision; eleven groups whose first
        // repetition fails and clears its area, the second cleared without
        // a walk, 32002 bytes each, over the same bytes: 352203 units and
        // the 30000 zeros of the count besides the run.
        {"{" + zeros + "2.",
         617797,
         "*X%16000C}%32006-" + Repeated("{2*X%16000C}%32006-", 10) + "%9=",
         "",
         0,
         0,
         {Zeros(0, 32006)},
         Word(0, 9)},
        // A long item passed over after a literal that failed: 300138 units
        // and the 30000 zeros of its count besides the run.
        {"[Q%" + zeros + "8.", 669862, "N]" + fills, "", 0, 0, {Zeros(0, 10), blanks}, Word(10, 9)},
    };
    auto buf = std::make_unique<klvtest::Sentinel<32767>>();
    for (const auto &c : cases) {
        for (const std::size_t more : {0, 1, 3, 4}) {
            const std::string tem = c.head + std::string(c.fit + more, '0') + c.tail;
            const bool struck = more > 0;
            std::vector<Put> want = c.written;
            if (more < 4) want.push_back(c.marker);
            for (const temtest::Engine e : temtest::kEngines) {
                SCOPED_TRACE(::testing::Message()
                             << temtest::NameOf(e) << ": " << c.head.substr(0, 20) << " with "
                             << more << " digits more");
                buf->bytes.fill(klvtest::Sentinel<32767>::kFill);
                const temtest::Outcome o = temtest::ScanWith(e, tem, c.in.c_str(), buf->data());
                EXPECT_EQ(o.result, struck ? -1 : c.result);
                // The inner function leaves the column where its walk stood.
                if (!struck || e != temtest::Engine::kWalker) {
                    EXPECT_EQ(o.col, struck ? 0 : c.col);
                }
                EXPECT_TRUE(temtest::BufferIs(*buf, want));
            }
        }
    }
}

// The flag that says no walk of a program can reach the work limit, at the
// edge of its bound: a program whose bound is the limit itself gets it,
// one a unit past does not, with or without groups, and KLVCheckProg takes
// exactly the flags the compiler wrote.  The bounds, by the rule of
// klv/detail/program.hpp (K = 32767):
//  - "%32767C%32767-" 28 times: reading 28 * 12 + 1 (the end), slots
//    28 * 32767, the input the items that matched took (K) and the one that
//    failed (K): 983347; each literal after it reads 1 more.
//  - "{#a|b}" and literals: reading 2 (the opener and the end) and 3
//    passes over 2 members that read 2 each: 14; the input that the items
//    before the one that fails took (K), the tries of the members, 2 in
//    the first pass and 1 in the second, each taking at most K + 1, and
//    the literal that fails (1): 4K + 18 = 131086 with one literal, and
//    each literal after it reads 1 more.
TEST(TemLimits, UnlimitedFlagAtTheEdgeOfTheBound) {
    namespace kd = klv::detail;
    const std::string flat = Nested("%32767C%32767-", 28, "", "");
    struct Case {
        std::string tem;
        bool unlimited;
    } const cases[] = {
        {flat + std::string(kd::kWorkLimit - 983347, 'x'), true},
        {flat + std::string(kd::kWorkLimit - 983347 + 1, 'x'), false},
        {"{#a|b}" + std::string(kd::kWorkLimit - 131086, 'x'), true},
        {"{#a|b}" + std::string(kd::kWorkLimit - 131086 + 1, 'x'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tem.substr(0, 20) + " and " + std::to_string(c.tem.size()) + " characters");
        int32_t need = 0, at = 0;
        ASSERT_EQ(KLVCompTem(c.tem.c_str(), nullptr, 0, &need, &at), KLV_NOROOM);
        std::vector<unsigned char> prog(static_cast<std::size_t>(need));
        const int16_t size = KLVCompTem(c.tem.c_str(), prog.data(), need, &need, &at);
        ASSERT_GE(size, 0);
        EXPECT_EQ((prog[kd::kHdrFlags] & kd::kUnlimited) != 0, c.unlimited);
        EXPECT_EQ(KLVCheckProg(prog.data(), need), size);
        prog[kd::kHdrFlags] ^= kd::kUnlimited;
        EXPECT_EQ(KLVCheckProg(prog.data(), need), KLV_BADFLAGS);
    }
}

// Programs without the flag whose walks reach the work limit: the program
// matcher strikes at the same item as the walker, which the bytes written
// up to there show, and gives -1 at column 0; the same templates on
// inputs that stay within the limit end alike too.
TEST(TemLimits, ProgramsThatReachTheLimitStrikeWhereTheWalkDoes) {
    namespace kd = klv::detail;
    const auto times = [](int n, const std::string &s) {
        std::string t;
        for (int i = 0; i < n; ++i) t += s;
        return t;
    };
    const std::string fill = "%30000N%30000-";
    const std::string set = "{#a " + fill + " |b " + fill + " |c " + fill + " }";
    struct Case {
        std::string tem, in;
        int16_t result, col;
    } const cases[] = {
        // Each repetition fills a name's 30000 bytes, then writes its
        // number: the limit strikes in the 34th.
        {"{40* " + fill + " %d}", times(40, " a 1"), -1, 0},
        {"{34* " + fill + " %d}", times(34, " a 1"), -1, 0},
        {"{33* " + fill + " %d}", times(33, " a 1"), 132, 132},
        // Sets of three members that each fill 30000 bytes, repeated: the
        // limit strikes in the 12th.
        {"{12*" + set + "}", times(12, "b x c x a x "), -1, 0},
        {"{11*" + set + "}", times(11, "b x c x a x "), 132, 132},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tem);
        const kd::Compiled size = kd::Compile(c.tem.c_str(), nullptr, 0);
        EXPECT_GT(size.bound, kd::kWorkLimit);
        const Matched m = ScanBoth(c.tem, c.in.c_str());
        EXPECT_EQ(m.result, c.result);
        EXPECT_EQ(m.col, c.col);
    }
}

// ------------------------------------------------------------ long inputs

// No count passes 32767: an item that would end beyond column 32767 of the
// input fails there like a mismatch, so sums of long items, repetitions,
// set passes and abbreviation parts never wrap, and every result and column
// stays within 0 to 32767.
TEST(TemLimits, LongInputs) {
    struct Outcome {
        int16_t result, col;
        int word;  // the word at offset 0, or -1 when not checked
    };
    struct Case {
        const char *tem;
        char fill;
        Outcome fits;  // on exactly 32767 characters
        Outcome over;  // on more
    } const cases[] = {
        {"%S", 'a', {32767, 32767, -1}, {-1, 32767, -1}},
        {"%S|", 'a', {32767, 32767, -1}, {32767, 32767, -1}},
        {"%S%S", 'a', {32767, 32767, -1}, {-1, 32767, -1}},
        {"%S%S|", 'a', {32767, 32767, -1}, {-1, 32767, -1}},
        {"%S%S%C", 'a', {32767, 32767, -1}, {-1, 32767, -1}},
        {"%S%S%S", 'a', {32767, 32767, -1}, {-1, 32767, -1}},
        {"%5C%S|", 'a', {32767, 32767, -1}, {-1, 5, -1}},
        {"%1N%1T|", 'a', {-1, 32767, -1}, {-1, 32767, -1}},
        {"%D%D|", '1', {-1, 32767, -1}, {-1, 32767, -1}},
        {" ", ' ', {32767, 32767, -1}, {-1, 32767, -1}},
        {"  |", ' ', {32767, 32767, -1}, {-1, 32767, -1}},
        {"{+%S%S}X", 'a', {-1, 32767, 1}, {-1, 32767, 0}},
        {"{+%S%S}%16S", 'a', {32767, 32767, 1}, {-1, 32767, 0}},
        {"{+%S%S}|", 'a', {32767, 32767, 1}, {-1, 32767, 0}},
        {"{*%S%S}|", 'a', {32767, 32767, 1}, {0, 32767, 0}},
        {"[%S%S|%S]|", 'a', {32767, 32767, 1}, {32767, 32767, 2}},
        {"{3*%S}|", 'a', {32767, 32767, 3}, {32767, 32767, 1}},
        {"{2+%S}", 'a', {32767, 32767, 2}, {-1, 32767, 1}},
        {"{3*{+%S}}|", 'a', {32767, 32767, 3}, {32767, 32767, 1}},
        {"{#%S|%S}|", 'a', {32767, 32767, 3}, {32767, 32767, 1}},
        {"{#%S|%S}", 'a', {32767, 32767, 3}, {-1, 32767, 1}},
        {"{#A|%S}%S", 'a', {32767, 32767, 3}, {-1, 1, 1}},
        {"{/%S%S}|", 'a', {32767, 32767, -1}, {32767, 32767, -1}},
        {"{/%S%S}", 'a', {32767, 32767, -1}, {-1, 32767, -1}},
        {"{/%S|%S}", 'a', {32767, 32767, -1}, {-1, 32767, -1}},
        {"%S{/%S}|", 'a', {32767, 32767, -1}, {32767, 32767, -1}},
    };
    for (const std::size_t len : {32767u, 32768u, 65535u, 65536u, 100000u}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.tem << " on " << len << " characters");
            const auto in = LongInput(len, c.fill);
            const Outcome &want = len <= 32767 ? c.fits : c.over;
            Guarded buf(KLVTemSize(c.tem));
            int16_t col = -99;
            EXPECT_EQ(KLVScan(c.tem, 0, buf.data(), &col, in.get()), want.result);
            EXPECT_EQ(col, want.col);
            if (want.word >= 0) {
                EXPECT_EQ(buf.data()[0] | buf.data()[1] << 8, want.word);
            }
            EXPECT_TRUE(buf.GuardsIntact());
        }
        // The inner functions count from their own input.
        const auto in = LongInput(len, 'a');
        const int16_t fromOne = len - 1 <= 32767 ? static_cast<int16_t>(len - 1) : -1;
        std::vector<unsigned char> slots(4, kFill);
        KLV_Scan_Str s{"%S%S|", slots.data(), 0, 0, '\0', 0};
        EXPECT_EQ(KLVScanTem(&s, in.get() + 1), fromOne);
        EXPECT_EQ(s.MaxCol, fromOne < 0 ? 32767 : fromOne);
        KLV_Scan_Str g{"%S%S}", slots.data(), 0, 0, '\0', 0};
        const KLV_Item_Str plus{'{', '+', 1};
        EXPECT_EQ(KLVScanRep(&plus, &g, in.get() + 1), fromOne);
    }
}

// ------------------------------------------------------------ stress run

// Random templates from a fixed seed: some of any characters of the
// template alphabet, most built from items and groups (counts, kinds and
// closers sometimes wrong), at most 255 characters; inputs are either
// drawn from the template's characters or sampled from the items built, so
// that matches go deep.
class TemplateMaker {
  public:
    explicit TemplateMaker(uint32_t seed) : rng_(seed) {}

    struct Made {
        std::string tem, sample;
    };

    Made Raw() {
        static const std::string kAlphabet = "{{[[]]}}||%%%*+#/0123.AB xy-=DINQSTCPFLH";
        std::string t(Pick(256), ' ');
        for (char &c : t) c = kAlphabet[Pick(kAlphabet.size())];
        return {t, Noise(t)};
    }

    // The body of a group: items and groups that are always closed.
    Made Body() {
        closeAll_ = true;
        Made m = Items(1);
        closeAll_ = false;
        return m;
    }

    Made Built() {
        Made m = Items(0);
        if (m.tem.size() > 255) m.tem.resize(255);
        if (m.sample.size() > 127) m.sample.resize(127);
        return m;
    }

    std::string Noise(const std::string &tem) {
        std::string pool = "AB xy0123-.\"_:\\";
        for (char c : tem)
            if (c == 'A' || c == 'B' || c == 'x' || c == 'y' || c == ' ') pool += c;
        std::string in(Pick(128), ' ');
        for (char &c : in) c = pool[Pick(pool.size())];
        return in;
    }

  private:
    std::size_t Pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

    std::string Count() {
        static const char *const kCounts[] = {"",  "",  "",  "",   "0",   "1",
                                              "2", "3", "9", "40", "9999"};
        return kCounts[Pick(std::size(kCounts))];
    }

    // Text that a conversion of the code would take.
    std::string SampleOf(char code) {
        switch (code) {
            case 'D':
                return "12";
            case 'I':
                return "-3";
            case 'H':
                return "ff";
            case 'O':
                return "17";
            case 'L':
                return "-100000";
            case 'F':
                return "2.5";
            case 'N':
                return "ab";
            case 'Q':
                return "\"q\"";
            case 'T':
                return "t_1";
            case 'P':
                return "A:X.Y";
            case 'C':
                return "cc";
            case 'A':
                return "y";
            case 'S':
                return "s";
            case '%':
                return "%";
            case 'X':
                return "x";
            case ' ':
                return " ";
            default:
                return "";
        }
    }

    Made Item(int depth) {
        static const std::string kCodes = "ADIHOLFNQSTPCADIFNT==++-%X ";
        static const std::string kLiterals = "ABxy -";
        switch (Pick(depth < 6 ? 7 : 4)) {
            case 0:
            case 1: {
                const char c = kLiterals[Pick(kLiterals.size())];
                return {std::string(1, c), std::string(Pick(3) == 0 ? 0 : 1, c)};
            }
            case 2:
            case 3: {
                const char code = kCodes[Pick(kCodes.size())];
                return {"%" + Count() + (Pick(8) == 0 ? ".2" : "") + code, SampleOf(code)};
            }
            default: {
                static const std::string kKinds = "*+#/*+#/*+#/?";
                const char kind = kKinds[Pick(kKinds.size())];
                Made g{Pick(4) == 0 ? "[" : "{" + Count() + kind, ""};
                const std::size_t alts = 1 + Pick(4);
                for (std::size_t i = 0; i < alts; ++i) {
                    Made a = Items(depth + 1);
                    g.tem += (i ? "|" : "") + a.tem;
                    if (Pick(2) == 0) g.sample += a.sample;
                }
                if (closeAll_ || Pick(12) != 0) g.tem += Pick(2) ? "}" : "]";
                return g;
            }
        }
    }

    Made Items(int depth) {
        Made m;
        const std::size_t n = Pick(depth == 0 ? 8 : 4);
        for (std::size_t i = 0; i < n; ++i) {
            Made one = Item(depth);
            m.tem += one.tem;
            m.sample += one.sample;
        }
        return m;
    }

    std::mt19937 rng_;
    bool closeAll_ = false;
};

// One template against one input: through KLVScanBuf with exactly its
// layout's size between guard bytes, and through KLVScan, which must agree
// byte for byte; a template that cannot be laid out is refused by both.
// A NUL-terminated copy in a block of its own exact size, so that the
// sanitizer sees any read past the NUL.
struct ExactCopy {
    std::unique_ptr<char[]> text;
    explicit ExactCopy(const std::string &s) : text(new char[s.size() + 1]) {
        std::memcpy(text.get(), s.c_str(), s.size() + 1);
    }
    const char *c_str() const { return text.get(); }
};

void CheckBounded(const std::string &temText, const std::string &inText,
                  int16_t *result = nullptr) {
    SCOPED_TRACE(::testing::Message()
                 << "template \"" << temText << "\" input \"" << inText << "\"");
    const ExactCopy tem(temText), in(inText);
    const int16_t size = KLVTemSize(tem.c_str());
    const int16_t len = static_cast<int16_t>(inText.size());
    int16_t col = -99;
    if (size < 0) {
        Guarded none(0);
        ASSERT_EQ(KLVScanBuf(tem.c_str(), 0, none.data(), 32767, &col, in.c_str()), -1);
        ASSERT_EQ(col, 0);
        ASSERT_TRUE(none.Untouched());
        Guarded all(32767);
        ASSERT_EQ(KLVScan(tem.c_str(), 0, all.data(), &col, in.c_str()), -1);
        ASSERT_EQ(col, 0);
        ASSERT_TRUE(all.GuardsIntact());
        if (result != nullptr) *result = -1;
        return;
    }
    Guarded fit(size);
    const int16_t r = KLVScanBuf(tem.c_str(), 0, fit.data(), size, &col, in.c_str());
    if (result != nullptr) *result = r;
    ASSERT_TRUE(fit.GuardsIntact());
    ASSERT_GE(r, -1);
    ASSERT_LE(r, len);
    ASSERT_GE(col, 0);
    ASSERT_LE(col, len);
    if (r >= 0) {
        ASSERT_LE(r, col);
    }
    Guarded plain(size);
    int16_t col2 = -99;
    ASSERT_EQ(KLVScan(tem.c_str(), 0, plain.data(), &col2, in.c_str()), r);
    ASSERT_EQ(col2, col);
    ASSERT_EQ(plain.bytes, fit.bytes);
    if (size > 0) {
        Guarded small(size - 1);
        ASSERT_EQ(KLVScanBuf(tem.c_str(), 0, small.data(), size - 1, &col, in.c_str()), -1);
        ASSERT_TRUE(small.Untouched());
    }
}

TEST(TemLimits, StressRandomTemplates) {
    TemplateMaker make(20261220);
    for (int i = 0; i < 2500; ++i) {
        const TemplateMaker::Made m = i % 4 == 0 ? make.Raw() : make.Built();
        CheckBounded(m.tem, m.sample);
        CheckBounded(m.tem, make.Noise(m.tem));
        if (HasFatalFailure()) return;
    }
}

TEST(TemLimits, StressWorstCases) {
    const std::string path =
        "A:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\"
        "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\AB";
    struct Case {
        std::string tem, in;
        int16_t result;
    } const cases[] = {
        {"{9999*{9999*{9999*A}}}", "AAAA", -1},
        {"{9999*{9999*{9999*[A]}}}", "", -1},
        {RetriedSets(5, "X", 15), "", -1},
        {RetriedSets(10, "{*%P|%P|%P|%P|}X", 2), path, -1},
        {RetriedSets(13, "{*%F|%F|}X", 2), std::string(127, '1'), -1},
        {Nested("{/", 64, "%S", "}"), std::string(127, 'a'), 127},
        {Nested("{9*", 60, "%C", "}"), "", -1},
        {"{16382*[]}", "", -1},
        {"{8000*[]}", "", 0},
        {"{3*{#A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}}", "PONMLKJIHGFEDCBA", 16},
    };
    for (const auto &c : cases) {
        ASSERT_LE(c.tem.size(), 255u);
        ASSERT_LE(c.in.size(), 127u);
        int16_t r = -99;
        CheckBounded(c.tem, c.in, &r);
        EXPECT_EQ(r, c.result) << c.tem;
    }
}

// A counted group against the same body written out once per repetition,
// after a gap where the counter would be: "{n*B}" and "%2+[B][B]...[B]" lay
// out the same words and areas and match alike, but only the first can lay
// out repetitions without walking them.  So the bytes after the counter,
// the columns and the results must agree.
TEST(TemLimits, CountedRepetitionsMatchTheirWrittenOutForm) {
    TemplateMaker make(4242);
    const int counts[] = {2, 3, 4, 7, 16};
    for (int i = 0; i < 1500; ++i) {
        const TemplateMaker::Made body = make.Body();
        const int n = counts[i % 5];
        const char kind = i % 2 ? '*' : '+';
        const std::string counted = "{" + std::to_string(n) + kind + body.tem + "}";
        std::string written = "%2+";
        for (int k = 0; k < n; ++k) written += "[" + body.tem + "]";
        SCOPED_TRACE(counted);
        const int16_t size = KLVTemSize(counted.c_str());
        ASSERT_EQ(KLVTemSize(written.c_str()), size);
        if (size < 0) continue;
        std::string in;
        for (int k = i % 4; k > 0; --k) in += body.sample;
        if (i % 8 == 7) in = make.Noise(body.tem);
        if (in.size() > 127) in.resize(127);
        Guarded a(size), b(size);
        int16_t colA = -99, colB = -99;
        const int16_t rA = KLVScan(counted.c_str(), 0, a.data(), &colA, in.c_str());
        const int16_t rB = KLVScan(written.c_str(), 0, b.data(), &colB, in.c_str());
        const int counter = a.data()[0] | a.data()[1] << 8;
        ASSERT_EQ(rA, kind == '+' && counter == 0 ? -1 : rB) << in;
        ASSERT_EQ(colA, colB) << in;
        ASSERT_TRUE(
            std::equal(a.bytes.begin() + kGuard + 2, a.bytes.end(), b.bytes.begin() + kGuard + 2))
            << in;
        ASSERT_TRUE(a.GuardsIntact());
    }
}

}  // namespace

namespace {

// ------------------------------------------------------------ work bound

// Inputs made to spend much: long runs that blanks, scanners and names
// take up to column 32767 and past, alone, after a sample that leads deep
// into the template, and between its characters.
std::vector<std::string> HostileInputs(const std::string &sample) {
    std::vector<std::string> ins;
    for (const char fill : {' ', '1', 'a'}) {
        const std::string run(40000, fill);
        ins.push_back(run);
        ins.push_back(sample + run);
        std::string spread;
        for (const char c : sample.substr(0, 40)) spread += c + std::string(3000, fill);
        ins.push_back(spread + run);
    }
    return ins;
}

// Every program with kUnlimited has a work bound at most the limit, and a
// match that counts its work never spends more than the bound.  The
// templates: random ones of the stress run and some made to spend much.
TEST(TemLimits, WorkBoundHoldsWhereTheLimitCannotStrike) {
    namespace kd = klv::detail;
    std::vector<TemplateMaker::Made> tems = {
        {" {#  K{/ey |word} | I %i | F %f | N %8N } %99= ", "Key word I -7 F 2.5 N abc"},
        {" %d {63* , %d } ", "1 , 2 , 3"},
        {" {3* K{/ey |word} | I %i | F %f | N %8N } %99= ", " K I 1 F 2 N n"},
        {"{#a|b|c|d|e|f}", "fedcba"},
        {"{# %d | %i | %1N | %f }", "1 2 a 3.5"},
        {"{+ %d | %i | %8N |x}{* %f | }", "x 2.5"},
        {"{20* [ %2N ] %d}", "ab 1 cd 2"},
        {"{/ %1Nab c| d }{#{/x %d}| y}", "xa 1 y"},
        {"{2*{3* %d | %1N }|{#a|b %d}}", "1 a b 2"},
        // Alternatives that write their group's word and then fail, so that
        // a repetition gives 0 after trying every one.
        {"{9*%2-%d%2+ Z| Y}", "1"},
        {"{6*%2-%d%2+ Z|%d Y}", std::string(32767, '1') + std::string(40000, ' ')},
        {"{+%2-%1N%2+ Z| Y}{3+%4-%d%4+ Z| Y}", "1"},
    };
    TemplateMaker make(20261221);
    for (int i = 0; i < 3000; ++i) tems.push_back(make.Built());
    std::vector<unsigned char> values(32767);
    int flagged = 0;
    for (const TemplateMaker::Made &m : tems) {
        SCOPED_TRACE(m.tem);
        const kd::Compiled size = kd::Compile(m.tem.c_str(), nullptr, 0);
        if (size.fault != kd::Fault::kNoRoom) continue;
        std::vector<unsigned char> prog(size.need);
        ASSERT_EQ(kd::Compile(m.tem.c_str(), prog.data(), size.need).fault, kd::Fault::kNone);
        const bool unlimited = (prog[kd::kHdrFlags] & kd::kUnlimited) != 0;
        ASSERT_EQ(unlimited, size.bound <= kd::kWorkLimit);
        if (!unlimited || (prog[kd::kHdrFlags] & kd::kFlat) != 0) continue;
        ++flagged;
        for (const std::string &in : HostileInputs(m.sample)) {
            const int32_t spent = klv::CountedWork(prog.data(), 0, values.data(), in.c_str());
            ASSERT_GE(spent, 0) << in.substr(0, 40);
            ASSERT_LE(spent, size.bound) << in.substr(0, 40);
        }
    }
    EXPECT_GT(flagged, 300);  // of some 480 with groups
}

}  // namespace
