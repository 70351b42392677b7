// fuzz_parse.cpp - the command-line parse driver, with scripted replies.
//
// Input:
// - byte 0: the number of file records (1 + bits 0-1), of switch records
//   (bits 2-3), and whether the line is joined from arguments by KLVGetCmnd
//   (bit 4; the arguments are split at the byte 0x01);
// - for each of 4 file records: a 16-bit flag word (all bits, the unused
//   ones included) and a byte choosing its default text;
// - for each of 3 switch records: a byte choosing its name template, a byte
//   giving its number of value records (-1 to 3; bit 7: passed as a null
//   pointer), three bytes choosing the value templates;
// - then, separated by NULs: the command line, a name template and a value
//   template of the fuzzer's own (the tables' last entries), and all the
//   rest, the replies fed as standard input.
//
// The driver runs twice on the same records and the same replies, and must
// give the same results and print the same bytes: nothing survives a call.
// Then KLVParseProg runs on the switch programs that KLVCompSwch compiled
// from the records, and must give them again (its console writes on
// standard error, which goes to the same file for that run).  Last, the
// parse runs checked (KLVParseOpt with KLV_CHECKED), on no programs and on
// the checked programs of KLVCompSwchOpt, with the same promises, and the
// two must agree.  An explained parse (KLV_EXPLAIN) gives the same, but
// for a line after an unknown name's or value's report, and KLVExplainCmd
// at every column of the line writes within what it is given.
// Promises checked besides: the success flag is 0 or 1; Flag keeps all its
// bits but KLV_GIVEN; value words 4 to 9 are never written; a value form
// not read keeps its default words, and none is read for a switch not seen;
// after success every file's Path is a NUL-terminated file specification,
// and a given KLV_NOEXT file has no extension; a caret report's ">" stands
// within the line shown.  The address sanitizer watches the driver's own buffers.
//
// With KLVFUZZ_SHOW set in the environment, each input's line and what the
// first parse printed go to standard error (for reading a finding).
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "klvlib.h"

namespace {

using klvfuzz::CString;
using klvfuzz::Expect;
using klvfuzz::Guarded;

constexpr int kMaxFiles = 4;
constexpr int kMaxSwitches = 3;
constexpr int kMaxValues = 3;
constexpr std::size_t kMaxLine = 127;
constexpr std::size_t kMaxArgText = 400;
constexpr std::size_t kMaxTem = 255;
constexpr int16_t kWordFill = 0x5A5A;

constexpr std::array<const char *, 4> kPrompts = {
    "In [%s]: ", "Out [%s]: ", "List [%s]: ", "Map [%s]: "};
constexpr std::array<const char *, 10> kDefaults = {
    nullptr,
    "",
    ".INP",
    "NUL.LST",
    "C:\\WORK\\X.DAT",
    "CON:",
    "A:",
    "\\TMP\\",
    "ABCDEFGHI",
    "AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\ABCDEFGH"};
// The last entry of each template table is the fuzzer's own.
constexpr std::array<const char *, 6> kNames = {
    " L{/IST} |", " S{/YMBOLS} |", " W{/IDTH} |", "{+A|B}|", " |", "{99*%P}|"};
constexpr std::array<const char *, 7> kValues = {" {+E{/RRORS}|I{/NPUT}} |",
                                                 " S{/YMBOLS} |",
                                                 " W{/IDTH} {+=|:} %d |",
                                                 " %d |",
                                                 " %P |",
                                                 "{9*%L}|",
                                                 ""};

// Standard input and output are temporary files of the harness's own, set
// up once: fd 0 holds the replies, fd 1 collects what the driver prints.
struct Console {
    int in = -1;
    int out = -1;
};

Console &TheConsole() {
    static Console c = [] {
        Console k;
        char inName[] = "/tmp/klvfuzz-in-XXXXXX";
        char outName[] = "/tmp/klvfuzz-out-XXXXXX";
        k.in = mkstemp(inName);
        k.out = mkstemp(outName);
        Expect(k.in >= 0 && k.out >= 0, "temporary files for the console");
        unlink(inName);
        unlink(outName);
        Expect(dup2(k.in, 0) == 0 && dup2(k.out, 1) == 1, "console redirected");
        return k;
    }();
    return c;
}

void ResetConsole(std::string_view replies) {
    Console &c = TheConsole();
    Expect(ftruncate(c.in, 0) == 0, "replies cleared");
    Expect(pwrite(c.in, replies.data(), replies.size(), 0) == static_cast<ssize_t>(replies.size()),
           "replies written");
    // Drop what stdin buffered of the last replies and read from the start
    // again.  The seek goes to the descriptor: a seek through the stream may
    // reuse the bytes it has buffered.
    __fpurge(stdin);
    Expect(lseek(0, 0, SEEK_SET) == 0, "replies rewound");
    std::clearerr(stdin);
    std::fflush(stdout);
    Expect(ftruncate(c.out, 0) == 0, "output cleared");
    std::fseek(stdout, 0, SEEK_SET);
}

std::string Printed() {
    std::fflush(stdout);
    std::string s;
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(TheConsole().out, buf, sizeof buf, at)) > 0; at += n)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}

