// The stack a call takes: every entry point, on the deepest templates there
// are (groups of every kind nested 64 levels deep, walked as text and
// matched as programs, checked and not, through the command-line driver
// too), runs on a thread with exactly the stack that docs/reference.md
// states for the build.  With KLV_STACK_REPORT set in the environment,
// the test also prints what each case took, measured on a painted stack.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "klvlib.h"
#include "klvlib.hpp"

namespace {

// The stated bounds of one call's stack (docs/reference.md, Limits), for
// the build in hand.  Optimised: one for the walker's steps, the compiler,
// the program check and the program matcher; a larger one for the other
// matches, which may hold a program room of 32 KB beside the compiler or
// the matcher (or a view's copy); a larger one again for the command-line
// driver, whose frame holds a room for the switches' programs besides; and
// the largest for a match of a view longer than one match's columns,
// copied as far as a match reads (64 KB), and for klv::each over a view,
// whose range holds a window of it (96 KB).  At -O0, whose frames keep
// every temporary apart, one bound for every call but those views, and
// under AddressSanitizer, whose frames hold red zones around every local,
// larger ones (what clang++ builds so takes three times what g++'s does:
// the bounds hold both).  A sanitizer's run is a check of the library's
// memory, not of its frames, so the bounds there are only scaled.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
#if defined(__OPTIMIZE__)
constexpr bool kOptimized = true;
#else
constexpr bool kOptimized = false;
#endif

constexpr std::size_t kKB = 1024;

enum class Bound { inner, match, view, driver };

constexpr std::size_t StackOf(Bound b) {
    if (kSanitized) return (b == Bound::view ? 640 : 512) * kKB;
    if (!kOptimized) return (b == Bound::view ? 256 : 160) * kKB;
    switch (b) {
        case Bound::inner:
            return 40 * kKB;
        case Bound::match:
            return 72 * kKB;
        case Bound::view:
            return 136 * kKB;
        default:
            return 96 * kKB;
    }
}

// ------------------------------------------------------------ threads

struct Job {
    const std::function<void()> *run;
};

void *RunJob(void *arg) {
    (*static_cast<Job *>(arg)->run)();
    return nullptr;
}

// Runs `run` on a new thread of exactly `size` bytes of stack (its
// descriptor and TLS at the top included), above a page that no one may
// touch.  The stack is the test's own: one that the thread library made
// could be a larger one that an earlier thread left in its cache.
void OnStack(std::size_t size, const std::function<void()> &run) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void *const map =
        mmap(nullptr, page + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map, page, PROT_NONE), 0);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstack(&attr, static_cast<unsigned char *>(map) + page, size), 0);
    Job job{&run};
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, RunJob, &job), 0);
    ASSERT_EQ(pthread_join(t, nullptr), 0);
    pthread_attr_destroy(&attr);
    munmap(map, page + size);
}

// What `run` takes of a thread's stack (its descriptor and TLS at the
// top included): run on a stack painted with a pattern, the bytes below
// the top that it changed.
std::size_t Measured(const std::function<void()> &run) {
    constexpr std::size_t kRoom = 4096 * kKB;
    constexpr unsigned char kPaint = 0x5B;
    std::vector<unsigned char> stack(kRoom, kPaint);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), stack.size());
    Job job{&run};
    pthread_t t;
    if (pthread_create(&t, &attr, RunJob, &job) != 0) return 0;
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    const auto low = std::find_if(stack.begin(), stack.end(), [](unsigned char b) { return b != kPaint; });
    return static_cast<std::size_t>(stack.end() - low);
}

// ------------------------------------------------------------ templates

std::string Nested(const std::string &open, int depth, const std::string &body,
                   const std::string &close) {
    std::string t;
    for (int i = 0; i < depth; ++i) t += open;
    t += body;
    for (int i = 0; i < depth; ++i) t += close;
    return t;
}

constexpr int kDeepest = 64;

// The group kinds, each nested kDeepest levels around "A".  Counted groups
// double the layout at each level, so they stand at every eighth level
// among optional ones (every sixteenth for a layout that a klv::Template
// holds).
struct Kind {
    const char *name;
    std::string deep;
};

