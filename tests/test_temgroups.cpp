// Groups: alternatives, repetitions, any-order sets and abbreviations, and
// every byte they write, clear or leave alone in the value buffer.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "test_tem.h"

namespace {

using temtest::Check;
using temtest::Text;
using temtest::Word;
using temtest::Zeros;

constexpr const char *kOptional = " [a%A|d%D|i%I|h%H|l%L|n%8N|o%O|%8Q|s%8S|t%12T] %99= ";
constexpr const char *kRepeat = " {3* K{/ey |word} | I %i | F %f | N %8N } %99= ";
constexpr const char *kRequired = " {3+ K{/ey |word} | I %i | F %f | N %8N } %99= ";
constexpr const char *kSet = " {#  K{/ey |word} | I %i | F %f | N %8N } %99= ";

TEST(TemGroups, Alternatives) {
    const temtest::Case cases[] = {
        {kOptional, "d42", 3, 3, {Word(0, 2), Word(2, 42), Zeros(4, 10), Word(14, 99)}},
        {kOptional, "ay", 2, 2, {Word(0, 1), temtest::Byte(2, 1), Zeros(3, 11), Word(14, 99)}},
        // The matched alternative's own layout is not cleared: bytes 7 to
        // 13 lie inside the token's slot and keep what was there.
        {kOptional, "tab_c", 5, 5, {Word(0, 10), Text(2, std::string("ab_c\0", 5)), Word(14, 99)}},
        {kOptional, "", 0, 0, {Word(0, 0), Zeros(2, 12), Word(14, 99)}},
        {kOptional, "x", -1, 0, {Word(0, 0), Zeros(2, 12), Word(14, 99)}},
        // No backtracking: the first alternative that matches is taken.
        {"{+A|AB}C", "ABC", -1, 1, {Word(0, 1)}},
        {"{+AB|A}C", "ABC", 3, 3, {Word(0, 1)}},
        {"{+AB|A}C", "AC", 2, 2, {Word(0, 2)}},
        // Alternatives after the one that matched are walked, not matched.
        {"{+ %D %D %D | {* %D} }", "1 2 3", 5, 5, {Word(0, 1), Word(2, 1), Word(4, 2), Word(6, 3)}},
        // Clearing starts where the matched alternative's layout ends.
        {"{*%D|%L}", "7", 1, 1, {Word(0, 1), Word(2, 7), Zeros(4, 2)}},
        {"{*%D|%L}", "-1", 2, 2, {Word(0, 2), temtest::Long(2, -1)}},
        {"{*%D|%L}|", "x", 0, 0, {Word(0, 0), Zeros(2, 4)}},
    };
    for (const auto &c : cases) Check(c);
}

TEST(TemGroups, Repetitions) {
    const temtest::Case cases[] = {
        {kRepeat,
         "I 5 I 6 I 7",
         11,
         11,
         {Word(0, 3), Word(2, 2), Word(4, 5), Zeros(6, 6), Word(12, 2), Word(14, 6), Zeros(16, 6),
          Word(22, 2), Word(24, 7), Zeros(26, 6), Word(32, 99)}},
        {kRepeat,
         "I 5 I 6 I 7 I 8",
         -1,
         12,
         {Word(0, 3), Word(2, 2), Word(4, 5), Zeros(6, 6), Word(12, 2), Word(14, 6), Zeros(16, 6),
          Word(22, 2), Word(24, 7), Zeros(26, 6), Word(32, 99)}},
        {kRepeat,
         "N x1 K",
         6,
         6,
         {Word(0, 2), Word(2, 4), Text(4, "x1      "), Word(12, 1), Zeros(14, 8), Word(22, 0),
          Zeros(24, 8), Word(32, 99)}},
        // The repetitions after the first that fails are cleared the same.
        {kRepeat, "", 0, 0, {Zeros(0, 32), Word(32, 99)}},
        // A failed group: the rest of the template is walked, not matched.
        {kRequired, "", -1, 0, {Zeros(0, 32)}},
        {kRequired, "x", -1, 0, {Zeros(0, 32)}},
        {kRequired, "K", 1, 1, {Word(0, 1), Word(2, 1), Zeros(4, 28), Word(32, 99)}},
        {"{3*AB}", "ABAB", 4, 4, {Word(0, 2), Word(2, 1), Word(4, 1), Word(6, 0)}},
        {"{3*AB}", "ABAC", -1, 3, {Word(0, 1), Word(2, 1), Word(4, 0), Word(6, 0)}},
        {"{3*[A]}B",
         "AAB",
         3,
         3,
         {Word(0, 3), Word(2, 1), Word(4, 1), Word(6, 1), Word(8, 1), Word(10, 1), Word(12, 0)}},
        {"{2+A|B}C", "C", -1, 0, {Word(0, 0), Word(2, 0), Word(4, 0)}},
        {"{2*A|B}C", "C", 1, 1, {Word(0, 0), Word(2, 0), Word(4, 0)}},
        {"{2+A|B}C", "BC", 2, 2, {Word(0, 1), Word(2, 2), Word(4, 0)}},
        // An odd area: each repetition's word is aligned; the gap byte is
        // never written.
        {"{3*%C}",
         "ab",
         2,
         2,
         {Word(0, 3), Word(2, 1), Text(4, "a"), Word(6, 1), Text(8, "b"), Word(10, 1),
          Text(12, " ")}},
        // A count of 0 or 1, and a count on "#" or "/", means once, no counter.
        {"{0*A}", "A", 1, 1, {Word(0, 1)}},
        {"{1+A}", "A", 1, 1, {Word(0, 1)}},
        {"{5#A}", "A", 1, 1, {Word(0, 1)}},
        {"{5/AB}", "A", 1, 1, {}},
    };
    for (const auto &c : cases) Check(c);
}

// A counted group whose repetition spans an odd number of bytes leaves a
// gap byte before each later repetition's aligned word; an even span leaves
// none.  After a repetition that fails, the later ones are cleared without
// being walked, each as it would clear itself.  Every engine writes and
// clears the same bytes and never touches a gap.
TEST(TemGroups, RepetitionGapsInEveryEngine) {
    const temtest::Case cases[] = {
        // Odd span (word and 1 byte, stride 4): gaps at 5 and 9.
        {"{3*%C}",
         "abc",
         3,
         3,
         {Word(0, 3), Word(2, 1), Text(4, "a"), Word(6, 1), Text(8, "b"), Word(10, 1),
          Text(12, "c")}},
        {"{3*X%C}Y",
         "XaY",
         3,
         3,
         {Word(0, 1), Word(2, 1), Text(4, "a"), Zeros(6, 3), Zeros(10, 3)}},
        {"{3*X%C}", "", 0, 0, {Word(0, 0), Zeros(2, 3), Zeros(6, 3), Zeros(10, 3)}},
        {"{3+X%C}", "Y", -1, 0, {Word(0, 0), Zeros(2, 3), Zeros(6, 3), Zeros(10, 3)}},
        // The counter is aligned after an odd slot: byte 1 is a gap too.
        {"%C{3*X%C}",
         "bXa",
         3,
         3,
         {Text(0, "b"), Word(2, 1), Word(4, 1), Text(6, "a"), Zeros(8, 3), Zeros(12, 3)}},
        // Even span (stride 4): no gap, the later repetitions cleared as one run.
        {"{3*X%D}Y", "X5Y", 3, 3, {Word(0, 1), Word(2, 1), Word(4, 5), Zeros(6, 8)}},
        {"{3*X%D}", "", 0, 0, {Zeros(0, 14)}},
        // Alternatives of 1 and 3 bytes (stride 6): the matched ones clear
        // their area past what they took, gaps at 7, 13 and 19.
        {"{4*A%C|B%3C}",
         "AaBbcd",
         6,
         6,
         {Word(0, 2), Word(2, 1), Text(4, "a"), Zeros(5, 2), Word(8, 2), Text(10, "bcd"),
          Zeros(14, 5), Zeros(20, 5)}},
        // Nested (inner stride 4, outer 16): a repetition that failed after
        // its walk clears its whole area, inner gaps included, and so does
        // the one cleared without a walk; outer gaps at 17, 33 and 49 and the
        // inner gaps of the matched repetitions are left alone.
        {"{4*{3*X%C}Y}",
         "XaXbYY",
         6,
         6,
         {Word(0, 2), Word(2, 1), Word(4, 2), Word(6, 1), Text(8, "a"), Word(10, 1), Text(12, "b"),
          Zeros(14, 3), Word(18, 1), Word(20, 0), Zeros(22, 3), Zeros(26, 3), Zeros(30, 3),
          Zeros(34, 15), Zeros(50, 15)}},
        // A repetition that writes past its own area (the next one's slot):
        // the later ones are walked, and clear the same bytes.
        {"{4*X%C%3+%C%4-}Y",
         "XabXcdY",
         7,
         7,
         {Word(0, 2), Word(2, 1), Text(4, "a"), Word(6, 1), Text(8, "c"), Zeros(10, 3),
          Zeros(14, 3)}},
    };
    for (const auto &c : cases) {
        for (const temtest::Engine e : temtest::kEngines) {
            SCOPED_TRACE(::testing::Message() << temtest::NameOf(e) << ": template \"" << c.tem
                                              << "\" input \"" << c.in << "\"");
            klvtest::Sentinel<80> buf;
            const temtest::Outcome o = temtest::ScanWith(e, c.tem, c.in, buf.data());
            EXPECT_EQ(o.result, c.result);
            EXPECT_EQ(o.col, c.col);
            EXPECT_TRUE(temtest::BufferIs(buf, c.puts));
        }
    }
}

TEST(TemGroups, Abbreviation) {
    struct Case {
        const char *in;
        int16_t result, col;
    } const results[] = {
        {"Kw", 2, 2}, {"KEY WORD", 8, 8}, {"Keyword", 7, 7}, {"Kex", -1, 2}, {"K", 1, 1},
    };
    for (const auto &c : results) {
        SCOPED_TRACE(c.in);
        klvtest::Sentinel<40> buf;
        const temtest::Outcome o = temtest::Scan(kRepeat, c.in, buf);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.col, c.col);
    }
}

