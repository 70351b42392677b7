// The C++ command line: records built from tables, the outcome of a parse
// with its report, where the prompts and reports go, values read by the
// fields of their templates, host paths, the limits a user meets, and the
// usage text made from the tables.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "helpers.h"
#include "klvlib.h"
#include "klvlib.hpp"

namespace {

using namespace std::string_literals;

// ---- the records ---------------------------------------------------------------

// The records that the tables build are those the Init functions build,
// and a parse fills them as it fills records set up by hand.
TEST(CppCommandLine, TablesBuildTheRecordsTheInitFunctionsBuild) {
    klv::Values forms{{{" {+E{/RRORS}|I{/NPUT}} |"},
                       {" S{/YMBOLS} |", {0, 78, 0, 0}},
                       {" W{/IDTH} {+=|:} %d |", {0, 80}}}};
    klv::Files files{{{"In [%s]: ", ".INP", KLV_SETDEF},
                      {"Out [%s]: ", nullptr, KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL},
                      {"List [%s]: ", "NUL.LST", KLV_OPTIONAL}}};
    klv::Switches switches{{{" L{/IST} |", forms}, {" Q{/UIET} |"}}};

    std::array<KLV_ValuDet_Str, 3> cValues;
    KLVInitValuDet(&cValues[0], " {+E{/RRORS}|I{/NPUT}} |", 0, 0, 0, 0);
    KLVInitValuDet(&cValues[1], " S{/YMBOLS} |", 0, 78, 0, 0);
    KLVInitValuDet(&cValues[2], " W{/IDTH} {+=|:} %d |", 0, 80, 0, 0);
    std::array<KLV_FileDet_Str, 3> cFiles;
    KLVInitFileDet(&cFiles[0], "In [%s]: ", ".INP", KLV_SETDEF);
    KLVInitFileDet(&cFiles[1], "Out [%s]: ", nullptr, KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL);
    KLVInitFileDet(&cFiles[2], "List [%s]: ", "NUL.LST", KLV_OPTIONAL);
    std::array<KLV_SwchDet_Str, 2> cSwitches;
    KLVInitSwchDet(&cSwitches[0], " L{/IST} |", 3, cValues.data());
    KLVInitSwchDet(&cSwitches[1], " Q{/UIET} |", 0, nullptr);

    for (std::string_view line : {"a b", "a, b /q;", "a /list:(errors, sym, width = 132);"}) {
        SCOPED_TRACE(line);
        int16_t cOk = 0;
        testing::internal::CaptureStdout();
        KLVParseCmd(std::string(line).c_str(), 3, cFiles.data(), 2, cSwitches.data(), &cOk);
        const std::string cOut = testing::internal::GetCapturedStdout();
        // klv::Parse writes what KLVParseCmd prints, on standard error.
        testing::internal::CaptureStderr();
        const bool ok = static_cast<bool>(klv::Parse(line, files, switches));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), cOut);
        EXPECT_EQ(ok, cOk != 0);
        if (!ok) continue;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(files[i].given(), (cFiles[i].Flag & KLV_GIVEN) != 0);
            EXPECT_EQ(files[i].path(), cFiles[i].Path.Text);
            EXPECT_EQ(files[i].path_record().Nam.Len, cFiles[i].Path.Nam.Len);
        }
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(switches[i].seen(), cSwitches[i].Seen != 0);
        ASSERT_EQ(switches[0].value_count(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(forms[i].seen(), cValues[i].Seen != 0);
            EXPECT_EQ(switches[0].value(i).seen(), forms[i].seen());
            for (int k = 0; k < 4; ++k) EXPECT_EQ(forms[i].word(k), cValues[i].Data[k]);
        }
    }
    // The last parse read 132: the words read back as the bytes they came from.
    const auto b = forms[2].bytes();
    EXPECT_EQ(b[0] | b[1] << 8, forms[2].word(0));
    EXPECT_EQ(b[2] | b[3] << 8, 132);
}

TEST(CppCommandLine, ArgumentsAreJoinedIntoOneLine) {
    char prog[] = "wrap", a[] = "test", b[] = "/w=60";
    char *argv[] = {prog, a, b, nullptr};
    const klv::CommandText line(3, argv);
    EXPECT_EQ(line.view(), "test /w=60");
    EXPECT_STREQ(line.c_str(), "test /w=60");
    EXPECT_FALSE(line.cut());
    std::string big(200, 'x');
    char *long_argv[] = {prog, big.data(), nullptr};
    const klv::CommandText longer(2, long_argv);
    EXPECT_EQ(longer.view().size(), 127u);
    EXPECT_TRUE(longer.cut());
    // More arguments than 16 bits count (65,536 empty ones would wrap to
    // none): the line is cut, never taken as empty.
    std::vector<char *> many(65537, a);
    many[0] = prog;
    many.push_back(nullptr);
    const klv::CommandText lots(65537, many.data());
    EXPECT_TRUE(lots.cut());
    EXPECT_EQ(lots.view().substr(0, 10), "test test ");
}

