// scan/blanks.cpp - blanks and the end of the input.
#include "common/scanning.h"
#include "klvlib.h"

int16_t KLVScanSpc(const char *in) {
    int n = 0;
    while (n < klv::kMaxCount && klv::IsBlank(in[n])) ++n;
    return static_cast<int16_t>(n);
}

int16_t KLVScanEnd(const char *in) { return in[0] == '\0' ? 0 : -1; }
