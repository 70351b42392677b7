// TEMPROBE's dialogue, byte for byte: through a pipe (raw bytes), and on a
// terminal, where a UTF-8 locale shows the high bytes as code page 437
// glyphs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <string>

#include "helpers.h"

using namespace std::string_literals;

namespace {

const std::string kMenu =
    "The available template values are:\n"
    "  0:   (Enter your own template) \n"
    "  1:   [a%A|d%D|i%I|h%H|l%L|n%8N|o%O|%8Q|s%8S|t%12T] %99= \n"
    "  2:   %F \n"
    "  3:   %P \n"
    "  4:   {3* K{/ey |word} | I %i | F %f | N %8N } %99= \n"
    "  5:   {3+ K{/ey |word} | I %i | F %f | N %8N } %99= \n"
    "  6:   {#  K{/ey |word} | I %i | F %f | N %8N } %99= \n"
    "  7:   {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; \n"
    "\nEnter required template number: ";
const std::string kExiting = "Exiting\n";
const std::string kAskInput = "Input (or '!'): ";
const std::string kTooBig = "Template refused: its values need more than 1000 bytes\n";
const std::string kNoLayout = "Template refused: its values cannot be laid out\n";

const char *const kTem1 = " [a%A|d%D|i%I|h%H|l%L|n%8N|o%O|%8Q|s%8S|t%12T] %99= ";
const char *const kTem7 = " {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ";

// The template line and the input prompt that follows it.
std::string Using(const std::string &tem) { return "Template: " + tem + "\n" + kAskInput; }

std::string Caret(int col) { return "Match failed:   " + std::string(col, '-') + ">\n"; }

using Bytes = std::array<unsigned char, 128>;

// Bytes 0 to 127 of the value buffer: `head` over the fill byte "o".
Bytes Values(std::initializer_list<int> head) {
    Bytes b;
    b.fill('o');
    size_t i = 0;
    for (int v : head) b[i++] = static_cast<unsigned char>(v);
    return b;
}

// The dump as a pipe receives it: `number` is what "%12G" shows.
std::string Dump(const std::string &number, const Bytes &b) {
    std::string s = "Returned values:  (" + number + ")\n";
    for (size_t row = 0; row < 128; row += 8) {
        s += "  ";
        for (size_t j = 0; j < 8; j += 2) {
            char pair[16];
            std::snprintf(pair, sizeof pair, "  %4u%4u", b[row + j], b[row + j + 1]);
            s += pair;
        }
        s += "    |";
        for (size_t j = 0; j < 8; ++j) s += static_cast<char>(b[row + j] < 32 ? 249 : b[row + j]);
        s += "|\n";
    }
    return s;
}

void ExpectDialogue(const std::string &input, const std::string &output) {
    const klvtest::RunResult r = klvtest::RunProgram(TEMPROBE_PATH, input);
    EXPECT_EQ(r.out, output) << "input:\n" << input;
    EXPECT_EQ(r.status, 0);
}

TEST(TemProbe, DumpsAFloatAndMarksTheFailingColumn) {
    const std::string dump = Dump("         1.5", Values({0, 0, 192, 63}));
    // The first row, spelled out: zeros show as byte 249, the rest raw.
    EXPECT_EQ(dump.substr(dump.find('\n') + 1, 57),
              "       0   0   192  63   111 111   111 111    |\xF9\xF9\xC0?oooo|\n");
    ExpectDialogue("2\n1.5\n1.5x\n!\n", kMenu + Using(" %F ") + dump + Using(" %F ") + Caret(3) +
                                            Using(" %F ") + kMenu + kExiting);
}

TEST(TemProbe, GroupWordsZerosAndHighBytesInTheDump) {
    const std::string input = "1\nd42\ns\xE9\xB0\nx\n!anything\n"s;
    const std::string output =
        kMenu + Using(kTem1) +
        Dump(" 3.85709E-39", Values({2, 0, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 0})) +
        Using(kTem1) +
        // The string's NUL, then the untouched rest of its slot, then the
        // zeroed rest of the group's area; the high bytes go out raw.
        Dump(" -1.6953E-09",
             Values({9, 0, 0xE9, 0xB0, 0, 'o', 'o', 'o', 'o', 'o', 0, 0, 0, 0, 99, 0})) +
        Using(kTem1) + Caret(0) + Using(kTem1) + kMenu + kExiting;
    ExpectDialogue(input, output);
}

// Only a number from 0 to 7 selects; "3x" selects 3 since the number is
// read before the match fails.  Numbers whose low 16 bits would select an
// entry select nothing; leading zeros do not count.
TEST(TemProbe, NumberPrompt) {
    ExpectDialogue("8\n-1\nx\n\n \t\n65539x\n65537\n65536\n4294967298\n10007\n",
                   kMenu + kMenu + kMenu + kMenu + kMenu + kMenu + kMenu + kMenu + kMenu + kMenu +
                       kMenu + kExiting);
    ExpectDialogue("000000000000000000003\n", kMenu + Using(" %P ") + kMenu + kExiting);
    ExpectDialogue("3x\n", kMenu + Using(" %P ") + kMenu + kExiting);
    // The number of the last selection is no answer to a line without one.
    ExpectDialogue("2\n!\nx\n-1\n", kMenu + Using(" %F ") + kMenu + kMenu + kMenu + kExiting);
    ExpectDialogue(" 7 \n", kMenu + Using(kTem7) + kMenu + kExiting);
}

TEST(TemProbe, EndOfInputAtEachPrompt) {
    ExpectDialogue("", kMenu + kExiting);
    ExpectDialogue("0\n", kMenu + "Template: " + kMenu + kExiting);
    ExpectDialogue("2\n", kMenu + Using(" %F ") + kMenu + kExiting);
    // A last line without its line end still counts.
    ExpectDialogue("2\n2.5", kMenu + Using(" %F ") + Dump("         2.5", Values({0, 0, 32, 64})) +
                                 Using(" %F ") + kMenu + kExiting);
}

TEST(TemProbe, TypedTemplates) {
    // A template that fits to the last byte is taken; one byte more is
    // refused, and so is one that cannot be laid out at all.
    ExpectDialogue("0\n %D \n 42 \n", kMenu + "Template: " + Using(" %D ") +
                                          Dump(" 7.39671E+28", Values({42, 0})) + Using(" %D ") +
                                          kMenu + kExiting);
    ExpectDialogue("0\n%998+%D\n7\n", kMenu + "Template: " + Using("%998+%D") +
                                          Dump(" 7.41016E+28", Values({})) + Using("%998+%D") +
                                          kMenu + kExiting);
    // Groups nested 70 deep.
    std::string nested;
    for (int i = 0; i < 70; ++i) nested += "{+";
    nested += "A" + std::string(70, '}');
    ExpectDialogue("0\n%999+%D\n0\n%32767+%32767+%D\n0\n" + nested + "\n",
                   kMenu + "Template: " + kTooBig + kMenu + "Template: " + kNoLayout + kMenu +
                       "Template: " + kNoLayout + kMenu + kExiting);
    // The empty line is the empty template, which matches the empty input.
    ExpectDialogue("0\n\n\nx\n", kMenu + "Template: " + Using("") +
                                     Dump(" 7.41016E+28", Values({})) + Using("") + Caret(0) +
                                     Using("") + kMenu + kExiting);
}

// Lines that do not fit (127 and 255 characters) are refused whole, never
// matched in part; the input prompt is shown again with its template, the
// others show the list again.  The rest of a long line is passed over, never read as the next
// line.
TEST(TemProbe, LongLinesAreRefusedAndTheirRestDiscarded) {
    const auto tooLong = [](int n, int most) {
        return "Line too long: " + std::to_string(n) + " characters, at most " +
               std::to_string(most) + "\n";
    };
    const std::string input42 = "42" + std::string(125, ' ');  // 127 characters
    ExpectDialogue("0\n %D \n" + input42 + "x\n" + input42 + "\n",
                   kMenu + "Template: " + Using(" %D ") + tooLong(128, 127) + Using(" %D ") +
                       Dump(" 7.39671E+28", Values({42, 0})) + Using(" %D ") + kMenu + kExiting);
    // "1.5", 200 blanks and "x" is no float.
    ExpectDialogue("2\n1.5" + std::string(200, ' ') + "x\n",
                   kMenu + Using(" %F ") + tooLong(204, 127) + Using(" %F ") + kMenu + kExiting);
    const std::string tem = " %D" + std::string(252, ' ');  // 255 characters
    ExpectDialogue("0\n" + tem + "X\n0\n" + tem + "\n5\n",
                   kMenu + "Template: " + tooLong(256, 255) + kMenu + "Template: " + Using(tem) +
                       Dump(" 7.39669E+28", Values({5, 0})) + Using(tem) + kMenu + kExiting);
    ExpectDialogue("3" + std::string(127, ' ') + "\n3\n",
                   kMenu + tooLong(128, 127) + kMenu + Using(" %P ") + kMenu + kExiting);
}

// Runs TEMPROBE with its standard output on a terminal, in `locale`.
std::string RunOnTerminal(const std::string &input, const char *locale) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return "no terminal";
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // no line-end translation
    tcsetattr(slave, TCSANOW, &raw);

