// common/line_reader.h - reading one line of a stream: the one rule that the
// parse driver and the programs share.  Header only, so that the programs use
// it without linking to anything the library does not export.  Not installed.
#ifndef KLV_COMMON_LINE_READER_H
#define KLV_COMMON_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace klv {

enum class LineStatus : unsigned char {
    kLine,     // a line was read
    kTooLong,  // a line was read, but not all of it fits
    kNul,      // a line was read that holds a NUL byte
    kEnd,      // the end of input, before any character of a new line
    kError,    // reading failed
};

struct LineRead {
    LineStatus status;
    // The line's characters, its line end not counted: all of them, also
    // those that did not fit (at most INT32_MAX).
    int32_t length;
    // Where the line's first NUL byte stands, from 1; 0 when it has none.
    int32_t nulColumn = 0;
};

// Whether a line was read that is not to be used: too long, or holding a
// NUL (which would end its text early).  It is refused whole and asked
// for again.
inline bool Refused(LineStatus s) { return s == LineStatus::kTooLong || s == LineStatus::kNul; }

// Reads one line of `in` into `buf` (of `size` bytes, at least 1) without its
// line end, "\n" or "\r\n", and NUL-terminates it.  A last line without a
// line end counts as a line.  When the line holds more than size - 1
// characters, `buf` receives the first size - 1 and the rest of the line is
// read and dropped, so it never becomes the next line.  A line that holds
// a NUL byte is read to its end all the same and reported as kNul, with the
// NUL's column: its text would end at the NUL, so it is not to be used.
inline LineRead ReadLine(std::FILE *in, char *buf, std::size_t size) {
    std::size_t stored = 0;
    int32_t length = 0;
    int32_t nulColumn = 0;
    bool pendingCr = false;  // a CR that ends the line if a "\n" follows
    auto put = [&](char c) {
        if (stored + 1 < size) buf[stored++] = c;
        if (length < INT32_MAX) ++length;
        if (c == '\0' && nulColumn == 0) nulColumn = length;
    };
    int c = 0;
    while ((c = std::getc(in)) != EOF && c != '\n') {
        if (pendingCr) put('\r');
        pendingCr = c == '\r';
        if (!pendingCr) put(static_cast<char>(c));
    }
    if (pendingCr && c == EOF) put('\r');
    buf[stored] = '\0';
    if (c == EOF && std::ferror(in) != 0) return {LineStatus::kError, length};
    if (c == EOF && length == 0) return {LineStatus::kEnd, 0};
    if (nulColumn != 0) return {LineStatus::kNul, length, nulColumn};
    const bool fits = static_cast<std::size_t>(length) < size;
    return {fits ? LineStatus::kLine : LineStatus::kTooLong, length};
}

}  // namespace klv

#endif  // KLV_COMMON_LINE_READER_H
