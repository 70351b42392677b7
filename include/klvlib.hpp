// klvlib.hpp - the C++20 interface of the library, in namespace klv.
//
// Templates made at run time (klv::Template) or checked and compiled while
// the program compiles (klv::Fixed, klv::scan), results with typed values
// instead of byte offsets, the layout of a template as a list of fields,
// and a thin typed layer over the command-line records.  Built on the C
// library of klvlib.h; nothing here allocates, and every error is a value.
// The one call that throws is Expected::value() on an error (it throws
// klv::BadAccess); everything else is noexcept.
#ifndef KLVLIB_HPP
#define KLVLIB_HPP

#if __cplusplus < 202002L
#error "klvlib.hpp needs C++20"
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "klv/convert.hpp"
#include "klv/program.hpp"
#include "klvlib.h"

namespace klv {

// ------------------------------------------------------------------ errors

// Why a template or a call was refused.
enum class Errc : int16_t {
    none = 0,
    malformed,           // a template that cannot be used (a NUL inside it)
    unknown_group_kind,  // a group whose kind is none of "*", "+", "#" and "/"
    unfinished_item,     // the template ends right after "%" or "{", or their count
    count_too_large,     // a width, "%n+"/"%n-" count or repetition count above 32767
    too_many_members,    // a set of more than 16 members
    layout_range,        // a slot, word or area outside the offsets 0 to 32767
    nesting,             // groups nest deeper than 64 levels
    too_large,           // the template or its values do not fit this object's storage
    unclosed_group,      // a group that only the end of the template closes (literals)
    input_too_long,      // the input is longer than the bounded copy (kInputRoom)
    input_nul,           // the input holds a NUL, which would end it early
    no_match,            // the input does not match; the column tells how far it got
};

// An error: its reason and a column.  For a template error the column is
// the template column where the fault was found; for no_match it is the
// furthest input column reached.
struct Error {
    Errc code = Errc::none;
    int16_t column = 0;

    constexpr std::string_view message() const noexcept {
        switch (code) {
            case Errc::none:
                return "no error";
            case Errc::malformed:
                return "malformed template";
            case Errc::unknown_group_kind:
                return "unknown group kind";
            case Errc::unfinished_item:
                return "template ends inside an item";
            case Errc::count_too_large:
                return "count above 32767";
            case Errc::unclosed_group:
                return "unclosed group";
            case Errc::layout_range:
                return "template layout outside the offsets 0 to 32767";
            case Errc::nesting:
                return "groups nested more than 64 deep";
            case Errc::too_many_members:
                return "set of more than 16 members";
            case Errc::too_large:
                return "template too large for its storage";
            case Errc::input_too_long:
                return "input too long";
            case Errc::input_nul:
                return "input holds a NUL";
            case Errc::no_match:
                return "input does not match";
        }
        return "unknown error";
    }
    friend constexpr bool operator==(const Error &, const Error &) = default;
};

// Thrown by Expected::value() when it holds an error.
class BadAccess : public std::exception {
  public:
    explicit BadAccess(Error e) noexcept : error_(e) {}
    const char *what() const noexcept override { return "klv: no value, an error"; }
    Error error() const noexcept { return error_; }

  private:
    Error error_;
};

// A value or an error.
template <class T>
class Expected {
  public:
    constexpr Expected(T v) noexcept(std::is_nothrow_move_constructible_v<T>)
        : v_(std::in_place_index<0>, std::move(v)) {}
    constexpr Expected(Error e) noexcept : v_(std::in_place_index<1>, e) {}

