// fuzz_input.h - shared pieces of the fuzz targets: cutting the fuzzer's
// bytes into fields, exact-size NUL-terminated copies (so that the address
// sanitizer sees any read past the NUL), areas with guard bytes, and the
// check that turns a broken promise into a finding.
#ifndef KLV_FUZZ_INPUT_H
#define KLV_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace klvfuzz {

// A value buffer that holds every offset a layout may use, 0 to 32767.
inline constexpr std::size_t kBigBuffer = 32768;
// What a column output holds before a call, to see that the call set it.
inline constexpr int16_t kColFill = 0x5A5A;

// A broken promise: print what failed and abort, which the fuzzer reports
// as a crash and keeps the input that caused it.
inline void Expect(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Reads the fuzzer's bytes front to back; running out gives zero bytes and
// empty fields, so every input is usable.
class Reader {
  public:
    Reader(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int16_t Word() {
        auto lo = Byte();
        auto hi = Byte();
        return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    // The bytes up to the next NUL (or the end), cut to at most `cap`; the
    // NUL is passed over.
    std::string_view Field(std::size_t cap) {
        std::size_t start = std::min(pos_, size_);
        std::size_t end = start;
        while (end < size_ && data_[end] != 0) ++end;
        pos_ = end < size_ ? end + 1 : end;
        return {reinterpret_cast<const char *>(data_ + start), std::min(end - start, cap)};
    }
    // `n` raw bytes (zero-padded when the data runs out).
    void Raw(void *out, std::size_t n) {
        auto *p = static_cast<uint8_t *>(out);
        for (std::size_t i = 0; i < n; ++i) p[i] = Byte();
    }
    // Every byte has been read.
    bool Done() const { return pos_ >= size_; }
    // Everything not read yet.
    std::string_view Rest() {
        std::size_t start = std::min(pos_, size_);
        pos_ = size_;
        return {reinterpret_cast<const char *>(data_ + start), size_ - start};
    }

  private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A NUL-terminated copy in a heap block of exactly its length plus one.
class CString {
  public:
    explicit CString(std::string_view s) : len_(s.size()), p_(new char[s.size() + 1]) {
        std::memcpy(p_.get(), s.data(), s.size());
        p_[s.size()] = '\0';
    }
    const char *c_str() const { return p_.get(); }
    std::size_t size() const { return len_; }
    // The copy still holds the text it was made from.
    bool Unchanged(std::string_view s) const {
        return std::memcmp(p_.get(), s.data(), s.size()) == 0 && p_[s.size()] == '\0';
    }

  private:
    std::size_t len_;
    std::unique_ptr<char[]> p_;
};

// A fill of a caller's area that is no one byte value: byte i of a block
// differs from its neighbours and the bytes do not repeat over a short
// stride, so that bytes copied from a wrong offset differ from those that
// were there.
struct Pattern {};
inline constexpr Pattern kPattern{};
inline unsigned char PatternByte(std::size_t i) {
    return static_cast<unsigned char>((static_cast<uint32_t>(i) * 0x9E3779B1u) >> 24);
}

// A caller's area of `size` bytes between guard bytes, all filled with a
// sentinel (one byte value, or the pattern, by its place in the block).
// `lead` guard bytes come first: an odd lead puts the area at an odd
// address.
class Guarded {
  public:
    static constexpr std::size_t kTrail = 16;

    Guarded(std::size_t size, unsigned char fill, std::size_t lead = 16)
        : size_(size), lead_(lead), fill_(fill), p_(new unsigned char[lead + size + kTrail]) {
        std::memset(p_.get(), fill, lead + size + kTrail);
    }
    Guarded(std::size_t size, Pattern, std::size_t lead = 16)
        : size_(size),
          lead_(lead),
          fill_(0),
          patterned_(true),
          p_(new unsigned char[lead + size + kTrail]) {
        for (std::size_t j = 0; j < lead + size + kTrail; ++j) p_[j] = PatternByte(j);
    }
    unsigned char *data() { return p_.get() + lead_; }
    const unsigned char *data() const { return p_.get() + lead_; }
    char *chars() { return reinterpret_cast<char *>(data()); }
    std::size_t size() const { return size_; }

    // Bytes [from, to) of the area still hold the sentinel.
    bool Untouched(std::size_t from, std::size_t to) const {
        return Holds(lead_ + from, lead_ + to);
    }
    bool GuardsIntact() const {
        return Holds(0, lead_) && Holds(lead_ + size_, lead_ + size_ + kTrail);
    }

  private:
    // Bytes [from, to) of the whole block hold the sentinel.
    bool Holds(std::size_t from, std::size_t to) const {
        for (std::size_t j = from; j < to; ++j)
            if (p_[j] != (patterned_ ? PatternByte(j) : fill_)) return false;
        return true;
    }

    std::size_t size_;
    std::size_t lead_;
    unsigned char fill_;
    bool patterned_ = false;
    std::unique_ptr<unsigned char[]> p_;
};

}  // namespace klvfuzz

#endif  // KLV_FUZZ_INPUT_H
