// template/explain.h - what a walk that explains a failed match records: the
// furthest column at which an item was tried and could not go on, and the
// things tried there.  Internal to the library; KLVExplain (explain.cpp)
// starts such a walk, and the walker's steps tell it what they tried.
#ifndef KLV_TEMPLATE_EXPLAIN_H
#define KLV_TEMPLATE_EXPLAIN_H

#include <array>
#include <cstdint>

#include "klv/detail/convert.hpp"
#include "klvlib.h"

namespace klv::walk {

struct Walk;
class Trace;

// The things that could have continued a match at its furthest column.
// An item that fails (or, a blank, takes nothing) beyond the column kept
// so far empties the set and becomes its only member; one at that column
// joins it, unless the same thing is there already.  At most
// KLV_EXPECT_MAX are kept; more are counted as lost.
class Expectations {
  public:
    void Note(int32_t column, const KLV_Expect_Str &e);
    int32_t Column() const { return column_; }
    int16_t Count() const { return count_; }
    const KLV_Expect_Str *Things() const { return things_.data(); }
    // Puts the things in the order of the template (by template column).
    void Sort();
    // Sorts them and gives the first `room` (at most KLV_EXPECT_MAX) into
    // `exp`; returns how many were kept.
    int16_t Give(KLV_Expect_Str *exp, int16_t room);

  private:
    int32_t column_ = -1;
    int16_t count_ = 0;
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things_{};
};

// How a walk that records ended: refused (a null pointer, a layout that
// does not fit the buffer, or a limit of the layout broken on this input),
// struck by the work limit, or with the walker's result and the furthest
// column at which it began an item; `refusal` when a checked walk reports
// a value it refused instead of that result (it failed there, or ended
// there short of the value).
struct Explained {
    bool refused = true;
    bool work = false;
    int16_t result = -1;
    int16_t column = 0;
    bool refusal = false;
};

// Walks `tem` on `in` as the text walker does (options: KLV_CHECKED,
// KLV_EXACT), with the values in `valbuf` of `bufsize` bytes, recording
// into `expect` (when set) what was tried at the furthest column, and into
// `trace` (when set, trace.h) each step.
Explained WalkRecording(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                        const char *in, Expectations *expect, Trace *trace);
inline Explained WalkExplaining(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                                const char *in, Expectations &expect) {
    return WalkRecording(tem, options, valbuf, bufsize, in, &expect, nullptr);
}

// The walker's steps report what they tried; each does nothing unless the
// walk explains (w.expect set).  `at` is the item's first template
// character, `in` where the input stood.
// A literal `c`, a blank (' ') or the end ('\0') that failed, or a blank
// that took nothing.
void ExpectPlain(Walk &w, const char *at, char c, const char *in);
// A conversion that failed, or refused its value (`why`).
void ExpectValue(Walk &w, const char *at, const KLV_Item_Str &item, klv::detail::Refusal why,
                 const char *in);

class Line;
// One thing as KLVExplainText says it, `tem` the template it comes from.
void PutThing(Line &line, const char *tem, const KLV_Expect_Str &e);

}  // namespace klv::walk

#endif  // KLV_TEMPLATE_EXPLAIN_H
