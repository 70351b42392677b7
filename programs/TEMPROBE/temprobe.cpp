// TEMPROBE: tries templates by hand.
//
// The user picks one of seven built-in templates, or types one, then types
// input lines.  Each line is matched against the template; a failure is
// marked with a caret line under the furthest column reached, a match dumps
// the first 128 bytes of the value buffer.  An input line beginning with
// "!" goes back to the list; end of input at the number prompt ends the
// program with "Exiting", at the other prompts it goes back to the list.
//
// Choices of this program:
// - Lines are read into Buffer (128 bytes) and UserTem (256 bytes): a line
//   longer than the 127 or 255 characters that fit is refused whole with a
//   line that says so, never matched in part, and asked for again (at the
//   number and template prompts, by showing the list again); so is a line
//   that holds a NUL byte, which would end its text early.  The line end
//   ("\n", or "\r\n") is not kept.
// - Arguments other than those of the usage are refused with the usage on
//   standard error and the exit status 2; no session starts.
// - Whether a number was read at the number prompt is told by the column
//   that the match of " %d " reports: the conversion starts after the
//   leading blanks, and only when it reads a number does the next item
//   start further on.  So "3x" still selects template 3, and "x", "-1" and
//   an empty line select nothing; the slot of a failed conversion is never
//   looked at.  A number of more than four digits, leading zeros aside, is
//   not offered, whatever its 16 bits hold: 65537 does not select 1.
// - A typed template whose values do not fit the 1000-byte value buffer,
//   or cannot be laid out at all, is refused with one line saying so, and
//   the list is shown again.  Every match goes through the bounded matcher,
//   so nothing is ever written outside Values.
// - When standard output is a terminal and the locale's character set is
//   UTF-8, the dump's character column shows the bytes 128 to 255 (249,
//   which stands for bytes below 32, included) as the glyphs of the classic
//   PC code page 437, encoded in UTF-8.  Piped or redirected output keeps
//   the raw bytes.
// - With --trace, every line matched is followed by the steps of its match
//   (KLVTrace, a line each): the first 256 of a longer one, then how many
//   more there were, and a strike of the work limit always last.
// - When standard output cannot be written, or standard input cannot be
//   read, the program says so on standard error, reads nothing more and
//   exits with status 1; otherwise the exit status is 0.
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "klvlib.h"
#include "klvlib.hpp"

