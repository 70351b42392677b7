// The C++ interface: inputs passed as string views, errors as values,
// layouts and matches, checked against the C calls that they stand for.
// The command line has its tests in test_cpp_cmdline.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "klvlib.h"
#include "klvlib.hpp"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// ---- inputs ----------------------------------------------------------------

// Every form of input is matched as the same characters, of any length: a
// view, copied with a NUL after it as far as a match may read it; a C
// string and a std::string where they lie.  A view or string that holds a
// NUL is refused, with column() the error's column; the rest of the input
// is what the match left.
TEST(CppInput, EveryFormOfInputIsMatchedAsTheSameCharactersOfAnyLength) {
    const auto t = klv::Template::Make(" %d |");
    ASSERT_TRUE(t);
    const std::string pad(klv::kMaxInput - 2, ' ');
    const std::string longer = "12" + std::string(19999, 'x');  // 20,001 characters
    // A number that begins 2 columns before the last column a match
    // reaches: its scanner takes 32767 digits, up to column 65531, and its
    // value is refused for the last 7 of them (a copy that stops short of
    // them reads 0, which is no refusal).
    const std::string far = pad + std::string(32760, '0') + "1234567" + std::string(100, '8');
    struct Case {
        std::string in;
        int16_t length;
        klv::Error error;
        std::size_t restSize;  // after a match
    };
    const klv::Error none{};
    const klv::Error nul3{klv::Errc::input_nul, 3};
    const std::vector<Case> cases = {
        {"", -1, {klv::Errc::no_match, 0}, 0},
        {" 12 ", 4, none, 0},
        {longer, 2, none, 19999},
        {"12" + std::string(69998, 'x'), 2, none, 69998},
        {pad + "78", klv::kMaxInput, none, 0},
        // "789" would end past the last column a match reaches.
        {pad + "789", -1, {klv::Errc::no_match, klv::kMaxInput - 2}, 0},
        {far, -1, {klv::Errc::value_out_of_range, klv::kMaxInput - 2}, 0},
        {" 12\0 "s, -1, nul3, 0},
        {std::string(300, ' ') + "\0"s, -1, {klv::Errc::input_nul, 300}, 0},
        {std::string(40000, ' ') + "\0"s, -1, {klv::Errc::input_nul, klv::kMaxInput}, 0},
        {" x", -1, {klv::Errc::no_match, 1}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.substr(0, 20) + "... of " + std::to_string(c.in.size()));
        // After a match, the error's column is the column reached, as column().
        const auto same = [](klv::Error got, klv::Error want) {
            return got.code == want.code && (got.code == klv::Errc::none || got == want);
        };
        const auto view = t->match(std::string_view(c.in));
        EXPECT_PRED2(same, view.error(), c.error);
        EXPECT_EQ(view.column(), view.error().column);
        EXPECT_EQ(view.length(), c.error.code == klv::Errc::none ? c.length : -1);
        EXPECT_EQ(view.rest().data(), c.in.data() + std::max<int16_t>(view.length(), 0));
        const auto str = t->match(c.in);
        EXPECT_PRED2(same, str.error(), c.error);
        EXPECT_EQ(str.column(), str.error().column);
        if (str) {
            EXPECT_EQ(str.length(), c.length);
            EXPECT_EQ(str.rest().size(), c.restSize);
            EXPECT_EQ(str.rest().data(), c.in.data() + c.length);
        } else {
            EXPECT_EQ(str.rest().size(), c.in.size());  // nothing consumed
        }
        // A C string ends at its first NUL, and is never too long.
        const auto cstr = t->match(c.in.c_str());
        int16_t col = 0;
        std::array<unsigned char, 8> cbuf{};
        EXPECT_EQ(cstr.length(), KLVScanBuf(" %d |", 0, cbuf.data(), 8, &col, c.in.c_str()));
        EXPECT_EQ(cstr.column(), col);
        // The compile-time form takes the same inputs.
        const auto fixed = klv::scan<" %d |">(std::string_view(c.in));
        EXPECT_EQ(fixed.error(), view.error());
        EXPECT_EQ(klv::scan<" %d |">(c.in).error(), str.error());
        EXPECT_EQ(klv::scan<" %d |">(c.in.c_str()).length(), cstr.length());
    }
    // A view into a longer string stops where the view does.
    const std::string line = " 12 , 34 ";
    const auto part = t->match(std::string_view(line).substr(0, 4));
    EXPECT_EQ(part.length(), 4);
    EXPECT_EQ(part.rest(), "");
    EXPECT_EQ(t->match(line).rest(), ", 34 ");
}

// A short view is copied a word at a time: every length, with a NUL at
// every place or none, in a block of exactly its size (so that a read past
// its end is caught under the sanitizers), matches as the same string.
// Bytes above 127 are no NUL: a view of them is refused only at its NUL,
// and a text takes them all.
TEST(CppInput, ShortViewsOfEveryLengthAreCopiedWithinTheirBytes) {
    const auto t = klv::Template::Make(" %d |");
    ASSERT_TRUE(t);
    const auto same = [](klv::Error got, klv::Error want) {
        return got.code == want.code && (got.code == klv::Errc::none || got == want);
    };
    for (std::size_t n = 0; n <= 40; ++n) {
        for (std::size_t nul = 0; nul <= n; ++nul) {  // n: no NUL
            SCOPED_TRACE("length " + std::to_string(n) + ", NUL at " + std::to_string(nul));
            std::string text(n, '4');
            if (n > 0) text[0] = ' ';
            std::string high(n, '\0');
            for (std::size_t i = 0; i < n; ++i)
                high[i] = static_cast<char>(0x80 + (i * 37 + n) % 128);
            if (nul < n) text[nul] = high[nul] = '\0';
            const klv::Error atNul{klv::Errc::input_nul, static_cast<int16_t>(nul)};
            const auto block = std::make_unique<char[]>(n);
            const std::string_view view(block.get(), n);

            std::copy(text.begin(), text.end(), block.get());
            const klv::Error want = nul < n ? atNul : t->match(text).error();
            EXPECT_PRED2(same, t->match(view).error(), want);
            EXPECT_PRED2(same, klv::scan<" %d |">(view).error(), want);

            std::copy(high.begin(), high.end(), block.get());
            const klv::Error wantHigh = nul < n ? atNul : klv::Error{klv::Errc::no_match, 0};
            EXPECT_PRED2(same, t->match(view).error(), wantHigh);
            EXPECT_PRED2(same, klv::scan<" %d |">(view).error(), wantHigh);
            if (nul == n && n > 0) {
                const auto texts = klv::scan<"%41S|">(view);
                ASSERT_TRUE(texts);
                EXPECT_EQ(std::get<0>(texts.values()), high);
            }
        }
    }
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

}  // namespace

