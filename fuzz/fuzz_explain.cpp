// fuzz_explain.cpp - what KLVExplain says a failed match expected, checked
// against the matcher itself.
//
// Input: one mode byte (bit 0: letters only in the case written; bit 1:
// checked values), then a template made from the bytes up to the first
// NUL, each byte naming a piece of it (literals, blanks, keywords, groups
// of every kind, conversions), then an input from the bytes after, each
// naming a character of a small alphabet (the letters of the pieces,
// digits, signs, a comma, a blank).
//
// Promises checked, on every failed match that breaks no limit:
// - KLVExplain fails at the column KLVScanBuf reports (checked: the column
//   of the program KLVCompTemOpt compiles with KLV_CHECKED), names at
//   least one thing, and its line fits its buffer;
// - sound, on a template without conversions (a conversion before the
//   column may take what is put there): a literal or a blank that it
//   names, put at the failure column
//   in place of the rest of the input, takes the match further (it
//   matches, or fails at a later column); of a keyword it names, one of
//   the keyword's letters does;
// - complete, for single characters: on a template of literals, blanks
//   and groups only (no conversion, no abbreviation), a character that no
//   named literal covers (and no blank) put there fails at that very
//   column;
// - KLVExplainMean names one of the keywords named, or none;
// - KLVTrace ends where the match ends (its column; after a match, the
//   template's own steps take what the match took), its steps lie within
//   the input and are nested as they say, the work limit's strike comes
//   last, no step is written past the room, and every line is bounded;
// - the template check ends on every template with bounded lines, and
//   KLVComplete offers nothing for an input wrong before its end, and on
//   a template without conversions that closes its groups each literal or
//   blank it offers, put at the end, takes the match further.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "klvlib.h"

namespace {

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_explain: %s\n", what);
    __builtin_trap();
}

void Expect(bool ok, const char *what) {
    if (!ok) Fail(what);
}

// The pieces a template is made of; the first ones are those of the
// complete check's fragment.
constexpr std::array<std::string_view, 32> kPieces = {
    "A",       "B",       "a",       "x",   ",",         " ",   "{+",      "{*",
    "{#",      "[",       "|",       "}",   "]",         "{2*", "-",       "1",
    "L{/IST}", "LI{/NE}", "{/ab|c}", "%d",  "%i",        "%3N", "%D",      "%2T",
    "%C",      "%F",      "%H",      "%1+", "E{/RRORS}", "%%",  "{+A|AB}", "{#L{/IST}|L{/OG}}"};
constexpr std::size_t kPlainPieces = 16;  // literals, blanks and groups only
constexpr std::string_view kAlphabet = "ABaxLIST,-19 EROGNbc.";

constexpr std::size_t kMaxTem = 120;
constexpr std::size_t kMaxIn = 40;
constexpr int16_t kBuf = 4096;

struct Outcome {
    int16_t result;
    int16_t col;
};

// The match as every engine gives it: the walker, or the checked program.
Outcome Match(const std::string &tem, int16_t options, const std::string &in) {
    static std::array<unsigned char, kBuf> values;
    Outcome o{0, 0};
    if ((options & KLV_CHECKED) == 0) {
        o.result =
            KLVScanBuf(tem.c_str(), options & KLV_EXACT, values.data(), kBuf, &o.col, in.c_str());
        return o;
    }
    static std::array<unsigned char, 65536> prog;
    int32_t need = 0, col = 0;
    if (KLVCompTemOpt(tem.c_str(), KLV_CHECKED, prog.data(), prog.size(), &need, &col) < 0)
        return {-9, 0};
    o.result =
        KLVScanProg(prog.data(), options & KLV_EXACT, values.data(), kBuf, &o.col, in.c_str());
    return o;
}

// The match on `in` cut at `col` and given `text` there gets further.
bool GetsFurther(const std::string &tem, int16_t options, const std::string &in, int16_t col,
                 std::string_view text) {
    const std::string tried = in.substr(0, static_cast<std::size_t>(col)) + std::string(text);
    const Outcome o = Match(tem, options, tried);
    return o.result >= 0 || o.col > col;
}

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The characters of the keyword that starts at `at` of the template: its
// run of literals, then those of the abbreviation group that follows.
std::string KeywordLetters(const std::string &tem, std::size_t at) {
    std::string letters;
    int depth = 0;
    for (std::size_t i = at; i < tem.size(); ++i) {
        const char c = tem[i];
        if (c == '{') {
            ++depth;
            ++i;  // the kind
            continue;
        }
        if (c == '}') {
            if (--depth <= 0) break;
            continue;
        }
        if (c == ' ' || c == '|' || c == '%' || c == '[' || c == ']') {
            if (depth == 0) break;
            continue;
        }
        letters += c;
    }
    return letters;
}

