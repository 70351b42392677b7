// fuzz_engines.cpp - every engine of the template matcher against the text
// walker, which reads the template's text item by item (the reference): on
// each template and input, every engine must give the walker's result, its
// column and every byte of the value buffer.
//
// The engines, one row each in kRows (a new engine is one more row):
//   KLVScan        the one-shot call: the flat loop on a text without
//                  groups, the program matcher (or the walker) with groups;
//   KLVScanBuf     the one-shot call with the buffer's size;
//   KLVScanProg    the program of KLVCompTem: the flat loop without groups,
//                  the group matcher with them;
//   checked        the program of KLVCompTemOpt(..., KLV_CHECKED, ...),
//                  against the walker's checked mode;
//   Template c     klv::Template made at run time under klv::Rules::c (the
//                  C++ entry point: its own storage, a view copied), against
//                  the unchecked walker;
//   Template checked  the same under klv::Rules::checked, when it takes the
//                  template, against the walker's checked mode;
//   Fixed c        klv::Fixed<"...", klv::Rules::c>: the code made for the
//                  template while the program compiles (no groups) or its
//                  compiled program, against the unchecked walker;
//   Fixed checked  klv::Fixed<"...", klv::Rules::checked>, when it takes
//                  the template, against the walker's checked mode.
// Each row names the walk it is measured against: the whole walk of
// KLVScan on a buffer of 32768 bytes, or the walk bounded by the layout's
// size (checked or not).  Every buffer is filled with the same pattern
// before the call, a different byte value at every offset, so that bytes
// copied from a wrong offset (a repetition that steps back and forth
// inside its slots, a group that puts back what it saved) show (zeros for
// the C++ templates, whose match starts its layout at 0); and it is larger
// than the layout, so that a write past the layout shows; guard bytes
// around it and the address sanitizer catch what goes further.
// KLV_ENGINES_SHOW=1 in the environment prints each case and what every
// engine gave.  A disagreement aborts with a message that names the
// engine, the template, the input and the first byte that differs.
//
// Input: one mode byte, then the template, then the input.
//   bit 0     the exact-case flag;
//   bits 1-2  the template: 0 the fuzzer's bytes up to a NUL (at most 512);
//             1 made by the grammar of fuzz_make.h with what no literal
//             holds (closers outside every group, groups left open, any
//             byte), 2 by the grammar alone (at most 2048 characters
//             each); 3 one of the compile-time set, picked by the next
//             16-bit word, on which the klv::Fixed rows run too;
//   bit 3     the input: 0 the fuzzer's bytes up to a NUL (at most 300),
//             1 made from fragments, raw bytes and fragments repeated up
//             to 33000 times (at most 33000 characters).
// The grammar reaches nested groups of every kind, long counts (16000,
// 32767), the work limit (-1 and column 0, at the same item with the same
// bytes in every engine) and inputs past the column limit; and templates
// that refuse long values over and over ("{255*%DX|7}", sets of "%D"
// members, "%2S" in repeated groups after steps back) on long runs of
// digits, where the checked engines must charge every refused value what
// its scanner read and so strike the limit at the walker's item.  How long
// a case takes is not checked here: the fuzzer's timeout catches a walk
// that the limit no longer bounds.  KLV_ENGINES_TALLY=1 prints at the end
// how many cases ran, how many had inputs of 1000 characters or more, and
// how many of those the checked walker refused a value on or ended at
// column 0 (run it over a corpus to see that such cases are made).
//
// The compile-time set is written at build time: fuzz_engines_gen (a
// program of this folder, seeded and deterministic) takes a list of some
// 60 templates that covers every conversion code, both cases, every group
// kind and long counts, and draws some 200 more from the same grammar
// (those that klv::Fixed takes under both rules, half of them without
// groups, half with), and writes them as sources of kFixedParts
// translation units, each instantiating klv::Fixed under both rules (a
// listed template that the checked rules refuse, under the C rules
// only).  Generating them in the build (rather than checking in its
// output) keeps the set in step with the grammar and the checker with
// nothing to keep current by hand.
#include "fuzz_engines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_make.h"
#include "klvlib.h"
#include "template/walker.h"

