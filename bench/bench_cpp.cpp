// bench_cpp.cpp - the C++ interface: a template checked and compiled while
// the program compiles, against the same template written by hand.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "bench.h"
#include "floor.h"
#include "klvlib.hpp"

namespace {

using klvbench::Add;
using klvbench::Opaque;

constexpr char kIn[] = " 123 ";

void Registered() {
    const std::string_view in = kIn;
    const auto m = klv::scan<" %d ">(in);
    int16_t v = 0, col = 0;
    if (!m || std::get<0>(m.values()) != 123 || HandScanD(&v, &col, kIn) != 5 || v != 123) {
        klvbench::Fail("CppD", "d", "KLV::scan", "the template does not match its input");
        return;
    }
    Add("CppD", "d", "KLV::scan", [] {
        const auto r = klv::scan<" %d ">(std::string_view(Opaque(kIn), sizeof kIn - 1));
        benchmark::DoNotOptimize(std::get<0>(r.values()));
        benchmark::DoNotOptimize(r.length());
    });
    // The same on a C string: matched where it lies, without a copy.
    Add("CppD", "d", "KLV::scan-cstring", [] {
        const auto r = klv::scan<" %d ">(Opaque(kIn));
        benchmark::DoNotOptimize(std::get<0>(r.values()));
        benchmark::DoNotOptimize(r.length());
    });
    Add("CppD", "d", "hand-written", [] {
        int16_t out = 0, c = 0;
        benchmark::DoNotOptimize(HandScanD(&out, &c, Opaque(kIn)));
        benchmark::DoNotOptimize(out);
    });
    // The same compiled program through the library's program matcher, on
    // the NUL-terminated input: what the template would cost without the
    // code made for it, and without the copy of the view.
    Add("CppD", "d", "program-matcher", [] {
        unsigned char values[2];
        int16_t c = 0;
        benchmark::DoNotOptimize(
            KLVScanProg(klv::Fixed<" %d ">::program.data(), 0, values, 2, &c, Opaque(kIn)));
        benchmark::ClobberMemory();
    });
    Add("CppD", "d", "sscanf", [] {
        short out = 0;
        int n = 0;
        benchmark::DoNotOptimize(std::sscanf(Opaque(kIn), " %hd %n", &out, &n));
        benchmark::DoNotOptimize(n);
    });
}

const bool registered = (Registered(), true);

}  // namespace
