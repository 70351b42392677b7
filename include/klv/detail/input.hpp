// klv/detail/input.hpp - how a match hands its input to the C matcher.
#ifndef KLV_DETAIL_INPUT_HPP
#define KLV_DETAIL_INPUT_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "klv/error.hpp"

namespace klv {

// ------------------------------------------------------------------- input

// Matching takes a std::string_view and the C matcher a NUL-terminated
// string.  The input is copied, with a NUL after it, into a buffer on the
// stack of kInputRoom bytes: inputs of up to kInputRoom - 1 characters
// are matched, a longer one is refused with Errc::input_too_long (column
// kInputRoom - 1), and an input holding a NUL with Errc::input_nul (column
// at the NUL), since the NUL would end it early.  Nothing is allocated.
inline constexpr std::size_t kInputRoom = 512;

namespace detail {

// Calls f(const char *) with a NUL-terminated copy of `in` and returns
// Errc::none, or returns the error that refuses `in` without calling f.
template <class F>
[[gnu::always_inline]] inline Error WithTerminated(std::string_view in, F &&f) noexcept {
    if (in.size() >= kInputRoom) return Error{Errc::input_too_long, int16_t{kInputRoom - 1}};
    char copy[kInputRoom];
    if (in.size() <= 32) {
        // A short input: one pass copies it and looks for a NUL.
        for (std::size_t i = 0; i < in.size(); ++i) {
            copy[i] = in[i];
            if (in[i] == '\0') return Error{Errc::input_nul, static_cast<int16_t>(i)};
        }
    } else {
        if (const void *nul = std::memchr(in.data(), '\0', in.size()); nul != nullptr)
            return Error{Errc::input_nul,
                         static_cast<int16_t>(static_cast<const char *>(nul) - in.data())};
        std::memcpy(copy, in.data(), in.size());
    }
    copy[in.size()] = '\0';
    f(static_cast<const char *>(copy));
    return {};
}


}  // namespace detail

}  // namespace klv

#endif  // KLV_DETAIL_INPUT_HPP