namespace {

// ---- layouts -----------------------------------------------------------------

// A field as "<kind><code><width>@<offset>+<size>", then "<parent>.<branch>"
// when it stands in a group and "r<repetition>" inside a counted one.
std::string Render(const klv::Field &f) {
    static constexpr std::string_view kKinds = "vwc#/";  // value, choice word, counter, set, part
    std::string s(1, kKinds[static_cast<std::size_t>(f.kind)]);
    s += f.code;
    if (f.width != 1) s += std::to_string(f.width);
    s += "@" + std::to_string(f.offset) + "+" + std::to_string(f.size);
    if (f.parent >= 0) s += " " + std::to_string(f.parent) + "." + std::to_string(f.branch);
    if (f.repetition > 0) s += "r" + std::to_string(f.repetition);
    return s;
}

template <class Fields>
std::string RenderAll(const Fields &fields) {
    std::string s;
    for (const klv::Field &f : fields) s += (s.empty() ? "" : ", ") + Render(f);
    return s;
}

// A value as the test prints it, decoded from the bytes at `p` by the code
// alone, without the interface's decoders.
std::string FromBytes(char code, int size, const unsigned char *p) {
    const auto word = [p](int at) { return static_cast<int16_t>(p[at] | p[at + 1] << 8); };
    switch (code) {
        case 'A':
            return p[0] ? "yes" : "no";
        case 'L':
        case 'F': {
            const uint32_t u = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                               static_cast<uint32_t>(p[3]) << 24;
            if (code == 'L') return std::to_string(static_cast<int32_t>(u));
            float f = 0;
            std::memcpy(&f, &u, sizeof f);
            return std::to_string(f);
        }
        case 'C':
        case 'N':
            return "'" + std::string(reinterpret_cast<const char *>(p), size) + "'";
        case 'Q':
        case 'S':
        case 'T':
            return "'" +
                   std::string(reinterpret_cast<const char *>(p),
                               strnlen(reinterpret_cast<const char *>(p), size)) +
                   "'";
        case 'P':
            return "'" + std::string(reinterpret_cast<const char *>(p) + 18) + "'/" +
                   std::to_string(word(0));
        default:
            return std::to_string(word(0));
    }
}

// The same value as the interface gives it.
std::string FromValue(const klv::Value &v) {
    struct Show {
        std::string operator()(std::monostate) const { return "-"; }
        std::string operator()(bool b) const { return b ? "yes" : "no"; }
        std::string operator()(int16_t i) const { return std::to_string(i); }
        std::string operator()(uint16_t u) const { return std::to_string(static_cast<int16_t>(u)); }
        std::string operator()(int32_t l) const { return std::to_string(l); }
        std::string operator()(float f) const { return std::to_string(f); }
        std::string operator()(std::string_view t) const { return "'" + std::string(t) + "'"; }
        std::string operator()(const KLV_Path_Str &p) const {
            return "'" + std::string(p.Text) + "'/" + std::to_string(p.Length);
        }
    };
    return std::visit(Show{}, v);
}

struct LayoutCase {
    const char *tem;
    const char *fields;  // RenderAll of the layout
    const char *in;
    const char *taken;  // the values of the conversions the match took, "code=value"
};

// Every layout here is the one the template manual gives or follows from
// its rules; the values are what the C matcher stores there.
const std::vector<LayoutCase> kLayouts = {
    {" M{/OVE} %i , %i ", "//@0+0, vI@0+2, vI@2+2", "mov -12 , 34", "I=-12 I=34"},
    {" [a%A|d%D|i%I|l%L|n%8N|%8Q|t%12T] %99= ",
     "w*@0+2, vA@2+1 0.1, vD@2+2 0.2, vI@2+2 0.3, vL@2+4 0.4, vN8@2+8 0.5, vQ8@2+8 0.6, "
     "vT12@2+12 0.7, v=99@14+2",
     "l-100000 ", "L=-100000 ==99"},
    {" [a%A|d%D|n%8N|%8Q|t%12T] ", "", "\"ab\"\"c\"", "Q='ab\"c'"},
    {" {3* K{/ey |word} | I %i | F %f | N %8N } %99= ",
     "c*3@0+2, w*3@2+2 0.0r1, //@4+0 1.1r1, vI@4+2 1.2r1, vF@4+4 1.3r1, vN8@4+8 1.4r1, "
     "w*3@12+2 0.0r2, //@14+0 6.1r2, vI@14+2 6.2r2, vF@14+4 6.3r2, vN8@14+8 6.4r2, "
     "w*3@22+2 0.0r3, //@24+0 11.1r3, vI@24+2 11.2r3, vF@24+4 11.3r3, vN8@24+8 11.4r3, "
     "v=99@32+2",
     "N x1 K F 2.5", "N='x1      ' F=2.500000 ==99"},
    {" {#  K{/ey |word} | I %i | F %f | N %8N } %99= ",
     "##@0+2, //@2+0 0.1, vI@2+2 0.2, vF@4+4 0.3, vN8@8+8 0.4, v=99@16+2", "N ab I 5 K",
     "I=5 N='ab      ' ==99"},
    {"%A%D %5+%D %3-%D", "vA@0+1, vD@2+2, vD@10+2, vD@10+2", "y7 8 9", "A=yes D=7 D=9 D=9"},
    {" %P , %6T|", "vP@0+86, vT6@86+6", "c:\\x.dat , ab_1 x", "P='C:\\X.DAT'/8 T='ab_1'"},
    // The end of the template closes two groups; the inner one is the
    // longer alternative, so it sets the stride of the repetitions.
    {"{2+X%D|Y{*%L|%D",
     "c+2@0+2, w+2@2+2 0.0r1, vD@4+2 1.1r1, w*@4+2 1.2r1, vL@6+4 3.1r1, vD@6+2 3.2r1, "
     "w+2@10+2 0.0r2, vD@12+2 6.1r2, w*@12+2 6.2r2, vL@14+4 8.1r2, vD@14+2 8.2r2",
     "X1Y-70000", "D=1 L=-70000"},
    // Later repetitions hold other alternatives: an odd span (word and a
    // 3-byte slot) makes a stride of 6, and a counted group inside a
    // counted one repeats with each repetition around it.
    {" {3* A %d | B %3C | C {2* X %i | Y %l } } %d |", "", "C X 5 Y 6 B xyz A 1 9",
     "I=5 L=6 C='xyz' D=1 D=9"},
    {" {3* A %d | B %3C | C {2* X %i | Y %l } } %d |", "", "A 1 B xyz C Y 7 X 8 2",
     "D=1 C='xyz' L=7 I=8 D=2"},
    {" {4* A %d | B %3C } |", "", "B abc B def A 4 B ghi", "C='abc' C='def' D=4 C='ghi'"},
    {"{2*{2*%D}}",
     "c*2@0+2, w*2@2+2 0.0r1, c*2@4+2 1.1r1, w*2@6+2 2.0r1, vD@8+2 3.1r1, w*2@10+2 2.0r2, "
     "vD@12+2 5.1r2, w*2@14+2 0.0r2, c*2@16+2 7.1r2, w*2@18+2 8.0r1, vD@20+2 9.1r1, "
     "w*2@22+2 8.0r2, vD@24+2 11.1r2",
     "123", "D=123"},
};

TEST(CppLayout, FieldsStandWhereTheMatcherStoresValues) {
    for (const auto &c : kLayouts) {
        SCOPED_TRACE(c.tem);
        const auto t = klv::Template::Make(c.tem);
        ASSERT_TRUE(t) << t.error().message();
        std::array<klv::Field, 64> fields{};
        const std::size_t n = t->fields(fields);
        ASSERT_LE(n, fields.size());
        const std::span<const klv::Field> all(fields.data(), n);
        if (*c.fields != '\0') {
            EXPECT_EQ(RenderAll(all), c.fields);
        }
        // The layout is the fields' extent.
        int end = 0;
        for (const auto &f : all) end = std::max(end, f.offset + f.size);
        EXPECT_EQ(t->size(), KLVTemSize(c.tem));
        EXPECT_EQ(end, t->size());

        const auto m = t->match(c.in);
        std::array<unsigned char, klv::kValueRoom> cbuf{};
        int16_t col = 0;
        const int16_t r = KLVScanBuf(c.tem, 0, cbuf.data(), klv::kValueRoom, &col, c.in);
        ASSERT_EQ(m.length(), r);
        ASSERT_TRUE(m.matched());
        EXPECT_EQ(m.column(), col);
        EXPECT_TRUE(std::equal(m.buffer().begin(), m.buffer().end(), cbuf.begin()));
        std::string taken;
        for (std::size_t i = 0; i < n; ++i) {
            const klv::Field &f = all[i];
            if (f.kind != klv::Kind::value) continue;
            const std::string typed = FromValue(m.get(f));
            if (f.size > 0) {
                EXPECT_EQ(typed, FromBytes(f.code, f.size, cbuf.data() + f.offset)) << Render(f);
            }
            if (m.taken(all, i))
                taken += (taken.empty() ? "" : " ") + std::string(1, f.code) + "=" + typed;
        }
        EXPECT_EQ(taken, c.taken);
    }
}

}  // namespace

