// SPECPROBE's dialogue, byte for byte, through a pipe.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "helpers.h"

using namespace std::string_literals;

namespace {

const std::string kAskDefault = "Enter default filename string: ";
const std::string kAskInput = "Enter input filename string:   ";
const std::string kExiting = "Exiting\n";

std::string Result(int n, const std::string &text) {
    return kAskInput + "Resulting filespec is " + std::to_string(n) + " characters:\n" + text +
           "\n";
}

std::string Dir54() {
    std::string d;
    for (int i = 0; i < 6; ++i) d += "AAAAAAAA\\";
    return d;
}

void ExpectDialogue(const std::string &input, const std::string &output) {
    const klvtest::RunResult r = klvtest::RunProgram(SPECPROBE_PATH, input);
    EXPECT_EQ(r.out, output) << "input:\n" << input;
    EXPECT_EQ(r.status, 0);
}

TEST(SpecProbe, CompletesEachInputFromTheDefault) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NEW", Result(15, "C:\\WORK\\NEW.DAT")},    {"new.c", Result(13, "C:\\WORK\\NEW.C")},
        {".bak", Result(13, "C:\\WORK\\X.BAK")},     {"name.", Result(13, "C:\\WORK\\NAME.")},
        {"a:", Result(13, "A:\\WORK\\X.DAT")},       {"\\tmp\\", Result(12, "C:\\TMP\\X.DAT")},
        {"..\\Y", Result(10, "C:..\\Y.DAT")},        {"con:", Result(15, "C:\\WORK\\CON.DAT")},
        {"", Result(13, "C:\\WORK\\X.DAT")},         {"ABCDEFGHI", Result(13, "C:\\WORK\\X.DAT")},
        {"my file", Result(14, "C:\\WORK\\MY.DAT")},
    };
    std::string input = "C:\\WORK\\X.DAT\n";
    std::string output = kAskDefault;
    for (const auto &[line, shown] : cases) {
        input += line + "\n";
        output += shown;
    }
    ExpectDialogue(input, output + kAskInput + kExiting);
}

TEST(SpecProbe, DefaultsOfEveryKind) {
    const struct {
        const char *def, *in;
        std::string shown;
    } cases[] = {
        {"c:\\work\\x.dat", "data", Result(16, "C:\\WORK\\DATA.DAT")},
        {"", "", Result(0, "")},
        {"\\", "new", Result(4, "\\NEW")},
        {"lpt1:", "", Result(4, "LPT1")},
        {"!", ".X", Result(3, "!.X")},  // "!" is a name at the default prompt
        {"ABCDEFGHIJ.DAT", "new", Result(3, "NEW")},
    };
    for (const auto &c : cases) {
        ExpectDialogue(c.def + "\n"s + c.in + "\n", kAskDefault + c.shown + kAskInput + kExiting);
    }
}

TEST(SpecProbe, TooLongAMergeIsReportedAndTheDefaultKept) {
    ExpectDialogue("X.DAT\n" + Dir54() + "ABCDEFGH\nNEW\n",
                   kAskDefault + kAskInput + "Error in filespec(s)\n" + Result(7, "NEW.DAT") +
                       kAskInput + kExiting);
}

TEST(SpecProbe, BangAsksForANewDefault) {
    ExpectDialogue("A.DAT\nX\n!\nB.LST\nY\n!anything\n\\\nZ\n",
                   kAskDefault + Result(5, "X.DAT") + kAskInput + kAskDefault + Result(5, "Y.LST") +
                       kAskInput + kAskDefault + Result(2, "\\Z") + kAskInput + kExiting);
}

TEST(SpecProbe, EndOfInputAtEitherPrompt) {
    ExpectDialogue("", kAskDefault + kExiting);
    ExpectDialogue("C:\n", kAskDefault + kAskInput + kExiting);
    ExpectDialogue("C:\nX\n!\n",
                   kAskDefault + Result(3, "C:X") + kAskInput + kAskDefault + kExiting);
    // A last line without its line end still counts.
    ExpectDialogue("C:\nX", kAskDefault + Result(3, "C:X") + kAskInput + kExiting);
}

// Lines of more than 63 characters are refused whole, never completed in
// part, and asked for again; what is left of a long line is passed over,
// never read as the next line.
TEST(SpecProbe, LongLinesAreRefusedAndTheirRestDiscarded) {
    const std::string blanks60(60, ' ');
    const auto tooLong = [](int n) {
        return "Line too long: " + std::to_string(n) + " characters, at most 63\n";
    };
    // The default's rest "!" would otherwise be read at the input prompt.
    ExpectDialogue(
        "X.DAT" + std::string(58, ' ') + "!\nX.DAT\nNEW\n",
        kAskDefault + tooLong(64) + kAskDefault + Result(7, "NEW.DAT") + kAskInput + kExiting);
    // The input's rest "OTHER" would otherwise be completed as a line.
    ExpectDialogue("C:\\WORK\\X.DAT\nNEW" + blanks60 + "OTHER\nOLD\n",
                   kAskDefault + kAskInput + tooLong(68) + Result(15, "C:\\WORK\\OLD.DAT") +
                       kAskInput + kExiting);
    // A line of exactly 63 characters fits: its line end is no empty line.
    ExpectDialogue("C:\\WORK\\X.DAT\nNEW" + blanks60 + "\n",
                   kAskDefault + Result(15, "C:\\WORK\\NEW.DAT") + kAskInput + kExiting);
    // 63 characters that the scanner takes whole cannot be completed; four
    // more are refused before any completion.
    ExpectDialogue("\n" + Dir54() + "ABCDE.TXT\n" + Dir54() + "ABCDE.TXTMORE\n",
                   kAskDefault + kAskInput + "Error in filespec(s)\n" + kAskInput + tooLong(67) +
                       kAskInput + kExiting);
}

// A NUL byte inside a line ends its text, not the line.
// A line that holds a NUL is refused whole, never cut at the NUL, and the
// next line is read as it stands.
TEST(SpecProbe, NulInsideALineIsRefusedAndDoesNotSwallowTheNext) {
    ExpectDialogue("A:\\X\0.Y\nC:\\WORK\\X.DAT\nNEW\0XYZ\nOLD\n"s,
                   kAskDefault + "Line refused: a NUL character at column 5\n" + kAskDefault +
                       kAskInput + "Line refused: a NUL character at column 4\n" +
                       Result(15, "C:\\WORK\\OLD.DAT") + kAskInput + kExiting);
}

}  // namespace
