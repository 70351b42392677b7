// template/compile.cpp - KLVCompTem and KLVCompTemOpt: a template compiled
// into the caller's storage by the compiler of klv/program.hpp.
#include "klv/detail/program.hpp"
#include "klvlib.h"

// Turns one compiler run into a single 16-bit result, the fault code or else the size; the shorter
// form passes options 0.
int16_t KLVCompTemOpt(const char *tem, int16_t options, void *prog, int32_t room, int32_t *need,
                      int32_t *col) {
    // Without the sign test, a room of -1 would cast to 4294967295 bytes.
    const uint32_t bytes = prog != nullptr && room > 0 ? static_cast<uint32_t>(room) : 0;
    const klv::detail::Compiled c = klv::detail::Compile(
        tem, bytes > 0 ? static_cast<unsigned char *>(prog) : nullptr, bytes, options);
    // Stored before the fault test, so a failed compile reports need and column too.
    if (need != nullptr) *need = static_cast<int32_t>(c.need);
    if (col != nullptr) *col = c.column;
    if (c.fault != klv::detail::Fault::kNone) return static_cast<int16_t>(c.fault);
    return c.size;
}

int16_t KLVCompTem(const char *tem, void *prog, int32_t room, int32_t *need, int32_t *col) {
    return KLVCompTemOpt(tem, 0, prog, room, need, col);
}
