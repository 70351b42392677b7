// scan/token.cpp - a token: letters, digits and the caller's further characters,
// stored into a terminated field.
#include "common/scanning.h"
#include "klvlib.h"

namespace {

bool IsTokenChar(char c, const char *set) {
    return klv::IsLetter(c) || klv::IsDigit(c) || KLVCharPos(c, set) >= 0;
}

}  // namespace

int16_t KLVScanToken(char *out, int16_t width, const char *set, const char *in) {
    klv::TermField field(out, width);
    int n = 0;
    for (; n < klv::kMaxCount && IsTokenChar(in[n], set); ++n) field.Put(in[n]);
    field.Finish();
    return n == 0 ? -1 : static_cast<int16_t>(n);
}
