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

int16_t HandScanD(int16_t *out, int16_t *col, const char *in) {
    int i = 0;
    while (in[i] == ' ' || in[i] == '\t') ++i;
    if (in[i] < '0' || in[i] > '9') {
        *col = static_cast<int16_t>(i);
        return -1;
    }
    // Unsigned, so a long number wraps instead of overflowing, and the cast at the end keeps its
    // low 16 bits: 65537 is stored as 1.
    uint32_t v = 0;
    for (; in[i] >= '0' && in[i] <= '9'; ++i) v = v * 10 + static_cast<uint32_t>(in[i] - '0');
    while (in[i] == ' ' || in[i] == '\t') ++i;
    *col = static_cast<int16_t>(i);
    if (in[i] != '\0') return -1;
    *out = static_cast<int16_t>(v);
    return static_cast<int16_t>(i);
}