TEST(TemGroups, AbbreviationBytes) {
    const temtest::Case cases[] = {
        {"{/abc}", "ab", 2, 2, {}},
        {"{/abc}", "", 0, 0, {}},
        {"{/abc}", "x", -1, 0, {}},
        {"{/a%Dc|xy%D}", "a5cxy7", 6, 6, {Word(0, 5), Word(2, 7)}},
        {"{/a%Dc|xy%D}", "a5cx", 4, 4, {Word(0, 5), Word(2, 0)}},
        // A part cut short before its slot reads 0 there.
        {"{/a%8N}", "a", 1, 1, {Zeros(0, 8)}},
        // A part cut at a conversion leaves that slot as the failed scan did.
        {"{/a%4Q}|", "ax", 1, 1, {Zeros(0, 4)}},
        {"{/a%D%D}|", "a1x", 2, 2, {Word(0, 1), Zeros(2, 2)}},
    };
    for (const auto &c : cases) Check(c);
}

TEST(TemGroups, Sets) {
    const temtest::Case cases[] = {
        {kSet,
         "N ab I 5 K",
         10,
         10,
         {Word(0, 11), Word(2, 5), Zeros(4, 4), Text(8, "ab      "), Word(16, 99)}},
        {kSet, "K I 5", 5, 5, {Word(0, 3), Word(2, 5), Zeros(4, 12), Word(16, 99)}},
        {kSet, "I 5 K", 5, 5, {Word(0, 3), Word(2, 5), Zeros(4, 12), Word(16, 99)}},
        {kSet, "I 5 I 6", -1, 4, {Word(0, 2), Word(2, 5), Zeros(4, 12), Word(16, 99)}},
        {kSet, "", -1, 0, {Zeros(0, 16)}},
        {"X{# A | BC }Y", "XBCAY", 5, 5, {Word(0, 3)}},
        {"X{# A | BC }Y", "XABY", -1, 3, {Word(0, 1)}},
        {"X{# A | BC }Y", "XBY", -1, 2, {Word(0, 0)}},
        // A member that matched before is walked: it writes nothing more.
        {"{# A{*%D} | B }", "A5B", 3, 3, {Word(0, 3), Word(2, 1), Word(4, 5)}},
        {"{# A | [B] }C", "C", 1, 1, {Word(0, 2), Word(2, 0)}},
        // Sixteen members fill the mask.
        {"{#a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p}", "pa", 2, 2, {Word(0, static_cast<int>(0x8001))}},
    };
    for (const auto &c : cases) Check(c);
}