std::string CountedAmongOptional(int every) {
    std::string t = "A";
    for (int d = 0; d < kDeepest; ++d) {
        const bool counted = d % every == 0;
        t = (counted ? "{2*" : "[") + t + (counted ? "}" : "]");
    }
    return t;
}

const std::vector<Kind> &Kinds() {
    static const std::vector<Kind> kinds = {
        {"choice", Nested("{*", kDeepest, "A", "}")},
        {"required", Nested("{+", kDeepest, "A", "}")},
        {"optional", Nested("[", kDeepest, "A", "]")},
        {"abbreviation", Nested("{/", kDeepest, "A", "}")},
        {"set", Nested("{#", kDeepest, "A", "}")},
        {"counted", CountedAmongOptional(8)},
        {"sparsely counted", CountedAmongOptional(16)},
    };
    return kinds;
}

// The ways a template reaches the engines: its program fits the one-shot
// calls' areas; it has more items than they take (walked as text); its
// fault lies in the innermost group, found by the compiler at once or
// after more items than the first area takes (walked as text up to it).
struct Shape {
    const char *name;
    std::string (*make)(const std::string &deep);
    bool refused;
};
const Shape kShapes[] = {
    {"program", [](const std::string &d) { return d; }, false},
    {"beyond the areas", [](const std::string &d) { return d + std::string(2100, ' '); }, false},
    {"refused at once", [](const std::string &d) { return d.substr(0, d.find('A') + 1) + "{x"; },
     true},
    {"refused late", [](const std::string &d) { return d + std::string(200, ' ') + "{x"; }, true},
};

// A value buffer large enough for every layout here, outside the thread.
std::vector<unsigned char> &Values() {
    static std::vector<unsigned char> v(32768);
    return v;
}

// A case: the entry point it calls, on what, and the calls it makes.
struct Case {
    std::string entry, what;
    std::function<void()> run;
    Bound bound = Bound::match;
};

// The text walk from the outermost group, through the exported steps.
void Steps(const std::string &tem, std::vector<Case> &cases, const std::string &what) {
    const auto step = [tem](int which) {
        return [tem, which] {
            for (const char *in : {"A", "B"}) {
                const char *pos = tem.c_str();
                KLV_Item_Str item{};
                if (which != 0) KLVTemItem(&pos, &item);
                KLV_Scan_Str s{pos, Values().data(), 0, 0, 0, 0};
                if (which == 0) KLVScanTem(&s, in);
                if (which == 1) KLVScanRep(&item, &s, in);
                if (which == 2) KLVScanAlt(&item, &s, in);
            }
        };
    };
    cases.push_back({"KLVScanTem", what, step(0), Bound::inner});
    cases.push_back({"KLVScanRep", what, step(1), Bound::inner});
    cases.push_back({"KLVScanAlt", what, step(2), Bound::inner});
}

