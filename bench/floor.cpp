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
    return r.ec == std::errc{} ? static_cast<int16_t>(r.ptr - first) : -1;
}
