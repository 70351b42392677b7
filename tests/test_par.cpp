// The detail records and their Init functions, reading one switch value,
// and the parse driver: its passes, prompts, replies and reports, checked
// byte for byte on the console and in the records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "helpers.h"
#include "klvlib.h"

namespace {

bool IsEmptyPath(const KLV_Path_Str &p) {
    return p.Length == 0 && p.Dev.Len == 0 && p.Dev.Off == 0 && p.Dir.Len == 0 && p.Dir.Off == 0 &&
           p.Nam.Len == 0 && p.Nam.Off == 0 && p.Ext.Len == 0 && p.Ext.Off == 0 &&
           p.Text[0] == '\0';
}

std::array<int16_t, 4> Words(const KLV_ValuDet_Str &v) {
    return {v.Data[0], v.Data[1], v.Data[2], v.Data[3]};
}

// ---- Init functions ----

TEST(InitFileDet, StoresPromptFlagsAndParsedDefault) {
    struct Case {
        const char *deftext;
        const char *defaultText;  // "" for the empty record
    };
    const std::vector<Case> cases = {
        {nullptr, ""},
        {"NUL.LST", "NUL.LST"},
        {"c:\\work\\x.dat", "C:\\WORK\\X.DAT"},
        {"ABCDEFGHIJ.DAT", ""},  // refused by the path scanner: no default
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deftext ? c.deftext : "(null)");
        KLV_FileDet_Str f;
        std::memset(&f, 0x5A, sizeof f);
        const int16_t flag = static_cast<int16_t>(0x4000 | KLV_GIVEN | KLV_SETDEF);
        KLVInitFileDet(&f, "In [%s]: ", c.deftext, flag);
        EXPECT_STREQ(f.Prompt, "In [%s]: ");
        EXPECT_EQ(f.Flag, flag);
        EXPECT_STREQ(f.Default.Text, c.defaultText);
        if (*c.defaultText == '\0') {
            EXPECT_TRUE(IsEmptyPath(f.Default));
        }
        EXPECT_TRUE(IsEmptyPath(f.Path));
    }
    KLV_FileDet_Str f;
    KLVInitFileDet(&f, "", "NUL.LST", 0);
    EXPECT_EQ(f.Default.Length, 7);
    EXPECT_EQ(f.Default.Nam.Len, 3);
    EXPECT_EQ(f.Default.Ext.Len, 4);
    EXPECT_EQ(f.Default.Ext.Off, 3);
}

TEST(InitSwchDet, ACountWithoutRecordsIsNoCount) {
    std::array<KLV_ValuDet_Str, 2> v{};
    struct Case {
        int16_t count;
        KLV_ValuDet_Str *valu;
        int16_t wantCount;
        KLV_ValuDet_Str *wantValu;
    };
    const std::vector<Case> cases = {
        {3, nullptr, 0, nullptr},
        {0, v.data(), 0, nullptr},
        {2, v.data(), 2, v.data()},
    };
    for (const auto &c : cases) {
        KLV_SwchDet_Str s;
        s.Seen = 7;
        KLVInitSwchDet(&s, " L{/IST} |", c.count, c.valu);
        EXPECT_STREQ(s.Name, " L{/IST} |");
        EXPECT_EQ(s.Seen, 0);
        EXPECT_EQ(s.ValuCnt, c.wantCount);
        EXPECT_EQ(s.Valu, c.wantValu);
    }
}

TEST(InitValuDet, SetsDefaultAndTheFirstFourDataWords) {
    KLV_ValuDet_Str v;
    std::memset(&v, 0x5A, sizeof v);
    KLVInitValuDet(&v, " W{/IDTH} {+=|:} %d |", 0, 78, 0, -2);
    EXPECT_STREQ(v.Template, " W{/IDTH} {+=|:} %d |");
    EXPECT_EQ(v.Seen, 0);
    EXPECT_EQ((std::array<int16_t, 4>{v.Default[0], v.Default[1], v.Default[2], v.Default[3]}),
              (std::array<int16_t, 4>{0, 78, 0, -2}));
    EXPECT_EQ(Words(v), (std::array<int16_t, 4>{0, 78, 0, -2}));
    for (int k = 4; k < 10; ++k) EXPECT_EQ(v.Data[k], 0x5A5A) << "word " << k;
}

// ---- Reading one value ----

constexpr const char *kKindTem = " {+E{/RRORS}|I{/NPUT}} |";
constexpr const char *kSymbolsTem = " S{/YMBOLS} |";
constexpr const char *kWidthTem = " W{/IDTH} {+=|:} %d |";

// The LIST switch's three forms of value, with defaults that no match
// writes, so that every changed word shows.
struct ListSwitch {
    std::array<KLV_ValuDet_Str, 3> valu;
    KLV_SwchDet_Str sw;
    ListSwitch() {
        std::memset(valu.data(), 0x5A, sizeof valu);
        KLVInitValuDet(&valu[0], kKindTem, 11, 12, 13, 14);
        KLVInitValuDet(&valu[1], kSymbolsTem, 21, 22, 23, 24);
        KLVInitValuDet(&valu[2], kWidthTem, 31, 32, 33, 34);
        KLVInitSwchDet(&sw, " L{/IST} |", 3, valu.data());
    }
};

