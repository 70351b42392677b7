// klv/value.hpp - the fields of a layout (klv::Field) and their typed values
// (klv::ValueType, klv::Value, klv::Decode).
#ifndef KLV_VALUE_HPP
#define KLV_VALUE_HPP

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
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
// around it (0 when there is none).
struct Field {
    Kind kind = Kind::value;
    char code = 0;      // conversion code, upper case; the group kind for groups
    int16_t width = 0;  // the item's count (1 when none is written)
    int16_t offset = 0;
    int16_t size = 0;
    int16_t parent = -1;
    int16_t branch = 0;
    int16_t repetition = 0;
    friend constexpr bool operator==(const Field &, const Field &) = default;
};

// The C++ type of a conversion's value.  Text is a view into the result's
// value buffer as stored: for C and N the whole slot, blank-padded; for Q,
// S and T up to the NUL (or the whole slot when there is none, as for a
// width of 0).  P gives the path record.
template <char Code>
using ValueType = std::conditional_t<
    Code == 'A', bool,
    std::conditional_t<
        Code == 'L', int32_t,
        std::conditional_t<
            Code == 'F', float,
            std::conditional_t<Code == 'P', KLV_Path_Str,
                               std::conditional_t<Code == 'C' || Code == 'N' || Code == 'Q' ||
                                                      Code == 'S' || Code == 'T',
                                                  std::string_view, int16_t>>>>>;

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

// The value of field `f` in a value buffer that holds the whole layout.
inline Value Decode(const Field &f, std::span<const unsigned char> values) noexcept {
    if (f.kind == Kind::abbreviation) return std::monostate{};
    if (f.size == 0) return std::string_view{};  // "%0N": a slot of no bytes, maybe before 0
    const unsigned char *p = values.data() + f.offset;
    const auto size = static_cast<std::size_t>(f.size);
    switch (f.kind) {
        case Kind::choice:
        case Kind::counter:
            return detail::Load16(p);
        case Kind::set:
            return static_cast<uint16_t>(detail::Load16(p));
        case Kind::abbreviation:
            return std::monostate{};
        case Kind::value:
            break;
    }
    switch (f.code) {
        case 'A':
            return detail::Decode<bool>(f.code, p, size);
        case 'L':
            return detail::Decode<int32_t>(f.code, p, size);
        case 'F':
            return detail::Decode<float>(f.code, p, size);
        case 'P':
            return detail::Decode<KLV_Path_Str>(f.code, p, size);
        case 'C':
        case 'N':
        case 'Q':
        case 'S':
        case 'T':
            return detail::Decode<std::string_view>(f.code, p, size);
        default:
            return detail::Decode<int16_t>(f.code, p, size);
    }
}

}  // namespace klv

#endif  // KLV_VALUE_HPP
