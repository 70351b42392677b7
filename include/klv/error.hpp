// klv/error.hpp - errors as values: why a template or a call was refused
// (klv::Errc, klv::Error), and a value or an error (klv::Expected).
#ifndef KLV_ERROR_HPP
#define KLV_ERROR_HPP

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace klv {

// ------------------------------------------------------------------ errors

// Why a template or a call was refused.
enum class Errc : int16_t {
    none = 0,
    // The template (the column is the template column of the fault).
    malformed,           // a template that cannot be used (a NUL inside it)
    unknown_group_kind,  // a group whose kind is none of "*", "+", "#" and "/"
    unfinished_item,     // the template ends right after "%" or "{", or their count
    count_too_large,     // a width, "%n+"/"%n-" count or repetition count above 32767
    too_many_members,    // a set of more than 16 members
    layout_range,        // a slot, word or area outside the offsets 0 to 32767
    nesting,             // groups nest deeper than 64 levels
    too_large,           // the template or its values do not fit this object's storage
    unclosed_group,      // a group that only the end of the template closes (literals)
    unknown_conversion,  // "%" then a letter that names no conversion ("%x", "%u")
    no_room,             // a text conversion whose slot holds no character ("%s", "%0Q")
    keyword_collision,   // a keyword one of whose forms an earlier one of its group takes
    dead_alternative,    // an alternative that an earlier one always takes first
    length_modifier,     // "%hd", "%lf": a conversion, then the letters of a scanf modifier
    // The input (the column is an input column).
    input_too_long,      // the input is longer than the library takes
    input_nul,           // the input holds a NUL, which would end it early
    no_match,            // the input does not match; the column tells how far it got
    value_out_of_range,  // a number that its type cannot hold; the column is its start
    truncated,           // a text longer than its slot; the column is its start
    // A command line (klv::Parse; the column is the caret's, in the line shown).
    option_unknown,    // a "/" that no switch's name follows
    option_value,      // a value that no form of its switch takes
    list_unclosed,     // a list of values without its ")"
    syntax,            // nothing that fits where the line goes on
    file_extension,    // an extension given to a file that takes none
    file_unreadable,   // a file that must exist cannot be read
    file_exists,       // a file that must not exist is there, or may be
    replies_ended,     // the input ended at a prompt
    reply_unreadable,  // a reply could not be read
    output_failed,     // a prompt or a notice could not be written
};

namespace detail {

// The words of each reason, in the order of Errc.
inline constexpr std::string_view kErrcText[] = {
    "no error",
    "malformed template",
    "unknown group kind",
    "template ends inside an item",
    "count above 32767",
    "set of more than 16 members",
    "template layout outside the offsets 0 to 32767",
    "groups nested more than 64 deep",
    "template too large for its storage",
    "unclosed group",
    "unknown conversion code",
    "text conversion without room",
    "keywords collide",
    "alternative never taken",
    "scanf length modifier",
    "input too long",
    "input holds a NUL",
    "input does not match",
    "value out of range",
    "text longer than its field",
    "unrecognised option name",
    "unrecognised option value",
    "option value list without ')'",
    "syntax error in command line",
    "redundant file extension",
    "file cannot be read",
    "file already exists",
    "no reply: the input ended",
    "reply cannot be read",
    "prompt cannot be written",
};
static_assert(std::size(kErrcText) == static_cast<std::size_t>(Errc::output_failed) + 1);

}  // namespace detail

// An error: its reason and a column.  For a template error the column is
// the template column where the fault was found; for no_match it is the
// furthest input column reached; for a refused value, the column of the
// value's first input character.
struct Error {
    Errc code = Errc::none;
    int16_t column = 0;

    constexpr std::string_view message() const noexcept {
        const auto i = static_cast<std::size_t>(code);
        return i < std::size(detail::kErrcText) ? detail::kErrcText[i] : "unknown error";
    }
    friend constexpr bool operator==(const Error &, const Error &) = default;
};

// Thrown by Expected::value() when it holds an error.
class BadAccess : public std::exception {
  public:
    explicit BadAccess(Error e) noexcept : error_(e) {}
    const char *what() const noexcept override { return "klv: no value, an error"; }
    Error error() const noexcept { return error_; }

  private:
    Error error_;
};

// A value or an error.
template <class T>
class Expected {
  public:
    constexpr Expected(T v) noexcept(std::is_nothrow_move_constructible_v<T>)
        : v_(std::in_place_index<0>, std::move(v)) {}
    constexpr Expected(Error e) noexcept : v_(std::in_place_index<1>, e) {}

    constexpr bool has_value() const noexcept { return v_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Unchecked access: only after has_value().
    constexpr T &operator*() noexcept { return *std::get_if<0>(&v_); }
    constexpr const T &operator*() const noexcept { return *std::get_if<0>(&v_); }
    constexpr T *operator->() noexcept { return std::get_if<0>(&v_); }
    constexpr const T *operator->() const noexcept { return std::get_if<0>(&v_); }
    // Checked access: throws BadAccess when there is an error.
    constexpr T &value() & {
        if (!has_value()) throw BadAccess(error());
        return **this;
    }
    constexpr const T &value() const & {
        if (!has_value()) throw BadAccess(error());
        return **this;
    }
    // The error; Errc::none when there is a value.
    constexpr Error error() const noexcept {
        const Error *e = std::get_if<1>(&v_);
        return e != nullptr ? *e : Error{};
    }

  private:
    std::variant<T, Error> v_;
};

}  // namespace klv

#endif  // KLV_ERROR_HPP
