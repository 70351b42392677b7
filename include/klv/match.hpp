// klv/match.hpp - the outcome of one match (klv::Match).
#ifndef KLV_MATCH_HPP
#define KLV_MATCH_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "klv/detail/fields.hpp"
#include "klv/detail/input.hpp"
#include "klv/error.hpp"
#include "klv/explain.hpp"
#include "klv/value.hpp"
#include "klvlib.h"

namespace klv {

// --------------------------------------------------------------- templates

// Whether template letters match only in the case written.
enum class Case : unsigned char { any, exact };

// The rules a template follows.  checked, the default: a number that its
// C++ type cannot hold fails with Errc::value_out_of_range, a text longer
// than its slot with Errc::truncated, a float is the nearest float to its
// decimal text, and a template with "%" before a letter that names no
// conversion, or a text conversion without room, is refused.  c: the C
// library's own rules (numbers wrap, texts are cut, those templates are
// taken), with the C library's results byte for byte.
enum class Rules : unsigned char { checked, c };

// Where a run-time template's values lie: a buffer of Room bytes, of
// which the template's layout is the first size().
template <std::size_t Room>
struct RunTime {
    static_assert(Room <= 32767, "a layout has at most 32767 bytes");
    static constexpr std::size_t room = Room;
};

template <class Layout>
class Match;

namespace detail {

// A layout known while the program compiles (a klv::Fixed): its fields,
// size and flatness are constants.
template <class L>
concept FixedLayout = requires {
    L::fields;
    L::size;
    L::flat;
};

template <class L>
constexpr std::size_t RoomOf() {
    if constexpr (FixedLayout<L>)
        return L::size > 0 ? static_cast<std::size_t>(L::size) : 1;
    else
        return L::room;
}

// The index of a field of a compile-time template: a get<I>() past the
// last field names this constraint in its one error.
template <class L, std::size_t I>
concept TemplateHasField = I < L::fields.size();

// values() gives a tuple of the values the template holds once each: a
// template with a counted group, whose values repeat, is read by field,
// and a call of values() on one names this constraint in its one error.
template <std::size_t N>
constexpr bool NoCounter(const std::array<Field, N> &fields) {
    for (const Field &f : fields)
        if (f.kind == Kind::counter) return false;
    return true;
}
template <class L>
concept TemplateWithoutRepetitions = NoCounter(L::fields);

// values() tells which values a match took only where the bytes can tell:
// on a template with a group word that an item may write over (see
// Field::trusted), a call of values() names this constraint.
template <std::size_t N>
constexpr bool AllTrusted(const std::array<Field, N> &fields) {
    for (const Field &f : fields)
        if (!f.trusted) return false;
    return true;
}
template <class L>
concept TemplateWithTrustedWords = AllTrusted(L::fields);

// Field i of `fields` stands in a choice or a set (or a repetition): a
// match may leave it out.  (Only abbreviations around it: it is always
// there, reading 0 where the input did not reach it.)
template <std::size_t N>
constexpr bool MayBeLeftOut(const std::array<Field, N> &fields, std::size_t i) {
    for (int16_t p = fields[i].parent; p >= 0; p = fields[static_cast<std::size_t>(p)].parent)
        if (fields[static_cast<std::size_t>(p)].kind != Kind::abbreviation) return true;
    return false;
}

// Whether a field's value is a text: a std::string_view into the match.
constexpr bool IsText(const Field &f) {
    return f.kind == Kind::value &&
           (HeldOf(f.code) == Held::padded || HeldOf(f.code) == Held::text);
}

// Field I of a compile-time template is a text.
template <class L, std::size_t I>
concept TextField = TemplateHasField<L, I> && IsText(L::fields[I]);

// Whether a compile-time template has a text field, whose value is a view
// into the match's own bytes: false for a run-time one, whose fields are
// known only when it is made.
template <class L>
constexpr bool FixedHasText() {
    if constexpr (FixedLayout<L>) {
        for (const Field &f : L::fields)
            if (IsText(f)) return true;
        return false;
    } else {
        return false;
    }
}

// The compiler's options for a template that follows `rules`.
constexpr int16_t Options(Rules rules) noexcept {
    return rules == Rules::checked ? int16_t{KLV_CHECKED} : int16_t{0};
}

// The error of a matcher's result: a length, -1 for no match, or the
// refusal of a checked value (KLV_RANGE, KLV_TRUNCATED).
constexpr Errc ResultCode(int16_t r) noexcept {
    if (r >= 0) return Errc::none;
    if (r == KLV_RANGE) return Errc::value_out_of_range;
    if (r == KLV_TRUNCATED) return Errc::truncated;
    return Errc::no_match;
}

// Fills a match: only the templates' match functions use it.
struct MatchAccess {
    template <class L>
    static Match<L> New() noexcept {
        return Match<L>();
    }
    template <class L>
    static unsigned char *Values(Match<L> &m) noexcept {
        return m.values_.data();
    }
    // The layout's bytes set to 0 before the matcher writes them.
    template <class L>
    static void Start(Match<L> &m, InputRef in, std::size_t size) noexcept {
        m.in_ = in;
        if constexpr (!FixedLayout<L>) m.size_ = static_cast<int16_t>(size);
        std::memset(m.values_.data(), 0, size);
    }
    template <class L>
    static void Finish(Match<L> &m, int16_t r, int16_t column) noexcept {
        m.length_ = r < 0 ? int16_t{-1} : r;
        m.error_ = Error{ResultCode(r), column};
    }
    template <class L>
    static void Refuse(Match<L> &m, Error e) noexcept {
        m.length_ = -1;
        m.error_ = e;
    }
    // Why the match failed, for a template that knows its text (see
    // Match::explain).
    template <class L>
    static Explanation Explain(const Match<L> &m, const char *tem, int16_t options,
                               unsigned char *values, std::size_t room, Case c) noexcept {
        return m.Explain(tem, options, values, room, c);
    }
};

// A failure that a walk of the template explains: no match, or a refused
// value; not an input refused before it was matched.
constexpr bool Explainable(Errc code) noexcept {
    return code == Errc::no_match || code == Errc::value_out_of_range || code == Errc::truncated;
}

// Matches one input of any of the three forms with run(Match &, const
// char *line), which fills the match from the NUL-terminated line.
template <class L, class Run>
[[gnu::always_inline]] inline Match<L> MatchView(std::string_view in, std::size_t size,
                                                 Run &&run) noexcept {
    Match<L> m = MatchAccess::New<L>();
    MatchAccess::Start(m, InputRef{in.data(), in.size()}, size);
    const Error refused = WithView(in, [&](const char *line) { run(m, line); });
    if (refused.code != Errc::none) MatchAccess::Refuse(m, refused);
    return m;
}
// Matches a view with the library's matcher on `prog` into a layout of
// `room` bytes (`size` of them cleared first): the library copies the view
// with its NUL (KLVScanProgLen), so no copy of it is made here.
template <class L>
[[gnu::always_inline]] inline Match<L> MatchViewProgram(std::string_view in, std::size_t size,
                                                        const unsigned char *prog, Case c,
                                                        std::size_t room) noexcept {
    Match<L> m = MatchAccess::New<L>();
    MatchAccess::Start(m, InputRef{in.data(), in.size()}, size);
    int16_t col = 0;
    const int16_t r = KLVScanProgLen(prog, c == Case::exact ? 1 : 0, MatchAccess::Values(m),
                                     static_cast<int16_t>(room), &col, in.data(), in.size());
    if (r == KLV_NULBYTE)
        MatchAccess::Refuse(m, NulError(col));
    else
        MatchAccess::Finish(m, r, col);
    return m;
}
template <class L, class Run>
[[gnu::always_inline]] inline Match<L> MatchTerminated(const char *text, std::size_t n,
                                                       std::size_t size, Run &&run) noexcept {
    Match<L> m = MatchAccess::New<L>();
    MatchAccess::Start(m, InputRef{text, n}, size);
    const Error refused = WithTerminated(text, n, [&](const char *line) { run(m, line); });
    if (refused.code != Errc::none) MatchAccess::Refuse(m, refused);
    return m;
}
template <class L, class Run>
[[gnu::always_inline]] inline Match<L> MatchCString(const char *text, std::size_t size,
                                                    Run &&run) noexcept {
    Match<L> m = MatchAccess::New<L>();
    if (text == nullptr) text = "";
    MatchAccess::Start(m, InputRef{text, InputRef::kUnsized}, size);
    run(m, text);
    return m;
}

}  // namespace detail

// The outcome of one match, for run-time templates (Match<RunTime<Room>>,
// klv::Template::Match) and compile-time ones (Match<Fixed<...>>,
// klv::Fixed<...>::Match) alike: whether it matched, the length matched,
// the column reached, the rest of the input, and the value buffer.  After
// a failure no value may be read.
template <class Layout>
class Match {
    static constexpr bool kFixed = detail::FixedLayout<Layout>;
    static constexpr bool kHasText = detail::FixedHasText<Layout>();

