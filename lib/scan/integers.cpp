// scan/integers.cpp - digit values and integers in a given radix
// (klv/scan.hpp).
#include "klv/detail/scan.hpp"
#include "klvlib.h"

int16_t KLVFindDigit(const char *ch) { return static_cast<int16_t>(klv::detail::DigitValue(*ch)); }

int16_t KLVScanLong(int32_t *out, int16_t base, const char *in) {
    return klv::detail::ScanLong(out, base, in);
}

int16_t KLVScanNum(int16_t *out, int16_t base, const char *in) {
    return klv::detail::ScanNum(out, base, in);
}
