// template/trace.cpp - the steps of one match: KLVTrace walks the template
// again, recording each step it takes while it looks at the input, and
// KLVTraceText writes one step as a line.
//
// Nothing here runs while a template matches: only a caller who asks walks
// it once more, with a record of steps.  The walk is the text walker's
// (the reference of every engine), so the steps end where every engine's
// match ends.
#include "template/trace.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "klv/detail/program.hpp"
#include "template/describe.h"
#include "template/walk.h"
#include "template/walker.h"

namespace klv::walk {

namespace kd = klv::detail;

namespace {

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, 0, INT16_MAX)); }

// The kind of step an item takes, or 0 for one that takes none.
char StepOf(const KLV_Item_Str &item) {
    switch (item.Kind) {
        case ' ':
            return KLV_STEP_BLANK;
        case '\0':
            return KLV_STEP_END;
        case '%':
            return kd::FindConversion(item.Code) != nullptr ? KLV_STEP_VALUE : KLV_STEP_LITERAL;
        case '{':
            return KLV_STEP_GROUP;
        case '|':
        case '}':
            return 0;
        default:
            return KLV_STEP_LITERAL;
    }
}

}  // namespace

void Trace::Fill(KLV_Step_Str &s, char kind, const char *at, const char *in, int16_t took) const {
    std::memset(&s, 0, sizeof s);  // its padding too
    s.Kind = kind;
    // A template column past 16 bits is not told: -1.
    const ptrdiff_t col = at - tem_;
    s.TemCol = static_cast<int16_t>(col >= 0 && col <= INT16_MAX ? col : -1);
    s.Depth = depth_;
    s.From = Clamp16(static_cast<int32_t>(in - origin_));
    s.Took = took;
}

int32_t Trace::Add(char kind, const char *at, const char *in, int16_t took) {
    const int32_t index = count_;
    if (index < room_) Fill(steps_[index], kind, at, in, took);
    if (count_ < INT32_MAX) ++count_;
    return index;
}

int32_t Trace::Open(char kind, const char *at, const char *in, int32_t number) {
    const int32_t index = Add(kind, at, in);
    if (KLV_Step_Str *step = Last()) step->Number = Clamp16(number);
    Enter();
    return index;
}

void Trace::Enter() {
    if (depth_ < INT16_MAX) ++depth_;
}

void Trace::Finish(int32_t step, int16_t took) {
    if (step >= 0 && step < room_) {
        KLV_Step_Str &s = steps_[step];
        s.Took = took < 0 ? int16_t{KLV_STEP_FAILED} : took;
        if (took < 0 && refused == kd::Refusal::range) s.Refused = KLV_EXP_RANGE;
        if (took < 0 && refused == kd::Refusal::truncated) s.Refused = KLV_EXP_SHORTER;
    }
    refused = kd::Refusal::none;
}

void Trace::Close(int32_t step, int16_t took) {
    if (depth_ > 0) --depth_;
    if (step >= 0 && step < room_) steps_[step].Took = took < 0 ? int16_t{KLV_STEP_FAILED} : took;
}

KLV_Step_Str *Trace::Last() {
    return count_ > 0 && count_ <= room_ ? &steps_[count_ - 1] : nullptr;
}

void Trace::Copies(const char *at, const char *in, int32_t number, int32_t count, int16_t took) {
    Add(KLV_STEP_COPIES, at, in, took);
    if (KLV_Step_Str *step = Last()) {
        step->Number = Clamp16(number);
        step->Count = Clamp16(count);
    }
}

void Trace::Struck() {
    const char *at = at_ != nullptr ? at_ : tem_;
    const char *in = in_ != nullptr ? in_ : origin_;
    // A full room keeps the strike in its last step.
    if (Add(KLV_STEP_WORK, at, in) >= room_ && room_ > 0)
        Fill(steps_[room_ - 1], KLV_STEP_WORK, at, in, KLV_STEP_STOPPED);
}

