// template/lowered.cpp - the lowering of a counted repetition (see
// lowered.h).
#include "template/lowered.h"

#include <algorithm>

namespace klv::fused {
namespace {

namespace kd = klv::detail;
using Record = const unsigned char *;

char KindOf(Record r) { return static_cast<char>(r[kd::kItKind]); }
char CodeOf(Record r) { return static_cast<char>(r[kd::kItCode]); }
int16_t CountOf(Record r) { return static_cast<int16_t>(kd::Get16(r + kd::kItCount)); }
int32_t OffsetOf(Record r) { return static_cast<int16_t>(kd::Get16(r + kd::kItOffset)); }

// One more item of a run; false when the run is full.
bool Add(Plain &run, bool blank, char lit) {
    // A ninth item on one side makes the whole repetition stay unlowered, since LowerRepetition
    // gives up as soon as this fails.
    if (run.count == kMostPlain) return false;
    if (blank) run.blanks |= 1u << run.count;
    run.lit[static_cast<std::size_t>(run.count)] = lit;
    ++run.count;
    return true;
}

// The runs have the separated shape (see Repetition).
constexpr bool Separated(const Plain &before, const Plain &after) {
    // The mask is 0 for an empty run and 1 for a single item, so the one item allowed after the
    // value has to be a blank.
    if (after.count > 1 || after.blanks != (1u << after.count) - 1) return false;
    const auto blank = [&before](int i) { return ((before.blanks >> i) & 1u) != 0; };
    int i = 0;
    if (i < before.count && blank(i)) ++i;            // the leading blank
    // For " , %d " the run before the value has count 3 and blanks 0b101: i goes to 1 past the
    // blank, 2 past the comma, 3 past the second blank, which equals the count.
    if (i == before.count || blank(i)) return false;  // the separator ...
    ++i;
    if (i < before.count && blank(i)) ++i;  // ... and the blank after it
    return i == before.count;
}

}  // namespace

// On false, `rep` may be untouched or half filled, so read it only after true.
bool LowerRepetition(Record open, int32_t shift, int32_t counter, Repetition &rep) {
    if ((open[kd::kItFlags] & kd::kKept) == 0) return false;
    const int16_t times = CountOf(open);
    const kd::Group g = kd::GroupOf(CodeOf(open));
    if (!kd::Counted(g, times)) return false;
    Record r = open + kd::kItemSize;
    // The first body record tells how many records ahead its alternative closes; landing on
    // anything but "}" means another alternative follows.
    const Record end = r + kd::Get32(r + kd::kItEnd) * kd::kItemSize;
    if (KindOf(end) != '}') return false;  // more than one alternative
    const int32_t word = counter + kd::kWordSize;
    rep = Repetition{};
    // Items go to `before` until the conversion is met, then to `after`.
    Plain *side = &rep.before;
    for (; r != end; r += kd::kItemSize) {
        const char kind = KindOf(r);
        char lit = kind;
        if (kind == ' ') {
            if (!Add(*side, true, ' ')) return false;
            continue;
        }
        if (kind == '%') {
            const int row = kd::ConversionRow(CodeOf(r));
            if (row >= 0) {
                const kd::Conversion &conv = kd::kConversions[static_cast<std::size_t>(row)];
                // A second conversion is refused too, as `rep` has room for one row and slot.
                if (rep.row >= 0 || !Fusable(conv)) return false;
                rep.row = row;
                rep.width = CountOf(r);
                // Adding `shift` and taking off `word` makes the offset relative: a slot at 14
                // with the word at 10 gives 4.
                rep.slot = kd::SlotStart(conv, OffsetOf(r) + shift) - word;
                side = &rep.after;
                continue;
            }
            lit = CodeOf(r);
            if (lit == '\0') return false;  // (never matches: not lowered)
        } else if (!kd::IsPlainItem(kind)) {
            return false;  // a group
        }
        if (!Add(*side, false, lit)) return false;
    }
    if (rep.row < 0) return false;
    // The length always covers at least the group word itself.
    rep.len = std::max<int32_t>(OffsetOf(end) + shift - word, kd::kWordSize);
    rep.times = times;
    rep.required = g == kd::Group::Required;
    rep.separated = Separated(rep.before, rep.after);
    return true;
}

}  // namespace klv::fused