// A console that replies from a list and keeps what the parser writes.
struct Script {
    explicit Script(std::vector<std::string> r) : replies(std::move(r)) {}
    std::vector<std::string> replies;
    std::size_t next = 0;
    std::string written;
    bool failWrites = false;

    KLV_Console_Str Console() {
        return {this,
                [](void *u, char *buf, int16_t size) -> int32_t {
                    auto *s = static_cast<Script *>(u);
                    if (s->next == s->replies.size()) return KLV_CON_END;
                    const std::string &r = s->replies[s->next++];
                    const std::size_t n = std::min<std::size_t>(r.size(), size - 1);
                    std::memcpy(buf, r.data(), n);
                    buf[n] = '\0';
                    return static_cast<int32_t>(r.size());
                },
                [](void *u, const char *text, size_t len) -> int16_t {
                    auto *s = static_cast<Script *>(u);
                    if (s->failWrites) return -1;
                    s->written.append(text, len);
                    return 0;
                }};
    }
};

// The lines of `typed`, each ended by "\n".
std::vector<std::string> Lines(const std::string &typed) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = typed.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(typed.substr(at, end - at));
    return lines;
}

TEST(CppCommandLine, AConsoleOfTheProgramsPromptsAndReports) {
    klv::Files files{{{"In [%s]: ", ".INP"}, {"Out [%s]: ", nullptr, KLV_OPTIONAL}}};
    Script script({"", "x /q", ""});
    const KLV_Console_Str con = script.Console();
    EXPECT_FALSE(klv::Parse("", files, &con));  // "/q" is no switch
    EXPECT_EQ(script.written,
              "In [.INP]: In [.INP]: Unrecognised option name in command line:\nx /q\n--->\n");
    Script again({"", "x", ""});
    const KLV_Console_Str con2 = again.Console();
    ASSERT_TRUE(klv::Parse("", files, &con2));
    EXPECT_EQ(files[0].path(), "X.INP");
    EXPECT_EQ(again.written, "In [.INP]: In [.INP]: Out []: ");
}

// ---- the outcome -----------------------------------------------------------------

// The three files and the switch of the driver's own examples.
struct Fixture {
    klv::Values<3> forms{
        {{" {+E{/RRORS}|I{/NPUT}} |"}, {" S{/YMBOLS} |"}, {" W{/IDTH} {+=|:} %d |"}}};
    klv::Files<3> files{{{"In [%s]: ", ".INP", KLV_SETDEF},
                         {"Out [%s]: ", nullptr, KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL},
                         {"List [%s]: ", "NUL.LST", KLV_OPTIONAL}}};
    klv::Switches<1> switches{{{" L{/IST} |", forms}}};
};

// The parts of a result beside its text: where the caret stands, or which
// file is reported on.
std::string Parts(const klv::ParseResult &r) {
    std::string s = "column " + std::to_string(r.column());
    if (!r.line().empty()) s += " of \"" + std::string(r.line()) + "\"";
    if (r.file() != 0) s += ", file " + std::to_string(r.file()) + " " + std::string(r.file_name());
    return s;
}

// The result holds the report as it was written, and its parts: the line
// and the caret's column, or the file's number and name.
TEST(CppCommandLine, TheResultHoldsTheReportAndItsParts) {
    struct Case {
        std::string line;
        const char *reply;  // to the first prompt, or none
        klv::Errc code;
        std::string parts;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a b", nullptr, klv::Errc::syntax, "column 2 of \"a b\"",
         "Syntax error in command line:\na b\n-->\n"},
        {"a /x", nullptr, klv::Errc::option_unknown, "column 3 of \"a /x\"",
         "Unrecognised option name in command line:\na /x\n--->\n"},
        {"a /l=q", nullptr, klv::Errc::option_value, "column 5 of \"a /l=q\"",
         "Unrecognised option value in command line:\na /l=q\n----->\n"},
        {"a /l:(e,s", nullptr, klv::Errc::list_unclosed, "column 9 of \"a /l:(e,s\"",
         "Option value list: ')' missing:\na /l:(e,s\n--------->\n"},
        // In a reply: the reply is the line shown, its tab a blank.
        {"a", "b\t/x", klv::Errc::option_unknown, "column 3 of \"b /x\"",
         "Unrecognised option name in command line:\nb /x\n--->\n"},
        {"a, b.x", nullptr, klv::Errc::file_extension, "column 0, file 2 B.X",
         "Error with file 2 (B.X): Redundant file extension specified\n"},
        {"a", nullptr, klv::Errc::replies_ended, "column 0", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Fixture f;
        ASSERT_NE(f.switches.programs(), nullptr) << "the parse runs on the switch programs";
        Script script(c.reply != nullptr ? std::vector<std::string>{c.reply}
                                         : std::vector<std::string>{});
        const KLV_Console_Str con = script.Console();
        const klv::ParseResult r = klv::Parse(c.line, f.files, f.switches, &con);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.code(), c.code);
        EXPECT_EQ(Parts(r), c.parts);
        EXPECT_EQ(r.text(), c.text);
        EXPECT_TRUE(script.written.ends_with(c.text)) << "the text is what was written";
        EXPECT_EQ(r.error(), (klv::Error{c.code, std::max<int16_t>(r.column(), 0)}));
        // The message: the report's first line without its ":", the words
        // after a file's name, or the reason's words.
        const std::size_t after = c.text.find("): ");
        const std::string message = c.text.empty() ? std::string(r.error().message())
                                    : after != std::string::npos
                                        ? c.text.substr(after + 3, c.text.size() - after - 4)
                                        : c.text.substr(0, c.text.find(":\n"));
        EXPECT_EQ(r.message(), message);
        // A C string: printed with "%s", it is the message alone.
        EXPECT_STREQ(r.message().data(), message.c_str());
    }
    // Success: no report, no column.
    Fixture f;
    Script script({});
    const KLV_Console_Str con = script.Console();
    const auto ok = klv::Parse("a;", f.files, f.switches, &con);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ok.error(), klv::Error{});
    EXPECT_EQ(ok.text(), "");
    EXPECT_EQ(Parts(ok), "column 0");
}

