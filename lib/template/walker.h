// template/walker.h - the text walker's entry points, for the one-shot calls
// that fall back on it and for the checks that compare the program matcher
// with it.  Internal to the library.
#ifndef KLV_TEMPLATE_WALKER_H
#define KLV_TEMPLATE_WALKER_H

#include <cstdint>

#include "klv/detail/program.hpp"

namespace klv {

// KLVScan, KLVTemSize and KLVScanBuf on the template's text, read item by
// item as the walk needs it.  `checked`: the values are checked as a
// program compiled with KLV_CHECKED checks them (klv/convert.hpp), with
// KLVScanProg's results; the reference of the programs' matchers.
int16_t ScanText(const char *tem, int16_t exact, void *valbuf, int16_t *col, const char *in,
                 bool checked = false);
int16_t TextSize(const char *tem);
int16_t ScanTextBuf(const char *tem, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                    const char *in, bool checked = false);

// KLVScanProg without its checks: `prog` holds a program the compiler
// wrote, whose layout fits `valbuf`; a checked program is matched checked.
int16_t MatchProgram(const unsigned char *prog, int16_t exact, void *valbuf, int16_t *col,
                     const char *in);

// KLVScanProg: a program whose header is sound and whose layout fits
// `bufsize` bytes, matched; else -1 and the column 0.
inline int16_t ScanProgram(const void *prog, int16_t exact, void *valbuf, int16_t bufsize,
                           int16_t *col, const char *in) {
    namespace kd = klv::detail;
    const auto *p = static_cast<const unsigned char *>(prog);
    if (!kd::ValidHeader(p, UINT32_MAX) ||
        static_cast<int16_t>(kd::Get16(p + kd::kHdrLayout)) > bufsize) {
        if (col != nullptr) *col = 0;
        return -1;
    }
    return MatchProgram(p, exact, valbuf, col, in);
}

}  // namespace klv

#endif  // KLV_TEMPLATE_WALKER_H
