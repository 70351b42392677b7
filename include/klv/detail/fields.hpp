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

namespace detail {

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
template <class Sink>
class FieldWalk {
  public:
    constexpr FieldWalk(const unsigned char *prog, Sink &sink) : prog_(prog), sink_(sink) {}
    constexpr void Run() { Sub(0, 0, {-1, 0, 0}); }

  private:
    struct Place {
        int16_t parent, branch, repetition;
    };
    struct End {
        uint32_t item;   // the item that ended the sub-template or group
        int32_t offset;  // the offset after it, in this walk
    };

    constexpr int16_t Emit(Field f) {
        if (!quiet_) sink_(f);
        return static_cast<int16_t>(count_++);
    }

    // The sub-template from item i to the item that ends it.
    constexpr End Sub(uint32_t i, int32_t shift, Place at) {
        for (;;) {
            const Item it = ItemAt(prog_, i);
            if (it.kind == '|' || it.kind == '}' || it.kind == '\0') return {i, it.offset + shift};
            if (it.kind == '{') {
                const End e = Opener(i, shift, at);
                // An end of the template that closed the group ends this level too.
                if (ItemAt(prog_, e.item).kind == '\0') return e;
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
        Emit({Kind::value, ToUpper(it.code), it.count, static_cast<int16_t>(off),
              static_cast<int16_t>(SlotMove(conv, it.count)), at.parent, at.branch, at.repetition});
    }

    // The alternatives, members or parts of the group whose body starts at
    // item i, each standing in field `group`; the offset after the group.
    constexpr End Body(uint32_t i, int32_t shift, bool overlaid, int16_t group, int16_t rep) {
        int32_t longest = INT32_MIN;
        for (int16_t number = 1;; ++number) {
            const End e = Sub(i, shift, {group, number, rep});
            if (e.offset > longest) longest = e.offset;
            if (ItemAt(prog_, e.item).kind != '|') return {e.item, overlaid ? longest : e.offset};
            i = e.item + 1;
        }
    }

    constexpr End Opener(uint32_t i, int32_t shift, Place at) {
        const Item it = ItemAt(prog_, i);
        const Group g = GroupOf(it.code);
        const int32_t off = it.offset + shift;
        const Field head{Kind::value, it.code,   it.count,  0,
                         kWordSize,   at.parent, at.branch, at.repetition};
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
        if (first.offset < word + kWordSize) first.offset = word + kWordSize;
        const int32_t stride = RepetitionStride(first.offset - word);
        End e{};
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
        }
        e.offset = first.offset + (it.count - 1) * stride;
        return e;
    }

    const unsigned char *prog_;
    Sink &sink_;
    bool quiet_ = false;  // a walk that only measures: it gives no field
    std::size_t count_ = 0;
};

template <class Sink>
constexpr void ForEachField(const unsigned char *prog, Sink &&sink) {
    auto s = [&sink](const Field &f) { sink(f); };
    FieldWalk<decltype(s)> w(prog, s);
    w.Run();
}

constexpr std::size_t FieldCount(const unsigned char *prog) {
    std::size_t n = 0;
    ForEachField(prog, [&n](const Field &) { ++n; });
    return n;
}

// Whether field i of `fields` stands in what the match took: every group
// around it matched the alternative, member or repetition it belongs to.
inline bool Taken(std::span<const Field> fields, std::size_t i,
                  std::span<const unsigned char> values) noexcept {
    for (std::size_t c = i; fields[c].parent >= 0;) {
        const Field &child = fields[c];
        const Field &g = fields[static_cast<std::size_t>(child.parent)];
        const int16_t word = g.kind == Kind::abbreviation ? 0 : Load16(values.data() + g.offset);
        if (g.kind == Kind::choice && word != child.branch) return false;
        if (g.kind == Kind::set && (static_cast<uint16_t>(word) & MemberBit(child.branch)) == 0)
            return false;
        if (g.kind == Kind::counter && word < child.repetition) return false;
        c = static_cast<std::size_t>(child.parent);
    }
    return true;
}

}  // namespace detail

}  // namespace klv

#endif  // KLV_DETAIL_FIELDS_HPP