struct SwitchSetup {
    uint8_t name = 0;
    int count = 0;          // -1 to 3
    bool nullValu = false;  // the records are passed as a null pointer
    std::array<uint8_t, kMaxValues> values{};
};

struct Setup {
    int nfiles = 1;
    int nswitches = 0;
    bool fromArgs = false;
    std::array<int16_t, kMaxFiles> flags{};
    std::array<uint8_t, kMaxFiles> defaults{};
    std::array<SwitchSetup, kMaxSwitches> switches{};
};

Setup ReadSetup(klvfuzz::Reader &rd) {
    Setup s;
    const uint8_t b = rd.Byte();
    s.nfiles = 1 + (b & 3);
    s.nswitches = (b >> 2) & 3;
    if (s.nswitches > kMaxSwitches) s.nswitches = kMaxSwitches;
    s.fromArgs = (b & 0x10) != 0;
    for (int i = 0; i < kMaxFiles; ++i) {
        s.flags[i] = rd.Word();
        s.defaults[i] = rd.Byte();
    }
    for (auto &sw : s.switches) {
        sw.name = rd.Byte();
        const uint8_t c = rd.Byte();
        sw.count = (c & 0x7F) % 5 - 1;
        sw.nullValu = (c & 0x80) != 0;
        for (auto &v : sw.values) v = rd.Byte();
    }
    return s;
}

// The detail records of one parse, each array in a block of exactly its
// size, so that a read past its end is seen.
struct Records {
    std::unique_ptr<KLV_FileDet_Str[]> files;
    std::unique_ptr<KLV_SwchDet_Str[]> switches;
    std::array<std::unique_ptr<KLV_ValuDet_Str[]>, kMaxSwitches> values;
    std::array<int, kMaxSwitches> valueCount{};
};

Records MakeRecords(const Setup &s, const char *ownName, const char *ownValue) {
    Records r;
    r.files.reset(new KLV_FileDet_Str[static_cast<std::size_t>(s.nfiles)]);
    for (int i = 0; i < s.nfiles; ++i)
        KLVInitFileDet(&r.files[i], kPrompts[static_cast<std::size_t>(i)],
                       kDefaults[s.defaults[i] % kDefaults.size()], s.flags[i]);
    r.switches.reset(new KLV_SwchDet_Str[static_cast<std::size_t>(s.nswitches)]);
    for (int i = 0; i < s.nswitches; ++i) {
        const SwitchSetup &sw = s.switches[i];
        const std::size_t n = sw.name % (kNames.size() + 1);
        const char *name = n < kNames.size() ? kNames[n] : ownName;
        const int count = std::max(sw.count, 0);
        r.valueCount[i] = count;
        r.values[i].reset(new KLV_ValuDet_Str[static_cast<std::size_t>(count)]);
        KLV_ValuDet_Str *valu = sw.nullValu ? nullptr : r.values[i].get();
        for (int k = 0; k < count; ++k) {
            const std::size_t v = sw.values[k] % (kValues.size() + 1);
            KLV_ValuDet_Str &rec = r.values[i][k];
            KLVInitValuDet(&rec, v < kValues.size() ? kValues[v] : ownValue,
                           static_cast<int16_t>(k), 78, static_cast<int16_t>(-k), 0);
            for (int w = 4; w < 10; ++w) rec.Data[w] = kWordFill;
        }
        KLVInitSwchDet(&r.switches[i], name, static_cast<int16_t>(sw.count), valu);
    }
    return r;
}

