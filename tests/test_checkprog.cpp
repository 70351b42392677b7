// KLVCheckProg: every program the compiler writes is accepted with its
// layout size; a damaged or made-up one is refused with the code of its
// first fault, and one that is accepted matches inside its buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "klv/detail/program.hpp"
#include "klvlib.h"

namespace {

namespace kd = klv::detail;

using Program = std::vector<unsigned char>;

// Compiles in two passes: the first, with no area, learns the bytes needed, and the second fills a
// vector of exactly that size. What the second call returns, the layout size or a negative code,
// goes to *size, which a caller must check before relying on the program.
Program Compiled(const std::string &tem, int16_t options = 0, int16_t *size = nullptr) {
    int32_t need = 0;
    // With no area even a good template returns KLV_NOROOM, so the result says nothing useful here
    // and only need is kept.
    KLVCompTemOpt(tem.c_str(), options, nullptr, 0, &need, nullptr);
    Program p(static_cast<std::size_t>(need));
    const int16_t r = KLVCompTemOpt(tem.c_str(), options, p.data(), need, nullptr, nullptr);
    if (size != nullptr) *size = r;
    return p;
}

// Gives the checker the vector's full length; a case that wants another size must call
// KLVCheckProg itself.
int32_t Check(const Program &p) { return KLVCheckProg(p.data(), static_cast<int32_t>(p.size())); }

// Templates that reach every kind of item and record flag: plain and
// checked, flat and grouped, leading literals and groups of them, counted
// repetitions that keep to themselves and ones that do not, sets,
// abbreviations, steering, the "[" and "]" forms, counts with many digits,
// groups left open at the end, a template ended by "|" or "}".
const char *const kTemplates[] = {
    "",
    " ",
    "%d",
    " %d , %d ",
    "abc %8N %i %h %o %l %f %a %p %12q %6s %5t %4c %=",
    "%3+%d%2-%i%0N%.5d%007.3N%..",
    "%x%%%{% a",
    "X%d",
    " {+A|B} %d",
    " {+A %d|B %i|C}",
    "{*a|b}",
    "[a|%d]",
    "{3*%d|%8N}",
    "{3* K{/ey |word} | I %i | F %f | N %8N } %99= ",
    "{2*%i%3-%d}",
    "{2*%4-%d%4+}",
    "{4+%c|%3c}",
    "{0*a}{1+b}{65531#c}{7/d}",
    "{#a%d|b%i|c%8N}",
    "{/ab|cd|ef} %d",
    " {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ",
    "{*{+{#{/a}}}}",
    "{*a{+b",
    "{3*{2+%d|x}|y",
    "ab|cd",
    "ab}cd",
    "ab]cd",
    "%32767C",
    "{3*%5000C}",
    "%65535d%000000000000000000007N",
    "[a|b][c|d][e|f][g|h][i|j][k|l][m|n][o|p][q|r][s|t]",
};

// Every program the compiler writes, plain or checked, is accepted with
// its layout size, and so it is in a larger area; in an area a little
// short of it (its last record cut, by a byte or more) it is refused.
TEST(CheckProg, AcceptsEveryCompiledProgram) {
    for (const char *tem : kTemplates) {
        for (const int16_t options : {int16_t{0}, int16_t{KLV_CHECKED}}) {
            SCOPED_TRACE(::testing::Message() << "template \"" << tem << "\" options " << options);
            int16_t size = -1;
            Program p = Compiled(tem, options, &size);
            ASSERT_GE(size, 0);
            EXPECT_EQ(Check(p), size);
            // The four cuts take one byte, two bytes, all but one byte, and the whole of the last
            // record. The subtraction cannot wrap, since even the empty template compiles to a
            // header and at least one record.
            for (const uint32_t shorter : {1u, 2u, kd::kItemSize - 1, kd::kItemSize}) {
                const auto given = static_cast<int32_t>(p.size() - shorter);
                EXPECT_EQ(KLVCheckProg(p.data(), given), KLV_BADSIZE) << shorter << " short";
            }
            // The added bytes are not zero, so this also shows that the checker goes by the sizes
            // in the header and does not read the tail as records.
            p.resize(p.size() + 7, 0xA5);
            EXPECT_EQ(Check(p), size);
        }
    }
    // Nested as deep as a template may be.
    std::string deep(kd::kMaxGroupDepth, '[');
    deep += "%d" + std::string(kd::kMaxGroupDepth, ']');
    int16_t size = -1;
    // EXPECT_EQ takes its arguments by reference, so size is compared after Compiled has set it
    // and not as the -1 it starts with.
    EXPECT_EQ(Check(Compiled(deep, 0, &size)), size);
}

// Random templates, as the compiler tests make them: whatever the compiler
// accepts, the checker accepts with the same size.
TEST(CheckProg, AcceptsRandomCompiledPrograms) {
    // Braces, brackets and bars stand in the alphabet twice and "%" three times, so that groups
    // and conversions turn up often enough for many templates to be more than plain letters.
    static const std::string kAlphabet = "{{[[]]}}||%%%*+#/0123.AB x-=DINQSTCPFL";
    // The fixed seed gives the same templates on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string t(rng() % 40, ' ');
        for (char &c : t) c = kAlphabet[rng() % kAlphabet.size()];
        const int16_t options = (i & 1) != 0 ? KLV_CHECKED : 0;
        int32_t need = 0;
        // KLV_NOROOM means that the template itself is good and only the area is lacking. Any
        // other result is a refusal, which leaves no program to check.
        if (KLVCompTemOpt(t.c_str(), options, nullptr, 0, &need, nullptr) != KLV_NOROOM) continue;
        int16_t size = -1;
        const Program p = Compiled(t, options, &size);
        ASSERT_EQ(Check(p), size) << "template \"" << t << "\"";
    }
}

