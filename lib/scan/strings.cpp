// scan/strings.cpp - the rest of the input, and a string in double quotes, each
// stored into a terminated field.
#include "common/scanning.h"
#include "klvlib.h"

int16_t KLVScanStr(char *out, int16_t width, const char *in) {
    klv::TermField field(out, width);
    int n = 0;
    for (; n < klv::kMaxCount && in[n] != '\0'; ++n) field.Put(in[n]);
    field.Finish();
    return static_cast<int16_t>(n);
}

// The scanner's core is klv::detail::ScanQuoted (klv/scan.hpp), which the
// checked conversion step runs too.
int16_t KLVScanQuote(char *out, int16_t width, const char *in) {
    int32_t text = 0;
    return klv::detail::ScanQuoted(out, width, in, text);
}