TEST(ParseVal, TheFirstMatchingFormTakesTheValue) {
    struct Case {
        const char *in;
        int16_t ret;
        int record;  // the record that takes the value, -1 for none
        std::array<int16_t, 4> words;
    };
    // Words of Data that the template's layout does not reach are 0.
    const std::vector<Case> cases = {
        {"I", 1, 0, {2, 0, 0, 0}},
        {"errors ,", 7, 0, {1, 0, 0, 0}},
        {"e)", 1, 0, {1, 0, 0, 0}},
        {"SYM,W", 3, 1, {0, 0, 0, 0}},
        {"W:132)", 5, 2, {2, 132, 0, 0}},
        {"width = 65535", 13, 2, {1, -1, 0, 0}},
        {"X", -1, -1, {}},
        {"", -1, -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        ListSwitch before, list;
        EXPECT_EQ(KLVParseVal(&list.sw, c.in), c.ret);
        for (int r = 0; r < 3; ++r) {
            const auto &v = list.valu[r];
            const auto &old = before.valu[r];
            if (r == c.record) {
                EXPECT_EQ(v.Seen, 1);
                EXPECT_EQ(Words(v), c.words);
                EXPECT_EQ(std::memcmp(v.Data + 4, old.Data + 4, 12), 0) << "words 4 to 9";
            } else {
                EXPECT_EQ(std::memcmp(&v, &old, sizeof v), 0) << "record " << r << " changed";
            }
        }
    }
}

TEST(ParseVal, NoFormsOrAnOversizedLayoutDoNotMatch) {
    KLV_SwchDet_Str none;
    KLVInitSwchDet(&none, "X", 0, nullptr);
    for (const char *in : {"", "X", "anything"}) EXPECT_EQ(KLVParseVal(&none, in), -1);

    // "%22C" always matches, but its layout does not fit the 20-byte scratch
    // buffer, so the next form is tried.
    std::array<KLV_ValuDet_Str, 2> valu{};
    KLVInitValuDet(&valu[0], "%22C", 1, 1, 1, 1);
    KLVInitValuDet(&valu[1], kSymbolsTem, 2, 2, 2, 2);
    KLV_SwchDet_Str sw;
    KLVInitSwchDet(&sw, "X", 2, valu.data());
    EXPECT_EQ(KLVParseVal(&sw, "S"), 1);
    EXPECT_EQ(valu[0].Seen, 0);
    EXPECT_EQ(valu[1].Seen, 1);
}

// A value template either matches as the bounded matcher does with the
// 20-byte scratch buffer, or not at all: templates that start with blanks
// and a literal, with the end of the input, or with anything else.
TEST(ParseVal, MatchesAsTheBoundedMatcher) {
    struct Case {
        const char *tem;
        const char *in;
    };
    const std::vector<Case> cases = {
        {" S", "s"},
        {" S", "  S"},
        {" s", "S"},
        {"S", " S"},
        {"  e", "\t e"},
        {" \t", "\t"},
        {"\t", "\t"},
        {" .", "x"},
        {" ", ""},
        {" ", "  "},
        {" ", "x"},
        {"", "x"},
        {"|x", "y"},
        {"]x", "y"},
        {" %d", " 12"},
        {"%22C", "x"},
        {"%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C", "x"},    // 20 bytes
        {"%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C%C", "x"},  // 21
        {" %19C", "ab"},
        {" {+A|B} ", " b"},
        {" [x] %d", "5"},
        {" 7 ", "7"},
        {" E%", "e"},
        {" %", "x"},
        {" {+", "x"},
        {" Y%q", "yq"},
        // Required groups: each alternative's first literal, after the same
        // blanks, or anything when one of them may start otherwise.
        {" {+E|I} ", "i"},
        {" {+E|I} ", "x"},
        {"{+ = | : } |", " :"},
        {"{+ = |: } |", ":"},
        {"{+ = |: } |", " ="},
        {"{+a|}", "x"},
        {"{+{+a|b}|c}", "b"},
        {"{+{+a|b}|c}", "d"},
        {"{2+a|b}", "b"},
        {"{+a|b|c|d|e}", "e"},
        {"{+%d|x}", "5"},
        {"{+a", "a"},
        {"{*a}b", "b"},
        {"[a]b", "b"},
        {"{+{/AB}|C}", "a"},
        // Templates that cannot be laid out never match.
        {"{xa}", "a"},
        {"%-a", "a"},
        {"a%", "a"},
        {"{#a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q}", "q"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tem) + " on " + c.in);
        std::array<unsigned char, 20> buf{};
        const int16_t want = KLVScanBuf(c.tem, 0, buf.data(), 20, nullptr, c.in);
        KLV_ValuDet_Str v;
        KLVInitValuDet(&v, c.tem, 9, 9, 9, 9);
        KLV_SwchDet_Str sw;
        KLVInitSwchDet(&sw, "X", 1, &v);
        EXPECT_EQ(KLVParseVal(&sw, c.in), want);
        EXPECT_EQ(v.Seen, want >= 0 ? 1 : 0);
        if (want >= 0) {
            std::array<int16_t, 4> words{};
            for (int k = 0; k < 4; ++k)
                words[k] = static_cast<int16_t>(buf[2 * k] | (buf[2 * k + 1] << 8));
            EXPECT_EQ(Words(v), words);
        }
    }
}

// The buffers are sized for slots of the widths templates give: with a
// width of 1, one conversion takes at most 4 bytes, except a path record.
TEST(ParseVal, OneConversionOfWidthOneTakesAtMostFourBytesButAPath) {
    for (int c = 1; c < 256; ++c) {
        const bool path = c == 'P' || c == 'p';
        const auto most = static_cast<int16_t>(path ? sizeof(KLV_Path_Str) : 4);
        for (std::string tem : {"%", "%."}) {
            tem += static_cast<char>(c);
            EXPECT_LE(KLVTemSize(tem.c_str()), most) << tem;
        }
    }
}

// ---- The parse driver ----

// A console of the test's own, without pipes or files: the replies are
// lines of a string ("\n" or "\r\n" after each, or nothing after the last),
// and the writes are kept.  A write can be made to fail, and reading to
// fail once the replies are used up.
struct ScriptConsole {
    explicit ScriptConsole(std::string r) : replies(std::move(r)) {}
    std::string replies;
    std::size_t next = 0;    // the first reply not yet read
    std::string out;         // what was written
    int reads = 0;           // calls of Read
    int writes = 0;          // calls of Write
    int failingWrite = -1;   // the index of the write that fails
    bool failAtEnd = false;  // reading fails instead of ending
    KLV_Console_Str con{this, Read, Write};

    static int32_t Read(void *user, char *buf, int16_t size) {
        auto &s = *static_cast<ScriptConsole *>(user);
        ++s.reads;
        if (s.next >= s.replies.size()) return s.failAtEnd ? KLV_CON_FAIL : KLV_CON_END;
        const std::size_t end = std::min(s.replies.find('\n', s.next), s.replies.size());
        std::string line = s.replies.substr(s.next, end - s.next);
        s.next = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t n = std::min(line.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buf, line.data(), n);
        buf[n] = '\0';
        return static_cast<int32_t>(line.size());
    }
    static int16_t Write(void *user, const char *text, std::size_t len) {
        auto &s = *static_cast<ScriptConsole *>(user);
        if (s.writes++ == s.failingWrite) return -1;
        s.out.append(text, len);
        return 0;
    }
    std::string Rest() const { return next < replies.size() ? replies.substr(next) : ""; }
};

// How the driver meets its console: standard input and output through
// KLVParseCmd, or through KLVParseCon with a null console; or a
// ScriptConsole, through KLVParseCon or through KLVParseProg with the
// switch programs that KLVCompSwch compiled from the records.
enum class Route { kStdio, kNullConsole, kScript, kKept };

// The switch programs of the records.
std::vector<unsigned char> KeptPrograms(std::span<KLV_SwchDet_Str> switches) {
    const auto n = static_cast<int16_t>(switches.size());
    std::vector<unsigned char> block(
        static_cast<std::size_t>(KLVCompSwch(n, switches.data(), nullptr, 0)));
    EXPECT_EQ(KLVCompSwch(n, switches.data(), block.data(), static_cast<int32_t>(block.size())),
              static_cast<int32_t>(block.size()));
    return block;
}