    constexpr bool has_value() const noexcept { return v_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Unchecked access: only after has_value().
    constexpr T &operator*() noexcept { return *std::get_if<0>(&v_); }
    constexpr const T &operator*() const noexcept { return *std::get_if<0>(&v_); }
    constexpr T *operator->() noexcept { return std::get_if<0>(&v_); }
    constexpr const T *operator->() const noexcept { return std::get_if<0>(&v_); }
    // Checked access: throws BadAccess when there is an error.
    constexpr T &value() & {
        if (!has_value()) throw BadAccess(error());
        return **this;
    }
    constexpr const T &value() const & {
        if (!has_value()) throw BadAccess(error());
        return **this;
    }
    // The error; Errc::none when there is a value.
    constexpr Error error() const noexcept {
        const Error *e = std::get_if<1>(&v_);
        return e != nullptr ? *e : Error{};
    }

  private:
    std::variant<T, Error> v_;
};

// ------------------------------------------------------------------- input

// Matching takes a std::string_view and the C matcher a NUL-terminated
// string.  The input is copied, with a NUL after it, into a buffer on the
// stack of kInputRoom bytes: inputs of up to kInputRoom - 1 characters
// are matched, a longer one is refused with Errc::input_too_long (column
// kInputRoom - 1), and an input holding a NUL with Errc::input_nul (column
// at the NUL), since the NUL would end it early.  Nothing is allocated.
inline constexpr std::size_t kInputRoom = 512;

namespace detail {

// Calls f(const char *) with a NUL-terminated copy of `in` and returns
// Errc::none, or returns the error that refuses `in` without calling f.
template <class F>
[[gnu::always_inline]] inline Error WithTerminated(std::string_view in, F &&f) noexcept {
    if (in.size() >= kInputRoom) return Error{Errc::input_too_long, int16_t{kInputRoom - 1}};
    char copy[kInputRoom];
    if (in.size() <= 32) {
        // A short input: one pass copies it and looks for a NUL.
        for (std::size_t i = 0; i < in.size(); ++i) {
            copy[i] = in[i];
            if (in[i] == '\0') return Error{Errc::input_nul, static_cast<int16_t>(i)};
        }
    } else {
        if (const void *nul = std::memchr(in.data(), '\0', in.size()); nul != nullptr)
            return Error{Errc::input_nul,
                         static_cast<int16_t>(static_cast<const char *>(nul) - in.data())};
        std::memcpy(copy, in.data(), in.size());
    }
    copy[in.size()] = '\0';
    f(static_cast<const char *>(copy));
    return {};
}

// A 16-bit word of a value buffer, little-endian.
constexpr int16_t Load16(const unsigned char *p) noexcept { return static_cast<int16_t>(Get16(p)); }

}  // namespace detail

// ------------------------------------------------------------------ values

// What a field of a layout is.
enum class Kind : unsigned char {
    value,         // a conversion's slot (A C D I H O L F N Q S T P =)
    choice,        // the word of a "*" or "+" group (one per repetition): the
                   // number of the alternative that matched, from 1, or 0
    counter,       // the counter of a counted group: repetitions that matched
    set,           // the mask of a "#" set: bit 0 for the first member, ...
    abbreviation,  // a "/" group: takes no bytes, marks where its parts stand
};

// One field of a layout, in template order.  Where it stands: `parent` is
// the index of the field that opens the group around it (a choice word, a
// set mask, an abbreviation, or a counter for the words of its
// repetitions), -1 at the outermost level; `branch` is its alternative,
// member or part number in that group, from 1 (0 under a counter); and
// `repetition` the repetition, from 1, of the innermost counted group
// around it (0 when there is none).
struct Field {
    Kind kind = Kind::value;
    char code = 0;      // conversion code, upper case; the group kind for groups
    int16_t width = 0;  // the item's count (1 when none is written)
    int16_t offset = 0;
    int16_t size = 0;
    int16_t parent = -1;
    int16_t branch = 0;
    int16_t repetition = 0;
    friend constexpr bool operator==(const Field &, const Field &) = default;
};

// The C++ type of a conversion's value.  Text is a view into the result's
// value buffer as stored: for C and N the whole slot, blank-padded; for Q,
// S and T up to the NUL (or the whole slot when there is none, as for a
// width of 0).  P gives the path record.
template <char Code>
using ValueType = std::conditional_t<
    Code == 'A', bool,
    std::conditional_t<
        Code == 'L', int32_t,
        std::conditional_t<
            Code == 'F', float,
            std::conditional_t<Code == 'P', KLV_Path_Str,
                               std::conditional_t<Code == 'C' || Code == 'N' || Code == 'Q' ||
                                                      Code == 'S' || Code == 'T',
                                                  std::string_view, int16_t>>>>>;

// Any field's value: a choice word or counter as int16_t, a set's mask as
// uint16_t, an abbreviation as std::monostate.
using Value = std::variant<std::monostate, bool, int16_t, uint16_t, int32_t, float,
                           std::string_view, KLV_Path_Str>;

namespace detail {

inline KLV_Path_Str LoadPath(const unsigned char *p) noexcept {
    KLV_Path_Str r{};
    r.Length = Load16(p);
    descr_Str *parts[] = {&r.Dev, &r.Dir, &r.Nam, &r.Ext};
    for (int i = 0; i < 4; ++i) {
        parts[i]->Len = Load16(p + 2 + 4 * i);
        parts[i]->Off = Load16(p + 4 + 4 * i);
    }
    std::memcpy(r.Text, p + offsetof(KLV_Path_Str, Text), sizeof r.Text);
    return r;
}

inline std::string_view Text(const unsigned char *p, std::size_t size, bool terminated) noexcept {
    const char *s = reinterpret_cast<const char *>(p);
    if (terminated) {
        if (const void *nul = std::memchr(s, '\0', size); nul != nullptr)
            size = static_cast<std::size_t>(static_cast<const char *>(nul) - s);
    }
    return {s, size};
}

// The value of a conversion with code `code` in the slot at `p`.
template <class T>
T Decode(char code, const unsigned char *p, std::size_t size) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return p[0] != 0;
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return Load16(p);
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return static_cast<uint16_t>(Load16(p));
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return static_cast<int32_t>(Get32(p));
    } else if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(Get32(p));
    } else if constexpr (std::is_same_v<T, KLV_Path_Str>) {
        return LoadPath(p);
    } else {
        static_assert(std::is_same_v<T, std::string_view>);
        return Text(p, size, code != 'C' && code != 'N');
    }
}

}  // namespace detail