namespace {

constexpr klvprog::About kAbout = {
    "TEMPROBE", "tries templates by hand",
    "Usage: TEMPROBE [--explain] [--trace]\n"
    "       TEMPROBE --layout TEMPLATE\n"
    "       TEMPROBE --lint TEMPLATE\n"
    "       TEMPROBE --help | --version\n"
    "\n"
    "TEMPROBE offers seven templates, and number 0 to type one of your own.\n"
    "Each line typed then is matched against the chosen template: after a\n"
    "match TEMPROBE shows the first 128 bytes of the value buffer, after a\n"
    "failure it marks the column where matching stopped.  A line that begins\n"
    "with \"!\" goes back to the list; the end of input (Ctrl-D) ends the\n"
    "program.  A line holds at most 127 characters, a typed template 255;\n"
    "a longer one is refused.\n"
    "\n"
    "With --explain, a failure also says what the template would have taken\n"
    "at that column.\n"
    "\n"
    "With --trace, every line matched is followed by the steps of its match,\n"
    "one a line, indented by group: each item, group, repetition, alternative,\n"
    "member and part tried, the input column where it began and what it took,\n"
    "and where the work limit struck.\n"
    "\n"
    "With --layout, TEMPROBE prints where each value of TEMPLATE lies in the\n"
    "value buffer, one field a line, and reads nothing.\n"
    "\n"
    "With --lint, TEMPROBE prints, with their columns, the keywords of TEMPLATE\n"
    "that collide, its alternatives that are never taken and the scanf length\n"
    "modifiers in it (\"%hd\"), and reads nothing; the exit status is 1 when\n"
    "it finds any.\n"};

constexpr int16_t MaxTemp = 7;

constexpr std::array<const char *, MaxTemp + 1> Template = {
    " (Enter your own template) ",
    " [a%A|d%D|i%I|h%H|l%L|n%8N|o%O|%8Q|s%8S|t%12T] %99= ",
    " %F ",
    " %P ",
    " {3* K{/ey |word} | I %i | F %f | N %8N } %99= ",
    " {3+ K{/ey |word} | I %i | F %f | N %8N } %99= ",
    " {#  K{/ey |word} | I %i | F %f | N %8N } %99= ",
    " {# /A{/sw} | /B{/sw}=%D | /C{/sw}=%4Q } %P , %P [ ,%P ] ; ",
};

constexpr char kNumberTem[] = " %d ";
// A number of at most this many digits, leading zeros aside, is held in 16
// bits without wrapping.
constexpr int kMaxNumberDigits = 4;

constexpr int16_t kValuesSize = 1000;
constexpr int kDumpRows = 16;
constexpr int kRowBytes = 8;
constexpr unsigned char kFillByte = 'o';      // shows every byte the match left alone
constexpr unsigned char kControlGlyph = 249;  // stands for bytes below 32

// The glyphs of code page 437 for the bytes 128 to 255.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The digits of the number that starts at `text`, leading zeros aside.
int SignificantDigits(const char *text) {
    while (*text == '0') ++text;
    int n = 0;
    while (text[n] >= '0' && text[n] <= '9') ++n;
    return n;
}

// Shows the list and reads a template number into k: the number, or -1
// when the line holds none that is offered.  Gives the status of the read.
klvprog::LineStatus AskNumber(klvprog::Console &con, std::array<char, 128> &Buffer,
                              std::array<unsigned char, kValuesSize> &Values, int16_t &k) {
    std::fputs("The available template values are:\n", stdout);
    for (int16_t i = 0; i <= MaxTemp; ++i)
        std::printf("  %u:  %s\n", static_cast<unsigned>(i), Template[static_cast<size_t>(i)]);
    const klvprog::LineStatus got = con.Ask("\nEnter required template number: ", Buffer);
    k = -1;
    if (got != klvprog::LineStatus::kLine) return got;

    int16_t col = 0;
    KLVScanBuf(kNumberTem, 0, Values.data(), kValuesSize, &col, Buffer.data());
    const int16_t start = KLVScanSpc(Buffer.data());
    const bool numberRead = col > start;
    k = static_cast<int16_t>(Values[0] | (Values[1] << 8));
    if (!numberRead || SignificantDigits(Buffer.data() + start) > kMaxNumberDigits || k < 0 ||
        k > MaxTemp)
        k = -1;
    return got;
}

// Writes one character of the dump's character column.
void PutDumpChar(unsigned char c, bool glyphs) {
    if (c < 32) c = kControlGlyph;
    if (!glyphs || c < 128) {
        std::putchar(c);
        return;
    }
    const char16_t u = kCp437High[c - 128u];
    if (u < 0x800) {
        std::putchar(0xC0 | (u >> 6));
        std::putchar(0x80 | (u & 0x3F));
    } else {
        std::putchar(0xE0 | (u >> 12));
        std::putchar(0x80 | ((u >> 6) & 0x3F));
        std::putchar(0x80 | (u & 0x3F));
    }
}

void Dump(const std::array<unsigned char, kValuesSize> &Values, bool glyphs) {
    const uint32_t bits =
        static_cast<uint32_t>(Values[0]) | (static_cast<uint32_t>(Values[1]) << 8) |
        (static_cast<uint32_t>(Values[2]) << 16) | (static_cast<uint32_t>(Values[3]) << 24);
    std::printf("Returned values:  (%12G)\n", static_cast<double>(std::bit_cast<float>(bits)));
    for (int i = 0; i < kDumpRows; ++i) {
        const unsigned char *row = Values.data() + i * kRowBytes;
        std::fputs("  ", stdout);
        for (int j = 0; j < kRowBytes; j += 2)
            std::printf("  %4u%4u", static_cast<unsigned>(row[j]),
                        static_cast<unsigned>(row[j + 1]));
        std::fputs("    |", stdout);
        for (int j = 0; j < kRowBytes; ++j) PutDumpChar(row[j], glyphs);
        std::fputs("|\n", stdout);
    }
}

// Code page 437 glyphs only on a terminal whose locale speaks UTF-8.
bool UseGlyphs() {
    if (isatty(STDOUT_FILENO) == 0) return false;
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// ------------------------------------------------------------------ --layout

constexpr std::string_view kKindNames[] = {"value", "choice", "counter", "set", "abbreviation"};

// The item that makes a field: "%8N", "%99=", "{3*", "{/".
std::string_view ItemText(const klv::Field &f, std::array<char, 16> &out) {
    const bool group = f.kind != klv::Kind::value;
    int n = 0;
    if (f.width != 1)
        n = std::snprintf(out.data(), out.size(), "%c%d%c", group ? '{' : '%', f.width, f.code);
    else
        n = std::snprintf(out.data(), out.size(), "%c%c", group ? '{' : '%', f.code);
    return {out.data(), static_cast<std::size_t>(n)};
}

// Any template of up to 1023 characters, whatever its layout (a layout is
// at most 32767 bytes); no value buffer is made for it.
using LayoutTemplate = klv::BasicTemplate<1024, 32767>;

// Prints the layout of `tem`, a field a line: its bytes, size, the item
// that makes it, its kind, and where it stands (the field of the group
// around it, its alternative, member or part there, and its repetition).
int PrintLayout(const char *tem) {
    // The layout the C library gives: every template it takes is shown.
    const auto t = LayoutTemplate::Make(tem, klv::Rules::c);
    if (!t) {
        std::printf("Template refused: %s at column %d\n", t.error().message().data(),
                    t.error().column);
        return 1;
    }
    std::printf("Template \"%s\": %d bytes\n", tem, t->size());
    std::puts("field  bytes      size  item   kind          group  alt  rep");
    int i = 0;
    t->for_each_field([&i](const klv::Field &f) {
        std::array<char, 16> bytes{}, item{}, group{}, alt{}, rep{};
        if (f.size > 1)
            std::snprintf(bytes.data(), bytes.size(), "%d-%d", f.offset, f.offset + f.size - 1);
        else
            std::snprintf(bytes.data(), bytes.size(), "%d", f.offset);
        std::snprintf(group.data(), group.size(), f.parent >= 0 ? "%d" : "-", f.parent);
        std::snprintf(alt.data(), alt.size(), f.branch > 0 ? "%d" : "-", f.branch);
        std::snprintf(rep.data(), rep.size(), f.repetition > 0 ? "%d" : "-", f.repetition);
        const std::string_view kind = kKindNames[static_cast<std::size_t>(f.kind)];
        const std::string_view what = ItemText(f, item);
        std::printf("%5d  %-11s%4d  %-6.*s %-13.*s %5s  %3s  %3s\n", i++, bytes.data(), f.size,
                    static_cast<int>(what.size()), what.data(), static_cast<int>(kind.size()),
                    kind.data(), group.data(), alt.data(), rep.data());
    });
    return 0;
}

// What in a template is likely a slip, a finding a line; 1 when there is
// any, 0 when there is none.
int PrintLint(const char *tem) {
    std::array<KLV_Lint_Str, KLV_LINT_MAX> found{};
    const int16_t n = KLVLintTem(tem, found.data(), static_cast<int16_t>(found.size()));
    if (n == 0) {
        std::puts("No findings");
        return 0;
    }
    std::array<char, 256> line{};
    for (int16_t i = 0; i < n && i < KLV_LINT_MAX; ++i) {
        const KLV_Lint_Str &f = found[static_cast<std::size_t>(i)];
        KLVLintText(tem, &f, line.data(), static_cast<int16_t>(line.size()));
        std::printf("Column %d: %s\n", f.TemCol, line.data());
    }
    if (n > KLV_LINT_MAX) std::printf("and %d more\n", n - KLV_LINT_MAX);
    return 1;
}

// After a failure: what the template would have taken where it stopped,
// on a line under the caret line.
void Explain(const char *tem, std::array<unsigned char, kValuesSize> &Values, const char *in) {
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things{};
    int16_t col = 0;
    const int16_t n = KLVExplain(tem, 0, Values.data(), kValuesSize, things.data(),
                                 static_cast<int16_t>(things.size()), &col, in);
    if (n < 0) return;
    std::array<char, 256> line{};
    KLVExplainText(tem, things.data(), n, line.data(), static_cast<int16_t>(line.size()));
    std::printf("Why:            %s\n", line.data());
}

// Steps that --trace shows of one match; of a longer match, the first ones.
constexpr int32_t kTraceSteps = 256;

// After a match or a failure: the steps of the match, a line each under
// "Trace:"; a strike of the work limit is shown last, also when steps were
// left out before it.
void PrintTrace(const char *tem, std::array<unsigned char, kValuesSize> &Values, const char *in) {
    std::array<KLV_Step_Str, kTraceSteps> steps{};
    int16_t col = 0;
    const int32_t n =
        KLVTrace(tem, 0, Values.data(), kValuesSize, steps.data(), kTraceSteps, &col, in);
    if (n < 0) return;
    const int32_t kept = std::min(n, kTraceSteps);
    const bool struck = kept > 0 && steps[static_cast<size_t>(kept - 1)].Kind == KLV_STEP_WORK;
    const int32_t shown = n > kTraceSteps && struck ? kept - 1 : kept;
    std::array<char, 256> line{};
    const auto put = [&](const KLV_Step_Str &step) {
        KLVTraceText(tem, in, &step, line.data(), static_cast<int16_t>(line.size()));
        std::printf("  %s\n", line.data());
    };
    std::puts("Trace:");
    for (int32_t i = 0; i < shown; ++i) put(steps[static_cast<size_t>(i)]);
    if (n > kTraceSteps) std::printf("  ... %d more steps\n", n - shown - (struck ? 1 : 0));
    if (shown < kept) put(steps[static_cast<size_t>(kept - 1)]);
}

}  // namespace

int main(int argc, char **argv) {
    klvprog::Console con("TEMPROBE");
    if (klvprog::ShowAbout(argc, argv, kAbout)) return con.Finish(0);
    if (const char *extra = klvprog::AfterAbout(argc, argv))
        return con.Finish(klvprog::RefuseArguments(kAbout, "unexpected argument", extra));
    const bool layout = argc > 1 && std::strcmp(argv[1], "--layout") == 0;
    const bool lint = argc > 1 && std::strcmp(argv[1], "--lint") == 0;
    if (layout && argc == 3) return con.Finish(PrintLayout(argv[2]));
    if (lint && argc == 3) return con.Finish(PrintLint(argv[2]));
    if ((layout || lint) && argc == 2)
        return con.Finish(klvprog::RefuseArguments(kAbout, "a template must follow", argv[1]));
    // After a --layout or --lint TEMPLATE, the argument that follows is not
    // taken.
    if (layout || lint)
        return con.Finish(klvprog::RefuseArguments(kAbout, "unexpected argument", argv[3]));
    // Else --explain and --trace, each once, in either order: the first
    // argument that is not one of them is refused.
    bool explain = false;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (!explain && std::strcmp(argv[i], "--explain") == 0)
            explain = true;
        else if (!trace && std::strcmp(argv[i], "--trace") == 0)
            trace = true;
        else
            return con.Finish(klvprog::RefuseArguments(kAbout, "unexpected argument", argv[i]));
    }
    std::array<char, 128> Buffer{};
    std::array<char, 256> UserTem{};
    std::array<unsigned char, kValuesSize> Values{};
    const bool glyphs = UseGlyphs();

