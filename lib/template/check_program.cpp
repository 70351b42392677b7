// template/check_program.cpp - KLVCheckProg: a program from outside proved
// to be one that the compiler writes, so that KLVScanProg may run it.
//
// The matchers trust every field of a program: offsets are used as they
// stand, end fields are jumped along, depths and flags choose what is
// checked.  So the checker reads the records once, in order, and makes the
// compiler's own layout walk (Layout) from them: every field must be what
// the compiler would have written for a template whose items are those
// records.  The only freedom a template has that the records do not show
// is how many digits its counts and precisions have, which only the work
// fields tell; a work field is accepted when some number of digits gives
// it.  So an accepted program is the compiled program of some template,
// and KLVScanProg runs it as safely as it runs what KLVCompTem wrote.
//
// Rebuilding the template's text and compiling it again would need room
// for the text and the program, which grows with the program; this walk
// needs only the state of the groups open, at most kMaxGroupDepth.
#include <array>
#include <cstdint>

#include "klv/detail/program.hpp"
#include "klvlib.h"

namespace {

namespace kd = klv::detail;

constexpr uint32_t kNoItem = UINT32_MAX;

// The fewest digits a "%" or "{" item has whose count reads back as
// `count`: none for 1 (no digits at all), else those of its 16 bits.
// More are always possible (leading zeros, a precision).
constexpr int64_t FewestDigits(int16_t count) {
    uint32_t u = static_cast<uint16_t>(count);
    if (u == 1) return 0;
    int64_t n = 1;
    for (; u >= 10; u /= 10) ++n;
    return n;
}

// The fault of the layout walk, as KLVCheckProg reports it.
constexpr int32_t LayoutCode(kd::Fault f) {
    switch (f) {
        case kd::Fault::kTooDeep:
            return KLV_BADDEPTH;
        case kd::Fault::kOutside:
            return KLV_BADOFFSET;
        default:
            return KLV_BADITEM;
    }
}

// The kinds of record, by their kind byte.
enum class Kind : unsigned char { plain, conversion, opener, separator, closer, end, bad };

constexpr std::array<Kind, 256> MakeKinds() {
    std::array<Kind, 256> t{};
    for (std::size_t c = 0; c < t.size(); ++c)
        t[c] = kd::IsPlainItem(static_cast<char>(c)) ? Kind::plain : Kind::bad;
    t['%'] = Kind::conversion;
    t['{'] = Kind::opener;
    t['|'] = Kind::separator;
    t['}'] = Kind::closer;
    t['\0'] = Kind::end;
    return t;
}
inline constexpr std::array<Kind, 256> kKinds = MakeKinds();

// The record fields, read.
struct Fields {
    Kind kind;
    char code;
    int16_t count;
    int depth;
    unsigned char flags;
    int32_t off;
    uint32_t end;
    uint32_t work;
};

Fields ReadFields(const unsigned char *r) {
    return {kKinds[r[kd::kItKind]],
            static_cast<char>(r[kd::kItCode]),
            static_cast<int16_t>(kd::Get16(r + kd::kItCount)),
            r[kd::kItDepth],
            r[kd::kItFlags],
            static_cast<int16_t>(kd::Get16(r + kd::kItOffset)),
            kd::Get32(r + kd::kItEnd),
            kd::Get32(r + kd::kItWork)};
}

// The code a record of each kind may hold, beside its kind: a plain item
// holds itself, a "}" its "}" or the "]" it was written as; "%" and "{"
// are checked by the layout walk.
bool CodeFits(const Fields &f, char kind) {
    switch (f.kind) {
        case Kind::plain:
        case Kind::separator:
        case Kind::end:
            return f.code == kind;
        case Kind::closer:
            return f.code == '}' || f.code == ']';
        case Kind::conversion:
            // A code that names no conversion is a literal; the item reader
            // steps over digits, so none is a code, and "%" at the end is
            // no item.
            return f.code != '\0' && !kd::IsDigit(f.code);
        case Kind::opener:
            return true;
        case Kind::bad:
            break;
    }
    return false;
}

class Checker : kd::Layout {
  public:
    Checker(const unsigned char *prog, uint32_t items) : prog_(prog), items_(items) {}

    // The layout size, or why the program is refused.
    int32_t Run() {
        if (const int32_t code = Walk(); code != 0) return code;
        const unsigned char flags = prog_[kd::kHdrFlags];
        const bool checked = (flags & kd::kChecked) != 0;
        if (flags != kd::ProgramFlags(Record(0), groups_, work_, WorkBound(), checked))
            return KLV_BADFLAGS;
        if (static_cast<int16_t>(kd::Get16(prog_ + kd::kHdrLayout)) != reach_) return KLV_BADLAYOUT;
        return reach_;
    }

  private:
    const unsigned char *Record(uint32_t i) const {
        return prog_ + kd::kHeaderSize + i * kd::kItemSize;
    }