// The longest report, on a reply of 129 characters, fits the result; a
// longer one, which only a long line given to KLVParseRep can make, is
// counted but not kept: its text is never cut.
TEST(CppCommandLine, AReportIsKeptWholeOrNotAtAll) {
    Fixture f;
    Script script({std::string(127, ' ') + "/q"});
    const KLV_Console_Str con = script.Console();
    const auto r = klv::Parse("a", f.files, f.switches, &con);
    EXPECT_EQ(r.column(), 128);
    EXPECT_EQ(r.line().size(), 129u);
    EXPECT_EQ(r.text(), "Unrecognised option name in command line:\n" + std::string(127, ' ') +
                            "/q\n" + std::string(128, '-') + ">\n");
    EXPECT_TRUE(script.written.ends_with(r.text()));

    const std::string line = "a" + std::string(200, ' ') + "/q";
    Script quiet({});
    const KLV_Console_Str con2 = quiet.Console();
    KLV_ParseRep_Str rep;
    KLVParseRep(line.c_str(), 3, f.files.records().data(), 1, f.switches.records().data(), &con2,
                &rep);
    EXPECT_EQ(rep.Reason, KLV_REP_NAME);
    EXPECT_EQ(rep.Column, 202);
    EXPECT_EQ(rep.Length, static_cast<int16_t>(quiet.written.size()));
    EXPECT_STREQ(rep.Text, "");
    EXPECT_EQ(rep.Line.Len, 0);
}

// A file that must exist and cannot be read is reported in the system's
// words, with its error number; one that must not exist and does, in the
// parser's.
TEST(CppCommandLine, FileReportsSayWhichFileAndWhy) {
    klvtest::TempDir dir;
    dir.Write("HERE.INP");
    klvtest::InDir in(dir.path());
    klv::Files files{{{"In [%s]: ", ".INP", KLV_OLDFILE}, {"Out [%s]: ", ".INP", KLV_NEWFILE}}};
    Script script({});
    const KLV_Console_Str con = script.Console();
    const auto missing = klv::Parse("nosuch", files, &con);
    EXPECT_EQ(missing.code(), klv::Errc::file_unreadable);
    EXPECT_EQ(missing.system_error(), ENOENT);
    EXPECT_EQ(missing.message(), std::strerror(ENOENT));
    EXPECT_EQ(missing.file(), 1);
    EXPECT_EQ(missing.file_name(), "NOSUCH.INP");
    const auto there = klv::Parse("here,here", files, &con);
    EXPECT_EQ(there.code(), klv::Errc::file_exists);
    EXPECT_EQ(there.system_error(), 0);
    EXPECT_EQ(there.text(), "Error with file 2 (HERE.INP): File already exists\n");
}

// A prompt that cannot be written ends the parse before anything is read.
TEST(CppCommandLine, APromptThatCannotBeWrittenEndsTheParse) {
    klv::Files files{{{"In [%s]: ", ".INP"}}};
    Script script({"x"});
    script.failWrites = true;
    const KLV_Console_Str con = script.Console();
    const auto r = klv::Parse("", files, &con);
    EXPECT_EQ(r.code(), klv::Errc::output_failed);
    EXPECT_EQ(script.next, 0u);
}