  public:
    bool matched() const noexcept { return length_ >= 0; }
    explicit operator bool() const noexcept { return matched(); }
    // Input characters matched, or -1.
    int16_t length() const noexcept { return length_; }
    // The furthest input column at which an item began; when the input was
    // refused, the column error() gives.  Always error().column.
    int16_t column() const noexcept { return error_.column; }
    // Errc::none after a match; after a failure, why: Errc::no_match, a
    // refused value (value_out_of_range, truncated) at the column of its
    // first character, or why the input was refused (input_too_long,
    // input_nul).
    Error error() const noexcept { return error_; }
    // What the match left of the input: the characters after those it
    // matched; after a failure, the whole input.  A view into the caller's
    // input, which must outlive it.
    std::string_view rest() const noexcept {
        return in_.From(length_ > 0 ? static_cast<std::size_t>(length_) : 0);
    }
    // The bytes of the layout: a view into the match, which must outlive
    // it (a temporary match's are refused).
    std::span<const unsigned char> buffer() const & noexcept {
        if constexpr (kFixed)
            return {values_.data(), static_cast<std::size_t>(Layout::size)};
        else
            return {values_.data(), static_cast<std::size_t>(size_)};
    }
    std::span<const unsigned char> buffer() const && = delete;  // the bytes die with the match
    // The value of a field of the template's layout: a text is a view into
    // the match (so a temporary match's are refused, unless it is a
    // compile-time template without texts).
    Value get(const Field &f) const & noexcept { return Decode(f, buffer()); }
    Value get(const Field &f) const && requires(!kFixed || kHasText) = delete;
    // Whether field i of `fields` (the template's fields) stands in what the
    // match took: the alternative, member and repetition it belongs to
    // matched.  Taken::no after a failure or for an i past the fields;
    // Taken::unknown when a group word it depends on is not trusted and
    // does not rule it out.
    Taken taken(std::span<const Field> fields, std::size_t i) const noexcept {
        if (!matched() || i >= fields.size()) return Taken::no;
        return detail::TakenOf(fields, i, buffer());
    }