namespace {

// ---- errors of run-time templates ----------------------------------------------

TEST(CppTemplate, RefusedTemplatesSayWhyAndWhere) {
    const std::string deep(65, '[');
    const std::string seventeen = "{#A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q}";
    struct Case {
        std::string tem;
        klv::Errc why;
        int16_t column;
    };
    const std::vector<Case> cases = {
        {" %d {x A} ", klv::Errc::unknown_group_kind, 4},
        {"ab%", klv::Errc::unfinished_item, 2},
        {"ab{3", klv::Errc::unfinished_item, 2},
        {"%99999N", klv::Errc::count_too_large, 0},
        {"x" + seventeen, klv::Errc::too_many_members, 1},
        {" %d {32767*%D}", klv::Errc::layout_range, 4},
        {"%2-%D", klv::Errc::layout_range, 3},
        {deep + "A", klv::Errc::nesting, 64},
        {std::string(300, 'a'), klv::Errc::too_large, 255},
        {"%1025C", klv::Errc::too_large, 0},
        {"a\0b"s, klv::Errc::malformed, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tem.substr(0, 40));
        const auto t = klv::Template::Make(c.tem);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error(), (klv::Error{c.why, c.column})) << t.error().message();
    }
    // What the end of a template closes is no error at run time, as in C,
    // however many groups it closes: its end has a record for each.
    EXPECT_TRUE(klv::Template::Make("{+A|B"));
    const std::string open64 = std::string(64, '[') + std::string(191, 'x');
    ASSERT_EQ(open64.size(), klv::kTemplateRoom - 1);
    EXPECT_TRUE(klv::Template::Make(open64)) << klv::Template::Make(open64).error().message();
    // A bigger template object takes more.
    EXPECT_TRUE((klv::BasicTemplate<512, 4096>::Make(std::string(300, 'a'))));
    EXPECT_TRUE((klv::BasicTemplate<16, 2048>::Make("%1025C")));
}

// ---- templates checked at compile time -------------------------------------------

template <klv::Literal L>
void ExpectSameAsRunTime() {
    using F = klv::Fixed<L>;
    SCOPED_TRACE(F::text());
    const auto t = klv::Template::Make(F::text());
    ASSERT_TRUE(t);
    std::array<klv::Field, 64> fields{};
    ASSERT_EQ(t->fields(fields), F::fields.size());
    EXPECT_TRUE(std::equal(F::fields.begin(), F::fields.end(), fields.begin()));
    EXPECT_EQ(F::size, t->size());
    EXPECT_TRUE(
        std::equal(F::program.begin(), F::program.end(), t->program().begin(), t->program().end()));
}

TEST(CppFixed, CompiledWhileTheProgramCompilesAsAtRunTime) {
    ExpectSameAsRunTime<" M{/OVE} %i , %i ">();
    ExpectSameAsRunTime<" {3* K{/ey |word} | I %i | F %f | N %8N } %99= ">();
    ExpectSameAsRunTime<" {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ">();
    ExpectSameAsRunTime<"">();
}

