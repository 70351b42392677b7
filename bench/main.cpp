// main.cpp - runs every benchmark, then prints each peer's time against
// the library's and the goals the library aims at.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench.h"

namespace {

// The timings of one benchmark: the median aggregate when repetitions
// were asked for, else the median of the runs reported.
struct Timing {
    std::vector<double> ns;
    // Negative until a median aggregate arrives, which tells Median() to work one out from `ns`
    // instead.
    double median = -1;
    // Stays 0 for a benchmark without a "chars" counter; the tables use that to choose the
    // per-character or the per-call listing.
    double chars = 0;
    double Median() const {
        if (median >= 0) return median;
        std::vector<double> v = ns;
        std::sort(v.begin(), v.end());
        // With an even count this is the upper of the two middle values: of four timings, index 2,
        // the third smallest. No timings give 0.
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

// The console output as usual; besides, every timing kept by name.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            if (run.error_occurred) continue;
            // The function name leaves out suffixes such as the repetition count, so repetitions
            // and their aggregates gather in one entry.
            auto &t = timings[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration)
                t.ns.push_back(run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                t.median = run.GetAdjustedRealTime();
            else
                continue;
            // Reached only for iteration and median runs. Other aggregates took the `continue`
            // above, so the counter of a standard deviation, say, can't replace the real character
            // count.
            if (auto c = run.counters.find("chars"); c != run.counters.end()) t.chars = c->second;
        }
    }
    std::map<std::string, Timing> timings;
};

struct Name {
    std::string group, kase, impl;
};

// Cuts at the first and the last slash, so a case may itself contain slashes: "Compiled/set/X3"
// has them at 8 and 12 and gives "Compiled", "set", "X3". A name with fewer than two slashes
// becomes the group, with case and implementation empty.
Name Split(const std::string &full) {
    const auto a = full.find('/');
    const auto b = full.rfind('/');
    if (a == std::string::npos || a == b) return {full, "", ""};
    return {full.substr(0, a), full.substr(a + 1, b - a - 1), full.substr(b + 1)};
}

// Whether bench_x3.cpp was built (bench/CMakeLists.txt, the Boost headers).
constexpr bool kHaveX3 = KLV_BENCH_X3 != 0;

// rfind from position 0 can only match at the start, so this is a prefix test: "KLVScanProg" and
// "KLV::scan" pass, and any other name counts as a peer.
bool IsLibrary(const std::string &impl) { return impl.rfind("KLV", 0) == 0; }

// A goal: a call of the library against one peer in one group (and, when
// `kase` or `lib` is given, only in that case or for that call), as the
// least ratio (peer time / library time) that meets it.
struct Goal {
    const char *group;
    const char *kase;  // null: every case of the group
    const char *lib;   // null: every call of the library
    const char *peer;
    // Below 1 it allows the library to be slower: 1 / 1.5 is still met by 15 ns against a peer's
    // 10 ns.
    double least;
    const char *text;
};

// The strings must equal the parts of the registered benchmark names exactly; an entry that
// matches nothing is printed as "not run". The address of an entry is its identity in PrintTables.
constexpr Goal kGoals[] = {
    {"ScanNum", nullptr, nullptr, "from_chars", 1 / 1.5,
     "KLVScanNum within 1.5x of std::from_chars"},
    {"ScanD", nullptr, nullptr, "sscanf", 5.0, "KLVScan \" %d \" at least 5x faster than sscanf"},
    {"ScanFlt", nullptr, nullptr, "strtof", 1.0, "KLVScanFlt faster than strtof"},
    {"ParseCmd", "list", "KLVParseCmd", "CLI11", 3.0, "KLVParseCmd at least 3x faster than CLI11"},
    {"ParseCmd", "list", "KLVParseProg", "CLI11", 3.0,
     "KLVParseProg (switch programs kept) at least 3x faster than CLI11"},
    {"CppD", nullptr, nullptr, "hand-written", 1 / 1.2,
     "klv::scan \" %d \" within 1.2x of the hand-written function"},
    {"Compiled", "d", "KLVScanProg", "sscanf", 8.0,
     "compiled \" %d \" at least 8x faster than sscanf"},
    {"Compiled", "d", "KLVScan", "sscanf", 5.0,
     "KLVScan \" %d \", compiling included, 5x faster than sscanf"},
    {"Compiled", "set", "KLVScanProg", "PCRE2-JIT", 1.0,
     "compiled set faster than PCRE2 with its JIT"},
    {"Compiled", "set", "KLVScanProg", "text-walker", 5.0,
     "compiled set 5x faster than the text walker"},
    {"List", "list127", "KLVScanProg", "text-walker", 5.0,
     "compiled 127-character list 5x faster than the text walker"},
    {"Compiled", "set", "KLV::scan", "X3", 1.0, "klv::scan set at least as fast as X3"},
    {"List", "list127", "KLV::scan", "X3", 1.0,
     "klv::scan 127-character list at least as fast as X3"},
    {"List", "list127", "KLVScanProg", "X3", 1.0,
     "compiled 127-character list at least as fast as X3"},
};

// The first matching entry wins, so a row counts towards one goal at most, and a narrower goal has
// to stand before a wider one that covers it. Only `kase` and `lib` may be null.
const Goal *GoalFor(const std::string &group, const std::string &kase, const std::string &lib,
                    const std::string &peer) {
    for (const auto &g : kGoals)
        if (group == g.group && (g.kase == nullptr || kase == g.kase) &&
            (g.lib == nullptr || lib == g.lib) && peer == g.peer)
            return &g;
    return nullptr;
}

void PrintTables(const std::map<std::string, Timing> &timings) {
    // group -> case -> impl -> timing, in name order.
    std::map<std::string, std::map<std::string, std::map<std::string, const Timing *>>> tree;
    // `t` must stay a reference: the tree keeps its address, which points into the caller's map
    // and holds as long as that map does.
    for (const auto &[full, t] : timings) {
        const Name n = Split(full);
        tree[n.group][n.kase][n.impl] = &t;
    }

    std::printf("\nRatios: peer time / library time (above 1: the library is faster)\n");
    std::printf("%-10s %-14s %-16s %10s  %-16s %10s %8s  %s\n", "group", "case", "library", "ns",
                "peer", "ns", "ratio", "goal");
    // The lowest ratio seen for each goal, since a goal without a case or call can match several
    // rows.
    std::map<const Goal *, double> worst;
    for (const auto &[group, cases] : tree) {
        for (const auto &[kase, impls] : cases) {
            for (const auto &[lib, libT] : impls) {
                if (!IsLibrary(lib)) continue;
                const double libNs = libT->Median();
                // Pairs the library call with each peer of the same case; a case without a peer
                // adds no row here.
                for (const auto &[impl, t] : impls) {
                    if (IsLibrary(impl)) continue;
                    const double ratio = t->Median() / libNs;
                    const Goal *goal = GoalFor(group, kase, lib, impl);
                    const char *mark = goal ? (ratio >= goal->least ? "met" : "MISSED") : "";
                    // The count comes first because worst[goal] would insert 0, and no ratio would
                    // ever fall below that. Ratios of 6.1 and then 4.8 leave 4.8, so a goal of 5
                    // is missed although one case met it.
                    if (goal && (!worst.count(goal) || ratio < worst[goal])) worst[goal] = ratio;
                    std::printf("%-10s %-14s %-16s %10.1f  %-16s %10.1f %8.2f  %s\n", group.c_str(),
                                kase.c_str(), lib.c_str(), libNs, impl.c_str(), t->Median(), ratio,
                                mark);
                }
            }
        }
    }

    std::printf("\nPer input character (no peer)\n");
    std::printf("%-10s %-14s %-16s %10s %8s %10s\n", "group", "case", "impl", "ns", "chars",
                "ns/char");
    for (const auto &[group, cases] : tree)
        for (const auto &[kase, impls] : cases)
            for (const auto &[impl, t] : impls)
                if (t->chars > 0)
                    std::printf("%-10s %-14s %-16s %10.1f %8.0f %10.2f\n", group.c_str(),
                                kase.c_str(), impl.c_str(), t->Median(), t->chars,
                                t->Median() / t->chars);

    std::printf("\nPer call (no peer)\n");
    std::printf("%-10s %-14s %-16s %10s\n", "group", "case", "impl", "ns");
    // Takes cases with a single implementation, which have nothing to be compared with, and leaves
    // out those with a character count, already listed above.
    for (const auto &[group, cases] : tree)
        for (const auto &[kase, impls] : cases)
            if (impls.size() == 1)
                for (const auto &[impl, t] : impls)
                    if (t->chars == 0)
                        std::printf("%-10s %-14s %-16s %10.1f\n", group.c_str(), kase.c_str(),
                                    impl.c_str(), t->Median());

    std::printf("\nGoals (worst case of the group)\n");
    if (!kHaveX3)
        std::printf("  (the X3 peer is not built: no Boost.Spirit X3 headers, libboost-dev)\n");
    // By reference, because `worst` is keyed by the addresses GoalFor returned; a copy's address
    // would never be found.
    for (const auto &g : kGoals) {
        // A goal has no ratio when its library call or its peer did not run, for instance because
        // a filter left it out or X3 is not built.
        if (!worst.count(&g)) {
            std::printf("  %-60s  not run\n", g.text);
            continue;
        }
        const double r = worst[&g];
        std::printf("  %-60s  ratio %6.2f (needs %.2f)  %s\n", g.text, r, g.least,
                    r >= g.least ? "met" : "MISSED");
    }
}

// klv_bench --case=NAME --calls=N runs the one registered call NAME N times
// and nothing else, untimed: bench/count runs it under callgrind twice and
// takes the difference, the instructions of the calls alone.
int RunOne(const std::string &name, long calls) {
    // Runs the first call with this name. A count of 0 or less runs nothing and still returns 0;
    // an unknown name returns 1.
    for (const auto &c : klvbench::Calls()) {
        if (c.name != name) continue;
        for (long i = 0; i < calls; ++i) c.call();
        return 0;
    }
    std::fprintf(stderr, "klv_bench: no call named %s\n", name.c_str());
    return 1;
}

}  // namespace

// The single-call mode is tested before the benchmark library sees the arguments, as that library
// would report these two flags as unrecognized. It needs exactly both flags in this order; 7 and 8
// are the lengths of their prefixes. Otherwise Initialize takes out the flags it knows and
// whatever is left ends the program with 1.
int main(int argc, char **argv) {
    if (argc == 3 && std::strncmp(argv[1], "--case=", 7) == 0 &&
        std::strncmp(argv[2], "--calls=", 8) == 0)
        return RunOne(argv[1] + 7, std::strtol(argv[2] + 8, nullptr, 10));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Must follow the run, which fills the reporter's timings. A missed goal is only printed and
    // doesn't change the exit status.
    PrintTables(reporter.timings);
    return 0;
}