// Runs fn in a child process with `input` as its standard input, and gives
// what it wrote on standard output and standard error.
struct Streams {
    std::string out, err;
    int status = -1;
};
Streams RunWithStreams(const std::string &input, const std::function<int()> &fn) {
    Streams s;
    std::array<int, 3> fds{};
    for (int &fd : fds) {
        char name[] = "/tmp/klvtest-std-XXXXXX";
        fd = mkstemp(name);
        if (fd < 0) return s;
        unlink(name);
    }
    if (write(fds[0], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return s;
    lseek(fds[0], 0, SEEK_SET);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int i = 0; i < 3; ++i) dup2(fds[static_cast<std::size_t>(i)], i);
        const int status = fn();
        std::fflush(nullptr);
        _exit(status);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    s.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    for (std::string *text : {&s.out, &s.err}) {
        const int fd = fds[text == &s.out ? 1 : 2];
        lseek(fd, 0, SEEK_SET);
        char buf[512];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            text->append(buf, static_cast<std::size_t>(n));
    }
    for (int fd : fds) close(fd);
    return s;
}

// Without a console, klv::Parse reads its replies from standard input and
// writes its prompts and report on standard error, leaving standard output
// to the program; KLVParseCmd keeps standard output.
TEST(CppCommandLine, WithoutAConsolePromptsAndReportsGoToStandardError) {
    const Streams s = RunWithStreams("\nx /q\n", [] {
        klv::Files files{{{"In [%s]: ", ".INP"}}};
        const auto r = klv::Parse("", files);
        int16_t ok = 1;
        KLV_FileDet_Str c;
        KLVInitFileDet(&c, "In [%s]: ", ".INP", 0);
        KLVParseCmd("a b", 1, &c, 0, nullptr, &ok);
        return r.code() == klv::Errc::option_unknown && ok == 0 ? 0 : 1;
    });
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err,
              "In [.INP]: In [.INP]: Unrecognised option name in command line:\nx /q\n--->\n");
    EXPECT_EQ(s.out, "Syntax error in command line:\na b\n-->\n");
}

// ---- checked values ----------------------------------------------------------------

// Switch values follow the checked rules unless the switches are made with
// the C rules: a number beyond its type or a text longer than its slot is
// an error naming the switch and the value, with the caret under the value,
// on the switch programs kept and on a table too large to keep them.
TEST(CppCommandLine, SwitchValuesAreTrueOrAnError) {
    struct Case {
        const char *line;
        klv::Rules rules;
        klv::Errc code;
        int16_t column;
        std::string text;                                                        // the report
        std::variant<std::monostate, int16_t, int32_t, std::string_view> value;  // its field 0
    };
    const std::vector<Case> cases = {
        {"/c=70000",
         klv::Rules::checked,
         klv::Errc::value_out_of_range,
         3,
         "Option /c value 70000 out of range in command line:\n/c=70000\n--->\n",
         {}},
        {"/c=70000", klv::Rules::c, klv::Errc::none, 0, "", int16_t{4464}},
        {"/c=32767", klv::Rules::checked, klv::Errc::none, 0, "", int16_t{32767}},
        {"/c:(1, l 3000000000)",
         klv::Rules::checked,
         klv::Errc::value_out_of_range,
         9,
         "Option /c value 3000000000 out of range in command line:\n/c:(1, l 3000000000)\n"
         "--------->\n",
         {}},
        {"/c:l 3000000000", klv::Rules::c, klv::Errc::none, 0, "", int32_t{-1294967296}},
        {"/c:l -2147483648", klv::Rules::checked, klv::Errc::none, 0, "", int32_t{INT32_MIN}},
        {"/c=t abcde",
         klv::Rules::checked,
         klv::Errc::truncated,
         5,
         "Option /c value abcde too long in command line:\n/c=t abcde\n----->\n",
         {}},
        {"/c=t abcde", klv::Rules::c, klv::Errc::none, 0, "", std::string_view("abcd")},
    };
    for (const Case &c : cases) {
        for (const bool large : {false, true}) {
            SCOPED_TRACE(std::string(c.line) + (c.rules == klv::Rules::c ? ", C rules" : "") +
                         (large ? ", no programs kept" : ""));
            klv::Values forms{{{" %D |"}, {" l %L |"}, {" t %5S |"}}};
            klv::Files files{{{"In [%s]: ", "X", KLV_OPTIONAL}}};
            // A name of 3000 characters leaves no room to keep the programs.
            const std::string big = " " + std::string(3000, 'b') + " |";
            klv::Switches switches({{" C{/OUNT} |", forms}, {large ? big.c_str() : " B |"}},
                                   c.rules);
            EXPECT_EQ(switches.rules(), c.rules);
            EXPECT_EQ(switches.programs() == nullptr, large);
            Script script({});
            const KLV_Console_Str con = script.Console();
            const klv::ParseResult r = klv::Parse(c.line, files, switches, &con);
            EXPECT_EQ(r.code(), c.code);
            EXPECT_EQ(r.column(), c.column);
            EXPECT_EQ(r.text(), c.text);
            EXPECT_EQ(script.written, c.text);
            if (!c.text.empty()) {
                EXPECT_EQ(r.message(), c.text.substr(0, c.text.find(":\n")));
                continue;
            }
            const std::size_t form = std::holds_alternative<int16_t>(c.value)   ? 0
                                     : std::holds_alternative<int32_t>(c.value) ? 1
                                                                                : 2;
            const klv::ValueRef v = switches[0].value(form);
            ASSERT_TRUE(v.seen());
            const klv::Value got = v.field(0);
            if (form == 0) {
                EXPECT_EQ(std::get<int16_t>(got), std::get<int16_t>(c.value));
            } else if (form == 1) {
                EXPECT_EQ(std::get<int32_t>(got), std::get<int32_t>(c.value));
            } else {
                EXPECT_EQ(std::get<std::string_view>(got), std::get<std::string_view>(c.value));
            }
        }
    }
    // The rules of switches made without any.
    klv::Values forms{{{" %D |"}}};
    klv::Files files{{{"In [%s]: ", "X", KLV_OPTIONAL}}};
    klv::Switches switches{{{" C{/OUNT} |", forms}}};
    EXPECT_EQ(switches.rules(), klv::Rules::checked);
    Script script({});
    const KLV_Console_Str con = script.Console();
    EXPECT_EQ(klv::Parse("/c=70000", files, switches, &con).message(),
              "Option /c value 70000 out of range in command line");
}