// What reads a temporary match: its numbers, yes; a text, which views the
// match's own bytes, or the bytes themselves, no (compile_fail/dangling_*
// show the diagnostics).
template <class M>
concept ValuesOf = requires(M &&m) {
    std::forward<M>(m).values();
};
template <class M, std::size_t I>
concept FieldOf = requires(M &&m) {
    std::forward<M>(m).template get<I>();
};
template <class M>
concept ValueOf = requires(M &&m, std::size_t i) {
    std::forward<M>(m).get(i);
};
template <class M>
concept FieldValueOf = requires(M &&m, const klv::Field &f) {
    std::forward<M>(m).get(f);
};
template <class M>
concept BytesOf = requires(M &&m) {
    std::forward<M>(m).buffer();
};
using Numbers = klv::Fixed<" %d %L |">::Match;
using Texts = klv::Fixed<" %d %8S |">::Match;
using Runtime = klv::Template::Match;
static_assert(ValuesOf<Numbers> && ValuesOf<const Texts &> && !ValuesOf<Texts>);
static_assert(FieldOf<Texts, 0> && !FieldOf<Texts, 1> && FieldOf<const Texts &, 1>);
static_assert(ValueOf<Numbers> && !ValueOf<Texts> && ValueOf<Texts &>);
static_assert(FieldValueOf<Numbers> && !FieldValueOf<Texts> && !FieldValueOf<Runtime> &&
              FieldValueOf<const Runtime &>);
static_assert(!BytesOf<Numbers> && BytesOf<const Numbers &> && !BytesOf<Runtime>);

TEST(CppFixed, ValuesComeTypedInTemplateOrder) {
    using Move = klv::Fixed<" M{/OVE} %i , %i ">;
    static_assert(Move::flat && Move::size == 4);
    static_assert(std::is_same_v<decltype(Move::match("").values()), std::tuple<int16_t, int16_t>>);
    const auto m = klv::scan<" M{/OVE} %i , %i ">("move -5 , 7");
    ASSERT_TRUE(m);
    auto [x, y] = m.values();
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(m.length(), 11);
    const auto no = klv::scan<" M{/OVE} %i , %i ">("mice 5 , 7");
    EXPECT_FALSE(no);
    EXPECT_EQ(no.error(), (klv::Error{klv::Errc::no_match, 1}));

    // Text as stored: names and characters padded, the others up to the NUL.
    // (A name of width 0 stores nothing: the C library's rules take it.)
    const auto t = klv::scan<"%4C %8N %6T %8Q %A %L %F %P %0N|", klv::Rules::c>(
        "ab c name tok_1 \"q\" y -70000 2.5 x.y z");
    ASSERT_TRUE(t);
    const auto [chars, name, token, quoted, yes, big, real, path, none] = t.values();
    EXPECT_EQ(chars, "ab c");
    EXPECT_EQ(name, "name    ");
    EXPECT_EQ(token, "tok_1");
    EXPECT_EQ(quoted, "q");
    EXPECT_TRUE(yes);
    EXPECT_EQ(big, -70000);
    EXPECT_EQ(real, 2.5f);
    EXPECT_STREQ(path.Text, "X.Y");
    EXPECT_EQ(path.Ext.Len, 2);
    EXPECT_EQ(none, "");
}

// The strict rules, on templates the compiler takes: the first "%" before a
// letter that names no conversion, or the first text conversion whose slot
// holds no character, at the column of its "%", else the first finding of
// the template check (a scanf length modifier here); the other escapes stay
// literals, and what lies past the end of the template is not read.
TEST(CppFixed, StrictRulesRefuseScanfHabits) {
    struct Case {
        const char *tem;
        klv::Errc why;
        int16_t column;
    };
    constexpr klv::Errc none = klv::Errc::none;
    constexpr klv::Errc unknown = klv::Errc::unknown_conversion;
    constexpr klv::Errc room = klv::Errc::no_room;
    constexpr Case cases[] = {
        {" %d , %d ", none, 0},
        {"%x", unknown, 0},
        {" %d %u", unknown, 4},
        {"%5e", unknown, 0},
        {"%ld", klv::Errc::length_modifier, 0},  // "%l", then the letter d: a slip
        {"%l d", none, 0},
        {"%% %{ %, %| %} %[ %] %  %_ %1.5%", none, 0},
        {"\x80%\xe9", none, 0},
        {"%s", room, 0},
        {"%1Q %1t", room, 0},
        {"%2Q %2S %2T %1N %1C", none, 0},
        {"%0n", room, 0},
        {"%0C", room, 0},
        {"%0+ %0- %0= %A %P", none, 0},
        {"ab {+ C | %s }", room, 10},
        {"ab [ C | {/X%gY} ]", unknown, 12},
        {"%d | %x", none, 0},  // the template ends at "|"
        {"{+A} } %x", none, 0},
        // After a group closed, the template goes on.
        {"{*a}%y", unknown, 4},
        {"[a] %u", unknown, 4},
        {"{+a|b}{*c} %e", unknown, 11},
        {"{*a{*b}}%5g", unknown, 8},
        {"{/AB}%x", unknown, 5},
        {"{2*a} %s", room, 6},
        {"{*a}|%y", none, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tem);
        ASSERT_TRUE(klv::Template::Make(c.tem, klv::Rules::c));
        const klv::Error want{c.why, c.why == none ? int16_t{0} : c.column};
        EXPECT_EQ(klv::detail::StrictFault(c.tem), want);
        // A template made at run time follows the strict rules by default.
        const auto strict = klv::Template::Make(c.tem);
        EXPECT_EQ(strict.error(), c.why == none ? klv::Error{} : want);
    }
    // The same function refuses a literal while the program compiles; the C
    // library's rules take both as it does.
    static_assert(klv::detail::StrictFault(" %d %s ") == klv::Error{room, 4});
    using Letter = klv::Fixed<" %x ", klv::Rules::c>;
    static_assert(Letter::size == 0 && Letter::fields.empty());
    EXPECT_TRUE((klv::scan<" %x ", klv::Rules::c>(" X ")));
    using Rest = klv::Fixed<"%s", klv::Rules::c>;
    static_assert(Rest::size == 1 && Rest::fields[0].code == 'S');
    const auto rest = klv::scan<"%s", klv::Rules::c>("any text");
    EXPECT_EQ(rest.length(), 8);
    EXPECT_EQ(rest.values(), std::tuple{std::string_view{}});
}