// Runs the driver with `replies` on the route.  Returns the console bytes;
// `rest` receives what the driver left unread.
std::string RunDriver(const std::string &line, std::span<KLV_FileDet_Str> files,
                      std::span<KLV_SwchDet_Str> switches, const std::string &replies,
                      int16_t &success, std::string *rest = nullptr, Route route = Route::kStdio) {
    const auto nfiles = static_cast<int16_t>(files.size());
    const auto nswitches = static_cast<int16_t>(switches.size());
    success = -1;
    if (route == Route::kKept) {
        ScriptConsole script(replies);
        const std::vector<unsigned char> kept = KeptPrograms(switches);
        success = KLVParseProg(line.c_str(), nfiles, files.data(), nswitches, switches.data(),
                               kept.data(), &script.con, nullptr);
        if (rest != nullptr) *rest = script.Rest();
        return script.out;
    }
    if (route == Route::kScript) {
        ScriptConsole script(replies);
        KLVParseCon(line.c_str(), nfiles, files.data(), nswitches, switches.data(), &success,
                    &script.con);
        if (rest != nullptr) *rest = script.Rest();
        return script.out;
    }
    char inName[] = "/tmp/klvpar-in-XXXXXX";
    int inFd = mkstemp(inName);
    EXPECT_GE(inFd, 0);
    EXPECT_EQ(write(inFd, replies.data(), replies.size()), static_cast<ssize_t>(replies.size()));
    close(inFd);
    EXPECT_NE(std::freopen(inName, "r", stdin), nullptr);
    unlink(inName);

    std::fflush(stdout);
    char outName[] = "/tmp/klvpar-out-XXXXXX";
    int outFd = mkstemp(outName);
    unlink(outName);
    int saved = dup(1);
    dup2(outFd, 1);
    if (route == Route::kStdio)
        KLVParseCmd(line.c_str(), nfiles, files.data(), nswitches, switches.data(), &success);
    else
        KLVParseCon(line.c_str(), nfiles, files.data(), nswitches, switches.data(), &success,
                    nullptr);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);

    std::string out;
    lseek(outFd, 0, SEEK_SET);
    char buf[512];
    ssize_t n;
    while ((n = read(outFd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(outFd);
    if (rest != nullptr) {
        rest->clear();
        int c;
        while ((c = std::getchar()) != EOF) rest->push_back(static_cast<char>(c));
    }
    return out;
}

// Three files (an input that sets the remembered path; an optional stem
// without extension that uses it; an optional listing file) and one
// switch.  High and meaningless flag bits are set to show that the driver
// leaves them alone.
constexpr int16_t kHigh = 0x4040;

struct Command {
    std::array<KLV_FileDet_Str, 3> files;
    ListSwitch list;
    int16_t success = -1;
    std::string rest;
    Command() {
        KLVInitFileDet(&files[0], "In [%s]: ", ".INP", KLV_SETDEF);
        KLVInitFileDet(&files[1], "Out [%s]: ", nullptr, KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL);
        KLVInitFileDet(&files[2], "List [%s]: ", "NUL.LST", kHigh | KLV_OPTIONAL);
    }
    std::string Run(const std::string &line, const std::string &replies = "",
                    Route route = Route::kStdio) {
        return RunDriver(line, files, {&list.sw, 1}, replies, success, &rest, route);
    }
    const KLV_ValuDet_Str &Valu(int r) const { return list.valu[r]; }
};

struct DriverCase {
    std::string line;
    std::string replies;
    std::string console;
    int16_t success;
    std::array<std::string, 3> paths;  // checked on success
    std::array<bool, 3> given;
};

// Each case on standard input and output, on a scripted console, and on
// one with the switch programs kept: the same bytes every way.
void CheckDriver(const DriverCase &c) {
    for (Route route : {Route::kStdio, Route::kScript, Route::kKept}) {
        SCOPED_TRACE("line \"" + c.line + "\" on route " + std::to_string(static_cast<int>(route)));
        Command cmd;
        EXPECT_EQ(cmd.Run(c.line, c.replies, route), c.console);
        EXPECT_EQ(cmd.success, c.success);
        EXPECT_EQ(cmd.rest, "") << "replies left unread";
        if (c.success != 1) continue;
        const std::array<int16_t, 3> flags = {KLV_SETDEF, KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL,
                                              kHigh | KLV_OPTIONAL};
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(cmd.files[i].Path.Text, c.paths[i].c_str()) << "file " << i + 1;
            EXPECT_EQ(cmd.files[i].Flag, flags[i] | (c.given[i] ? KLV_GIVEN : 0))
                << "file " << i + 1;
        }
    }
}

TEST(ParseCmd, FilesComeFromTheLineRepliesAndDefaults) {
    const std::string fits = "x" + std::string(126, ' ') + ",b";  // 129 characters
    const std::vector<DriverCase> cases = {
        {"a", "\n\n", "Out [A]: List [NUL.LST]: ", 1, {"A.INP", "A", "NUL.LST"}, {1, 0, 0}},
        {"",
         "\nx\n\n\n",
         "In [.INP]: In [.INP]: Out [X]: List [NUL.LST]: ",
         1,
         {"X.INP", "X", "NUL.LST"},
         {1, 0, 0}},
        {"a;", "", "", 1, {"A.INP", "A", "NUL.LST"}, {1, 0, 0}},
        {"a, b", "\n", "List [NUL.LST]: ", 1, {"A.INP", "B", "NUL.LST"}, {1, 1, 0}},
        {"a,", "\n", "List [NUL.LST]: ", 1, {"A.INP", "A", "NUL.LST"}, {1, 0, 0}},
        {"a,,c", "", "", 1, {"A.INP", "A", "C.LST"}, {1, 0, 1}},
        {" c:\\w\\a.b , , \\x ;", "", "", 1, {"C:\\W\\A.B", "C:\\W\\A", "\\X.LST"}, {1, 0, 1}},
        {"a;/x", "", "", 1, {"A.INP", "A", "NUL.LST"}, {1, 0, 0}},
        {"a // note", "\n\n", "Out [A]: List [NUL.LST]: ", 1, {"A.INP", "A", "NUL.LST"}, {1, 0, 0}},
        {"", "a, b,\tc\n", "In [.INP]: ", 1, {"A.INP", "B", "C.LST"}, {1, 1, 1}},
        {"", "a;\n", "In [.INP]: ", 1, {"A.INP", "A", "NUL.LST"}, {1, 0, 0}},
        // A CR before the line end is no part of the reply.
        {"",
         "a\r\n\r\n\r\n",
         "In [.INP]: Out [A]: List [NUL.LST]: ",
         1,
         {"A.INP", "A", "NUL.LST"},
         {1, 0, 0}},
        {"", fits + "\n\n", "In [.INP]: List [NUL.LST]: ", 1, {"X.INP", "B", "NUL.LST"}, {1, 1, 0}},
        // One more character and the reply is refused whole, its end
        // included, and the file asked for again.
        {"",
         " " + fits + "\nx;\n",
         "In [.INP]: Reply too long: 130 characters, at most 129\nIn [.INP]: ",
         1,
         {"X.INP", "X", "NUL.LST"},
         {1, 0, 0}},
    };
    for (const auto &c : cases) CheckDriver(c);
}

TEST(ParseCmd, ErrorsAreReportedWithACaretOrTheFile) {
    std::string dir54;
    for (int i = 0; i < 6; ++i) dir54 += "AAAAAAAA\\";
    const std::vector<DriverCase> cases = {
        {"a, b.x", "", "Error with file 2 (B.X): Redundant file extension specified\n", 0, {}, {}},
        {"a b", "", "Syntax error in command line:\na b\n-->\n", 0, {}, {}},
        {"a /x", "", "Unrecognised option name in command line:\na /x\n--->\n", 0, {}, {}},
        {"a /l=q", "", "Unrecognised option value in command line:\na /l=q\n----->\n", 0, {}, {}},
        {"a /l:(e,s", "", "Option value list: ')' missing:\na /l:(e,s\n--------->\n", 0, {}, {}},
        {"a /l:()",
         "",
         "Unrecognised option value in command line:\na /l:()\n------>\n",
         0,
         {},
         {}},
        {"a /lx", "", "Syntax error in command line:\na /lx\n---->\n", 0, {}, {}},
        {"/w", "", "Unrecognised option name in command line:\n/w\n->\n", 0, {}, {}},
        {"a, b, c, d", "", "Syntax error in command line:\na, b, c, d\n------->\n", 0, {}, {}},
        {"a.inp.x", "", "Syntax error in command line:\na.inp.x\n----->\n", 0, {}, {}},
        // A file specification that cannot be completed within 62 characters is
        // not taken as a file.
        {"a," + dir54 + "ABCDE.TXT",
         "",
         "Syntax error in command line:\na," + dir54 + "ABCDE.TXT\n-->\n",
         0,
         {},
         {}},
        // An error in a reply shows the reply, tabs as blanks.
        {"a",
         "b\t/x\n",
         "Out [A]: Unrecognised option name in command line:\nb /x\n--->\n",
         0,
         {},
         {}},
        // End of input at a prompt ends the line and the parse.
        {"", "", "In [.INP]: \n", 0, {}, {}},
        {"a", "\n", "Out [A]: List [NUL.LST]: \n", 0, {}, {}},
        {"", "\n", "In [.INP]: In [.INP]: \n", 0, {}, {}},
    };
    for (const auto &c : cases) CheckDriver(c);
}

// On the caller's console: the end of input and a failed read end the
// parse alike; a write that fails ends it too, and nothing more is read.
TEST(ParseCon, ReadsAndWritesThatFail) {
    struct Case {
        std::string line, replies;
        bool failAtEnd;
        int failingWrite;
        std::string out;
        int reads;
    };
    // "Out [%s]: " with the default A is written in three pieces.
    const std::vector<Case> cases = {
        {"", "", false, -1, "In [.INP]: \n", 1}, {"", "", true, -1, "In [.INP]: \n", 1},
        {"a", "", true, -1, "Out [A]: \n", 1},   {"a", "\n\n", false, 2, "Out [A", 0},
        {"a", "\n\n", false, 3, "Out [A]: ", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line + " writes up to " + std::to_string(c.failingWrite));
        Command cmd;
        ScriptConsole script(c.replies);
        script.failAtEnd = c.failAtEnd;
        script.failingWrite = c.failingWrite;
        KLVParseCon(c.line.c_str(), 3, cmd.files.data(), 1, &cmd.list.sw, &cmd.success,
                    &script.con);
        EXPECT_EQ(script.out, c.out);
        EXPECT_EQ(cmd.success, 0);
        EXPECT_EQ(script.reads, c.reads);
    }
}

// A console without functions writes nothing and reads the end of input.
TEST(ParseCon, AConsoleWithoutFunctions) {
    const KLV_Console_Str none{nullptr, nullptr, nullptr};
    Command cmd;
    KLVParseCon("a;", 3, cmd.files.data(), 1, &cmd.list.sw, &cmd.success, &none);
    EXPECT_EQ(cmd.success, 1);
    EXPECT_STREQ(cmd.files[2].Path.Text, "NUL.LST");
    KLVParseCon("a /x", 3, cmd.files.data(), 1, &cmd.list.sw, &cmd.success, &none);
    EXPECT_EQ(cmd.success, 0);
    KLVParseCon("a", 3, cmd.files.data(), 1, &cmd.list.sw, &cmd.success, &none);
    EXPECT_EQ(cmd.success, 0);
}

TEST(ParseCmd, ReadsNothingAfterAReport) {
    Command cmd;
    EXPECT_EQ(cmd.Run("", "a /x\nb\n"),
              "In [.INP]: Unrecognised option name in command line:\na /x\n--->\n");
    EXPECT_EQ(cmd.success, 0);
    EXPECT_EQ(cmd.rest, "b\n");
}

TEST(ParseCmd, SwitchValuesAreSeenAndTheLastOneStays) {
    struct Case {
        std::string line;
        bool switchSeen;
        std::array<bool, 3> seen;
        std::array<std::array<int16_t, 4>, 3> words;
    };
    const std::array<int16_t, 4> kind = {11, 12, 13, 14}, sym = {21, 22, 23, 24},
                                 width = {31, 32, 33, 34};
    const std::vector<Case> cases = {
        {"a;", false, {0, 0, 0}, {kind, sym, width}},
        {"a /l;", true, {0, 0, 0}, {kind, sym, width}},
        {"a /list:(errors, sym, width = 132);",
         true,
         {1, 1, 1},
         {{{1, 0, 0, 0}, {0, 0, 0, 0}, {1, 132, 0, 0}}}},
        {"a /l:i /l:e;", true, {1, 0, 0}, {{{1, 0, 0, 0}, sym, width}}},
        {"/L = ( W:5 ) a;", true, {0, 0, 1}, {{kind, sym, {2, 5, 0, 0}}}},
        {"a /l // /x", true, {0, 0, 0}, {kind, sym, width}},
    };
    for (const auto &c : cases) {
        for (Route route : {Route::kStdio, Route::kKept}) {
            SCOPED_TRACE(c.line + " on route " + std::to_string(static_cast<int>(route)));
            Command cmd;
            EXPECT_EQ(cmd.Run(c.line, "\n\n", route),
                      c.line.back() == ';' ? "" : "Out [A]: List [NUL.LST]: ");
            EXPECT_EQ(cmd.success, 1);
            EXPECT_EQ(cmd.list.sw.Seen, c.switchSeen ? 1 : 0);
            for (int r = 0; r < 3; ++r) {
                EXPECT_EQ(cmd.Valu(r).Seen, c.seen[r] ? 1 : 0) << "record " << r;
                EXPECT_EQ(Words(cmd.Valu(r)), c.words[r]) << "record " << r;
            }
        }
    }
}

// Every parse starts from reset results, so the records can be parsed again.
TEST(ParseCmd, AParseResetsTheResultsOfTheLastOne) {
    Command cmd;
    cmd.Run("a,b,c /l:(i,s,w:7)");
    ASSERT_EQ(cmd.success, 1);
    EXPECT_EQ(cmd.Run("d;"), "");
    EXPECT_EQ(cmd.success, 1);
    EXPECT_STREQ(cmd.files[1].Path.Text, "D");
    EXPECT_EQ(cmd.files[1].Flag & KLV_GIVEN, 0);
    EXPECT_STREQ(cmd.files[2].Path.Text, "NUL.LST");
    EXPECT_EQ(cmd.files[2].Flag & KLV_GIVEN, 0);
    EXPECT_EQ(cmd.list.sw.Seen, 0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cmd.Valu(r).Seen, 0);
        EXPECT_EQ(Words(cmd.Valu(r))[0], 10 * (r + 1) + 1);
    }
}

