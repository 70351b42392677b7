// The template compiler: programs built at compile time and at run time,
// the record of each item, and the templates it refuses, with the reason
// and the column, exactly where the layout is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "klv/detail/program.hpp"
#include "klvlib.h"
#include "template/walker.h"

namespace {

namespace kd = klv::detail;

// Built while the tests compile.
constexpr auto kNeed = kd::ProgramNeed(" %d , %d ");
constexpr auto kProgram = kd::MakeProgram<kNeed>(" %d , %d ");
static_assert(kNeed == kd::kHeaderSize + 8 * kd::kItemSize);  // the end is read once
static_assert(kd::ValidHeader(kProgram.data(), kNeed));
static_assert(kd::Get16(kProgram.data() + kd::kHdrLayout) == 4);
static_assert(kd::Compile("{+A|B", nullptr, 0).fault == kd::Fault::kNoRoom);
static_assert(kd::Compile("{?A}", nullptr, 0).fault == kd::Fault::kMalformed);
static_assert(kd::Compile("%D%32767+", nullptr, 0).column == 2);

struct Record {
    char kind, code;
    int16_t count;
    int depth;
    int16_t off;
    uint32_t end, work;
};

std::vector<Record> Records(const std::vector<unsigned char> &p) {
    std::vector<Record> out;
    const uint32_t n = kd::Get32(p.data() + kd::kHdrItems);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char *r = p.data() + kd::kHeaderSize + i * kd::kItemSize;
        out.push_back({static_cast<char>(r[kd::kItKind]), static_cast<char>(r[kd::kItCode]),
                       static_cast<int16_t>(kd::Get16(r + kd::kItCount)), r[kd::kItDepth],
                       static_cast<int16_t>(kd::Get16(r + kd::kItOffset)),
                       kd::Get32(r + kd::kItEnd), kd::Get32(r + kd::kItWork)});
    }
    return out;
}

std::vector<unsigned char> CompileAll(const char *tem, int16_t *size = nullptr) {
    int32_t need = -1, col = -1;
    EXPECT_EQ(KLVCompTem(tem, nullptr, 0, &need, &col), KLV_NOROOM);
    std::vector<unsigned char> p(static_cast<std::size_t>(need), 0xA5);
    const int16_t r = KLVCompTem(tem, p.data(), need, &need, &col);
    EXPECT_GE(r, 0);
    if (size != nullptr) *size = r;
    return p;
}

TEST(TemCompile, RecordsOfEachItem) {
    int16_t size = -1;
    const auto p = CompileAll("%A{+x%D|y{/a%2-}}%99=|C", &size);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 4), "KLVP");
    EXPECT_EQ(kd::Get32(p.data() + kd::kHdrBytes), p.size());
    // The part "a%2-" moves back from 4 to 2; after the group the offset is
    // the end of the longest alternative; the "|" ends the template and
    // nothing after it is read.  Reading an item costs 1 and 1 per digit.
    const std::vector<Record> want{
        {'%', 'A', 1, 0, 0, 12, 0}, {'{', '+', 1, 0, 1, 11, 1}, {'x', 'x', 1, 1, 4, 2, 2},
        {'%', 'D', 1, 1, 4, 1, 3},  {'|', '|', 1, 1, 6, 0, 4},  {'y', 'y', 1, 1, 4, 5, 5},
        {'{', '/', 1, 1, 4, 4, 6},  {'a', 'a', 1, 2, 4, 2, 7},  {'%', '-', 2, 2, 4, 1, 8},
        {'}', '}', 1, 2, 2, 0, 10}, {'}', '}', 1, 1, 2, 0, 11}, {'%', '=', 99, 0, 6, 1, 12},
        {'|', '|', 1, 0, 8, 0, 15},
    };
    const auto got = Records(p);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const Record &g = got[i], &w = want[i];
        EXPECT_EQ(g.kind, w.kind);
        EXPECT_EQ(g.code, w.code);
        EXPECT_EQ(g.count, w.count);
        EXPECT_EQ(g.depth, w.depth);
        EXPECT_EQ(g.off, w.off);
        EXPECT_EQ(g.end, w.end);
        EXPECT_EQ(g.work, w.work);
    }
}

