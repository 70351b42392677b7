// The fused operations of the program matcher: counted repetitions of
// blanks, literals and one number, matched by one loop, against the walk of
// their text.  Every buffer starts with a pattern (each byte unlike its
// neighbours), so that a byte written at the wrong offset, or a repetition
// cleared one stride off, shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "klv/detail/program.hpp"
#include "klvlib.h"
#include "template/lowered.h"
#include "template/walker.h"

namespace {

namespace kd = klv::detail;

std::vector<unsigned char> Program(const std::string &tem, int16_t options) {
    int32_t need = 0;
    if (KLVCompTemOpt(tem.c_str(), options, nullptr, 0, &need, nullptr) != KLV_NOROOM) return {};
    std::vector<unsigned char> prog(static_cast<std::size_t>(need));
    if (KLVCompTemOpt(tem.c_str(), options, prog.data(), need, nullptr, nullptr) < 0) return {};
    return prog;
}

std::vector<unsigned char> Patterned(std::size_t size) {
    std::vector<unsigned char> b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<unsigned char>(0xA5 ^ (i * 0x9Du) ^ (i >> 8));
    return b;
}

// The first counted group of a program, lowered as the matcher lowers it
// where it opens outside every repetition: true when it is.
bool Lowered(const std::vector<unsigned char> &prog) {
    for (const unsigned char *r = prog.data() + kd::kHeaderSize;; r += kd::kItemSize) {
        if (r[kd::kItKind] == '\0' && r[kd::kItDepth] == 0) return false;
        if (r[kd::kItKind] != '{' ||
            !kd::Counted(kd::GroupOf(static_cast<char>(r[kd::kItCode])),
                         static_cast<int16_t>(kd::Get16(r + kd::kItCount))))
            continue;
        const int32_t counter = kd::AlignUp(static_cast<int16_t>(kd::Get16(r + kd::kItOffset)));
        klv::fused::Repetition rep;
        return klv::fused::LowerRepetition(r, 0, counter, rep);
    }
}

// The program, checked and not, in either case rule, gives the walk's
// result, column and bytes; so does the one-shot call.
void MatchesTheWalk(const std::string &tem, const std::string &in) {
    for (const int options : {0, int{KLV_CHECKED}}) {
        const bool checked = options != 0;
        const auto prog = Program(tem, static_cast<int16_t>(options));
        ASSERT_FALSE(prog.empty()) << tem;
        const auto size = static_cast<int16_t>(kd::Get16(prog.data() + kd::kHdrLayout));
        for (const int16_t exact : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "\"" << tem.substr(0, 60) << "\" on \"" << in.substr(0, 60) << "\" ("
                         << in.size() << ") exact " << exact << " checked " << checked);
            auto byWalk = Patterned(static_cast<std::size_t>(size) + 8);
            auto byProg = byWalk;
            int16_t cw = -9, cp = -9;
            const int16_t rw =
                klv::ScanTextBuf(tem.c_str(), exact, byWalk.data(), size, &cw, in.c_str(), checked);
            EXPECT_EQ(KLVScanProg(prog.data(), exact, byProg.data(), size, &cp, in.c_str()), rw);
            EXPECT_EQ(cp, cw);
            EXPECT_EQ(byProg, byWalk);
            if (!checked) {
                auto byScan = Patterned(static_cast<std::size_t>(size) + 8);
                auto byText = byScan;
                int16_t cs = -9, ct = -9;
                const int16_t rt = klv::ScanTextBuf(tem.c_str(), exact, byText.data(), size, &ct,
                                                    in.c_str(), false);
                EXPECT_EQ(KLVScanBuf(tem.c_str(), exact, byScan.data(), size, &cs, in.c_str()), rt);
                EXPECT_EQ(cs, ct);
                EXPECT_EQ(byScan, byText);
            }
        }
    }
}