// The prompt is printed by the driver itself: only the first "%s" takes the
// default, "%%" is "%", and nothing else is a conversion.
TEST(ParseCmd, PromptsAreNotFormats) {
    std::array<KLV_FileDet_Str, 1> files;
    KLVInitFileDet(&files[0], "100%% [%s] %s %d %n%: ", "NUL.LST", 0);
    for (Route route : {Route::kStdio, Route::kNullConsole, Route::kScript}) {
        int16_t success;
        EXPECT_EQ(RunDriver("", files, {}, "", success, nullptr, route),
                  "100% [NUL.LST] %s %d %n%: \n");
        EXPECT_EQ(success, 0);
    }
}

// The checks of a given file, in the order extension, read access,
// existence; files given in replies are checked too.
TEST(ParseCmd, GivenFilesAreChecked) {
    klvtest::TempDir dir;
    dir.Write("there.dat");
    dir.MakeDir("folder.dat");
    dir.Write("plain");
    klvtest::InDir in(dir.path());
    ASSERT_EQ(symlink("nosuch.dat", "link.dat"), 0);
    struct Case {
        int16_t flag;
        std::string line, replies, console;
        int16_t success;
    };
    const int16_t all = KLV_NOEXT | KLV_OLDFILE | KLV_NEWFILE;
    const std::vector<Case> cases = {
        {all, "nosuch.x", "", "Error with file 1 (NOSUCH.X): Redundant file extension specified\n",
         0},
        {all, "nosuch", "", "Error with file 1 (NOSUCH): No such file or directory\n", 0},
        {KLV_OLDFILE, "there.dat", "", "", 1},
        {KLV_OLDFILE, "c:..\\" + dir.name() + "\\there.dat", "", "", 1},
        {KLV_OLDFILE | KLV_NEWFILE, "there.dat", "",
         "Error with file 1 (THERE.DAT): File already exists\n", 0},
        {KLV_NEWFILE, "there.dat", "", "Error with file 1 (THERE.DAT): File already exists\n", 0},
        {KLV_NEWFILE, "new.dat", "", "", 1},
        // A directory cannot be read as a file; a link, even one that
        // leads nowhere, is present.
        {KLV_OLDFILE, "folder", "", "Error with file 1 (FOLDER.DAT): Is a directory\n", 0},
        {KLV_NEWFILE, "folder", "", "Error with file 1 (FOLDER.DAT): File already exists\n", 0},
        {KLV_NEWFILE, "link", "", "Error with file 1 (LINK.DAT): File already exists\n", 0},
        {KLV_OLDFILE, "link", "", "Error with file 1 (LINK.DAT): No such file or directory\n", 0},
        {KLV_NEWFILE, "plain\\x", "", "Error with file 1 (PLAIN\\X.DAT): Not a directory\n", 0},
        {KLV_OLDFILE, "", "nosuch\n",
         "F [.DAT]: Error with file 1 (NOSUCH.DAT): No such file or directory\n", 0},
        {KLV_OLDFILE, "", "there\n", "F [.DAT]: ", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line + c.replies);
        std::array<KLV_FileDet_Str, 1> files;
        KLVInitFileDet(&files[0], "F [%s]: ", ".DAT", c.flag);
        int16_t success;
        EXPECT_EQ(RunDriver(c.line, files, {}, c.replies, success), c.console);
        EXPECT_EQ(success, c.success);
    }
}