// Field writers on a program.
unsigned char *Rec(Program &p, uint32_t i) {
    // Records have a fixed size and follow the header directly, so record i is found by
    // arithmetic. The pointer leads into the vector and does not outlast a change of its length.
    return p.data() + kd::kHeaderSize + i * kd::kItemSize;
}
// Takes an int so that a case can store a negative count or offset: -4 is written as 65532, the
// same 16 bits, and reads back as -4 when taken as signed.
void Set16(unsigned char *at, int v) { kd::Put16(at, static_cast<uint16_t>(v)); }
void Set32(unsigned char *at, uint32_t v) { kd::Put32(at, v); }

// One case: tem is compiled, damage edits the good program in place, and the checker must then
// answer with code. The template is a std::string because some cases build theirs from repeated
// pieces.
struct Damage {
    const char *what;
    std::string tem;
    std::function<void(Program &)> damage;
    int32_t code;
    int32_t size = 0;  // the size given, when not 0: else the program's
};

// The index of the first record of kind `kind` (and code `code`, if not 0).
uint32_t Find(Program &p, char kind, char code = 0) {
    // The search ends only at a match, so a case may look only for a record that its template is
    // sure to produce.
    for (uint32_t i = 0;; ++i) {
        const unsigned char *r = Rec(p, i);
        if (r[kd::kItKind] == static_cast<unsigned char>(kind) &&
            (code == 0 || r[kd::kItCode] == static_cast<unsigned char>(code)))
            return i;
    }
}

