// SPECPROBE: tries the completion of file specifications by hand.
//
// The user types a default specification, then any number of
// specifications, and sees each completed from the default with its
// length.  An input line that begins with "!" asks for a new default; end
// of input at either prompt ends the program with "Exiting".
//
// Lines are read into 64-byte areas: a line longer than the 63 characters
// that fit, or one that holds a NUL byte, is refused whole with a line that
// says so, and asked for again; the rest of that line is read and discarded
// (it does not become the next line).  An argument other than --help or
// --version alone is refused with the usage on standard error and the exit
// status 2.  The line end ("\n", or
// "\r\n") is not kept.  When standard output cannot be written, or
// standard input cannot be read, the program says so on standard error,
// reads nothing more and exits with status 1; otherwise the exit status is
// 0: refused specifications are part of the dialogue.
#include <array>
#include <cstdint>
#include <cstdio>

#include "console.h"
#include "klvlib.h"

namespace {

// Up to 63 characters and a NUL.
constexpr std::size_t kLineSize = 64;
using Line = std::array<char, kLineSize>;

constexpr klvprog::About kAbout = {
    "SPECPROBE", "completes file specifications from a default by hand",
    "Usage: SPECPROBE\n"
    "       SPECPROBE --help | --version\n"
    "\n"
    "SPECPROBE asks for a default file specification, then for any number of\n"
    "file specifications, and shows each one completed from the default: the\n"
    "parts typed win, the default fills in the others.  A line that begins\n"
    "with \"!\" asks for a new default; the end of input (Ctrl-D) ends the\n"
    "program.  A line holds at most 63 characters; a longer one is refused.\n"};

// Both prompts are 31 characters, so the typed texts line up.
constexpr char kDefaultPrompt[] = "Enter default filename string: ";
constexpr char kInputPrompt[] = "Enter input filename string:   ";

}  // namespace

int main(int argc, char **argv) {
    klvprog::Console con("SPECPROBE");
    if (klvprog::ShowAbout(argc, argv, kAbout)) return con.Finish(0);
    if (const char *extra = klvprog::AfterAbout(argc, argv))
        return con.Finish(klvprog::RefuseArguments(kAbout, "unexpected argument", extra));
    if (argc > 1)
        return con.Finish(klvprog::RefuseArguments(kAbout, "unexpected argument", argv[1]));
    Line DefFile{};
    Line InpFile{};
    Line OutFile{};

    // Asks until a line that can be used is read; false at the end of input
    // and after a failure.
    auto ask = [&con](const char *prompt, Line &line) {
        klvprog::LineStatus got;
        while (klvprog::Refused(got = con.Ask(prompt, line))) {
        }
        return got == klvprog::LineStatus::kLine;
    };
    bool haveDefault = ask(kDefaultPrompt, DefFile);
    while (haveDefault && ask(kInputPrompt, InpFile)) {
        if (InpFile[0] == '!') {
            haveDefault = ask(kDefaultPrompt, DefFile);
            continue;
        }
        // The input's parts win; the default fills in the parts it lacks.
        // OutFile receives at most 63 bytes.
        const int16_t Length = KLVDefFile(InpFile.data(), DefFile.data(), OutFile.data());
        if (Length == -1) {
            std::fputs("Error in filespec(s)\n", stdout);
        } else {
            std::printf("Resulting filespec is %u characters:\n", static_cast<unsigned>(Length));
            std::printf("%s\n", OutFile.data());
        }
    }
    std::fputs("Exiting\n", stdout);
    return con.Finish(0);
}