// "%200C" would match any name, but its layout does not fit the driver's
// 130-byte scratch buffer, so it never matches.
TEST(ParseCmd, NameTemplatesThatDoNotFitDoNotMatch) {
    std::array<KLV_FileDet_Str, 1> files;
    KLVInitFileDet(&files[0], "", nullptr, KLV_OPTIONAL);
    std::array<KLV_SwchDet_Str, 2> sw;
    KLVInitSwchDet(&sw[0], "%200C", 0, nullptr);
    KLVInitSwchDet(&sw[1], "%120C", 0, nullptr);
    int16_t success;
    EXPECT_EQ(RunDriver("a /x", files, {&sw[0], 1}, "", success),
              "Unrecognised option name in command line:\na /x\n--->\n");
    EXPECT_EQ(success, 0);
    EXPECT_EQ(RunDriver("a /x", files, sw, "", success), "");
    EXPECT_EQ(success, 1);
    EXPECT_EQ(sw[1].Seen, 1);
}

// Many switches and values, a switch given twice, and templates whose
// layouts do not fit the buffers, wherever they stand in the tables.
TEST(ParseCmd, SwitchesAndValuesMatchWhereverTheyStand) {
    constexpr int kSwitches = 40, kValues = 12;
    std::vector<std::string> names, tems;
    for (int i = 0; i < kSwitches; ++i)
        names.push_back(
            i == 35 ? "%200C" : std::string(" N") + char('A' + i / 10) + char('A' + i % 10) + " |");
    for (int j = 0; j < kValues; ++j)
        tems.push_back(j == 0 ? "%22C" : std::string(" V") + char('A' + j) + " %d |");
    std::vector<std::array<KLV_ValuDet_Str, kValues>> valu(kSwitches);
    std::vector<KLV_SwchDet_Str> sw(kSwitches);
    for (int i = 0; i < kSwitches; ++i) {
        for (int j = 0; j < kValues; ++j) KLVInitValuDet(&valu[i][j], tems[j].c_str(), 7, 7, 7, 7);
        KLVInitSwchDet(&sw[i], names[i].c_str(), kValues, valu[i].data());
    }
    std::array<KLV_FileDet_Str, 1> files;
    KLVInitFileDet(&files[0], "", nullptr, KLV_OPTIONAL);
    for (Route route : {Route::kStdio, Route::kKept}) {
        SCOPED_TRACE("route " + std::to_string(static_cast<int>(route)));
        int16_t success;
        EXPECT_EQ(RunDriver("a /ndj:(vl 11,vb 1) /naa:vl 5 /ndj:vc 2", files, sw, "", success,
                            nullptr, route),
                  "");
        EXPECT_EQ(success, 1);
        for (int i = 0; i < kSwitches; ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(sw[i].Seen, i == 0 || i == 39 ? 1 : 0);
            for (int j = 0; j < kValues; ++j) {
                const bool seen = (i == 39 && (j == 11 || j == 1 || j == 2)) || (i == 0 && j == 11);
                EXPECT_EQ(valu[i][j].Seen, seen ? 1 : 0) << "value " << j;
                if (seen && i == 39) {
                    EXPECT_EQ(valu[i][j].Data[0], j);
                }
            }
        }
        EXPECT_EQ(RunDriver("a /ndj:va", files, sw, "", success, nullptr, route),
                  "Unrecognised option value in command line:\na /ndj:va\n------->\n");
        EXPECT_EQ(success, 0);
    }
}

// A value template whose layout fills the 20-byte value buffer exactly
// matches, and its first four words land in Data; one a byte larger never
// matches, so the next form is tried.  The same on the switch programs
// kept, and for KLVParseVal.
TEST(ParseCmd, AValueLayoutThatFillsTheBufferMatches) {
    constexpr const char *kFills = " %20C |", *kPasses = " %21C |", *kNumber = " %d |";
    ASSERT_EQ(KLVTemSize(kFills), 20);
    ASSERT_EQ(KLVTemSize(kPasses), 21);
    struct Case {
        std::array<const char *, 2> forms;
        int seen;  // the form that takes the value, or -1
    };
    const std::vector<Case> cases = {
        {{kFills, kNumber}, 0},
        {{kPasses, kFills}, 1},
        {{kPasses, kNumber}, -1},
    };
    std::array<KLV_FileDet_Str, 1> files;
    KLVInitFileDet(&files[0], "", nullptr, KLV_OPTIONAL);
    for (const auto &c : cases) {
        for (Route route : {Route::kScript, Route::kKept}) {
            SCOPED_TRACE(std::string(c.forms[0]) + ", " + c.forms[1] + " on route " +
                         std::to_string(static_cast<int>(route)));
            std::array<KLV_ValuDet_Str, 2> valu;
            for (int r = 0; r < 2; ++r) KLVInitValuDet(&valu[r], c.forms[r], 9, 9, 9, 9);
            KLV_SwchDet_Str sw;
            KLVInitSwchDet(&sw, " V |", 2, valu.data());
            int16_t success;
            const std::string out =
                RunDriver("a /v:abcdefg", files, {&sw, 1}, "", success, nullptr, route);
            EXPECT_EQ(success, c.seen >= 0 ? 1 : 0);
            EXPECT_EQ(out, c.seen >= 0 ? ""
                                       : "Unrecognised option value in command line:\n"
                                         "a /v:abcdefg\n----->\n");
            for (int r = 0; r < 2; ++r)
                EXPECT_EQ(valu[r].Seen, r == c.seen ? 1 : 0) << "form " << r;
            if (c.seen >= 0) {
                // (the slot is filled out with blanks)
                const std::array<int16_t, 4> chars = {'a' | 'b' << 8, 'c' | 'd' << 8,
                                                      'e' | 'f' << 8, 'g' | ' ' << 8};
                EXPECT_EQ(Words(valu[c.seen]), chars);
                EXPECT_EQ(KLVParseVal(&sw, "abcdefg"), 7);
            } else {
                EXPECT_EQ(KLVParseVal(&sw, "abcdefg"), -1);
            }
        }
    }
}

