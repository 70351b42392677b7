// klv_stress - the hostile templates and inputs that take a call longest:
// the best of five times of KLVScan, KLVScanBuf, KLVTemSize and KLVScanProg
// (on the template's program, when it compiles, and on its checked program)
// for each, in milliseconds, and the longest of all; then the C++ entry
// points under their checked rules on the templates that refuse long values
// over and over (klv::Template, klv::scan, one element of klv::each).  Every call must end within
// 10 ms on a machine of this kind; this program measures, it asserts nothing (the machines are
// shared: run it when the machine is quiet).
//
//   build/bench/bench/klv_stress
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "klvlib.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string Repeat(const std::string &s, int n) {
    std::string r;
    r.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Alternatives of `each`, `n` of them, in one "+" group.
std::string Alternatives(const std::string &each, int n) {
    return "{+" + Repeat(each + "|", n - 1) + each + "}";
}

// Sets nested `depth` deep, 16 members each: every member `member`, and
// in each set above the innermost one the set below followed by a "Q"
// that fails, so that every pass tries it again.
std::string NestedSets(int depth, const std::string &member) {
    std::string members;
    for (int i = 0; i < 15; ++i) members += "|" + member;
    std::string t = "{#" + member + members + "}";
    for (int d = 1; d < depth; ++d) t = "{#" + t + "Q" + members + "}";
    return t;
}

struct Shape {
    const char *name;
    std::string tem, in;
};

// Sets nested four deep, 16 members each, whose first member refuses a
// long number: "{#{#{#{#%D|%=|...}%D|%=|...}%D|...}%D|...}", 200
// characters.
std::string RefusingSets() {
    const std::string rest = Repeat("|%=", 15) + "}";
    std::string t = "{#%D" + rest;
    for (int d = 1; d < 4; ++d) t = "{#" + t + "%D" + rest;
    return t;
}

std::vector<Shape> Shapes() {
    const std::string digits(32767, '7');
    return {
        {"63 alternatives of {16000*}X", Alternatives("{16000*}X", 63), "Y"},
        {"30 MB of {*AX|AX|...}", "{*" + Repeat("AX|", 10000000) + "AX}", "Y"},
        {"30 MB without groups", std::string(30000000, 'A'), "Y"},
        {"digits of one count, 30 MB", "%1." + std::string(30000000, '7') + "C", "A"},
        {"300000 alternatives %FX", Alternatives("%FX", 300000), "1Y"},
        {"300000 alternatives %LX", Alternatives("%LX", 300000), "1Y"},
        {"300000 alternatives %AX", Alternatives("%AX", 300000), "YY"},
        {"300000 alternatives %8QX", Alternatives("%8QX", 300000), "'A'Y"},
        {"300000 alternatives {*A}X", Alternatives("{*A}X", 300000), "AY"},
        {"300000 alternatives {#A|B}X", Alternatives("{#A|B}X", 300000), "ABY"},
        {"300000 alternatives {/AB}X", Alternatives("{/AB}X", 300000), "AY"},
        {"100000 alternatives 8 deep",
         Alternatives(Repeat("[", 8) + "A" + Repeat("]", 8) + "X", 100000), "AY"},
        {"six sets of [[[[]]]] members", NestedSets(6, "[[[[]]]]"), ""},
        {"seven sets of [[[[]]]] members", NestedSets(7, "[[[[]]]]"), ""},
        {"six sets of [] members", NestedSets(6, "[]"), ""},
        {"six sets of letters, on 15 of them",
         Repeat("{#", 6) + "B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}" +
             Repeat("Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}", 5),
         "BCDEFGHIJKLMNOP"},
        {"30 slots of 32767 bytes", Repeat("%32767C%32767-", 30), std::string(32767, 'a')},
        {"{30*[%1NZ]} on 32767 characters", "{30*[%1NZ]}", std::string(32767, 'a')},
        // Checked, each repetition refuses the whole run of digits before
        // its second alternative takes one of them.
        {"{255*%DX|7} on 32767 digits", "{255*%DX|7}", digits},
        {"{8000*%DX|7} on 32767 digits", "{8000*%DX|7}", digits},
        {"100000 alternatives %DX, 32767 digits", Alternatives("%DX", 100000), digits},
        {"four sets refusing 127 digits", RefusingSets(), std::string(127, '7')},
        {"four sets refusing 1000 digits", RefusingSets(), std::string(1000, '7')},
        {"four sets refusing 32767 digits", RefusingSets(), digits},
        {"sets refusing %2S on 16133 digits", "{#%2-%2S || |}{86*|%2-%2-%2-%2S || }",
         std::string(16133, '7')},
    };
}

