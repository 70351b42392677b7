// template/match_view.cpp - KLVScanProgLen: a program matched on characters
// that no NUL ends (a C++ string_view, a field of a record).  The matchers
// read a string up to its NUL, so the characters are copied with one onto
// the stack as far as a match may read them, with the copies the C++
// interface makes of a view (klv/detail/input.hpp): a short run into this
// call's frame, a longer one into a frame of its own (RunLongCopy).
#include <array>
#include <string_view>

#include "klv/detail/input.hpp"
#include "klvlib.h"
#include "template/walker.h"

namespace {

namespace kd = klv::detail;

[[gnu::noinline]] int16_t Refuse(int16_t *col, int32_t at) {
    if (col != nullptr) *col = static_cast<int16_t>(at);
    return KLV_NULBYTE;
}

// A run longer than kd::kShortView, matched on a copy in a frame of its own
// of Room bytes.
template <std::size_t Room>
[[gnu::noinline]] int16_t MatchLong(const void *prog, int16_t exact, void *valbuf, int16_t bufsize,
                                    int16_t *col, std::string_view in) {
    int16_t r = -1;
    auto run = [&](const char *line) {
        r = klv::ScanProgram(prog, exact, valbuf, bufsize, col, line);
    };
    const klv::Error refused = kd::RunLongCopy<Room>(in, run);
    return refused.code == klv::Errc::none ? r : Refuse(col, refused.column);
}

}  // namespace

extern "C" {

int16_t KLVScanProgLen(const void *prog, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                       const char *in, size_t len) {
    if (in == nullptr) len = 0;
    if (len > klv::kMaxInput)
        return MatchLong<kd::kMatchReach + 1>(prog, exact, valbuf, bufsize, col, {in, len});
    if (len > kd::kShortView)
        return MatchLong<klv::kMaxInput + 1>(prog, exact, valbuf, bufsize, col, {in, len});
    // (WithView's short branch, written out: through its callback the
    // result and column cost a match some 16 instructions more.)
    std::array<char, kd::kShortView + 1> copy;
    if (!kd::CopyShort(copy.data(), in, len)) return Refuse(col, kd::NulAt(in, len));
    copy[len] = '\0';
    return klv::ScanProgram(prog, exact, valbuf, bufsize, col, copy.data());
}

}  // extern "C"