std::vector<Case> CCases() {
    std::vector<Case> cases;
    for (const Kind &k : Kinds()) {
        for (const Shape &s : kShapes) {
            const std::string tem = s.make(k.deep);
            const std::string what = std::string(k.name) + ", " + s.name;
            const bool refused = s.refused;
            cases.push_back({"KLVScan", what, [tem, refused] {
                                 for (const char *in : {"A", "B"}) {
                                     int16_t col = -9;
                                     const int16_t r =
                                         KLVScan(tem.c_str(), 0, Values().data(), &col, in);
                                     EXPECT_EQ(r, refused || *in == 'B' ? -1 : 1) << in;
                                 }
                             }});
            cases.push_back({"KLVScanBuf", what, [tem, refused] {
                                 for (const char *in : {"A", "B"}) {
                                     int16_t col = -9;
                                     const int16_t r = KLVScanBuf(tem.c_str(), 0, Values().data(),
                                                                  32767, &col, in);
                                     EXPECT_EQ(r, refused || *in == 'B' ? -1 : 1) << in;
                                 }
                             }});
            cases.push_back({"KLVTemSize", what,
                             [tem, refused] { EXPECT_EQ(KLVTemSize(tem.c_str()) < 0, refused); },
                             Bound::inner});
            Steps(tem, cases, what);
            // Why the walk fails on "B" (or where the fault stops it),
            // checked and not, and the line that says it.
            cases.push_back({"KLVExplain", what, [tem] {
                                 for (const int16_t options : {int16_t{0}, int16_t{KLV_CHECKED}}) {
                                     std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things{};
                                     int16_t col = -9;
                                     const int16_t n =
                                         KLVExplain(tem.c_str(), options, Values().data(), 32767,
                                                    things.data(), KLV_EXPECT_MAX, &col, "B");
                                     std::array<char, 256> line{};
                                     KLVExplainText(tem.c_str(), things.data(), n, line.data(),
                                                    static_cast<int16_t>(line.size()));
                                 }
                             },
                             Bound::inner});
            // The steps of the walk on "A" and "B", checked and not, and
            // their lines.
            cases.push_back({"KLVTrace", what, [tem] {
                                 for (const int16_t options : {int16_t{0}, int16_t{KLV_CHECKED}}) {
                                     for (const char *in : {"A", "B"}) {
                                         std::array<KLV_Step_Str, 64> steps{};
                                         int16_t col = -9;
                                         const int32_t n = KLVTrace(
                                             tem.c_str(), options, Values().data(), 32767,
                                             steps.data(), 64, &col, in);
                                         std::array<char, 256> line{};
                                         for (int32_t i = 0; i < n && i < 64; ++i)
                                             KLVTraceText(tem.c_str(), in,
                                                          &steps[static_cast<std::size_t>(i)],
                                                          line.data(),
                                                          static_cast<int16_t>(line.size()));
                                     }
                                 }
                             },
                             Bound::inner});
            cases.push_back({"KLVLintTem", what, [tem] {
                                 std::array<KLV_Lint_Str, KLV_LINT_MAX> found{};
                                 const int16_t n = KLVLintTem(tem.c_str(), found.data(),
                                                              KLV_LINT_MAX);
                                 std::array<char, 256> line{};
                                 for (int16_t i = 0; i < n && i < KLV_LINT_MAX; ++i)
                                     KLVLintText(tem.c_str(), &found[static_cast<std::size_t>(i)],
                                                 line.data(), static_cast<int16_t>(line.size()));
                             },
                             Bound::inner});
            if (refused) continue;
            // Programs in the caller's storage, checked and not.
            for (const int16_t options : {int16_t{0}, int16_t{KLV_CHECKED}}) {
                int32_t need = 0;
                KLVCompTemOpt(tem.c_str(), options, nullptr, 0, &need, nullptr);
                auto prog = std::make_shared<std::vector<unsigned char>>(need);
                const auto room = static_cast<int32_t>(prog->size());
                KLVCompTemOpt(tem.c_str(), options, prog->data(), room, nullptr, nullptr);
                const std::string how = what + (options != 0 ? ", checked" : "");
                cases.push_back({"KLVCompTemOpt", how, [tem, prog, room, options] {
                                     EXPECT_GE(KLVCompTemOpt(tem.c_str(), options, prog->data(),
                                                             room, nullptr, nullptr),
                                               0);
                                 },
                                 Bound::inner});
                cases.push_back({"KLVCheckProg", how,
                                 [prog, room] { EXPECT_GE(KLVCheckProg(prog->data(), room), 0); },
                                 Bound::inner});
                cases.push_back({"KLVScanProg", how, [prog] {
                                     for (const char *in : {"A", "B"}) {
                                         int16_t col = -9;
                                         const int16_t r = KLVScanProg(
                                             prog->data(), 0, Values().data(), 32767, &col, in);
                                         EXPECT_EQ(r, *in == 'B' ? -1 : 1) << in;
                                     }
                                 },
                                 Bound::inner});
                // Characters without a NUL: copied onto the stack first.
                cases.push_back({"KLVScanProgLen", how, [prog] {
                                     const std::string in(30000, 'A');
                                     int16_t col = -9;
                                     const int16_t r = KLVScanProgLen(prog->data(), 0,
                                                                      Values().data(), 32767,
                                                                      &col, in.data(), 1);
                                     EXPECT_EQ(r, 1);
                                     KLVScanProgLen(prog->data(), 0, Values().data(), 32767, &col,
                                                    in.data(), in.size());
                                 },
                                 Bound::match});
                cases.push_back({"KLVScanProgLen on a longer run", how, [prog] {
                                     const std::string in(40000, 'A');
                                     int16_t col = -9;
                                     KLVScanProgLen(prog->data(), 0, Values().data(), 32767, &col,
                                                    in.data(), in.size());
                                 },
                                 Bound::view});
            }
        }
    }
    cases.push_back({"scanners, paths", "a float, a path and its default",
                     [] {
                         float f = 0;
                         EXPECT_EQ(KLVScanFlt(&f, "1.5E3"), 5);
                         KLV_Path_Str given;
                         KLV_Path_Str def;
                         KLV_Path_Str done;
                         EXPECT_GT(KLVScanPath(&given, "x"), 0);
                         EXPECT_GT(KLVScanPath(&def, "c:\\work\\a.dat"), 0);
                         EXPECT_GE(KLVDefPath(&given, &def, &done), 0);
                         char out[64];
                         EXPECT_GE(KLVDefFile(".bak", "C:\\WORK\\X.DAT", out), 0);
                     },
                     Bound::inner});
    cases.push_back({"KLVScanAns", "yes", [] {
                         unsigned char yes = 9;
                         EXPECT_EQ(KLVScanAns(&yes, "yes"), 3);
                     }});
    return cases;
}

