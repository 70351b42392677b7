// fuzz_make.h - templates and inputs built from a stream of bytes by a small
// grammar, so that a fuzz target reaches what raw bytes seldom spell: nested
// groups of every kind, long counts (16000, 32767), sets inside sets that
// run into the work limit, values that a checked match refuses again and
// again, inputs of thousands of characters and long runs of digits.  The same
// grammar serves the fuzz target (the bytes are the fuzzer's) and the
// program that writes the compile-time set of fuzz_engines (the bytes come
// from a seeded generator), so both draw from one table of items.
//
// A Source is anything with `uint8_t Byte()`.  A byte of 0 ends what is
// being built (a Reader that has run out gives zeros), so every stream
// of bytes makes a template and an input of bounded length.
#ifndef KLV_FUZZ_MAKE_H
#define KLV_FUZZ_MAKE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace klvfuzz {

// Counts of conversions and groups: none, small ones, and the long ones
// near and past the limits of a layout and of a count.
inline constexpr std::array<std::string_view, 28> kCounts = {
    "",    "",     "",     "",     "0",     "1",     "2",     "2",    "3",   "4",
    "5",   "8",    "12",   "16",   "17",    "63",    "64",    "86",   "127", "128",
    "255", "1000", "4000", "8000", "16000", "32766", "32767", "40000"};
// Conversion codes: every code in both cases, and letters and signs that
// name none (a literal under the C rules).
inline constexpr std::string_view kCodes = "ACDIHOLFNQSTP=+-ACDIHLFNQSTacdihoflnqstp=+-xusge%|{ ,";
// Literals, plain and escaped.
inline constexpr std::array<std::string_view, 26> kLiterals = {
    "A", "B", "C",  "K", "a",  "b",  "x",  "Y",  "1",  "0",  ",",  ";",  "-",
    "+", ".", "\"", "_", "%%", "%|", "% ", "%{", "%}", "%[", "%]", "\t", "/"};
// Gaps, steps back and values that need no input (a count, blanks for a
// %C at the end): inside a counted repetition they write outside the
// repetition's own area, or leave bytes of it alone.
inline constexpr std::array<std::string_view, 12> kSteps = {
    "%2+", "%3+", "%4+", "%2-", "%4-", "%6-", "%5=", "%3-%5=", "%2-%C", "%C", "%2S", "%8+"};
// Group kinds (an unknown one now and then).
inline constexpr std::string_view kKinds = "*+#/*+#/*#x";
// Conversions that a checked match refuses on a long run of digits, after
// their scanner has read all of it: numbers too large for their slot, and
// texts longer than a slot of a few characters.  Unchecked, they take the
// value (wrapped or cut).
inline constexpr std::array<std::string_view, 16> kRefusers = {
    "%D",  "%D",  "%I",  "%H",  "%O",  "%L",    "%F",  "%d",
    "%2S", "%2S", "%1N", "%3T", "%2Q", "%1.2S", "%2s", "%8S"};

// Fragments of inputs: blanks, letters, numbers in and out of every range,
// quoted texts, names, paths, and the characters that templates use.
inline constexpr std::array<std::string_view, 58> kFragments = {" ",
                                                                "  ",
                                                                "\t",
                                                                "A",
                                                                "a",
                                                                "B",
                                                                "b",
                                                                "C",
                                                                "K",
                                                                "x",
                                                                "Y",
                                                                "yes",
                                                                "no",
                                                                "N",
                                                                "1",
                                                                "12",
                                                                "123",
                                                                "0",
                                                                "-5",
                                                                "+7",
                                                                "32767",
                                                                "32768",
                                                                "65535",
                                                                "65536",
                                                                "99999",
                                                                "2147483647",
                                                                "2147483648",
                                                                "-2147483649",
                                                                "1.5",
                                                                "1e39",
                                                                "-0.5e-3",
                                                                "7e",
                                                                "3.4028236e38",
                                                                "1f",
                                                                "777",
                                                                "\"ab\"",
                                                                "\"a\"\"b\"",
                                                                "\"",
                                                                "\"abcdefghijklmnop\"",
                                                                "name_1",
                                                                "_x9",
                                                                "abcdefghijklmnopqrstu",
                                                                ",",
                                                                ";",
                                                                "|",
                                                                "%",
                                                                "{",
                                                                "}",
                                                                "[",
                                                                "]",
                                                                "x.dat",
                                                                "c:\\work\\x.dat",
                                                                "dev:[dir]nam.ext;3",
                                                                "ABC",
                                                                "KEY",
                                                                "/",
                                                                "=",
                                                                "."};
