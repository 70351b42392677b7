// klv/detail/input.hpp - how a match hands its input to the C matcher,
// which reads a string up to its NUL.
//
// - A C string is matched where it lies: nothing is copied or measured,
//   and the matcher reads only as far as the template needs.
// - A string that holds its size and ends in a NUL (std::string, or any
//   type with c_str() and size()) is matched where it lies too, after one
//   memchr over it for a NUL of its own, which would end it early.
// - A std::string_view has no NUL after it, so it is copied with one onto
//   the stack: a view of up to kShortView characters into a buffer of the
//   caller's frame, a longer one into a buffer in a frame of its own, of
//   kMaxInput + 1 bytes (32 KB) for a view of up to kMaxInput characters
//   and of kMatchReach + 1 bytes (64 KB) for a longer one, which is
//   copied as far as a match may read it.  Either way the match gives what
//   it gives on the same characters as a C string.  A view that holds a
//   NUL is refused with Errc::input_nul.
// Nothing is allocated.
#ifndef KLV_DETAIL_INPUT_HPP
#define KLV_DETAIL_INPUT_HPP

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "klv/detail/core.hpp"
#include "klv/error.hpp"

namespace klv {

// The furthest input column that a match reaches: no item of it ends
// beyond this column.
inline constexpr std::size_t kMaxInput = 32767;

// (Under the library's own name in the library, which copies a view for
// KLVScanProgLen with the same functions: see klv/detail/core.hpp.)
namespace detail::inline KLV_CORE {

// A view of at most this many characters is copied into the caller's frame.
inline constexpr std::size_t kShortView = 255;

// The characters of its input that one match may read: an item begins at
// column kMaxInput at the latest, and no scanner reads more than kMaxInput
// characters from where it begins (a quoted text looks at the one after
// its last), so the matcher reads nothing from column 2 * kMaxInput + 1
// on.  A copy of that many characters is matched as the whole input is.
inline constexpr std::size_t kMatchReach = 2 * kMaxInput + 1;

// A string that holds its size and ends in a NUL: std::string, say.
template <class S>
concept TerminatedString = requires(const S &s) {
    { s.c_str() } -> std::convertible_to<const char *>;
    { s.size() } -> std::convertible_to<std::size_t>;
};

// A string argument that dies at the end of the call's full expression (a
// temporary std::string), deduced as S from S &&: a match's rest() and a
// range view their input, so the calls that would take one are deleted.
template <class S>
concept Temporary = !std::is_lvalue_reference_v<S>;

// Where the matched input lies, so that a match can tell what it left:
// `size` is its length, or kUnsized for a C string, whose length nobody
// has measured.
struct InputRef {
    static constexpr std::size_t kUnsized = static_cast<std::size_t>(-1);
    const char *text = "";
    std::size_t size = 0;

    constexpr std::string_view From(std::size_t at) const noexcept {
        if (size == kUnsized) return std::string_view(text + at);
        return at <= size ? std::string_view(text + at, size - at) : std::string_view();
    }
};

// The column of the first NUL of [p, p + n), or -1; a NUL beyond the
// last column a match reaches gives that column.
inline int32_t NulAt(const char *p, std::size_t n) noexcept {
    if (n <= 32) {  // short: a plain loop costs less than the call
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == '\0') return static_cast<int32_t>(i);
        return -1;
    }
    const void *nul = std::memchr(p, '\0', n);
    if (nul == nullptr) return -1;
    const auto at = static_cast<std::size_t>(static_cast<const char *>(nul) - p);
    return static_cast<int32_t>(at < kMaxInput ? at : kMaxInput);
}

inline Error NulError(int32_t at) noexcept {
    return Error{Errc::input_nul, static_cast<int16_t>(at)};
}

// Runs run(const char *) on a copy of a long view, as far as a match reads
// it, in a frame of its own of Room bytes.
template <std::size_t Room, class Run>
[[gnu::noinline]] Error RunLongCopy(std::string_view in, Run &run) noexcept {
    if (const int32_t at = NulAt(in.data(), in.size()); at >= 0) return NulError(at);
    char copy[Room];
    const std::size_t n = in.size() < Room - 1 ? in.size() : Room - 1;
    std::memcpy(copy, in.data(), n);
    copy[n] = '\0';
    run(static_cast<const char *>(copy));
    return {};
}

// Whether a word holds a zero byte (exactly: a word without one never
// looks as if it had one).
template <class Word>
constexpr bool HasZeroByte(Word v) {
    constexpr Word kLow = static_cast<Word>(0x0101010101010101);
    constexpr Word kHigh = static_cast<Word>(0x8080808080808080);
    return ((v - kLow) & ~v & kHigh) != 0;
}

// Copies the Word at `from` + at to `to` + at; true when it holds a zero
// byte.
template <class Word>
[[gnu::always_inline]] inline bool CopyWord(char *to, const char *from, std::size_t at) {
    Word v = 0;
    std::memcpy(&v, from + at, sizeof v);
    std::memcpy(to + at, &v, sizeof v);
    return HasZeroByte(v);
}

// Copies the n characters at `from` (at most kShortView) to `to`, a word at
// a time and the last word where they end (overlapping the one before it),
// never reading outside [from, from + n); false when they hold a NUL.
inline bool CopyShort(char *to, const char *from, std::size_t n) noexcept {
    bool nul = false;
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 < n; at += 8) nul |= CopyWord<uint64_t>(to, from, at);
        nul |= CopyWord<uint64_t>(to, from, n - 8);
    } else if (n >= 4) {
        nul = CopyWord<uint32_t>(to, from, 0);
        nul |= CopyWord<uint32_t>(to, from, n - 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = from[i];
            nul |= from[i] == '\0';
        }
    }
    return !nul;
}

// Calls run(const char *) with `in` (as far as a match reads it) ended by
// a NUL and returns Errc::none, or returns why `in` is refused without
// calling run.
template <class Run>
[[gnu::always_inline]] inline Error WithView(std::string_view in, Run &&run) noexcept {
    if (in.size() > kMaxInput) return RunLongCopy<kMatchReach + 1>(in, run);
    if (in.size() <= kShortView) {
        char copy[kShortView + 1];
        if (!CopyShort(copy, in.data(), in.size())) return NulError(NulAt(in.data(), in.size()));
        copy[in.size()] = '\0';
        run(static_cast<const char *>(copy));
        return {};
    }
    return RunLongCopy<kMaxInput + 1>(in, run);
}

// The same for a string that ends in a NUL of its own: no copy.
template <class Run>
[[gnu::always_inline]] inline Error WithTerminated(const char *text, std::size_t size,
                                                   Run &&run) noexcept {
    if (const int32_t at = NulAt(text, size); at >= 0) return NulError(at);
    run(text);
    return {};
}

}  // namespace detail::inline KLV_CORE

}  // namespace klv

#endif  // KLV_DETAIL_INPUT_HPP
