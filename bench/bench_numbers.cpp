// bench_numbers.cpp - integers and singles against the standard library.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench.h"
#include "floor.h"
#include "klvlib.h"

namespace {

using klvbench::Add;
using klvbench::Opaque;

// Every input is a whole number, so each scanner reads all of it.
struct Input {
    const char *label;
    const char *text;
};

// 32767 is the largest value an int16_t holds, so each entry fits the variable the scanners below
// store into. A longer entry would make std::from_chars report a range error and time another
// path.
constexpr Input kShorts[] = {{"7", "7"}, {"42", "42"}, {"1234", "1234"}, {"32767", "32767"}};
// The last two entries are the upper and lower limits of int32_t, so the full range is covered
// without overflow.
constexpr Input kLongs[] = {{"42", "42"},
                            {"-123456", "-123456"},
                            {"2147483647", "2147483647"},
                            {"-2147483648", "-2147483648"}};
// from_chars reads plain and exponent forms alike in its default format, so "1.5" and "6.02214E23"
// need no separate handling.
constexpr Input kSingles[] = {{"1.5", "1.5"},           {"3.14159", "3.14159"},
                              {"1.5E3", "1.5E3"},       {"6.02214E23", "6.02214E23"},
                              {"0.000123", "0.000123"}, {"12345678", "12345678"}};

void Integers() {
    for (const auto &in : kShorts) {
        const char *s = in.text;
        // Measured once here because from_chars needs an end pointer. Inside the timed call,
        // strlen would be charged to from_chars alone.
        const std::size_t n = std::strlen(s);
        // Copying the pointer is enough: the text is a string literal, which outlives the loop and
        // this function.
        Add("ScanNum", in.label, "KLVScanNum", [s] {
            int16_t v = 0;
            benchmark::DoNotOptimize(KLVScanNum(&v, 10, Opaque(s)));
            benchmark::DoNotOptimize(v);
        });
        Add("ScanNum", in.label, "from_chars", [s, n] {
            int16_t v = 0;
            // The end is computed from the hidden pointer, so the optimiser cannot tie either
            // bound to the known literal.
            const char *p = Opaque(s);
            benchmark::DoNotOptimize(std::from_chars(p, p + n, v).ptr);
            benchmark::DoNotOptimize(v);
        });
        // Takes the same text and bounds as the row above but goes through FromCharsCall, so the
        // two rows differ only in how the conversion is reached.
        Add("ScanNum", in.label, "from_chars-call", [s, n] {
            int16_t v = 0;
            const char *p = Opaque(s);
            benchmark::DoNotOptimize(FromCharsCall(&v, p, p + n));
            benchmark::DoNotOptimize(v);
        });
        Add("ScanNum", in.label, "strtol", [s] {
            // strtol finds the end by itself and reports it here. Passing `end` to DoNotOptimize
            // as well keeps that second result from being discarded.
            char *end = nullptr;
            benchmark::DoNotOptimize(std::strtol(Opaque(s), &end, 10));
            benchmark::DoNotOptimize(end);
        });
    }
    for (const auto &in : kLongs) {
        const char *s = in.text;
        const std::size_t n = std::strlen(s);
        Add("ScanLong", in.label, "KLVScanLong", [s] {
            int32_t v = 0;
            benchmark::DoNotOptimize(KLVScanLong(&v, -10, Opaque(s)));
            benchmark::DoNotOptimize(v);
        });
        Add("ScanLong", in.label, "from_chars", [s, n] {
            int32_t v = 0;
            const char *p = Opaque(s);
            benchmark::DoNotOptimize(std::from_chars(p, p + n, v).ptr);
            benchmark::DoNotOptimize(v);
        });
        Add("ScanLong", in.label, "strtol", [s] {
            char *end = nullptr;
            benchmark::DoNotOptimize(std::strtol(Opaque(s), &end, 10));
            benchmark::DoNotOptimize(end);
        });
    }
}

void Singles() {
    for (const auto &in : kSingles) {
        const char *s = in.text;
        const std::size_t n = std::strlen(s);
        Add("ScanFlt", in.label, "KLVScanFlt", [s] {
            float v = 0;
            benchmark::DoNotOptimize(KLVScanFlt(&v, Opaque(s)));
            benchmark::DoNotOptimize(v);
        });
        Add("ScanFlt", in.label, "strtof", [s] {
            // Unlike from_chars, strtof takes its decimal point from the current C locale, so
            // these inputs rely on a locale that uses a dot.
            char *end = nullptr;
            benchmark::DoNotOptimize(std::strtof(Opaque(s), &end));
            benchmark::DoNotOptimize(end);
        });
        Add("ScanFlt", in.label, "from_chars", [s, n] {
            float v = 0;
            const char *p = Opaque(s);
            benchmark::DoNotOptimize(std::from_chars(p, p + n, v).ptr);
            benchmark::DoNotOptimize(v);
        });
    }
}

// What a call into a library costs before any scanning: a peer that is
// inlined into its caller does not pay it.
void Floor() {
    Add("Floor", "call", "EmptyCall", [] {
        int16_t v = 0;
        // The arguments have the same shape as in the KLVScanNum call on "7", so this figure can
        // be set beside ScanNum/7.
        benchmark::DoNotOptimize(EmptyCall(&v, 10, Opaque("7")));
        benchmark::DoNotOptimize(v);
    });
}

// Initialising this constant performs the registration, and the comma operator runs the functions
// from left to right. Calls() holds its vector as a function-local static, so it is ready
// whichever source is initialised first.
const bool registered = (Integers(), Singles(), Floor(), true);

}  // namespace
