// klv/explain.hpp - why a match failed or a switch was refused
// (klv::Explanation, klv::SwitchExplanation): what would have been taken
// where it went wrong, as data and as one line, and the keyword that a
// misspelt word may mean.
//
//   auto m = klv::scan<" {+ E{/RRORS} | I{/NPUT} } ">(line);
//   if (!m) std::puts(m.explain().text().data());  // expected ERRORS (at least E), ...
//
// An explanation is made only when asked, after a failure: the template is
// walked once more on the same input (KLVExplain, KLVExplainCmd).  Nothing
// here runs while a template matches, so a match costs the same whether or
// not anyone ever asks.  Nothing is allocated: the object holds its things
// and its text.
#ifndef KLV_EXPLAIN_HPP
#define KLV_EXPLAIN_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "klvlib.h"

namespace klv {

namespace detail {
struct ExplainAccess;
}  // namespace detail

// What would have been taken where a match, or a command line, went wrong.
// Thing is KLV_Expect_Str for a template (klv::Explanation), with TemCol
// a column of the template, or KLV_CmdExpect_Str for a switch
// (klv::SwitchExplanation), which also names the switch record and value
// form of the template it comes from.
template <class Thing>
class BasicExplanation {
  public:
    // The characters of text() that are kept; a longer line ends with "...".
    static constexpr std::size_t kTextRoom = 512;

    // Nothing to say: the match succeeded, the input was refused before it
    // was matched (a NUL in it), or the report was not of an unknown switch
    // name or value.
    bool empty() const noexcept { return count_ == 0; }
    explicit operator bool() const noexcept { return !empty(); }
    // The input column where the things were expected (for a switch, the
    // column of the line shown); -1 when there is nothing to say.
    int16_t column() const noexcept { return column_; }
    // The things, in the order of the template (of the switch tables), each
    // once; at most KLV_EXPECT_MAX.  A match stopped by the work limit has
    // one, KLV_EXP_WORK.
    std::span<const Thing> expected() const noexcept { return {things_.data(), count_}; }
    // The things as one line, the library's words: for a template what
    // KLVExplainText writes ("expected ERRORS (at least E), a blank or the
    // end of the input"); for a switch what KLVExplainCmd writes, which ends
    // with its "did you mean" ("...; did you mean WIDTH?").  Followed by a
    // NUL; empty when there is nothing to say.
    std::string_view text() const noexcept { return {text_.data(), text_length_}; }
    // The keyword that the word where it went wrong was likely meant to be,
    // whole as its template writes it ("ERRORS", "WIDTH", "LIST"): at most 2
    // letters inserted, deleted, changed or swapped, case aside, and fewer
    // than half its letters or the word's; empty when there is none.
    std::string_view did_you_mean() const noexcept { return mean_.data(); }
    // That keyword's index in expected(), or -1.
    int meant() const noexcept { return meant_; }

  private:
    friend struct detail::ExplainAccess;

    std::array<Thing, KLV_EXPECT_MAX> things_{};
    std::size_t count_ = 0;
    int16_t column_ = -1;
    int meant_ = -1;
    std::size_t text_length_ = 0;
    std::array<char, kTextRoom> text_{};
    std::array<char, 40> mean_{};  // a keyword of at most 32 letters and a NUL
};

using Explanation = BasicExplanation<KLV_Expect_Str>;
using SwitchExplanation = BasicExplanation<KLV_CmdExpect_Str>;

namespace detail {

// Makes the explanations: the matches, ranges, templates and parse
// results that give them call these.
struct ExplainAccess {
    // Why the match of `tem` on the NUL-terminated `in` failed, walked with
    // `options` (KLV_CHECKED, KLV_EXACT) in the value buffer `values` of
    // `room` bytes.
    static Explanation Template(const char *tem, int16_t options, unsigned char *values,
                                std::size_t room, const char *in) noexcept {
        Explanation e;
        int16_t col = 0;
        const int16_t n = KLVExplain(tem, options, values, static_cast<int16_t>(room),
                                     e.things_.data(), KLV_EXPECT_MAX, &col, in);
        if (n <= 0) return e;
        e.count_ = static_cast<std::size_t>(n);
        e.column_ = col;
        e.text_length_ = static_cast<std::size_t>(KLVExplainText(
            tem, e.things_.data(), n, e.text_.data(), static_cast<int16_t>(e.text_.size())));
        e.meant_ = KLVExplainMean(tem, e.things_.data(), n, col, in);
        if (e.meant_ >= 0) Whole(tem, e.things_[static_cast<std::size_t>(e.meant_)], e.mean_);
        return e;
    }

    // Why switch name or value was refused at `column` of the
    // NUL-terminated `line`, with the switch records of the parse.
    static SwitchExplanation Switch(const char *line, int16_t column,
                                    std::span<const KLV_SwchDet_Str> switches,
                                    int16_t options) noexcept {
        SwitchExplanation e;
        int16_t at = -1;
        int16_t mean = -1;
        const int16_t n = KLVExplainCmd(line, column, static_cast<int16_t>(switches.size()),
                                        switches.data(), options, e.things_.data(),
                                        KLV_EXPECT_MAX, &at, &mean, e.text_.data(),
                                        static_cast<int16_t>(e.text_.size()));
        if (n <= 0) return e;
        e.count_ = static_cast<std::size_t>(n);
        e.column_ = at;
        e.text_length_ = std::string_view(e.text_.data()).size();
        e.meant_ = mean;
        if (mean >= 0) {
            const KLV_CmdExpect_Str &t = e.things_[static_cast<std::size_t>(mean)];
            const KLV_SwchDet_Str &s = switches[static_cast<std::size_t>(t.Switch)];
            Whole(t.Value < 0 ? s.Name : s.Valu[t.Value].Template, t.Thing, e.mean_);
        }
        return e;
    }

  private:
    // The keyword `k` of `tem` whole, as the template writes it.
    template <std::size_t N>
    static void Whole(const char *tem, KLV_Expect_Str k, std::array<char, N> &out) noexcept {
        k.Typed = 0;
        KLVCompleteText(tem, &k, out.data(), static_cast<int16_t>(out.size()));
    }
};

}  // namespace detail

}  // namespace klv

#endif  // KLV_EXPLAIN_HPP
