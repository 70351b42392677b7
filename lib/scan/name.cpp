// scan/name.cpp - a name: a letter or underscore, then letters, digits and
// underscores, stored into a fixed field filled up with blanks.
#include "common/scanning.h"
#include "klvlib.h"

namespace {

constexpr bool IsNameStart(char c) { return klv::IsLetter(c) || c == '_'; }
constexpr bool IsNameChar(char c) { return IsNameStart(c) || klv::IsDigit(c); }

}  // namespace

// Exactly width bytes are written (none for a width below 1), no NUL.
int16_t KLVScanName(char *out, int16_t width, const char *in) {
    if (!IsNameStart(in[0])) return -1;
    int n = 0;
    for (; n < klv::kMaxCount && IsNameChar(in[n]); ++n)
        if (n < width) out[n] = in[n];
    for (int i = n; i < width; ++i) out[i] = ' ';
    return static_cast<int16_t>(n);
}
