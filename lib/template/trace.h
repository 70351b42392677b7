// template/trace.h - what a walk that traces a match records: each step it
// takes while it looks at the input, a group's steps after it one level
// further in.  Internal to the library; KLVTrace (trace.cpp) starts such a
// walk, the item loop of match.cpp has an instantiation that records, and
// the group steps of groups.cpp tell it what they try.
#ifndef KLV_TEMPLATE_TRACE_H
#define KLV_TEMPLATE_TRACE_H

#include <cstdint>

#include "klv/detail/convert.hpp"
#include "klvlib.h"

namespace klv::walk {

struct Walk;

// The caller's room for steps, and how many the walk took.  A step is
// added where it begins; one that holds others (a group, a repetition, an
// alternative, member or part) is finished with what it took where it
// ends, and until then reads KLV_STEP_STOPPED.
class Trace {
  public:
    Trace(const char *tem, const char *origin, KLV_Step_Str *steps, int32_t room)
        : tem_(tem),
          origin_(origin),
          steps_(steps),
          room_(steps != nullptr && room > 0 ? room : 0) {}

    // A step at the current depth: `at` its first template character, `in`
    // where the input stood.  Gives its index, to finish it with.
    int32_t Add(char kind, const char *at, const char *in, int16_t took = KLV_STEP_STOPPED);
    // Opens a step that holds others: those that follow, until it is
    // closed, are one level further in.
    int32_t Open(char kind, const char *at, const char *in, int32_t number = 0);
    void Close(int32_t step, int16_t took);
    // The steps added from now on are one level further in (a group's).
    void Enter();
    // A step that holds none took `took` (-1: failed, a refused value
    // with why).
    void Finish(int32_t step, int16_t took);
    // The last step added, while it is kept, to fill in its fields.
    KLV_Step_Str *Last();
    // The work limit struck: the last step, where the walk last read an
    // item; kept in the last of the room when the room is full.
    void Struck();
    // Where the walk reads an item, for Struck.
    void Reading(const char *at, const char *in) {
        at_ = at;
        in_ = in;
    }

    // The repetitions from `number` on, `count` of them, made as the one
    // before them without being walked (`took`: 0, or KLV_STEP_FAILED).
    void Copies(const char *at, const char *in, int32_t number, int32_t count, int16_t took);

    int32_t Count() const { return count_; }
    // A checked conversion refused its value: why, for the step of its item.
    klv::detail::Refusal refused = klv::detail::Refusal::none;

  private:
    void Fill(KLV_Step_Str &s, char kind, const char *at, const char *in, int16_t took) const;

    const char *tem_;
    const char *origin_;
    KLV_Step_Str *steps_;
    int32_t room_;
    int32_t count_ = 0;
    int16_t depth_ = 0;
    const char *at_ = nullptr;
    const char *in_ = nullptr;
};

// The recording instantiations of the item loop (match.cpp) and of a
// group's steps (groups.cpp).  A sub-template of a group is walked as a
// step of `kind` (an alternative, member or part) and `number` around its
// own steps, in the same frame; the template itself (kind 0) takes none.
int16_t ScanTemTraced(Walk &w, KLV_Scan_Str *s, const char *in, char kind = 0, int number = 0);
int16_t ScanRepTraced(Walk &w, const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);

// The item loop's steps: an item it is about to match (at `at`, the input
// at `in`) takes its step, a group opens one; the index, or -1 for an
// item that takes none ("|", "}").  Then what the item took, or -1.
int32_t TraceItem(Walk &w, const char *at, const KLV_Item_Str &item, const char *in);
void TraceTook(Walk &w, int32_t step, char kind, int16_t took);

}  // namespace klv::walk

#endif  // KLV_TEMPLATE_TRACE_H
