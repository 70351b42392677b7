// readline.h - the console line reader of the interactive programs.
#ifndef KLV_PROGRAMS_READLINE_H
#define KLV_PROGRAMS_READLINE_H

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace klvprog {

// Reads one line of standard input into `line` without its line end ("\n"
// or "\r\n"); false at end of input.  A line longer than the area is cut to
// the characters that fit, and the rest of it is read and dropped, so it
// never becomes the next line.  The area is cleared first so that the line
// end can be found even when the line holds NUL bytes.
template <std::size_t N>
bool ReadLine(std::array<char, N> &line) {
    line.fill('\0');
    if (std::fgets(line.data(), static_cast<int>(N), stdin) == nullptr) return false;
    auto *end = static_cast<char *>(std::memchr(line.data(), '\n', N));
    if (end != nullptr) {
        *end = '\0';
        if (end != line.data() && end[-1] == '\r') end[-1] = '\0';
        return true;
    }
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
    return true;
}

// Prints a prompt (no line end) and reads the reply; false at end of input.
template <std::size_t N>
bool Ask(const char *prompt, std::array<char, N> &line) {
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    return ReadLine(line);
}

}  // namespace klvprog

#endif  // KLV_PROGRAMS_READLINE_H