namespace {

using klvfuzz::CString;
using klvfuzz::FixedEntry;
using klvfuzz::Guarded;
using klvfuzz::kBigBuffer;
using klvfuzz::kColFill;
using klvfuzz::Outcome;

constexpr std::size_t kMaxRawTem = 512;
constexpr std::size_t kMaxMadeTem = 2048;
constexpr std::size_t kMaxRawIn = 300;
constexpr std::size_t kMaxMadeIn = 33000;
// Bytes of a bounded buffer past the layout.
constexpr std::size_t kMargin = 64;

// Run-time templates with room for every template and layout made here.
using Tem = klv::BasicTemplate<kMaxMadeTem + 1, klvfuzz::kBigBuffer - 1>;

// Every engine; the walker is the reference of the others.
enum class Engine {
    walker,
    scan,
    scan_buf,
    prog,
    prog_checked,
    template_c,
    template_checked,
    fixed_c,
    fixed_checked,
    count
};
constexpr std::array<const char *, static_cast<std::size_t>(Engine::count)> kEngineNames = {
    "the text walker",
    "KLVScan",
    "KLVScanBuf",
    "KLVScanProg",
    "KLVScanProg checked",
    "klv::Template c",
    "klv::Template checked",
    "klv::Fixed c",
    "klv::Fixed checked"};
constexpr const char *NameOf(Engine e) { return kEngineNames[static_cast<std::size_t>(e)]; }

// The walks of the text walker the engines are measured against.
enum class Ref { whole, bounded, checked, zeroed, zeroed_checked, count };
struct RefSpec {
    bool bounded;  // ScanTextBuf with the layout's size, else ScanText on 32768 bytes
    bool checked;
    bool zeroed;  // the buffer starts at zeros, else it holds the pattern
};
constexpr std::array<RefSpec, static_cast<std::size_t>(Ref::count)> kRefs = {{
    {false, false, false},
    {true, false, false},
    {true, true, false},
    {true, false, true},
    {true, true, true},
}};

struct Case {
    const CString &tem;
    const CString &in;
    int16_t exact;
    int16_t layout;                          // KLVTemSize, -1 when refused
    std::vector<unsigned char> prog;         // KLVCompTem's program, empty when refused
    std::vector<unsigned char> progChecked;  // the same with KLV_CHECKED
    const FixedEntry *fixed;                 // the compile-time set's entry, or null
    const Tem *tmplC = nullptr;              // klv::Template under the C rules, or null
    const Tem *tmplChecked = nullptr;        // under the checked rules, or null