// How many times a fragment is repeated: a few, and thousands (past 32767
// characters too).
inline constexpr std::array<std::size_t, 10> kRepeats = {2,    3,    5,    16,    100,
                                                         1000, 4000, 8000, 16000, 33000};
// Lengths of runs of digits: about the length of a slot's text, and long
// runs up to and past the column limit (16133 digits found the work limit
// unbounded once).
inline constexpr std::array<std::size_t, 12> kRuns = {7,    40,    127,   128,   255,   1000,
                                                      4000, 16133, 32766, 32767, 32768, 33000};

template <class T, std::size_t N>
const T &Pick(const std::array<T, N> &table, uint8_t b) {
    return table[b % N];
}

// Templates.  `loose` also makes what a literal checked at compile time
// never holds: separators and closers outside every group (a prefix
// match), groups left open, any byte.
template <class Source>
class TemplateMaker {
  public:
    TemplateMaker(Source &src, std::size_t cap, bool loose) : src_(src), cap_(cap), loose_(loose) {}

    std::string Make() {
        out_.clear();
        if (src_.Byte() % 4 == 0) out_ += "%8+";  // room for steps back
        while (out_.size() < cap_) {
            const uint8_t b = src_.Byte();
            if (b == 0) break;
            Item(b, 0);
        }
        if (out_.size() > cap_) out_.resize(cap_);  // a body may run past the cap
        return out_;
    }

  private:
    void Count() { out_ += Pick(kCounts, src_.Byte()); }

    // One to four alternatives (or members, or parts) of zero to five items.
    void Body(int depth) {
        const int alts = 1 + src_.Byte() % 4;
        for (int a = 0; a < alts; ++a) {
            if (a > 0) out_ += '|';
            const int items = src_.Byte() % 6;
            for (int i = 0; i < items && out_.size() < cap_; ++i) {
                const uint8_t b = src_.Byte();
                if (b == 0) return;
                Item(b, depth + 1);
            }
        }
    }

    void Group(int depth) {
        out_ += '{';
        Count();
        out_ += kKinds[src_.Byte() % kKinds.size()];
        Body(depth);
        Close('}');
    }

    // The body of a list: blanks and a separator around one number, as
    // " , %d " (the shape the matcher fuses), sometimes with one item more.
    void List() {
        const uint8_t shape = src_.Byte();
        if (shape & 1) out_ += ' ';
        if (shape & 2) out_ += ",;xA"[(shape >> 4) & 3];
        if (shape & 4) out_ += ' ';
        out_ += '%';
        if (shape & 8) Count();
        out_ += "dDiIhHoOlLfF"[src_.Byte() % 12];
        if (src_.Byte() & 1) out_ += ' ';
        if (shape & 64) Item(src_.Byte(), 70);  // (no group inside)
    }

    void Close(char closer) {
        if (loose_ && src_.Byte() % 32 == 0) return;  // left for the end to close
        out_ += closer;
    }

    void Refuser() { out_ += Pick(kRefusers, src_.Byte()); }

    // Shapes that refuse long values over and over, so that a checked walk
    // reads a long run of digits again and again and reaches the work
    // limit: a long repetition of a refused value and a literal that fails
    // after it ("{255*%DX|7}"), sets of refused members, and text slots
    // of two characters in repeated groups after steps back
    // ("{86*|%2-%2-%2-%2S || }").
    void Refusing(int depth) {
        const uint8_t how = src_.Byte();
        switch (how % 4) {
            case 0:
                out_ += '{';
                out_ += Pick(kCounts, static_cast<uint8_t>(15 + src_.Byte() % 13));
                out_ += "*+#"[how / 4 % 3];
                Refuser();
                out_ += Pick(kLiterals, src_.Byte());
                out_ += '|';
                out_ += Pick(kLiterals, src_.Byte());
                out_ += '}';
                break;
            case 1: {
                out_ += "{#";
                const int members = 2 + src_.Byte() % 15;
                for (int i = 0; i < members; ++i) {
                    if (i > 0) out_ += '|';
                    if (src_.Byte() % 8 == 0)
                        out_ += "%=";
                    else
                        Refuser();
                }
                out_ += '}';
                break;
            }
            case 2: {
                out_ += '{';
                out_ += Pick(kCounts, src_.Byte());
                out_ += "*#+"[how / 4 % 3];
                if (how & 0x40) out_ += '|';
                const int back = src_.Byte() % 5;
                for (int i = 0; i < back; ++i) out_ += "%2-";
                Refuser();
                out_ += " || ";
                if (how & 0x80) out_ += '|';
                out_ += '}';
                break;
            }
            default:  // a refused value before anything else of the grammar's
                if (depth < 70) {
                    out_ += "{#";
                    Refuser();
                    out_ += '|';
                    Item(src_.Byte(), depth + 1);
                    out_ += '}';
                }
                Refuser();
                break;
        }
    }

