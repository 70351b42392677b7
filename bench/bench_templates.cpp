// bench_templates.cpp - the template matcher against sscanf with the
// nearest format, and how its cost grows with input length and nesting.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "klvlib.h"

namespace {

using klvbench::Add;
using klvbench::Opaque;

// Room for every layout below.
constexpr std::size_t kValues = 1024;

// One template, a typical input it matches whole, and the sscanf format
// nearest to it with "%n" at the end, so that sscanf too must reach the end
// of the input.  The pointer arguments fit the format's conversions.
struct Pair {
    const char *group;
    const char *label;
    const char *tem;
    const char *in;
    const char *format;
    // The function fixes the number and types of the pointers passed, so it must be changed
    // together with the format. For example, " %hd , %hd %n" stores two shorts and then the count,
    // which is what Sscanf2 supplies.
    int (*scanf)(const char *in, const char *format);
};

int Sscanf1(const char *in, const char *f) {
    short a;
    // `n` is stored only if sscanf gets as far as "%n", so a format that stops early returns 0 and
    // fails the length check in Pairs. With " %hd %n" on "  12345  ", two blanks, five digits and
    // two more blanks are consumed, giving 9.
    int n = 0;
    std::sscanf(in, f, &a, &n);
    return n;
}
int Sscanf2(const char *in, const char *f) {
    short a, b;
    int n = 0;
    std::sscanf(in, f, &a, &b, &n);
    return n;
}
int SscanfF(const char *in, const char *f) {
    float a;
    int n = 0;
    std::sscanf(in, f, &a, &n);
    return n;
}
int SscanfS(const char *in, const char *f) {
    // The formats used with this function limit the text to 63 or 11 characters, and sscanf adds a
    // terminating NUL, so 64 bytes hold either.
    char a[64];
    int n = 0;
    std::sscanf(in, f, a, &n);
    return n;
}
int SscanfHFS(const char *in, const char *f) {
    short a;
    float b;
    // Filled by a conversion of at most 8 characters plus the NUL.
    char c[16];
    int n = 0;
    std::sscanf(in, f, &a, &b, c, &n);
    return n;
}
int SscanfSH(const char *in, const char *f) {
    char a[16];
    short b;
    int n = 0;
    std::sscanf(in, f, a, &b, &n);
    return n;
}
int SscanfSwitches(const char *in, const char *f) {
    short a;
    // The sizes follow the widths in the format: "%3[" needs 4 bytes and each "%63[" needs 64.
    // Widening a conversion means enlarging its array too.
    char b[8], c[64], d[64], e[64];
    int n = 0;
    std::sscanf(in, f, &a, b, c, d, e, &n);
    return n;
}

// The sscanf formats spell out only the branch and order that the given input uses. For "d42" the
// template offers ten alternatives, while " d%hd %n" goes straight to the right one, so a ratio in
// these rows includes the cost of choosing.
const Pair kPairs[] = {
    {"ScanD", "d", " %d ", "42", " %hd %n", Sscanf1},
    {"ScanD", "d-blanks", " %d ", "  12345  ", " %hd %n", Sscanf1},
    {"ScanDD", "d,d", " %d , %d ", "12 , 34", " %hd , %hd %n", Sscanf2},
    {"TemProbe", "1-d42", " [a%A|d%D|i%I|h%H|l%L|n%8N|o%O|%8Q|s%8S|t%12T] %99= ", "d42", " d%hd %n",
     Sscanf1},
    {"TemProbe", "1-tab_c", " [a%A|d%D|i%I|h%H|l%L|n%8N|o%O|%8Q|s%8S|t%12T] %99= ", "tab_c",
     " t%11[A-Za-z0-9_] %n", SscanfS},
    {"TemProbe", "2-float", " %F ", "1.5", " %f %n", SscanfF},
    {"TemProbe", "3-path", " %P ", "C:\\DIR\\NAME.EXT", " %63s %n", SscanfS},
    {"TemProbe", "4-rep*", " {3* K{/ey |word} | I %i | F %f | N %8N } %99= ", "I 5 F 2.5 N abc",
     " I %hd F %f N %8[A-Za-z0-9_] %n", SscanfHFS},
    {"TemProbe", "5-rep+", " {3+ K{/ey |word} | I %i | F %f | N %8N } %99= ", "I 5 F 2.5 N abc",
     " I %hd F %f N %8[A-Za-z0-9_] %n", SscanfHFS},
    {"TemProbe", "6-set", " {#  K{/ey |word} | I %i | F %f | N %8N } %99= ", "N ab I 5 K",
     " N %8[A-Za-z0-9_] I %hd K %n", SscanfSH},
    {"TemProbe", "7-switches", " {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ",
     "/B=12 /Csw=\"ab\" IN.DAT , OUT.DAT ,LIST.LST ;",
     " /B=%hd /Csw=\"%3[^\"]\" %63[^ ,] , %63[^ ,] ,%63[^ ;] ; %n", SscanfSwitches},
};

void Pairs() {
    for (const auto &p : kPairs) {
        std::vector<unsigned char> values(kValues);
        int16_t col = 0;
        // The result is compared with the full input length, so a template that matches only a
        // prefix is registered as an error instead of being timed.
        if (KLVScan(p.tem, 0, values.data(), &col, p.in) != static_cast<int16_t>(std::strlen(p.in)))
            klvbench::Fail(p.group, p.label, "KLVScan", "the template does not match its input");
        else
            Add(p.group, p.label, "KLVScan", [p, values, col]() mutable {
                // `values` and `col` are copies owned by the closure and carried from one
                // iteration to the next, so no allocation falls inside the timed call.
                benchmark::DoNotOptimize(
                    KLVScan(Opaque(p.tem), 0, values.data(), &col, Opaque(p.in)));
                benchmark::ClobberMemory();
            });
        // Checked separately from the library's side, so a failure of one still leaves the other
        // registered.
        if (p.scanf(p.in, p.format) != static_cast<int>(std::strlen(p.in)))
            klvbench::Fail(p.group, p.label, "sscanf", "the format does not match its input");
        else
            Add(p.group, p.label, "sscanf",
                [p] { benchmark::DoNotOptimize(p.scanf(Opaque(p.in), Opaque(p.format))); });
    }
}

// Cost against input length: one repeated group of up to 64 numbers, over
// inputs "1 1 1 ..." of 8 to 127 characters.
void Lengths() {
    // Static storage lets the timed lambda use the pointer without capturing it, after this
    // function has returned.
    static const char *const kTem = "{64* %d }";
    for (std::size_t len : {8, 16, 32, 64, 127}) {
        // A digit goes in at even positions and a blank at odd ones. Length 8 gives "1 1 1 1 "
        // with a trailing blank, and length 127 ends in a digit and holds exactly 64 numbers, the
        // group's limit.
        std::string in;
        while (in.size() < len) in += in.size() % 2 ? ' ' : '1';
        const std::string label = "len" + std::to_string(len);
        std::vector<unsigned char> values(kValues);
        int16_t col = 0;
        if (KLVScan(kTem, 0, values.data(), &col, in.c_str()) != static_cast<int16_t>(len)) {
            klvbench::Fail("Length", label, "KLVScan", "no match");
            continue;
        }
        Add(
            "Length", label, "KLVScan",
            [in, values, col]() mutable {
                // The string is captured by value because `in` ends with its loop pass; c_str()
                // here points into the closure's copy.
                benchmark::DoNotOptimize(
                    KLVScan(Opaque(kTem), 0, values.data(), &col, Opaque(in.c_str())));
                benchmark::ClobberMemory();
            },
            static_cast<double>(len));
    }
}

// Cost against nesting depth: optional groups inside one another around
// one literal ("[[A]]"), and the same with a failing first alternative at
// every level ("[B|[B|A]]"), both against the input "A".
void Depths() {
    for (int depth : {1, 2, 4, 8, 16}) {
        const struct {
            const char *kind;
            std::string tem;
        } shapes[] = {
            {"nest", std::string(depth, '[') + "A" + std::string(depth, ']')},
            {"alt",
             [depth] {
                 // Each level adds three characters in front and one bracket behind, so at depth
                 // 16 this template has 65 characters against 33 for the plain nest. Differences
                 // between the two shapes therefore include the extra template text.
                 std::string t;
                 for (int i = 0; i < depth; ++i) t += "[B|";
                 return t + "A" + std::string(depth, ']');
             }()},
        };
        for (const auto &shape : shapes) {
            const std::string label = std::string(shape.kind) + std::to_string(depth);
            std::vector<unsigned char> values(kValues);
            int16_t col = 0;
            // The expected length is 1, the single "A". Since the groups are optional, a match
            // that skipped them would have length 0, and this comparison rejects it.
            if (KLVScan(shape.tem.c_str(), 0, values.data(), &col, "A") != 1) {
                klvbench::Fail("Depth", label, "KLVScan", "no match");
                continue;
            }
            // The template is copied into the closure because `shapes` is rebuilt for each depth
            // and its strings are destroyed with it.
            Add("Depth", label, "KLVScan", [tem = shape.tem, values, col]() mutable {
                benchmark::DoNotOptimize(
                    KLVScan(Opaque(tem.c_str()), 0, values.data(), &col, Opaque("A")));
                benchmark::ClobberMemory();
            });
        }
    }
}

// Pairs, lengths and depths are registered in that order while this constant is initialised.
const bool registered = (Pairs(), Lengths(), Depths(), true);

}  // namespace
