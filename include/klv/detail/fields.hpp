// klv/detail/fields.hpp - reading a compiled program: its items, and the
// fields of its layout in template order.
#ifndef KLV_DETAIL_FIELDS_HPP
#define KLV_DETAIL_FIELDS_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "klv/detail/program.hpp"
#include "klv/value.hpp"

namespace klv {

namespace detail::inline KLV_CORE {

// ---- reading a compiled program (the format of klv/program.hpp)

struct Item {
    char kind;
    char code;
    int16_t count;
    int depth;
    int32_t offset;  // where the item starts, in the walk of the first repetition
    uint32_t end;    // items to the one that ends its sub-template
};

constexpr uint32_t ItemCount(const unsigned char *prog) { return Get32(prog + kHdrItems); }
constexpr int16_t LayoutSize(const unsigned char *prog) {
    return static_cast<int16_t>(Get16(prog + kHdrLayout));
}
constexpr Item ItemAt(const unsigned char *prog, uint32_t i) {
    const unsigned char *r = prog + kHeaderSize + i * kItemSize;
    return {static_cast<char>(r[kItKind]),
            static_cast<char>(r[kItCode]),
            static_cast<int16_t>(Get16(r + kItCount)),
            r[kItDepth],
            static_cast<int16_t>(Get16(r + kItOffset)),
            Get32(r + kItEnd)};
}

// ---- the fields of a layout

// Walks a program's items and hands every field, in template order, to
// sink(const Field &).  Offsets come from the program; a counted group's
// later repetitions are its first one shifted by the repetition stride.
//
// A group field is `trusted` unless some item of the template may write
// over its word, so that the word no longer tells what the group took.
// Only a "%n-" can make a layout reach back onto bytes laid out before, so
// a template without one has every word trusted.  With one, each group
// word is held against every write that the walk of the template can make
// (Wrote): the slots of the conversions, the words of the other groups,
// and what the groups clear: an alternative from its end (which may lie
// below its area) to the end of the area, and below its end what it wrote
// there itself; a member or part its own bytes; the later repetitions of a
// counted group their own word and area.  A write does not count against a
// word that lies in another alternative of the same choice (the one taken
// writes its fields after the others ran, and those after it never run),
// nor a clear of a sub-template's own bytes against what stands in it (it
// runs before the sub-template walks again, or leaves it not taken).  The
// order of the other writes is not looked at: one that may come before the
// group's own write counts too.  Each word is judged by one more walk of
// the template; those walks read kJudgeRoom items at most in all (a
// compiler evaluates them when a compile-time template is compiled, within
// its own limit of steps), and a word whose walk would read past that
// is not trusted.
inline constexpr std::size_t kJudgeRoom = 4096;

template <class Sink>
class FieldWalk {
  public:
    constexpr FieldWalk(const unsigned char *prog, Sink &sink, bool judge = true)
        : prog_(prog), sink_(sink), judge_(judge) {}
    constexpr void Run() {
        if (judge_ && target_ == nullptr) backs_ = StepsBack();
        Sub(0, 0, {-1, 0, 0});
    }

  private:
    struct Place {
        int16_t parent, branch, repetition;
    };
    struct End {
        uint32_t item;   // the item that ended the sub-template or group
        int32_t offset;  // the offset after it, in this walk
    };
    // One level of the groups around the walk: the group's field and the
    // alternative, member or part (0 under a counter) being walked.
    struct Link {
        int16_t group = -1;
        int16_t branch = 0;
        bool overlaid = false;
    };
    // The groups around a place, outermost first (a counted group gives
    // two levels: its counter, then the word of a repetition).
    struct Chain {
        std::array<Link, 2 * kMaxGroupDepth + 2> at{};
        std::size_t depth = 0;
    };
    // A group word being judged: the field that will get index `index`,
    // its word at `word`, standing where `chain` says.
    struct Target {
        int32_t word;
        std::size_t index;
        Chain chain;
    };

    constexpr bool StepsBack() const {
        const uint32_t n = ItemCount(prog_);
        for (uint32_t i = 0; i < n; ++i) {
            const Item it = ItemAt(prog_, i);
            if (it.kind == '%' && it.code == '-' && it.count != 0) return true;
        }
        return false;
    }

    // Whether a word at `word`, of the field about to be given, standing at
    // the current place, may be written by another item (or cannot be
    // judged within what is left of kJudgeRoom).
    constexpr bool Overwritten(int32_t word) {
        if (read_ >= kJudgeRoom) return true;
        Target t{word, count_, chain_};
        FieldWalk check(prog_, sink_);
        check.emit_ = false;
        check.target_ = &t;
        check.read_ = read_;
        check.Run();
        read_ = check.read_;
        return check.hit_;
    }