// What a parse leaves in the records, as bytes to compare.
std::string Results(const Setup &s, const Records &r, int16_t success) {
    std::string out(reinterpret_cast<const char *>(&success), sizeof success);
    auto add = [&out](const void *p, std::size_t n) {
        out.append(static_cast<const char *>(p), n);
    };
    for (int i = 0; i < s.nfiles; ++i) {
        const KLV_FileDet_Str &f = r.files[i];
        add(&f.Flag, sizeof f.Flag);
        add(&f.Path, offsetof(KLV_Path_Str, Text));
        const int len = f.Path.Length;
        add(f.Path.Text, len >= 0 && len < 68 ? static_cast<std::size_t>(len) + 1 : 68);
    }
    for (int i = 0; i < s.nswitches; ++i) {
        const KLV_SwchDet_Str &sw = r.switches[i];
        add(&sw.Seen, sizeof sw.Seen);
        add(&sw.ValuCnt, sizeof sw.ValuCnt);
        for (int k = 0; k < r.valueCount[i]; ++k) add(&r.values[i][k], sizeof(KLV_ValuDet_Str));
    }
    return out;
}

void CheckRecords(const Setup &s, const Records &r, int16_t success) {
    Expect(success == 0 || success == 1, "the success flag is 0 or 1");
    for (int i = 0; i < s.nfiles; ++i) {
        const KLV_FileDet_Str &f = r.files[i];
        Expect((f.Flag & ~KLV_GIVEN) == (s.flags[i] & ~KLV_GIVEN),
               "Flag keeps every bit but KLV_GIVEN");
        if (success != 1) continue;
        const KLV_Path_Str &p = f.Path;
        Expect(p.Length >= 0 && p.Length <= 63 && p.Text[p.Length] == '\0',
               "a file's Path is a NUL-terminated file specification");
        if ((f.Flag & KLV_GIVEN) && (f.Flag & KLV_NOEXT))
            Expect(p.Ext.Len == 0, "a given file without extension has none");
    }
    for (int i = 0; i < s.nswitches; ++i) {
        const KLV_SwchDet_Str &sw = r.switches[i];
        Expect(sw.Seen == 0 || sw.Seen == 1, "a switch's Seen is 0 or 1");
        for (int k = 0; k < r.valueCount[i]; ++k) {
            const KLV_ValuDet_Str &v = r.values[i][k];
            Expect(v.Seen == 0 || v.Seen == 1, "a value's Seen is 0 or 1");
            Expect(!v.Seen || sw.Seen, "no value is read for a switch not seen");
            if (!v.Seen)
                Expect(std::memcmp(v.Data, v.Default, sizeof v.Default) == 0,
                       "a value form not read keeps its default words");
            for (int w = 4; w < 10; ++w)
                Expect(v.Data[w] == kWordFill, "value words 4 to 9 are never written");
        }
    }
}

