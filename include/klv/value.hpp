// klv/value.hpp - the fields of a layout (klv::Field) and their typed values
// (klv::ValueType, klv::Value, klv::Decode).
#ifndef KLV_VALUE_HPP
#define KLV_VALUE_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "klv/detail/program.hpp"
#include "klvlib.h"

namespace klv {

// ------------------------------------------------------------------ values

// What a field of a layout is.
enum class Kind : unsigned char {
    value,         // a conversion's slot (A C D I H O L F N Q S T P =)
    choice,        // the word of a "*" or "+" group (one per repetition): the
                   // number of the alternative that matched, from 1, or 0
    counter,       // the counter of a counted group: repetitions that matched
    set,           // the mask of a "#" set: bit 0 for the first member, ...
    abbreviation,  // a "/" group: takes no bytes, marks where its parts stand
};

// One field of a layout, in template order.  Where it stands: `parent` is
// the index of the field that opens the group around it (a choice word, a
// set mask, an abbreviation, or a counter for the words of its
// repetitions), -1 at the outermost level; `branch` is its alternative,
// member or part number in that group, from 1 (0 under a counter); and
// `repetition` the repetition, from 1, of the innermost counted group
// around it (0 when there is none).  A group field is `trusted` when no
// item of the template but the group itself can write its word, so that
// the word tells what the group took; an item that steps back with "%n-"
// onto it makes it untrusted, and then taken() cannot tell for the fields
// that stand in the group.  Every other field is trusted.
struct Field {
    Kind kind = Kind::value;
    char code = 0;      // conversion code, upper case; the group kind for groups
    int16_t width = 0;  // the item's count (1 when none is written)
    int16_t offset = 0;
    int16_t size = 0;
    int16_t parent = -1;
    int16_t branch = 0;
    int16_t repetition = 0;
    bool trusted = true;
    friend constexpr bool operator==(const Field &, const Field &) = default;
};

// Whether a field stands in what a match took (Match::taken): yes, no, or
// unknown when a group word around it is not trusted (Field::trusted) and
// its bytes cannot tell.  It tests true only when it is yes:
//   if (m.taken(i)) ...                      // known to be taken
//   if (m.taken(i) == klv::Taken::unknown)   // the bytes cannot tell
class Taken {
  public:
    enum State : unsigned char { no, yes, unknown };
    constexpr Taken(State s) noexcept : state_(s) {}
    constexpr State state() const noexcept { return state_; }
    constexpr bool known() const noexcept { return state_ != unknown; }
    constexpr explicit operator bool() const noexcept { return state_ == yes; }
    friend constexpr bool operator==(Taken, Taken) = default;