    // Whether the current place and the target's lie in two alternatives
    // of one choice.
    constexpr bool Exclusive() const {
        const Chain &other = target_->chain;
        for (std::size_t d = 0; d < chain_.depth && d < other.depth; ++d) {
            const Link a = chain_.at[d];
            const Link b = other.at[d];
            if (a.group != b.group) return false;
            if (a.branch != b.branch) return a.overlaid;
        }
        return false;
    }
    // Whether the target stands in group `group` (its branch `branch`, or
    // any when -1), or is that group's own word.
    constexpr bool TargetIn(int16_t group, int16_t branch) const {
        if (branch < 0 && target_->index == static_cast<std::size_t>(group)) return true;
        for (std::size_t d = 0; d < target_->chain.depth; ++d) {
            const Link l = target_->chain.at[d];
            if (l.group == group && (branch < 0 || l.branch == branch)) return true;
        }
        return false;
    }

    // Bytes from `from` to `to` that the walk of the current place may
    // write; a clear of the bytes of group `own` (its branch `branch`, or
    // all of it when -1) counts against nothing that stands in them.
    constexpr void Wrote(int32_t from, int32_t to, int16_t own = -1, int16_t branch = 0) {
        if (to <= from) return;
        if (to > reach_) reach_ = to;
        if (target_ == nullptr || quiet_ || hit_) return;
        if (from >= target_->word + kWordSize || to <= target_->word) return;
        if (own >= 0 && TargetIn(own, branch)) return;
        if (!Exclusive()) hit_ = true;
    }

    constexpr int16_t Emit(Field f) {
        if (f.kind != Kind::value && f.kind != Kind::abbreviation) {
            if (target_ == nullptr && backs_ && !quiet_) f.trusted = !Overwritten(f.offset);
            if (target_ == nullptr || count_ != target_->index) Wrote(f.offset, f.offset + f.size);
        }
        if (emit_ && !quiet_) sink_(f);
        return static_cast<int16_t>(count_++);
    }

    // The sub-template from item i to the item that ends it.
    constexpr End Sub(uint32_t i, int32_t shift, Place at) {
        for (;;) {
            // A judging walk that found a write, or that read all it may,
            // stops (every caller looks).
            if (target_ != nullptr && ++read_ > kJudgeRoom) hit_ = true;
            if (hit_) return {i, 0};
            const Item it = ItemAt(prog_, i);
            if (it.kind == '|' || it.kind == '}' || it.kind == '\0') return {i, it.offset + shift};
            if (it.kind == '{') {
                const End e = Opener(i, shift, at);
                // An end of the template that closed the group ends this level
                // too; so does a write found by a judging walk, which stops.
                if (hit_ || ItemAt(prog_, e.item).kind == '\0') return e;
                i = e.item + 1;
                continue;
            }
            if (it.kind == '%') Slot(it, shift, at);
            ++i;
        }
    }

    constexpr void Slot(const Item &it, int32_t shift, Place at) {
        // (The row by its index: a null pointer is no constant with every
        // compiler's checks on.)
        const int row = kConversionIndex[static_cast<unsigned char>(it.code)];
        if (row < 0) return;
        const klv::detail::Conversion &conv = kConversions[static_cast<std::size_t>(row)];
        if (Steers(conv)) return;
        const int32_t off = conv.aligned ? AlignUp(it.offset + shift) : it.offset + shift;
        const auto size = static_cast<int16_t>(SlotMove(conv, it.count));
        Emit({Kind::value, ToUpper(it.code), it.count, static_cast<int16_t>(off), size, at.parent,
              at.branch, at.repetition, true});
        Wrote(off, off + size);
    }

    constexpr void Push(int16_t group, int16_t branch, bool overlaid) {
        chain_.at[chain_.depth++] = {group, branch, overlaid};
    }
    constexpr void Pop() { --chain_.depth; }

    // The alternatives, members or parts of the group whose body starts at
    // item i, each standing in field `group`; the offset after the group.
    constexpr End Body(uint32_t i, int32_t shift, bool overlaid, int16_t group, int16_t rep) {
        int32_t longest = INT32_MIN;
        const int32_t area = ItemAt(prog_, i).offset + shift;
        for (int16_t number = 1;; ++number) {
            const int32_t here = ItemAt(prog_, i).offset + shift;
            const int32_t outerReach = reach_;
            reach_ = INT32_MIN;
            Push(group, number, overlaid);
            const End e = Sub(i, shift, {group, number, rep});
            if (hit_) return e;
            if (overlaid) {
                // Cleared from its end to the area's end when it is taken:
                // below its area, and what it wrote above its end.
                const int32_t top = e.offset > here ? e.offset : here;
                Wrote(e.offset, here);
                Wrote(top, reach_);
            }
            Pop();
            if (!overlaid) Wrote(here, e.offset, group, number);  // cleared when it fails
            if (outerReach > reach_) reach_ = outerReach;
            if (e.offset > longest) longest = e.offset;
            if (ItemAt(prog_, e.item).kind != '|') {
                if (overlaid) Wrote(area, longest, group, -1);  // the area beyond the one taken
                return {e.item, overlaid ? longest : e.offset};
            }
            i = e.item + 1;
        }
    }