// The shapes that are lowered and those beside them that are not, on
// inputs that match every repetition, stop in the separator, the value or
// the blanks after it, take none ("+" then fails), hold values out of
// range (a checked program refuses them where they begin) and letters in
// the other case.
TEST(TemFused, RepetitionsMatchAsTheWalkDoes) {
    struct Case {
        const char *tem;
        bool lowered;
        std::vector<const char *> inputs;
    };
    // `lowered`: the first counted group is.
    const std::vector<Case> cases{
        {" %d {63* , %d } ", true, {"1,2,3", "1", "1,x", "1 , 2 ,", "1,\t2 ,3  ,4", "1,99999,2"}},
        {"{5*,%d}", true, {",1,2,3,4,5,6", ",1,,2", "", ",-3", ",1,2,3,4,5"}},
        {"{4+ x %i }.", true, {"x1 X-2 x 3.", ".", "x1.", "X 32768 .", "x1x"}},
        {"{3+%l;}", true, {"1;2;3;", "1;2", ";", "-2147483649;"}},
        {"{6* %h}", true, {" 1 2 3", "1 ff 2", "      "}},
        {"{64* %d }", true, {"1 1 1 1", "1 1 x", "1  1\t1 "}},
        {"{4*;%o,}", true, {";1,;7,;8,", ";1,", ";1;"}},  // literals on both sides
        {"{3* a B %H %%}", true, {"a b 1 % AB2%", "ab f%ab", "a b 1 %a"}},
        {"{3*/%f }", true, {"/1.5 /2 /x", "/1e39", "/1 /2 /3 /4"}},
        {"{3*a%d|b%d}", false, {"a1b2a3", "b1c"}},   // two alternatives
        {"{3*,%d%2C}", false, {",1ab,2cd", ",1a"}},  // two conversions
        // (the outer group holds one: the inner one is lowered where it opens)
        {"{3*{4*,%d};}", false, {",1,2;,3;", ",1,2,3,4;,5,6,7,8;,9;", ";;;", ",1;,x"}},
        {"{2*%4-{3*,%d}}", false, {",1,2,3,4", ",1"}},  // steers before its area
        {"{2*%D{3*,%d}}", false, {"7,1,28,3", "7"}},
        // inside a set member and an alternative, tried again and jumped over
        {"{#x{3*,%d}|y%d}", true, {"x,1,2y3", "y3x,1", "x,1x,2", "y1y2"}},
        {"{*{2+,%d}z|;}{3+,%i}", true, {",1,2z,3", ";,1", ",1;", ",1,2,3,4"}},
    };
    for (const Case &c : cases) {
        const auto prog = Program(c.tem, 0);
        ASSERT_FALSE(prog.empty()) << c.tem;
        EXPECT_EQ(Lowered(prog), c.lowered) << c.tem;
        for (const char *in : c.inputs) MatchesTheWalk(c.tem, in);
    }
}

// Repetitions laid out up to the layout's edge (the last slot ends at
// offset 32766 or 32767), every one matched or the first failing, so that
// the later ones are cleared up to the edge; and inputs at the column
// limit, where the blanks, the separator or the value would end beyond it.
TEST(TemFused, RepetitionsAtTheEdges) {
    std::string list;
    for (int i = 0; i < 16; ++i) list += ",7";
    for (const char *tem : {"%32700+{16*,%d}", "%32699+{16*,%d}", "%32692+{18*,%i}%C",
                            "%32710+{9*,%l}", "%32728+{6*,%f}"}) {
        const auto prog = Program(tem, 0);
        ASSERT_FALSE(prog.empty()) << tem;
        EXPECT_TRUE(Lowered(prog)) << tem;
        EXPECT_GE(kd::Get16(prog.data() + kd::kHdrLayout), 32766) << tem;
        for (const std::string &in : {list, list.substr(0, 8), std::string(",7,x"), std::string()})
            MatchesTheWalk(tem, in);
    }
    const std::string blanks(32764, ' ');
    for (const std::string &in : {blanks + ",1,2", blanks + ",12", blanks + " ,1", blanks + ",1 ",
                                  std::string(32766, ',') + "1"})
        for (const char *tem : {"%C{4* , %d }", "{4*,%d}", "{+ , %d}"}) MatchesTheWalk(tem, in);
}

// A repetition of the lowered shape in a program that can reach the work
// limit (no kUnlimited: groups before it may spend nearly all of it) is
// matched counting its work, checked or not: the limit strikes in the
// repetitions exactly where the walk's does, with the same column and
// bytes, and a little less spent before lets the match end.
TEST(TemFused, RepetitionsNearTheWorkLimit) {
    std::string in;
    for (int i = 0; i < 7; ++i) in += ",1";
    int inList = 0, ended = 0;
    for (int width = 30280; width <= 30310; ++width) {
        std::string tem;
        for (int i = 0; i < 33; ++i)
            tem += "{*%" + std::to_string(width) + "N%" + std::to_string(width) + "-x}";
        tem += "{7*,%d}";
        for (const int options : {0, int{KLV_CHECKED}}) {
            const auto prog = Program(tem, static_cast<int16_t>(options));
            ASSERT_FALSE(prog.empty()) << width;
            EXPECT_EQ(prog[kd::kHdrFlags] & kd::kUnlimited, 0) << width;
        }
        MatchesTheWalk(tem, in);
        const auto prog = Program(tem, 0);
        auto values = Patterned(32768);
        const int16_t whole =
            KLVScanProg(prog.data(), 0, values.data(), 32767, nullptr, in.c_str());
        const int16_t none = KLVScanProg(prog.data(), 0, values.data(), 32767, nullptr, "");
        if (whole == -1 && none == 0) ++inList;  // the limit strikes in the repetitions
        if (whole > 0) ++ended;
    }
    EXPECT_GT(inList, 0);
    EXPECT_GT(ended, 0);
}

}  // namespace
