// scan/strings.cpp - the rest of the input, and a string in double quotes, each
// stored into a terminated field.
#include "common/scanning.h"
#include "klvlib.h"

namespace {

constexpr char kQuote = '"';

}  // namespace

int16_t KLVScanStr(char *out, int16_t width, const char *in) {
    klv::TermField field(out, width);
    int n = 0;
    for (; n < klv::kMaxCount && in[n] != '\0'; ++n) field.Put(in[n]);
    field.Finish();
    return static_cast<int16_t>(n);
}

// A doubled quote inside the string stands for one quote; a missing closing
// quote takes the rest of the input as the text.
int16_t KLVScanQuote(char *out, int16_t width, const char *in) {
    klv::TermField field(out, width);
    if (in[0] != kQuote) {
        field.Finish();
        return -1;
    }
    int n = 1;
    while (n < klv::kMaxCount && in[n] != '\0') {
        if (in[n] != kQuote) {
            field.Put(in[n++]);
        } else if (in[n + 1] == kQuote && n + 2 <= klv::kMaxCount) {
            field.Put(kQuote);
            n += 2;
        } else {
            ++n;  // the closing quote
            break;
        }
    }
    field.Finish();
    return static_cast<int16_t>(n);
}