    // ---- compile-time templates: their fields are known

    // Field I, typed: ValueType<code> for a conversion, int16_t for a
    // choice word or counter, uint16_t for a set's mask, std::monostate
    // for an abbreviation.
    // A text is a view into the match, which must outlive it: get<I>() of
    // a text field of a temporary match is refused.
    template <std::size_t I>
    requires kFixed && detail::TemplateHasField<Layout, I>
    auto get() const & noexcept { return Typed<Layout::fields[I]>(); }
    template <std::size_t I>
    requires kFixed && detail::TextField<Layout, I>
    std::string_view get() const && = delete;  // the text dies with the match
    // Field i as a Value (std::monostate when there is no field i); on a
    // temporary match, only for a template without texts.
    Value get(std::size_t i) const & noexcept requires kFixed { return FieldValue(i); }
    Value get(std::size_t i) const && requires(kFixed && kHasText) = delete;
    Taken taken(std::size_t i) const noexcept requires kFixed { return taken(Layout::fields, i); }
    // The values of the conversions in template order, one for each the
    // template holds (group words are not among them): auto [x, y] =
    // m.values();  A value in a choice or a set comes as a std::optional,
    // empty when the match did not take it.  Not for a template with a
    // counted group (its fields come by get<I>() and taken(i)), nor one
    // whose group words are not all trusted.  A text is a view into the
    // match: a temporary match's values are refused when the template has
    // one.
    auto values() const & noexcept
        requires kFixed && detail::TemplateWithoutRepetitions<Layout> &&
                 detail::TemplateWithTrustedWords<Layout> {
        return Tuple(std::make_index_sequence<kValueCount()>{});
    }
    void values() const && requires(kFixed && detail::TemplateWithoutRepetitions<Layout> &&
                                    detail::TemplateWithTrustedWords<Layout> &&
                                    kHasText) = delete;  // its texts die with the match

