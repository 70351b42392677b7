// bench_compiled.cpp - compiled templates: a program matched against the
// text walker (KLVScanTem from the template's start, the walk KLVScan made
// before templates were compiled), sscanf, PCRE2 with its JIT and
// hand-written code; and what compiling costs per template character.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "floor.h"
#include "klvlib.h"

namespace {

using klvbench::Add;
using klvbench::Opaque;

constexpr std::size_t kValues = 1024;

// A template compiled into storage of its exact size.
struct Program {
    std::vector<unsigned char> bytes;
    int16_t layout = -1;
    explicit Program(const char *tem) {
        int32_t need = 0;
        KLVCompTem(tem, nullptr, 0, &need, nullptr);
        bytes.resize(static_cast<std::size_t>(need));
        layout = KLVCompTem(tem, bytes.data(), need, nullptr, nullptr);
    }
};

// The text walker on its own: one sub-template from the template's start,
// as KLVScan walked it before programs.
int16_t TextWalk(const char *tem, unsigned char *values, const char *in) {
    KLV_Scan_Str s{tem, values, 0, 0, '\0', 0};
    return KLVScanTem(&s, in);
}

int SscanfD(const char *in) {
    short a;
    int n = 0;
    std::sscanf(in, " %hd %n", &a, &n);
    return n;
}

// One template on one input by every path of the library; `scanf` and
// `hand`, when given, are peers that must give the same length.
void Library(const std::string &group, const std::string &kase, const char *tem, const char *in,
             double chars = 0) {
    const auto len = static_cast<int16_t>(std::strlen(in));
    auto prog = std::make_shared<Program>(tem);
    std::vector<unsigned char> values(kValues);
    int16_t col = 0;
    if (KLVScanProg(prog->bytes.data(), 0, values.data(), kValues, &col, in) != len) {
        klvbench::Fail(group, kase, "KLVScanProg", "the program does not match its input");
        return;
    }
    Add(
        group, kase, "KLVScanProg",
        [prog, values, col, in]() mutable {
            benchmark::DoNotOptimize(KLVScanProg(Opaque(prog->bytes.data()), 0, values.data(),
                                                 kValues, &col, Opaque(in)));
            benchmark::ClobberMemory();
        },
        chars);
    Add(
        group, kase, "KLVScan",
        [tem, values, col, in]() mutable {
            benchmark::DoNotOptimize(KLVScan(Opaque(tem), 0, values.data(), &col, Opaque(in)));
            benchmark::ClobberMemory();
        },
        chars);
    if (TextWalk(tem, values.data(), in) != len) {
        klvbench::Fail(group, kase, "text-walker", "the walk does not match its input");
        return;
    }
    Add(
        group, kase, "text-walker",
        [tem, values, in]() mutable {
            benchmark::DoNotOptimize(TextWalk(Opaque(tem), values.data(), Opaque(in)));
            benchmark::ClobberMemory();
        },
        chars);
}

void Integer() {
    const char *in = " 123 ";
    Library("Compiled", "d", " %d ", in);
    if (SscanfD(in) == 5)
        Add("Compiled", "d", "sscanf", [in] { benchmark::DoNotOptimize(SscanfD(Opaque(in))); });
    int16_t v = 0, col = 0;
    if (HandScanD(&v, &col, in) == 5 && v == 123)
        Add("Compiled", "d", "hand", [in] {
            int16_t value = 0, at = 0;
            benchmark::DoNotOptimize(HandScanD(&value, &at, Opaque(in)));
            benchmark::DoNotOptimize(value);
        });
}

// The set of the manual against a pattern that matches the same members,
// each at most once, in any order, at least one.
constexpr const char *kSetTem = " {#  K{/ey |word} | I %i | F %f | N %8N } %99= ";
constexpr const char *kSetIn = "Key word I -7 F 2.5 N abc";
constexpr const char *kSetPattern =
    "^[ \\t]*(?:"
    "(?(<k>)(*F))(?<k>[ \\t]*[ \\t]*K(?:e(?:y[ \\t]*)?)?(?:w(?:o(?:r(?:d)?)?)?)?[ \\t]*)"
    "|(?(<i>)(*F))(?<i>[ \\t]*I[ \\t]*([+-]?[0-9]+)[ \\t]*)"
    "|(?(<f>)(*F))(?<f>[ \\t]*F[ \\t]*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)[ "
    "\\t]*)"
    "|(?(<n>)(*F))(?<n>[ \\t]*N[ \\t]*([A-Za-z_][A-Za-z0-9_]*)[ \\t]*)"
    ")+[ \\t]*$";

struct Pcre {
    pcre2_code *code = nullptr;
    pcre2_match_data *data = nullptr;
    explicit Pcre(const char *pattern) {
        int err = 0;
        PCRE2_SIZE at = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                             PCRE2_CASELESS, &err, &at, nullptr);
        if (code == nullptr) return;
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pcre() {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    // The length matched, or -1.
    int Match(const char *in, std::size_t len) const {
        const int rc =
            pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(in), len, 0, 0, data, nullptr);
        return rc > 0 ? static_cast<int>(pcre2_get_ovector_pointer(data)[1]) : -1;
    }
};

void Set() {
    Library("Compiled", "set", kSetTem, kSetIn);
    auto re = std::make_shared<Pcre>(kSetPattern);
    const std::size_t len = std::strlen(kSetIn);
    if (re->code == nullptr || re->Match(kSetIn, len) != static_cast<int>(len)) {
        klvbench::Fail("Compiled", "set", "PCRE2-JIT", "the pattern does not match its input");
        return;
    }
    Add("Compiled", "set", "PCRE2-JIT",
        [re, len] { benchmark::DoNotOptimize(re->Match(Opaque(kSetIn), len)); });
}

// A list of up to 64 numbers, "1,1,...", against a loop of strtol.
int StrtolList(const char *in, short *out) {
    const char *p = in;
    int n = 0;
    while (n < 64) {
        char *end = nullptr;
        out[n++] = static_cast<short>(std::strtol(p, &end, 10));
        if (end == p) return -1;
        p = end;
        if (*p != ',') break;
        ++p;
    }
    return static_cast<int>(p - in);
}

void Lists() {
    static const char *const kTem = " %d {63* , %d } ";
    static std::vector<std::string> inputs;  // kept for the benchmarks' lifetime
    inputs.reserve(8);
    for (int numbers : {8, 16, 32, 64}) {
        std::string in = "1";
        for (int i = 1; i < numbers; ++i) in += ",1";
        inputs.push_back(in);
        const char *text = inputs.back().c_str();
        const std::string kase = "list" + std::to_string(in.size());
        Library("List", kase, kTem, text, static_cast<double>(in.size()));
        short out[64];
        if (StrtolList(text, out) == static_cast<int>(in.size()))
            Add(
                "List", kase, "strtol",
                [text] {
                    short values[64];
                    benchmark::DoNotOptimize(StrtolList(Opaque(text), values));
                    benchmark::ClobberMemory();
                },
                static_cast<double>(in.size()));
    }
}

// Compiling, by template length: the same few items repeated.
void Compiling() {
    static std::vector<std::string> tems;
    tems.reserve(8);
    for (int reps : {4, 16, 64, 256}) {
        std::string t;
        for (int i = 0; i < reps; ++i) t += " %d [, %8N]";
        tems.push_back(t);
        const char *tem = tems.back().c_str();
        auto room = std::make_shared<Program>(tem);
        if (room->layout < 0) {
            klvbench::Fail("Compile", "len" + std::to_string(t.size()), "KLVCompTem", "refused");
            continue;
        }
        const auto size = static_cast<int32_t>(room->bytes.size());
        Add(
            "Compile", "len" + std::to_string(t.size()), "KLVCompTem",
            [room, tem, size] {
                benchmark::DoNotOptimize(
                    KLVCompTem(Opaque(tem), room->bytes.data(), size, nullptr, nullptr));
                benchmark::ClobberMemory();
            },
            static_cast<double>(t.size()));
    }
}

const bool registered = (Integer(), Set(), Lists(), Compiling(), true);

}  // namespace
