// The programs' console when its streams fail: output that cannot be
// written and input that cannot be read are said on standard error, end
// the dialogue and give the exit status 1; the end of input is no failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"

namespace {

using Output = klvtest::RunSetup::Output;

struct Program {
    const char *name;
    const char *path;
    std::vector<std::string> args;
    std::string input;  // a long dialogue that would go on for a long time
};

// Each program, in a directory with TEST.INP.  CMDPROBE is asked for its
// input file again after every empty reply.
std::vector<Program> Programs() {
    return {
        {"CMDPROBE", CMDPROBE_PATH, {}, std::string(1 << 20, '\n')},
        {"TEMPROBE", TEMPROBE_PATH, {}, "2\n" + std::string(1 << 20, '\n')},
        {"SPECPROBE", SPECPROBE_PATH, {}, "X.DAT\n" + std::string(1 << 20, '\n')},
    };
}

TEST(ProgramConsole, FailedOutputIsReportedAndEndsTheDialogue) {
    const struct {
        Output output;
        int err;
    } outputs[] = {{Output::kClosed, EBADF}, {Output::kFull, ENOSPC}, {Output::kBrokenPipe, EPIPE}};
    klvtest::TempDir dir;
    dir.Write("TEST.INP");
    for (const auto &p : Programs()) {
        for (const auto &o : outputs) {
            SCOPED_TRACE(std::string(p.name) + ": " + std::strerror(o.err));
            klvtest::RunSetup setup;
            setup.output = o.output;
            setup.cwd = dir.path();
            setup.keepErr = true;
            const auto res = klvtest::RunProgramWith(p.path, p.input, p.args, setup);
            EXPECT_EQ(res.err, std::string(p.name) + ": cannot write standard output: " +
                                   std::strerror(o.err) + "\n");
            EXPECT_EQ(res.status, 1);
            // Reading stops once a prompt cannot be shown: at most one
            // buffer of input is taken.
            EXPECT_LE(res.inputRead, 64 * 1024);
        }
    }
    // A dialogue without prompts fails at its end.
    klvtest::RunSetup setup;
    setup.output = Output::kFull;
    setup.cwd = dir.path();
    setup.keepErr = true;
    const auto res = klvtest::RunProgramWith(CMDPROBE_PATH, "", {"test;"}, setup);
    EXPECT_EQ(res.err, "CMDPROBE: cannot write standard output: " +
                           std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(res.status, 1);
}

TEST(ProgramConsole, AReadErrorIsNoEndOfInput) {
    const std::string menuEnd = "Enter required template number: ";
    const struct {
        const char *name, *path;
        std::string output;  // ends with
        int statusAtEnd;     // at a plain end of input
    } programs[] = {
        {"CMDPROBE", CMDPROBE_PATH,
         "Input file          [.INP]: \nError from KLVParseCmd\nCMDPROBE: Exiting\n", 1},
        {"TEMPROBE", TEMPROBE_PATH, menuEnd + "Exiting\n", 0},
        {"SPECPROBE", SPECPROBE_PATH, "Enter default filename string: Exiting\n", 0},
    };
    for (const auto &p : programs) {
        SCOPED_TRACE(p.name);
        klvtest::RunSetup setup;
        setup.keepErr = true;
        const auto atEnd = klvtest::RunProgramWith(p.path, "", {}, setup);
        EXPECT_TRUE(atEnd.out.ends_with(p.output)) << atEnd.out;
        EXPECT_EQ(atEnd.err, "");
        EXPECT_EQ(atEnd.status, p.statusAtEnd);

        setup.inputPath = "/";  // a directory: reading it fails
        const auto failed = klvtest::RunProgramWith(p.path, "", {}, setup);
        EXPECT_EQ(failed.out, atEnd.out);
        EXPECT_EQ(failed.err, std::string(p.name) +
                                  ": cannot read standard input: " + std::strerror(EISDIR) + "\n");
        EXPECT_EQ(failed.status, 1);
    }
}

// --help and --version, as the only argument, say what the program is and
// read no input; followed by other words they are refused (below).
TEST(ProgramConsole, HelpAndVersion) {
    const struct {
        const char *name, *path;
    } programs[] = {
        {"CMDPROBE", CMDPROBE_PATH}, {"TEMPROBE", TEMPROBE_PATH}, {"SPECPROBE", SPECPROBE_PATH}};
    for (const auto &p : programs) {
        SCOPED_TRACE(p.name);
        klvtest::RunSetup setup;
        const auto version = klvtest::RunProgramWith(p.path, "x\n", {"--version"}, setup);
        const std::string first = std::string(p.name) + " " + KLVLIB_VERSION_STRING + " - ";
        EXPECT_TRUE(version.out.starts_with(first)) << version.out;
        EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line";
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.inputRead, 0);

        const auto help = klvtest::RunProgramWith(p.path, "x\n", {"--help"}, setup);
        EXPECT_TRUE(help.out.starts_with(version.out + "\nUsage: " + p.name)) << help.out;
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.inputRead, 0);
    }
    // CMDPROBE's help tells how a line is written.
    const auto help = klvtest::RunProgramWith(CMDPROBE_PATH, "", {"--help"}, {});
    for (const char *fact :
         {"\"/\"\nstarts a switch", "\"\\\" separates\ndirectories",
          "a name has at most 8 characters and an extension at most 3",
          "a drive letter \"d:\" is accepted and ignored", "Example:\n  CMDPROBE "})
        EXPECT_NE(help.out.find(fact), std::string::npos) << fact;
}

}  // namespace

