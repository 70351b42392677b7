// fuzz_engines_gen.cpp - writes the compile-time set of fuzz_engines: C++
// sources that instantiate klv::Fixed on some 200 templates, under both
// rules, in kFixedParts parts (translation units of their own, so that the
// build of the set runs in parallel).  Run at build time:
//   fuzz_engines_gen OUTDIR
// writes OUTDIR/engines_set_<part>.cpp and OUTDIR/engines_set.cpp.
//
// The set is deterministic: a fixed list that covers every conversion
// code, both cases, every group kind, the long counts a literal can hold
// and values refused over and over, then templates drawn from the grammar
// of fuzz_make.h with a seeded generator, half without groups (the code
// made for the template while the program compiles) and half with them
// (the compiled program).  The drawn templates are those that klv::Fixed
// takes under both rules (the checker that refuses a literal at compile
// time, run here); a listed one that only the C rules take ("%ld", a dead
// alternative) runs under those alone.  None is kept whose layout has so
// many fields that listing them at compile time would slow the build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_engines.h"
#include "fuzz_make.h"
#include "klv/detail/check.hpp"
#include "klv/detail/engines.hpp"
#include "klv/detail/fields.hpp"
#include "klv/detail/program.hpp"

namespace {

namespace kd = klv::detail;

constexpr uint64_t kSeed = 0x4b4c5650454e4731;  // any fixed value
constexpr std::size_t kFlatWanted = 100;
constexpr std::size_t kGroupsWanted = 110;
constexpr std::size_t kMaxText = 110;    // characters of a drawn template
constexpr std::size_t kMaxFields = 400;  // fields of a layout

// Every code in both cases, the escapes, every group kind, counted and
// nested groups, long counts, prefix ends, and sets deep enough to reach
// the work limit.
constexpr std::string_view kFixedList[] = {
    " %d ",
    " %i , %i ",
    "%a",
    "%A %A",
    "%c%3C%0+%1C",
    "%d%D",
    "%i%I",
    "%h%H",
    "%o%O",
    "%l%L",
    "%f%F",
    "%n%8N%1n",
    "%2q%8Q",
    "%2s|",
    "%80S",
    "%2t%12T",
    "%p%P",
    "%P , %P",
    "%7=%99=",
    "%3+%D%2-%D",
    "%ld",
    "%%%|%{%}%[%]% %,",
    "A\tB",
    "x %d|",
    "%16000C",
    "%32766+%A",
    "%30000+%d",
    "%1000.3d %2.5f",
    "{*A|B|C}",
    "{+A|B|%d}",
    "{#A|B|C}",
    "{/ABC}",
    " M{/OVE} %i , %i ",
    "[ %d ]",
    "{3* K{/ey |word} | I %i | F %f | N %8N } %99= ",
    "{#  K{/ey |word} | I %i | F %f | N %8N } %99= ",
    " {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ",
    " %d {63* , %d } ",
    "{2+%d,}",
    "{4*{#A|B}}",
    "{12*%d }",
    "%8+{3*A|%6-%5=B}",
    "%8+{3*{+A|%6-%5=B}}",
    "%4+{3*B|%2+%4-%5=%C%C%C%3-B}",
    "{100* %i}",
    "{#A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}",
    "{*{*{*{*A}}}}",
    "[[[[[[[[A]]]]]]]]",
    "{+{/AB}|{/CD}}",
    "{#{+A|B}|{*C|D}|{/EF}}",
    "{#{#{#{#{#{#B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|"
    "I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P}Q|B|C|D|E|"
    "F|G|H|I|J|K|L|M|N|O|P}",
    "{#{#{#B|C|D}Q|B|C|D}Q|B|C|D}",
    "{/A|B}",
    "A}B",
    "{+A}|B",
    // Values refused over and over on long runs of digits (long enough for
    // the work limit, short enough for the fields a layout may list here).
    "{190*%DX|7}",
    "{130+%2SX|7}",
    "{#%D|%I|%H|%O|%L|%F|%2S|%1N|%3T|%2Q|%=}",
    "{#%2-%2S || |}{86*|%2-%2-%2-%2S || }",  // the C rules only (dead alternatives)
    "{#%2-%2S |X}{86*%2-%2-%2-%2S |Y}",      // the same shape under both rules
    "{#{#{#{#%D|%=|%I|%2S}%D|%=|%H|%2S}%D|%=|%L|%2S}%D|%=|%F|%2S}",
};

// A seeded stream of bytes (splitmix64), never 0 where the grammar must go
// on: a 0 ends what is being drawn, so it comes rarely, as any byte does.
class Seeded {
  public:
    explicit Seeded(uint64_t seed) : state_(seed) {}
    uint8_t Byte() {
        if (left_ == 0) {
            word_ = Next();
            left_ = 8;
        }
        --left_;
        const auto b = static_cast<uint8_t>(word_);
        word_ >>= 8;
        return b;
    }