// The value of field `f` in a value buffer that holds the whole layout.
inline Value Decode(const Field &f, std::span<const unsigned char> values) noexcept {
    if (f.kind == Kind::abbreviation) return std::monostate{};
    if (f.size == 0) return std::string_view{};  // "%0N": a slot of no bytes, maybe before 0
    const unsigned char *p = values.data() + f.offset;
    const auto size = static_cast<std::size_t>(f.size);
    switch (f.kind) {
        case Kind::choice:
        case Kind::counter:
            return detail::Load16(p);
        case Kind::set:
            return static_cast<uint16_t>(detail::Load16(p));
        case Kind::abbreviation:
            return std::monostate{};
        case Kind::value:
            break;
    }
    switch (f.code) {
        case 'A':
            return detail::Decode<bool>(f.code, p, size);
        case 'L':
            return detail::Decode<int32_t>(f.code, p, size);
        case 'F':
            return detail::Decode<float>(f.code, p, size);
        case 'P':
            return detail::Decode<KLV_Path_Str>(f.code, p, size);
        case 'C':
        case 'N':
        case 'Q':
        case 'S':
        case 'T':
            return detail::Decode<std::string_view>(f.code, p, size);
        default:
            return detail::Decode<int16_t>(f.code, p, size);
    }
}

// --------------------------------------------------------------- templates

// Whether template letters match only in the case written.
enum class Case : unsigned char { any, exact };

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

// ---- why a template is refused

// The reason for a fault of the compiler, told from the item at its column.
constexpr Errc Reason(const char *tem, const Compiled &c) {
    switch (c.fault) {
        case Fault::kNone:
            return Errc::none;
        case Fault::kOutside:
            return Errc::layout_range;
        case Fault::kTooDeep:
            return Errc::nesting;
        case Fault::kNoRoom:
            return Errc::too_large;
        case Fault::kMalformed:
            break;
    }
    KLV_Item_Str item{};
    ReadItem(tem + c.column, item);
    if (item.Code == '\0') return Errc::unfinished_item;
    if (item.Kind == '{') {
        const Group g = GroupOf(item.Code);
        if (g == Group::Unknown) return Errc::unknown_group_kind;
        if (g == Group::Set) return Errc::too_many_members;
    }
    if (item.Count < 0) return Errc::count_too_large;
    return Errc::malformed;
}