    void Item(uint8_t b, int depth) {
        switch (b % 16) {
            case 0:
                out_ += ' ';
                break;
            case 1:
                Refusing(depth);
                break;
            case 2:
            case 3:
            case 4:
                out_ += Pick(kLiterals, src_.Byte());
                break;
            case 5:
            case 6:
            case 7:
            case 8:
                out_ += '%';
                Count();
                if (src_.Byte() % 16 == 0) out_ += ".3";
                out_ += kCodes[src_.Byte() % kCodes.size()];
                break;
            case 9:
            case 10:
            case 11:
                if (depth < 70) Group(depth);
                break;
            case 12:
                if (depth < 70) {
                    out_ += '[';
                    Body(depth);
                    Close(']');
                }
                break;
            case 13: {  // sets in sets: each level's members try again those inside
                const int levels = 1 + src_.Byte() % 7;
                for (int i = 0; i < levels; ++i) out_ += "{#";
                for (int i = 0; i < levels; ++i) {
                    out_ += "B|C|D|E|F";
                    if (src_.Byte() & 1) out_ += "|G|H|I|J|K|L|M|N|O|P";
                    out_ += '}';
                    if (i + 1 < levels) out_ += "Q|";
                }
                break;
            }
            case 14: {
                const std::string_view count =
                    Pick(kCounts, static_cast<uint8_t>(19 + src_.Byte() % 9));
                if (src_.Byte() & 1) {  // a long counted repetition of a short body
                    out_ += '{';
                    out_ += count;
                    out_ += "*+"[src_.Byte() & 1];
                    if (src_.Byte() % 2 == 0)
                        List();
                    else
                        Body(depth);
                    Close('}');
                    break;
                }
                // Long slots filled and stepped back over: no group, and
                // work enough for the limit after some 30 of them.
                const int n = 1 + src_.Byte() % 40;
                const char code = "CNQSTC"[src_.Byte() % 6];
                for (int i = 0; i < n; ++i) {
                    out_ += '%';
                    out_ += count;
                    out_ += code;
                    out_ += '%';
                    out_ += count;
                    out_ += '-';
                }
                break;
            }
            default:
                if (b & 0x10) {
                    out_ += Pick(kSteps, src_.Byte());
                } else if (!loose_) {
                    out_ += ' ';
                } else if (const uint8_t c = src_.Byte(); c % 4 == 0) {
                    out_ += "|}]"[c / 4 % 3];
                } else if (c != 0) {
                    out_ += static_cast<char>(c);
                }
                break;
        }
    }

    Source &src_;
    std::size_t cap_;
    bool loose_;
    std::string out_;
};

// Inputs: fragments, runs of raw bytes (never a NUL), fragments repeated
// up to 33000 times and runs of digits, to at most `cap` characters.
template <class Source>
std::string MakeInput(Source &src, std::size_t cap) {
    std::string s;
    while (s.size() < cap) {
        const uint8_t b = src.Byte();
        if (b == 0) break;
        switch (b % 8) {
            case 5: {
                const int n = src.Byte() % 16;
                for (int i = 0; i < n; ++i) {
                    const uint8_t c = src.Byte();
                    s += static_cast<char>(c == 0 ? ' ' : c);
                }
                break;
            }
            case 6: {
                const std::string_view f = Pick(kFragments, src.Byte());
                const std::size_t times = Pick(kRepeats, src.Byte());
                for (std::size_t i = 0; i < times && s.size() < cap; ++i) s += f;
                break;
            }
            case 7: {  // a run of digits, one over and over or all ten in turn
                const std::size_t n = Pick(kRuns, src.Byte());
                const uint8_t d = src.Byte();
                for (std::size_t i = 0; i < n && s.size() < cap; ++i)
                    s += static_cast<char>('0' + (d < 128 ? d % 10 : (d + i) % 10));
                break;
            }
            default:
                s += Pick(kFragments, src.Byte());
                break;
        }
    }
    if (s.size() > cap) s.resize(cap);
    return s;
}

}  // namespace klvfuzz

#endif  // KLV_FUZZ_MAKE_H