// A template with groups gives its values by field: each field knows its
// group, alternative and repetition, and whether the match took it.
TEST(CppFixed, GroupedValuesComeByField) {
    using Items = klv::Fixed<" {3* K{/ey |word} | I %i | F %f | N %8N } %99= ">;
    static_assert(!Items::flat);
    const auto m = Items::match("I 5 N x1");
    ASSERT_TRUE(m);
    EXPECT_EQ(m.get<0>(), 2);  // the counter
    EXPECT_EQ(m.get<1>(), 2);  // repetition 1 took its alternative 2
    EXPECT_EQ(m.get<3>(), 5);
    EXPECT_EQ(m.get<6>(), 4);  // repetition 2 took its alternative 4
    EXPECT_EQ(m.get<10>(), "x1      ");
    EXPECT_EQ(m.get<11>(), 0);  // repetition 3 took nothing
    EXPECT_EQ(m.get<16>(), 99);
    std::string taken;
    for (std::size_t i = 0; i < Items::fields.size(); ++i)
        if (Items::fields[i].kind == klv::Kind::value && m.taken(i))
            taken += std::to_string(i) + " ";
    EXPECT_EQ(taken, "3 10 16 ");
    EXPECT_EQ(std::get<int16_t>(m.get(std::size_t{3})), 5);

    using Set = klv::Fixed<"{# A%D | B%F }">;
    const auto s = Set::match("b2.5a3");
    ASSERT_TRUE(s);
    static_assert(std::is_same_v<decltype(s.get<0>()), uint16_t>);
    EXPECT_EQ(s.get<0>(), 3u);
    EXPECT_EQ(s.get<2>(), 2.5f);
}

// values() numbers the values the template holds, in template order, and
// not the records of its groups: one that a choice or a set may leave out
// comes as a std::optional, empty when the match did not take it; one under
// abbreviations only is always there.
TEST(CppFixed, GroupedValuesComeAsOptionals) {
    using Size =
        klv::Fixed<" {+ W{/IDTH}=%D | H{/EIGHT}=%I | S{/QUARE} } {/X%F} {# a%A | b%4C } %L ">;
    static_assert(!Size::flat);
    static_assert(Size::fields[10].code == 'C');  // the fifth value is field 10
    using Opt16 = std::optional<int16_t>;
    static_assert(std::is_same_v<decltype(std::declval<const Size::Match &>().values()),
                                 std::tuple<Opt16, Opt16, float, std::optional<bool>,
                                            std::optional<std::string_view>, int32_t>>);
    struct Case {
        const char *in;
        Opt16 w, h;
        float x;
        std::optional<bool> a;
        std::optional<std::string_view> b;
        int32_t l;
    };
    const Case cases[] = {
        {"w=5 x2.5 bwxyz ay 70000", 5, {}, 2.5f, true, "wxyz", 70000},
        {"height=-7 an 7", {}, -7, 0.0f, false, {}, 7},
        {"sq b1234 -1", {}, {}, 0.0f, {}, "1234", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        const auto m = Size::match(c.in);
        ASSERT_TRUE(m);
        const auto [w, h, x, a, b, l] = m.values();
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(l, c.l);
    }
    // A value in a choice inside a set: taken only when both took it.
    const auto nested = klv::scan<"{# a{* %D | z%D } | b }">("b a z4");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested.values(), (std::tuple{Opt16{}, Opt16{4}}));
}

// A group word that an item of the template can write over (a "%n-" steps
// back onto it) is not trusted, and no field in its group is reported
// taken on its say: taken() is unknown there, unless a trusted word rules
// the field out.  Each field reported taken was written by the match (its
// bytes read the same after runs on buffers of two sentinels).  The first
// three are faults found by fuzzing, where a member's blanks gave the set
// the bit of a member that never ran.
TEST(CppFixed, TakenIsNeverAGuess) {
    struct Case {
        const char *tem;
        const char *in;
        const char *trusted;  // per field: '!' where a group word is not trusted
        const char *taken;    // per field: '+' yes, '-' no, '?' unknown
    };
    const Case cases[] = {
        {"%2+{#%4-|%3C||||[]}", "", "!..", "+??"},
        {"{8*{#%6-|[%3C}||||[", "", nullptr, nullptr},
        {"{*{#|%3-|%i|{*", "9", "!!..", "+???"},
        {"{*%D|x}%4-%D", "x7", "!..", "+?+"},  // a later item writes the word
        {"{*%D%4-|x}", "x", "!.", "+?"},       // the alternative's clear reaches it
        // A step back that overwrites no word, and alternatives that overlay
        // a word of another alternative, leave every word trusted.
        {"%4+%4-{*%D|x}", "5", "..", "++"},
        {"{*X{*%D|y}|Z%4C}%2-", "X5", "....", "+++-"},
        {"{*X{*%D|y}|Z%4C}%2-", "Zabcd", "....", "+--+"},
        {"{2*%D|x} K{/ey{*%D|y}}%2-", "5x key6", "........", "++++-+++"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tem);
        const auto t = klv::BasicTemplate<256, 4096>::Make(c.tem, klv::Rules::c);
        ASSERT_TRUE(t);
        std::array<klv::Field, 64> fields{};
        const std::size_t n = t->fields(fields);
        ASSERT_LE(n, fields.size());
        const std::span<const klv::Field> all(fields.data(), n);
        const auto m = t->match(c.in);
        ASSERT_TRUE(m);
        std::string trusted, taken;
        for (std::size_t i = 0; i < n; ++i) {
            trusted += all[i].trusted ? '.' : '!';
            taken += "-+?"[m.taken(all, i).state()];
        }
        if (c.trusted != nullptr) {
            EXPECT_EQ(trusted, c.trusted);
            EXPECT_EQ(taken, c.taken);
        }
        std::array<unsigned char, 4096> zero{}, ones{};
        ones.fill(0xFF);
        int16_t col = 0;
        ASSERT_EQ(KLVScanBuf(c.tem, 0, zero.data(), 4096, &col, c.in), m.length());
        ASSERT_EQ(KLVScanBuf(c.tem, 0, ones.data(), 4096, &col, c.in), m.length());
        for (std::size_t i = 0; i < n; ++i) {
            const klv::Field &f = all[i];
            const bool whole = f.kind != klv::Kind::value || std::strchr("DIC", f.code) != nullptr;
            if (!m.taken(all, i) || !whole || f.size == 0) continue;
            const auto at = static_cast<std::size_t>(f.offset);
            EXPECT_TRUE(
                std::equal(zero.begin() + at, zero.begin() + at + f.size, ones.begin() + at))
                << "field " << i << " reported taken was not written";
        }
    }
    // The same answer while the program compiles, under the checked rules.
    using Set = klv::Fixed<"%2+{#%4-|%3C||||[]}">;
    static_assert(!Set::fields[0].trusted && Set::fields[2].trusted);
    const auto m = Set::match("");
    ASSERT_TRUE(m);
    EXPECT_EQ(m.taken(2), klv::Taken::unknown);
    EXPECT_FALSE(m.taken(2));
    EXPECT_FALSE(m.taken(2).known());
    EXPECT_EQ(m.taken(0), klv::Taken::yes);
    EXPECT_EQ(m.taken(3), klv::Taken::no);  // no such field
}

}  // namespace