// A first name and first value forms that the compiler refuses never
// match, and leave the switch programs kept of the next ones whole, under
// either rules.
TEST(CppCommandLine, ARefusedFirstTemplateLeavesTheNextOnesWhole) {
    for (const klv::Rules rules : {klv::Rules::checked, klv::Rules::c}) {
        SCOPED_TRACE(rules == klv::Rules::c ? "C rules" : "checked");
        klv::Values forms{{{" {x A} |", {1}}, {" %", {2}}, {" %d |", {3}}, {" S{/YMBOLS} |"}}};
        klv::Files files{{{"In [%s]: ", "X", KLV_OPTIONAL}}};
        klv::Switches switches({{" {x A} |"}, {" L{/IST} |", forms}}, rules);
        ASSERT_NE(switches.programs(), nullptr);
        Script script({});
        const KLV_Console_Str con = script.Console();
        EXPECT_TRUE(klv::Parse("/l:(5, sym)", files, switches, &con));
        EXPECT_FALSE(switches[0].seen());
        EXPECT_TRUE(switches[1].seen());
        for (std::size_t j = 0; j < forms.size(); ++j)
            EXPECT_EQ(forms[j].seen(), j >= 2) << "form " << j;
        EXPECT_EQ(forms[0].word(0), 1);
        EXPECT_EQ(std::get<int16_t>(forms[2].field(0)), 5);
        EXPECT_EQ(klv::Parse("/x", files, switches, &con).code(), klv::Errc::option_unknown);
        EXPECT_EQ(klv::Parse("/l=x", files, switches, &con).code(), klv::Errc::option_value);
    }
}

// ---- values read by their fields ------------------------------------------------

// A switch's value read typed, by the fields of its template's layout.
TEST(CppCommandLine, ValuesReadTypedByTheirTemplatesFields) {
    klv::Values width{{{" W{/IDTH} {+=|:} %d |", {0, 80}}}};
    klv::Values name{{{" %5N |", {0x4141, 0x4141}}}};
    klv::Files files{{{"In [%s]: ", ".INP"}}};
    klv::Switches switches{{{" L{/IST} |", width}, {" N{/AME} |", name}}};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(klv::Parse("a /l:width:132 /n=xy;", files, switches));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::get<int16_t>(width[0].field(1)), 2);  // the ":" alternative
    EXPECT_EQ(std::get<int16_t>(width[0].field(2)), 132);
    EXPECT_EQ(std::get<std::string_view>(name[0].field(0)), "xy   ");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(width[0].field(3)));  // no such field
    // A form not given reads its default words.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(klv::Parse("a;", files, switches));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::get<int16_t>(width[0].field(2)), 80);
    EXPECT_EQ(std::get<std::string_view>(name[0].field(0)), "AAAA\0"s);  // a name: its whole slot
}

// A value as text: its type and what it holds.
std::string Show(const klv::Value &v) {
    struct {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(bool b) const { return b ? "bool true" : "bool false"; }
        std::string operator()(int16_t i) const { return "int16 " + std::to_string(i); }
        std::string operator()(uint16_t u) const { return "uint16 " + std::to_string(u); }
        std::string operator()(int32_t l) const { return "int32 " + std::to_string(l); }
        std::string operator()(float f) const { return "float " + std::to_string(f); }
        std::string operator()(std::string_view t) const {
            return "text \"" + std::string(t) + "\"";
        }
        std::string operator()(const KLV_Path_Str &p) const {
            return "path " + std::string(p.Text);
        }
    } show;
    return std::visit(show, v);
}

// The default words that hold these 8 bytes, as a value record keeps them.
std::array<int16_t, 4> Words(std::string_view bytes) {
    std::array<int16_t, 4> w{};
    for (std::size_t k = 0; k < 4; ++k)
        w[k] = static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                    static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
    return w;
}

