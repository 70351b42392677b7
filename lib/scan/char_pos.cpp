// scan/char_pos.cpp - the position of a character in a set string.
#include <cstring>

#include "common/scanning.h"
#include "klvlib.h"

// The set's terminating NUL is never found, so the NUL character gives -1.
// A set is searched through its first kMaxCount characters only.
int16_t KLVCharPos(char ch, const char *set) {
    if (ch == '\0') return -1;
    const char *found = std::strchr(set, ch);
    if (found == nullptr || found - set >= klv::kMaxCount) return -1;
    return static_cast<int16_t>(found - set);
}