    int16_t bufsize() const { return std::max<int16_t>(layout, 0); }
};

struct Row {
    Engine engine;
    Ref ref;
    bool (*applies)(const Case &);
    Outcome (*run)(const Case &, unsigned char *area);
};

bool Always(const Case &) { return true; }
bool Compiled(const Case &c) { return !c.prog.empty(); }
bool InSet(const Case &c) { return c.fixed != nullptr; }
bool InSetChecked(const Case &c) { return c.fixed != nullptr && c.fixed->checked != nullptr; }
bool MadeC(const Case &c) { return c.tmplC != nullptr; }
bool MadeChecked(const Case &c) { return c.tmplChecked != nullptr; }

// A run-time template's match, on a view when the input fits one.
Outcome RunTemplate(const Tem &t, const Case &c, unsigned char *area) {
    const klv::Case exact = c.exact != 0 ? klv::Case::exact : klv::Case::any;
    const auto m = c.in.size() <= klv::kMaxInput
                       ? t.match(std::string_view(c.in.c_str(), c.in.size()), exact)
                       : t.match(c.in.c_str(), exact);
    const auto bytes = m.buffer();
    if (!bytes.empty()) std::memcpy(area, bytes.data(), bytes.size());
    return {klvfuzz::ResultOf(m.length(), m.error().code), m.column()};
}

constexpr std::array<Row, static_cast<std::size_t>(Engine::count) - 1> kRows = {{
    {Engine::scan, Ref::whole, Always,
     [](const Case &c, unsigned char *area) {
         Outcome o{0, kColFill};
         o.result = KLVScan(c.tem.c_str(), c.exact, area, &o.column, c.in.c_str());
         return o;
     }},
    {Engine::scan_buf, Ref::bounded, Always,
     [](const Case &c, unsigned char *area) {
         Outcome o{0, kColFill};
         o.result = KLVScanBuf(c.tem.c_str(), c.exact, area, c.bufsize(), &o.column, c.in.c_str());
         return o;
     }},
    {Engine::prog, Ref::bounded, Compiled,
     [](const Case &c, unsigned char *area) {
         Outcome o{0, kColFill};
         o.result = KLVScanProg(c.prog.data(), c.exact, area, c.bufsize(), &o.column, c.in.c_str());
         return o;
     }},
    {Engine::prog_checked, Ref::checked, Compiled,
     [](const Case &c, unsigned char *area) {
         Outcome o{0, kColFill};
         o.result =
             KLVScanProg(c.progChecked.data(), c.exact, area, c.bufsize(), &o.column, c.in.c_str());
         return o;
     }},
    {Engine::template_c, Ref::zeroed, MadeC,
     [](const Case &c, unsigned char *area) { return RunTemplate(*c.tmplC, c, area); }},
    {Engine::template_checked, Ref::zeroed_checked, MadeChecked,
     [](const Case &c, unsigned char *area) { return RunTemplate(*c.tmplChecked, c, area); }},
    {Engine::fixed_c, Ref::zeroed, InSet,
     [](const Case &c, unsigned char *area) {
         return c.fixed->c(c.in.c_str(), c.exact != 0, area);
     }},
    {Engine::fixed_checked, Ref::zeroed_checked, InSetChecked,
     [](const Case &c, unsigned char *area) {
         return c.fixed->checked(c.in.c_str(), c.exact != 0, area);
     }},
}};

// A buffer for a walk or an engine, as the walk `r` it is measured against
// says: its size and what it holds before the call.
Guarded Area(const RefSpec &r, const Case &c) {
    const std::size_t size =
        r.bounded ? static_cast<std::size_t>(c.bufsize()) + kMargin : kBigBuffer;
    return r.zeroed ? Guarded(size, 0) : Guarded(size, klvfuzz::kPattern);
}

// A walk of the text walker, as kRefs says.
struct Walked {
    Guarded area;
    Outcome out;
};

Walked Walk(const RefSpec &r, const Case &c) {
    Walked w{Area(r, c), {0, kColFill}};
    w.out.result = r.bounded ? klv::ScanTextBuf(c.tem.c_str(), c.exact, w.area.data(), c.bufsize(),
                                                &w.out.column, c.in.c_str(), r.checked)
                             : klv::ScanText(c.tem.c_str(), c.exact, w.area.data(), &w.out.column,
                                             c.in.c_str());
    return w;
}

// Prints `s` as a C string, cut after `most` characters.
void PrintText(const char *label, std::string_view s, std::size_t most = 400) {
    std::fprintf(stderr, "  %s (%zu characters) \"", label, s.size());
    for (const char ch : s.substr(0, most)) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\')
            std::fprintf(stderr, "\\%c", ch);
        else if (u >= 0x20 && u < 0x7f)
            std::fputc(ch, stderr);
        else
            std::fprintf(stderr, "\\x%02x", u);
    }
    std::fprintf(stderr, "\"%s\n", s.size() > most ? "..." : "");
}

void PrintBytes(const char *label, const unsigned char *p, std::size_t from, std::size_t to) {
    std::fprintf(stderr, "  %s at %zu:", label, from);
    for (std::size_t i = from; i < to; ++i) std::fprintf(stderr, " %02x", p[i]);
    std::fprintf(stderr, "\n");
}

[[noreturn]] void Disagree(const Row &row, const Case &c, const char *what, const Walked &ref,
                           const Outcome &got, const unsigned char *bytes, std::size_t size) {
    const char *name = NameOf(row.engine);
    std::fprintf(stderr, "fuzz_engines: %s disagrees with %s: %s\n", name, NameOf(Engine::walker),
                 what);
    PrintText("template", std::string_view(c.tem.c_str(), c.tem.size()));
    PrintText("input", std::string_view(c.in.c_str(), c.in.size()));
    std::fprintf(stderr, "  exact %d, layout %d\n", c.exact, c.layout);
    std::fprintf(stderr, "  walker: result %d, column %d; %s: result %d, column %d\n",
                 ref.out.result, ref.out.column, name, got.result, got.column);
    const auto *mine = ref.area.data();
    const std::size_t at =
        static_cast<std::size_t>(std::mismatch(mine, mine + size, bytes).first - mine);
    if (at < size) {
        const std::size_t from = at - std::min<std::size_t>(at, 8);
        const std::size_t to = std::min(size, at + 24);
        std::fprintf(stderr, "  first byte that differs: %zu\n", at);
        PrintBytes("walker", mine, from, to);
        PrintBytes(name, bytes, from, to);
    }
    klvfuzz::Expect(false, "every engine gives the text walker's result, column and bytes");
    std::abort();
}

// KLV_ENGINES_TALLY: what kinds of cases ran, printed at exit.
struct Tally {
    long cases = 0, longInputs = 0, refused = 0, atStart = 0;