    using klvprog::LineStatus;
    int16_t k = 0;
    for (;;) {
        const LineStatus got = AskNumber(con, Buffer, Values, k);
        if (got == LineStatus::kEnd || got == LineStatus::kError) break;
        if (k < 0) continue;
        const char *TemPtr = Template[static_cast<size_t>(k)];
        if (k == 0) {
            const LineStatus typed = con.Ask("Template: ", UserTem);
            if (con.Failed()) break;
            if (typed != LineStatus::kLine) continue;
            const int16_t size = KLVTemSize(UserTem.data());
            if (size < 0) {
                std::puts("Template refused: its values cannot be laid out");
                continue;
            }
            if (size > kValuesSize) {
                std::puts("Template refused: its values need more than 1000 bytes");
                continue;
            }
            TemPtr = UserTem.data();
        }
        for (;;) {
            std::printf("Template: %s\n", TemPtr);
            const LineStatus input = con.Ask("Input (or '!'): ", Buffer);
            if (klvprog::Refused(input)) continue;
            if (input != LineStatus::kLine || Buffer[0] == '!') break;
            Values.fill(kFillByte);
            int16_t Fail = 0;
            if (KLVScanBuf(TemPtr, 0, Values.data(), kValuesSize, &Fail, Buffer.data()) == -1) {
                std::fputs("Match failed:   ", stdout);
                for (int16_t i = 0; i < Fail; ++i) std::putchar('-');
                std::fputs(">\n", stdout);
                if (explain) Explain(TemPtr, Values, Buffer.data());
            } else {
                Dump(Values, glyphs);
            }
            if (trace) PrintTrace(TemPtr, Values, Buffer.data());
        }
        if (con.Failed()) break;
    }
    std::fputs("Exiting\n", stdout);
    return con.Finish(0);
}