  private:
    State state_;
};

namespace detail {

// What a conversion's slot holds, by its code.
enum class Held : unsigned char {
    none,    // no conversion (or "+" and "-", which fill no slot)
    answer,  // A: 1 byte, yes or no
    word,    // D I =: a signed 16-bit word
    uword,   // H O: an unsigned 16-bit word (hexadecimal and octal are bit patterns)
    long32,  // L: a signed 32-bit integer
    real,    // F: an IEEE single
    padded,  // C N: a fixed text field, blank-padded, no NUL
    text,    // Q S T: a terminated text field
    path,    // P: the path record
};

constexpr std::array<Held, 256> MakeHeldTable() {
    std::array<Held, 256> t{};
    constexpr std::pair<char, Held> kCodes[] = {
        {'A', Held::answer}, {'D', Held::word},   {'I', Held::word},   {'=', Held::word},
        {'H', Held::uword},  {'O', Held::uword},  {'L', Held::long32}, {'F', Held::real},
        {'C', Held::padded}, {'N', Held::padded}, {'Q', Held::text},   {'S', Held::text},
        {'T', Held::text},   {'P', Held::path},
    };
    for (const auto &[code, held] : kCodes) t[static_cast<unsigned char>(code)] = held;
    return t;
}
inline constexpr std::array<Held, 256> kHeld = MakeHeldTable();
constexpr Held HeldOf(char code) { return kHeld[static_cast<unsigned char>(code)]; }

// The bytes a slot must have to hold its value (a text any number).
constexpr std::size_t BytesOf(Held h) {
    constexpr std::size_t kBytes[] = {0, 1, 2, 2, 4, 4, 0, 0, sizeof(KLV_Path_Str)};
    return kBytes[static_cast<std::size_t>(h)];
}

// The C++ type of each Held, in the order of Held (none reads as a word).
using HeldTypes = std::tuple<int16_t, bool, int16_t, uint16_t, int32_t, float, std::string_view,
                             std::string_view, KLV_Path_Str>;
static_assert(std::tuple_size_v<HeldTypes> == static_cast<std::size_t>(Held::path) + 1);

}  // namespace detail

// The C++ type of a conversion's value (the code in upper case): bool for
// A; int16_t for D, I and =; uint16_t for H and O; int32_t for L; float
// for F; KLV_Path_Str for P; and for text, a view into the result's value
// buffer as stored: for C and N the whole slot, blank-padded; for Q, S and
// T up to the NUL (or the whole slot when there is none).
template <char Code>
using ValueType =
    std::tuple_element_t<static_cast<std::size_t>(detail::HeldOf(Code)), detail::HeldTypes>;

// Any field's value: a choice word or counter as int16_t, a set's mask as
// uint16_t, an abbreviation as std::monostate.
using Value = std::variant<std::monostate, bool, int16_t, uint16_t, int32_t, float,
                           std::string_view, KLV_Path_Str>;

namespace detail {

// A 16-bit word of a value buffer, little-endian.
constexpr int16_t Load16(const unsigned char *p) noexcept { return static_cast<int16_t>(Get16(p)); }

inline KLV_Path_Str LoadPath(const unsigned char *p) noexcept {
    KLV_Path_Str r{};
    r.Length = Load16(p);
    descr_Str *parts[] = {&r.Dev, &r.Dir, &r.Nam, &r.Ext};
    for (int i = 0; i < 4; ++i) {
        parts[i]->Len = Load16(p + 2 + 4 * i);
        parts[i]->Off = Load16(p + 4 + 4 * i);
    }
    std::memcpy(r.Text, p + offsetof(KLV_Path_Str, Text), sizeof r.Text);
    return r;
}

inline std::string_view Text(const unsigned char *p, std::size_t size, bool terminated) noexcept {
    const char *s = reinterpret_cast<const char *>(p);
    if (terminated) {
        if (const void *nul = std::memchr(s, '\0', size); nul != nullptr)
            size = static_cast<std::size_t>(static_cast<const char *>(nul) - s);
    }
    return {s, size};
}

// The value of a conversion with code `code` in the slot at `p`.
template <class T>
T Decode(char code, const unsigned char *p, std::size_t size) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return p[0] != 0;
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return Load16(p);
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return static_cast<uint16_t>(Load16(p));
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return static_cast<int32_t>(Get32(p));
    } else if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(Get32(p));
    } else if constexpr (std::is_same_v<T, KLV_Path_Str>) {
        return LoadPath(p);
    } else {
        static_assert(std::is_same_v<T, std::string_view>);
        return Text(p, size, code != 'C' && code != 'N');
    }
}

}  // namespace detail

// The value of field `f` in a value buffer: std::monostate for an
// abbreviation, and for a field whose bytes do not all lie in `values` or
// that is too small for its value.
inline Value Decode(const Field &f, std::span<const unsigned char> values) noexcept {
    if (f.kind == Kind::abbreviation) return std::monostate{};
    if (f.kind == Kind::value && f.size == 0) return std::string_view{};  // "%0N": no bytes
    if (f.offset < 0 || f.size < 0 ||
        static_cast<std::size_t>(f.offset) + static_cast<std::size_t>(f.size) > values.size())
        return std::monostate{};
    const unsigned char *p = values.data() + f.offset;
    const auto size = static_cast<std::size_t>(f.size);
    if (f.kind != Kind::value) {
        if (size < 2) return std::monostate{};
        if (f.kind == Kind::set) return static_cast<uint16_t>(detail::Load16(p));
        return detail::Load16(p);  // a choice's word or a counter
    }
    const detail::Held h = detail::HeldOf(f.code);
    if (size < detail::BytesOf(h)) return std::monostate{};
    switch (h) {
        case detail::Held::none:
            return std::monostate{};
        case detail::Held::answer:
            return detail::Decode<bool>(f.code, p, size);
        case detail::Held::word:
            return detail::Decode<int16_t>(f.code, p, size);
        case detail::Held::uword:
            return detail::Decode<uint16_t>(f.code, p, size);
        case detail::Held::long32:
            return detail::Decode<int32_t>(f.code, p, size);
        case detail::Held::real:
            return detail::Decode<float>(f.code, p, size);
        case detail::Held::padded:
        case detail::Held::text:
            return detail::Decode<std::string_view>(f.code, p, size);
        case detail::Held::path:
            return detail::Decode<KLV_Path_Str>(f.code, p, size);
    }
    return std::monostate{};
}

}  // namespace klv

#endif  // KLV_VALUE_HPP
