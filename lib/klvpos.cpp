// klvpos.cpp - the position of a character in a set string.
#include "klvint.h"
#include "klvlib.h"

// The set's terminating NUL is never found, so the NUL character gives -1.
// A set is searched through its first kMaxCount characters only.
int16_t KLVCharPos(char ch, const char *set) {
    if (ch == '\0') return -1;
    for (int i = 0; i < klv::kMaxCount && set[i] != '\0'; ++i)
        if (set[i] == ch) return static_cast<int16_t>(i);
    return -1;
}
