// console.h - the console of the interactive programs: prompts on standard
// output, replies from standard input, and what became of both.
#ifndef KLV_PROGRAMS_CONSOLE_H
#define KLV_PROGRAMS_CONSOLE_H

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/error_text.h"
#include "common/line_reader.h"
#include "klvlib.h"

namespace klvprog {

using klv::LineStatus;
using klv::Refused;

// What a program says about itself for --help and --version.
struct About {
    const char *name;     // "CMDPROBE"
    const char *purpose;  // what it does, in a few words
    const char *usage;    // how to use it: the rest of the help, lines ended
};

// When the program's only argument is --help or --version, prints the help
// (name, version and purpose, a blank line, the usage) or the version line
// on standard output, and gives true.
inline bool ShowAbout(int argc, char **argv, const About &about) {
    if (argc != 2) return false;
    const bool help = std::strcmp(argv[1], "--help") == 0;
    if (!help && std::strcmp(argv[1], "--version") != 0) return false;
    std::printf("%s %s - %s\n", about.name, KLVLIB_VERSION_STRING, about.purpose);
    if (help) std::printf("\n%s", about.usage);
    return true;
}

// The word after a --help or --version that comes first: a program refuses
// it (RefuseArguments, "unexpected argument"), so that a request for help
// or the version is never read as anything else.  Null when there is none.
inline const char *AfterAbout(int argc, char **argv) {
    if (argc < 3) return nullptr;
    const bool about =
        std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0;
    return about ? argv[2] : nullptr;
}

// Refuses the program's arguments: says on standard error what is wrong
// (`what`, about `arg`), then the usage lines of the help (up to its first
// blank line) and where the rest is, and gives the exit status 2.
inline int RefuseArguments(const About &about, const char *what, const char *arg) {
    std::fprintf(stderr, "%s: %s '%s'\n", about.name, what, arg);
    const char *end = std::strstr(about.usage, "\n\n");
    const int len = end != nullptr ? static_cast<int>(end - about.usage) + 1
                                   : static_cast<int>(std::strlen(about.usage));
    std::fprintf(stderr, "%.*sTry '%s --help' for more.\n", len, about.usage, about.name);
    return 2;
}

// Once reading standard input or writing standard output has failed, the
// console reads nothing more: every later Ask gives kError at once.  Finish
// then says on standard error what failed, and the program exits with
// failure.
class Console {
  public:
    explicit Console(const char *program) : program_(program) {}

    // Prints a prompt (no line end) and reads the reply into `line`, as
    // klv::ReadLine does.  The prompt is flushed first; when that fails,
    // nothing is read and the result is kError.  A reply that does not fit,
    // or that holds a NUL byte, is refused with a line that says so, and
    // `line` left empty: kTooLong or kNul.
    template <std::size_t N>
    LineStatus Ask(const char *prompt, std::array<char, N> &line) {
        std::fputs(prompt, stdout);
        line[0] = '\0';
        if (Failed() || !Flush()) return LineStatus::kError;
        const klv::LineRead r = klv::ReadLine(stdin, line.data(), N);
        if (r.status == LineStatus::kError) NoteReadError(errno);
        if (Refused(r.status)) line[0] = '\0';
        if (r.status == LineStatus::kTooLong)
            std::printf("Line too long: %ld characters, at most %zu\n", static_cast<long>(r.length),
                        N - 1);
        if (r.status == LineStatus::kNul)
            std::printf("Line refused: a NUL character at column %ld\n",
                        static_cast<long>(r.nulColumn));
        return r.status;
    }

    bool Failed() const { return readFailed_ || writeFailed_; }

    // Notes a read error that someone else met on standard input, such as
    // the parse driver; errno is taken as it stands.
    void CheckInput() {
        if (!readFailed_ && std::ferror(stdin) != 0) NoteReadError(errno);
    }

    // Flushes standard output, reports on standard error each stream that
    // failed, and gives the exit status: `status`, or 1 after a failure.
    int Finish(int status) {
        CheckInput();
        Flush();
        if (readFailed_) Report("cannot read standard input", readErr_);
        if (writeFailed_) Report("cannot write standard output", writeErr_);
        return Failed() ? 1 : status;
    }

  private:
    // False when standard output has failed, now or before.
    bool Flush() {
        if (writeFailed_) return false;
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            writeFailed_ = true;
            writeErr_ = errno;
        }
        return !writeFailed_;
    }
    void NoteReadError(int err) {
        readFailed_ = true;
        readErr_ = err;
    }
    void Report(const char *what, int err) const {
        if (err != 0)
            std::fprintf(stderr, "%s: %s: %s\n", program_, what, klv::ErrorText(err).c_str());
        else
            std::fprintf(stderr, "%s: %s\n", program_, what);
    }

    const char *program_;
    bool readFailed_ = false;
    bool writeFailed_ = false;
    int readErr_ = 0;
    int writeErr_ = 0;
};

}  // namespace klvprog

#endif  // KLV_PROGRAMS_CONSOLE_H