// The template column of the first opener of a group that the end of the
// template closes, or -1 when every group is closed by "}" or "]".
constexpr int32_t UnclosedAt(const char *tem, const unsigned char *prog) {
    std::array<int32_t, kMaxGroupDepth + 1> open{};
    int depth = 0;
    const char *p = tem;
    for (uint32_t i = 0, n = ItemCount(prog); i < n; ++i) {
        const int32_t at = static_cast<int32_t>(p - tem);
        KLV_Item_Str item{};
        p = ReadItem(p, item);
        if (item.Kind == '{' && depth <= kMaxGroupDepth)
            open[static_cast<std::size_t>(depth++)] = at;
        if (item.Kind == '}' && depth > 0) --depth;
        if (item.Kind == '\0') return depth > 0 ? open[0] : -1;
    }
    return -1;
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

// The outcome of one match: whether it matched, the length matched, the
// column reached (on failure, how far the input was read), and the value
// buffer of `Room` bytes, of which the template's layout is the first
// size().  After a failure no value may be read.
template <std::size_t Room>
class Match {
  public:
    bool matched() const noexcept { return length_ >= 0; }
    explicit operator bool() const noexcept { return matched(); }
    // Input characters matched, or -1.
    int16_t length() const noexcept { return length_; }
    // The furthest input column at which an item began.
    int16_t column() const noexcept { return column_; }
    // Errc::none after a match, Errc::no_match (with the column) when the
    // input does not match, or why the input was refused.
    Error error() const noexcept { return error_; }
    // The bytes of the layout.
    std::span<const unsigned char> buffer() const noexcept { return {values_.data(), size_}; }
    // The value of a field of the template's layout.
    Value get(const Field &f) const noexcept { return Decode(f, buffer()); }
    // Whether field i of `fields` (the template's fields) stands in what the
    // match took: the alternative, member and repetition it belongs to matched.
    bool taken(std::span<const Field> fields, std::size_t i) const noexcept {
        return matched() && detail::Taken(fields, i, buffer());
    }

    // Used by the templates that fill it.
    void Refuse(Error e) noexcept {
        length_ = -1;
        column_ = 0;
        error_ = e;
    }
    unsigned char *Values() noexcept { return values_.data(); }
    void Finish(int16_t length, int16_t column, std::size_t size) noexcept {
        length_ = length;
        column_ = column;
        size_ = size;
        error_ = length >= 0 ? Error{} : Error{Errc::no_match, column};
    }

  private:
    int16_t length_ = -1;
    int16_t column_ = 0;
    Error error_{};
    std::size_t size_ = 0;
    std::array<unsigned char, Room> values_{};
};

namespace detail {

// Runs a compiled program on a NUL-terminated input.
inline int16_t RunProgram(const unsigned char *prog, Case c, unsigned char *values,
                          std::size_t room, int16_t *col, const char *in) noexcept {
    return KLVScanProg(prog, c == Case::exact ? 1 : 0, values, static_cast<int16_t>(room), col, in);
}

}  // namespace detail

// A template made from text at run time, compiled into storage inside the
// object.  klv::Template takes templates of up to kTemplateRoom - 1 = 255
// characters whose layout needs at most kValueRoom = 1024 bytes;
// BasicTemplate<T, V> takes up to T - 1 characters and V bytes.  A longer
// template is refused with Errc::too_large, and so is one whose layout
// needs more; nothing allocates.
inline constexpr std::size_t kTemplateRoom = 256;
inline constexpr std::size_t kValueRoom = 1024;

template <std::size_t TemplateRoom, std::size_t ValueRoom>
class BasicTemplate {
    static_assert(TemplateRoom >= 1 && ValueRoom <= 32767, "a layout has at most 32767 bytes");
    // A template of n characters has at most n + 1 items.
    static constexpr uint32_t kProgramRoom = detail::ProgramBytes(TemplateRoom);

  public:
    using Match = klv::Match<ValueRoom>;

    // The template of `text`, or why it cannot be used (the column is the
    // template column where the fault was found).
    static Expected<BasicTemplate> Make(std::string_view text) noexcept {
        if (text.size() >= TemplateRoom)
            return Error{Errc::too_large, static_cast<int16_t>(TemplateRoom - 1)};
        if (const void *nul = std::memchr(text.data(), '\0', text.size()); nul != nullptr)
            return Error{Errc::malformed,
                         static_cast<int16_t>(static_cast<const char *>(nul) - text.data())};
        BasicTemplate t;
        std::memcpy(t.text_.data(), text.data(), text.size());
        t.text_[text.size()] = '\0';
        const detail::Compiled c = detail::Compile(t.text_.data(), t.program_.data(), kProgramRoom);
        if (c.fault != detail::Fault::kNone)
            return Error{detail::Reason(t.text_.data(), c), static_cast<int16_t>(c.column)};
        if (static_cast<std::size_t>(c.size) > ValueRoom) return Error{Errc::too_large, 0};
        return t;
    }

    std::string_view text() const noexcept { return text_.data(); }
    // Bytes of the layout.
    int16_t size() const noexcept { return detail::LayoutSize(program_.data()); }
    // The compiled program (the format of klv/program.hpp).
    std::span<const unsigned char> program() const noexcept {
        return {program_.data(), detail::Get32(program_.data() + detail::kHdrBytes)};
    }

    // The fields of the layout, in template order: as many as fit into
    // `out` are stored there; the result is how many there are.
    std::size_t fields(std::span<Field> out) const noexcept {
        std::size_t n = 0;
        detail::ForEachField(program_.data(), [&](const Field &f) {
            if (n < out.size()) out[n] = f;
            ++n;
        });
        return n;
    }
    // Calls f(const Field &) for every field, in template order.
    template <class F>
    void for_each_field(F &&f) const {
        detail::ForEachField(program_.data(), f);
    }

    // Matches `in`, which needs no NUL (see kInputRoom).
    Match match(std::string_view in, Case c = Case::any) const noexcept {
        Match m;
        const Error refused = detail::WithTerminated(
            in, [&](const char *line) __attribute__((always_inline)) {
                int16_t col = 0;
                const int16_t r =
                    detail::RunProgram(program_.data(), c, m.Values(), ValueRoom, &col, line);
                m.Finish(r, col, static_cast<std::size_t>(size()));
            });
        if (refused.code != Errc::none) m.Refuse(refused);
        return m;
    }

  private:
    BasicTemplate() = default;
    std::array<char, TemplateRoom> text_{};
    std::array<unsigned char, kProgramRoom> program_{};
};

using Template = BasicTemplate<kTemplateRoom, kValueRoom>;

// ------------------------------------------------ templates checked at compile time

// The compile errors of a template literal.  These functions are declared
// and never defined: a template that is refused calls one of them while it
// is compiled, so the compiler stops with an error that names it (and,
// with some compilers, the template column in its argument).
namespace template_error {
void malformed(int column);
void unknown_group_kind(int column);
void ends_inside_an_item(int column);
void count_above_32767(int column);
void set_of_more_than_16_members(int column);
void layout_outside_0_to_32767(int column);
void groups_nested_deeper_than_64(int column);
void unclosed_group(int column);
void nul_inside_the_template(int column);
}  // namespace template_error

namespace detail {

constexpr void Refuse(Errc e, int column) {
    switch (e) {
        case Errc::unknown_group_kind:
            template_error::unknown_group_kind(column);
            break;
        case Errc::unfinished_item:
            template_error::ends_inside_an_item(column);
            break;
        case Errc::count_too_large:
            template_error::count_above_32767(column);
            break;
        case Errc::too_many_members:
            template_error::set_of_more_than_16_members(column);
            break;
        case Errc::layout_range:
            template_error::layout_outside_0_to_32767(column);
            break;
        case Errc::nesting:
            template_error::groups_nested_deeper_than_64(column);
            break;
        default:
            template_error::malformed(column);
            break;
    }
}

// Checks a template literal while the program compiles: it compiles as a
// run-time Template would, and every group of it is closed by "}" or "]";
// otherwise it calls the template_error function that names its fault.
template <std::size_t N>
consteval void CheckLiteral(const char (&text)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (text[i] == '\0') template_error::nul_inside_the_template(static_cast<int>(i));
    std::array<unsigned char, ProgramBytes(N)> prog{};
    const Compiled c = Compile(text, prog.data(), ProgramBytes(N));
    if (c.fault != Fault::kNone) Refuse(Reason(text, c), c.column);
    const int32_t at = UnclosedAt(text, prog.data());
    if (at >= 0) template_error::unclosed_group(at);
}

}  // namespace detail

// A template written as a string literal, as a template argument:
//   klv::scan<" %d , %d ">(line)
// klv::Fixed checks it when it is first used (there, unlike in this
// consteval constructor, every compiler tells why a check fails).
template <std::size_t N>
struct Literal {
    char text[N]{};
    consteval Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

namespace detail {

template <std::size_t N, std::size_t P>
constexpr std::array<Field, N> CollectFields(const std::array<unsigned char, P> &prog) {
    std::array<Field, N> out{};
    std::size_t n = 0;
    ForEachField(prog.data(), [&](const Field &f) { out[n++] = f; });
    return out;
}

}  // namespace detail

namespace detail {

// Whether a program is matched by code made for it: it holds no group
// (only blanks, literals, conversions and its end), and few enough items
// that the code stays small and far from the work limit.
inline constexpr uint32_t kMaxFlatItems = 128;

template <std::size_t P>
constexpr bool Flat(const std::array<unsigned char, P> &prog) {
    const uint32_t n = ItemCount(prog.data());
    if (n > kMaxFlatItems) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (ItemAt(prog.data(), i).kind == '{') return false;
    return true;
}

// A template without groups, matched by code made for it while the
// program compiles: item I of `Prog` from input column n on.  Blanks, the
// end and conversions run the library's own steps inline (klv/scan.hpp,
// klv/convert.hpp), each slot at the offset the program gives it; a
// literal is matched by KLVScanChr.  An item that fails ends the match
// with -1: the items after it would be walked in skip mode, where they read
// and write nothing, so the column stays where the failing item began.
template <const auto &Prog, uint32_t I>
[[gnu::always_inline]] inline int16_t MatchFlat(unsigned char flags, unsigned char *values,
                                                const char *in, int32_t n, int16_t *col) noexcept {
    constexpr Item it = ItemAt(Prog.data(), I);
    constexpr int row = it.kind == '%' ? kConversionIndex[static_cast<unsigned char>(it.code)] : -1;
    if constexpr (it.kind == '|' || it.kind == '}') {
        *col = static_cast<int16_t>(n);
        return static_cast<int16_t>(n);
    } else if constexpr (it.kind == '\0') {
        *col = static_cast<int16_t>(n);
        return ScanEndOf(in + n) < 0 ? -1 : static_cast<int16_t>(n);
    } else {
        int16_t r = 0;
        if constexpr (it.kind == ' ') {
            r = ScanBlanks(in + n);
        } else if constexpr (row >= 0) {
            constexpr Conversion conv = kConversions[static_cast<std::size_t>(row)];
            if constexpr (!Steers(conv)) {
                constexpr int32_t at = conv.aligned ? AlignUp(it.offset) : it.offset;
                if constexpr (SlotMove(conv, it.count) == 0)
                    r = Convert(conv, it.count, nullptr, in + n);
                else
                    r = Convert(conv, it.count, values + at, in + n);
            }
        } else {
            static constexpr KLV_Item_Str item{it.kind, it.code, it.count};
            KLV_Scan_Str s{nullptr, nullptr, 0, 0, '\0', flags};
            r = KLVScanChr(&item, &s, in + n);
        }
        if (r < 0) {
            *col = static_cast<int16_t>(n);
            return -1;
        }
        return MatchFlat<Prog, I + 1>(flags, values, in, n + r, col);
    }
}

}  // namespace detail

template <class T>
class FixedMatch;

// A template literal checked and compiled while the program compiles.  A
// literal that a run-time Template refuses is a compile error here, and so
// is one whose groups are not all closed by "}" or "]" (the end of a
// template closes them at run time, but in a literal an unclosed group is
// a slip).  Its program, layout size and fields are constants.
template <Literal Text>
class Fixed {
    static constexpr bool kChecked = (detail::CheckLiteral(Text.text), true);
    static constexpr uint32_t kNeed = kChecked ? detail::ProgramNeed(Text.text) : 0;

  public:
    static constexpr std::array<unsigned char, kNeed> program =
        detail::MakeProgram<kNeed>(Text.text);
    static constexpr int16_t size = detail::LayoutSize(program.data());
    static constexpr std::size_t field_count = detail::FieldCount(program.data());
    static constexpr std::array<Field, field_count> fields =
        detail::CollectFields<field_count>(program);
    // Without groups of alternatives (only abbreviations), the values come
    // as a tuple in template order.
    static constexpr bool flat = [] {
        for (const Field &f : fields)
            if (f.kind != Kind::value && f.kind != Kind::abbreviation) return false;
        return true;
    }();
    static constexpr std::string_view text() noexcept { return Text.text; }

    using Match = FixedMatch<Fixed>;
    // Matches `in`, which needs no NUL (see kInputRoom).
    // (Inlined into the caller, so the result is built where it is read.)
    [[gnu::always_inline]] static Match match(std::string_view in, Case c = Case::any) noexcept;
};

// The outcome of matching a Fixed template: as klv::Match, with the
// buffer sized to the layout and values typed by the fields' codes.
template <class F>
class FixedMatch {
  public:
    bool matched() const noexcept { return length_ >= 0; }
    explicit operator bool() const noexcept { return matched(); }
    int16_t length() const noexcept { return length_; }
    int16_t column() const noexcept { return column_; }
    Error error() const noexcept { return error_; }
    std::span<const unsigned char> buffer() const noexcept {
        return {values_.data(), static_cast<std::size_t>(F::size)};
    }

    // Field I, typed: ValueType<code> for a conversion, int16_t for a
    // choice word or counter, uint16_t for a set's mask.
    template <std::size_t I>
    auto get() const noexcept {
        constexpr Field f = F::fields[I];
        if constexpr (f.kind == Kind::abbreviation) {
            return std::monostate{};
        } else if constexpr (f.kind == Kind::set) {
            return detail::Get16(values_.data() + f.offset);
        } else if constexpr (f.kind != Kind::value) {
            return static_cast<int16_t>(detail::Get16(values_.data() + f.offset));
        } else if constexpr (f.size == 0) {
            return ValueType<f.code>{};
        } else {
            return detail::Decode<ValueType<f.code>>(f.code, values_.data() + f.offset,
                                                     static_cast<std::size_t>(f.size));
        }
    }
    // Field i as a Value.
    Value get(std::size_t i) const noexcept { return Decode(F::fields[i], buffer()); }
    bool taken(std::size_t i) const noexcept {
        return matched() && detail::Taken(F::fields, i, buffer());
    }

    // The values of the conversions in template order, for a template
    // without groups of alternatives: auto [x, y] = m.values();
    auto values() const noexcept {
        static_assert(F::flat,
                      "this template has groups of alternatives: read its values by field");
        return Tuple(std::make_index_sequence<kValueCount>{});
    }

    // Used by the template that fills it.
    void Refuse(Error e) noexcept {
        length_ = -1;
        column_ = 0;
        error_ = e;
    }
    unsigned char *Values() noexcept { return values_.data(); }
    void Finish(int16_t length, int16_t column) noexcept {
        length_ = length;
        column_ = column;
        error_ = length >= 0 ? Error{} : Error{Errc::no_match, column};
    }

  private:
    static constexpr std::size_t kValueCount = [] {
        std::size_t n = 0;
        for (const Field &f : F::fields) n += f.kind == Kind::value ? 1 : 0;
        return n;
    }();
    static constexpr std::array<std::size_t, kValueCount> kValueFields = [] {
        std::array<std::size_t, kValueCount> a{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < F::fields.size(); ++i)
            if (F::fields[i].kind == Kind::value) a[n++] = i;
        return a;
    }();
    template <std::size_t... I>
    auto Tuple(std::index_sequence<I...>) const noexcept {
        return std::tuple{get<kValueFields[I]>()...};
    }

    int16_t length_ = -1;
    int16_t column_ = 0;
    Error error_{};
    std::array<unsigned char, (F::size > 0 ? F::size : 1)> values_{};
};

template <Literal Text>
[[gnu::always_inline]] inline typename Fixed<Text>::Match Fixed<Text>::match(std::string_view in,
                                                                             Case c) noexcept {
    Match m;
    const Error refused = detail::WithTerminated(
        in, [&](const char *line) __attribute__((always_inline)) {
            int16_t col = 0;
            int16_t r = 0;
            if constexpr (detail::Flat(program)) {
                const auto flags = static_cast<unsigned char>(c == Case::exact ? KLV_EXACT : 0);
                r = detail::MatchFlat<program, 0>(flags, m.Values(), line, 0, &col);
            } else {
                r = detail::RunProgram(program.data(), c, m.Values(),
                                       static_cast<std::size_t>(size), &col, line);
            }
            m.Finish(r, col);
        });
    if (refused.code != Errc::none) m.Refuse(refused);
    return m;
}

// Matches `in` against a template literal checked at compile time:
//   if (auto m = klv::scan<" M{/OVE} %i , %i ">(line)) { auto [x, y] = m.values(); }
template <Literal Text>
[[gnu::always_inline]] inline typename Fixed<Text>::Match scan(std::string_view in,
                                                               Case c = Case::any) noexcept {
    return Fixed<Text>::match(in, c);
}

// ------------------------------------------------------------ command line

// A thin typed layer over the detail records of klvlib.h: the records are
// built from tables, the parse runs on them, and the results are read
// through small views.  The C records stay as they are and can be reached
// (record(), records()) for anything the views do not offer.

// One positional file: its prompt (one "%s" receives the working default),
// the text of its default or null, and its KLV_ option bits.
struct FileSpec {
    const char *prompt = "";
    const char *default_text = nullptr;
    int16_t flags = 0;
};

// One form of value of a switch: its template and its four default words.
struct ValueSpec {
    const char *tem = "";
    std::array<int16_t, 4> defaults{};
};

// A view of one file record.
class FileRef {
  public:
    explicit FileRef(const KLV_FileDet_Str &r) noexcept : r_(&r) {}
    // Whether the file was given, on the line or in a reply.
    bool given() const noexcept { return (r_->Flag & KLV_GIVEN) != 0; }
    // The completed file specification (its working default when not given).
    std::string_view path() const noexcept { return r_->Path.Text; }
    const KLV_Path_Str &path_record() const noexcept { return r_->Path; }
    const KLV_FileDet_Str &record() const noexcept { return *r_; }

  private:
    const KLV_FileDet_Str *r_;
};

// A view of one value record.
class ValueRef {
  public:
    explicit ValueRef(const KLV_ValuDet_Str &r) noexcept : r_(&r) {}
    // Whether a value of this form was given.
    bool seen() const noexcept { return r_->Seen != 0; }
    // Word k (0 to 3) of the value: the template's value buffer from its
    // start, or the default words when no value of this form was given.
    int16_t word(int k) const noexcept { return r_->Data[k]; }
    // The first 8 bytes of the template's value buffer, as the words hold them.
    std::array<unsigned char, 8> bytes() const noexcept {
        std::array<unsigned char, 8> b{};
        for (std::size_t k = 0; k < 4; ++k) {
            const auto u = static_cast<uint16_t>(r_->Data[k]);
            b[2 * k] = static_cast<unsigned char>(u & 0xFF);
            b[2 * k + 1] = static_cast<unsigned char>(u >> 8);
        }
        return b;
    }
    // The value of field f of the value template's layout (see
    // Template::fields()), read from the words: the template's values when
    // a value of this form was given, its default words when not.  A field
    // that does not lie within the first 8 bytes gives std::monostate.
    // Text is a view into the record's words (std::monostate on a host
    // that does not hold them little-endian).
    Value get(const Field &f) const noexcept {
        if (f.offset < 0 || f.size < 0 || f.offset + f.size > 8) return std::monostate{};
        if constexpr (std::endian::native == std::endian::little) {
            // The words hold the buffer's bytes in their own order: read in place.
            return Decode(f, {reinterpret_cast<const unsigned char *>(r_->Data), 8});
        } else {
            const auto b = bytes();
            const Value v = Decode(f, b);
            if (std::holds_alternative<std::string_view>(v)) return std::monostate{};
            return v;
        }
    }
    // Field i of the value template's layout, as get() reads it; std::monostate
    // when the template has no field i or cannot be compiled.
    Value field(std::size_t i) const noexcept {
        const auto t = Template::Make(r_->Template);
        if (!t) return std::monostate{};
        Value v = std::monostate{};
        std::size_t n = 0;
        t->for_each_field([&](const Field &f) {
            if (n++ == i) v = get(f);
        });
        return v;
    }
    const KLV_ValuDet_Str &record() const noexcept { return *r_; }

  private:
    const KLV_ValuDet_Str *r_;
};

// The value records of one switch, built from a table of N forms:
//   klv::Values width{{{" %d |", {72}}}};
template <std::size_t N>
class Values {
  public:
    explicit Values(const ValueSpec (&specs)[N]) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            const auto &d = specs[i].defaults;
            KLVInitValuDet(&records_[i], specs[i].tem, d[0], d[1], d[2], d[3]);
        }
    }
    ValueRef operator[](std::size_t i) const noexcept { return ValueRef(records_[i]); }
    static constexpr std::size_t size() noexcept { return N; }
    std::span<KLV_ValuDet_Str, N> records() noexcept { return records_; }

  private:
    std::array<KLV_ValuDet_Str, N> records_{};
};
template <std::size_t N>
Values(const ValueSpec (&)[N]) -> Values<N>;