TEST(TemGroups, SkippedGroupsWriteNothing) {
    // After the failing "X", the groups are laid out but not written.
    const temtest::Case cases[] = {
        {"X{3*%D}{#A|%D}{/%D}[%L]%D", "Y", -1, 0, {}},
    };
    for (const auto &c : cases) Check(c);
    EXPECT_EQ(KLVTemSize("X{3*%D}{#A|%D}{/%D}[%L]%D"), 28);
}

TEST(TemGroups, SwitchSetWithPaths) {
    const char *tem = " {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ";
    const char *in = "/bs=12 /A X , Y ;";
    KLV_Path_Str x{}, y{};
    ASSERT_EQ(KLVScanPath(&x, "X , Y ;"), 1);
    ASSERT_EQ(KLVScanPath(&y, "Y ;"), 1);
    // A path slot holds the record's words and its text up to the NUL; the
    // bytes of Text after it keep what the buffer held.
    const auto record = [](int at, const KLV_Path_Str &p) {
        temtest::Put put{at, std::vector<unsigned char>(offsetof(KLV_Path_Str, Text) +
                                                        static_cast<std::size_t>(p.Length) + 1)};
        std::memcpy(put.bytes.data(), &p, put.bytes.size());
        return put;
    };
    Check({tem,
           in,
           17,
           17,
           {Word(0, 3), Word(2, 12), Zeros(4, 4), record(8, x), record(94, y), Word(180, 0),
            Zeros(182, 86)}});
}

}  // namespace

