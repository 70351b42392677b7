// klv/detail/check.hpp - why a template is refused, at run time and while
// the program compiles.
#ifndef KLV_DETAIL_CHECK_HPP
#define KLV_DETAIL_CHECK_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "klv/detail/fields.hpp"
#include "klv/detail/program.hpp"
#include "klv/error.hpp"

namespace klv {

namespace detail {

// ---- why a template is refused

// The reason for a fault of the compiler, told from the item at its column.
constexpr Errc Reason(const char *tem, const Compiled &c) {
    switch (c.fault) {
        case Fault::kNone:
            return Errc::none;
        case Fault::kOutside:
            return Errc::layout_range;
        case Fault::kTooDeep:
            return Errc::nesting;
        case Fault::kNoRoom:
            return Errc::too_large;
        case Fault::kMalformed:
            break;
    }
    KLV_Item_Str item{};
    ReadItem(tem + c.column, item);
    if (item.Code == '\0') return Errc::unfinished_item;
    if (item.Kind == '{') {
        const Group g = GroupOf(item.Code);
        if (g == Group::Unknown) return Errc::unknown_group_kind;
        if (g == Group::Set) return Errc::too_many_members;
    }
    if (item.Count < 0) return Errc::count_too_large;
    return Errc::malformed;
}

// The template column of the first opener of a group that the end of the
// template closes, or -1 when every group is closed by "}" or "]".
constexpr int32_t UnclosedAt(const char *tem, const unsigned char *prog) {
    std::array<int32_t, kMaxGroupDepth + 1> open{};
    int depth = 0;
    const char *p = tem;
    for (uint32_t i = 0, n = ItemCount(prog); i < n; ++i) {
        const int32_t at = static_cast<int32_t>(p - tem);
        KLV_Item_Str item{};
        p = ReadItem(p, item);
        if (item.Kind == '{' && depth <= kMaxGroupDepth)
            open[static_cast<std::size_t>(depth++)] = at;
        if (item.Kind == '}' && depth > 0) --depth;
        if (item.Kind == '\0') return depth > 0 ? open[0] : -1;
    }
    return -1;
}


}  // namespace detail

// ------------------------------------------------ templates checked at compile time

// The compile errors of a template literal.  These functions are declared
// and never defined: a template that is refused calls one of them while it
// is compiled, so the compiler stops with an error that names it (and,
// with some compilers, the template column in its argument).
namespace template_error {
void malformed(int column);
void unknown_group_kind(int column);
void ends_inside_an_item(int column);
void count_above_32767(int column);
void set_of_more_than_16_members(int column);
void layout_outside_0_to_32767(int column);
void groups_nested_deeper_than_64(int column);
void unclosed_group(int column);
void nul_inside_the_template(int column);
}  // namespace template_error

namespace detail {

constexpr void Refuse(Errc e, int column) {
    switch (e) {
        case Errc::unknown_group_kind:
            template_error::unknown_group_kind(column);
            break;
        case Errc::unfinished_item:
            template_error::ends_inside_an_item(column);
            break;
        case Errc::count_too_large:
            template_error::count_above_32767(column);
            break;
        case Errc::too_many_members:
            template_error::set_of_more_than_16_members(column);
            break;
        case Errc::layout_range:
            template_error::layout_outside_0_to_32767(column);
            break;
        case Errc::nesting:
            template_error::groups_nested_deeper_than_64(column);
            break;
        default:
            template_error::malformed(column);
            break;
    }
}

// Checks a template literal while the program compiles: it compiles as a
// run-time Template would, and every group of it is closed by "}" or "]";
// otherwise it calls the template_error function that names its fault.
template <std::size_t N>
consteval void CheckLiteral(const char (&text)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (text[i] == '\0') template_error::nul_inside_the_template(static_cast<int>(i));
    std::array<unsigned char, ProgramBytes(N)> prog{};
    const Compiled c = Compile(text, prog.data(), ProgramBytes(N));
    if (c.fault != Fault::kNone) Refuse(Reason(text, c), c.column);
    const int32_t at = UnclosedAt(text, prog.data());
    if (at >= 0) template_error::unclosed_group(at);
}

}  // namespace detail

}  // namespace klv

#endif  // KLV_DETAIL_CHECK_HPP
