// scan/blanks.cpp - blanks and the end of the input (klv/scan.hpp).
#include "klv/detail/scan.hpp"
#include "klvlib.h"

int16_t KLVScanSpc(const char *in) { return klv::detail::ScanBlanks(in); }

int16_t KLVScanEnd(const char *in) { return klv::detail::ScanEndOf(in); }