// A caret report ends with the line shown and "-...->": the ">" stands at
// most one place after the line's last character (for a command line
// without line ends; replies never hold one).
void CheckCaret(const std::string &printed) {
    if (printed.size() < 2 || printed.compare(printed.size() - 2, 2, ">\n") != 0) return;
    const std::size_t caretStart = printed.rfind('\n', printed.size() - 2);
    if (caretStart == std::string::npos) return;
    const std::string caret = printed.substr(caretStart + 1, printed.size() - caretStart - 3);
    if (caret.find_first_not_of('-') != std::string::npos) return;  // not a caret line
    const std::size_t lineStart = caretStart == 0 ? 0 : printed.rfind('\n', caretStart - 1);
    const std::size_t lineLen =
        lineStart == std::string::npos ? caretStart : caretStart - lineStart - 1;
    Expect(caret.size() <= lineLen, "the caret stands within the line shown");
}

std::string JoinedLine(std::string_view argText) {
    std::vector<CString> args;
    args.emplace_back("PROBE");
    std::size_t from = 0;
    for (std::size_t i = 0; i <= argText.size(); ++i) {
        if (i == argText.size() || argText[i] == '\x01') {
            args.emplace_back(argText.substr(from, i - from));
            from = i + 1;
        }
    }
    std::vector<char *> argv;
    for (const CString &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Guarded line(128, 0xA5);
    const int16_t n = KLVGetCmnd(static_cast<int16_t>(args.size()), argv.data(), line.chars());
    Expect(line.GuardsIntact(), "KLVGetCmnd writes at most 128 bytes");
    Expect(n >= 0 && n <= 127 && line.chars()[n] == '\0' &&
               std::strlen(line.chars()) == static_cast<std::size_t>(n),
           "KLVGetCmnd gives a line of 0 to 127 characters");
    return std::string(line.chars(), static_cast<std::size_t>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader rd(data, size);
    const Setup setup = ReadSetup(rd);
    const std::string_view lineField = rd.Field(setup.fromArgs ? kMaxArgText : kMaxLine);
    const CString ownName(rd.Field(kMaxTem));
    const CString ownValue(rd.Field(kMaxTem));
    const std::string_view replies = rd.Rest();

    const std::string lineText = setup.fromArgs ? JoinedLine(lineField) : std::string(lineField);
    const CString line(lineText);
    Records records = MakeRecords(setup, ownName.c_str(), ownValue.c_str());

    static const bool show = std::getenv("KLVFUZZ_SHOW") != nullptr;
    std::string results[2];
    std::string printed[2];
    for (int run = 0; run < 2; ++run) {
        ResetConsole(replies);
        int16_t success = kWordFill;
        KLVParseCmd(line.c_str(), static_cast<int16_t>(setup.nfiles), records.files.get(),
                    static_cast<int16_t>(setup.nswitches), records.switches.get(), &success);
        printed[run] = Printed();
        if (show && run == 0)
            std::fprintf(stderr, "line: [%s]\nprinted:\n%s\n", line.c_str(), printed[0].c_str());
        if (run == 0) {
            CheckRecords(setup, records, success);
            Expect(line.Unchanged(lineText), "the driver only reads the command line");
            if (!success && lineText.find('\n') == std::string::npos) CheckCaret(printed[run]);
        }
        results[run] = Results(setup, records, success);
    }
    if (printed[0] != printed[1])
        std::fprintf(stderr, "first parse printed:\n%s\nsecond parse printed:\n%s\n",
                     printed[0].c_str(), printed[1].c_str());
    Expect(results[0] == results[1], "a second parse gives the same results");
    Expect(printed[0] == printed[1], "a second parse prints the same");

    const auto nswitches = static_cast<int16_t>(setup.nswitches);
    // The switch programs of the records, compiled with `options`.
    const auto compile = [&](int16_t options) {
        std::vector<unsigned char> block(static_cast<std::size_t>(
            KLVCompSwchOpt(nswitches, records.switches.get(), options, nullptr, 0)));
        Expect(KLVCompSwchOpt(nswitches, records.switches.get(), options, block.data(),
                              static_cast<int32_t>(block.size())) ==
                   static_cast<int32_t>(block.size()),
               "KLVCompSwchOpt writes the block it measured");
        return block;
    };
    // A parse through KLVParseOpt, its standard error written to the
    // console's file: its success flag, and what it printed.
    const auto parse = [&](const void *block, int16_t options) {
        ResetConsole(replies);
        std::fflush(stderr);
        const int savedErr = dup(2);
        Expect(savedErr >= 0 && dup2(TheConsole().out, 2) == 2, "standard error redirected");
        const int16_t success =
            KLVParseOpt(line.c_str(), static_cast<int16_t>(setup.nfiles), records.files.get(),
                        nswitches, records.switches.get(), block, options, nullptr, nullptr);
        std::fflush(stderr);
        dup2(savedErr, 2);
        close(savedErr);
        return std::pair(success, Printed());
    };
    const std::vector<unsigned char> kept = compile(0);
    const auto [success, printedKept] = parse(kept.data(), 0);
    Expect(Results(setup, records, success) == results[0],
           "the parse on kept programs gives the same results");
    Expect(printedKept == printed[0], "the parse on kept programs prints the same");

    // Explained (KLV_EXPLAIN): the same results and the same report, but for
    // one more line after it, "expected ...", and only when the report is of
    // an unknown name or value.  KLVExplainCmd at every column of the line
    // stays within what it is given.
    const auto [explainedOk, printedExplained] = parse(kept.data(), KLV_EXPLAIN);
    Expect(Results(setup, records, explainedOk) == results[0],
           "an explained parse gives the same results");
    Expect(printedExplained.compare(0, printedKept.size(), printedKept) == 0,
           "an explained parse prints the same report first");
    const std::string added =
        printedExplained.substr(std::min(printedKept.size(), printedExplained.size()));
    if (show) std::fprintf(stderr, "added: [%s]\n", added.c_str());
    Expect(added.empty() || (added.starts_with("expected ") && added.ends_with("\n") &&
                             added.find('\n') == added.size() - 1),
           "an explained report adds one line that says what was expected");
    if (!added.empty())
        Expect(printedKept.find("Unrecognised option ") != std::string::npos,
               "only a report of an unknown name or value is explained");
    for (std::size_t col = 0; col <= lineText.size() && col <= kMaxLine; ++col) {
        std::array<KLV_CmdExpect_Str, 4> things{};
        std::array<char, 48> text{};
        text.fill('#');
        int16_t at = -9;
        int16_t mean = -9;
        const int16_t n =
            KLVExplainCmd(line.c_str(), static_cast<int16_t>(col), nswitches,
                          records.switches.get(), 0, things.data(), 4, &at, &mean, text.data(), 40);
        Expect(n >= 0 && n <= KLV_EXPECT_MAX, "KLVExplainCmd counts at most KLV_EXPECT_MAX");
        Expect(text[40] == '#' && std::memchr(text.data(), '\0', 40) != nullptr,
               "KLVExplainCmd's line stays within its size");
        Expect(mean >= -1 && mean < n, "a did-you-mean is one of the things");
        for (int16_t i = 0; i < n && i < 4; ++i)
            Expect(things[static_cast<std::size_t>(i)].Switch >= 0 &&
                       things[static_cast<std::size_t>(i)].Switch < nswitches,
                   "each thing names a switch record");
    }

    // Checked: the same promises, and the same on the checked programs
    // kept as without them (an unchecked block serves no checked parse).
    const auto [checkedOk, printedChecked] = parse(kept.data(), KLV_CHECKED);
    CheckRecords(setup, records, checkedOk);
    if (!checkedOk && lineText.find('\n') == std::string::npos) CheckCaret(printedChecked);
    const std::string checkedResults = Results(setup, records, checkedOk);
    const std::vector<unsigned char> checkedKept = compile(KLV_CHECKED);
    const auto [keptOk, printedKeptChecked] = parse(checkedKept.data(), KLV_CHECKED);
    Expect(Results(setup, records, keptOk) == checkedResults,
           "a checked parse on kept programs gives the same results");
    Expect(printedKeptChecked == printedChecked,
           "a checked parse on kept programs prints the same");
    return 0;
}
