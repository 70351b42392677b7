// klv/fixed.hpp - templates written as string literals, checked and compiled
// while the program compiles (klv::Fixed, klv::scan).
#ifndef KLV_FIXED_HPP
#define KLV_FIXED_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "klv/detail/check.hpp"
#include "klv/detail/fields.hpp"
#include "klv/detail/flat.hpp"
#include "klv/detail/input.hpp"
#include "klv/detail/program.hpp"
#include "klv/error.hpp"
#include "klv/match.hpp"
#include "klv/value.hpp"

namespace klv {

// A template written as a string literal, as a template argument:
//   klv::scan<" %d , %d ">(line)
// klv::Fixed checks it when it is first used.
template <std::size_t N>
struct Literal {
    char text[N]{};
    consteval Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

namespace detail {

// Stores the fields of a program at `out`, which has room for all of them.
// (One function for every template, so that the walk is made once.)
constexpr void StoreFields(const unsigned char *prog, Field *out) {
    struct Store {
        Field *out;
        constexpr void operator()(const Field &f) { *out++ = f; }
    };
    ForEachField(prog, Store{out});
}

template <std::size_t N>
constexpr std::array<Field, N> CollectFields(const unsigned char *prog) {
    std::array<Field, N> out{};
    StoreFields(prog, out.data());
    return out;
}

// No field stands in a group of alternatives: every one is a value or an
// abbreviation.
constexpr bool OnlyValues(const Field *fields, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (fields[i].kind != Kind::value && fields[i].kind != Kind::abbreviation) return false;
    return true;
}

}  // namespace detail

template <class T>
class FixedMatch;

// A template literal checked and compiled while the program compiles.  A
// literal that a run-time Template refuses is a compile error here, and so
// is one whose groups are not all closed by "}" or "]" (the end of a
// template closes them at run time, but in a literal an unclosed group is
// a slip), and under Rules::checked one that breaks the strict rules ("%"
// before a letter that names no conversion, a text conversion without
// room).  The error is one failed assertion of klv::template_error, which
// names the reason and the template column.  Its program, layout size and
// fields are constants.
template <Literal Text, Rules R = Rules::checked>
class Fixed {
    static constexpr detail::LiteralCheck kCheck =
        detail::CheckLiteral(Text.text, sizeof Text.text, R == Rules::checked);
    static_assert(template_error<kCheck.fault.code, kCheck.fault.column>::reported);

  public:
    // (A refused template gets the program of the empty template, so that
    // nothing built on it fails after the one error that says why.)
    static constexpr std::array<unsigned char, kCheck.need> program =
        detail::MakeProgram<kCheck.need>(kCheck.fault.code == Errc::none ? Text.text : "");
    static constexpr int16_t size = detail::LayoutSize(program.data());
    static constexpr std::size_t field_count = detail::FieldCount(program.data());
    static constexpr std::array<Field, field_count> fields =
        detail::CollectFields<field_count>(program.data());
    // Without groups of alternatives (only abbreviations), the values come
    // as a tuple in template order.
    static constexpr bool flat = detail::OnlyValues(fields.data(), fields.size());
    static constexpr std::string_view text() noexcept { return Text.text; }

    using Match = FixedMatch<Fixed>;
    // Matches `in`, which needs no NUL (see kInputRoom).
    // (Inlined into the caller, so the result is built where it is read.)
    [[gnu::always_inline]] static Match match(std::string_view in, Case c = Case::any) noexcept;
};

// The outcome of matching a Fixed template: as klv::Match, with the
// buffer sized to the layout and values typed by the fields' codes.
template <class F>
class FixedMatch {
  public:
    bool matched() const noexcept { return length_ >= 0; }
    explicit operator bool() const noexcept { return matched(); }
    int16_t length() const noexcept { return length_; }
    int16_t column() const noexcept { return column_; }
    Error error() const noexcept { return error_; }
    std::span<const unsigned char> buffer() const noexcept {
        return {values_.data(), static_cast<std::size_t>(F::size)};
    }