TEST(TemCompile, EndOfTemplateReadByEveryOpenGroup) {
    // The end has a record for every level that reads it, each with the
    // offset where that level stands: the innermost after its %D, then the
    // counted group after all three repetitions.
    const auto got = Records(CompileAll("{3*[%D"));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].kind, '{');
    EXPECT_EQ(got[0].end, 5u);
    EXPECT_EQ(got[2].off, 6);  // counter 0, word 2, inner word 4
    const int16_t offs[] = {8, 8, 20};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Record &r = got[3 + static_cast<std::size_t>(k)];
        EXPECT_EQ(r.kind, '\0');
        EXPECT_EQ(r.depth, 2 - k);
        EXPECT_EQ(r.off, offs[k]);
        EXPECT_EQ(r.end, 0u);
        EXPECT_EQ(r.work, 4u + static_cast<uint32_t>(k));  // "{3*" costs 2
    }
}

TEST(TemCompile, RefusesWithReasonAndColumn) {
    const std::string deep = std::string(65, '[') + "A";
    struct Case {
        std::string tem;
        int16_t result;
        int32_t col;
    } const cases[] = {
        {"%", KLV_MALFORMED, 0},
        {"AB{3", KLV_MALFORMED, 2},
        {"x{ A}", KLV_MALFORMED, 1},
        {"%D%40000C", KLV_MALFORMED, 2},
        {"[{40000+A}]", KLV_MALFORMED, 1},
        {"{#a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q}", KLV_MALFORMED, 0},
        {"%32766C%D", KLV_OUTSIDE, 7},
        {"%1-%A", KLV_OUTSIDE, 3},
        {"%A%32767+", KLV_OUTSIDE, 2},
        {"{*%10-}", KLV_OUTSIDE, 0},
        {"{9999*%D}", KLV_OUTSIDE, 0},
        {deep, KLV_TOODEEP, 64},
        {"X|%", 0, 2},  // nothing past the outermost "|" is read
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tem);
        int32_t need = -1, col = -1;
        std::vector<unsigned char> room(4096);
        EXPECT_EQ(KLVCompTem(c.tem.c_str(), room.data(), 4096, &need, &col), c.result);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(need == 0, c.result < 0);
        EXPECT_EQ(KLVTemSize(c.tem.c_str()), c.result < 0 ? -1 : c.result);
    }
}

TEST(TemCompile, NoRoomTellsTheRoomNeeded) {
    const char *tem = " {#  K{/ey |word} | I %i | F %f | N %8N } %99= ";
    int32_t need = -1, col = -1;
    EXPECT_EQ(KLVCompTem(tem, nullptr, 0, &need, &col), KLV_NOROOM);
    EXPECT_GT(need, 0);
    std::vector<unsigned char> room(static_cast<std::size_t>(need) + 8, 0xA5);
    int32_t again = -1;
    EXPECT_EQ(KLVCompTem(tem, room.data(), need - 1, &again, nullptr), KLV_NOROOM);
    EXPECT_EQ(again, need);
    EXPECT_EQ(KLVCompTem(tem, room.data(), need, nullptr, nullptr), 18);
    for (std::size_t i = static_cast<std::size_t>(need); i < room.size(); ++i)
        EXPECT_EQ(room[i], 0xA5) << "written past the program at " << i;
    EXPECT_EQ(KLVCompTem(tem, room.data(), -5, nullptr, nullptr), KLV_NOROOM);
}

// On random templates and inputs: the compiler refuses a template exactly
// when the text walker cannot lay it out, with the walker's size
// otherwise, and the program and the one-shot calls give the walker's
// result, column and bytes.  (The fuzz target compiled does the same at
// length.)
TEST(TemCompile, AgreesWithTheTextWalkerOnRandomTemplates) {
    static const std::string kAlphabet = "{{[[]]}}||%%%*+#/0123.AB x-=DINQSTCPFL";
    static const std::string kInput = "AB x1 -2.5 ab";
    std::mt19937 rng(9);
    std::vector<unsigned char> room(1 << 16);
    for (int i = 0; i < 20000; ++i) {
        std::string t(rng() % 40, ' ');
        for (char &c : t) c = kAlphabet[rng() % kAlphabet.size()];
        std::string in(rng() % 12, ' ');
        for (char &c : in) c = kInput[rng() % kInput.size()];
        SCOPED_TRACE(::testing::Message() << "template \"" << t << "\" input \"" << in << "\"");
        const int16_t size = klv::TextSize(t.c_str());
        const int16_t r = KLVCompTem(t.c_str(), room.data(), 1 << 16, nullptr, nullptr);
        ASSERT_EQ(r < 0 ? -1 : r, size);
        ASSERT_EQ(KLVTemSize(t.c_str()), size);
        // Room for the layout, or for any offset where the walk may write
        // before it finds that the template cannot be laid out.
        const std::size_t bytes = size >= 0 ? static_cast<std::size_t>(size) : 32768;
        std::vector<unsigned char> text(bytes, 0xA5), prog(bytes, 0xA5), once(bytes, 0xA5);
        int16_t ct = -9, cp = -9, co = -9;
        const int16_t rt = klv::ScanText(t.c_str(), 0, text.data(), &ct, in.c_str());
        const int16_t ro = KLVScan(t.c_str(), 0, once.data(), &co, in.c_str());
        ASSERT_EQ(ro, rt);
        ASSERT_EQ(co, ct);
        ASSERT_EQ(once, text);
        if (size < 0) continue;
        ASSERT_EQ(KLVScanProg(room.data(), 0, prog.data(), size, &cp, in.c_str()), rt);
        ASSERT_EQ(cp, ct);
        ASSERT_EQ(prog, text);
    }
}

}  // namespace

