// CMDPROBE's dialogue: the banner, the driver's prompts and reports, the
// result lines and the options line, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "helpers.h"

namespace {

const std::string kBanner = "CMDPROBE: Test command line parsing functions\n";
const std::string kExit = "CMDPROBE: Exiting\n";
const std::string kFailed = "Error from KLVParseCmd\n" + kExit;

std::string Line(const std::string &label, const std::string &path, bool given) {
    return label + std::string(path.size() < 20 ? 20 - path.size() : 0, ' ') + path + "   (" +
           (given ? "Explicit" : "Default") + ")\n";
}

// The result lines of a parse that took TEST.INP and defaulted the stem.
std::string Results(const std::string &list, bool listGiven, const std::string &options) {
    return Line("Input file  ", "TEST.INP", true) + Line("Output stem ", "TEST", false) +
           Line("List file   ", list, listGiven) + "Options     " + options + "\n" + kExit;
}

struct ProbeCase {
    std::vector<std::string> args;
    std::string input;
    std::string out;  // after the banner
    int status;
    bool listingExists = false;
};

TEST(Cmdprobe, DialoguesMatchByteForByte) {
    const std::string stemAndList = "Output files stem   [TEST]: Listing output file [NUL.LST]: ";
    const std::string askInput = "Input file          [.INP]: ";
    const std::vector<ProbeCase> cases = {
        {{"test", "/list:(errors,sym,width=132)"},
         "\n\n",
         stemAndList + Results("NUL.LST", false, "/LIST:ERRORS /LIST:SYMBOLS /LIST:WIDTH=132"),
         0},
        {{"test;"}, "", Results("NUL.LST", false, "/LIST:ERRORS /LIST:WIDTH=78"), 0},
        {{"test,,listing"}, "", Results("LISTING.LST", true, "/LIST:INPUT /LIST:WIDTH=78"), 0},
        {{"test,,listing", "/l:e;"},
         "",
         Results("LISTING.LST", true, "/LIST:ERRORS /LIST:WIDTH=78"),
         0},
        {{"test", "/l=i;"}, "", Results("NUL.LST", false, "/LIST:INPUT /LIST:WIDTH=78"), 0},
        {{"test", "/w=80"},
         "",
         "Unrecognised option name in command line:\ntest /w=80\n------>\n" + kFailed,
         1},
        {{"nosuch"},
         "",
         "Error with file 1 (NOSUCH.INP): No such file or directory\n" + kFailed,
         1},
        {{"test,,listing;"},
         "",
         "Error with file 3 (LISTING.LST): File already exists\n" + kFailed,
         1,
         true},
        {{},
         "\ntest\n\n\n",
         askInput + askInput + stemAndList +
             Results("NUL.LST", false, "/LIST:ERRORS /LIST:WIDTH=78"),
         0},
        {{}, "", askInput + "\n" + kFailed, 1},
        // A command line of more than 127 characters is refused, not cut;
        // 127 are read.
        {{"test", std::string(120, 'x') + "/l:e"},
         "",
         "Command line too long: 129 characters, at most 127\n" + kExit,
         1},
        {{"test;", std::string(121, 'x')},
         "",
         Results("NUL.LST", false, "/LIST:ERRORS /LIST:WIDTH=78"),
         0},
        {{"test"}, "\n", stemAndList + "\n" + kFailed, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
        klvtest::TempDir dir;
        dir.Write("TEST.INP");
        if (c.listingExists) dir.Write("listing.lst");
        const auto res = klvtest::RunProgram(CMDPROBE_PATH, c.input, c.args, dir.path());
        EXPECT_EQ(res.out, kBanner + c.out);
        EXPECT_EQ(res.status, c.status);
    }
}

// Every argument is part of the command line, one that begins with "--"
// too, but for a --help or --version alone (see test_console.cpp): a
// "--" in a comment, files named "--out" and "--help", a "--" word that is
// read as a second file.
TEST(Cmdprobe, EveryArgumentButALoneHelpOrVersionIsTheCommandLine) {
    const std::vector<ProbeCase> cases = {
        {{"test", "//", "--note"},
         "\n\n",
         "Output files stem   [TEST]: Listing output file [NUL.LST]: " +
             Results("NUL.LST", false, "/LIST:ERRORS /LIST:WIDTH=78"),
         0},
        {{"test,", "--out;"},
         "",
         Line("Input file  ", "TEST.INP", true) + Line("Output stem ", "--OUT", true) +
             Line("List file   ", "NUL.LST", false) + "Options     /LIST:ERRORS /LIST:WIDTH=78\n" +
             kExit,
         0},
        {{"test,,--help"}, "", Results("--HELP.LST", true, "/LIST:INPUT /LIST:WIDTH=78"), 0},
        {{"--bogus"},
         "",
         "Error with file 1 (--BOGUS.INP): No such file or directory\n" + kFailed,
         1},
        {{"test", "--list"},
         "",
         "Syntax error in command line:\ntest --list\n----->\n" + kFailed,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        klvtest::TempDir dir;
        dir.Write("TEST.INP");
        const auto res = klvtest::RunProgram(CMDPROBE_PATH, c.input, c.args, dir.path());
        EXPECT_EQ(res.out, kBanner + c.out);
        EXPECT_EQ(res.status, c.status);
    }
}

// With --explain first, the rest is the command line, and a switch name or
// value that is not recognised gets one more line that says what would
// have been taken; everything else is as without it.
TEST(Cmdprobe, ExplainSaysWhatWouldHaveBeenTaken) {
    const std::string failed = "Error from KLVParseOpt\n" + kExit;
    const std::vector<ProbeCase> cases = {
        {{"--explain", "test", "/LIST:(ERRORS,WIDHT=132)"},
         "",
         "Unrecognised option value in command line:\ntest /LIST:(ERRORS,WIDHT=132)\n"
         "------------------->\n"
         "expected ERRORS (at least E), INPUT (at least I), SYMBOLS (at least S) or WIDTH "
         "(at least W); did you mean WIDTH?\n" +
             failed,
         1},
        {{"--explain", "test", "/XIST"},
         "",
         "Unrecognised option name in command line:\ntest /XIST\n------>\n"
         "expected LIST (at least L); did you mean /LIST?\n" +
             failed,
         1},
        {{"--explain", "test", "--list"},
         "",
         "Syntax error in command line:\ntest --list\n----->\n" + failed,
         1},
        {{"--explain", "test", "/l:e;"},
         "",
         Results("NUL.LST", false, "/LIST:ERRORS /LIST:WIDTH=78"),
         0},
        // Only a first --explain: a later one is part of the line.
        {{"test;", "//", "--explain"}, "", Results("NUL.LST", false, "/LIST:ERRORS /LIST:WIDTH=78"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        klvtest::TempDir dir;
        dir.Write("TEST.INP");
        const auto res = klvtest::RunProgram(CMDPROBE_PATH, c.input, c.args, dir.path());
        EXPECT_EQ(res.out, kBanner + c.out);
        EXPECT_EQ(res.status, c.status);
    }
}

// A listing file in a directory that cannot be searched may exist: it is
// refused with the system's text, not taken as absent.
TEST(Cmdprobe, AnUnsearchableDirectoryIsNoProofOfAbsence) {
    // Run by root, the program runs as nobody, who cannot reach a build in
    // root's own home.
    if (klvtest::RunUnprivileged([] { return access(CMDPROBE_PATH, X_OK) == 0 ? 0 : 1; }) != 0)
        GTEST_SKIP() << "an unprivileged user cannot run " << CMDPROBE_PATH;
    klvtest::TempDir dir;
    dir.Write("TEST.INP");
    dir.MakeDir("locked");
    ASSERT_EQ(chmod((dir.path() + "/locked").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    klvtest::RunSetup setup;
    setup.cwd = dir.path();
    setup.unprivileged = true;
    const auto res = klvtest::RunProgramWith(CMDPROBE_PATH, "", {"test,,locked\\listing;"}, setup);
    EXPECT_EQ(res.out,
              kBanner + "Error with file 3 (LOCKED\\LISTING.LST): Permission denied\n" + kFailed);
    EXPECT_EQ(res.status, 1);
    chmod((dir.path() + "/locked").c_str(), 0755);
}

// The example folder's input file and the command line the README runs.
TEST(Cmdprobe, RunsTheShippedExample) {
    const auto res =
        klvtest::RunProgram(CMDPROBE_PATH, "", {"test", "/list:(errors,sym,width=132);"},
                            std::string(KLV_SOURCE_DIR) + "/examples");
    EXPECT_EQ(res.out,
              kBanner + Results("NUL.LST", false, "/LIST:ERRORS /LIST:SYMBOLS /LIST:WIDTH=132"));
    EXPECT_EQ(res.status, 0);
}

}  // namespace