namespace {

// ---- the same result, column and bytes as the C matcher ----------------------------

// Matches every input with the compile-time form and with KLVScanBuf on
// buffers filled alike: the length, the column and every byte agree.
// Matches every input with the compile-time form and with the C library on
// buffers filled alike: under the C rules, with KLVScanBuf; checked, with
// KLVScanProg on the program KLVCompTemOpt compiles with KLV_CHECKED.  The
// result, the column and every byte agree.
template <klv::Literal L>
void ExpectSameAsC(std::initializer_list<std::string_view> inputs, klv::Case c = klv::Case::any) {
    using F = klv::Fixed<L, klv::Rules::c>;
    using Checked = klv::Fixed<L>;
    const int16_t exact = c == klv::Case::exact ? 1 : 0;
    std::array<unsigned char, 8192> prog{};
    ASSERT_GE(
        KLVCompTemOpt(F::text().data(), KLV_CHECKED, prog.data(), prog.size(), nullptr, nullptr),
        0);
    for (std::string_view in : inputs) {
        SCOPED_TRACE(std::string(F::text()) + " on \"" + std::string(in) + "\"");
        const std::string line(in);
        const auto m = F::match(in, c);
        std::array<unsigned char, F::size + 1> cbuf{};
        int16_t col = -9;
        const int16_t r =
            KLVScanBuf(F::text().data(), exact, cbuf.data(), F::size, &col, line.c_str());
        EXPECT_EQ(m.length(), r);
        EXPECT_EQ(m.column(), col);
        EXPECT_EQ(m.error().code, r < 0 ? klv::Errc::no_match : klv::Errc::none);
        EXPECT_TRUE(std::equal(m.buffer().begin(), m.buffer().end(), cbuf.begin()));

        const auto k = Checked::match(in, c);
        std::array<unsigned char, F::size + 1> kbuf{};
        const int16_t kr =
            KLVScanProg(prog.data(), exact, kbuf.data(), F::size, &col, line.c_str());
        EXPECT_EQ(k.length(), kr < 0 ? -1 : kr);
        EXPECT_EQ(k.column(), col);
        const klv::Errc why = kr >= 0               ? klv::Errc::none
                              : kr == KLV_RANGE     ? klv::Errc::value_out_of_range
                              : kr == KLV_TRUNCATED ? klv::Errc::truncated
                                                    : klv::Errc::no_match;
        EXPECT_EQ(k.error().code, why);
        EXPECT_TRUE(std::equal(k.buffer().begin(), k.buffer().end(), kbuf.begin()));
    }
}

TEST(CppFixed, MatchesAsTheCMatcherDoes) {
    // Templates without groups run on code made for them; the others on
    // their compiled program.
    ExpectSameAsC<" %d ">({" 123 ", "123", "", "  ", " 12x", "x", "65537", " 1 2"});
    ExpectSameAsC<" %d , %d ">({" 12 , 34 ", "12,34", "12 ,", "12 , x", "1 ; 2"});
    ExpectSameAsC<"AB%% %i|">({"ab% -5 rest", "AB%", "aB%  +7", "ab%x", "a"});
    ExpectSameAsC<"AB%i">({"ab5", "AB5"}, klv::Case::exact);
    ExpectSameAsC<"%A%D %5+%D %3-%D %7=">({"y7 8 9", "n1 2 3", "x", "yes7 8"});
    ExpectSameAsC<"%4C %6T %4Q %8S">(
        {"ab c tok_1 \"q\" the rest", "ab", "abcd x", "abcd t \"toolong\" x"});
    ExpectSameAsC<" %P , %L %F ">({"c:\\x.dat , -70000 2.5", "x , 1 1e3", "a..b , 1 1"});
    ExpectSameAsC<" M{/OVE} %i , %i ">({"move -12 , 34", "m1,2", "mov", "mice 1,2"});
    // Too many items for code of its own: its program is run.
    ExpectSameAsC<
        "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,"
        "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,"
        "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d| ">(
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,"
         "33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,"
         "62,63,64,65,66,67,68,69,70,71,72,73,74,75",
         "1,2,x"});
    // A walk of it may reach the work limit: its program counts the work.
    // 31 slots of 32767 bytes filled where one was: past the limit on an
    // input as long as a slot, within it on a shorter one.
    ExpectSameAsC<
        "%32767C%32767-%32767C%32767-%32767C%32767-%32767C%32767-"
        "%32767C%32767-%32767C%32767-%32767C%32767-%32767C%32767-"
        "%32767C%32767-%32767C%32767-%32767C%32767-%32767C%32767-"
        "%32767C%32767-%32767C%32767-%32767C%32767-%32767C%32767-"
        "%32767C%32767-%32767C%32767-%32767C%32767-%32767C%32767-"
        "%32767C%32767-%32767C%32767-%32767C%32767-%32767C%32767-"
        "%32767C%32767-%32767C%32767-%32767C%32767-%32767C%32767-"
        "%32767C%32767-%32767C%32767-%32767C%32767-">({std::string(32767, 'a'), ""});
    ExpectSameAsC<" {3* K{/ey |word} | I %i | F %f | N %8N } %99= ">(
        {"N x1 K F 2.5", "I 5 I 6 I 7", "I 5 I 6 I 7 I 8", "", "Kw I", "F"});
    ExpectSameAsC<" {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ">(
        {"/B=12 /Csw=\"ab\" IN.DAT , OUT.DAT ,LIST.LST ;", "/a x , y ;", "/a /a x,y;", "x , y"});
}

}  // namespace
namespace {

// ---- lists of any length ------------------------------------------------------------

// The elements of a list, one match each, over every form of input; the
// range ends at the first element that does not match, and tells what is
// left and why.
TEST(CppEach, ListsOfAnyLengthAreMatchedOneElementAtATime) {
    std::string many;
    for (int i = 0; i < 5000; ++i) many += ", " + std::to_string(i % 1000);  // 28,890 characters
    struct Case {
        std::string in;
        std::vector<int16_t> values;
        std::size_t rest;  // characters left
        klv::Error error;
    };
    const std::vector<Case> cases = {
        {"", {}, 0, {klv::Errc::no_match, 0}},
        {", 1 ,2, 3", {1, 2, 3}, 0, {klv::Errc::no_match, 0}},
        {", 1, x", {1}, 3, {klv::Errc::no_match, 2}},
        {", 1, 70000", {1}, 7, {klv::Errc::value_out_of_range, 2}},
    };
    const auto values = [](auto &&list) {
        std::vector<int16_t> v;
        for (const auto &m : list) v.push_back(std::get<0>(m.values()));
        return v;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        auto byView = klv::each<" , %d |">(std::string_view(c.in));
        EXPECT_EQ(values(byView), c.values);
        EXPECT_EQ(byView.rest(), std::string_view(c.in).substr(c.in.size() - c.rest));
        EXPECT_EQ(byView.consumed(), c.in.size() - c.rest);
        EXPECT_EQ(byView.error().code, c.error.code);
        auto byString = klv::each<" , %d |">(c.in);
        EXPECT_EQ(values(byString), c.values);
        EXPECT_EQ(byString.rest().data(), c.in.data() + c.in.size() - c.rest);
        auto byC = klv::each<" , %d |">(c.in.c_str());
        EXPECT_EQ(values(byC), c.values);
        EXPECT_EQ(byC.rest().size(), c.rest);
    }
    // A list longer than one match's columns reach: each element is a
    // match of its own.
    auto list = klv::each<" , %d |">(many);
    EXPECT_EQ(values(list).size(), 5000u);
    EXPECT_TRUE(list.rest().empty());
    // A view of any length is walked as the same characters as a string,
    // its copy moved on as the elements take it: lists of the lengths where
    // a match's reach or the range's copy ends, each in a block of exactly
    // its size (so that a read past it is caught under the sanitizers),
    // whole or ending in an element that fails.
    const auto longs = [](auto &&list) {
        std::vector<int32_t> v;
        for (const auto &m : list) v.push_back(std::get<0>(m.values()));
        return v;
    };
    for (const std::size_t n :
         {klv::kMaxInput, klv::kMaxInput + 1, 2 * klv::kMaxInput + 1, 3 * klv::kMaxInput + 2,
          3 * klv::kMaxInput + 3, std::size_t{300000}}) {
        std::string list;
        for (int i = 0; list.size() + 12 < n; ++i) list += ", " + std::to_string(i * 7919 % 100000);
        list += ", " + std::string(n - list.size() - 2, '1');
        ASSERT_EQ(list.size(), n);
        for (const bool broken : {false, true}) {
            SCOPED_TRACE("a list of " + std::to_string(n) + (broken ? ", broken" : ""));
            std::string text = list;
            if (broken) text[n - 1] = 'x';
            const auto block = std::make_unique<char[]>(n);
            std::copy(text.begin(), text.end(), block.get());
            auto byView = klv::each<" , %L |">(std::string_view(block.get(), n));
            auto byString = klv::each<" , %L |">(text);
            EXPECT_EQ(longs(byView), longs(byString));
            EXPECT_EQ(byView.consumed(), byString.consumed());
            EXPECT_EQ(byView.rest(), byString.rest());
            EXPECT_EQ(byView.rest().data(), block.get() + byView.consumed());
            EXPECT_EQ(byView.error(), byString.error());
            EXPECT_EQ(byView.rest().size(), broken ? 1u : 0u);
        }
    }
    // A match of nothing ends the range instead of repeating.
    auto empty = klv::each<"[%d]|">("12x");
    std::vector<int16_t> got;
    for (const auto &m : empty) got.push_back(m.get<1>());
    EXPECT_EQ(got, std::vector<int16_t>{12});
    EXPECT_EQ(empty.rest(), "x");
    EXPECT_EQ(empty.error().code, klv::Errc::none);
    // A view the matcher cannot take gives no element and says why.
    auto refused = klv::each<" , %d |">(std::string_view(", 1\0"sv));
    EXPECT_TRUE(values(refused).empty());
    EXPECT_EQ(refused.error(), (klv::Error{klv::Errc::input_nul, 3}));
}

}  // namespace

