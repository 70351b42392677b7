// floor.h - the cost of an out-of-line call, apart from any work.
#ifndef KLV_BENCH_FLOOR_H
#define KLV_BENCH_FLOOR_H

#include <cstdint>

// Stores 0 and returns 1, in its own translation unit so it is never
// inlined: the shape of a scanner call with none of its work.
int16_t EmptyCall(int16_t *out, int16_t base, const char *in);

// std::from_chars for a 16-bit integer, called out of line as the
// library's scanners are, so the two differ only in their work.
int16_t FromCharsCall(int16_t *out, const char *first, const char *last);

// " %d " written by hand: blanks, a decimal number kept in 16 bits,
// blanks, the end of the input; the length matched or -1, with the column
// KLVScan reports (the furthest place an item began).
int16_t HandScanD(int16_t *out, int16_t *col, const char *in);

#endif  // KLV_BENCH_FLOOR_H
