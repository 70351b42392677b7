// cmdline/explain.cpp - why a switch name or value was refused: what the
// switch tables would have taken there, with a "did you mean" for a word
// near a keyword.  Nothing here runs while a line is parsed: only a report
// that asks for it (KLV_EXPLAIN), or a caller of KLVExplainCmd, walks the
// templates once more.
#include "cmdline/explain.h"

#include <array>
#include <cstring>
#include <string_view>

#include "klv/detail/chars.hpp"
#include "template/describe.h"
#include "template/explain.h"

namespace klv::cmd {

namespace {

namespace kd = klv::detail;
using klv::walk::Line;

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The most characters of the line quoted after "after".
constexpr std::size_t kQuoted = 32;

// One template of the tables: the switch, the value form (-1: the name),
// its text and the buffer its layout must fit.
struct Source {
    int16_t sw;
    int16_t value;
    const char *tem;
    int16_t bufsize;
};

// Calls f on every template that is explained: the names of all the
// switches, or the value forms of switch `sw`.
template <typename F>
void EachSource(std::span<const KLV_SwchDet_Str> switches, int sw, F f) {
    if (sw == kNames) {
        for (std::size_t i = 0; i < switches.size(); ++i)
            if (switches[i].Name != nullptr)
                f(Source{static_cast<int16_t>(i), -1, switches[i].Name, kNameBuffer});
        return;
    }
    if (sw < 0 || static_cast<std::size_t>(sw) >= switches.size()) return;
    const KLV_SwchDet_Str &s = switches[static_cast<std::size_t>(sw)];
    for (int16_t j = 0; s.Valu != nullptr && j < s.ValuCnt; ++j)
        if (s.Valu[j].Template != nullptr)
            f(Source{static_cast<int16_t>(sw), j, s.Valu[j].Template, kValueBuffer});
}

const char *TemplateOf(std::span<const KLV_SwchDet_Str> switches, const KLV_CmdExpect_Str &e) {
    const KLV_SwchDet_Str &s = switches[static_cast<std::size_t>(e.Switch)];
    return e.Value < 0 ? s.Name : s.Valu[e.Value].Template;
}

// A thing as the line says it, to tell one from another across templates.
using Said = std::array<char, 80>;
Said Say(const char *tem, const KLV_Expect_Str &e) {
    Said said{};
    Line line(said.data(), static_cast<int16_t>(said.size()));
    klv::walk::PutThing(line, tem, e);
    line.Finish();
    return said;
}

// The things gathered from every template, each once as the line says it,
// blanks and the end of the input aside (the driver reads those itself).
class Gathered {
  public:
    void Add(const Source &src, const KLV_Expect_Str &e) {
        if (e.Kind == KLV_EXP_BLANK || e.Kind == KLV_EXP_END || e.Kind == KLV_EXP_WORK) return;
        const Said said = Say(src.tem, e);
        for (std::size_t i = 0; i < count_; ++i)
            if (said_[i] == said) return;
        if (count_ == things_.size()) return;
        said_[count_] = said;
        things_[count_++] = {e, src.sw, src.value};
    }
    int16_t Count() const { return static_cast<int16_t>(count_); }
    const KLV_CmdExpect_Str &operator[](std::size_t i) const { return things_[i]; }

