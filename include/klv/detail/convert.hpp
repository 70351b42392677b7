// klv/detail/convert.hpp - the conversion step: a conversion row's scanner run with
// a slot of the value buffer as its output.  The template engine and the
// C++ interface's templates compiled with the program both store a
// conversion's value through Convert.  Part of the C++ interface.
#ifndef KLV_DETAIL_CONVERT_HPP
#define KLV_DETAIL_CONVERT_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "klv/detail/program.hpp"
#include "klv/detail/scan.hpp"
#include "klvlib.h"

namespace klv::detail {

// "%nC": the next width characters as they are, blanks past the input's end.
inline int16_t CopyChars(unsigned char *slot, int16_t width, const char *in) {
    int16_t n = 0;
    for (int16_t i = 0; i < width; ++i) {
        if (in[n] != '\0') {
            slot[i] = static_cast<unsigned char>(in[n]);
            ++n;
        } else {
            slot[i] = ' ';
        }
    }
    return n;
}

// Terminated fields: a field of width 0 has no room for its terminator, so
// the text is scanned and consumed and nothing is stored.
template <typename Scanner>
int16_t ScanTerminated(unsigned char *slot, int16_t width, Scanner scan) {
    if (width >= 1) return scan(reinterpret_cast<char *>(slot), width);
    char scratch[1];
    return scan(scratch, 1);
}

// The path record goes into the slot field by field, little-endian.
inline constexpr std::size_t kPathTextAt = offsetof(KLV_Path_Str, Text);

inline void StorePath(unsigned char *slot, const KLV_Path_Str &p) {
    const std::array<int16_t, 9> fields{p.Length,  p.Dev.Len, p.Dev.Off, p.Dir.Len, p.Dir.Off,
                                        p.Nam.Len, p.Nam.Off, p.Ext.Len, p.Ext.Off};
    static_assert(2 * fields.size() == kPathTextAt);
    for (std::size_t i = 0; i < fields.size(); ++i)
        Put16(slot + 2 * i, static_cast<uint16_t>(fields[i]));
    std::memcpy(slot + kPathTextAt, p.Text, sizeof p.Text);
}

// The path scanner runs on a record that holds the slot's Text as it was,
// so the bytes of Text that the scanner does not write (those after its
// NUL) keep what the buffer held, as if it had scanned into the slot.  It
// rewrites every descriptor word itself.
inline int16_t ScanPathInto(unsigned char *slot, const char *in) {
    KLV_Path_Str p{};
    std::memcpy(p.Text, slot + kPathTextAt, sizeof p.Text);
    const int16_t r = KLVScanPath(&p, in);
    StorePath(slot, p);
    return r;
}

// Runs a row's action with the slot (never null) as its output; numeric
// rows store only when their scanner matched, so a failed one leaves its
// slot untouched.
[[gnu::always_inline]] inline int16_t ConvertInto(const Conversion &conv, int16_t count,
                                                  unsigned char *slot, const char *in) {
    switch (conv.action) {
        case Action::Answer:
            return KLVScanAns(slot, in);
        case Action::Chars:
            return CopyChars(slot, count, in);
        case Action::Number: {
            int16_t v = 0;
            const int16_t r = ScanNum(&v, conv.base, in);
            if (r >= 0) Put16(slot, static_cast<uint16_t>(v));
            return r;
        }
        case Action::Long: {
            int32_t v = 0;
            const int16_t r = ScanLong(&v, conv.base, in);
            if (r >= 0) Put32(slot, static_cast<uint32_t>(v));
            return r;
        }
        case Action::Float: {
            float v = 0;
            const int16_t r = KLVScanFlt(&v, in);
            uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            if (r >= 0) Put32(slot, bits);
            return r;
        }
        case Action::Name:
            return KLVScanName(reinterpret_cast<char *>(slot), count, in);
        case Action::Quote:
            return ScanTerminated(slot, count,
                                  [in](char *o, int16_t n) { return KLVScanQuote(o, n, in); });
        case Action::Str:
            return ScanTerminated(slot, count,
                                  [in](char *o, int16_t n) { return KLVScanStr(o, n, in); });
        case Action::Token:
            return ScanTerminated(slot, count,
                                  [in](char *o, int16_t n) { return KLVScanToken(o, n, "_", in); });
        case Action::Path:
            return ScanPathInto(slot, in);
        case Action::Count:
            Put16(slot, static_cast<uint16_t>(count));
            return 0;
        case Action::Forward:
        case Action::Back:
            return 0;
    }
    return -1;
}

// ConvertInto, where a slot of no bytes (null: "%0N") stores nothing,
// wherever it stands.
[[gnu::always_inline]] inline int16_t Convert(const Conversion &conv, int16_t count,
                                              unsigned char *slot, const char *in) {
    unsigned char none[1] = {0};
    return ConvertInto(conv, count, slot != nullptr ? slot : none, in);
}

// Calls f(std::integral_constant<std::size_t, R>{}) for the row R that
// `row` (0 to 15) names, so that code for a row known only at run time is
// compiled once for each row, with that row's size, alignment and action
// as constants.
template <class F>
[[gnu::always_inline]] inline decltype(auto) WithRow(int row, F &&f) {
    static_assert(kConversions.size() == 16);
    using std::integral_constant;
    switch (row) {
        case 0:
            return f(integral_constant<std::size_t, 0>{});
        case 1:
            return f(integral_constant<std::size_t, 1>{});
        case 2:
            return f(integral_constant<std::size_t, 2>{});
        case 3:
            return f(integral_constant<std::size_t, 3>{});
        case 4:
            return f(integral_constant<std::size_t, 4>{});
        case 5:
            return f(integral_constant<std::size_t, 5>{});
        case 6:
            return f(integral_constant<std::size_t, 6>{});
        case 7:
            return f(integral_constant<std::size_t, 7>{});
        case 8:
            return f(integral_constant<std::size_t, 8>{});
        case 9:
            return f(integral_constant<std::size_t, 9>{});
        case 10:
            return f(integral_constant<std::size_t, 10>{});
        case 11:
            return f(integral_constant<std::size_t, 11>{});
        case 12:
            return f(integral_constant<std::size_t, 12>{});
        case 13:
            return f(integral_constant<std::size_t, 13>{});
        case 14:
            return f(integral_constant<std::size_t, 14>{});
        default:
            return f(integral_constant<std::size_t, 15>{});
    }
}

}  // namespace klv::detail

#endif  // KLV_DETAIL_CONVERT_HPP
