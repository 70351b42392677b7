// cmdline/host_files.h - the host's file access layer: tests whether a file named by a
// file specification exists or may be read.  Internal to the library.
//
// A file specification such as "C:\WORK\TEST.INP" is mapped to a host path:
// - a leading drive ("C:") has no meaning on this host and is ignored, so
//   "C:\WORK\X" and "\WORK\X" name the same file, and "C:X" is "X";
// - "\" separates directories and becomes "/"; a leading "\" is the root;
// - each component is looked up in its directory: an entry with exactly
//   that name wins; otherwise an entry whose name differs only in the case
//   of letters is taken (the least such name in byte order, when there are
//   several), so that "TEST.INP" finds "test.inp"; when nothing matches,
//   the component is kept as written and the test fails as the host says.
#ifndef KLV_CMDLINE_HOST_FILES_H
#define KLV_CMDLINE_HOST_FILES_H

#include <cstddef>

#include "common/error_text.h"

namespace klv {

// Room for a host path, its NUL included.  A file specification holds at most
// 67 characters and matching keeps every component's length, so this is
// ample; a longer mapping is refused rather than cut.
inline constexpr std::size_t kHostPathSize = 256;

// Maps `spec` to a host path in `out` (of `size` bytes).  Returns false,
// with `out` holding the empty string (when size > 0), when it does not fit.
bool HostPath(const char *spec, char *out, std::size_t size);

enum class FileTest {
    // An entry of that name is present: a symbolic link is one, whether or
    // not its target exists.
    kExists,
    // The file exists, may be read, and is no directory (EISDIR).
    kReadable,
};

// Runs the test on the file that `spec` names.  Returns 0 when the test
// passes, else the host's error number for the failure: for kExists,
// ENOENT alone says that nothing of that name is there; any other number
// (EACCES in a directory that cannot be searched, ENOTDIR, ENAMETOOLONG)
// leaves the question open.
int TestFile(const char *spec, FileTest test);

// The host's text for an error number, "No such file or directory" for a
// missing file (held by the result).
ErrorText FileErrorText(int err);

}  // namespace klv

#endif  // KLV_CMDLINE_HOST_FILES_H