template <class F>
double BestOfFive(F f) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    return best;
}

}  // namespace

// The C++ entry points, checked, on the shapes that refuse long values.
double CppShapes() {
    const std::string digits(32767, '7');
    const std::string sets = RefusingSets();
    const std::string megabyte(1 << 20, '7');
    double longest = 0;
    const auto row = [&longest](const char *name, double ms) {
        longest = std::max(longest, ms);
        std::printf("%-46s %9.2f\n", name, ms);
    };
    std::printf("\n%-46s %9s\n", "C++, checked", "ms");
    for (const auto &[name, tem, in] :
         {Shape{"Template, {255*%DX|7} on 32767 digits", "{255*%DX|7}", digits},
          Shape{"Template, four sets refusing 127 digits", sets, std::string(127, '7')},
          Shape{"Template, four sets refusing 1000 digits", sets, std::string(1000, '7')},
          Shape{"Template, four sets refusing 32767 digits", sets, digits}}) {
        const auto t = klv::Template::Make(tem);
        if (!t) {
            std::printf("%-46s %9s\n", name, "refused");
            continue;
        }
        row(name, BestOfFive([&] { (void)t->match(in); }));
    }
    row("scan, {255*%DX|7} on 32767 digits",
        BestOfFive([&] { (void)klv::scan<"{255*%DX|7}">(std::string_view(digits)); }));
    row("each, {255*%DX|7}| over 1 MB, first element", BestOfFive([&] {
            for (const auto &m : klv::each<"{255*%DX|7}|">(megabyte.c_str())) {
                (void)m;
                break;
            }
        }));
    return longest;
}

int main() {
    std::vector<unsigned char> values(32767);
    std::vector<unsigned char> prog(1 << 24);
    double longest = 0;
    std::printf("%-36s %9s %9s %9s %9s %9s\n", "shape", "KLVScan", "ScanBuf", "TemSize", "ScanProg",
                "checked");
    for (const Shape &s : Shapes()) {
        int16_t col = 0;
        const char *tem = s.tem.c_str(), *in = s.in.c_str();
        const double scan = BestOfFive([&] { KLVScan(tem, 0, values.data(), &col, in); });
        const double buf = BestOfFive([&] { KLVScanBuf(tem, 0, values.data(), 32767, &col, in); });
        const double size = BestOfFive([&] { KLVTemSize(tem); });
        std::printf("%-36s %9.2f %9.2f %9.2f", s.name, scan, buf, size);
        longest = std::max({longest, scan, buf, size});
        for (const int16_t options : {int16_t{0}, int16_t{KLV_CHECKED}}) {
            int32_t need = 0;
            if (KLVCompTemOpt(tem, options, prog.data(), static_cast<int32_t>(prog.size()), &need,
                              nullptr) < 0) {
                std::printf(" %9s", "refused");
                continue;
            }
            const double run =
                BestOfFive([&] { KLVScanProg(prog.data(), 0, values.data(), 32767, &col, in); });
            longest = std::max(longest, run);
            std::printf(" %9.2f", run);
        }
        std::printf("\n");
    }
    longest = std::max(longest, CppShapes());
    std::printf("longest call: %.2f ms\n", longest);
    return 0;
}
