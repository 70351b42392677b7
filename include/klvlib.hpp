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

#include "klvlib.h"

namespace klv {

// ------------------------------------------------------------------ errors

// Why a template or a call was refused.
enum class Errc : int16_t {
    none = 0,
    malformed,         // ends inside an item, or a group of no known kind
    layout_range,      // a slot, word or area outside the offsets 0 to 32767
    nesting,           // groups nest deeper than 64 levels
    too_many_members,  // a set of more than 16 members
    too_large,         // the template or its values do not fit this object's storage
    input_too_long,    // the input is longer than the bounded copy (kInputRoom)
    input_nul,         // the input holds a NUL, which would end it early
    no_match,          // the input does not match; the column tells how far it got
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
            case Errc::layout_range:
                return "template layout outside the offsets 0 to 32767";
            case Errc::nesting:
                return "groups nested more than 64 deep";
            case Errc::too_many_members:
                return "a set of more than 16 members";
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

// Calls f(const char *) with a NUL-terminated copy of `in`, or returns the
// error that refuses it.
template <class F>
auto WithTerminated(std::string_view in, F &&f) -> Expected<decltype(f(""))> {
    if (in.size() >= kInputRoom) return Error{Errc::input_too_long, int16_t{kInputRoom - 1}};
    if (const void *nul = std::memchr(in.data(), '\0', in.size()); nul != nullptr)
        return Error{Errc::input_nul,
                     static_cast<int16_t>(static_cast<const char *>(nul) - in.data())};
    char copy[kInputRoom];
    std::memcpy(copy, in.data(), in.size());
    copy[in.size()] = '\0';
    return f(static_cast<const char *>(copy));
}

// Little-endian reads from a value buffer, byte by byte.
constexpr int16_t Load16(const unsigned char *p) noexcept {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
constexpr uint32_t Load32(const unsigned char *p) noexcept {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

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
        return static_cast<int32_t>(Load32(p));
    } else if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(Load32(p));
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

// The outcome of one match: whether it matched, the length matched, the
// column reached (on failure, how far the input was read), and the value
// buffer, `Room` bytes, of which the template's layout is the first size().
// After a failure no value may be read (error() tells why it failed).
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

    // Filled by the matchers.
    static Match Refused(Error e) noexcept {
        Match m;
        m.error_ = e;
        m.column_ = e.code == Errc::no_match ? e.column : 0;
        return m;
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

// Storage of a run-time template.  klv::Template holds a template of up to
// kTemplateRoom - 1 characters whose layout needs at most kValueRoom bytes,
// all inside the object; BasicTemplate<T, V> gives other bounds.  A
// template beyond them is refused with Errc::too_large; nothing allocates.
inline constexpr std::size_t kTemplateRoom = 256;
inline constexpr std::size_t kValueRoom = 1024;

template <std::size_t TemplateRoom, std::size_t ValueRoom>
class BasicTemplate {
    static_assert(ValueRoom <= 32767, "a layout has at most 32767 bytes");

  public:
    using Match = klv::Match<ValueRoom>;

    // The template of `text`, or why it cannot be used.
    static Expected<BasicTemplate> Make(std::string_view text) noexcept {
        BasicTemplate t;
        if (text.size() >= TemplateRoom)
            return Error{Errc::too_large, static_cast<int16_t>(TemplateRoom - 1)};
        if (const void *nul = std::memchr(text.data(), '\0', text.size()); nul != nullptr)
            return Error{Errc::malformed,
                         static_cast<int16_t>(static_cast<const char *>(nul) - text.data())};
        std::memcpy(t.text_.data(), text.data(), text.size());
        t.text_[text.size()] = '\0';
        const int16_t size = KLVTemSize(t.text_.data());
        if (size < 0) return Error{Errc::malformed, 0};
        if (static_cast<std::size_t>(size) > ValueRoom) return Error{Errc::too_large, 0};
        t.size_ = size;
        return t;
    }

    // Bytes of the layout.
    int16_t size() const noexcept { return size_; }
    std::string_view text() const noexcept { return text_.data(); }

    // Matches `in`, which needs no NUL (see kInputRoom).
    Match match(std::string_view in, Case c = Case::any) const noexcept {
        Match m;
        auto done = detail::WithTerminated(in, [&](const char *text) {
            int16_t col = 0;
            const int16_t r = KLVScanBuf(text_.data(), c == Case::exact ? 1 : 0, m.Values(),
                                         static_cast<int16_t>(ValueRoom), &col, text);
            m.Finish(r, col, static_cast<std::size_t>(size_));
            return r;
        });
        if (!done) return Match::Refused(done.error());
        return m;
    }

  private:
    BasicTemplate() = default;
    std::array<char, TemplateRoom> text_{};
    int16_t size_ = 0;
};

using Template = BasicTemplate<kTemplateRoom, kValueRoom>;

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
    // Template::fields()); a field that does not lie within the first 8
    // bytes gives std::monostate.
    Value get(const Field &f) const noexcept {
        if (f.offset < 0 || f.size < 0 || f.offset + f.size > 8) return std::monostate{};
        const auto b = bytes();
        return Decode(f, b);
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
    CommandText(int argc, char *const *argv) noexcept {
        len_ = KLVGetCmnd(static_cast<int16_t>(argc), argv, line_.data());
    }
    std::string_view view() const noexcept {
        return {line_.data(), static_cast<std::size_t>(len_)};
    }
    const char *c_str() const noexcept { return line_.data(); }

  private:
    std::array<char, 128> line_{};
    int16_t len_ = 0;
};

// Parses a command line against the records (KLVParseCmd: it may prompt for
// files and prints its report on failure).  True on success.  A line that
// does not fit the bounded copy (see kInputRoom), or holds a NUL, is refused
// with false before anything is read or printed.
template <std::size_t NFiles, std::size_t NSwitches>
bool Parse(std::string_view line, Files<NFiles> &files, Switches<NSwitches> &switches) noexcept {
    static_assert(NFiles >= 1, "the parser needs at least one file record");
    auto done = detail::WithTerminated(line, [&](const char *text) {
        int16_t ok = 0;
        KLVParseCmd(text, static_cast<int16_t>(NFiles), files.records().data(),
                    static_cast<int16_t>(NSwitches), switches.records().data(), &ok);
        return ok != 0;
    });
    return done.has_value() && *done;
}
template <std::size_t NFiles>
bool Parse(std::string_view line, Files<NFiles> &files) noexcept {
    static_assert(NFiles >= 1, "the parser needs at least one file record");
    auto done = detail::WithTerminated(line, [&](const char *text) {
        int16_t ok = 0;
        KLVParseCmd(text, static_cast<int16_t>(NFiles), files.records().data(), 0, nullptr, &ok);
        return ok != 0;
    });
    return done.has_value() && *done;
}

}  // namespace klv

#endif  // KLVLIB_HPP
