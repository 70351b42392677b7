// cmdline/gather.cpp - gathering the program's arguments into one command line.
#include <cstring>

#include "klvlib.h"

namespace {

// The line holds at most this many characters before its NUL, so the
// caller's buffer needs one byte more.
constexpr int kLineLimit = 127;

}  // namespace

// Joins the arguments after the program name, one blank after each, into
// `line`, cut at kLineLimit characters; the blank after the last argument
// copied is dropped again.  A null argument counts as an empty one.
int16_t KLVGetCmnd(int16_t argc, char *const *argv, char *line) {
    int len = 0;
    for (int i = 1; i < argc && len < kLineLimit; ++i) {
        for (const char *p = argv[i]; p != nullptr && *p != '\0' && len < kLineLimit; ++p)
            line[len++] = *p;
        line[len++] = ' ';  // at most at index kLineLimit
    }
    if (len > 0) --len;
    line[len] = '\0';
    return static_cast<int16_t>(len);
}

// The length of the line that KLVGetCmnd joins, before it is cut: every
// argument after the program name and one blank between each two, at most
// INT32_MAX.  A null argument counts as an empty one.
int32_t KLVCmndLen(int16_t argc, char *const *argv) {
    int64_t len = 0;
    for (int i = 1; i < argc && len <= INT32_MAX; ++i) {
        if (i > 1) ++len;
        if (argv[i] != nullptr) len += static_cast<int64_t>(std::strlen(argv[i]));
    }
    return static_cast<int32_t>(len < INT32_MAX ? len : INT32_MAX);
}
