// bench_cpp.cpp - the C++ interface: a template checked and compiled while
// the program compiles, against the same template written by hand.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench.h"
#include "floor.h"
#include "klvlib.hpp"

namespace {

using klvbench::Add;
using klvbench::Opaque;
using klvbench::OpaqueSize;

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
        const auto r = klv::scan<" %d ">(std::string_view(Opaque(kIn), OpaqueSize(sizeof kIn - 1)));
        benchmark::DoNotOptimize(std::get<0>(r.values()));
        benchmark::DoNotOptimize(r.length());
    });
    // The same on a C string: matched where it lies, without a copy.
    Add("CppD", "d", "KLV::scan-cstring", [] {
        const auto r = klv::scan<" %d ">(Opaque(kIn));
        benchmark::DoNotOptimize(std::get<0>(r.values()));
        benchmark::DoNotOptimize(r.length());
    });
    // A run-time template made once, matched on the same view: the
    // library's program matcher behind a klv::Template::Match.
    static const auto tem = klv::Template::Make(" %d ");
    if (!tem || tem->match(in).length() != 5) {
        klvbench::Fail("CppD", "d", "KLV::Template", "the template does not match its input");
    } else {
        Add("CppD", "d", "KLV::Template", [] {
            const auto r = tem->match(std::string_view(Opaque(kIn), OpaqueSize(sizeof kIn - 1)));
            benchmark::DoNotOptimize(r.buffer()[0]);
            benchmark::DoNotOptimize(r.length());
        });
    }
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

// Templates with groups through klv::scan (their programs run by the
// program matcher): the set of the manual and the list of 64 numbers, on
// the inputs of bench_compiled.cpp, side by side with the same templates'
// programs through KLVScanProg there.
void WithGroups() {
    static constexpr char kSetIn[] = "Key word I -7 F 2.5 N abc";
    constexpr std::size_t kSetLen = sizeof kSetIn - 1;
    if (klv::scan<" {#  K{/ey |word} | I %i | F %f | N %8N } %99= ">(kSetIn).length() != kSetLen) {
        klvbench::Fail("Compiled", "set", "KLV::scan", "the template does not match its input");
    } else {
        Add("Compiled", "set", "KLV::scan", [] {
            const auto r = klv::scan<" {#  K{/ey |word} | I %i | F %f | N %8N } %99= ">(
                std::string_view(Opaque(kSetIn), OpaqueSize(kSetLen)));
            benchmark::DoNotOptimize(r.length());
        });
    }
    static const std::string list = [] {
        std::string in = "1";
        for (int i = 1; i < 64; ++i) in += ",1";
        return in;
    }();
    if (klv::scan<" %d {63* , %d } ">(list).length() != static_cast<int16_t>(list.size())) {
        klvbench::Fail("List", "list127", "KLV::scan", "the template does not match its input");
        return;
    }
    Add(
        "List", "list127", "KLV::scan",
        [] {
            const auto r = klv::scan<" %d {63* , %d } ">(
                std::string_view(Opaque(list.data()), OpaqueSize(list.size())));
            benchmark::DoNotOptimize(r.length());
        },
        static_cast<double>(list.size()));
}

const bool registered = (Registered(), WithGroups(), true);

}  // namespace