    // Every record in turn, laid out as the compiler laid out its item;
    // 0 when the last one ends the template.
    int32_t Walk() {
        std::array<Open, kd::kMaxGroupDepth> open{};
        // For each level open, the item that ends its current sub-template,
        // as its first item's end field says (kNoItem before it).
        std::array<uint32_t, kd::kMaxGroupDepth + 1> ends{};
        ends.fill(kNoItem);
        bool closing = false;  // the end of the template closed a group
        for (uint32_t i = 0; i < items_; ++i) {
            const unsigned char *r = Record(i);
            const Fields f = ReadFields(r);
            const char kind = static_cast<char>(r[kd::kItKind]);
            if (!CodeFits(f, kind) || (closing && f.kind != Kind::end)) return KLV_BADITEM;
            const bool counted = f.kind == Kind::conversion || f.kind == Kind::opener;
            if (!counted && f.count != 1) return KLV_BADITEM;
            if (f.depth != depth_) return KLV_BADDEPTH;
            if (f.off != off_) return KLV_BADOFFSET;
            if (f.work != work_) return KLV_BADWORK;
            // Only the opener of a counted group may have flags, checked
            // when it closes.
            if (f.kind != Kind::opener && f.flags != 0) return KLV_BADFLAGS;
            uint32_t &end = ends[static_cast<std::size_t>(depth_)];
            const bool ender =
                f.kind == Kind::separator || f.kind == Kind::closer || f.kind == Kind::end;
            if (ender) {
                if (f.end != 0 || (end != kNoItem && end != i)) return KLV_BADJUMP;
                end = kNoItem;
            } else {
                if (f.end == 0 || f.end >= items_ - i) return KLV_BADJUMP;
                if (end == kNoItem) end = i + f.end;
                if (end != i + f.end) return KLV_BADJUMP;
            }
            if (const int32_t code = Cost(f, i); code != 0) return code;
            KLV_Item_Str item{kind, f.code, f.count};
            switch (f.kind) {
                case Kind::conversion:
                    if (!Convert(item, nullptr)) return LayoutCode(fault_);
                    break;
                case Kind::opener:
                    if (depth_ >= kd::kMaxGroupDepth) return KLV_BADDEPTH;
                    if (!Opener(item, nullptr, open[static_cast<std::size_t>(depth_)], i))
                        return LayoutCode(fault_);
                    ends[static_cast<std::size_t>(depth_)] = kNoItem;
                    break;
                case Kind::separator:
                case Kind::closer:
                case Kind::end: {
                    if (depth_ == 0) return i + 1 == items_ ? 0 : KLV_BADEND;
                    Open &o = open[static_cast<std::size_t>(depth_ - 1)];
                    if (!EndSub(o)) return LayoutCode(fault_);
                    if (f.kind == Kind::separator) {
                        ++o.number;
                        if (!BeginSub(o)) return LayoutCode(fault_);
                        break;
                    }
                    if (!Close(o)) return LayoutCode(fault_);
                    if (Record(o.chain)[kd::kItFlags] != (o.kept ? kd::kKept : 0))
                        return KLV_BADFLAGS;
                    --depth_;
                    closing = f.kind == Kind::end;
                    break;
                }
                case Kind::plain:
                    PlainRead(kind == ' ');
                    break;
                default:
                    break;
            }
        }
        return KLV_BADEND;
    }

    // The work of reading item i, added: 1 for an item without digits;
    // for one with a count, what the next record's work field says, when
    // some number of digits costs that.
    int32_t Cost(const Fields &f, uint32_t i) {
        if (f.kind != Kind::conversion && f.kind != Kind::opener) {
            work_ += static_cast<uint32_t>(kd::ReadCost(0));
            return work_ > static_cast<uint32_t>(kd::kWorkLimit) ? KLV_BADWORK : 0;
        }
        if (i + 1 == items_) return KLV_BADEND;
        const uint32_t next = kd::Get32(Record(i + 1) + kd::kItWork);
        const int64_t cost = int64_t{next} - work_;
        if (cost < kd::ReadCost(FewestDigits(f.count)) || cost > kd::ReadCost(kd::kWorkLimit))
            return KLV_BADWORK;
        work_ = next;
        // The compiler refuses a template whose reading alone breaks the limit.
        return work_ > static_cast<uint32_t>(kd::kWorkLimit) ? KLV_BADWORK : 0;
    }

    const unsigned char *prog_;
    uint32_t items_;
};

}  // namespace

int32_t KLVCheckProg(const void *prog, int32_t size) {
    const auto *p = static_cast<const unsigned char *>(prog);
    if (p == nullptr || size < static_cast<int32_t>(kd::kHeaderSize)) return KLV_BADPROG;
    if (kd::Get32(p) != kd::Get32(kd::kMagic.data()) || p[4] != kd::kFormat) return KLV_BADPROG;
    const uint32_t items = kd::Get32(p + kd::kHdrItems);
    const uint32_t room = (static_cast<uint32_t>(size) - kd::kHeaderSize) / kd::kItemSize;
    if (items == 0 || items > room || kd::Get32(p + kd::kHdrBytes) != kd::ProgramBytes(items))
        return KLV_BADSIZE;
    return Checker(p, items).Run();
}
