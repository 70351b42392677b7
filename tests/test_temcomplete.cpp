// What may come next: KLVComplete and KLVCompleteText on a partial input;
// KLVCompleteCmd on a command line and its switch tables; the bash script
// of KLVCompleteScript, run by bash, and CMDPROBE --complete.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"

namespace {

// The things at the end of `in`, each as "kind:text" (text: what
// KLVCompleteText adds), or the result when it is not above 0.
std::vector<std::string> Next(const char *tem, const char *in, int16_t options = 0) {
    std::array<unsigned char, 512> values{};
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> next{};
    const int16_t n =
        KLVComplete(tem, options, values.data(), values.size(), next.data(), KLV_EXPECT_MAX, in);
    if (n <= 0) return {std::to_string(n)};
    std::vector<std::string> out;
    for (int16_t i = 0; i < n; ++i) {
        std::array<char, 64> text{};
        KLVCompleteText(tem, &next[static_cast<std::size_t>(i)], text.data(), text.size());
        out.push_back(std::string(1, next[static_cast<std::size_t>(i)].Kind) + ":" + text.data());
    }
    return out;
}

using Strings = std::vector<std::string>;

TEST(TemComplete, WhatMayComeAtTheEnd) {
    struct Case {
        const char *tem;
        const char *in;
        Strings want;
    } const cases[] = {
        // Keywords whole, less the letters the input ends with.
        {"{+ E{/RRORS} | I{/NPUT} }", "", {"B: ", "K:ERRORS", "K:INPUT"}},
        {"{+ E{/RRORS} | I{/NPUT} }", "er", {"K:RORS", "B: "}},
        {"{+ E{/RRORS} | I{/NPUT} }", "ERRORS", {"B: "}},
        {"/L{/IST}{+=|:}%d", "/LI", {"K:ST", "L:=", "L::"}},
        // A whole match with nothing that may follow.
        {"ab", "ab", {"0"}},
        // Literals, a value (nothing to write), a blank that took nothing.
        {" %d , %d ", " 12", {"B: ", "L:,"}},
        {" %d , %d ", " 12 ,", {"B: ", "V:"}},
        // Wrong before the end: nothing continues it.
        {" %d , %d ", " x", {"-1"}},
        {"ab", "abc", {"-1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tem) + " on " + c.in);
        EXPECT_EQ(Next(c.tem, c.in), c.want);
    }
    // Exact case: a keyword typed in the other case was not typed.
    EXPECT_EQ(Next("x L{/IST}", "x L", KLV_EXACT), (Strings{"K:IST"}));
    EXPECT_EQ(Next("x L{/IST}", "x Li", KLV_EXACT), (Strings{"-1"}));
    // Checked: a value refused before the end, even one that an optional
    // group gave up, is wrong there.
    EXPECT_EQ(Next(" [%D] |", " 40000", KLV_CHECKED), (Strings{"-1"}));
    EXPECT_EQ(Next(" [%D] , %D", " 40000", KLV_CHECKED), (Strings{"-1"}));
    EXPECT_EQ(Next(" [%D] , %D", " 400", KLV_CHECKED), (Strings{"B: ", "L:,"}));
    // A text that does not fit is none.
    KLV_Expect_Str kw{KLV_EXP_KEYWORD, 'E', 0, 3, 1, 0};
    std::array<char, 4> small{'#', '#', '#', '#'};
    EXPECT_EQ(KLVCompleteText("{+ E{/RRORS} }", &kw, small.data(), small.size()), -1);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(KLVCompleteText("{+ E{/RRORS} }", &kw, nullptr, 0), -1);
}

// The switch table of CMDPROBE: /LIST with a keyword value, a flag and a
// width.
struct Table {
    std::array<KLV_ValuDet_Str, 3> values{};
    KLV_SwchDet_Str list{};
    Table() {
        KLVInitValuDet(&values[0], " {+E{/RRORS}|I{/NPUT}} |", 1, 0, 0, 0);
        KLVInitValuDet(&values[1], " S{/YMBOLS} |", 0, 0, 0, 0);
        KLVInitValuDet(&values[2], " W{/IDTH} {+=|:} %d |", 0, 78, 0, 0);
        KLVInitSwchDet(&list, " L{/IST} |", 3, values.data());
    }
};

std::string Complete(const char *line, int16_t size = 512) {
    Table t;
    std::vector<char> out(static_cast<std::size_t>(size), '#');
    KLVCompleteCmd(line, 1, &t.list, out.data(), size);
    return out.data();
}

TEST(CmdComplete, SwitchesAndTheirValues) {
    struct Case {
        const char *line;
        const char *want;
    } const cases[] = {
        {"test /LI", "/LIST\n"},
        {"test /", "/LIST\n"},
        {"test,out/li", "test,out/LIST\n"},
        {"test /LIST", "/LIST\n/LIST:\n"},
        {"test /L:", "/L:ERRORS\n/L:INPUT\n/L:SYMBOLS\n/L:WIDTH\n"},
        {"test /L=s", "/L=SYMBOLS\n"},
        {"test /LIST:(ERRORS,W", "/LIST:(ERRORS,WIDTH\n/LIST:(ERRORS,W=\n/LIST:(ERRORS,W:\n"},
        // Nothing: a file, a comment, a closed list, an unknown switch.
        {"te", ""},
        {"x // /L", ""},
        {"x /L:(E)", ""},
        {"x /Q:", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Complete(c.line), c.want);
    }
    // A candidate that does not fit is left out whole.
    EXPECT_EQ(Complete("test /L:", 21), "/L:ERRORS\n/L:INPUT\n");
    EXPECT_EQ(Complete("test /L:", 0 + 1), "");
}

TEST(CmdComplete, ScriptOnlyForPlainNames) {
    std::array<char, 2048> script{};
    EXPECT_GT(KLVCompleteScript("my-tool.2", script.data(), script.size()), 0);
    EXPECT_NE(std::string(script.data())
                  .find("complete -o default -o nospace -F "
                        "_klv_complete_my_tool_2 my-tool.2\n"),
              std::string::npos);
    for (const char *bad : {"", "-x", ".x", "a b", "a;rm", "$(x)", "a'b", "a/b"}) {
        SCOPED_TRACE(bad);
        script[0] = '#';
        EXPECT_EQ(KLVCompleteScript(bad, script.data(), script.size()), -1);
        EXPECT_EQ(script[0], '\0');
    }
    EXPECT_EQ(KLVCompleteScript("CMDPROBE", script.data(), 100), -1);
}

// The script CMDPROBE prints, sourced by bash, offers what CMDPROBE
// --complete gives, less what bash's word leaves out.
TEST(CmdComplete, BashCompletesCmdprobe) {
    const auto direct = klvtest::RunProgram(CMDPROBE_PATH, "", {"--complete", "test /LI"});
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(direct.out, "/LIST\n");

    const std::string dir =
        std::string(CMDPROBE_PATH).substr(0, std::string(CMDPROBE_PATH).rfind('/'));
    const std::string run =
        "PATH='" + dir +
        "':$PATH; source <(CMDPROBE --bash-completion); "
        "t() { COMP_LINE=$1; COMP_POINT=${#COMP_LINE}; shift; COMP_WORDS=(\"$@\"); "
        "COMP_CWORD=$(( $# - 1 )); _klv_complete_CMDPROBE; printf '[%s]' \"${COMPREPLY[@]}\"; "
        "echo; }; "
        "t 'CMDPROBE test /LI' CMDPROBE test /LI; "
        "t 'CMDPROBE test /L:(E' CMDPROBE test /L : '(E'; "
        "t 'CMDPROBE test /L:' CMDPROBE test /L : ''; "
        "t 'CMDPROBE te' CMDPROBE te";
    const auto bash = klvtest::RunProgram("/bin/bash", "", {"-c", run});
    EXPECT_EQ(bash.status, 0);
    EXPECT_EQ(bash.out,
              "[/LIST]\n"
              "[(ERRORS]\n"
              "[ERRORS][INPUT][SYMBOLS][WIDTH]\n"
              "[]\n");
}

}  // namespace
