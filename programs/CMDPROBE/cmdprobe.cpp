// CMDPROBE: shows the command-line parser at work.  It describes the
// command line of a program that reads an input file and writes output
// files under a common stem and a listing file, with one switch, /LIST,
// that takes values; it parses its own arguments against that, asking for
// files that are left out, and prints what the parse produced.
//
// Every argument is part of the command line, one that starts with "--"
// too, except --help, --version or --bash-completion alone, --complete
// with one more (what the switches complete), and a first --explain (the
// rest is the command line, and a report of a switch name or value that
// is not recognised says what would have been taken there); a --help or --version followed by
// more words is refused with the usage on standard error and the exit
// status 2, as the other programs refuse it.  A command line of more than
// 127 characters is refused, never parsed in part, and its length is told
// exactly.  Exit status: 0 after a successful parse, 1 after a failed one
// or a refused line, and 1 when standard output cannot be written or
// standard input cannot be read, which the program also says on standard
// error.
#include <array>
#include <cstdint>
#include <cstdio>

#include "console.h"
#include "klvlib.h"

namespace {

constexpr int16_t kMaxArgs = INT16_MAX;
// The characters of a command line that KLVGetCmnd gathers; a longer line
// is refused rather than parsed in part.
constexpr int32_t kMaxLine = 127;

constexpr klvprog::About kAbout = {
    "CMDPROBE", "shows the command-line parser at work",
    "Usage: CMDPROBE input[,stem[,listing]] [/LIST[:value | :(value,...)]] [// comment]\n"
    "       CMDPROBE --explain input[,stem[,listing]] [/LIST...] [// comment]\n"
    "       CMDPROBE --complete LINE\n"
    "       CMDPROBE --bash-completion\n"
    "       CMDPROBE --help | --version\n"
    "\n"
    "CMDPROBE parses its arguments as the command line of a program that reads\n"
    "an input file and writes output files under a common stem and a listing\n"
    "file, asks for the files that the line leaves out, and shows the files and\n"
    "options that the parse found.\n"
    "\n"
    "  input    must exist; default extension .INP\n"
    "  stem     no extension; default: the input file's drive, directory, name\n"
    "  listing  must not exist yet; default NUL.LST\n"
    "  /LIST    values ERRORS or INPUT, SYMBOLS, WIDTH=n or WIDTH:n; LIST and\n"
    "           every keyword may be cut short after their first letter\n"
    "\n"
    "A file specification is [d:][\\dir\\...]name[.ext]: \"\\\" separates\n"
    "directories, a name has at most 8 characters and an extension at most 3,\n"
    "and a drive letter \"d:\" is accepted and ignored on this system.  \"/\"\n"
    "starts a switch, so write 'examples\\test', not examples/test.  A comma\n"
    "moves on to the next file, a semicolon gives the files left their\n"
    "defaults, and letters may be typed in either case.  A longer line than\n"
    "127 characters is refused.\n"
    "\n"
    "With --explain first, the rest is the command line, and a report of a\n"
    "switch name or value that is not recognised says on one more line what\n"
    "would have been taken there, and which keyword a misspelt word may mean.\n"
    "With --complete, CMDPROBE prints the ways its switches complete the last\n"
    "word of LINE, one a line, and reads nothing; --bash-completion prints a\n"
    "bash script that completes CMDPROBE's command lines so.\n"
    "\n"
    "Example:\n"
    "  CMDPROBE test,,listing '/list:(errors,sym,width=132)'\n"};

// The length of the command line that the arguments make, however many
// they are: KLVCmndLen counts at most INT16_MAX - 1 of them at a time (the
// words after argv[0], one blank between two), so the rest are counted a
// run at a time, with one more blank before each run.
int64_t LineLength(int argc, char **argv) {
    int64_t length = 0;
    for (int first = 1; first < argc; first += kMaxArgs - 1) {
        const int n = argc - first < kMaxArgs - 1 ? argc - first : kMaxArgs - 1;
        if (first > 1) ++length;
        // The run counts as the words of argv[first - 1 .. first + n - 1]
        // after the first.
        length += KLVCmndLen(static_cast<int16_t>(n + 1), argv + first - 1);
    }
    return length;
}

// The driver's console for --explain: replies from standard input, read
// once the prompt is flushed, and prompts and reports on standard output,
// as KLVParseCmd has them.
int32_t ReadReply(void *, char *buf, int16_t size) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return KLV_CON_FAIL;
    const klv::LineRead got = klv::ReadLine(stdin, buf, static_cast<std::size_t>(size));
    switch (got.status) {
        case klv::LineStatus::kEnd:
            return KLV_CON_END;
        case klv::LineStatus::kError:
            return KLV_CON_FAIL;
        case klv::LineStatus::kNul:
            return KLV_CON_NUL;
        default:
            return got.length;
    }
}

int16_t WriteOut(void *, const char *text, std::size_t len) {
    return std::fwrite(text, 1, len, stdout) == len && std::ferror(stdout) == 0 ? 0 : -1;
}