// The checker reports the first fault it meets, so a case must keep other fields consistent with
// its change. That is why cases that change the item count rewrite the byte size too. Numbers are
// picked to just cross a limit: in "%d%32765C" the number takes 2 bytes, so the text ends at 2 +
// 32765 = 32767, while a width of 32767 would end at 32769. In "{003*%100C}" a count of 400 needs
// 400 * 100 = 40000 bytes, and its three digits are no more than the template had.
const std::vector<Damage> kDamages = {
    // The header.
    {"not a program", "%d", [](Program &p) { p[0] = 'X'; }, KLV_BADPROG},
    {"another format", "%d", [](Program &p) { p[4] = kd::kFormat + 1; }, KLV_BADPROG},
    {"shorter than a header", "%d", [](Program &) {}, KLV_BADPROG, 15},
    {"truncated: the records pass the size given", " %d %d", [](Program &) {}, KLV_BADSIZE,
     static_cast<int32_t>(kd::ProgramBytes(4))},
    {"byte size not that of the item count", "%d",
     [](Program &p) { Set32(p.data() + kd::kHdrBytes, kd::ProgramBytes(3)); }, KLV_BADSIZE},
    {"no items", "%d",
     [](Program &p) {
         // The byte size is set to the header alone, which agrees with a count of 0, so what is
         // refused is a program without even an end record.
         Set32(p.data() + kd::kHdrItems, 0);
         Set32(p.data() + kd::kHdrBytes, kd::kHeaderSize);
     },
     KLV_BADSIZE},
    {"item count past the size", "%d",
     [](Program &p) {
         // The byte size is computed from the same count, so the two fields stay in step and the
         // fault left is that the records pass the size given.
         Set32(p.data() + kd::kHdrItems, 0x10000000);
         Set32(p.data() + kd::kHdrBytes, kd::ProgramBytes(0x10000000));
     },
     KLV_BADSIZE},
    {"item count cut: a skip leads past the records", " {+a|b} %d",
     [](Program &p) {
         // Count and byte size are lowered together and so agree; what remains wrong is a skip in
         // the first four records that leads beyond them.
         Set32(p.data() + kd::kHdrItems, 4);
         Set32(p.data() + kd::kHdrBytes, kd::ProgramBytes(4));
     },
     KLV_BADJUMP},
    {"records go on past the end", "ab|cd",
     [](Program &p) {
         p.insert(p.end(), p.end() - kd::kItemSize, p.end());
         Set32(p.data() + kd::kHdrItems, 4);
         Set32(p.data() + kd::kHdrBytes, kd::ProgramBytes(4));
     },
     KLV_BADEND},
    {"layout size smaller than the records'", " %d %4N",
     [](Program &p) { Set16(p.data() + kd::kHdrLayout, 5); }, KLV_BADLAYOUT},
    // Kinds, codes and counts.
    {"a kind no item has", "a%d", [](Program &p) { Rec(p, 0)[kd::kItKind] = '['; }, KLV_BADITEM},
    {"a plain item with another code", "a%d", [](Program &p) { Rec(p, 0)[kd::kItCode] = 'b'; },
     KLV_BADITEM},
    {"a group of no kind", "{*a}", [](Program &p) { Rec(p, 0)[kd::kItCode] = '?'; }, KLV_BADITEM},
    {"a conversion code that is a digit", "%d", [](Program &p) { Rec(p, 0)[kd::kItCode] = '7'; },
     KLV_BADITEM},
    {"a negative width", "%00004N", [](Program &p) { Set16(Rec(p, 0) + kd::kItCount, -4); },
     KLV_BADITEM},
    {"a count on a literal", "ab", [](Program &p) { Set16(Rec(p, 0) + kd::kItCount, 2); },
     KLV_BADITEM},
    {"the end of a template that closed a group, then no end", "{*a",
     [](Program &p) {
         // Find gives the record where the end of the template closes the group left open. The one
         // after it is the program's own end, and turning that into a closing brace leaves the
         // program with none.
         unsigned char *last = Rec(p, Find(p, '\0') + 1);
         last[kd::kItKind] = '}';
         last[kd::kItCode] = '}';
     },
     KLV_BADITEM},
    // Offsets.
    {"a value offset past the buffer", " %d %4N",
     [](Program &p) { Set16(Rec(p, Find(p, '%', 'N')) + kd::kItOffset, 4); }, KLV_BADOFFSET},
    {"a value offset below 0", "%d", [](Program &p) { Set16(Rec(p, 0) + kd::kItOffset, -2); },
     KLV_BADOFFSET},
    {"repetitions that leave the offsets", "{003*%100C}",
     [](Program &p) { Set16(Rec(p, 0) + kd::kItCount, 400); }, KLV_BADOFFSET},
    {"a width that runs past 32767", "%d%32765C",
     [](Program &p) { Set16(Rec(p, 1) + kd::kItCount, 32767); }, KLV_BADOFFSET},
    // Jumps.
    {"a skip out of the program", " %d %d",
     [](Program &p) { Set32(Rec(p, 0) + kd::kItEnd, 0x01000000); }, KLV_BADJUMP},
    {"a skip to the middle of its sub-template", " %d %d",
     [](Program &p) { Set32(Rec(p, 0) + kd::kItEnd, 2); }, KLV_BADJUMP},
    {"a skip past its sub-template's end", "{+ab|c}d",
     [](Program &p) { Set32(Rec(p, 1) + kd::kItEnd, 3); }, KLV_BADJUMP},
    {"a skip into a nested group", "a{*b}c", [](Program &p) { Set32(Rec(p, 0) + kd::kItEnd, 2); },
     KLV_BADJUMP},
    {"an end with a skip", "ab", [](Program &p) { Set32(Rec(p, 2) + kd::kItEnd, 1); }, KLV_BADJUMP},
    {"an item with no skip", "ab", [](Program &p) { Set32(Rec(p, 0) + kd::kItEnd, 0); },
     KLV_BADJUMP},
    // Depths.
    {"a depth not the groups open", "{*a}", [](Program &p) { Rec(p, 1)[kd::kItDepth] = 0; },
     KLV_BADDEPTH},
    {"a depth above the groups open", "a{*b}", [](Program &p) { Rec(p, 0)[kd::kItDepth] = 1; },
     KLV_BADDEPTH},
    {"groups nested past 64",
     std::string(kd::kMaxGroupDepth, '[') + "a" + std::string(kd::kMaxGroupDepth, ']'),
     [](Program &p) {
         // Records 0 to 63 open the 64 groups, so record 64 is the letter a. Made into a group, it
         // opens a 65th level.
         unsigned char *r = Rec(p, kd::kMaxGroupDepth);
         r[kd::kItKind] = '{';
         r[kd::kItCode] = '*';
     },
     KLV_BADDEPTH},
    // Work.
    {"work that runs back", " %d ", [](Program &p) { Set32(Rec(p, 2) + kd::kItWork, 0); },
     KLV_BADWORK},
    {"a literal that costs 2", "ab", [](Program &p) { Set32(Rec(p, 1) + kd::kItWork, 2); },
     KLV_BADWORK},
    {"a count read with fewer digits than it has", "%1000C",
     [](Program &p) { Set32(Rec(p, 1) + kd::kItWork, 4); }, KLV_BADWORK},
    // Flags.
    {"no group, said to be flat", " {+a|b}", [](Program &p) { p[kd::kHdrFlags] |= kd::kFlat; },
     KLV_BADFLAGS},
    {"a flat program said to have groups", " %d",
     [](Program &p) { p[kd::kHdrFlags] &= ~kd::kFlat; }, KLV_BADFLAGS},
    {"unlimited where the work limit can strike",
     [] {
         // Each pair takes up to 32767 characters and then steps back over them, so the offsets
         // stay within the layout while the widths add up to 40 * 32767 = 1310680. The lambda is
         // called on the spot to build the string.
         std::string t;
         for (int i = 0; i < 40; ++i) t += "%32767C%32767-";
         return t;
     }(),
     [](Program &p) { p[kd::kHdrFlags] |= kd::kUnlimited; }, KLV_BADFLAGS},
    {"a leading literal where a conversion leads", " %d a",
     [](Program &p) { p[kd::kHdrFlags] |= kd::kLead; }, KLV_BADFLAGS},
    {"a leading group where one alternative is no literal", "{+a|%d}",
     [](Program &p) { p[kd::kHdrFlags] |= kd::kLeadGroup; }, KLV_BADFLAGS},
    {"an unknown header flag", "%d", [](Program &p) { p[kd::kHdrFlags] |= 0x80; }, KLV_BADFLAGS},
    {"the kept flag turned, where a repetition writes outside itself", "{2*%4-%d%4+}",
     [](Program &p) { Rec(p, 0)[kd::kItFlags] ^= kd::kKept; }, KLV_BADFLAGS},
    {"the kept flag turned, where every repetition keeps to itself", "{3*%d|%8N}",
     [](Program &p) { Rec(p, 0)[kd::kItFlags] ^= kd::kKept; }, KLV_BADFLAGS},
    {"unlimited taken from a program that earns it", "%d",
     [](Program &p) { p[kd::kHdrFlags] &= ~kd::kUnlimited; }, KLV_BADFLAGS},
    {"kept on a group that is not counted", "{*%d}",
     [](Program &p) { Rec(p, 0)[kd::kItFlags] = kd::kKept; }, KLV_BADFLAGS},
    {"a flag on a conversion", "%d", [](Program &p) { Rec(p, 0)[kd::kItFlags] = 1; }, KLV_BADFLAGS},
};