// One switch: its name template and, when it takes a value, its forms.
struct SwitchSpec {
    const char *name = "";
    std::span<KLV_ValuDet_Str> values{};

    SwitchSpec(const char *n) noexcept : name(n) {}
    template <std::size_t N>
    SwitchSpec(const char *n, Values<N> &v) noexcept : name(n), values(v.records()) {}
};

// A view of one switch record.
class SwitchRef {
  public:
    explicit SwitchRef(const KLV_SwchDet_Str &r) noexcept : r_(&r) {}
    bool seen() const noexcept { return r_->Seen != 0; }
    std::size_t value_count() const noexcept { return static_cast<std::size_t>(r_->ValuCnt); }
    ValueRef value(std::size_t i) const noexcept { return ValueRef(r_->Valu[i]); }
    const KLV_SwchDet_Str &record() const noexcept { return *r_; }

  private:
    const KLV_SwchDet_Str *r_;
};

// The file records, built from a table of N files.
template <std::size_t N>
class Files {
  public:
    explicit Files(const FileSpec (&specs)[N]) noexcept {
        for (std::size_t i = 0; i < N; ++i)
            KLVInitFileDet(&records_[i], specs[i].prompt, specs[i].default_text, specs[i].flags);
    }
    FileRef operator[](std::size_t i) const noexcept { return FileRef(records_[i]); }
    static constexpr std::size_t size() noexcept { return N; }
    std::span<KLV_FileDet_Str, N> records() noexcept { return records_; }