namespace {

// An argument that a program does not take is refused: the usage on
// standard error, nothing on standard output, no input read, status 2.
// Words after a first --help or --version are refused alike by all three
// (CMDPROBE takes every other argument, see test_cmdprobe.cpp).
TEST(ProgramConsole, UnknownArgumentsAreRefusedWithTheUsage) {
    const struct {
        const char *name, *path;
        std::vector<std::string> args;
        const char *named;  // the argument that the message names
    } cases[] = {
        {"TEMPROBE", TEMPROBE_PATH, {"--bogus"}, "'--bogus'"},
        {"TEMPROBE", TEMPROBE_PATH, {"-h"}, "'-h'"},
        {"TEMPROBE", TEMPROBE_PATH, {"--help", "extra"}, "'extra'"},
        {"TEMPROBE", TEMPROBE_PATH, {"--layout"}, "'--layout'"},
        {"TEMPROBE", TEMPROBE_PATH, {"--layout", " %d ", "x"}, "'x'"},
        {"TEMPROBE", TEMPROBE_PATH, {"2"}, "'2'"},
        {"TEMPROBE", TEMPROBE_PATH, {"--trace", "--explain", "--trace"}, "'--trace'"},
        {"TEMPROBE", TEMPROBE_PATH, {"--explain", "--layout"}, "'--layout'"},
        {"SPECPROBE", SPECPROBE_PATH, {"--bogus"}, "'--bogus'"},
        {"SPECPROBE", SPECPROBE_PATH, {"--version", "extra"}, "'extra'"},
        {"SPECPROBE", SPECPROBE_PATH, {"X.DAT"}, "'X.DAT'"},
        {"TEMPROBE", TEMPROBE_PATH, {"--version", "--layout", " %d "}, "'--layout'"},
        {"SPECPROBE", SPECPROBE_PATH, {"--help", "extra"}, "'extra'"},
        {"CMDPROBE", CMDPROBE_PATH, {"--help", "extra"}, "'extra'"},
        {"CMDPROBE", CMDPROBE_PATH, {"--version", "test;", "x"}, "'test;'"},
        {"CMDPROBE", CMDPROBE_PATH, {"--help", "--version"}, "'--version'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args[0]);
        klvtest::RunSetup setup;
        setup.keepErr = true;
        const auto res = klvtest::RunProgramWith(c.path, "2\n", c.args, setup);
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.inputRead, 0);
        EXPECT_TRUE(res.err.starts_with(std::string(c.name) + ": ")) << res.err;
        EXPECT_NE(res.err.find(c.named), std::string::npos) << res.err;
        EXPECT_NE(res.err.find(std::string("\nUsage: ") + c.name), std::string::npos) << res.err;
        EXPECT_TRUE(res.err.ends_with("Try '" + std::string(c.name) + " --help' for more.\n"))
            << res.err;
    }
}

// A line that holds a NUL is refused with a message that names the NUL,
// and asked for again: at TEMPROBE's prompts, SPECPROBE's (see
// test_specprobe.cpp) and the parse driver's.
TEST(ProgramConsole, ALineHoldingANulIsRefused) {
    klvtest::TempDir dir;
    dir.Write("TEST.INP");
    using namespace std::string_literals;
    const auto tem = klvtest::RunProgram(TEMPROBE_PATH, "2\n1.5\0x\n!\n\0\n"s);
    EXPECT_NE(tem.out.find("Input (or '!'): Line refused: a NUL character at column 4\n"
                           "Template:  %F \nInput (or '!'): The available"),
              std::string::npos)
        << tem.out;
    EXPECT_NE(tem.out.find("number: Line refused: a NUL character at column 1\nThe available"),
              std::string::npos)
        << tem.out;
    EXPECT_EQ(tem.status, 0);

    const auto cmd = klvtest::RunProgram(CMDPROBE_PATH, "te\0st\ntest\n\n\n"s, {}, dir.path());
    EXPECT_EQ(cmd.out.substr(0, cmd.out.find("Output")),
              "CMDPROBE: Test command line parsing functions\n"
              "Input file          [.INP]: Reply refused: it holds a NUL character\n"
              "Input file          [.INP]: ");
    EXPECT_NE(cmd.out.find("Input file              TEST.INP   (Explicit)"), std::string::npos)
        << cmd.out;
    EXPECT_EQ(cmd.status, 0);
}

// Under the default SIGPIPE action a program whose reader has gone ends
// as a filter does, by the signal and without a word; with SIGPIPE
// ignored it says so (FailedOutputIsReportedAndEndsTheDialogue).
TEST(ProgramConsole, ABrokenPipeEndsAProgramByItsSignal) {
    klvtest::TempDir dir;
    dir.Write("TEST.INP");
    for (const auto &p : Programs()) {
        SCOPED_TRACE(p.name);
        klvtest::RunSetup setup;
        setup.output = Output::kBrokenPipeDefault;
        setup.cwd = dir.path();
        setup.keepErr = true;
        const auto res = klvtest::RunProgramWith(p.path, p.input, p.args, setup);
        EXPECT_EQ(res.signal, SIGPIPE);
        EXPECT_EQ(res.err, "");
        EXPECT_LE(res.inputRead, 64 * 1024);
    }
}

// The length of a command line too long to parse is told exactly, however
// many words make it.
TEST(ProgramConsole, CmdprobeTellsTheExactLengthOfAnyNumberOfArguments) {
    for (const int words : {200, 32766, 32767, 40000, 70000}) {
        SCOPED_TRACE(words);
        const std::vector<std::string> args(static_cast<std::size_t>(words), "x");
        const auto res = klvtest::RunProgram(CMDPROBE_PATH, "", args);
        EXPECT_EQ(res.out,
                  "CMDPROBE: Test command line parsing functions\n"
                  "Command line too long: " +
                      std::to_string(2 * words - 1) +
                      " characters, at most 127\nCMDPROBE: Exiting\n");
        EXPECT_EQ(res.status, 1);
    }
}

}  // namespace