    void Count(const Case &c, const std::optional<Walked> &checked) {
        ++cases;
        if (c.in.size() < 1000) return;
        ++longInputs;
        if (!checked) return;
        const Outcome &o = checked->out;
        if (o.result == KLV_RANGE || o.result == KLV_TRUNCATED) ++refused;
        if (o.result == -1 && o.column == 0) ++atStart;
    }
    ~Tally() {
        std::fprintf(stderr,
                     "fuzz_engines: %ld cases, %ld on inputs of 1000 characters or more; of "
                     "those, the checked walker refused a value on %ld and ended at column 0 on "
                     "%ld\n",
                     cases, longInputs, refused, atStart);
    }
};

const FixedEntry *PickFixed(uint16_t word) {
    const auto part = klvfuzz::FixedPart(word % klvfuzz::kFixedParts);
    if (part.empty()) return nullptr;
    return &part[(word / klvfuzz::kFixedParts) % part.size()];
}

std::vector<unsigned char> Program(const char *tem, int16_t options) {
    int32_t need = 0;
    if (KLVCompTemOpt(tem, options, nullptr, 0, &need, nullptr) != KLV_NOROOM) return {};
    std::vector<unsigned char> prog(static_cast<std::size_t>(need));
    if (KLVCompTemOpt(tem, options, prog.data(), need, nullptr, nullptr) < 0) return {};
    return prog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader rd(data, size);
    const uint8_t mode = rd.Byte();
    const FixedEntry *fixed = nullptr;
    std::string temText;
    switch ((mode >> 1) & 3) {
        case 0:
            temText = rd.Field(kMaxRawTem);
            break;
        case 3:
            fixed = PickFixed(static_cast<uint16_t>(rd.Word()));
            if (fixed != nullptr) temText = fixed->text;
            break;
        default:
            temText =
                klvfuzz::TemplateMaker<klvfuzz::Reader>(rd, kMaxMadeTem, (mode & 4) == 0).Make();
            break;
    }
    const std::string inText =
        (mode & 8) != 0 ? klvfuzz::MakeInput(rd, kMaxMadeIn) : std::string(rd.Field(kMaxRawIn));
    const CString tem(temText);
    const CString in(inText);

    Case c{tem, in, static_cast<int16_t>(mode & 1), KLVTemSize(tem.c_str()), {}, {}, fixed};
    // KLV_ENGINES_SHOW: each case and what every engine gave.
    static const bool show = std::getenv("KLV_ENGINES_SHOW") != nullptr;
    if (show) {
        PrintText("template", temText);
        PrintText("input", inText, 80);
        std::fprintf(stderr, "  exact %d, layout %d\n", c.exact, c.layout);
    }
    if (c.layout >= 0) {
        c.prog = Program(tem.c_str(), 0);
        c.progChecked = Program(tem.c_str(), KLV_CHECKED);
        klvfuzz::Expect(!c.prog.empty() && !c.progChecked.empty(),
                        "a template that has a layout compiles");
    }
    const auto madeC = Tem::Make(temText, klv::Rules::c);
    const auto madeChecked = Tem::Make(temText, klv::Rules::checked);
    klvfuzz::Expect(madeC.has_value() == (c.layout >= 0),
                    "klv::Template takes under the C rules what KLVCompTem takes");
    if (madeC) c.tmplC = &*madeC;
    if (madeChecked) c.tmplChecked = &*madeChecked;

    std::array<std::optional<Walked>, kRefs.size()> refs;
    for (const Row &row : kRows) {
        if (!row.applies(c)) continue;
        const auto r = static_cast<std::size_t>(row.ref);
        if (!refs[r]) refs[r] = Walk(kRefs[r], c);
        const Walked &ref = *refs[r];
        Guarded area = Area(kRefs[r], c);
        const Outcome got = row.run(c, area.data());
        if (show)
            std::fprintf(stderr, "  %-22s result %d, column %d\n", NameOf(row.engine), got.result,
                         got.column);
        if (!area.GuardsIntact())
            Disagree(row, c, "it wrote outside the buffer", ref, got, area.data(), area.size());
        if (got.result != ref.out.result)
            Disagree(row, c, "another result", ref, got, area.data(), area.size());
        if (got.column != ref.out.column)
            Disagree(row, c, "another column", ref, got, area.data(), area.size());
        if (!std::equal(area.data(), area.data() + area.size(), ref.area.data()))
            Disagree(row, c, "other bytes", ref, got, area.data(), area.size());
    }
    static const bool tallied = std::getenv("KLV_ENGINES_TALLY") != nullptr;
    if (tallied) {
        static Tally tally;
        tally.Count(c, refs[static_cast<std::size_t>(Ref::checked)]);
    }
    return 0;
}
