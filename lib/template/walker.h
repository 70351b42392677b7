// template/walker.h - the text walker's entry points, for the one-shot calls
// that fall back on it and for the checks that compare the program matcher
// with it.  Internal to the library.
#ifndef KLV_TEMPLATE_WALKER_H
#define KLV_TEMPLATE_WALKER_H

#include <cstdint>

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

}  // namespace klv

#endif  // KLV_TEMPLATE_WALKER_H