namespace {

// A program matched where it was compiled, after a copy to an odd address,
// and the refusals: a buffer smaller than the layout, bytes that are no
// program.
TEST(TemCompile, ProgramsMatchWhereverTheyLieAndRefuseWhatDoesNotFit) {
    const char *tem = " {3* K{/ey |word} | I %i | F %f | N %8N } %99= ";
    const auto prog = CompileAll(tem);
    std::vector<unsigned char> moved(prog.size() + 1);
    std::copy(prog.begin(), prog.end(), moved.begin() + 1);
    for (const char *in : {"I 5 I 6 I 7", "N x1 K", "Kex", ""}) {
        SCOPED_TRACE(in);
        std::vector<unsigned char> text(34, 0xA5), here(34, 0xA5), there(34, 0xA5);
        int16_t c1 = -9, c2 = -9, c3 = -9;
        const int16_t r = KLVScan(tem, 0, text.data(), &c1, in);
        EXPECT_EQ(KLVScanProg(prog.data(), 0, here.data(), 34, &c2, in), r);
        EXPECT_EQ(KLVScanProg(moved.data() + 1, 0, there.data(), 34, &c3, in), r);
        EXPECT_EQ(c2, c1);
        EXPECT_EQ(c3, c1);
        EXPECT_EQ(here, text);
        EXPECT_EQ(there, text);
    }
    std::vector<unsigned char> small(34, 0xA5);
    int16_t col = -9;
    EXPECT_EQ(KLVScanProg(prog.data(), 0, small.data(), 33, &col, "I 5"), -1);
    EXPECT_EQ(col, 0);
    auto bad = prog;
    bad[0] = 'X';  // the magic
    EXPECT_EQ(KLVScanProg(bad.data(), 0, small.data(), 34, &col, "I 5"), -1);
    bad = prog;
    bad[4] = 2;  // another format
    EXPECT_EQ(KLVScanProg(bad.data(), 0, small.data(), 34, &col, "I 5"), -1);
    EXPECT_EQ(KLVScanProg(nullptr, 0, small.data(), 34, &col, "I 5"), -1);
    EXPECT_EQ(small, std::vector<unsigned char>(34, 0xA5));
}

}  // namespace

namespace {

// A template whose first item after its blanks is a literal, or a "+"
// group whose alternatives each begin with one, is marked so in its
// program's header, and an input that begins with none of them fails at
// once: the same result, column and bytes (a group's cleared word and area)
// as the walk, in either case rule, after any run of blanks, and also where
// the walk would reach the work limit.
TEST(TemCompile, LeadingLiteralsFailAsTheWalkDoes) {
    const std::string blanks(40000, ' ');
    // Read within the work limit, but not with the blanks and the item
    // that fails there too.
    const std::string longTail = " x" + std::string(999996, 'y');
    const std::string longGroup = " {+x|y}" + std::string(999993, 'y');
    struct Case {
        std::string tem;
        unsigned char flags;
        std::vector<std::string> inputs;
    };
    constexpr unsigned char kLit = kd::kLead, kGroup = kd::kLeadGroup;
    const std::vector<Case> cases{
        {" / |", kLit, {"x", "/", "", "  x", "  /", blanks + "/"}},
        {"  a%D{+b|c}", kLit, {" A5c", "a5", " b", "\t5"}},
        {"%%x %D", kLit, {"%x 1", "x", " %"}},
        {"A{*x%8N}", kLit, {"a", "B", ""}},
        {" {+E{/RRORS}|I{/NPUT}} |", kGroup, {"sym", "errors", " Input", "", blanks + "e"}},
        {" {+a%8N|%%|b{+c|d}%D} %F", kGroup, {"z", "a", "%", "B", "bc"}},
        {"{+a|b", kGroup, {"c", "A"}},
        {longTail, 0, {"   z", "x"}},
        {longGroup, 0, {"   z", "x"}},
        {" %D a", 0, {"1 a", "a"}},
        {"{+a|b} |", kGroup, {"c"}},
        {"{2+a|b}", 0, {"c"}},
        {"{+a| b}", 0, {"c"}},
        {"{+a|}", 0, {"c"}},
        {"{*a|b}", 0, {"c"}},
        {"[a]", 0, {"b"}},
        {"  ", 0, {"a"}},
        {"|a", 0, {"b"}},
    };
    std::vector<unsigned char> room;
    for (const Case &c : cases) {
        int32_t need = 0;
        ASSERT_EQ(KLVCompTem(c.tem.c_str(), nullptr, 0, &need, nullptr), KLV_NOROOM);
        room.assign(static_cast<std::size_t>(need), 0);
        const int16_t size = KLVCompTem(c.tem.c_str(), room.data(), need, &need, nullptr);
        ASSERT_GE(size, 0);
        EXPECT_EQ(room[kd::kHdrFlags] & (kLit | kGroup), c.flags) << c.tem.substr(0, 20);
        for (const std::string &in : c.inputs) {
            for (int16_t exact : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << "\"" << c.tem.substr(0, 20) << "\" on \""
                                                  << in.substr(in.size() > 20 ? in.size() - 20 : 0)
                                                  << "\" exact " << exact);
                std::vector<unsigned char> text(size, 0xA5), prog(size, 0xA5);
                int16_t ct = -9, cp = -9;
                const int16_t rt =
                    klv::ScanText(c.tem.c_str(), exact, text.data(), &ct, in.c_str());
                EXPECT_EQ(KLVScanProg(room.data(), exact, prog.data(), size, &cp, in.c_str()), rt);
                EXPECT_EQ(cp, ct);
                EXPECT_EQ(prog, text);
            }
        }
    }
}

}  // namespace

