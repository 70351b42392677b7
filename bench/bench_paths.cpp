// bench_paths.cpp - the path scanner and path completion, per character.
#include <cstring>
#include <string>

#include "bench.h"
#include "klvlib.h"

namespace {

using klvbench::Add;
using klvbench::Opaque;

struct Spec {
    const char *label;
    const char *text;
};

// Each doubled backslash is one character, so the "dir" text counts as 19. "lower" is the same
// path in lower case, which leaves letter case as the only difference between those two rows.
constexpr Spec kSpecs[] = {
    {"name", "X"},
    {"name.ext", "NAME.EXT"},
    {"drive", "C:NAME.EXT"},
    {"dir", "C:\\DIR\\SUB\\NAME.EXT"},
    {"long", "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEE\\NAME.EXT"},
    {"lower", "c:\\dir\\sub\\name.ext"},
};

void Scans() {
    for (const auto &s : kSpecs) {
        const char *text = s.text;
        const auto len = static_cast<double>(std::strlen(text));
        KLV_Path_Str path;
        // The scan must take the whole text, because `len` becomes the divisor for the
        // per-character figure. A partial scan would spread its time over characters it did not
        // read.
        if (KLVScanPath(&path, text) != static_cast<int16_t>(len)) {
            klvbench::Fail("ScanPath", s.label, "KLVScanPath", "not a whole path");
            continue;
        }
        Add(
            "ScanPath", s.label, "KLVScanPath",
            [text, path]() mutable {
                // `path` is the closure's own copy, which is why the lambda is mutable. The
                // clobber afterwards makes the stores into it count as used.
                benchmark::DoNotOptimize(KLVScanPath(&path, Opaque(text)));
                benchmark::ClobberMemory();
            },
            len);
    }
}

// A given text completed from a default text: both are scanned, merged and
// written out, so the count covers both texts.
struct Merge {
    const char *label;
    const char *given;
    const char *def;
};

constexpr Merge kMerges[] = {
    {"name+ext", "TEST", ".INP"},
    {"name+dir", "OUT", "C:\\WORK\\DEFAULT.LST"},
    {"ext-only", ".BAK", "C:\\DIR\\SUB\\NAME.EXT"},
    {"full", "D:\\NEW\\FILE.DAT", "C:\\OLD\\NAME.EXT"},
};

void Merges() {
    for (const auto &m : kMerges) {
        const auto len = static_cast<double>(std::strlen(m.given) + std::strlen(m.def));
        char out[64];
        // A negative result registers an error in place of a timing. The longest pair above has 30
        // characters in both texts together; longer entries mean checking the size of this buffer
        // and of the one in the timed call.
        if (KLVDefFile(m.given, m.def, out) < 0) {
            klvbench::Fail("DefFile", m.label, "KLVDefFile", "the merge fails");
            continue;
        }
        Add(
            "DefFile", m.label, "KLVDefFile",
            [m]() {
                char out[64];
                benchmark::DoNotOptimize(KLVDefFile(Opaque(m.given), Opaque(m.def), out));
                benchmark::ClobberMemory();
            },
            len);
    }
}

// The registration runs as a side effect of initialising this constant, scans first and merges
// second.
const bool registered = (Scans(), Merges(), true);

}  // namespace