// The switch programs serve the records they were compiled from: a record
// whose template has changed since, a block too small to be written, a
// damaged block and no block at all each parse as the records say.
TEST(ParseProg, KeptProgramsServeOnlyTheTemplatesCompiled) {
    Command cmd;
    std::vector<unsigned char> block = KeptPrograms({&cmd.list.sw, 1});
    const int32_t size = static_cast<int32_t>(block.size());
    std::vector<unsigned char> small(block.size() - 1, 0xA5);
    EXPECT_EQ(KLVCompSwch(1, &cmd.list.sw, small.data(), size - 1), size);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](unsigned char b) { return b == 0xA5; }))
        << "a block that does not fit is not written";
    std::vector<unsigned char> damaged = block;
    damaged[0] ^= 1;

    // The width form now reads "W{/IDTH} %d" without its separator, and the
    // switch is named "/NAME".
    cmd.list.sw.Name = " N{/AME} |";
    KLVInitValuDet(&cmd.list.valu[2], " W{/IDTH} %d |", 31, 32, 33, 34);
    for (const void *kept :
         {static_cast<const void *>(block.data()), static_cast<const void *>(small.data()),
          static_cast<const void *>(damaged.data()), static_cast<const void *>(nullptr)}) {
        ScriptConsole script("");
        EXPECT_EQ(KLVParseProg("a /n:(w 7, sym);", 3, cmd.files.data(), 1, &cmd.list.sw, kept,
                               &script.con, nullptr),
                  1);
        EXPECT_EQ(script.out, "");
        EXPECT_EQ(cmd.Valu(1).Seen, 1);
        EXPECT_EQ(Words(cmd.Valu(2)), (std::array<int16_t, 4>{7, 0, 0, 0}));
        KLV_ParseRep_Str rep;
        EXPECT_EQ(
            KLVParseProg("a /list;", 3, cmd.files.data(), 1, &cmd.list.sw, kept, &script.con, &rep),
            0);
        EXPECT_EQ(rep.Reason, KLV_REP_NAME);
    }
    EXPECT_EQ(KLVCompSwch(0, nullptr, nullptr, 0), 16) << "the header alone";
}

// A line of more than 32767 characters is refused before anything is
// read, with a report of its own; a line of 32767 is read to its end, and
// its report, when it has one, points where reading stopped, however far.
TEST(ParseCmd, ALineLongerThan32767CharactersIsRefusedWhole) {
    struct Case {
        std::string line;
        int16_t reason;
        int16_t column;
        std::string report;  // its first line
        int16_t width;       // Data[0] of /W's value after a success
    };
    // "A /W=1", blanks, and `last`: `length` characters in all.
    const auto line = [](std::size_t length, const std::string &last) {
        return "A /W=1" + std::string(length - 6 - last.size(), ' ') + last;
    };
    const std::vector<Case> cases = {
        {"A /W=1" + std::string(32767, ' ') + "/W=2", KLV_REP_LONG, -1,
         "Command line too long: 32777 characters, at most 32767\n", 0},
        {line(32768, "/W=2"), KLV_REP_LONG, -1,
         "Command line too long: 32768 characters, at most 32767\n", 0},
        {line(32768, ";"), KLV_REP_LONG, -1,
         "Command line too long: 32768 characters, at most 32767\n", 0},
        {line(32767, "/W=2"), KLV_REP_NONE, -1, "", 2},
        {line(32767, ";"), KLV_REP_NONE, -1, "", 1},
        {line(32767, "/W=x"), KLV_REP_VALUE, 32766, "Unrecognised option value in command line:\n",
         0},
        {line(32767, "/Q"), KLV_REP_NAME, 32766, "Unrecognised option name in command line:\n", 0},
        {line(32767, "b"), KLV_REP_SYNTAX, 32766, "Syntax error in command line:\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.line.size()) + " characters ending in " +
                     c.line.substr(c.line.size() - 4));
        std::array<KLV_FileDet_Str, 1> files;
        KLVInitFileDet(&files[0], "F: ", nullptr, KLV_OPTIONAL);
        KLV_ValuDet_Str valu;
        KLVInitValuDet(&valu, " %d |", 0, 0, 0, 0);
        KLV_SwchDet_Str sw;
        KLVInitSwchDet(&sw, " W |", 1, &valu);
        ScriptConsole script("");
        KLV_ParseRep_Str rep;
        KLVParseRep(c.line.c_str(), 1, files.data(), 1, &sw, &script.con, &rep);
        EXPECT_EQ(rep.Reason, c.reason);
        EXPECT_EQ(rep.Column, c.column);
        EXPECT_EQ(script.reads, 0);
        EXPECT_TRUE(script.out.starts_with(c.report)) << script.out.substr(0, 80);
        // (a count that passes 32767 is held as 32767)
        EXPECT_EQ(rep.Length,
                  static_cast<int16_t>(std::min<std::size_t>(script.out.size(), 32767)));
        if (c.reason == KLV_REP_LONG) {
            EXPECT_EQ(script.out, c.report) << "one line, without the line";
            EXPECT_STREQ(rep.Text, c.report.c_str());
            EXPECT_EQ(std::string(rep.Text + rep.Msg.Off, rep.Msg.Len) + "\n", c.report);
            EXPECT_EQ(sw.Seen, 0) << "nothing was read";
        } else if (c.column >= 0) {
            // The caret under the last characters.
            EXPECT_TRUE(script.out.ends_with(std::string(64, '-') + ">\n"));
            EXPECT_EQ(script.out.size(), c.report.size() + c.line.size() + 1 + c.column + 2);
        } else {
            EXPECT_EQ(script.out, "");
            EXPECT_EQ(valu.Data[0], c.width);
            EXPECT_EQ(sw.Seen, 1);
        }
    }
}

