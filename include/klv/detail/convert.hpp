// klv/detail/convert.hpp - the conversion step: a conversion row's scanner run with
// a slot of the value buffer as its output.  The template engine and the
// C++ interface's templates compiled with the program both store a
// conversion's value through Convert.  Part of the C++ interface.
//
// Checked values.  A program compiled with KLV_CHECKED runs the step in
// its checked mode (Convert<true>), in every matcher, where a value that
// its C++ type cannot hold is refused:
//  - an integer beyond its row's bounds (program.hpp: "%D" 0 to
//    32767, "%I" -32768 to 32767, "%H" and "%O" 0 to 65535, "%L" 32 bits
//    signed), judged on its exact value however many digits it has:
//    Refusal::range;
//  - a float whose decimal text (what the float scanner took) lies beyond
//    a float's range, or is not zero and would round to zero:
//    Refusal::range; any other is stored as the nearest float to its
//    text, not as the scanner rounds it;
//  - a text longer than its slot's room (TextRoom): a name ("%nN", n
//    characters), a quoted string (its text between the quotes, a doubled
//    quote counting one), the rest of the input or a token ("%nQ", "%nS",
//    "%nT", n - 1 characters): Refusal::truncated.
// "%C", "%A", "%P", "%=", "%+" and "%-" are never refused.  A refused
// conversion gives -1, as a mismatch does, so that the matcher goes on as
// after any failed item; numeric rows then store nothing, text rows have
// written what their scanner writes.  It is charged the input its scanner
// read (RanCost), as the input of a value taken is charged, so that the
// work limit bounds a walk that refuses long values over and over.  The matcher keeps the furthest
// refusal of the call (Refusals), which tells why the match failed when
// the match fails there.  The unchecked step (Checked false) is the C
// library's, byte for byte, and costs nothing more.
#ifndef KLV_DETAIL_CONVERT_HPP
#define KLV_DETAIL_CONVERT_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "klv/detail/core.hpp"
#include "klv/detail/nearest.hpp"
#include "klv/detail/program.hpp"
#include "klv/detail/scan.hpp"
#include "klvlib.h"

namespace klv::detail::inline KLV_CORE {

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

// ----------------------------------------------------------- checked values

// Why a checked conversion refused its value: the results of KLVScanProg.
enum class Refusal : int16_t { none = 0, range = KLV_RANGE, truncated = KLV_TRUNCATED };

// The furthest refusal of one call of a matcher, kept in the call's own
// state.  A refusal at input column c (where its value began, which is
// where its item began) is kept when c is at or past the one kept.  When
// the column the call reports (the furthest at which an item began) is the
// kept one, and the match fails or ends there without having read the
// refused value (a group that may be left out gave it up: " [%D] |" on
// 40000), the call reports the refusal instead of its result; a match that
// reads on past it, or that fails further on, forgets it.
class Refusals {
  public:
    constexpr void Keep(int32_t column, Refusal why) {
        if (column >= column_) {
            column_ = column;
            why_ = why;
        }
    }
    // What a call that ended with `result` at `column` reports.
    constexpr int16_t Report(int16_t result, int32_t column) const {
        const bool stopped = result == -1 || (result >= 0 && result <= column_);
        return stopped && column == column_ ? static_cast<int16_t>(why_) : result;
    }

