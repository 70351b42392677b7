// template/answer.cpp - yes/no answers, read with the template matcher.
#include "common/scanning.h"
#include "klvlib.h"

namespace {

// "Y", "YE", "YES", "N" or "NO" in either case at the start of the input;
// the final "|" ends the template without the end-of-input test.
constexpr char kAnswerTem[] = "{+Y{/ES}|N{/O}}|";

}  // namespace

extern "C" int16_t KLVScanAns(unsigned char *answer, const char *in) {
    // The group word lands in the first word; the second is never written.
    unsigned char values[4] = {};
    const int16_t r = KLVScan(kAnswerTem, 0, values, nullptr, in);
    if (r == -1) return -1;
    *answer = klv::Load16(values) == 1 ? 1 : 0;
    return r;
}