// Every type of value, at the edge of the 8 bytes that the words hold: a
// field that ends at byte 8 is read, one that goes beyond is not.  Text
// slots read as stored: C and N whole, Q, S and T up to their NUL.
TEST(CppCommandLine, FieldsAreReadFromTheWordsUpToTheirEighthByte) {
    struct Case {
        const char *tem;
        std::string bytes;  // 8 bytes, the form's default words
        std::size_t field;
        std::string value;
    };
    const std::string abc = "ABCDEFGH", nul = "AB\0DEFGH"s;
    const std::string twoAndHalf = "\x01\x00\x02\x00\x00\x00\x20\x40"s;  // 1, 2, 2.5f
    const std::vector<Case> cases = {
        {" %8C |", abc, 0, "text \"ABCDEFGH\""},
        {" %8N |", nul, 0, "text \"AB\0DEFGH\""s},
        {" %8C |", nul, 0, "text \"AB\0DEFGH\""s},
        {" %9C |", abc, 0, "none"},
        {" %d %6C |", abc, 1, "text \"CDEFGH\""},
        {" %d %7C |", abc, 1, "none"},
        {" %3N %5Q |", "ABCDE\0GH"s, 1, "text \"DE\""},
        {" %8Q |", abc, 0, "text \"ABCDEFGH\""},
        {" %8T |", nul, 0, "text \"AB\""},
        {" %8S |", nul, 0, "text \"AB\""},
        {" %7C %A |", "ABCDEFG\x01", 1, "bool true"},
        {" %A %d %d %d %A |", "\x00\x00\x00\x00\x00\x00\x07\x00"s, 3, "int16 7"},
        {" %A %d %d %d %A |", abc, 4, "none"},
        {" %d %L |", "\x00\x00\x01\x00\x01\x00\x00\x00"s, 1, "int32 65537"},
        {" %d %d %d %L |", abc, 3, "none"},
        {" %d %d %F |", twoAndHalf, 2, "float 2.500000"},
        {" %d %H %O |", "\x00\x00\xff\xff\x08\x00\x00\x00"s, 1, "uint16 65535"},  // a hex word
        {" %5= |", "\x05\x00\x00\x00\x00\x00\x00\x00"s, 0, "int16 5"},
        {" {+a|b} %I |", "\x02\x00\xfe\xff\x00\x00\x00\x00"s, 1, "int16 -2"},
        {" {#a|b|c} |", "\x05\x80\x00\x00\x00\x00\x00\x00"s, 0, "uint16 32773"},
        {" {2* %C } |", "\x02\x00\x01\x00X\x00\x01\x00"s, 0, "int16 2"},
        {" {2* %C } |", "\x02\x00\x01\x00X\x00\x01\x00"s, 2, "text \"X\""},
        {" {2* %C } |", "\x02\x00\x01\x00X\x00\x01\x00"s, 3, "int16 1"},
        {" {2* %C } |", abc, 4, "none"},  // the second %C is at byte 8
        {" %P |", abc, 0, "none"},
        {" W{/IDTH} %d |", abc, 0, "none"},  // an abbreviation holds no value
        {" W{/IDTH} %d |", abc, 1, "int16 " + std::to_string(0x4241)},
        {" %d |", abc, 1, "none"},  // no such field
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tem + (" field " + std::to_string(c.field)));
        klv::Values forms{{{c.tem, Words(c.bytes)}}};
        EXPECT_EQ(forms[0].layout_error(), klv::Error{});
        EXPECT_EQ(Show(forms[0].field(c.field)), c.value);
        // get() reads a field of the template's layout the same way.
        const auto t = klv::Template::Make(c.tem);
        ASSERT_TRUE(t);
        std::array<klv::Field, 16> fields;
        if (c.field < t->fields(fields)) {
            EXPECT_EQ(Show(forms[0].get(fields[c.field])), c.value);
        }
    }
}

// The fields come from the layout worked out when the records were built:
// a template that cannot be compiled reads no field, and says why.
TEST(CppCommandLine, ATemplateWithoutALayoutReadsNoField) {
    klv::Values forms{
        {{" {x %d } |", {5}}, {" {+ %d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d } |", {1, 5}}}};
    EXPECT_EQ(forms[0].layout_error(), (klv::Error{klv::Errc::unknown_group_kind, 1}));
    EXPECT_EQ(Show(forms[0].field(0)), "none");
    EXPECT_EQ(forms[0].word(0), 5);
    // Seventeen fields share the first bytes: more than a form keeps.
    EXPECT_EQ(forms[1].layout_error().code, klv::Errc::too_large);
    EXPECT_EQ(Show(forms[1].field(1)), "none");
    // A switch's view reads the same layouts.
    klv::Switches switches{{{" L |", forms}}};
    EXPECT_EQ(switches[0].value(1).layout_error().code, klv::Errc::too_large);
}

// ---- host paths ----------------------------------------------------------------