// The C parses through KLVParseOpt with the checked rules: a number beyond
// its slot's type or a text longer than its slot is refused, with a report
// that names the switch and the value and a caret under the value; a later
// form that takes the value still wins.  Options 0 give the C rules' values.
// The same on the switch programs kept, and on a block of other options.
TEST(ParseOpt, CheckedValuesAreTrueOrReported) {
    struct Case {
        std::string line;
        int16_t options;
        int16_t reason;
        int16_t column;
        std::string report;
        std::array<int16_t, 3> seen;
        int16_t count;  // Data[0] of the " %D |" form
    };
    const std::vector<Case> cases = {
        {"a /c=70000",
         KLV_CHECKED,
         KLV_REP_RANGE,
         5,
         "Option /c value 70000 out of range in command line:\na /c=70000\n----->\n",
         {0, 0, 0},
         1},
        {"a /c=70000", 0, KLV_REP_NONE, -1, "", {1, 0, 0}, 4464},
        {"a /c=32767", KLV_CHECKED, KLV_REP_NONE, -1, "", {1, 0, 0}, 32767},
        // In a list, after blanks, with the switch's name in full: the
        // caret under the digits.
        {"a / count :( 5, L 3000000000 )",
         KLV_CHECKED,
         KLV_REP_RANGE,
         18,
         "Option /count value 3000000000 out of range in command line:\n"
         "a / count :( 5, L 3000000000 )\n------------------>\n",
         {1, 0, 0},
         5},
        {"a /c:L 3000000000;", 0, KLV_REP_NONE, -1, "", {0, 1, 0}, 1},
        {"a /c=n abcdefghi",
         KLV_CHECKED,
         KLV_REP_TRUNC,
         7,
         "Option /c value abcdefghi too long in command line:\na /c=n abcdefghi\n------->\n",
         {0, 0, 0},
         1},
        {"a /c=n abcdefgh", KLV_CHECKED, KLV_REP_NONE, -1, "", {0, 0, 1}, 1},
        // Nothing refused: the usual report.
        {"a /c=x",
         KLV_CHECKED,
         KLV_REP_VALUE,
         5,
         "Unrecognised option value in command line:\na /c=x\n----->\n",
         {0, 0, 0},
         1},
    };
    for (const Case &c : cases) {
        for (int kept = 0; kept < 3; ++kept) {  // no block, one of the options, one of others
            SCOPED_TRACE(c.line + " with options " + std::to_string(c.options) + ", block " +
                         std::to_string(kept));
            std::array<KLV_FileDet_Str, 1> files;
            KLVInitFileDet(&files[0], "F: ", nullptr, KLV_OPTIONAL);
            std::array<KLV_ValuDet_Str, 3> valu;
            KLVInitValuDet(&valu[0], " %D |", 1, 0, 0, 0);
            KLVInitValuDet(&valu[1], " L %L |", 0, 0, 0, 0);
            KLVInitValuDet(&valu[2], " N %8N |", 0, 0, 0, 0);
            KLV_SwchDet_Str sw;
            KLVInitSwchDet(&sw, " C{/OUNT} |", 3, valu.data());
            const int16_t blockOptions = kept == 2 ? KLV_CHECKED - c.options : c.options;
            std::vector<unsigned char> block(
                static_cast<std::size_t>(KLVCompSwchOpt(1, &sw, blockOptions, nullptr, 0)));
            ASSERT_EQ(KLVCompSwchOpt(1, &sw, blockOptions, block.data(),
                                     static_cast<int32_t>(block.size())),
                      static_cast<int32_t>(block.size()));
            ScriptConsole script("");
            KLV_ParseRep_Str rep;
            const int16_t ok =
                KLVParseOpt(c.line.c_str(), 1, files.data(), 1, &sw,
                            kept != 0 ? block.data() : nullptr, c.options, &script.con, &rep);
            EXPECT_EQ(ok, c.reason == KLV_REP_NONE ? 1 : 0);
            EXPECT_EQ(rep.Reason, c.reason);
            EXPECT_EQ(rep.Column, c.column);
            EXPECT_EQ(script.out, c.report);
            EXPECT_STREQ(rep.Text, c.report.c_str());
            if (!c.report.empty()) {
                EXPECT_EQ(std::string(rep.Text + rep.Msg.Off, rep.Msg.Len),
                          c.report.substr(0, c.report.find(":\n")));
            }
            EXPECT_EQ(valu[0].Data[0], c.count);
            for (int r = 0; r < 3; ++r) EXPECT_EQ(valu[r].Seen, c.seen[r]) << "form " << r;
        }
    }
}

// KLV_EXPLAIN: a switch name or value that no template takes gets one more
// line after the caret, what the tables would have taken there and the
// keyword a misspelt word may mean; KLVExplainCmd on the report's line and
// column gives the same line.  Without the option the report is as
// before, and every other outcome is the same with it.
TEST(ParseExplain, AnUnknownNameOrValueSaysWhatWouldHaveBeenTaken) {
    struct Case {
        std::string line;
        std::string replies;
        std::string why;  // the line added, without its line end; "" for none
        int16_t at;       // KLVExplainCmd's column
        int16_t mean;     // and its "did you mean"
    };
    const std::vector<Case> cases = {
        {"a /LIST:(ERRORS,WIDHT=132)", "",
         "expected ERRORS (at least E), INPUT (at least I), SYMBOLS (at least S) or WIDTH "
         "(at least W); did you mean WIDTH?",
         16, 3},
        {"a /L:YMBOLS", "",
         "expected ERRORS (at least E), INPUT (at least I), SYMBOLS (at least S) or WIDTH "
         "(at least W); did you mean SYMBOLS?",
         5, 2},
        {"a /L: 132", "",
         "expected ERRORS (at least E), INPUT (at least I), SYMBOLS (at least S) or WIDTH "
         "(at least W)",
         6, -1},
        // A form that took the whole word and more: what it expected there.
        {"a /L:(E,WIDTH:x)", "", "expected a number (%d) after \"WIDTH:\"", 14, -1},
        {"a /L:(E,WIDTH)", "", "expected \"=\" or \":\" after \"WIDTH\"", 13, -1},
        {"a /C=x", "", "expected a number (%D)", 5, -1},
        // Names: all the switches', each of its name template.
        {"a /KOUNT=3", "", "expected LIST (at least L) or COUNT (at least C); did you mean /COUNT?",
         3, 1},
        {"a / xist", "", "expected LIST (at least L) or COUNT (at least C); did you mean /LIST?", 4,
         0},
        {"a /Q", "", "expected LIST (at least L) or COUNT (at least C)", 3, -1},
        // On a reply, the reply.
        {"", "a /L:NPUT",
         "expected ERRORS (at least E), INPUT (at least I), SYMBOLS (at least S) or WIDTH "
         "(at least W); did you mean INPUT?",
         5, 1},
        // Other reports: nothing added.
        {"a /L:(E", "", "", 0, -1},
        {"a /LIST:E x", "", "", 0, -1},
        {"a /L:e", "", "", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line + " | " + c.replies);
        std::string plain;
        for (int16_t options : {int16_t{0}, int16_t{KLV_EXPLAIN}, int16_t{KLV_EXPLAIN | KLV_CHECKED}}) {
            std::array<KLV_FileDet_Str, 1> files;
            KLVInitFileDet(&files[0], "F: ", nullptr, 0);
            ListSwitch list;
            std::array<KLV_SwchDet_Str, 2> sw{list.sw, {}};
            KLV_ValuDet_Str count;
            KLVInitValuDet(&count, " %D |", 1, 0, 0, 0);
            KLVInitSwchDet(&sw[1], " C{/OUNT} |", 1, &count);
            ScriptConsole script(c.replies);
            KLV_ParseRep_Str rep;
            KLVParseOpt(c.line.c_str(), 1, files.data(), 2, sw.data(), nullptr, options,
                        &script.con, &rep);
            const std::string prompt = c.line.empty() ? "F: " : "";
            if (options == 0) {
                plain = script.out;
                continue;
            }
            const std::string added = c.why.empty() ? "" : c.why + "\n";
            EXPECT_EQ(script.out, plain + added);
            EXPECT_STREQ(rep.Text, script.out.substr(prompt.size()).c_str());
            EXPECT_EQ(rep.Length, static_cast<int16_t>(script.out.size() - prompt.size()));
            if (c.why.empty()) continue;
            const std::string shown(rep.Text + rep.Line.Off, static_cast<std::size_t>(rep.Line.Len));
            std::array<KLV_CmdExpect_Str, KLV_EXPECT_MAX> things{};
            std::array<char, 256> text{};
            int16_t at = -9;
            int16_t mean = -9;
            const int16_t n = KLVExplainCmd(shown.c_str(), rep.Column, 2, sw.data(), options,
                                            things.data(), KLV_EXPECT_MAX, &at, &mean, text.data(),
                                            static_cast<int16_t>(text.size()));
            EXPECT_GT(n, 0);
            EXPECT_EQ(text.data(), c.why);
            EXPECT_EQ(at, c.at);
            EXPECT_EQ(mean, c.mean);
            // Each thing names the template it comes from.
            for (int16_t i = 0; i < n; ++i) {
                const KLV_CmdExpect_Str &t = things[static_cast<std::size_t>(i)];
                ASSERT_GE(t.Switch, 0);
                ASSERT_LT(t.Switch, 2);
                const char *tem = t.Value < 0 ? sw[t.Switch].Name : sw[t.Switch].Valu[t.Value].Template;
                EXPECT_LT(t.Thing.TemCol, static_cast<int16_t>(std::strlen(tem)));
            }
        }
    }
}