    constexpr End Opener(uint32_t i, int32_t shift, Place at) {
        const Item it = ItemAt(prog_, i);
        const Group g = GroupOf(it.code);
        const int32_t off = it.offset + shift;
        const Field head{Kind::value, it.code,   it.count,      0,   kWordSize,
                         at.parent,   at.branch, at.repetition, true};
        if (g == Group::Abbreviation) {
            Field f = head;
            f.kind = Kind::abbreviation;
            f.offset = static_cast<int16_t>(off);
            f.size = 0;
            const int16_t me = Emit(f);
            return Body(i + 1, shift, false, me, at.repetition);
        }
        if (!Counted(g, it.count)) {
            Field f = head;
            f.kind = Overlaid(g) ? Kind::choice : Kind::set;
            const int32_t word = AlignUp(off);
            f.offset = static_cast<int16_t>(word);
            const int16_t me = Emit(f);
            End e = Body(i + 1, shift, Overlaid(g), me, at.repetition);
            if (Overlaid(g) && e.offset < word + kWordSize) e.offset = word + kWordSize;
            return e;
        }
        // A counter, then the repetitions one stride apart.  The first is
        // walked to find its length; the fields of every one are then given.
        Field counter = head;
        counter.kind = Kind::counter;
        const int32_t counterAt = AlignUp(off);
        counter.offset = static_cast<int16_t>(counterAt);
        const int16_t me = Emit(counter);
        const int32_t word = AlignUp(counterAt + kWordSize);
        FieldWalk probe = *this;
        probe.quiet_ = true;
        End first = probe.Body(i + 1, shift, true, 0, 1);
        read_ = probe.read_;
        if (probe.hit_) {
            hit_ = true;
            return first;
        }
        if (first.offset < word + kWordSize) first.offset = word + kWordSize;
        const int32_t len = first.offset - word;
        const int32_t stride = RepetitionStride(len);
        End e{};
        Push(me, 0, false);
        for (int16_t k = 0; k < it.count; ++k) {
            const int32_t s = shift + k * stride;
            Field w = head;
            w.kind = Kind::choice;
            w.offset = static_cast<int16_t>(word + k * stride);
            w.parent = me;
            w.branch = 0;
            w.repetition = static_cast<int16_t>(k + 1);
            const int16_t wi = Emit(w);
            e = Body(i + 1, s, true, wi, static_cast<int16_t>(k + 1));
            if (hit_) break;
            // Cleared, word and area, after an earlier one failed.
            if (k > 0) Wrote(word + k * stride, word + k * stride + len, wi, -1);
        }
        Pop();
        e.offset = first.offset + (it.count - 1) * stride;
        return e;
    }

    const unsigned char *prog_;
    Sink &sink_;
    bool judge_ = true;   // group fields are judged trusted or not
    bool emit_ = true;    // fields go to the sink (not in a judging walk)
    bool quiet_ = false;  // a walk that only measures: it gives no field
    bool backs_ = false;  // the template has a "%n-"
    std::size_t count_ = 0;
    std::size_t read_ = 0;  // items read by judging walks, in all
    Chain chain_{};
    int32_t reach_ = INT32_MIN;       // the end of the highest byte written so far
    const Target *target_ = nullptr;  // in a judging walk: the word judged
    bool hit_ = false;                // ... and found written by another item
};

template <class Sink>
constexpr void ForEachField(const unsigned char *prog, Sink &&sink) {
    auto s = [&sink](const Field &f) { sink(f); };
    FieldWalk<decltype(s)> w(prog, s);
    w.Run();
}

constexpr std::size_t FieldCount(const unsigned char *prog) {
    std::size_t n = 0;
    auto count = [&n](const Field &) { ++n; };
    FieldWalk<decltype(count)> w(prog, count, false);
    w.Run();
    return n;
}

// What the match's bytes tell of field i of `fields`: whether every group
// around it matched the alternative, member or repetition it belongs to.
// A trusted word that says no is the answer (either its group's walk is
// part of the match, and the word is what it wrote, or a group around it
// was not taken); a word that is not trusted makes a yes unknown.
inline Taken TakenOf(std::span<const Field> fields, std::size_t i,
                     std::span<const unsigned char> values) noexcept {
    bool sure = true;
    for (std::size_t c = i; fields[c].parent >= 0;) {
        const Field &child = fields[c];
        const Field &g = fields[static_cast<std::size_t>(child.parent)];
        c = static_cast<std::size_t>(child.parent);
        if (g.kind == Kind::abbreviation) continue;
        const int16_t word = Load16(values.data() + g.offset);
        bool in = true;
        if (g.kind == Kind::choice) in = word == child.branch;
        if (g.kind == Kind::set) in = (static_cast<uint16_t>(word) & MemberBit(child.branch)) != 0;
        if (g.kind == Kind::counter) in = word >= child.repetition;
        if (!g.trusted)
            sure = false;
        else if (!in)
            return Taken::no;
    }
    return sure ? Taken::yes : Taken::unknown;
}

}  // namespace detail::inline KLV_CORE

}  // namespace klv

#endif  // KLV_DETAIL_FIELDS_HPP
