// klv/cmdline.hpp - the command-line records built from tables, the parse,
// and typed views of the results.
#ifndef KLV_CMDLINE_HPP
#define KLV_CMDLINE_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "klv/detail/input.hpp"
#include "klv/error.hpp"
#include "klv/template.hpp"
#include "klv/value.hpp"
#include "klvlib.h"

namespace klv {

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
    const Error refused = WithView(line, [&](const char *text) {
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

#endif  // KLV_CMDLINE_HPP