// A parsed file's host path is the one the parser's tests found: the drive
// dropped, "\" as "/", each component in the case the directory has.
TEST(CppCommandLine, AParsedFileGivesItsHostPath) {
    klvtest::TempDir dir;
    dir.MakeDir("Sub");
    dir.Write("Sub/test.inp");
    klvtest::InDir in(dir.path());
    klv::Files files{{{"In [%s]: ", ".INP", KLV_OLDFILE}, {"Out [%s]: ", "NEW.OUT"}}};
    Script script({});
    const KLV_Console_Str con = script.Console();
    ASSERT_TRUE(klv::Parse("c:sub\\test;", files, &con));
    EXPECT_EQ(files[0].path(), "C:SUB\\TEST.INP");
    const auto host = files[0].host_path();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->view(), "Sub/test.inp");
    EXPECT_STREQ(host->c_str(), "Sub/test.inp");
    EXPECT_EQ(files[1].host_path()->view(), "NEW.OUT");  // a default, not there: as written
    // KLVHostPath fills the caller's area only when all of it fits.
    std::array<char, 16> out{};
    out.fill('x');
    EXPECT_EQ(KLVHostPath("SUB\\TEST.INP", out.data(), 12), -1);
    EXPECT_STREQ(out.data(), "");
    EXPECT_EQ(KLVHostPath("SUB\\TEST.INP", out.data(), 13), 12);
    EXPECT_STREQ(out.data(), "Sub/test.inp");
}

// ---- limits ----------------------------------------------------------------------

// The limits of docs/cpp.md, each with what a user is told when a line
// passes it.
TEST(CppCommandLine, LimitsGiveTheMessagesTheManualShows) {
    // Drive and directory of 54 characters, and of 55.
    std::string dir54;
    for (int i = 0; i < 5; ++i) dir54 += "\\ABCDEFGH";
    dir54 += "\\ABCDEFG\\";
    const std::string dir55 = dir54.substr(0, 53) + "H\\";
    ASSERT_EQ(dir54.size(), 54u);
    ASSERT_EQ(dir55.size(), 55u);
    struct Case {
        std::string line;
        std::string typed;  // the replies, each ended by "\n"
        klv::Errc code;
        int16_t column;
        std::string written;  // what the console got, prompts included
    };
    const std::string tooLong(130, 'r'), longest(129, ' ');
    const std::vector<Case> cases = {
        {"abcdefgh;", "", klv::Errc::none, 0, ""},
        {"abcdefghi;", "", klv::Errc::syntax, 0, "Syntax error in command line:\nabcdefghi;\n>\n"},
        {"a.inp;", "", klv::Errc::none, 0, ""},
        {"a.text;", "", klv::Errc::syntax, 2, "Syntax error in command line:\na.text;\n-->\n"},
        {dir54 + "A;", "", klv::Errc::none, 0, ""},
        {dir55 + "A;", "", klv::Errc::syntax, 0,
         "Syntax error in command line:\n" + dir55 + "A;\n>\n"},
        {"a" + std::string(126, ' '), "b;\n", klv::Errc::none, 0, "Out [A.OUT]: "},
        {"a" + std::string(127, ' '), "", klv::Errc::input_too_long, 127, ""},
        {"a\0b"s, "", klv::Errc::input_nul, 1, ""},
        {"", tooLong + "\n" + longest + "\na;\n", klv::Errc::none, 0,
         "In [.INP]: Reply too long: 130 characters, at most 129\nIn [.INP]: In [.INP]: "},
        {"a /v=x", "", klv::Errc::option_value, 5,
         "Unrecognised option value in command line:\na /v=x\n----->\n"},
        {"a /z", "", klv::Errc::option_unknown, 3,
         "Unrecognised option name in command line:\na /z\n--->\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20));
        // A value layout of 21 bytes and a name layout of 131, one more than
        // the parser's buffers hold: neither ever matches.
        klv::Values wide{{{" %21C |"}}};
        klv::Files files{{{"In [%s]: ", ".INP", KLV_SETDEF}, {"Out [%s]: ", ".OUT", KLV_USEDEF}}};
        klv::Switches switches{{{" V |", wide}, {" Z %131C |"}}};
        Script script(Lines(c.typed));
        const KLV_Console_Str con = script.Console();
        const auto r = klv::Parse(c.line, files, switches, &con);
        EXPECT_EQ(r.code(), c.code);
        EXPECT_EQ(r.column(), c.column);
        EXPECT_EQ(script.written, c.written);
    }
    // A completed file specification of 63 characters or more is no file.
    klv::Files deep{{{"In [%s]: ", (dir54 + ".INP").c_str()}}};
    Script script({});
    const KLV_Console_Str con = script.Console();
    EXPECT_TRUE(klv::Parse("abc;", deep, &con));
    EXPECT_EQ(deep[0].path().size(), 61u);
    EXPECT_EQ(klv::Parse("abcdefgh;", deep, &con).code(), klv::Errc::syntax);
}

// ---- usage -----------------------------------------------------------------------

TEST(CppCommandLine, UsageIsMadeFromTheTables) {
    klv::Values width{{{" %d |", {72}}}};
    klv::Values letters{{{" {+U{/PPER}|L{/OWER}} |"}}};
    klv::Files files{{{"Text to wrap [%s]: ", ".INP", KLV_OLDFILE | KLV_SETDEF},
                      {"Wrapped text [%s]: ", ".OUT", KLV_NEWFILE | KLV_USEDEF | KLV_OPTIONAL}}};
    klv::Switches switches{{{" W{/IDTH} |", width}, {" N{/UMBER} |"}, {" C{/ASE} |", letters}}};
    const auto u = klv::Usage(files, switches);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->view(),
              "Files, in this order, separated by commas:\n"
              "  1. Text to wrap: must exist; default .INP\n"
              "  2. Wrapped text: optional; must not exist yet; default .OUT, named after file 1\n"
              "Switches, each after a \"/\"; a value after \"=\" or \":\", several as (a,b):\n"
              "  /W[IDTH]=n\n"
              "  /N[UMBER]\n"
              "  /C[ASE]={U[PPER]|L[OWER]}\n"
              "[ ] may be left out or cut short, {a|b} is a or b, ... repeats.\n");
    EXPECT_EQ(std::string_view(u->c_str()), u->view());
    // Without switches, only the files; a prompt with no words is a "File".
    klv::Files bare{{{"[%s]: ", nullptr, KLV_NOEXT}}};
    EXPECT_EQ(klv::Usage(bare)->view(),
              "Files, in this order, separated by commas:\n  1. File: no extension\n");
}

