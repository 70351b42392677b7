// bench_float.cpp - `" %f "` through the C++ interface: the checked rules
// (the nearest float to the text, out of range refused) against the C
// library's rules (the float scanner's own rounding) and the hand-written
// function on strtof, on the inputs of the float scanner's benchmarks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bench.h"
#include "klvlib.hpp"

namespace {

using klvbench::Add;
using klvbench::Opaque;

// A length hidden from the optimiser, as a user's input's is.
std::size_t Hidden(std::size_t n) {
    asm volatile("" : "+r"(n));
    return n;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// " %f " written by hand on strtof: blanks, a number, blanks, the end; the
// length matched or -1.
[[gnu::noinline]] int HandScanF(float *out, const char *in) {
    const char *p = in;
    while (IsBlank(*p)) ++p;
    char *end = nullptr;
    const float v = std::strtof(p, &end);
    if (end == p) return -1;
    p = end;
    while (IsBlank(*p)) ++p;
    if (*p != '\0') return -1;
    *out = v;
    return static_cast<int>(p - in);
}

struct Input {
    const char *label;
    const char *text;
};

constexpr Input kInputs[] = {{"1.5", " 1.5 "},
                             {"3.14159", " 3.14159 "},
                             {"6.02214E23", " 6.02214E23 "},
                             {"0.000123", " 0.000123 "},
                             {"6.62607E-34", " 6.62607E-34 "}};

void Registered() {
    for (const auto &in : kInputs) {
        const char *s = in.text;
        const std::size_t n = std::strlen(s);
        float hand = 0;
        const auto checked = klv::scan<" %f ">(std::string_view(s, n));
        const auto c = klv::scan<" %f ", klv::Rules::c>(std::string_view(s, n));
        if (!checked || !c || HandScanF(&hand, s) != static_cast<int>(n) ||
            checked.length() != static_cast<int16_t>(n)) {
            klvbench::Fail("CppF", in.label, "KLV::scan", "the template does not match its input");
            continue;
        }
        Add("CppF", in.label, "KLV::scan", [s, n] {
            const auto r = klv::scan<" %f ">(std::string_view(Opaque(s), Hidden(n)));
            benchmark::DoNotOptimize(std::get<0>(r.values()));
            benchmark::DoNotOptimize(r.length());
        });
        Add("CppF", in.label, "KLV::scan-c", [s, n] {
            const auto r = klv::scan<" %f ", klv::Rules::c>(std::string_view(Opaque(s), Hidden(n)));
            benchmark::DoNotOptimize(std::get<0>(r.values()));
            benchmark::DoNotOptimize(r.length());
        });
        Add("CppF", in.label, "strtof", [s] {
            float v = 0;
            benchmark::DoNotOptimize(HandScanF(&v, Opaque(s)));
            benchmark::DoNotOptimize(v);
        });
    }
}

const bool registered = (Registered(), true);

}  // namespace