int32_t TraceItem(Walk &w, const char *at, const KLV_Item_Str &item, const char *in) {
    const char kind = StepOf(item);
    if (kind == 0) return -1;
    Trace &t = *w.trace;
    t.refused = kd::Refusal::none;
    const int32_t index = t.Add(kind, at, in);
    if (KLV_Step_Str *step = t.Last()) {
        if (kind == KLV_STEP_LITERAL) step->Code = item.Kind == '%' ? item.Code : item.Kind;
        if (kind == KLV_STEP_VALUE || kind == KLV_STEP_GROUP) {
            step->Code = item.Code;
            step->Count = item.Count;
        }
    }
    if (kind == KLV_STEP_GROUP) t.Enter();
    return index;
}

void TraceTook(Walk &w, int32_t step, char kind, int16_t took) {
    if (step < 0) return;
    if (kind == '{')
        w.trace->Close(step, took);
    else
        w.trace->Finish(step, took);
}

}  // namespace klv::walk

namespace klv::walk {
namespace {

// What a line shows of a template's text or of the input.
constexpr int32_t kShown = 24;
// The column at which a line's "at" stands, when what comes before fits.
constexpr int16_t kAtColumn = 32;

// The template character at `col`, or null when there is none there (a
// null template, or a column past its end).
const char *TemAt(const char *tem, int16_t col) {
    if (tem == nullptr || col < 0) return nullptr;
    return std::memchr(tem, '\0', static_cast<std::size_t>(col)) == nullptr ? tem + col : nullptr;
}

// Text as a line shows it: at most kShown characters, "..." after a cut;
// a control character shows as "?".
void PutShown(Line &line, const char *text, int32_t n) {
    for (int32_t i = 0; i < n && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        line.Put(c < 32 || c == 127 ? '?' : static_cast<char>(c));
    }
    if (n > kShown) line.Put("...");
}

void PutLiteral(Line &line, char c) {
    const char quote = c == '"' ? '\'' : '"';
    line.Put(quote);
    PutShown(line, &c, 1);
    line.Put(quote);
}

// The item at `at` as the template writes it.
void PutItem(Line &line, const char *at) {
    KLV_Item_Str item{};
    const char *end = kd::ReadItem(at, item);
    PutShown(line, at, static_cast<int32_t>(end - at));
}

// The sub-template that starts at `at`, up to the "|", "}" or end that
// closes it, without the blanks around it.
void PutSub(Line &line, const char *at) {
    while (*at == ' ') ++at;
    const char *p = at;
    int depth = 0;
    // (No further than what is shown, and one item more to know of a cut.)
    while (p - at <= kShown) {
        KLV_Item_Str item{};
        const char *next = kd::ReadItem(p, item);
        if (item.Kind == '\0' || (depth == 0 && (item.Kind == '|' || item.Kind == '}'))) break;
        if (item.Kind == '{') ++depth;
        if (item.Kind == '}') --depth;
        p = next;
    }
    const char *end = p;
    if (end - at <= kShown)
        while (end > at && end[-1] == ' ') --end;
    PutShown(line, at, static_cast<int32_t>(end - at));
}

// What the step is: its item, its group's part, or the limit.
void PutWhat(Line &line, const char *tem, const KLV_Step_Str &st) {
    const char *at = TemAt(tem, st.TemCol);
    switch (st.Kind) {
        case KLV_STEP_LITERAL:
            PutLiteral(line, st.Code);
            return;
        case KLV_STEP_BLANK:
            line.Put("blank");
            return;
        case KLV_STEP_END:
            line.Put("end of input");
            return;
        case KLV_STEP_VALUE:
        case KLV_STEP_GROUP:
            if (at != nullptr) {
                PutItem(line, at);
            } else {
                line.Put(st.Kind == KLV_STEP_VALUE ? '%' : '{');
                if (st.Count != 1) line.Number(st.Count);
                PutShown(line, &st.Code, 1);
            }
            return;
        case KLV_STEP_REPETITION:
            line.Put("repetition ");
            line.Number(st.Number);
            return;
        case KLV_STEP_COPIES:
            line.Put(st.Count > 1 ? "repetitions " : "repetition ");
            line.Number(st.Number);
            if (st.Count > 1) {
                line.Put(" to ");
                line.Number(int32_t{st.Number} + st.Count - 1);
            }
            line.Put(" as ");
            line.Number(st.Number - 1);
            return;
        case KLV_STEP_ALTERNATIVE:
        case KLV_STEP_MEMBER:
        case KLV_STEP_PART:
            line.Put(st.Kind == KLV_STEP_ALTERNATIVE ? "alternative "
                     : st.Kind == KLV_STEP_MEMBER    ? "member "
                                                     : "part ");
            line.Number(st.Number);
            if (at != nullptr) {
                line.Put(": ");
                PutSub(line, at);
            }
            return;
        case KLV_STEP_WORK:
            line.Put("work limit");
            return;
        default:
            line.Put('?');
            return;
    }
}

// What the step did.
void PutOutcome(Line &line, const char *tem, const char *in, const KLV_Step_Str &st) {
    if (st.Kind == KLV_STEP_WORK) {
        line.Put("struck");
        if (const char *at = TemAt(tem, st.TemCol); at != nullptr && *at != '\0') {
            line.Put(" reading ");
            PutItem(line, at);
        }
        return;
    }
    if (st.Took == KLV_STEP_STOPPED) {
        line.Put("stopped");
    } else if (st.Took < 0) {
        if (st.Refused == KLV_EXP_RANGE)
            line.Put("refused: out of range");
        else if (st.Refused == KLV_EXP_SHORTER)
            line.Put("refused: too long");
        else
            line.Put("failed");
    } else if (st.Took == 0) {
        line.Put("took nothing");
    } else {
        // The input is read only where the step says it took.
        const int32_t end = int32_t{st.From} + st.Took;
        line.Put("took ");
        if (in != nullptr && st.From >= 0 &&
            std::memchr(in, '\0', static_cast<std::size_t>(end)) == nullptr) {
            line.Put('"');
            PutShown(line, in + st.From, st.Took);
            line.Put('"');
        } else {
            line.Number(st.Took);
        }
    }
}

}  // namespace
}  // namespace klv::walk