namespace {

// Programs with groups against the walk of their text, on the shapes
// where a matcher that jumps over what it does not walk could drift: a
// counted group whose repetitions steer outside themselves (a failed one
// then says nothing of the next, so each is walked), alternatives that end
// before their area, set members that rewrite the set's word, parts of an
// abbreviation, the end of the template inside groups, the column across
// alternatives jumped over and at its limit, and the work limit striking in a repetition,
// a set's second pass and an abbreviation.  The compiler marks the counted
// groups whose every repetition keeps to its own word and area.
TEST(TemCompile, GroupsMatchAsTheWalkDoes) {
    struct Case {
        const char *tem;
        int kept;  // the flag of the first counted group, -1 for none
        std::vector<const char *> inputs;
    };
    // Items that would end beyond column 32767 fail there.
    const std::string longest = std::string(32766, ' ') + "ab";
    const std::vector<Case> cases{
        {" %d {63* , %d } ", 1, {"1,2,3", "1", "1,x", "1 , 2 ,"}},
        {"{+ ab| a}", -1, {longest.c_str(), longest.c_str() + 1}},
        {"{/ a b}%D", -1, {longest.c_str()}},
        {"{3*%4-%3C x}", 0, {"", "ab", "abcx", "abcxdefx", "abcxd"}},
        {"{4*%2+%2C%4- a|b}", 0, {"", "a", "ab", "xyab", "ba"}},
        {"{3+%3.2-{3+|%0I}x}", 1, {"", "x", "xxx", "y"}},
        {"{2*{3*a|%4-%D}b}", 1, {"ab", "1b", "aab1", "b", "1"}},
        {"%2C{*a%4-|b}c", -1, {"xyac", "xybc", "xyc", "a"}},
        {"%2C{#a%2-%2=|b|c%2-%D}", -1, {"xya", "xyab", "xyba", "xyc5b", "xycb", "xyc7"}},
        {" {#  K{/ey |word} | I %i | F %f | N %8N } %99= ",
         -1,
         {"Key word I -7 F 2.5 N abc", "N x1 K", "Kex", "kw", "I 1 I 2", ""}},
        {"{/ab%Dc|d{/e}}%C", -1, {"ab1cde", "a", "ab", "ab1d", "xyz", "de"}},
        {"{2*a{/bc", 1, {"abcab", "a", "ab", "abca"}},
        {"{*ab|a}{*a|abc}x", -1, {"ac", "aax", "aab", "abx"}},
        {"{99*%30000C%30000-x}", 0, {"", "x"}},
        {"{#{20*%30000C%30000-x}a|b}", 0, {"ba", "ab", "b"}},
        {"{/y{40*%30000C%30000-x}a}", 0, {"y", "ya", ""}},
    };
    std::vector<unsigned char> room;
    for (const Case &c : cases) {
        int32_t need = 0;
        ASSERT_EQ(KLVCompTem(c.tem, nullptr, 0, &need, nullptr), KLV_NOROOM) << c.tem;
        room.assign(static_cast<std::size_t>(need), 0);
        const int16_t size = KLVCompTem(c.tem, room.data(), need, &need, nullptr);
        ASSERT_GE(size, 0) << c.tem;
        int kept = -1;
        for (const unsigned char *r = room.data() + kd::kHeaderSize; kept < 0; r += kd::kItemSize) {
            if (r[kd::kItKind] == '\0' && r[kd::kItDepth] == 0) break;
            if (r[kd::kItKind] == '{' &&
                kd::Counted(kd::GroupOf(static_cast<char>(r[kd::kItCode])),
                            static_cast<int16_t>(kd::Get16(r + kd::kItCount))))
                kept = r[kd::kItFlags] & kd::kKept;
        }
        EXPECT_EQ(kept, c.kept) << c.tem;
        for (const char *in : c.inputs) {
            for (int16_t exact : {0, 1}) {
                SCOPED_TRACE(::testing::Message()
                             << "\"" << c.tem << "\" on \"" << in << "\" exact " << exact);
                std::vector<unsigned char> text(size, 0xA5), prog(size, 0xA5);
                int16_t ct = -9, cp = -9;
                const int16_t rt = klv::ScanText(c.tem, exact, text.data(), &ct, in);
                EXPECT_EQ(KLVScanProg(room.data(), exact, prog.data(), size, &cp, in), rt);
                EXPECT_EQ(cp, ct);
                EXPECT_EQ(prog, text);
            }
        }
    }
}

// KLVScanProgLen gives on len characters what KLVScanProg gives on a copy
// of them ended by a NUL (result, column, every byte of a patterned
// buffer), at each size of its copy; a NUL among them is refused alone.
TEST(TemCompile, ProgramOnCharactersWithoutANul) {
    struct Case {
        const char *tem;
        std::string in;
    };
    const std::string many(40000, '7');
    const Case cases[] = {
        {" %d , %d ", " 12 , 34 "},
        {" %d , %d ", " 12 , x"},
        {"{#  K{/ey |word} | I %i | F %f | N %8N } %99= ", "Key word I -7 F 2.5 N abc"},
        {"%8N|", "abcdefghijkl"},
        {"%D", ""},
        {"{*%C}%3000C|", std::string(300, 'x')},
        {"%30000C%L|", many},
        {"%30000C%L", many},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tem + std::string(" on ") + std::to_string(c.in.size()) + " characters");
        int32_t need = 0;
        ASSERT_EQ(KLVCompTem(c.tem, nullptr, 0, &need, nullptr), KLV_NOROOM);
        std::vector<unsigned char> prog(static_cast<std::size_t>(need));
        ASSERT_GE(KLVCompTem(c.tem, prog.data(), need, &need, nullptr), 0);
        const auto pattern = [] {
            std::vector<unsigned char> b(32767);
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 5 + 1);
            return b;
        };
        std::vector<unsigned char> a = pattern(), b = pattern();
        int16_t colA = -9, colB = -9;
        // The characters lie in a buffer that goes on past them.
        const std::string held = c.in + "99,junk";
        const int16_t ra = KLVScanProg(prog.data(), 0, a.data(), 32767, &colA, c.in.c_str());
        const int16_t rb = KLVScanProgLen(prog.data(), 0, b.data(), 32767, &colB, held.data(),
                                          c.in.size());
        EXPECT_EQ(rb, ra);
        EXPECT_EQ(colB, colA);
        EXPECT_TRUE(a == b);
    }
    // A NUL among the characters: nothing matched nor written.
    int32_t need = 0;
    std::array<unsigned char, 256> prog{};
    ASSERT_GE(KLVCompTem(" %d ", prog.data(), prog.size(), &need, nullptr), 0);
    for (const std::size_t at : {std::size_t{2}, std::size_t{300}, std::size_t{36000}}) {
        std::string in(at + 10, ' ');
        in[at] = '\0';
        std::array<unsigned char, 4> val{9, 9, 9, 9};
        int16_t col = -9;
        EXPECT_EQ(KLVScanProgLen(prog.data(), 0, val.data(), 4, &col, in.data(), in.size()),
                  KLV_NULBYTE);
        EXPECT_EQ(col, static_cast<int16_t>(std::min<std::size_t>(at, 32767)));
        EXPECT_EQ(val[0], 9);
    }
    int16_t col = -9;
    std::array<unsigned char, 4> val{};
    EXPECT_EQ(KLVScanProgLen(prog.data(), 0, val.data(), 4, &col, nullptr, 0), -1);
}

}  // namespace