namespace {

// ---- values true or an error ---------------------------------------------------------

// An integer field's value, widened; a field of no integer gives a value
// no bound can have.
int64_t Widened(const klv::Value &v) {
    return std::visit(
        [](auto x) -> int64_t {
            if constexpr (std::is_integral_v<decltype(x)>)
                return static_cast<int64_t>(x);
            else
                return INT64_MIN;
        },
        v);
}

struct Bound {
    const char *in;  // after a blank
    bool holds;
    int64_t value;  // when it holds
};

// Every engine that checks a conversion's bound: the compile-time template
// matched by code made for it (Flat) and by its program (Grouped, the same
// conversion in a group), and both made at run time.  Each input is
// matched after a blank, so a refused value's column is 1.
template <klv::Literal Flat, klv::Literal Grouped>
void ExpectBounds(std::initializer_list<Bound> cases) {
    const auto flat = klv::Template::Make(klv::Fixed<Flat>::text());
    const auto grouped = klv::Template::Make(klv::Fixed<Grouped>::text());
    ASSERT_TRUE(flat && grouped);
    for (const Bound &b : cases) {
        const std::string in = " "s + b.in;
        SCOPED_TRACE(std::string(klv::Fixed<Flat>::text()) + " on \"" + in + "\"");
        const klv::Error want =
            b.holds ? klv::Error{} : klv::Error{klv::Errc::value_out_of_range, 1};
        const auto check = [&](const auto &m, std::size_t field) {
            EXPECT_EQ(m.error().code, want.code);
            if (m) {
                EXPECT_EQ(Widened(m.get(field)), b.value);
            } else {
                EXPECT_EQ(m.error(), want);
            }
        };
        check(klv::scan<Flat>(in), 0);
        check(klv::scan<Grouped>(in), 1);  // after the group's word
        std::array<klv::Field, 2> fields{};
        flat->fields(fields);
        const auto f = flat->match(in);
        EXPECT_EQ(f.error().code, want.code);
        if (f) {
            EXPECT_EQ(Widened(f.get(fields[0])), b.value);
        }
        grouped->fields(fields);
        const auto g = grouped->match(in);
        EXPECT_EQ(g.error(), f.error());
        if (g) {
            EXPECT_EQ(Widened(g.get(fields[1])), b.value);
        }
    }
}

// The bounds hold to their last value and refuse the next, with a sign or
// without, however many digits the number has, and whether or not it wraps
// to a value within the bound in 32 bits.
TEST(CppChecked, BoundsHoldToTheirLastValue) {
    ExpectBounds<" %L ", " {+ %L } ">({
        {"2147483647", true, 2147483647},
        {"+2147483647", true, 2147483647},
        {"-2147483648", true, -2147483648LL},
        {"2147483648", false, 0},
        {"+2147483648", false, 0},
        {"-2147483649", false, 0},
        {"-0000000002147483648", true, -2147483648LL},
        {"+00000000002147483647", true, 2147483647},
        {"-00000000002147483649", false, 0},
        {"4294967295", false, 0},   // -1 in 32 bits
        {"-4294967295", false, 0},  // 1 in 32 bits
        {"4294967296", false, 0},   // 0 in 32 bits
        {"-999999999", true, -999999999},
        {"+999999999", true, 999999999},
        {"99999999999", false, 0},
    });
    ExpectBounds<" %I ", " {+ %I } ">({
        {"32767", true, 32767},
        {"+32767", true, 32767},
        {"-32768", true, -32768},
        {"32768", false, 0},
        {"+32768", false, 0},
        {"-32769", false, 0},
        {"-00000000032768", true, -32768},
        {"65536", false, 0},   // 0 in 16 bits
        {"-65535", false, 0},  // 1 in 16 bits
        {"4294967296", false, 0},
    });
    ExpectBounds<" %D ", " {+ %D } ">({
        {"32767", true, 32767},
        {"32768", false, 0},
        {"000000000032767", true, 32767},
        {"65536", false, 0},
        {"4294967296", false, 0},
    });
    ExpectBounds<" %H ", " {+ %H } ">({
        {"FFFF", true, 65535},
        {"0000000000FFFF", true, 65535},
        {"10000", false, 0},
        {"100000000", false, 0},  // 0 in 32 bits
    });
    ExpectBounds<" %O ", " {+ %O } ">({
        {"177777", true, 65535},    // the last
        {"200000", false, 0},       // the next
        {"40000000000", false, 0},  // 0 in 32 bits
    });
}

// Checked by default, at run time and at compile time alike: a value that
// its type cannot hold, or a text longer than its field, fails the match
// at the value's first column; a later alternative may still take it; the
// C rules give the C library's wrapped and cut values.
TEST(CppChecked, ValuesAreTrueOrAnError) {
    using klv::Errc;
    EXPECT_EQ(klv::scan<" %L ">("3000000000").error(), (klv::Error{Errc::value_out_of_range, 0}));
    EXPECT_EQ(klv::scan<"%4T">("abcdefgh").error(), (klv::Error{Errc::truncated, 0}));
    EXPECT_EQ(std::get<0>(klv::scan<" %F ">("3.14159").values()), 3.14159f);
    EXPECT_EQ(std::get<0>(klv::scan<" %I ">(" -32768").values()), -32768);
    EXPECT_EQ(klv::scan<" %I ">(" 40000").error(), (klv::Error{Errc::value_out_of_range, 1}));
    EXPECT_EQ(std::get<0>(klv::scan<" %H ">("FFFF").values()), 65535);
    EXPECT_EQ(std::get<0>(klv::scan<" %L ", klv::Rules::c>("3000000000").values()), -1294967296);
    const auto cut = klv::scan<"%4T|", klv::Rules::c>("abcdefgh");  // a text views its match
    EXPECT_EQ(std::get<0>(cut.values()), "abc");

    const auto t = klv::Template::Make(" N %8N , {+ %D | %L } ");
    const auto c = klv::Template::Make(" N %8N , {+ %D | %L } ", klv::Rules::c);
    ASSERT_TRUE(t && c);
    struct Case {
        const char *in;
        klv::Error checked;  // the error, or none with the alternative taken
        int16_t alternative;
    };
    const Case cases[] = {
        {"n abc, 7", {}, 1},
        {"n abc, 40000", {}, 2},  // the long takes it
        {"n abc, 3000000000", {Errc::value_out_of_range, 7}, 0},
        {"n abcdefghi, 7", {Errc::truncated, 2}, 0},
        {"n abc, 40000 x", {Errc::no_match, 13}, 0},  // the long got further
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.in);
        const auto m = t->match(k.in);
        EXPECT_EQ(m.error().code, k.checked.code);
        if (!m) {
            EXPECT_EQ(m.error(), k.checked);
        } else {
            const klv::Field word{klv::Kind::choice, '+', 1, 8, 2};
            EXPECT_EQ(std::get<int16_t>(m.get(word)), k.alternative);
        }
        EXPECT_NE(c->match(k.in).error().code, Errc::value_out_of_range);
    }
}

// A refused value that an optional group gives up is an error, not a
// shorter match, when the match stops short of it, compiled and at run
// time; under the C rules it is the C library's wrapped value.
TEST(CppChecked, AGroupDoesNotHideARefusal) {
    using klv::Errc;
    const klv::Error range{Errc::value_out_of_range, 1};
    EXPECT_EQ(klv::scan<" [%D] |">(" 40000").error(), range);
    EXPECT_EQ(klv::Template::Make(" [%D] |")->match(" 40000").error(), range);
    const auto opt = klv::scan<" {+ W=%D | H=%D } |">("w=40000");
    EXPECT_EQ(opt.error(), (klv::Error{Errc::value_out_of_range, 2}));
    EXPECT_EQ(std::get<0>(klv::scan<" [%D] |">(" 400").values()), 400);
    EXPECT_EQ(std::get<0>(klv::scan<" [%D] |", klv::Rules::c>(" 40000").values()), -25536);
}

}  // namespace