namespace {

// Every engine on one template and input, over a buffer whose bytes all
// differ from their neighbours, so that a byte copied from another place
// shows: the walker, KLVScan and the compiled program.
struct EngineRun {
    int16_t result, col;
    std::vector<unsigned char> bytes;
};

std::vector<EngineRun> RunEngines(const std::string &tem, const char *in) {
    std::vector<EngineRun> runs;
    auto fresh = [] {
        std::vector<unsigned char> b(32767);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
        return b;
    };
    EngineRun walked{0, 0, fresh()};
    KLV_Scan_Str s{tem.c_str(), walked.bytes.data(), 0, 0, '\0', 0};
    walked.result = KLVScanTem(&s, in);
    walked.col = s.MaxCol;
    runs.push_back(walked);
    EngineRun once{0, -9, fresh()};
    once.result = KLVScan(tem.c_str(), 0, once.bytes.data(), &once.col, in);
    runs.push_back(once);
    int32_t need = 0;
    if (KLVCompTem(tem.c_str(), nullptr, 0, &need, nullptr) == KLV_NOROOM) {
        std::vector<unsigned char> prog(static_cast<std::size_t>(need));
        KLVCompTem(tem.c_str(), prog.data(), need, &need, nullptr);
        EngineRun compiled{0, -9, fresh()};
        compiled.result =
            KLVScanProg(prog.data(), 0, compiled.bytes.data(), 32767, &compiled.col, in);
        runs.push_back(compiled);
    }
    return runs;
}

// A repetition that matched without taking input is followed by others
// that match the same way; the matchers make them by copying what it wrote
// instead of walking each.  A "%0+" steer in the repetition, which moves
// nothing, makes them walk each one: both must write the same bytes (gaps
// and untouched bytes kept), give the same result and column.
TEST(TemGroups, RepetitionsWithoutInputAsIfEachWereWalked) {
    const struct {
        const char *tem, *in;
    } cases[] = {
        {"{5000*REP}", ""},                       // the repetition's word alone
        {"{3000*{+|[%1C]}REP} %D", " 7"},         // an odd span: a gap byte between them
        {"{2000*{+a|%=|b}REP}X", "X"},            // a count written in each
        {"{900*{#A|B|{*%0C}}REP}", "C"},          // a set: the words of members and groups
        {"{1000*[%D]{3*REP}REP}", ""},            // counted inside counted
        {"{4000*REP|x}x", "x"},                   // the first repetition takes input
        {"{+{300*[%2N]REP}Q|{300*REP}%D}", "5"},  // cleared areas, and one more alternative
        {"{2000*{/AB}REP}", ""},                  // an abbreviation's part cleared
        // Steps back and forth inside the slots, and out of them: a copy
        // from the wrong offset shows on the patterned buffer.
        {"{700*%3+%C%2-%=REP}", ""},          // forward, a blank, back, a count
        {"{500*%2+%4-%C%2+REP}X", "X"},       // back into the word and the slot before
        {"%C{600*%1-%2C%1+REP}", "a"},        // back onto the counter's last byte
        {"{400*{+%3+|x}%C%2-REP}", ""},       // an alternative that steps, then back
        {"{3*{200*%2+%C%3-REP}%1+REP}", ""},  // nested, each stepping
        // Steps that take the offset to the edge of the layout.
        {"%32760+{3*%C%1-REP}", ""},
        {"%32764+{2*%C%1+%2-REP}", ""},
        {"{16383*REP}", ""},                      // up to the end of the offsets
        {"{16384*REP}", ""},                      // one too many: the layout breaks
    };
    for (const auto &c : cases) {
        std::string copied = c.tem, walked = c.tem;
        for (std::size_t at; (at = copied.find("REP")) != std::string::npos;) copied.erase(at, 3);
        for (std::size_t at; (at = walked.find("REP")) != std::string::npos;)
            walked.replace(at, 3, "%0+");
        SCOPED_TRACE(copied);
        const std::vector<EngineRun> a = RunEngines(copied, c.in), b = RunEngines(walked, c.in);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t e = 0; e < a.size(); ++e) {
            SCOPED_TRACE(e);
            EXPECT_EQ(a[e].result, b[e].result);
            EXPECT_EQ(a[e].col, b[e].col);
            EXPECT_TRUE(a[e].bytes == b[e].bytes);
            EXPECT_EQ(a[e].result, a[0].result);
            EXPECT_EQ(a[e].col, a[0].col);
            EXPECT_TRUE(a[e].bytes == a[0].bytes);
        }
    }
}

// The copies spend the work each repetition would: 63 alternatives of
// 16000 repetitions that match nothing break the limit in the 63rd, after
// 7497 of its repetitions, in every engine.
TEST(TemGroups, RepetitionsWithoutInputSpendTheirWork) {
    std::string tem = "{+";
    for (int i = 0; i < 63; ++i) tem += (i == 0 ? "" : "|") + std::string("{16000*}X");
    tem += "}";
    const std::vector<EngineRun> runs = RunEngines(tem, "Y");
    ASSERT_EQ(runs.size(), 3u);
    for (const EngineRun &r : runs) {
        EXPECT_EQ(r.result, -1);
        EXPECT_TRUE(r.bytes == runs[0].bytes);
        EXPECT_EQ(r.bytes[2] | r.bytes[3] << 8, 7497);
    }
    EXPECT_EQ(runs[1].col, 0);
    EXPECT_EQ(runs[2].col, 0);
}

}  // namespace
