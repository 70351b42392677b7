// klv/match.hpp - the outcome of one match (klv::Match).
#ifndef KLV_MATCH_HPP
#define KLV_MATCH_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "klv/detail/fields.hpp"
#include "klv/error.hpp"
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

// The outcome of one match: whether it matched, the length matched, the
// column reached (on failure, how far the input was read), and the value
// buffer of `Room` bytes, of which the template's layout is the first
// size().  After a failure no value may be read.
template <std::size_t Room>
class Match {
  public:
    bool matched() const noexcept { return length_ >= 0; }
    explicit operator bool() const noexcept { return matched(); }
    // Input characters matched, or -1.
    int16_t length() const noexcept { return length_; }
    // The furthest input column at which an item began.
    int16_t column() const noexcept { return column_; }
    // Errc::none after a match, Errc::no_match (with the column) when the
    // input does not match, or why the input was refused.
    Error error() const noexcept { return error_; }
    // The bytes of the layout.
    std::span<const unsigned char> buffer() const noexcept { return {values_.data(), size_}; }
    // The value of a field of the template's layout.
    Value get(const Field &f) const noexcept { return Decode(f, buffer()); }
    // Whether field i of `fields` (the template's fields) stands in what the
    // match took: the alternative, member and repetition it belongs to matched.
    bool taken(std::span<const Field> fields, std::size_t i) const noexcept {
        return matched() && detail::Taken(fields, i, buffer());
    }

    // Used by the templates that fill it.
    void Refuse(Error e) noexcept {
        length_ = -1;
        column_ = 0;
        error_ = e;
    }
    unsigned char *Values() noexcept { return values_.data(); }
    void Finish(int16_t length, int16_t column, std::size_t size) noexcept {
        length_ = length;
        column_ = column;
        size_ = size;
        error_ = length >= 0 ? Error{} : Error{Errc::no_match, column};
    }

  private:
    int16_t length_ = -1;
    int16_t column_ = 0;
    Error error_{};
    std::size_t size_ = 0;
    std::array<unsigned char, Room> values_{};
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