// KLVExplainCmd away from a switch gives nothing, and writes within what
// it is given: the things up to room, the line within its size.
TEST(ParseExplain, ExplainCmdStaysWithinWhatItIsGiven) {
    ListSwitch list;
    const char *line = "a /L:(ERRORS,WIDHT=132)";
    std::array<char, 8> small{};
    int16_t at = -9;
    int16_t mean = -9;
    for (int16_t column : {int16_t{0}, int16_t{1}, int16_t{-1}, int16_t{99}})
        EXPECT_EQ(KLVExplainCmd(line, column, 1, &list.sw, 0, nullptr, 0, &at, &mean, small.data(),
                                static_cast<int16_t>(small.size())),
                  0)
            << column;
    EXPECT_STREQ(small.data(), "");
    EXPECT_EQ(mean, -1);
    EXPECT_EQ(KLVExplainCmd(nullptr, 0, 1, &list.sw, 0, nullptr, 0, nullptr, nullptr, nullptr, 0), 0);
    // A name the tables do not know has no values to explain.
    EXPECT_EQ(KLVExplainCmd("a /X:(E,Q", 8, 1, &list.sw, 0, nullptr, 0, &at, &mean, nullptr, 0), 0);

    std::array<KLV_CmdExpect_Str, 3> things;
    things.fill({{'?', '?', 0, 0, 0, 0}, 99, 99});
    EXPECT_EQ(KLVExplainCmd(line, 13, 1, &list.sw, 0, things.data(), 2, &at, &mean, small.data(),
                            static_cast<int16_t>(small.size())),
              4);
    EXPECT_EQ(things[1].Thing.Kind, KLV_EXP_KEYWORD);
    EXPECT_EQ(things[1].Value, 0);
    EXPECT_EQ(things[2].Switch, 99);
    EXPECT_EQ(mean, 3);
    EXPECT_STREQ(small.data(), "expe...");

    // One line whatever the templates hold: a control character shows as "?".
    KLV_SwchDet_Str odd;
    KLVInitSwchDet(&odd, " Q{/U\n\x01T} |", 0, nullptr);
    std::array<char, 80> text{};
    EXPECT_EQ(KLVExplainCmd("a /Z", 3, 1, &odd, 0, nullptr, 0, nullptr, nullptr, text.data(),
                            static_cast<int16_t>(text.size())),
              1);
    EXPECT_STREQ(text.data(), "expected QU??T (at least Q)");
}

// KLVCompSwchOpt with options 0 writes KLVCompSwch's block, byte for byte;
// a checked block records its options.
TEST(ParseOpt, OptionsZeroAreTheCParse) {
    Command cmd;
    const std::vector<unsigned char> plain = KeptPrograms({&cmd.list.sw, 1});
    std::vector<unsigned char> opt(plain.size());
    ASSERT_EQ(KLVCompSwchOpt(1, &cmd.list.sw, 0, opt.data(), static_cast<int32_t>(opt.size())),
              static_cast<int32_t>(plain.size()));
    EXPECT_EQ(opt, plain);
    std::vector<unsigned char> checked(
        static_cast<std::size_t>(KLVCompSwchOpt(1, &cmd.list.sw, KLV_CHECKED, nullptr, 0)));
    KLVCompSwchOpt(1, &cmd.list.sw, KLV_CHECKED, checked.data(),
                   static_cast<int32_t>(checked.size()));
    EXPECT_EQ(checked[12], KLV_CHECKED);
    EXPECT_NE(checked, plain);
}

// A template that the compiler refuses never matches, and takes nothing
// from the templates after it: a refused first switch name before a good
// one, and refused first value forms before good ones, on every route
// (the switch programs kept hold no program for the refused ones).
TEST(ParseCmd, ARefusedFirstTemplateLeavesTheNextOnesWhole) {
    for (const char *refused : {" {x A} |", " L{/IST |", "%"}) {
        for (Route route : {Route::kStdio, Route::kKept}) {
            SCOPED_TRACE(std::string(refused) + " on route " +
                         std::to_string(static_cast<int>(route)));
            ASSERT_LT(KLVCompTem(refused, nullptr, 0, nullptr, nullptr), 0);
            std::array<KLV_ValuDet_Str, 4> valu;
            KLVInitValuDet(&valu[0], refused, 1, 1, 1, 1);
            KLVInitValuDet(&valu[1], refused, 2, 2, 2, 2);
            KLVInitValuDet(&valu[2], " %d |", 3, 3, 3, 3);
            KLVInitValuDet(&valu[3], " S{/YMBOLS} |", 4, 4, 4, 4);
            std::array<KLV_SwchDet_Str, 2> sw;
            KLVInitSwchDet(&sw[0], refused, 0, nullptr);
            KLVInitSwchDet(&sw[1], " L{/IST} |", 4, valu.data());
            std::array<KLV_FileDet_Str, 1> files;
            KLVInitFileDet(&files[0], "", nullptr, KLV_OPTIONAL);
            int16_t success;
            EXPECT_EQ(RunDriver("a /l:(5, sym)", files, sw, "", success, nullptr, route), "");
            EXPECT_EQ(success, 1);
            EXPECT_EQ(sw[0].Seen, 0);
            EXPECT_EQ(sw[1].Seen, 1);
            const std::array<int16_t, 4> seen = {valu[0].Seen, valu[1].Seen, valu[2].Seen,
                                                 valu[3].Seen};
            EXPECT_EQ(seen, (std::array<int16_t, 4>{0, 0, 1, 1}));
            EXPECT_EQ(Words(valu[0]), (std::array<int16_t, 4>{1, 1, 1, 1}));
            EXPECT_EQ(valu[2].Data[0], 5);
            EXPECT_EQ(RunDriver("a /l:x", files, sw, "", success, nullptr, route),
                      "Unrecognised option value in command line:\na /l:x\n----->\n");
            EXPECT_EQ(RunDriver("a /x", files, sw, "", success, nullptr, route),
                      "Unrecognised option name in command line:\na /x\n--->\n");
            EXPECT_EQ(success, 0);
            if (route != Route::kKept) continue;
            // The block holds a program for each template that compiles,
            // after the refused ones too (its entries in table order: a
            // switch's name, then its values), at an offset of its own; none
            // for a refused one.
            const std::vector<unsigned char> block = KeptPrograms(sw);
            const auto u32 = [&](std::size_t at) {  // little-endian
                return uint32_t{block[at]} | uint32_t{block[at + 1]} << 8 |
                       uint32_t{block[at + 2]} << 16 | uint32_t{block[at + 3]} << 24;
            };
            const std::array<const char *, 6> entries{refused,          sw[1].Name,
                                                      valu[0].Template, valu[1].Template,
                                                      valu[2].Template, valu[3].Template};
            ASSERT_EQ(u32(8), entries.size());
            uint32_t last = 0;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                std::array<unsigned char, 4096> program;
                int32_t need = 0;
                const bool compiles =
                    KLVCompTem(entries[i], program.data(), static_cast<int32_t>(program.size()),
                               &need, nullptr) >= 0;
                const uint32_t at = u32(16 + 16 * i + 8);
                EXPECT_EQ(at != 0, compiles) << "entry " << i;
                if (at == 0) continue;
                EXPECT_GT(at, last) << "entry " << i;
                last = at;
            }
        }
    }
}

}  // namespace