  private:
    int32_t column_ = -1;  // none kept
    Refusal why_ = Refusal::none;
};

// An integer row's value, which ScanInteger gave as `s` from `in`, lies
// within the row's range.
[[gnu::always_inline]] constexpr bool Holds(const Conversion &conv, const char *in, Scanned s) {
    const int64_t v = ExactOf(in, s, conv.base);
    const Range r = BoundsOf(conv);
    return v >= r.low && v <= r.high;
}

// The characters a text row's value may have in a slot of `width` bytes: a
// name fills its slot, a terminated field keeps a byte for its NUL; a
// width of 0 (or 1, for a terminated field) has room for none.
constexpr int32_t TextRoom(const Conversion &conv, int16_t width) {
    const int32_t room = conv.action == Action::Name ? width : width - 1;
    return room > 0 ? room : 0;
}

// What a checked conversion refused: why (Refusal::none when it refused
// nothing), and the input characters its scanner read for the value it
// refused.  Those it did not take, so no item charges them as input taken;
// the conversion charges them itself (RanCost), so that a walk that refuses
// long values again and again strikes the work limit as one that takes
// them does.
struct Refused {
    Refusal why = Refusal::none;
    int16_t read = 0;
};

// A checked conversion refuses its value, whose scanner read `read`
// characters: -1, as a failed item.
constexpr int16_t Refuse(Refused &refused, Refusal reason, int16_t read) {
    refused = {reason, read};
    return -1;
}

// The work of a conversion that ran, beyond reading its item and the input
// it took: its slot (SlotCost), and the input read for a value it refused.
// Every engine that counts charges it once the conversion has run, before
// the next item is read.
constexpr int32_t RanCost(const Conversion &conv, int32_t bytes, const Refused &refused) {
    return SlotCost(conv, bytes) + DoneCost(refused.read, 0);
}

// ------------------------------------------------------------------- step

// Runs a row's action with the slot (never null) as its output; numeric
// rows store only when their scanner matched, so a failed one leaves its
// slot untouched.  Checked: the checks above, `why` set when the value is
// refused, with what its scanner read (and left alone otherwise).
template <bool Checked>
[[gnu::always_inline]] inline int16_t ConvertInto(const Conversion &conv, int16_t count,
                                                  unsigned char *slot, const char *in,
                                                  Refused &why) {
    switch (conv.action) {
        case Action::Answer:
            return KLVScanAns(slot, in);
        case Action::Chars:
            return CopyChars(slot, count, in);
        case Action::Number:  // KLVScanNum
        case Action::Long: {  // KLVScanLong
            const Scanned s = ScanInteger(in, conv.base);
            if (s.end < 0) return -1;
            if constexpr (Checked)
                if (!Holds(conv, in, s))
                    return Refuse(why, Refusal::range, static_cast<int16_t>(s.end));
            if (conv.action == Action::Number)
                Put16(slot, static_cast<uint16_t>(Low16(s.value)));
            else
                Put32(slot, s.value);
            return static_cast<int16_t>(s.end);
        }
        case Action::Float: {
            float v = 0;
            int16_t r = 0;
            if constexpr (Checked) {
                const NearestScan s = ScanNearest(in, v);
                if (s.outOfRange) return Refuse(why, Refusal::range, s.end);
                r = s.end;
            } else {
                r = KLVScanFlt(&v, in);
            }
            uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            if (r >= 0) Put32(slot, bits);
            return r;
        }
        case Action::Name: {
            const int16_t r = KLVScanName(reinterpret_cast<char *>(slot), count, in);
            if constexpr (Checked)
                if (r > TextRoom(conv, count)) return Refuse(why, Refusal::truncated, r);
            return r;
        }
        case Action::Quote: {
            if constexpr (Checked) {
                int32_t text = 0;
                const int16_t r = ScanTerminated(slot, count, [in, &text](char *o, int16_t n) {
                    return ScanQuoted(o, n, in, text);
                });
                if (r >= 0 && text > TextRoom(conv, count))
                    return Refuse(why, Refusal::truncated, r);
                return r;
            } else {
                return ScanTerminated(slot, count,
                                      [in](char *o, int16_t n) { return KLVScanQuote(o, n, in); });
            }
        }
        case Action::Str: {
            const int16_t r = ScanTerminated(
                slot, count, [in](char *o, int16_t n) { return KLVScanStr(o, n, in); });
            if constexpr (Checked)
                if (r > TextRoom(conv, count)) return Refuse(why, Refusal::truncated, r);
            return r;
        }
        case Action::Token: {
            const int16_t r = ScanTerminated(
                slot, count, [in](char *o, int16_t n) { return KLVScanToken(o, n, "_", in); });
            if constexpr (Checked)
                if (r > TextRoom(conv, count)) return Refuse(why, Refusal::truncated, r);
            return r;
        }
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

// The unchecked step, the C library's.
[[gnu::always_inline]] inline int16_t ConvertInto(const Conversion &conv, int16_t count,
                                                  unsigned char *slot, const char *in) {
    Refused none;
    return ConvertInto<false>(conv, count, slot, in, none);
}

// ConvertInto, where a slot of no bytes (null: "%0N") stores nothing,
// wherever it stands.
template <bool Checked>
[[gnu::always_inline]] inline int16_t Convert(const Conversion &conv, int16_t count,
                                              unsigned char *slot, const char *in, Refused &why) {
    unsigned char none[1] = {0};
    return ConvertInto<Checked>(conv, count, slot != nullptr ? slot : none, in, why);
}

[[gnu::always_inline]] inline int16_t Convert(const Conversion &conv, int16_t count,
                                              unsigned char *slot, const char *in) {
    Refused none;
    return Convert<false>(conv, count, slot, in, none);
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

}  // namespace klv::detail::inline KLV_CORE

#endif  // KLV_DETAIL_CONVERT_HPP
