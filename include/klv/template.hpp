// klv/template.hpp - templates made from text at run time (klv::Template).
#ifndef KLV_TEMPLATE_HPP
#define KLV_TEMPLATE_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "klv/detail/check.hpp"
#include "klv/detail/fields.hpp"
#include "klv/detail/input.hpp"
#include "klv/detail/program.hpp"
#include "klv/error.hpp"
#include "klv/match.hpp"

namespace klv {

// A template made from text at run time, compiled into storage inside the
// object.  klv::Template takes templates of up to kTemplateRoom - 1 = 255
// characters whose layout needs at most kValueRoom = 1024 bytes;
// BasicTemplate<T, V> takes up to T - 1 characters and V bytes.  A longer
// template is refused with Errc::too_large, and so is one whose layout
// needs more; nothing allocates.
inline constexpr std::size_t kTemplateRoom = 256;
inline constexpr std::size_t kValueRoom = 1024;

template <std::size_t TemplateRoom, std::size_t ValueRoom>
class BasicTemplate {
    static_assert(TemplateRoom >= 1 && ValueRoom <= 32767, "a layout has at most 32767 bytes");
    // A template of n characters has at most n items before its end, and
    // its end one record for each level open there (at most 64 groups
    // and the template itself).
    static constexpr uint32_t kProgramRoom =
        detail::ProgramBytes(TemplateRoom + detail::kMaxGroupDepth);

  public:
    using Match = klv::Match<RunTime<ValueRoom>>;

    // The template of `text`, or why it cannot be used (the column is the
    // template column where the fault was found), following `rules`.
    static Expected<BasicTemplate> Make(std::string_view text,
                                        Rules rules = Rules::checked) noexcept {
        if (text.size() >= TemplateRoom)
            return Error{Errc::too_large, static_cast<int16_t>(TemplateRoom - 1)};
        if (const void *nul = std::memchr(text.data(), '\0', text.size()); nul != nullptr)
            return Error{Errc::malformed,
                         static_cast<int16_t>(static_cast<const char *>(nul) - text.data())};
        BasicTemplate t;
        t.rules_ = rules;
        std::memcpy(t.text_.data(), text.data(), text.size());
        t.text_[text.size()] = '\0';
        const detail::Compiled c = detail::Compile(t.text_.data(), t.program_.data(), kProgramRoom,
                                                   detail::Options(rules));
        if (c.fault != detail::Fault::kNone)
            return Error{detail::Reason(t.text_.data(), c), static_cast<int16_t>(c.column)};
        if (rules == Rules::checked) {
            // "%x" or "%s": a slip for a conversion, refused where the C
            // rules take it as a letter or a slot of no character.
            if (const Error e = detail::StrictFault(t.text_.data()); e.code != Errc::none) return e;
        }
        if (static_cast<std::size_t>(c.size) > ValueRoom) return Error{Errc::too_large, 0};
        return t;
    }

    std::string_view text() const noexcept { return text_.data(); }
    Rules rules() const noexcept { return rules_; }
    // Bytes of the layout.
    int16_t size() const noexcept { return detail::LayoutSize(program_.data()); }
    // The compiled program (the format of klv/program.hpp).
    std::span<const unsigned char> program() const noexcept {
        return {program_.data(), detail::Get32(program_.data() + detail::kHdrBytes)};
    }

    // The fields of the layout, in template order: as many as fit into
    // `out` are stored there; the result is how many there are.
    std::size_t fields(std::span<Field> out) const noexcept {
        std::size_t n = 0;
        detail::ForEachField(program_.data(), [&](const Field &f) {
            if (n < out.size()) out[n] = f;
            ++n;
        });
        return n;
    }
    // Calls f(const Field &) for every field, in template order.
    template <class F>
    void for_each_field(F &&f) const {
        detail::ForEachField(program_.data(), f);
    }

    // Matches `in`: a view of any length (copied with a NUL after it, as
    // far as the match may read it, see klv/detail/input.hpp), a C string or
    // a std::string (matched where they lie; not a temporary one).
    Match match(std::string_view in, Case c = Case::any) const noexcept {
        return detail::MatchViewProgram<RunTime<ValueRoom>>(in, Size(), program_.data(), c,
                                                            Size());
    }
    Match match(const char *in, Case c = Case::any) const noexcept {
        return detail::MatchCString<RunTime<ValueRoom>>(in, Size(), Runner(c));
    }
    template <detail::TerminatedString S>
    Match match(const S &in, Case c = Case::any) const noexcept {
        return detail::MatchTerminated<RunTime<ValueRoom>>(in.c_str(), in.size(), Size(),
                                                           Runner(c));
    }
    // A temporary string: rest() would view freed memory.
    template <detail::TerminatedString S>
        requires detail::Temporary<S>
    Match match(S &&in, Case c = Case::any) const = delete;  // the string dies first

    // Why `m`, a match of this template, failed: what would have been
    // taken where it went wrong, and the keyword a misspelt word may mean
    // (klv/explain.hpp), the template walked once more on the same input
    // in the case `c` the match was made with; only when asked.  Empty
    // after a match, or when the input was refused.  The input must still
    // be there, as for m.rest().
    Explanation explain(const Match &m, Case c = Case::any) const noexcept {
        std::array<unsigned char, ValueRoom> values;
        return detail::MatchAccess::Explain(m, text_.data(), detail::Options(rules_),
                                            values.data(), values.size(), c);
    }

  private:
    BasicTemplate() = default;
    std::size_t Size() const noexcept { return static_cast<std::size_t>(size()); }
    // Runs the program on a NUL-terminated line into a match.
    auto Runner(Case c) const noexcept {
        return [this, c](Match &m, const char *line) {
            int16_t col = 0;
            const int16_t r = detail::RunProgram(program_.data(), c, detail::MatchAccess::Values(m),
                                                 Size(), &col, line);
            detail::MatchAccess::Finish(m, r, col);
        };
    }
    Rules rules_ = Rules::checked;
    std::array<char, TemplateRoom> text_{};
    std::array<unsigned char, kProgramRoom> program_{};
};

using Template = BasicTemplate<kTemplateRoom, kValueRoom>;

}  // namespace klv

#endif  // KLV_TEMPLATE_HPP