    char inName[] = "/tmp/klvtest-tty-XXXXXX";
    int inFd = mkstemp(inName);
    unlink(inName);
    if (write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return "";
    lseek(inFd, 0, SEEK_SET);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(inFd, 0);
        dup2(slave, 1);
        setenv("LC_ALL", locale, 1);
        execl(TEMPROBE_PATH, TEMPROBE_PATH, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(inFd);
    // The slave stays open here, so reads never meet a hung-up terminal;
    // the output is drained until the program has ended.
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string out;
    bool ended = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        poll(&p, 1, 20);
        char buf[4096];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        if (ended) break;
        int st = 0;
        ended = waitpid(pid, &st, WNOHANG) == pid;
    }
    close(slave);
    close(master);
    return out;
}

// The character column of the dump's first row.
std::string FirstRowChars(const std::string &out) {
    const size_t at = out.find("Returned values:");
    if (at == std::string::npos) return "no dump";
    const size_t row = out.find('\n', at) + 1;
    const size_t bar = out.find('|', row) + 1;
    return out.substr(bar, out.find("|\n", bar) - bar);
}

TEST(TemProbe, TerminalWithUtf8ShowsCodePage437Glyphs) {
    const std::string input = "1\ns\xE9\xB0\x80\xFF\x7F\n"s;
    const std::string utf8 = RunOnTerminal(input, "C.UTF-8");
    if (utf8 == "no terminal") GTEST_SKIP() << "no pseudo-terminal here";
    locale_t probe = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) GTEST_SKIP() << "no C.UTF-8 locale here";
    freelocale(probe);
    // 9 and 0 (below 32) as byte 249's glyph, E9 B0 80 FF as theirs, DEL
    // unchanged.
    EXPECT_EQ(FirstRowChars(utf8), "\u2219\u2219\u0398\u2591\u00C7\u00A0\x7F\u2219");
    // The rows hold the zeros of the group area as the glyph too.
    EXPECT_NE(utf8.find("|oo\u2219\u2219\u2219\u2219c\u2219|"), std::string::npos);
    // Without UTF-8 the terminal gets the raw bytes.
    EXPECT_EQ(FirstRowChars(RunOnTerminal(input, "C")), "\xF9\xF9\xE9\xB0\x80\xFF\x7F\xF9");
}

}  // namespace