// The command-line driver with a switch whose value template nests 64
// abbreviations around a number (a layout of 2 bytes): as a program in the
// driver's own room, too large for that room (matched by KLVScanBuf), and
// with more items than any room takes (walked as text).
std::vector<Case> DriverCases() {
    std::vector<Case> cases;
    const std::string deep = Nested("{/", kDeepest, " %D", "}");
    const struct {
        const char *what;
        std::size_t blanks;
    } shapes[] = {{"program", 1}, {"beyond the driver's room", 600}, {"beyond the areas", 2100}};
    for (const auto &shape : shapes) {
        const std::string tem = deep + std::string(shape.blanks, ' ') + "|";
        const std::string what = shape.what;
        cases.push_back({"KLVParseVal", what, [tem] {
                             KLV_ValuDet_Str v;
                             KLVInitValuDet(&v, tem.c_str(), 0, 0, 0, 0);
                             KLV_SwchDet_Str s;
                             KLVInitSwchDet(&s, " W |", 1, &v);
                             EXPECT_EQ(KLVParseVal(&s, "12"), 2);
                             EXPECT_EQ(v.Data[0], 12);
                         }});
        const auto parse = [tem](bool kept) {
            return [tem, kept] {
                KLV_ValuDet_Str v;
                KLVInitValuDet(&v, tem.c_str(), 0, 0, 0, 0);
                KLV_SwchDet_Str s;
                KLVInitSwchDet(&s, " W |", 1, &v);
                KLV_FileDet_Str f;
                KLVInitFileDet(&f, "In [%s]: ", ".INP", 0);
                const KLV_Console_Str none{nullptr, nullptr, nullptr};
                int16_t success = -1;
                if (kept) {
                    std::vector<unsigned char> block(
                        static_cast<std::size_t>(KLVCompSwch(1, &s, nullptr, 0)));
                    KLVCompSwch(1, &s, block.data(), static_cast<int32_t>(block.size()));
                    success = KLVParseProg("a /W=12", 1, &f, 1, &s, block.data(), &none, nullptr);
                } else {
                    KLVParseCon("a /W=12", 1, &f, 1, &s, &success, &none);
                }
                EXPECT_EQ(success, 1);
                EXPECT_EQ(v.Data[0], 12);
            };
        };
        // A value refused and explained: the templates walked once more,
        // through every group, for what a value may begin with.
        const std::string refused = deep + " Q" + std::string(shape.blanks, ' ') + "|";
        cases.push_back({"KLVParseOpt explained", what, [refused] {
                             KLV_ValuDet_Str v;
                             KLVInitValuDet(&v, refused.c_str(), 0, 0, 0, 0);
                             KLV_SwchDet_Str s;
                             KLVInitSwchDet(&s, " W |", 1, &v);
                             KLV_FileDet_Str f;
                             KLVInitFileDet(&f, "In [%s]: ", ".INP", 0);
                             const KLV_Console_Str none{nullptr, nullptr, nullptr};
                             KLV_ParseRep_Str rep;
                             EXPECT_EQ(KLVParseOpt("a /W=x", 1, &f, 1, &s, nullptr, KLV_EXPLAIN,
                                                   &none, &rep),
                                       0);
                             EXPECT_NE(std::strstr(rep.Text, "\nexpected a number (%D)"), nullptr)
                                 << rep.Text;
                         },
                         Bound::driver});
        cases.push_back({"KLVExplainCmd", what, [refused] {
                             KLV_ValuDet_Str v;
                             KLVInitValuDet(&v, refused.c_str(), 0, 0, 0, 0);
                             KLV_SwchDet_Str s;
                             KLVInitSwchDet(&s, " W |", 1, &v);
                             std::array<char, 128> line{};
                             EXPECT_GT(KLVExplainCmd("a /W=x", 5, 1, &s, 0, nullptr, 0, nullptr,
                                                     nullptr, line.data(), line.size()),
                                       0);
                             EXPECT_EQ(std::string_view(line.data()).substr(0, 22),
                                       "expected a number (%D)");
                         }});
        cases.push_back({"KLVParseCon", what, parse(false), Bound::driver});
        cases.push_back({"KLVParseProg", what, parse(true), Bound::driver});
        cases.push_back({"klv::Parse", what, [tem] {
                             klv::Values forms{{{tem.c_str()}}};
                             klv::Files files{{{"In [%s]: ", ".INP", 0}}};
                             klv::Switches switches{{{" W |", forms}}};
                             const KLV_Console_Str none{nullptr, nullptr, nullptr};
                             EXPECT_TRUE(static_cast<bool>(
                                 klv::Parse("a /W=12", files, switches, &none)));
                         },
                         Bound::driver});
    }
    return cases;
}

