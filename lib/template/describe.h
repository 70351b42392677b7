// template/describe.h - the words that the library's one-line reports use
// for the parts of a template: a bounded line to write them into, a
// keyword's letters, what a conversion reads.  Internal to the library;
// KLVExplainText, KLVLintText and KLVTraceText write with them.
#ifndef KLV_TEMPLATE_DESCRIBE_H
#define KLV_TEMPLATE_DESCRIBE_H

#include <cstdint>
#include <string_view>

#include "klv/detail/lint.hpp"
#include "klv/detail/program.hpp"

namespace klv::walk {

// Writes into text[0, size) and always leaves room for the NUL; what does
// not fit is cut, and the line then ends with "...".
class Line {
  public:
    Line(char *text, int16_t size) : text_(text), size_(size > 0 ? size : 0) {}
    void Put(char c);
    void Put(std::string_view s);
    void Number(long long v);
    // Blanks up to `column`, where the line is shorter.
    void Pad(int16_t column);
    int16_t Length() const { return n_; }
    // Ends the line: its characters, the NUL aside.
    int16_t Finish();

  private:
    char *text_;
    int16_t size_;
    int16_t n_ = 0;
    bool cut_ = false;
};

// The keyword whose first `least` letters start at `start` and whose
// abbreviation group follows them: its letters (at most 32, then "..."),
// and " (at least ...)" with the letters that must be typed.
void PutKeyword(Line &line, const char *tem, const char *start, int16_t least);

// What a conversion reads: "a number", "a name", "a quoted string"...
std::string_view WhatReads(const klv::detail::Conversion &conv);

// The conversion as the template writes it: "%D", "%8N".
void PutConversion(Line &line, const klv::detail::Conversion &conv, char code, int16_t count);

// The letters of the keyword that starts at the template column `at`, its
// first `least` before its "{/", in the case written (at most 32).
klv::detail::Letters KeywordLetters(const char *tem, int32_t at, int16_t least);

// How many letters of the keyword end in[0, end): the longest run there
// that its first letters spell (`exact`: in the case written).
int16_t TypedOf(const klv::detail::Letters &l, const char *in, int32_t end, bool exact);

// How near `word` is to the keyword `kw` for a "did you mean": the fewest
// letters inserted, deleted, changed, or two neighbours swapped, that make
// one the other, case aside; -1 when that is 0 (the word is the keyword)
// or more than 2, when it is not fewer than half the letters of the
// longer of the two, or when either has more than 32 letters.
int Nearness(std::string_view word, std::string_view kw);

}  // namespace klv::walk

#endif  // KLV_TEMPLATE_DESCRIBE_H