// The steps of the match that gave `m`: where they end, what they took,
// how they nest, and their lines.
void CheckTrace(const std::string &tem, int16_t options, const std::string &in, Outcome m) {
    constexpr int32_t kRoom = 512;
    static std::array<unsigned char, kBuf> values;
    static std::array<KLV_Step_Str, kRoom + 1> steps;
    steps[kRoom].Kind = '#';
    int16_t col = -2;
    const int32_t n =
        KLVTrace(tem.c_str(), options, values.data(), kBuf, steps.data(), kRoom, &col, in.c_str());
    Expect(steps[kRoom].Kind == '#', "a step is written past the room");
    if (n < 0) return;  // a limit of the layout broken on this input
    const int32_t kept = n < kRoom ? n : kRoom;
    const bool struck = kept > 0 && steps[static_cast<std::size_t>(kept - 1)].Kind == KLV_STEP_WORK;
    if (struck) {
        Expect(col == 0 && m.result < 0, "a trace struck by the work limit ended elsewhere");
    } else {
        Expect(col == (m.result >= 0 ? -1 : m.col), "the trace's column is not the matcher's");
    }
    int32_t took = 0;
    int16_t depth = 0;
    const auto len = static_cast<int32_t>(in.size());
    for (int32_t k = 0; k < kept; ++k) {
        const KLV_Step_Str &st = steps[static_cast<std::size_t>(k)];
        Expect(st.Kind != KLV_STEP_WORK || k + 1 == kept, "the strike is not the last step");
        Expect(st.Depth >= 0 && st.Depth <= depth + 1, "a step nests deeper than one inside");
        Expect(st.From >= 0 && st.From <= len && st.Took >= KLV_STEP_STOPPED &&
                   (st.Took <= 0 || st.From + st.Took <= len),
               "a step lies outside the input");
        Expect(st.Took != KLV_STEP_STOPPED || struck, "a step stopped without a strike");
        if (st.Depth == 0 && st.Took > 0) took += st.Took;
        depth = st.Depth;
        std::array<char, 96> line{};
        line.back() = '#';
        const int16_t size = KLVTraceText(tem.c_str(), in.c_str(), &st, line.data(), 95);
        Expect(size >= 0 && size < 95 && line[static_cast<std::size_t>(size)] == '\0' &&
                   line.back() == '#',
               "a step's line is not bounded");
    }
    if (m.result >= 0 && n <= kRoom) Expect(took == m.result, "the steps take what the match took");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const int16_t options = static_cast<int16_t>(((data[0] & 1) != 0 ? KLV_EXACT : 0) |
                                                 ((data[0] & 2) != 0 ? KLV_CHECKED : 0));
    std::string tem, in;
    bool plain = true, valueless = true;
    int open = 0;  // groups the pieces leave open (the end of the template closes them)
    std::size_t i = 1;
    for (; i < size && data[i] != 0 && tem.size() < kMaxTem; ++i) {
        const std::size_t piece = data[i] % kPieces.size();
        plain = plain && piece < kPlainPieces;
        const std::string_view p = kPieces[piece];
        valueless = valueless && (p.find('%') == std::string_view::npos || p == "%%");
        if (p == "{+" || p == "{*" || p == "{#" || p == "[" || p == "{2*") ++open;
        if ((p == "}" || p == "]") && open > 0) --open;
        tem += p;
    }
    for (++i; i < size && in.size() < kMaxIn; ++i) in += kAlphabet[data[i] % kAlphabet.size()];

    // The template check ends on any template, and its lines are bounded.
    std::array<KLV_Lint_Str, KLV_LINT_MAX> found{};
    const int16_t nfound = KLVLintTem(tem.c_str(), found.data(), KLV_LINT_MAX);
    Expect(nfound >= 0, "the template check counts below 0");
    for (int16_t k = 0; k < nfound && k < KLV_LINT_MAX; ++k) {
        std::array<char, 64> text{};
        text.back() = '#';
        const int16_t len =
            KLVLintText(tem.c_str(), &found[static_cast<std::size_t>(k)], text.data(), 63);
        Expect(len >= 0 && len < 63 && text.back() == '#', "a finding's line is not bounded");
    }

    if (KLVTemSize(tem.c_str()) < 0 || KLVTemSize(tem.c_str()) > kBuf) return 0;
    const Outcome m = Match(tem, options, in);
    if (m.result == -9) return 0;

    static std::array<unsigned char, kBuf> values;
    // What may come at the input's end: nothing when it went wrong before.
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> next{};
    const int16_t nnext = KLVComplete(tem.c_str(), options, values.data(), kBuf, next.data(),
                                      KLV_EXPECT_MAX, in.c_str());
    if (m.result < 0 && m.col < static_cast<int16_t>(in.size()))
        Expect(nnext == -1, "an input wrong before its end is completed");
    // What it offers at the end, put there, takes the match further; on
    // a template that closes its groups (where the template's end closes
    // a counted group, that end stops the match inside the repetition
    // after the one that met it, whatever this one took).
    const auto end = static_cast<int16_t>(in.size());
    for (int16_t k = 0; valueless && open == 0 && k < nnext && k < KLV_EXPECT_MAX; ++k) {
        std::array<char, 64> add{};
        if (KLVCompleteText(tem.c_str(), &next[static_cast<std::size_t>(k)], add.data(), 64) > 0 &&
            next[static_cast<std::size_t>(k)].Kind != KLV_EXP_KEYWORD)
            Expect(GetsFurther(tem, options, in, end, add.data()),
                   "what it offers at the end does not get further");
    }
    CheckTrace(tem, options, in, m);
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things{};
    int16_t col = -2;
    const int16_t n = KLVExplain(tem.c_str(), options, values.data(), kBuf, things.data(),
                                 KLV_EXPECT_MAX, &col, in.c_str());
    if (m.result >= 0) {
        Expect(n == 0 && col == -1, "a match that succeeds is explained");
        return 0;
    }
    if (n < 0 || (n == 1 && things[0].Kind == KLV_EXP_WORK)) return 0;  // a limit broken
    Expect(col == m.col, "the explained column is not the matcher's");
    Expect(n >= 1, "a failed match is explained by nothing");

    std::array<char, 96> line{};
    line.back() = '#';
    const int16_t len = KLVExplainText(tem.c_str(), things.data(), n, line.data(), 95);
    Expect(
        len >= 0 && len < 95 && line[static_cast<std::size_t>(len)] == '\0' && line.back() == '#',
        "the explanation's line is not bounded");
    // The keyword a misspelt word may mean is one of the keywords named.
    const int16_t mean = KLVExplainMean(tem.c_str(), things.data(), n, col, in.c_str());
    Expect(mean == -1 || (mean >= 0 && mean < n &&
                          things[static_cast<std::size_t>(mean)].Kind == KLV_EXP_KEYWORD),
           "the did-you-mean is not a keyword named");

    // Sound: each thing named, supplied at the column, gets further; on
    // a template without conversions, as one before the column may take
    // what is supplied ("%3NB" on "AAx": the name takes a B).
    if (!valueless) return 0;
    const bool exact = (options & KLV_EXACT) != 0;
    std::string covered;
    for (int16_t k = 0; k < n && k < KLV_EXPECT_MAX; ++k) {
        const KLV_Expect_Str &e = things[static_cast<std::size_t>(k)];
        switch (e.Kind) {
            case KLV_EXP_LITERAL:
                covered += e.Code;
                Expect(GetsFurther(tem, options, in, col, std::string_view(&e.Code, 1)),
                       "a literal it names does not get further");
                break;
            case KLV_EXP_BLANK:
                Expect(GetsFurther(tem, options, in, col, " "),
                       "a blank it names does not get further");
                break;
            case KLV_EXP_KEYWORD: {
                const std::string letters = KeywordLetters(tem, static_cast<std::size_t>(e.TemCol));
                bool further = false;
                for (char c : letters)
                    further = further || GetsFurther(tem, options, in, col, std::string(1, c));
                Expect(further, "no letter of a keyword it names gets further");
                break;
            }
            default:
                break;
        }
    }

    // Complete for single characters, where nothing reads past what it
    // takes.
    if (!plain) return 0;
    for (char c : kAlphabet) {
        if (c == ' ') continue;
        bool named = false;
        for (char d : covered) named = named || (exact ? c == d : Fold(c) == Fold(d));
        if (named) continue;
        const std::string tried = in.substr(0, static_cast<std::size_t>(col)) + c;
        const Outcome o = Match(tem, options, tried);
        Expect(o.result < 0 && o.col == col, "a character it does not name continues the match");
    }
    return 0;
}
