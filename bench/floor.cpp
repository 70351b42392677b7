// floor.cpp - calls compiled apart from their callers, as the library's
// functions are.
#include "floor.h"

#include <charconv>

int16_t EmptyCall(int16_t *out, int16_t, const char *) {
    *out = 0;
    return 1;
}

int16_t FromCharsCall(int16_t *out, const char *first, const char *last) {
    const auto r = std::from_chars(first, last, *out);
    // A prefix is enough, so "12x" gives 2; no number, or one outside int16_t, gives -1 and leaves
    // *out alone.
    return r.ec == std::errc{} ? static_cast<int16_t>(r.ptr - first) : -1;
}

// As a careful person writes it: one pointer walk, each digit tested with
// one unsigned compare.
int16_t HandScanD(int16_t *out, int16_t *col, const char *in) {
    const char *p = in;
    while (*p == ' ' || *p == '\t') ++p;
    auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) {
        *col = static_cast<int16_t>(p - in);
        return -1;
    }
    uint32_t v = 0;
    do {
        v = v * 10 + digit;
        digit = static_cast<unsigned>(static_cast<unsigned char>(*++p)) - '0';
    } while (digit <= 9);
    while (*p == ' ' || *p == '\t') ++p;
    *col = static_cast<int16_t>(p - in);
    if (*p != '\0') return -1;
    *out = static_cast<int16_t>(v);
    return static_cast<int16_t>(p - in);
}