    // Field I, typed: ValueType<code> for a conversion, int16_t for a
    // choice word or counter, uint16_t for a set's mask.
    template <std::size_t I>
    auto get() const noexcept {
        constexpr Field f = F::fields[I];
        if constexpr (f.kind == Kind::abbreviation) {
            return std::monostate{};
        } else if constexpr (f.kind == Kind::set) {
            return detail::Get16(values_.data() + f.offset);
        } else if constexpr (f.kind != Kind::value) {
            return static_cast<int16_t>(detail::Get16(values_.data() + f.offset));
        } else if constexpr (f.size == 0) {
            return ValueType<f.code>{};
        } else {
            return detail::Decode<ValueType<f.code>>(f.code, values_.data() + f.offset,
                                                     static_cast<std::size_t>(f.size));
        }
    }
    // Field i as a Value.
    Value get(std::size_t i) const noexcept { return Decode(F::fields[i], buffer()); }
    bool taken(std::size_t i) const noexcept {
        return matched() && detail::Taken(F::fields, i, buffer());
    }

    // The values of the conversions in template order, for a template
    // without groups of alternatives: auto [x, y] = m.values();
    auto values() const noexcept {
        static_assert(F::flat,
                      "this template has groups of alternatives: read its values by field");
        return Tuple(std::make_index_sequence<kValueCount>{});
    }

    // Used by the template that fills it.
    void Refuse(Error e) noexcept {
        length_ = -1;
        column_ = 0;
        error_ = e;
    }
    unsigned char *Values() noexcept { return values_.data(); }
    void Finish(int16_t length, int16_t column) noexcept {
        length_ = length;
        column_ = column;
        error_ = length >= 0 ? Error{} : Error{Errc::no_match, column};
    }

  private:
    static constexpr std::size_t kValueCount = [] {
        std::size_t n = 0;
        for (const Field &f : F::fields) n += f.kind == Kind::value ? 1 : 0;
        return n;
    }();
    static constexpr std::array<std::size_t, kValueCount> kValueFields = [] {
        std::array<std::size_t, kValueCount> a{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < F::fields.size(); ++i)
            if (F::fields[i].kind == Kind::value) a[n++] = i;
        return a;
    }();
    template <std::size_t... I>
    auto Tuple(std::index_sequence<I...>) const noexcept {
        return std::tuple{get<kValueFields[I]>()...};
    }

    int16_t length_ = -1;
    int16_t column_ = 0;
    Error error_{};
    std::array<unsigned char, (F::size > 0 ? F::size : 1)> values_{};
};

template <Literal Text, Rules R>
[[gnu::always_inline]] inline typename Fixed<Text, R>::Match Fixed<Text, R>::match(
    std::string_view in, Case c) noexcept {
    Match m;
    const Error refused = detail::WithTerminated(
        in, [&](const char *line) __attribute__((always_inline)) {
            int16_t col = 0;
            int16_t r = 0;
            if constexpr (detail::Flat(program)) {
                const auto flags = static_cast<unsigned char>(c == Case::exact ? KLV_EXACT : 0);
                r = detail::MatchFlat<program, 0>(flags, m.Values(), line, 0, &col);
            } else {
                r = detail::RunProgram(program.data(), c, m.Values(),
                                       static_cast<std::size_t>(size), &col, line);
            }
            m.Finish(r, col);
        });
    if (refused.code != Errc::none) m.Refuse(refused);
    return m;
}

// Matches `in` against a template literal checked at compile time:
//   if (auto m = klv::scan<" M{/OVE} %i , %i ">(line)) { auto [x, y] = m.values(); }
// Rules::c takes what the C library takes ("%x" the letter x, "%s" a slot
// of no character).
template <Literal Text, Rules R = Rules::checked>
[[gnu::always_inline]] inline typename Fixed<Text, R>::Match scan(std::string_view in,
                                                                  Case c = Case::any) noexcept {
    return Fixed<Text, R>::match(in, c);
}

}  // namespace klv

#endif  // KLV_FIXED_HPP