// How templates read: literals as written, blanks folded, conversions as
// words, groups as marks; a "|" outside every group ends the template.
TEST(CppCommandLine, UsageReadsEachTemplate) {
    const struct {
        const char *name, *value, *line;
    } cases[] = {
        {" L{/IST} |", nullptr, "/L[IST]"},
        {" K{/ey |word} |", nullptr, "/K[ey][word]"},
        {"X", " W{/IDTH} {+=|:} %d |", "/X=W[IDTH] {=|:} n"},
        {"X", " {+ a | b } |", "/X={a|b}"},
        {"X", " [ %i ] %L %H %O %F |", "/X=[n] n hex octal number"},
        {"X", " {3* %C } %5= |", "/X=[text]..."},
        {"X", " {2+ %8N | %Q } |", "/X={name|\"text\"}..."},
        {"X", " {# A %T | B %S } |", "/X={A word|B text}..."},
        {"X", " %A %P |", "/X=yes|no file"},
        {"X", "%%%|%x ( a ) |rest", "/X=%|x ( a )"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        klv::Values forms{{{c.value != nullptr ? c.value : ""}}};
        klv::Files files{{{"In: "}}};
        const auto line = [&](auto &switches) {
            std::string text;
            klv::WriteUsage(files, switches, [&](std::string_view s) { text += s; });
            const std::size_t at = text.find("\n  /");
            return text.substr(at + 3, text.find('\n', at + 1) - at - 3);
        };
        if (c.value != nullptr) {
            klv::Switches switches{{{c.name, forms}}};
            EXPECT_EQ(line(switches), c.line);
        } else {
            klv::Switches switches{{{c.name}}};
            EXPECT_EQ(line(switches), c.line);
        }
    }
}

// A usage text of kRoom - 1 characters, the most its object holds with the
// NUL, is kept whole; one character more is refused.
TEST(CppCommandLine, AUsageTextAtItsLimitIsKeptWhole) {
    klv::Files files{{{"In: "}}};
    const auto usage = [&](std::size_t n) {
        const std::string name = " " + std::string(n, 'N') + " |";
        klv::Switches switches{{{" B |"}, {name.c_str()}}};
        std::string written;
        klv::WriteUsage(files, switches, [&](std::string_view s) { written += s; });
        const auto u = klv::Usage(files, switches);
        return std::pair(written, u ? std::string(u->c_str()) + "|" + std::string(u->view())
                                    : std::string(u.error().message()));
    };
    const std::size_t base = usage(0).first.size();
    ASSERT_LT(base, klv::UsageText::kRoom);
    const std::size_t fits = klv::UsageText::kRoom - 1 - base;
    const auto [longest, kept] = usage(fits);
    ASSERT_EQ(longest.size(), klv::UsageText::kRoom - 1);
    EXPECT_EQ(kept, longest + "|" + longest) << "held whole, NUL-terminated";
    const auto [over, refused] = usage(fits + 1);
    ASSERT_EQ(over.size(), klv::UsageText::kRoom);
    EXPECT_EQ(refused, "template too large for its storage");
}

// A usage text that does not fit its object is refused, never cut.
TEST(CppCommandLine, AUsageTooLongForItsObjectIsRefused) {
    const std::string name = " " + std::string(1000, 'N') + " |";
    klv::Files files{{{"In: "}}};
    klv::Switches switches{{{name.c_str()}, {name.c_str()}, {name.c_str()}}};
    EXPECT_EQ(klv::Usage(files, switches).error().code, klv::Errc::too_large);
    std::size_t length = 0;
    klv::WriteUsage(files, switches, [&](std::string_view s) { length += s.size(); });
    EXPECT_GT(length, klv::UsageText::kRoom);
}

}  // namespace