const char *Origin(const KLV_FileDet_Str &f) {
    return (f.Flag & KLV_GIVEN) != 0 ? "Explicit" : "Default";
}

}  // namespace

int main(int argc, char **argv) {
    klvprog::Console con("CMDPROBE");
    if (klvprog::ShowAbout(argc, argv, kAbout)) return con.Finish(0);
    if (const char *extra = klvprog::AfterAbout(argc, argv))
        return con.Finish(klvprog::RefuseArguments(kAbout, "unexpected argument", extra));
    // Beside --help and --version, two more ways to run: "--complete LINE"
    // and a lone "--bash-completion".  Any other arguments, "--" or not,
    // are the command line.
    const bool complete = argc == 3 && std::strcmp(argv[1], "--complete") == 0;
    if (argc == 2 && std::strcmp(argv[1], "--bash-completion") == 0) {
        std::array<char, 2048> script{};
        KLVCompleteScript("CMDPROBE", script.data(), static_cast<int32_t>(script.size()));
        std::fputs(script.data(), stdout);
        return con.Finish(0);
    }
    // With a first "--explain", the command line is the words after it.
    const bool explain = argc >= 2 && std::strcmp(argv[1], "--explain") == 0;
    if (explain) {
        --argc;
        ++argv;
    }
    if (!complete) std::printf("CMDPROBE: Test command line parsing functions\n");

    if (const int64_t length = LineLength(argc, argv); length > kMaxLine && !complete) {
        std::printf("Command line too long: %lld characters, at most %ld\n",
                    static_cast<long long>(length), static_cast<long>(kMaxLine));
        std::printf("CMDPROBE: Exiting\n");
        return con.Finish(1);
    }
    // A line of at most 127 characters has far fewer than INT16_MAX words.
    std::array<char, 130> CmdLine{};
    KLVGetCmnd(static_cast<int16_t>(argc), argv, CmdLine.data());

    std::array<KLV_FileDet_Str, 3> FileDet{};
    KLVInitFileDet(&FileDet[0], "Input file          [%s]: ", ".INP", KLV_SETDEF | KLV_OLDFILE);
    KLVInitFileDet(&FileDet[1], "Output files stem   [%s]: ", nullptr,
                   KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL);
    KLVInitFileDet(&FileDet[2], "Listing output file [%s]: ", "NUL.LST",
                   KLV_NEWFILE | KLV_OPTIONAL);

    std::array<KLV_ValuDet_Str, 3> ListValu{};
    KLV_ValuDet_Str &Kind = ListValu[0];
    KLV_ValuDet_Str &Symbols = ListValu[1];
    KLV_ValuDet_Str &Width = ListValu[2];
    KLVInitValuDet(&Kind, " {+E{/RRORS}|I{/NPUT}} |", 1, 0, 0, 0);
    KLVInitValuDet(&Symbols, " S{/YMBOLS} |", 0, 0, 0, 0);
    KLVInitValuDet(&Width, " W{/IDTH} {+=|:} %d |", 0, 78, 0, 0);

    KLV_SwchDet_Str SwitchDet{};
    KLVInitSwchDet(&SwitchDet, " L{/IST} |", 3, ListValu.data());

    if (complete) {
        std::array<char, 1024> found{};
        KLVCompleteCmd(argv[2], 1, &SwitchDet, found.data(), static_cast<int16_t>(found.size()));
        std::fputs(found.data(), stdout);
        return con.Finish(0);
    }

    int16_t Success = 0;
    if (explain) {
        const KLV_Console_Str out{nullptr, ReadReply, WriteOut};
        Success = KLVParseOpt(CmdLine.data(), 3, FileDet.data(), 1, &SwitchDet, nullptr,
                              KLV_EXPLAIN, &out, nullptr);
    } else {
        KLVParseCmd(CmdLine.data(), 3, FileDet.data(), 1, &SwitchDet, &Success);
    }
    con.CheckInput();

    if (Success == 0) {
        std::printf(explain ? "Error from KLVParseOpt\n" : "Error from KLVParseCmd\n");
    } else {
        std::printf("Input file  %20s   (%s)\n", FileDet[0].Path.Text, Origin(FileDet[0]));
        std::printf("Output stem %20s   (%s)\n", FileDet[1].Path.Text, Origin(FileDet[1]));
        std::printf("List file   %20s   (%s)\n", FileDet[2].Path.Text, Origin(FileDet[2]));
        std::printf("Options     ");
        // The listing kind: as given, else INPUT when a listing file was.
        bool b = Kind.Seen != 0 ? Kind.Data[0] == 2 : (FileDet[2].Flag & KLV_GIVEN) != 0;
        const char *Msg = b ? "INPUT" : "ERRORS";
        std::printf("/LIST:%s", Msg);
        if (Symbols.Seen != 0) std::printf(" /LIST:SYMBOLS");
        std::printf(" /LIST:WIDTH=%d\n", Width.Data[1]);
    }
    std::printf("CMDPROBE: Exiting\n");
    return con.Finish(Success != 0 ? 0 : 1);
}
