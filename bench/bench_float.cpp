// bench_float.cpp - `" %f "` through the C++ interface: the checked rules
// (the nearest float to the text, out of range refused) against the C
// library's rules (the float scanner's own rounding) and two hand-written
// functions, on strtof and on std::from_chars, on the inputs of the float
// scanner's benchmarks; and the C library's programs of `" %F "`, as
// KLVCompTem compiles it and checked (KLV_CHECKED).
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bench.h"
#include "klvlib.h"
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

// The same on std::from_chars (which reads no "+"), handed the input's
// length as klv::scan is.
[[gnu::noinline]] int HandFromChars(float *out, const char *in, std::size_t n) {
    const char *p = in;
    const char *const end = in + n;
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && *p == '+' && p + 1 < end && p[1] != '-') ++p;
    float v = 0;
    const std::from_chars_result r = std::from_chars(p, end, v);
    if (r.ec != std::errc{}) return -1;
    p = r.ptr;
    while (p < end && IsBlank(*p)) ++p;
    if (p != end) return -1;
    *out = v;
    return static_cast<int>(p - in);
}

// " %F " compiled into storage of its exact size, with `options`.
struct Program {
    std::vector<unsigned char> bytes;
    explicit Program(int16_t options) {
        int32_t need = 0;
        KLVCompTemOpt(" %F ", options, nullptr, 0, &need, nullptr);
        bytes.resize(static_cast<std::size_t>(need));
        KLVCompTemOpt(" %F ", options, bytes.data(), need, nullptr, nullptr);
    }
};

// KLVScanProg's result on `in`, the float it stored into *out.
int16_t MatchProgram(const Program &prog, float *out, const char *in) {
    unsigned char values[sizeof(float)] = {};
    int16_t col = 0;
    const int16_t r = KLVScanProg(prog.bytes.data(), 0, values, sizeof values, &col, in);
    std::memcpy(out, values, sizeof *out);
    return r;
}

struct Input {
    const char *label;
    const char *text;
};

constexpr Input kInputs[] = {{"1.5", " 1.5 "},
                             {"3.14159", " 3.14159 "},
                             {"6.02214E23", " 6.02214E23 "},
                             {"0.000123", " 0.000123 "},
                             {"6.62607E-34", " 6.62607E-34 "},
                             // A subnormal: the checked rules hand it to from_chars.
                             {"1E-40", " 1E-40 "}};

void Registered() {
    for (const auto &in : kInputs) {
        const char *s = in.text;
        const std::size_t n = std::strlen(s);
        float hand = 0, viaFromChars = 0;
        const auto checked = klv::scan<" %f ">(std::string_view(s, n));
        const auto c = klv::scan<" %f ", klv::Rules::c>(std::string_view(s, n));
        if (!checked || !c || HandScanF(&hand, s) != static_cast<int>(n) ||
            HandFromChars(&viaFromChars, s, n) != static_cast<int>(n) ||
            checked.length() != static_cast<int16_t>(n) ||
            std::get<0>(checked.values()) != viaFromChars) {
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
        for (const auto &[impl, options] :
             {std::pair{"KLVScanProg", int16_t{0}},
              std::pair{"KLVScanProg-checked", int16_t{KLV_CHECKED}}}) {
            auto prog = std::make_shared<const Program>(options);
            float v = 0;
            if (MatchProgram(*prog, &v, s) != static_cast<int16_t>(n) ||
                (options != 0 && v != viaFromChars)) {
                klvbench::Fail("CppF", in.label, impl, "the program does not match its input");
                continue;
            }
            Add("CppF", in.label, impl, [prog, s] {
                float value = 0;
                benchmark::DoNotOptimize(MatchProgram(*prog, &value, Opaque(s)));
                benchmark::DoNotOptimize(value);
            });
        }
        Add("CppF", in.label, "strtof", [s] {
            float v = 0;
            benchmark::DoNotOptimize(HandScanF(&v, Opaque(s)));
            benchmark::DoNotOptimize(v);
        });
        Add("CppF", in.label, "from_chars", [s, n] {
            float v = 0;
            benchmark::DoNotOptimize(HandFromChars(&v, Opaque(s), Hidden(n)));
            benchmark::DoNotOptimize(v);
        });
    }
}

const bool registered = (Registered(), true);

}  // namespace