  private:
    std::array<KLV_FileDet_Str, N> records_{};
};
template <std::size_t N>
Files(const FileSpec (&)[N]) -> Files<N>;

// The switch records, built from a table of N switches.
template <std::size_t N>
class Switches {
  public:
    explicit Switches(const SwitchSpec (&specs)[N]) noexcept {
        for (std::size_t i = 0; i < N; ++i)
            KLVInitSwchDet(&records_[i], specs[i].name,
                           static_cast<int16_t>(specs[i].values.size()), specs[i].values.data());
    }
    SwitchRef operator[](std::size_t i) const noexcept { return SwitchRef(records_[i]); }
    static constexpr std::size_t size() noexcept { return N; }
    std::span<KLV_SwchDet_Str, N> records() noexcept { return records_; }

  private:
    std::array<KLV_SwchDet_Str, N> records_{};
};
template <std::size_t N>
Switches(const SwitchSpec (&)[N]) -> Switches<N>;

// The program's arguments joined into one line of at most 127 characters.
class CommandText {
  public:
    CommandText(int argc, char *const *argv) noexcept
        : full_(KLVCmndLen(static_cast<int16_t>(argc), argv)) {
        len_ = KLVGetCmnd(static_cast<int16_t>(argc), argv, line_.data());
    }
    std::string_view view() const noexcept {
        return {line_.data(), static_cast<std::size_t>(len_)};
    }
    const char *c_str() const noexcept { return line_.data(); }
    // Whether the arguments were longer than the line holds, so that it
    // holds only their start: a program should refuse such a line.
    bool cut() const noexcept { return full_ > len_; }