using namespace klv::walk;

extern "C" {

int32_t KLVTrace(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                 KLV_Step_Str *steps, int32_t room, int16_t *col, const char *in) {
    int16_t column = 0;
    if (col == nullptr) col = &column;
    *col = 0;
    Trace trace(tem, in, steps, room);
    const Explained e = WalkRecording(tem, options, valbuf, bufsize, in, nullptr, &trace);
    if (e.refused) return -1;
    // A checked match that stopped short of a value it refused failed
    // there.
    if (e.work)
        trace.Struck();
    else
        *col = e.result != -1 && !e.refusal ? int16_t{-1} : e.column;
    return trace.Count();
}

int16_t KLVTraceText(const char *tem, const char *in, const KLV_Step_Str *step, char *text,
                     int16_t size) {
    if (text == nullptr) return 0;
    Line line(text, size);
    if (step == nullptr) return line.Finish();
    for (int16_t i = 0; i < step->Depth; ++i) line.Put("  ");
    PutWhat(line, tem, *step);
    // Two blanks at least between the columns.
    const auto pad = [&line](int16_t column) {
        line.Pad(static_cast<int16_t>(std::max<int32_t>(line.Length() + 2, column)));
    };
    pad(kAtColumn);
    const int16_t at = line.Length();
    line.Put("at ");
    line.Number(step->From);
    pad(static_cast<int16_t>(at + 8));
    PutOutcome(line, tem, in, *step);
    return line.Finish();
}

}  // extern "C"