    // ---- why it failed

    // What would have been taken where the match went wrong, and the
    // keyword a misspelt word may mean (klv/explain.hpp): the template
    // walked once more on the same input, in the case `c` the match was
    // made with; only when asked.  Empty after a match, or when the input
    // was refused before it was matched.  The input must still be there,
    // as for rest().  (For a run-time template: Template::explain(match).)
    Explanation explain(Case c = Case::any) const noexcept requires kFixed {
        std::array<unsigned char, detail::RoomOf<Layout>()> values;
        return Explain(Layout::text().data(), detail::Options(Layout::rules), values.data(),
                       values.size(), c);
    }

  private:
    friend struct detail::MatchAccess;
    // A run-time template's match sets only its layout's bytes (in
    // MatchAccess::Start): the room beyond them is never read, so it is not
    // cleared.  A compile-time template's room is its layout.
    Match() noexcept requires kFixed = default;
    Match() noexcept requires(!kFixed) {}

    // KLVExplain on the input this match was given, NUL-terminated: a C
    // string where it lies, any other input copied as a match copies it.
    Explanation Explain(const char *tem, int16_t options, unsigned char *values, std::size_t room,
                        Case c) const noexcept {
        if (matched() || !detail::Explainable(error_.code)) return {};
        if (c == Case::exact) options = static_cast<int16_t>(options | KLV_EXACT);
        Explanation e;
        const auto walk = [&](const char *line) {
            e = detail::ExplainAccess::Template(tem, options, values, room, line);
        };
        if (in_.size == detail::InputRef::kUnsized)
            walk(in_.text);
        else
            detail::WithView(std::string_view(in_.text, in_.size), walk);
        return e;
    }

    Value FieldValue(std::size_t i) const noexcept {
        return i < Layout::fields.size() ? Decode(Layout::fields[i], buffer()) : Value{};
    }

    template <Field F>
    auto Typed() const noexcept {
        const unsigned char *p = values_.data() + F.offset;
        if constexpr (F.kind == Kind::abbreviation) {
            return std::monostate{};
        } else if constexpr (F.kind == Kind::set) {
            return detail::Get16(p);
        } else if constexpr (F.kind != Kind::value) {
            return static_cast<int16_t>(detail::Get16(p));
        } else if constexpr (F.size == 0) {
            return ValueType<F.code>{};
        } else {
            return detail::Decode<ValueType<F.code>>(F.code, p, static_cast<std::size_t>(F.size));
        }
    }
    static constexpr std::size_t kValueCount() {
        std::size_t n = 0;
        for (const Field &f : Layout::fields) n += f.kind == Kind::value ? 1 : 0;
        return n;
    }
    template <std::size_t... I>
    auto Tuple(std::index_sequence<I...>) const noexcept {
        constexpr auto at = [] {
            std::array<std::size_t, sizeof...(I)> a{};
            std::size_t n = 0;
            for (std::size_t i = 0; i < Layout::fields.size(); ++i)
                if (Layout::fields[i].kind == Kind::value) a[n++] = i;
            return a;
        }();
        return std::tuple{Element<at[I]>()...};
    }
    template <std::size_t I>
    auto Element() const noexcept {
        if constexpr (detail::MayBeLeftOut(Layout::fields, I)) {
            using T = decltype(Typed<Layout::fields[I]>());
            return taken(I) ? std::optional<T>(Typed<Layout::fields[I]>()) : std::optional<T>();
        } else {
            return Typed<Layout::fields[I]>();
        }
    }

    Error error_{Errc::no_match, 0};
    int16_t length_ = -1;
    int16_t size_ = 0;  // the layout's bytes, for a run-time template
    detail::InputRef in_{};
    std::array<unsigned char, detail::RoomOf<Layout>()> values_;
};

namespace detail {

// Runs a compiled program on a NUL-terminated input.
inline int16_t RunProgram(const unsigned char *prog, Case c, unsigned char *values,
                          std::size_t room, int16_t *col, const char *in) noexcept {
    return KLVScanProg(prog, c == Case::exact ? 1 : 0, values, static_cast<int16_t>(room), col, in);
}

}  // namespace detail

}  // namespace klv

#endif  // KLV_MATCH_HPP
