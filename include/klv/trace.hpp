// klv/trace.hpp - the steps of one match, for a person who debugs a
// template: klv::trace over KLVTrace, and each step as a line
// (KLVTraceText).
#ifndef KLV_TRACE_HPP
#define KLV_TRACE_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "klv/detail/input.hpp"
#include "klv/error.hpp"
#include "klv/match.hpp"
#include "klv/template.hpp"
#include "klvlib.h"

namespace klv {

class Trace;

// Traces the match of `in` against `t` (its rules, the case `c`), as
// t.match(in, c) matches it: the steps go into `out`, as many as fit.
template <std::size_t T, std::size_t V>
Trace trace(const BasicTemplate<T, V> &t, std::string_view in, std::span<KLV_Step_Str> out,
            Case c = Case::any) noexcept;

// The steps of one match of a template on an input, in the order taken,
// as many as the caller's span holds.  It refers to the template and the
// input it was made from, which must outlive it.  Nothing allocates.
class Trace {
  public:
    // The steps kept: the first ones (the last of a full span is the work
    // limit's, when it struck).
    std::span<const KLV_Step_Str> steps() const noexcept { return steps_; }
    // All the steps the match took; lost() of them did not fit.
    std::size_t count() const noexcept { return count_; }
    std::size_t lost() const noexcept { return count_ - steps_.size(); }
    // Where the match failed (0 when the work limit struck); -1 after a
    // match.
    int16_t column() const noexcept { return column_; }
    // Errc::none, or why nothing was traced: an input that holds a NUL
    // (input_nul), or a layout limit broken on it (layout_range).
    Error error() const noexcept { return error_; }

    // One step as a line, indented by its depth, in `out`: a view of its
    // characters (NUL-terminated there; cut, ending with "...", when it
    // does not fit).
    std::string_view line(const KLV_Step_Str &step, std::span<char> out) const noexcept {
        if (out.empty()) return {};
        const auto size = static_cast<int16_t>(out.size() > INT16_MAX ? INT16_MAX : out.size());
        // The input is read only where the step says it took; a step that
        // says more than the input holds is shown without it.
        const bool inside =
            step.From >= 0 && step.Took >= 0 &&
            static_cast<std::size_t>(step.From) + static_cast<std::size_t>(step.Took) <= in_.size();
        const int16_t n =
            KLVTraceText(tem_, inside ? in_.data() : nullptr, &step, out.data(), size);
        return {out.data(), static_cast<std::size_t>(n)};
    }

  private:
    template <std::size_t T, std::size_t V>
    friend Trace trace(const BasicTemplate<T, V> &t, std::string_view in,
                       std::span<KLV_Step_Str> out, Case c) noexcept;
    Trace(const char *tem, std::string_view in) noexcept : tem_(tem), in_(in) {}

    const char *tem_;
    std::string_view in_;
    std::span<const KLV_Step_Str> steps_{};
    std::size_t count_ = 0;
    int16_t column_ = 0;
    Error error_{};
};

template <std::size_t T, std::size_t V>
Trace trace(const BasicTemplate<T, V> &t, std::string_view in, std::span<KLV_Step_Str> out,
            Case c) noexcept {
    Trace r(t.text().data(), in);
    const auto options =
        static_cast<int16_t>(detail::Options(t.rules()) | (c == Case::exact ? KLV_EXACT : 0));
    const auto room = static_cast<int32_t>(out.size() > INT32_MAX ? INT32_MAX : out.size());
    bool broken = false;
    r.error_ = detail::WithView(in, [&](const char *line) {
        std::array<unsigned char, V == 0 ? 1 : V> values;
        const int32_t n = KLVTrace(t.text().data(), options, values.data(), t.size(), out.data(),
                                   room, &r.column_, line);
        broken = n < 0;
        r.count_ = broken ? 0 : static_cast<std::size_t>(n);
        r.steps_ = out.first(r.count_ < out.size() ? r.count_ : out.size());
    });
    if (broken) r.error_ = Error{Errc::layout_range, 0};
    if (r.error_.code != Errc::none) r.column_ = r.error_.column;
    return r;
}

}  // namespace klv

#endif  // KLV_TRACE_HPP
