// klv/detail/check.hpp - why a template is refused, at run time and while
// the program compiles.
#ifndef KLV_DETAIL_CHECK_HPP
#define KLV_DETAIL_CHECK_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "klv/detail/lint.hpp"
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
        case Fault::kTooLong:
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
// template closes, or -1 when every group is closed by "}" or "]"; `items`
// is the number of items of its program.
constexpr int32_t UnclosedAt(const char *tem, uint32_t items) {
    std::array<int32_t, kMaxGroupDepth + 1> open{};
    int depth = 0;
    const char *p = tem;
    for (uint32_t i = 0; i < items; ++i) {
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

// ---- the strict rules

// Why a "%" item breaks the strict rules (Errc::none when it keeps them):
// a letter that names no conversion is a slip for a conversion, not the
// literal letter it stands for, and a text conversion narrower than its
// row's room stores no character of its text.  A "%" before anything else
// ("%%", "%{", "%,") is the literal escape it is in every rule.
constexpr Errc StrictReason(const KLV_Item_Str &item) {
    const int row = ConversionRow(item.Code);
    if (row < 0) return IsLetter(item.Code) ? Errc::unknown_conversion : Errc::none;
    const Conversion &conv = kConversions[static_cast<std::size_t>(row)];
    return item.Count < LeastTextWidth(conv) ? Errc::no_room : Errc::none;
}

// The first "%" item of a template that the compiler takes that breaks
// the strict rules (Errc::none when there is none), at the template column
// of its "%".  The items read are those the compiler reads: from the start
// to the end of the template, or to the first "|", "}" or "]" outside
// every group.
constexpr Error StrictItemFault(const char *tem) {
    int32_t depth = 0;
    for (const char *p = tem;;) {
        const char *at = p;
        KLV_Item_Str item{};
        p = ReadItem(p, item);
        switch (item.Kind) {
            case '%':
                if (const Errc e = StrictReason(item); e != Errc::none)
                    return {e, static_cast<int16_t>(at - tem)};
                break;
            case '{':
                ++depth;
                break;
            case '|':
                if (depth == 0) return {};
                break;
            case '}':
                if (depth-- == 0) return {};
                break;
            case '\0':
                return {};
            default:
                break;
        }
    }
}

// The reason the strict rules give for a finding of the template check.
constexpr Errc LintReason(LintKind kind) {
    switch (kind) {
        case LintKind::collision:
            return Errc::keyword_collision;
        case LintKind::dead:
            return Errc::dead_alternative;
        case LintKind::modifier:
            return Errc::length_modifier;
        default:
            return Errc::none;
    }
}

// The first finding of the template check (klv/detail/lint.hpp) as a
// fault: keywords that collide, an alternative never taken, a scanf
// length modifier.
constexpr Error LintFault(const char *tem) {
    const LintFinding f = FirstFinding(tem);
    return {LintReason(f.kind), f.kind == LintKind::none ? int16_t{0} : f.column};
}

// The first fault of the strict rules in a template that the compiler
// takes (Errc::none when there is none): a "%" item that breaks them,
// else the first finding of the template check.
constexpr Error StrictFault(const char *tem) {
    if (const Error e = StrictItemFault(tem); e.code != Errc::none) return e;
    return LintFault(tem);
}

// ---- template literals

// A template literal checked: why it is refused (Errc::none when it is
// taken), and the bytes of its program.
struct LiteralCheck {
    Error fault;
    uint32_t need = 0;
};

// Checks a template literal of `n` characters, its NUL included: it is
// refused for a NUL inside it (Errc::malformed), for what a run-time
// Template refuses, under `strict` for a fault of the strict rules, and
// for a group that only the end of the template closes (in a literal that
// is a slip: a template that means it can close its groups).  The check
// writes no program: a refused template is given the size of the empty
// template's, which stands in for it.
constexpr LiteralCheck CheckLiteral(const char *text, std::size_t n, bool strict) {
    const uint32_t empty = Compile("", nullptr, 0).need;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (text[i] == '\0') return {{Errc::malformed, static_cast<int16_t>(i)}, empty};
    const Compiled c = Compile(text, nullptr, 0);  // kNoRoom: taken, and sized
    if (c.fault != Fault::kNoRoom)
        return {{Reason(text, c), static_cast<int16_t>(c.column)}, empty};
    if (strict) {
        if (const Error e = StrictFault(text); e.code != Errc::none) return {e, empty};
    }
    if (const int32_t at = UnclosedAt(text, (c.need - kHeaderSize) / kItemSize); at >= 0)
        return {{Errc::unclosed_group, static_cast<int16_t>(at)}, empty};
    return {{}, c.need};
}

}  // namespace detail

// ------------------------------------------------ templates checked at compile time

// The compile error of a template literal that is refused: klv::Fixed and
// klv::scan instantiate template_error<reason, column> with the reason and
// the template column (from 0) of the fault, and exactly one of these
// assertions fails, saying why in words.  The compiler shows the reason
// and the column in the name of the class, in the lines that lead from
// the call to the assertion.  A template that is taken instantiates it
// with Errc::none, where nothing fails.
template <Errc Reason, int Column>
struct template_error {
    static constexpr bool malformed = Reason == Errc::malformed;
    static constexpr bool unknown_group_kind = Reason == Errc::unknown_group_kind;
    static constexpr bool unfinished_item = Reason == Errc::unfinished_item;
    static constexpr bool count_too_large = Reason == Errc::count_too_large;
    static constexpr bool too_many_members = Reason == Errc::too_many_members;
    static constexpr bool layout_range = Reason == Errc::layout_range;
    static constexpr bool nesting = Reason == Errc::nesting;
    static constexpr bool unclosed_group = Reason == Errc::unclosed_group;
    static constexpr bool unknown_conversion = Reason == Errc::unknown_conversion;
    static constexpr bool no_room = Reason == Errc::no_room;
    static constexpr bool keyword_collision = Reason == Errc::keyword_collision;
    static constexpr bool dead_alternative = Reason == Errc::dead_alternative;
    static constexpr bool length_modifier = Reason == Errc::length_modifier;
    static_assert(!malformed, "malformed template: it holds a NUL");
    static_assert(!unknown_group_kind,
                  "unknown group kind: a group is none of \"{*\", \"{+\", \"{#\" and \"{/\"");
    static_assert(!unfinished_item,
                  "template ends inside an item: right after \"%\" or \"{\", or their count");
    static_assert(!count_too_large, "count above 32767: a width or a repetition count");
    static_assert(!too_many_members, "set of more than 16 members");
    static_assert(!layout_range, "template layout outside the offsets 0 to 32767");
    static_assert(!nesting, "groups nested more than 64 deep");
    static_assert(!unclosed_group, "unclosed group: no \"}\" or \"]\" closes it");
    static_assert(!unknown_conversion,
                  "unknown conversion code: \"%\" before a letter that names no conversion "
                  "(\"%%\" is a percent sign; klv::Rules::c takes the letter as a literal)");
    static_assert(!no_room,
                  "text conversion without room: its slot holds no character (\"%s\" is "
                  "\"%1S\"; Q, S and T need a width of 2, C and N of 1)");
    static_assert(!keyword_collision,
                  "keywords collide: a form of this keyword always means an earlier keyword "
                  "of its group (\"{+ LI{/ST} | L{/INE} }\": LI is LIST); klv::Rules::c takes it");
    static_assert(!dead_alternative,
                  "alternative never taken: an earlier alternative of its group takes all it "
                  "accepts (\"{+ L{/IST} | LOG }\"); klv::Rules::c takes it");
    static_assert(!length_modifier,
                  "scanf length modifier: templates have none (\"%hd\" is a hexadecimal number "
                  "then the letter d, \"%lf\" a long then f); klv::Rules::c takes it");
    static_assert(Reason == Errc::none || malformed || unknown_group_kind || unfinished_item ||
                      count_too_large || too_many_members || layout_range || nesting ||
                      unclosed_group || unknown_conversion || no_room || keyword_collision ||
                      dead_alternative || length_modifier,
                  "a reason that refuses no template literal");
    static constexpr bool reported = true;
};

}  // namespace klv

#endif  // KLV_DETAIL_CHECK_HPP