  private:
    std::array<char, 128> line_{};
    int16_t len_ = 0;
    int32_t full_ = 0;
};

namespace detail {

template <std::size_t NFiles, std::size_t NSwitches>
bool ParseWith(std::string_view line, Files<NFiles> &files, KLV_SwchDet_Str *switches,
               const KLV_Console_Str *con) noexcept {
    static_assert(NFiles >= 1, "the parser needs at least one file record");
    int16_t ok = 0;
    const Error refused = WithTerminated(line, [&](const char *text) {
        if (con != nullptr)
            KLVParseCon(text, static_cast<int16_t>(NFiles), files.records().data(),
                        static_cast<int16_t>(NSwitches), switches, &ok, con);
        else
            KLVParseCmd(text, static_cast<int16_t>(NFiles), files.records().data(),
                        static_cast<int16_t>(NSwitches), switches, &ok);
    });
    return refused.code == Errc::none && ok != 0;
}

}  // namespace detail

// Parses a command line against the records: KLVParseCmd, which may prompt
// for files on standard input and prints its report on failure, or, given
// a console, KLVParseCon, which does both through it.  True on success.  A
// line that does not fit the bounded copy (see kInputRoom), or holds a NUL,
// is refused with false before anything is read or printed.
template <std::size_t NFiles, std::size_t NSwitches>
bool Parse(std::string_view line, Files<NFiles> &files, Switches<NSwitches> &switches,
           const KLV_Console_Str *con = nullptr) noexcept {
    return detail::ParseWith<NFiles, NSwitches>(line, files, switches.records().data(), con);
}
template <std::size_t NFiles>
bool Parse(std::string_view line, Files<NFiles> &files,
           const KLV_Console_Str *con = nullptr) noexcept {
    return detail::ParseWith<NFiles, 0>(line, files, nullptr, con);
}

}  // namespace klv

#endif  // KLVLIB_HPP