  private:
    uint64_t Next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    uint64_t state_;
    uint64_t word_ = 0;
    int left_ = 0;
};

enum class Shape { refused, flat, groups };

// Whether klv::Fixed takes `text` under the C rules, and which engine it
// runs on; `checked` tells whether the checked rules take it too (they
// refuse all that the C rules refuse, and more).
Shape ShapeOf(std::string_view text, bool *checked = nullptr) {
    const std::string s(text);
    if (s.empty()) return Shape::refused;
    const kd::LiteralCheck check = kd::CheckLiteral(s.c_str(), s.size() + 1, false);
    if (check.fault.code != klv::Errc::none) return Shape::refused;
    const bool strict =
        kd::CheckLiteral(s.c_str(), s.size() + 1, true).fault.code == klv::Errc::none;
    if (checked != nullptr) *checked = strict;
    std::vector<unsigned char> prog(check.need);
    kd::Compile(s.c_str(), prog.data(), prog.size());
    if (kd::FieldCount(prog.data()) > kMaxFields) return Shape::refused;
    // Code made for the template, or its compiled program (see RunFixed).
    return kd::Unrollable(prog.data()) ? Shape::flat : Shape::groups;
}

// `text` as a C++ string literal.
std::string Quoted(std::string_view text) {
    std::string q = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (c == '\t') {
            q += "\\t";
        } else {
            q += c;
        }
    }
    return q + '"';
}

bool Write(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_engines_gen OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    std::vector<std::string> set;
    std::set<std::string> seen, cOnly;  // cOnly: the checked rules refuse them
    for (const std::string_view t : kFixedList) {
        bool checked = false;
        if (ShapeOf(t, &checked) == Shape::refused) {
            std::fprintf(stderr, "fuzz_engines_gen: klv::Fixed refuses \"%.*s\"\n",
                         static_cast<int>(t.size()), t.data());
            return 1;
        }
        set.emplace_back(t);
        seen.emplace(t);
        if (!checked) cOnly.emplace(t);
    }
    Seeded src(kSeed);
    std::size_t flat = 0, groups = 0;  // drawn ones
    for (int tries = 0; tries < 200000 && (flat < kFlatWanted || groups < kGroupsWanted); ++tries) {
        klvfuzz::TemplateMaker<Seeded> maker(src, 4 + src.Byte() % kMaxText, false);
        std::string t = maker.Make();
        if (t.size() > kMaxText || seen.count(t) != 0) continue;
        bool checked = false;
        const Shape shape = ShapeOf(t, &checked);
        if (!checked) continue;  // drawn ones run under both rules
        std::size_t &have = shape == Shape::flat ? flat : groups;
        const std::size_t wanted = shape == Shape::flat ? kFlatWanted : kGroupsWanted;
        if (shape == Shape::refused || have >= wanted) continue;
        ++have;
        seen.insert(t);
        set.push_back(std::move(t));
    }

    const std::string head =
        "// Written by fuzz_engines_gen at build time: part of the compile-time set of\n"
        "// fuzz_engines.\n"
        "#include \"fuzz_engines.h\"\n\n"
        "namespace klvfuzz {\n\n";
    const std::size_t parts = klvfuzz::kFixedParts;
    std::string index = head;
    for (std::size_t p = 0; p < parts; ++p) {
        std::string src_text = head + "namespace {\nconstexpr FixedEntry kPart[] = {\n";
        for (std::size_t i = p; i < set.size(); i += parts) {
            const std::string q = Quoted(set[i]);
            const std::string checked = cOnly.count(set[i]) != 0
                                            ? std::string("nullptr")
                                            : "&RunFixed<" + q + ", klv::Rules::checked>";
            src_text += "    {" + q + ", &RunFixed<" + q + ", klv::Rules::c>, " + checked + "},\n";
        }
        src_text += "};\n}  // namespace\n\nstd::span<const FixedEntry> FixedPart" +
                    std::to_string(p) + "() { return kPart; }\n\n}  // namespace klvfuzz\n";
        if (!Write(dir + "/engines_set_" + std::to_string(p) + ".cpp", src_text)) {
            std::fprintf(stderr, "fuzz_engines_gen: cannot write into %s\n", dir.c_str());
            return 1;
        }
        index += "std::span<const FixedEntry> FixedPart" + std::to_string(p) + "();\n";
    }
    index += "\nstd::span<const FixedEntry> FixedPart(int part) {\n    switch (part) {\n";
    for (std::size_t p = 0; p < parts; ++p)
        index += "        case " + std::to_string(p) + ":\n            return FixedPart" +
                 std::to_string(p) + "();\n";
    index += "        default:\n            return {};\n    }\n}\n\n}  // namespace klvfuzz\n";
    if (!Write(dir + "/engines_set.cpp", index)) {
        std::fprintf(stderr, "fuzz_engines_gen: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("fuzz_engines_gen: %zu templates (%zu listed, %zu drawn) in %zu parts\n",
                set.size(), std::size(kFixedList), flat + groups, parts);
    return 0;
}
