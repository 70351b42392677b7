// bench.h - registering timed calls side by side with their peers.
//
// Every benchmark is named "group/case/impl".  The implementation whose
// name starts with "KLV" is the library's; every other implementation in
// the same group and case is a peer, and the closing table gives each
// peer's time divided by the library's.
#ifndef KLV_BENCH_H
#define KLV_BENCH_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace klvbench {

// Hides a pointer from the optimiser, so no call is folded away or hoisted
// out of the timing loop.  A register-only constraint: the installed
// DoNotOptimize offers the compiler memory or a register, and g++ 12 then
// hands an uninitialised stack slot to the call on an inlined pointer.
template <class T>
T *Opaque(T *p) {
    asm volatile("" : "+r"(p));
    return p;
}
// The same for a length: a user's input comes with a length that the
// compiler cannot see, so the benchmarks hide it too.
inline std::size_t OpaqueSize(std::size_t n) {
    asm volatile("" : "+r"(n));
    return n;
}

// Every call registered, by name, so that one can also be run on its own a
// given number of times (klv_bench --case=NAME --calls=N, for bench/count).
struct Named {
    std::string name;
    std::function<void()> call;
};
inline std::vector<Named> &Calls() {
    static std::vector<Named> calls;
    return calls;
}

// Registers `call` as one timed call.  `chars`, when given, is the number
// of input characters one call reads, for the per-character figures.
template <class F>
void Add(const std::string &group, const std::string &kase, const std::string &impl, F call,
         double chars = 0) {
    const std::string name = group + "/" + kase + "/" + impl;
    auto shared = std::make_shared<F>(std::move(call));
    Calls().push_back({name, [shared] { (*shared)(); }});
    benchmark::RegisterBenchmark(name.c_str(), [shared, chars](benchmark::State &state) {
        F &f = *shared;
        for (auto _ : state) f();
        if (chars > 0) state.counters["chars"] = chars;
    })->Unit(benchmark::kNanosecond);
}

// Marks a benchmark that cannot run as set up (a check before timing).
inline void Fail(const std::string &group, const std::string &kase, const std::string &impl,
                 const std::string &why) {
    const std::string name = group + "/" + kase + "/" + impl;
    benchmark::RegisterBenchmark(name.c_str(), [why](benchmark::State &state) {
        state.SkipWithError(why.c_str());
        for (auto _ : state) {
        }
    });
}

}  // namespace klvbench

#endif  // KLV_BENCH_H
