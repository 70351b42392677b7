// bench_cmdline.cpp - the command-line parser against getopt_long (with
// getsubopt for the value list) and CLI11, on the same command line.
//
// The library reads "test /list:(errors,sym,width=132);" with the records
// of the demonstration program, except that no file is checked on disk, so
// the parse asks for nothing.  The peers read the equivalent arguments
// "test --list=errors,sym,width=132" and pick the list apart the same way.
#include <getopt.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "klvlib.h"

namespace {

using klvbench::Add;
using klvbench::Opaque;

constexpr const char *kLine = "test /list:(errors,sym,width=132);";
constexpr const char *kArgs[] = {"cmdprobe", "test", "--list=errors,sym,width=132"};
constexpr int kArgc = 3;

// What every parser must come out with.
struct Options {
    std::string input;
    int kind = 0;  // 1 errors, 2 input
    bool symbols = false;
    int width = 78;
    bool operator==(const Options &) const = default;
};
const Options kExpected{"test", 1, true, 132};

struct Records {
    KLV_FileDet_Str files[3];
    KLV_SwchDet_Str list;
    KLV_ValuDet_Str values[3];
    // `check`: the input file must exist and be readable.
    explicit Records(bool check = false) {
        KLVInitFileDet(&files[0], "Input file          [%s]: ", ".INP",
                       static_cast<int16_t>(KLV_SETDEF | (check ? KLV_OLDFILE : 0)));
        KLVInitFileDet(&files[1], "Output files stem   [%s]: ", nullptr,
                       KLV_USEDEF | KLV_NOEXT | KLV_OPTIONAL);
        KLVInitFileDet(&files[2], "Listing output file [%s]: ", "NUL.LST", KLV_OPTIONAL);
        KLVInitSwchDet(&list, " L{/IST} |", 3, values);
        KLVInitValuDet(&values[0], " {+E{/RRORS}|I{/NPUT}} |", 1, 0, 0, 0);
        KLVInitValuDet(&values[1], " S{/YMBOLS} |", 0, 0, 0, 0);
        KLVInitValuDet(&values[2], " W{/IDTH} {+=|:} %d |", 0, 78, 0, 0);
    }
    bool Parse(const char *line) {
        int16_t success = 0;
        KLVParseCmd(line, 3, files, 1, &list, &success);
        return success == 1;
    }
    // The switch programs, compiled once and kept with the records.
    std::vector<unsigned char> progs;
    void Keep() {
        progs.resize(static_cast<std::size_t>(KLVCompSwch(1, &list, nullptr, 0)));
        KLVCompSwch(1, &list, progs.data(), static_cast<int32_t>(progs.size()));
    }
    bool ParseKept(const char *line) {
        return KLVParseProg(line, 3, files, 1, &list, progs.data(), nullptr, nullptr) == 1;
    }
    Options Result() const {
        return {files[0].Path.Text, values[0].Data[0], values[1].Seen != 0, values[2].Data[1]};
    }
};

// One list value as both peers see it.
void TakeListValue(const char *value, Options &o) {
    if (std::strcmp(value, "errors") == 0)
        o.kind = 1;
    else if (std::strcmp(value, "input") == 0)
        o.kind = 2;
    else if (std::strcmp(value, "sym") == 0)
        o.symbols = true;
    else if (std::strncmp(value, "width=", 6) == 0)
        o.width = std::atoi(value + 6);
}

Options Getopt() {
    // getopt_long may permute its vector and getsubopt cuts its string, so
    // both work on fresh copies.
    char a0[16], a1[16], a2[64];
    std::strcpy(a0, kArgs[0]);
    std::strcpy(a1, kArgs[1]);
    std::strcpy(a2, kArgs[2]);
    char *argv[] = {a0, a1, a2, nullptr};
    static const option kLong[] = {{"list", required_argument, nullptr, 'l'}, {}};
    static char kErrors[] = "errors", kInput[] = "input", kSym[] = "sym", kWidth[] = "width";
    static char *const kTokens[] = {kErrors, kInput, kSym, kWidth, nullptr};
    Options o;
    optind = 0;
    opterr = 0;
    for (int c; (c = getopt_long(kArgc, argv, "l:", kLong, nullptr)) != -1;) {
        if (c != 'l') continue;
        for (char *p = optarg, *value; *p != '\0';) {
            switch (getsubopt(&p, kTokens, &value)) {
                case 0:
                    o.kind = 1;
                    break;
                case 1:
                    o.kind = 2;
                    break;
                case 2:
                    o.symbols = true;
                    break;
                case 3:
                    o.width = value ? std::atoi(value) : o.width;
                    break;
                default:
                    break;
            }
        }
    }
    if (optind < kArgc) o.input = argv[optind];
    return o;
}

struct Cli {
    CLI::App app{"cmdprobe"};
    std::string input, stem, listing;
    std::vector<std::string> list;
    Cli() {
        app.add_option("input", input)->required();
        app.add_option("stem", stem);
        app.add_option("listing", listing);
        app.add_option("--list", list)->delimiter(',');
    }
    Options Parse() {
        list.clear();
        app.parse(kArgc, kArgs);
        Options o;
        o.input = input;
        for (const auto &v : list) TakeListValue(v.c_str(), o);
        return o;
    }
};

void Register() {
    auto records = std::make_shared<Records>();
    Options klv;
    if (records->Parse(kLine)) klv = records->Result();
    if (klv.input.rfind("TEST", 0) != 0 || klv.kind != 1 || !klv.symbols || klv.width != 132)
        klvbench::Fail("ParseCmd", "list", "KLVParseCmd", "the parse does not give the options");
    else
        Add("ParseCmd", "list", "KLVParseCmd",
            [records] { benchmark::DoNotOptimize(records->Parse(Opaque(kLine))); });

    // The same parse on the switch programs kept with the records.
    auto kept = std::make_shared<Records>();
    kept->Keep();
    Options kk;
    if (kept->ParseKept(kLine)) kk = kept->Result();
    if (!(kk == klv))
        klvbench::Fail("ParseCmd", "list", "KLVParseProg", "the parse does not give the options");
    else
        Add("ParseCmd", "list", "KLVParseProg",
            [kept] { benchmark::DoNotOptimize(kept->ParseKept(Opaque(kLine))); });

    // The same parse with the input file checked on disk, where TEST.INP
    // exists under exactly that name: the bench runs in a directory of its
    // own that holds it.
    char dir[] = "/tmp/klvbench-XXXXXX";
    if (mkdtemp(dir) != nullptr && chdir(dir) == 0) {
        if (FILE *f = std::fopen("TEST.INP", "w")) std::fclose(f);
        auto checked = std::make_shared<Records>(true);
        if (!checked->Parse(kLine) || checked->Result().input != "TEST.INP")
            klvbench::Fail("ParseCmd", "list-check", "KLVParseCmd", "the checked parse fails");
        else
            Add("ParseCmd", "list-check", "KLVParseCmd",
                [checked] { benchmark::DoNotOptimize(checked->Parse(Opaque(kLine))); });
    }

    if (!(Getopt() == kExpected))
        klvbench::Fail("ParseCmd", "list", "getopt_long", "the parse does not give the options");
    else
        Add("ParseCmd", "list", "getopt_long", [] { benchmark::DoNotOptimize(Getopt()); });

    auto cli = std::make_shared<Cli>();
    if (!(cli->Parse() == kExpected))
        klvbench::Fail("ParseCmd", "list", "CLI11", "the parse does not give the options");
    else
        Add("ParseCmd", "list", "CLI11", [cli] { benchmark::DoNotOptimize(cli->Parse()); });
}

const bool registered = (Register(), true);

}  // namespace