  private:
    std::array<KLV_CmdExpect_Str, KLV_EXPECT_MAX> things_{};
    std::array<Said, KLV_EXPECT_MAX> said_{};
    std::size_t count_ = 0;
};

}  // namespace

Why ExplainAt(const char *line, int16_t column, std::span<const KLV_SwchDet_Str> switches, int sw,
              int16_t options, KLV_CmdExpect_Str *exp, int16_t room, char *text, int16_t size) {
    Why why;
    why.at = column;
    if (text != nullptr && size > 0) text[0] = '\0';
    options = static_cast<int16_t>(options & KLV_CHECKED);
    const char *in = line + column;
    // The word at the column: its letters after any blanks.
    int32_t begin = 0;
    while (Blank(in[begin])) ++begin;
    int32_t end = begin;
    while (kd::IsLetter(in[end]) && end - begin <= kd::kWordLetters) ++end;

    std::array<unsigned char, kNameBuffer> scratch{};
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things{};
    // How far each template got on the text at the column.
    int32_t furthest = -1;
    EachSource(switches, sw, [&](const Source &src) {
        int16_t col = -1;
        const int16_t n = KLVExplain(src.tem, options, scratch.data(), src.bufsize, things.data(),
                                     KLV_EXPECT_MAX, &col, in);
        if (n > 0 && things[0].Kind != KLV_EXP_WORK && col > furthest) furthest = col;
    });

    Gathered found;
    // A template took the whole word and more: what the furthest expected
    // there.  Else what each expected where the word begins.
    const bool further = furthest > begin && furthest >= end;
    if (further) {
        EachSource(switches, sw, [&](const Source &src) {
            int16_t col = -1;
            const int16_t n = KLVExplain(src.tem, options, scratch.data(), src.bufsize,
                                         things.data(), KLV_EXPECT_MAX, &col, in);
            if (col != furthest) return;
            for (int16_t i = 0; i < n; ++i) found.Add(src, things[static_cast<std::size_t>(i)]);
        });
        why.at = static_cast<int16_t>(column + furthest);
    } else {
        EachSource(switches, sw, [&](const Source &src) {
            const int16_t n = KLVComplete(src.tem, options, scratch.data(), src.bufsize,
                                          things.data(), KLV_EXPECT_MAX, "");
            for (int16_t i = 0; i < n; ++i) found.Add(src, things[static_cast<std::size_t>(i)]);
        });
        why.at = static_cast<int16_t>(column + begin);
        // The keyword nearest to the word, the first of the nearest.
        const std::string_view word(in + begin, static_cast<std::size_t>(end - begin));
        int nearest = 3;
        for (int16_t i = 0; i < found.Count(); ++i) {
            const KLV_CmdExpect_Str &e = found[static_cast<std::size_t>(i)];
            if (e.Thing.Kind != KLV_EXP_KEYWORD) continue;
            const kd::Letters l =
                klv::walk::KeywordLetters(TemplateOf(switches, e), e.Thing.TemCol, e.Thing.Least);
            if (l.cut) continue;
            const int d =
                klv::walk::Nearness(word, {l.text.data(), static_cast<std::size_t>(l.length)});
            if (d > 0 && d < nearest) {
                nearest = d;
                why.mean = i;
            }
        }
    }
    why.count = found.Count();
    for (int16_t i = 0; exp != nullptr && i < why.count && i < room; ++i)
        exp[i] = found[static_cast<std::size_t>(i)];
    if (text == nullptr || size <= 0 || why.count == 0) return why;

    Line out(text, size);
    out.Put("expected ");
    for (int16_t i = 0; i < why.count; ++i) {
        if (i > 0) out.Put(i + 1 == why.count ? " or " : ", ");
        const KLV_CmdExpect_Str &e = found[static_cast<std::size_t>(i)];
        klv::walk::PutThing(out, TemplateOf(switches, e), e.Thing);
    }
    if (further) {
        const std::string_view taken(in + begin, static_cast<std::size_t>(furthest - begin));
        const char quote = taken.find('"') == std::string_view::npos ? '"' : '\'';
        out.Put(" after ");
        out.Put(quote);
        out.Put(taken.substr(0, kQuoted));
        if (taken.size() > kQuoted) out.Put("...");
        out.Put(quote);
    }
    if (why.mean >= 0) {
        const KLV_CmdExpect_Str &e = found[static_cast<std::size_t>(why.mean)];
        const kd::Letters l =
            klv::walk::KeywordLetters(TemplateOf(switches, e), e.Thing.TemCol, e.Thing.Least);
        out.Put("; did you mean ");
        if (sw == kNames) out.Put('/');
        out.Put({l.text.data(), static_cast<std::size_t>(l.length)});
        out.Put('?');
    }
    const int16_t length = out.Finish();
    // One line, whatever the templates hold: a control character that one
    // of them writes shows as "?".
    for (int16_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) text[i] = '?';
    return why;
}

}  // namespace klv::cmd

namespace {

// The switch whose value is read at `column`: the first whose name takes
// the text after the last "/" before it, when a ":" or "=" follows the
// name; kNames when only blanks stand between that "/" and the column; -2
// when the column is at neither.
int ContextOf(const char *line, int16_t column, std::span<const KLV_SwchDet_Str> switches) {
    constexpr int kNeither = -2;
    const std::string_view before(line, static_cast<std::size_t>(column));
    const std::size_t slash = before.rfind('/');
    if (slash == std::string_view::npos) return kNeither;
    const std::string_view between = before.substr(slash + 1);
    if (between.find_first_not_of(" \t") == std::string_view::npos) return klv::cmd::kNames;
    std::array<unsigned char, klv::cmd::kNameBuffer> scratch{};
    for (std::size_t i = 0; i < switches.size(); ++i) {
        if (switches[i].Name == nullptr) continue;
        const int16_t n = KLVScanBuf(switches[i].Name, 0, scratch.data(), klv::cmd::kNameBuffer,
                                     nullptr, line + slash + 1);
        if (n < 0) continue;
        std::size_t after = slash + 1 + static_cast<std::size_t>(n);
        while (after < before.size() && (before[after] == ' ' || before[after] == '\t')) ++after;
        const bool value = after < before.size() && (before[after] == ':' || before[after] == '=');
        return value ? static_cast<int>(i) : kNeither;
    }
    return kNeither;
}

}  // namespace

extern "C" {

int16_t KLVExplainCmd(const char *line, int16_t column, int16_t nswitches,
                      const KLV_SwchDet_Str *switches, int16_t options, KLV_CmdExpect_Str *exp,
                      int16_t room, int16_t *at, int16_t *mean, char *text, int16_t size) {
    if (at != nullptr) *at = column;
    if (mean != nullptr) *mean = -1;
    if (text != nullptr && size > 0) text[0] = '\0';
    if (line == nullptr || column < 0 || std::strlen(line) < static_cast<std::size_t>(column))
        return 0;
    std::span<const KLV_SwchDet_Str> sw;
    if (nswitches >= 1 && switches != nullptr) sw = {switches, static_cast<std::size_t>(nswitches)};
    const int context = ContextOf(line, column, sw);
    if (context < klv::cmd::kNames) return 0;
    const klv::cmd::Why why =
        klv::cmd::ExplainAt(line, column, sw, context, options, exp, room, text, size);
    if (at != nullptr) *at = why.at;
    if (mean != nullptr) *mean = why.mean;
    return why.count;
}

}  // extern "C"
