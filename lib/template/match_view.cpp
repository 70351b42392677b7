// template/match_view.cpp - KLVScanProgLen: a program matched on characters
// that no NUL ends (a C++ string_view, a field of a record).  The matchers
// read a string up to its NUL, so the characters are copied with one onto
// the stack, as far as a match may read them: up to kShort into this
// call's frame, a longer run into a frame of its own of 32 KB, and one
// longer than a match's last column into one of 64 KB.  The copy checks
// for a NUL as it goes, a word at a time.
#include <array>
#include <cstdint>
#include <cstring>

#include "klvlib.h"
#include "template/walker.h"

namespace {

constexpr std::size_t kMaxInput = 32767;
// The characters one match may read: an item begins at column kMaxInput
// at the latest, and no scanner reads more than kMaxInput from where it
// begins (a quoted text looks at the one after its last).
constexpr std::size_t kMatchReach = 2 * kMaxInput + 1;
constexpr std::size_t kShort = 255;

// The column of the first NUL of [p, p + n), or -1; one beyond the last
// column a match reaches gives that column.
int32_t NulAt(const char *p, std::size_t n) {
    const void *nul = std::memchr(p, '\0', n);
    if (nul == nullptr) return -1;
    const auto at = static_cast<std::size_t>(static_cast<const char *>(nul) - p);
    return static_cast<int32_t>(at < kMaxInput ? at : kMaxInput);
}

template <class Word>
bool HasZeroByte(Word v) {
    constexpr auto kLow = static_cast<Word>(0x0101010101010101ULL);
    constexpr auto kHigh = static_cast<Word>(0x8080808080808080ULL);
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

// Copies the n characters at `from` (at most kShort) to `to`, a word at a
// time and the last word where they end (overlapping the one before it),
// never reading outside [from, from + n); false when they hold a NUL.
bool CopyShort(char *to, const char *from, std::size_t n) {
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

[[gnu::noinline]] int16_t Refuse(int16_t *col, int32_t at) {
    if (col != nullptr) *col = static_cast<int16_t>(at);
    return KLV_NULBYTE;
}

// A run longer than kShort, copied into a frame of its own of Room bytes.
template <std::size_t Room>
[[gnu::noinline]] int16_t MatchLong(const void *prog, int16_t exact, void *valbuf,
                                    int16_t bufsize, int16_t *col, const char *in,
                                    std::size_t len) {
    if (const int32_t at = NulAt(in, len); at >= 0) return Refuse(col, at);
    std::array<char, Room> copy;
    const std::size_t n = len < Room - 1 ? len : Room - 1;
    std::memcpy(copy.data(), in, n);
    copy[n] = '\0';
    return klv::ScanProgram(prog, exact, valbuf, bufsize, col, copy.data());
}

}  // namespace

extern "C" {

int16_t KLVScanProgLen(const void *prog, int16_t exact, void *valbuf, int16_t bufsize,
                       int16_t *col, const char *in, size_t len) {
    if (in == nullptr) len = 0;
    if (len > kMaxInput)
        return MatchLong<kMatchReach + 1>(prog, exact, valbuf, bufsize, col, in, len);
    if (len > kShort) return MatchLong<kMaxInput + 1>(prog, exact, valbuf, bufsize, col, in, len);
    std::array<char, kShort + 1> copy;
    if (!CopyShort(copy.data(), in, len)) return Refuse(col, NulAt(in, len));
    copy[len] = '\0';
    return klv::ScanProgram(prog, exact, valbuf, bufsize, col, copy.data());
}

}  // extern "C"