// Templates known while the program compiles: kDeepest groups of one kind
// around "A", and a closing text.
template <std::size_t N>
struct DeepText {
    char text[N]{};
};
template <std::size_t O, std::size_t C, std::size_t E>
consteval auto MakeDeep(const char (&open)[O], const char (&close)[C], const char (&end)[E]) {
    DeepText<kDeepest * (O - 1 + C - 1) + 1 + E> t;
    std::size_t n = 0;
    for (int d = 0; d < kDeepest; ++d)
        for (std::size_t i = 0; i + 1 < O; ++i) t.text[n++] = open[i];
    t.text[n++] = 'A';
    for (int d = 0; d < kDeepest; ++d)
        for (std::size_t i = 0; i + 1 < C; ++i) t.text[n++] = close[i];
    for (std::size_t i = 0; i + 1 < E; ++i) t.text[n++] = end[i];
    return t;
}
constexpr auto kDeepSets = MakeDeep("{#", "}", "");
constexpr auto kDeepChoices = MakeDeep("{*", "}", "|");
constexpr auto kDeepParts = MakeDeep("{/", "}", " ");

std::vector<Case> CppCases() {
    std::vector<Case> cases;
    // Long enough to be copied into a frame of its own as a view; and
    // longer than the columns of one match, copied as far as a match reads.
    const std::string longInput = "A" + std::string(300, ' ');
    const std::string longerInput = "A" + std::string(40000, ' ');
    for (const Kind &k : Kinds()) {
        if (KLVTemSize(k.deep.c_str()) > static_cast<int16_t>(klv::kValueRoom)) continue;
        for (const klv::Rules rules : {klv::Rules::checked, klv::Rules::c}) {
            const std::string how =
                std::string(k.name) + (rules == klv::Rules::c ? ", C rules" : "");
            cases.push_back({"klv::Template::Make", how, [tem = k.deep + " ", rules] {
                                 EXPECT_TRUE(klv::Template::Make(tem, rules));
                             }});
            auto t = std::make_shared<klv::Expected<klv::Template>>(
                klv::Template::Make(k.deep + " ", rules));
            EXPECT_TRUE(*t) << k.deep;
            if (!*t) continue;
            cases.push_back({"klv::Template::match", how, [t, longInput] {
                                 EXPECT_EQ((*t)->match("A").length(), 1);
                                 EXPECT_FALSE((*t)->match(std::string_view("B")));
                                 EXPECT_EQ((*t)->match(std::string_view(longInput)).length(), 301);
                                 EXPECT_EQ((*t)->match(longInput).length(), 301);
                             }});
            // A trace copies its view as a match does, and walks the
            // text as KLVTrace does: the bound of the longer views.
            cases.push_back({"klv::trace", how,
                             [t, longInput, longerInput] {
                                 std::array<KLV_Step_Str, 16> steps{};
                                 std::array<char, 128> line{};
                                 for (const std::string_view in :
                                      {std::string_view("B"), std::string_view(longInput),
                                       std::string_view(longerInput)}) {
                                     const klv::Trace tr = klv::trace(**t, in, steps);
                                     EXPECT_GT(tr.count(), 0u);
                                     for (const KLV_Step_Str &s : tr.steps()) tr.line(s, line);
                                 }
                             },
                             Bound::view});
            cases.push_back({"klv::Template::match of a longer view", how,
                             [t, longerInput] {
                                 const auto m = (*t)->match(std::string_view(longerInput));
                                 EXPECT_EQ(m.error(), (*t)->match(longerInput).error());
                             },
                             Bound::view});
        }
    }
    cases.push_back({"klv::scan", "sets, abbreviations", [longInput] {
                         EXPECT_EQ(klv::scan<klv::Literal(kDeepSets.text)>("A").length(), 1);
                         EXPECT_FALSE(klv::scan<klv::Literal(kDeepSets.text)>("B"));
                         const auto m = klv::scan<klv::Literal(kDeepParts.text), klv::Rules::c>(
                             std::string_view(longInput));
                         EXPECT_EQ(m.length(), 301);
                     }});
    cases.push_back({"klv::scan of a longer view", "abbreviations",
                     [longerInput] {
                         using Deep = klv::Fixed<klv::Literal(kDeepParts.text), klv::Rules::c>;
                         EXPECT_EQ(Deep::match(std::string_view(longerInput)).error(),
                                   Deep::match(longerInput).error());
                     },
                     Bound::view});
    cases.push_back({"klv::each", "choices", [] {
                         int n = 0;
                         for (const auto &m : klv::each<klv::Literal(kDeepChoices.text)>("AAA"))
                             n += m.length();
                         EXPECT_EQ(n, 3);
                     }});
    // Over a view, the range holds a window of it.
    cases.push_back({"klv::each over a view", "choices",
                     [] {
                         for (const std::size_t size : {std::size_t{300}, std::size_t{100000}}) {
                             const std::string view(size, 'A');
                             std::size_t n = 0;
                             for (const auto &m : klv::each<klv::Literal(kDeepChoices.text)>(
                                      std::string_view(view)))
                                 n += static_cast<std::size_t>(m.length());
                             EXPECT_EQ(n, size);
                         }
                     },
                     Bound::view});
    return cases;
}

void RunAll(const std::vector<Case> &cases) {
    const bool report = std::getenv("KLV_STACK_REPORT") != nullptr;
    std::map<std::string, std::size_t> most;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry + " on " + c.what);
        if (report) {
            const std::size_t used = Measured(c.run);
            std::printf("%8zu  %s on %s\n", used, c.entry.c_str(), c.what.c_str());
            most[c.entry] = std::max(most[c.entry], used);
        }
        OnStack(StackOf(c.bound), c.run);
    }
    for (const auto &[entry, used] : most) std::printf("%8zu  most of %s\n", used, entry.c_str());
}

TEST(Stack, TheCApiRunsOnTheStatedStack) { RunAll(CCases()); }

TEST(Stack, TheDriverRunsOnTheStatedStack) { RunAll(DriverCases()); }

TEST(Stack, TheCppInterfaceRunsOnTheStatedStack) { RunAll(CppCases()); }

}  // namespace