TEST(CheckProg, RefusesEachDamageWithItsCode) {
    for (const Damage &d : kDamages) {
        SCOPED_TRACE(::testing::Message() << d.what << ": \"" << d.tem << "\"");
        int16_t size = -1;
        Program p = Compiled(d.tem, 0, &size);
        ASSERT_GE(size, 0);
        // The undamaged program has to pass first, so that the refusal below can be put down to
        // the damage.
        ASSERT_EQ(Check(p), size);
        d.damage(p);
        // Worked out after the damage, because a case may change the program's length.
        const int32_t given = d.size != 0 ? d.size : static_cast<int32_t>(p.size());
        EXPECT_EQ(KLVCheckProg(p.data(), given), d.code);
    }
    // A null pointer is refused whatever size comes with it, and a negative size gives the same
    // code as one shorter than a header.
    EXPECT_EQ(KLVCheckProg(nullptr, 100), KLV_BADPROG);
    EXPECT_EQ(KLVCheckProg("KLVP", -1), KLV_BADPROG);
}

// Every one-byte change of some programs: refused, or accepted and then
// matched inside a value buffer of the size accepted, which the sanitizer
// build watches; the match fills no byte outside it.
TEST(CheckProg, AcceptedDamageMatchesInsideItsBuffer) {
    const char *const tems[] = {" {3* K{/ey |word} | I %i | F %f | N %8N } %99= ", "{2*%i%3-%d}",
                                " %d , %4N %f", "{#a%d|b%i|c%8N}{/ab|cd}"};
    // The numbers lie at the edges of signed and unsigned bytes, and the characters are ones that
    // records use as kinds and codes, so a changed byte can turn one valid kind into another.
    const unsigned char values[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFF, '|', '}', '{', '%'};
    for (const char *tem : tems) {
        const Program good = Compiled(tem);
        for (std::size_t at = 0; at < good.size(); ++at) {
            for (const unsigned char v : values) {
                // Starts again from the good program, so changes do not pile up. Where v equals
                // the byte already there, the program is unchanged and is simply matched.
                Program p = good;
                p[at] = v;
                const int32_t size = Check(p);
                if (size < 0) continue;
                SCOPED_TRACE(::testing::Message()
                             << tem << ": byte " << at << " set to " << int(v));
                // The size is narrowed to int16_t for the match below, so it must first be known
                // to lie within the largest offset.
                ASSERT_LE(size, kd::kMaxOffset);
                // The 16 bytes past the accepted size are a guard area, and they also keep the
                // buffer from being empty when the size is 0.
                std::vector<unsigned char> buf(static_cast<std::size_t>(size) + 16, 0xA5);
                int16_t col = 0;
                // The matcher is told the accepted size without the guard bytes. Its result is not
                // looked at, since a changed program may match or not; only where it writes
                // matters.
                KLVScanProg(p.data(), 0, buf.data(), static_cast<int16_t>(size), &col,
                            " Key I 5 F 2 a3 b4 cdef");
                for (std::size_t i = static_cast<std::size_t>(size); i < buf.size(); ++i)
                    ASSERT_EQ(buf[i], 0xA5) << "written past the layout at " << i;
            }
        }
    }
}

}  // namespace
