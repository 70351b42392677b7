// common/scanning.h - internal helpers shared by the library's modules: character
// classes and little-endian byte stores.  Not installed.
#ifndef KLV_COMMON_SCANNING_H
#define KLV_COMMON_SCANNING_H

#include <array>
#include <cstdint>
#include <cstring>

namespace klv {

// Character classes.  Only the 7-bit letters, digits, the space and the
// tab belong to a class; no byte above 0x7F does.
enum CharClass : unsigned char {
    kLetter = 0x01,
    kDigit = 0x02,
    kBlank = 0x04,
};

constexpr std::array<unsigned char, 256> MakeClassTable() {
    std::array<unsigned char, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = kLetter;
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = kLetter;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = kDigit;
    t[' '] = kBlank;
    t['\t'] = kBlank;
    return t;
}

inline constexpr std::array<unsigned char, 256> kClass = MakeClassTable();

constexpr bool Is(char c, unsigned char cls) {
    return (kClass[static_cast<unsigned char>(c)] & cls) != 0;
}
constexpr bool IsLetter(char c) { return Is(c, kLetter); }
constexpr bool IsDigit(char c) { return Is(c, kDigit); }
constexpr bool IsBlank(char c) { return Is(c, kBlank); }

// Case folding touches the 52 letters only.
constexpr char ToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char OtherCase(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// Scanners count consumed characters in a signed 16-bit result, so none
// reads further than this many characters: a longer run ends there as if
// the next character did not belong to it.  The count can never wrap into
// -1 and the caller's next position stays inside the input.
inline constexpr int kMaxCount = INT16_MAX;

// The writer of a terminated field: at most width - 1 characters, then a
// NUL.  A field of width below 1 has no room even for the NUL, so nothing
// at all is written into it (the scanner still consumes its input).
class TermField {
  public:
    TermField(char *out, int16_t width) : out_(out), room_(width - 1) {}
    void Put(char c) {
        if (stored_ < room_) out_[stored_++] = c;
    }
    void Finish() {
        if (room_ >= 0) out_[stored_] = '\0';
    }

  private:
    char *out_;
    int room_;
    int stored_ = 0;
};

// Templates: groups nest at most this many levels deep in a template that
// can be laid out.
inline constexpr int kMaxGroupDepth = 64;

// A template character that is an item by itself, a blank or a literal;
// the item reader is needed only for the others.
constexpr bool IsPlainItem(char c) {
    switch (c) {
        case '\0':
        case '%':
        case '{':
        case '[':
        case ']':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}

// Little-endian stores and loads, byte by byte: value-buffer slots are
// even-aligned from the buffer's start, not in memory.
inline void Store16(unsigned char *p, int16_t v) {
    auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>(u >> 8);
}
inline void Store32(unsigned char *p, uint32_t u) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
}
inline int16_t Load16(const unsigned char *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace klv

#endif  // KLV_COMMON_SCANNING_H
