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
#include "klv/detail/core.hpp"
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

namespace detail::inline KLV_CORE {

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

}  // namespace detail::inline KLV_CORE

namespace detail::inline KLV_CORE {

// Runs a Fixed template's program on a NUL-terminated line into a match:
// with code made for it where that pays (see klv/detail/engines.hpp),
// else by the library's matcher (KLVScanProg) on the program, constant
// data.  The copy of a view with its NUL stays inline: out of line, the
// call and the filling of the match through it cost a template with
// groups about 30 instructions a match (the set of the manual).
template <class F>
struct FixedRun {
    Case c;
    [[gnu::always_inline]] void operator()(klv::Match<F> &m, const char *line) const noexcept {
        int16_t col = 0;
        int16_t r = 0;
        if constexpr (detail::ProgramEngine(F::program.data(), true) == detail::Engine::unrolled) {
            const auto flags = static_cast<unsigned char>(c == Case::exact ? KLV_EXACT : 0);
            r = detail::MatchFlat<F::program, 0>(flags, MatchAccess::Values(m), line, 0, &col);
        } else {
            r = detail::RunProgram(F::program.data(), c, MatchAccess::Values(m),
                                   static_cast<std::size_t>(F::size), &col, line);
        }
        MatchAccess::Finish(m, r, col);
    }
};

}  // namespace detail::inline KLV_CORE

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
        detail::MakeProgram<kCheck.need>(kCheck.fault.code == Errc::none ? Text.text : "",
                                         detail::Options(R));
    static constexpr int16_t size = detail::LayoutSize(program.data());
    static constexpr std::size_t field_count = detail::FieldCount(program.data());
    static constexpr std::array<Field, field_count> fields =
        detail::CollectFields<field_count>(program.data());
    // Without groups of alternatives (only abbreviations), the values come
    // as a tuple in template order.
    static constexpr bool flat = detail::OnlyValues(fields.data(), fields.size());
    static constexpr std::string_view text() noexcept { return Text.text; }
    // The rules it follows.
    static constexpr Rules rules = R;

    using Match = klv::Match<Fixed>;
    // Matches `in`: a view of any length (copied with a NUL after it, as
    // far as the match may read it, see klv/detail/input.hpp), a C string
    // or a std::string (matched where they lie; not a temporary one).
    // Inlined into the caller, so the result is built where it is read.
    [[gnu::always_inline]] static Match match(std::string_view in, Case c = Case::any) noexcept {
        if constexpr (detail::ProgramEngine(program.data(), true) == detail::Engine::unrolled)
            return detail::MatchView<Fixed>(in, kBytes, detail::FixedRun<Fixed>{c});
        else
            return detail::MatchViewProgram<Fixed>(in, kBytes, program.data(), c,
                                                   static_cast<std::size_t>(size));
    }
    [[gnu::always_inline]] static Match match(const char *in, Case c = Case::any) noexcept {
        return detail::MatchCString<Fixed>(in, kBytes, detail::FixedRun<Fixed>{c});
    }
    template <detail::TerminatedString S>
    [[gnu::always_inline]] static Match match(const S &in, Case c = Case::any) noexcept {
        return detail::MatchTerminated<Fixed>(in.c_str(), in.size(), kBytes,
                                              detail::FixedRun<Fixed>{c});
    }
    // A temporary string: rest() would view freed memory.
    template <detail::TerminatedString S>
        requires detail::Temporary<S>
    static Match match(S &&in, Case c = Case::any) = delete;  // the string dies first

  private:
    static constexpr std::size_t kBytes = static_cast<std::size_t>(size);
};

// Matches `in` against a template literal checked at compile time:
//   if (auto m = klv::scan<" M{/OVE} %i , %i ">(line)) { auto [x, y] = m.values(); }
// Rules::c takes what the C library takes ("%x" the letter x, "%s" a slot
// of no character).
template <Literal Text, Rules R = Rules::checked>
[[gnu::always_inline]] inline typename Fixed<Text, R>::Match scan(std::string_view in,
                                                                  Case c = Case::any) noexcept {
    return Fixed<Text, R>::match(in, c);
}
template <Literal Text, Rules R = Rules::checked>
[[gnu::always_inline]] inline typename Fixed<Text, R>::Match scan(const char *in,
                                                                  Case c = Case::any) noexcept {
    return Fixed<Text, R>::match(in, c);
}
template <Literal Text, Rules R = Rules::checked, detail::TerminatedString S>
[[gnu::always_inline]] inline typename Fixed<Text, R>::Match scan(const S &in,
                                                                  Case c = Case::any) noexcept {
    return Fixed<Text, R>::match(in, c);
}
// A temporary string: rest() would view freed memory.
template <Literal Text, Rules R = Rules::checked, detail::TerminatedString S>
    requires detail::Temporary<S>
typename Fixed<Text, R>::Match scan(S &&in, Case c = Case::any) = delete;  // the string dies first

}  // namespace klv

#endif  // KLV_FIXED_HPP
