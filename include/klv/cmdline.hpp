// klv/cmdline.hpp - the command-line records built from tables, the parse
// and its outcome, typed views of the results, and a usage text made from
// the tables.
#ifndef KLV_CMDLINE_HPP
#define KLV_CMDLINE_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "klv/error.hpp"
#include "klv/explain.hpp"
#include "klv/template.hpp"
#include "klv/value.hpp"
#include "klvlib.h"

namespace klv {

// ------------------------------------------------------------ command line

// A thin typed layer over the detail records of klvlib.h: the records are
// built from tables, the parse runs on them, and the results are read
// through small views.  The C records stay as they are and can be reached
// (record(), records()) for anything the views do not offer.

// The longest line klv::Parse takes: the line that KLVGetCmnd joins.
inline constexpr std::size_t kLineLimit = 127;

// The words of a value record that a parse sets: the first 8 bytes of the
// value template's layout.
inline constexpr int kValueWords = 4;
inline constexpr int kValueBytes = 2 * kValueWords;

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
    std::array<int16_t, kValueWords> defaults{};
};

// A host path: the name under which the host's file system holds a file
// named on the command line, as the parser's existence and read tests look it up
// (KLVHostPath): "\" becomes "/", a drive is dropped, and each component
// is found in its directory regardless of case.
class HostPath {
  public:
    // Room for the path and its NUL, as the parser's tests have.
    static constexpr std::size_t kRoom = 256;

    // The host path of a path record's file specification, or
    // Errc::too_large when it does not fit kRoom (it is never cut).
    static Expected<HostPath> Of(const KLV_Path_Str &path) noexcept {
        std::array<char, sizeof path.Text + 1> spec{};
        std::memcpy(spec.data(), path.Text, sizeof path.Text);
        HostPath h;
        const int16_t n = KLVHostPath(spec.data(), h.text_.data(), static_cast<int16_t>(kRoom));
        if (n < 0) return Error{Errc::too_large, 0};
        h.len_ = static_cast<std::size_t>(n);
        return h;
    }
    std::string_view view() const noexcept { return {text_.data(), len_}; }
    const char *c_str() const noexcept { return text_.data(); }

  private:
    HostPath() = default;
    std::array<char, kRoom> text_{};
    std::size_t len_ = 0;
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
    // Where the host keeps that file: the path the parser's tests use,
    // looked up now.
    Expected<HostPath> host_path() const noexcept { return HostPath::Of(r_->Path); }
    const KLV_FileDet_Str &record() const noexcept { return *r_; }

  private:
    const KLV_FileDet_Str *r_;
};

namespace detail {

// Whether field f lies within the first kValueBytes bytes of the layout,
// which are all of it that a value record keeps.
constexpr bool InValueWords(const Field &f) noexcept {
    return f.offset >= 0 && f.size >= 0 && f.offset + f.size <= kValueBytes;
}

// What ValueRef::field() needs of a value template, worked out once when
// the value records are built: the fields that lie within the first 8
// bytes, with their indices in the layout; or why there are none to read.
class FormLayout {
  public:
    // Fields kept for one form.  A field takes one or more of the 8 bytes,
    // except an empty text slot ("%0N"), but the alternatives of a group
    // share their bytes, so a template may have more.
    static constexpr std::size_t kKept = 16;

    constexpr FormLayout() noexcept = default;
    constexpr explicit FormLayout(Error e) noexcept : error_(e) {}

    // The layout of the template `tem` (a record's Template).
    static FormLayout Of(const char *tem) noexcept {
        if (tem == nullptr) return FormLayout(Error{Errc::malformed, 0});
        const auto t = Template::Make(tem);
        if (!t) return FormLayout(t.error());
        FormLayout l;
        std::size_t index = 0;
        bool full = false;
        t->for_each_field([&](const Field &f) {
            if (f.kind != Kind::abbreviation && InValueWords(f)) {
                if (l.count_ < kKept)
                    l.kept_[l.count_++] = {index, f};
                else
                    full = true;
            }
            ++index;
        });
        if (full) return FormLayout(Error{Errc::too_large, 0});
        return l;
    }

    // Field i of the layout, when it lies within the 8 bytes.
    const Field *find(std::size_t i) const noexcept {
        for (std::size_t k = 0; k < count_; ++k)
            if (kept_[k].index == i) return &kept_[k].field;
        return nullptr;
    }
    Error error() const noexcept { return error_; }

  private:
    struct Kept {
        std::size_t index;
        Field field;
    };
    Error error_{};
    std::size_t count_ = 0;
    std::array<Kept, kKept> kept_{};
};

// The layout of a view made from a bare record, which has none.
inline constexpr FormLayout kNoLayout{Error{Errc::malformed, 0}};

}  // namespace detail

// A view of one value record.
class ValueRef {
  public:
    // A view of a bare record: field() reads nothing (layout_error() is
    // Errc::malformed); get() reads any field within the words.
    explicit ValueRef(const KLV_ValuDet_Str &r) noexcept : r_(&r), layout_(&detail::kNoLayout) {}
    // Whether a value of this form was given.
    bool seen() const noexcept { return r_->Seen != 0; }
    // Word k (0 to 3) of the value: the template's value buffer from its
    // start, or the default words when no value of this form was given.
    // 0 for any other k.
    int16_t word(int k) const noexcept {
        return k >= 0 && k < kValueWords ? r_->Data[k] : int16_t{0};
    }
    // The first 8 bytes of the template's value buffer, as the words hold them.
    std::array<unsigned char, kValueBytes> bytes() const noexcept {
        std::array<unsigned char, kValueBytes> b{};
        for (std::size_t k = 0; k < kValueWords; ++k) {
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
        if (!detail::InValueWords(f)) return std::monostate{};
        if constexpr (std::endian::native == std::endian::little) {
            // The words hold the buffer's bytes in their own order: read in place.
            return Decode(f, {reinterpret_cast<const unsigned char *>(r_->Data), kValueBytes});
        } else {
            const auto b = bytes();
            const Value v = Decode(f, b);
            if (std::holds_alternative<std::string_view>(v)) return std::monostate{};
            return v;
        }
    }
    // Field i of the value template's layout, as get() reads it, from the
    // layout worked out when the records were built (nothing is compiled
    // here).  std::monostate when the template has no field i, when field i
    // does not lie within the first 8 bytes, and for every i when the
    // template has no layout to read (see layout_error()).
    Value field(std::size_t i) const noexcept {
        const Field *f = layout_->find(i);
        return f != nullptr ? get(*f) : Value{std::monostate{}};
    }
    // Why field() reads no field of this form: Errc::none when it can; the
    // template's own error when it cannot be compiled (as
    // klv::Template::Make says); Errc::too_large when more than 16 fields
    // lie within the 8 bytes.
    Error layout_error() const noexcept { return layout_->error(); }
    const KLV_ValuDet_Str &record() const noexcept { return *r_; }

  private:
    template <std::size_t N>
    friend class Values;
    friend class SwitchRef;
    // A view of a record built by Values, with its form's layout.
    ValueRef(const KLV_ValuDet_Str &r, const detail::FormLayout &layout) noexcept
        : r_(&r), layout_(&layout) {}

    const KLV_ValuDet_Str *r_;
    const detail::FormLayout *layout_;
};

// The value records of one switch, built from a table of N forms:
//   klv::Values width{{{" %d |", {72}}}};
// Each form's template is compiled here, once, for the layout that
// ValueRef::field() reads.
template <std::size_t N>
class Values {
  public:
    explicit Values(const ValueSpec (&specs)[N]) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            const auto &d = specs[i].defaults;
            KLVInitValuDet(&records_[i], specs[i].tem, d[0], d[1], d[2], d[3]);
            layouts_[i] = detail::FormLayout::Of(specs[i].tem);
        }
    }
    ValueRef operator[](std::size_t i) const noexcept { return ValueRef(records_[i], layouts_[i]); }
    static constexpr std::size_t size() noexcept { return N; }
    std::span<KLV_ValuDet_Str, N> records() noexcept { return records_; }

  private:
    friend struct SwitchSpec;
    std::span<const detail::FormLayout, N> layouts() const noexcept { return layouts_; }

    std::array<KLV_ValuDet_Str, N> records_{};
    std::array<detail::FormLayout, N> layouts_{};
};
template <std::size_t N>
Values(const ValueSpec (&)[N]) -> Values<N>;

// One switch: its name template and, when it takes a value, its forms.
struct SwitchSpec {
    const char *name = "";
    std::span<KLV_ValuDet_Str> values{};

    SwitchSpec(const char *n) noexcept : name(n) {}
    template <std::size_t N>
    SwitchSpec(const char *n, Values<N> &v) noexcept
        : name(n), values(v.records()), layouts(v.layouts().data()) {}

  private:
    template <std::size_t N>
    friend class Switches;
    const detail::FormLayout *layouts = nullptr;  // one for each of values
};

// A view of one switch record.
class SwitchRef {
  public:
    // A view of a bare record: its values are bare views (see ValueRef).
    explicit SwitchRef(const KLV_SwchDet_Str &r) noexcept : r_(&r) {}
    bool seen() const noexcept { return r_->Seen != 0; }
    std::size_t value_count() const noexcept {
        return r_->Valu != nullptr && r_->ValuCnt > 0 ? static_cast<std::size_t>(r_->ValuCnt) : 0;
    }
    // Value record i, for i below value_count().
    ValueRef value(std::size_t i) const noexcept {
        return layouts_ != nullptr ? ValueRef(r_->Valu[i], layouts_[i]) : ValueRef(r_->Valu[i]);
    }
    const KLV_SwchDet_Str &record() const noexcept { return *r_; }

  private:
    template <std::size_t N>
    friend class Switches;
    // A view of a record built by Switches, with its forms' layouts.
    SwitchRef(const KLV_SwchDet_Str &r, const detail::FormLayout *layouts) noexcept
        : r_(&r), layouts_(layouts) {}

    const KLV_SwchDet_Str *r_;
    const detail::FormLayout *layouts_ = nullptr;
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
    std::span<const KLV_FileDet_Str, N> records() const noexcept { return records_; }

  private:
    std::array<KLV_FileDet_Str, N> records_{};
};
template <std::size_t N>
Files(const FileSpec (&)[N]) -> Files<N>;

// The switch records, built from a table of N switches, and their switch
// programs (KLVCompSwchOpt): each name and value template compiled here,
// once, so that a parse matches them without compiling them.  A table whose
// programs do not fit kProgramRoom bytes a switch is parsed as well, its
// templates compiled by each parse.
//
// The values follow `rules`.  Under Rules::checked, the default, a number
// beyond its slot's type or a text longer than its slot is never taken:
// when no form takes a value and a form refused it so, the parse fails with
// Errc::value_out_of_range or Errc::truncated, and a report that names the
// switch and the value, with the caret under the value.  Under Rules::c
// the values are what the C parser gives (a number wraps, a text is cut).
template <std::size_t N>
class Switches {
  public:
    static constexpr std::size_t kProgramRoom = 2048;

    explicit Switches(const SwitchSpec (&specs)[N], Rules rules = Rules::checked) noexcept
        : rules_(rules) {
        for (std::size_t i = 0; i < N; ++i) {
            KLVInitSwchDet(&records_[i], specs[i].name,
                           static_cast<int16_t>(specs[i].values.size()), specs[i].values.data());
            layouts_[i] = specs[i].layouts;
        }
        const auto room = static_cast<int32_t>(programs_.size());
        kept_ = KLVCompSwchOpt(static_cast<int16_t>(N), records_.data(), detail::Options(rules),
                               programs_.data(), room) <= room;
    }
    SwitchRef operator[](std::size_t i) const noexcept {
        return SwitchRef(records_[i], layouts_[i]);
    }
    static constexpr std::size_t size() noexcept { return N; }
    std::span<KLV_SwchDet_Str, N> records() noexcept { return records_; }
    std::span<const KLV_SwchDet_Str, N> records() const noexcept { return records_; }

    // The switch programs, or null when they did not fit.
    const void *programs() const noexcept { return kept_ ? programs_.data() : nullptr; }
    // The rules the values follow.
    Rules rules() const noexcept { return rules_; }

  private:
    Rules rules_;
    std::array<KLV_SwchDet_Str, N> records_{};
    std::array<const detail::FormLayout *, N> layouts_{};
    std::array<unsigned char, N * kProgramRoom> programs_;
    bool kept_ = false;
};
template <std::size_t N>
Switches(const SwitchSpec (&)[N]) -> Switches<N>;
template <std::size_t N>
Switches(const SwitchSpec (&)[N], Rules) -> Switches<N>;

// The program's arguments joined into one line of at most 127 characters.
class CommandText {
  public:
    // (The C calls count arguments in 16 bits.  The line holds the start of
    // the first 32767 of them at most, and that many make it too long
    // already, so more are not needed to fill it or to tell that it is cut.)
    CommandText(int argc, char *const *argv) noexcept : full_(KLVCmndLen(Arguments(argc), argv)) {
        len_ = KLVGetCmnd(Arguments(argc), argv, line_.data());
    }
    std::string_view view() const noexcept {
        return {line_.data(), static_cast<std::size_t>(len_)};
    }
    const char *c_str() const noexcept { return line_.data(); }
    // Whether the arguments were longer than the line holds, so that it
    // holds only their start: a program should refuse such a line.
    bool cut() const noexcept { return full_ > len_; }

  private:
    static int16_t Arguments(int argc) noexcept {
        return static_cast<int16_t>(argc < 0 ? 0 : argc > INT16_MAX ? INT16_MAX : argc);
    }
    std::array<char, kLineLimit + 1> line_{};
    int16_t len_ = 0;
    int32_t full_ = 0;
};

// ------------------------------------------------------------- the outcome

namespace detail {

// The reason of each outcome of KLVParseRep, in the order of KLV_REP_.
// KLV_REP_NOFILES is Errc::malformed (klv::Files holds one record at least),
// and klv::Parse refuses a line of KLV_REP_LONG itself (Errc::input_too_long).
inline constexpr Errc kParseReasons[] = {
    Errc::none,           Errc::option_unknown,     Errc::option_value,    Errc::list_unclosed,
    Errc::syntax,         Errc::file_extension,     Errc::file_unreadable, Errc::file_exists,
    Errc::replies_ended,  Errc::reply_unreadable,   Errc::output_failed,   Errc::malformed,
    Errc::input_too_long, Errc::value_out_of_range, Errc::truncated,
};
static_assert(std::size(kParseReasons) == KLV_REP_TRUNC + 1);

constexpr Errc ParseReason(int16_t reason) noexcept {
    return reason >= 0 && static_cast<std::size_t>(reason) < std::size(kParseReasons)
               ? kParseReasons[static_cast<std::size_t>(reason)]
               : Errc::malformed;
}

struct ParseAccess;

}  // namespace detail

// How a parse ended: success, or why it failed, with the report that the
// parser wrote, held in the object (nothing allocates).
//   - A report with a caret: text() is the whole report, message() its
//     first line without the ":", line() the line shown (the command line
//     or a reply), column() the caret's column in it.  For a value that
//     the checked rules refuse (Errc::value_out_of_range, Errc::truncated)
//     the message names the switch and the value, and the caret stands
//     under the value.
//   - A report on a file: file() is the file's number from 1, file_name()
//     its completed file specification, message() what is wrong with it
//     (the system's words when system_error() is not 0).
//   - A line refused before it is read (Errc::input_too_long,
//     Errc::input_nul): nothing was written; column() is where the line
//     is refused.
//   - The input ended at a prompt, a reply could not be read or a prompt
//     written: no report (Errc::replies_ended, reply_unreadable,
//     output_failed).
class ParseResult {
  public:
    // Success.
    ParseResult() noexcept = default;

    bool ok() const noexcept { return code_ == Errc::none; }
    explicit operator bool() const noexcept { return ok(); }
    Errc code() const noexcept { return code_; }
    // The reason and the column (0 when there is none).
    Error error() const noexcept { return {code_, rep_.Column > 0 ? rep_.Column : int16_t{0}}; }
    // The caret's column in line(), or where the line was refused; 0 when
    // there is neither (line() is then empty).  Always error().column.
    int16_t column() const noexcept { return error().column; }
    // The report as it was written; empty when none was.
    std::string_view text() const noexcept { return Part({rep_.Length, 0}); }
    // The report's message; the reason's words (Error::message()) when
    // there is no report.  A NUL follows it (message().data() is a C
    // string): it is a copy, held in the object.
    std::string_view message() const noexcept {
        return rep_.Msg.Len > 0 ? std::string_view(msg_.data(), msg_len_) : error().message();
    }
    // The line shown with the caret; empty for any other outcome.
    std::string_view line() const noexcept { return Part(rep_.Line); }
    // The number of the file reported on, from 1; 0 for any other outcome.
    int file() const noexcept { return rep_.File; }
    // The completed file specification of the file reported on.
    std::string_view file_name() const noexcept { return Part(rep_.Spec); }
    // The system's error number behind a report in its words, else 0.
    int system_error() const noexcept { return rep_.SysErr; }
    const KLV_ParseRep_Str &record() const noexcept { return rep_; }
    // For an unknown switch name or value (Errc::option_unknown,
    // option_value): what the switch tables would have taken at the caret,
    // and the keyword a misspelt word may mean (klv/explain.hpp), the
    // templates of `switches`, the records of the parse, walked once more
    // on line(); only when asked.  Empty for any other outcome, or when the
    // report did not fit its record (line() is then empty).
    template <std::size_t N>
    SwitchExplanation explain(const Switches<N> &switches) const noexcept {
        if (code_ != Errc::option_unknown && code_ != Errc::option_value) return {};
        const std::string_view shown = line();
        if (shown.empty()) return {};
        std::array<char, KLV_REP_ROOM> copy{};  // the line shown, with a NUL after it
        std::memcpy(copy.data(), shown.data(), shown.size());
        return detail::ExplainAccess::Switch(copy.data(), rep_.Column, switches.records(),
                                             detail::Options(switches.rules()));
    }

  private:
    friend struct detail::ParseAccess;

    // A part of the report's text; empty when it lies outside the text held.
    std::string_view Part(descr_Str d) const noexcept {
        const void *nul = std::memchr(rep_.Text, '\0', sizeof rep_.Text);
        const std::size_t held =
            nul != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nul) - rep_.Text)
                           : 0;
        if (d.Off < 0 || d.Len < 0 ||
            static_cast<std::size_t>(d.Off) + static_cast<std::size_t>(d.Len) > held)
            return {};
        return {rep_.Text + d.Off, static_cast<std::size_t>(d.Len)};
    }

    // Copies the report's message, with a NUL after it, for message().
    void KeepMessage() noexcept {
        const std::string_view m = Part(rep_.Msg);
        if (!m.empty()) std::memcpy(msg_.data(), m.data(), m.size());
        msg_len_ = m.size();
        msg_[msg_len_] = '\0';
    }

    Errc code_ = Errc::none;
    KLV_ParseRep_Str rep_{KLV_REP_NONE, -1, 0, 0, 0, {}, {}, {}, {}};
    std::array<char, KLV_REP_ROOM> msg_{};  // the message of the report, NUL-terminated
    std::size_t msg_len_ = 0;
};

namespace detail {

struct ParseAccess {
    // Copies the line, with a NUL after it, into a buffer of its own and
    // runs KLVParseOpt on it with the switch programs `kept` (none when
    // null) and the compiler's `options`; a line longer than kLineLimit,
    // or one that holds a NUL, is refused before anything is read or
    // written.
    template <std::size_t NFiles>
    static ParseResult Run(std::string_view line, Files<NFiles> &files,
                           std::span<KLV_SwchDet_Str> switches, const void *kept, int16_t options,
                           const KLV_Console_Str *con) noexcept {
        static_assert(NFiles >= 1, "the parser needs at least one file record");
        ParseResult r;
        if (line.size() > kLineLimit) return Refused(Errc::input_too_long, kLineLimit);
        if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos)
            return Refused(Errc::input_nul, nul);
        std::array<char, kLineLimit + 1> copy{};
        if (!line.empty()) std::memcpy(copy.data(), line.data(), line.size());
        KLVParseOpt(copy.data(), static_cast<int16_t>(NFiles), files.records().data(),
                    static_cast<int16_t>(switches.size()), switches.data(), kept, options, con,
                    &r.rep_);
        r.code_ = ParseReason(r.rep_.Reason);
        r.KeepMessage();
        return r;
    }

  private:
    static ParseResult Refused(Errc code, std::size_t column) noexcept {
        ParseResult r;
        r.code_ = code;
        r.rep_.Column = static_cast<int16_t>(column);
        return r;
    }
};

}  // namespace detail

// Parses a command line against the records.  Without a console, the
// replies to its prompts are read from standard input, and the prompts and
// the report are written on standard error; given a console (a
// KLV_Console_Str of the program's), both go through it.  The result says
// how the parse ended and holds the report.  A line longer than kLineLimit
// characters, or one that holds a NUL, is refused before anything is read
// or written.  The switches' values follow their rules (Switches::rules()).
template <std::size_t NFiles, std::size_t NSwitches>
ParseResult Parse(std::string_view line, Files<NFiles> &files, Switches<NSwitches> &switches,
                  const KLV_Console_Str *con = nullptr) noexcept {
    return detail::ParseAccess::Run(line, files, switches.records(), switches.programs(),
                                    detail::Options(switches.rules()), con);
}
template <std::size_t NFiles>
ParseResult Parse(std::string_view line, Files<NFiles> &files,
                  const KLV_Console_Str *con = nullptr) noexcept {
    return detail::ParseAccess::Run(line, files, {}, nullptr, 0, con);
}

// ------------------------------------------------------------------- usage

namespace detail {

// How a template reads in a usage text: each conversion as a word that
// says what to type, literals as written, blanks as one blank, and groups
// as marks around their alternatives.
struct ConversionWord {
    char code;
    std::string_view word;
};
inline constexpr ConversionWord kConversionWords[] = {
    {'A', "yes|no"}, {'C', "text"},     {'D', "n"},    {'I', "n"},
    {'H', "hex"},    {'O', "octal"},    {'L', "n"},    {'F', "number"},
    {'N', "name"},   {'Q', "\"text\""}, {'S', "text"}, {'T', "word"},
    {'P', "file"},   {'=', ""},         {'+', ""},     {'-', ""},
};

struct GroupMarks {
    char kind;
    std::string_view open, separator, close;
};
// A group of another kind reads as a choice.
inline constexpr GroupMarks kGroupMarks[] = {
    {'+', "{", "|", "}"},     // one of the alternatives
    {'*', "[", "|", "]"},     // one of them, or none
    {'#', "{", "|", "}..."},  // one or more of the members, in any order
    {'/', "[", "][", "]"},    // an abbreviation: each part may be cut short
};
// After a group that repeats ("{3*...}", "{3+...}").
inline constexpr std::string_view kRepeated = "...";

constexpr const GroupMarks &MarksOf(char kind) noexcept {
    for (const GroupMarks &m : kGroupMarks)
        if (m.kind == kind) return m;
    return kGroupMarks[0];
}

// The words of a file's option bits, in the order they are shown.
struct FlagWords {
    int16_t bit;
    std::string_view words;
};
inline constexpr FlagWords kFlagWords[] = {
    {KLV_OPTIONAL, "optional"},
    {KLV_OLDFILE, "must exist"},
    {KLV_NEWFILE, "must not exist yet"},
    {KLV_NOEXT, "no extension"},
};

// The usage text's fixed words.
inline constexpr std::string_view kFilesHeading = "Files, in this order, separated by commas:\n";
inline constexpr std::string_view kSwitchesHeading =
    "Switches, each after a \"/\"; a value after \"=\" or \":\", several as (a,b):\n";
inline constexpr std::string_view kNotation =
    "[ ] may be left out or cut short, {a|b} is a or b, ... repeats.\n";
inline constexpr std::string_view kIndent = "  ";

// Hands pieces of text to sink(std::string_view), with the blanks of a
// template folded: one blank between two words, none at the start, at the
// end, or inside a group's marks.
template <class Sink>
class UsageWriter {
  public:
    explicit UsageWriter(Sink &sink) noexcept : sink_(sink) {}
    void Text(std::string_view s) {
        if (!s.empty()) sink_(s);
    }
    void Number(std::size_t n) {
        std::array<char, 24> digits{};
        std::size_t at = digits.size();
        do {
            digits[--at] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        Text({digits.data() + at, digits.size() - at});
    }
    // A word of a template, after a blank if one is pending.
    void Word(std::string_view s) {
        if (s.empty()) return;
        if (blank_ && wrote_) Text(" ");
        Text(s);
        blank_ = false;
        wrote_ = true;
    }
    void Blank() { blank_ = true; }
    // A mark that opens a group: words follow it without a blank.
    void Open(std::string_view s) {
        Word(s);
        wrote_ = false;
    }
    // A mark between alternatives or at a group's end: no blank before it.
    void Mark(std::string_view s, bool more) {
        blank_ = false;
        Text(s);
        wrote_ = !more;
    }
    // Ends a template: a blank left pending is dropped.
    void EndTemplate() {
        blank_ = false;
        wrote_ = false;
    }

    // A template, item by item, up to its end or a separator outside every
    // group.  Every item moves the reader on, so this ends at the NUL.
    void Tem(const char *tem) {
        if (tem == nullptr) return;
        std::array<char, 66> open{};  // the kinds of the open groups
        std::size_t depth = 0;
        std::array<int16_t, 66> counts{};
        for (const char *pos = tem;;) {
            KLV_Item_Str item{};
            KLVTemItem(&pos, &item);
            if (item.Kind == '\0') break;
            if (item.Kind == ' ') {
                Blank();
            } else if (item.Kind == '%') {
                Word(ConversionOf(item.Code));
            } else if (item.Kind == '{') {
                if (depth == open.size()) break;
                open[depth] = item.Code;
                counts[depth++] = item.Count;
                Open(MarksOf(item.Code).open);
            } else if (item.Kind == '|' || item.Kind == '}') {
                if (depth == 0) break;  // the template ends here
                const GroupMarks &m = MarksOf(open[depth - 1]);
                if (item.Kind == '|') {
                    Mark(m.separator, true);
                    continue;
                }
                Mark(m.close, false);
                if (counts[--depth] > 1 && m.kind != '/' && m.kind != '#') Mark(kRepeated, false);
            } else {
                Word({&item.Kind, 1});
            }
        }
        EndTemplate();
    }

  private:
    // The word of a conversion; a code that names none is a literal.
    static std::string_view ConversionOf(const char &code) noexcept {
        const char upper = code >= 'a' && code <= 'z' ? static_cast<char>(code - 'a' + 'A') : code;
        for (const ConversionWord &c : kConversionWords)
            if (c.code == upper) return c.word;
        return {&code, 1};
    }

    Sink &sink_;
    bool blank_ = false;  // a blank is pending
    bool wrote_ = false;  // a word was written since the last opening mark
};

// A file's label: its prompt up to where the default or the question
// begins ("[", "(", "%", ":", "?"), without blanks around it.
constexpr std::string_view LabelOf(const char *prompt) noexcept {
    if (prompt == nullptr) return {};
    std::string_view p(prompt);
    p = p.substr(0, p.find_first_of("[(%:?"));
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
    return p;
}

template <class Sink>
void WriteFiles(std::span<const KLV_FileDet_Str> files, UsageWriter<Sink> &w) {
    w.Text(kFilesHeading);
    std::size_t named_after = 0;  // the last file before this one that names later ones, from 1
    for (std::size_t i = 0; i < files.size(); ++i) {
        const KLV_FileDet_Str &f = files[i];
        w.Text(kIndent);
        w.Number(i + 1);
        w.Text(". ");
        const std::string_view label = LabelOf(f.Prompt);
        w.Text(label.empty() ? std::string_view("File") : label);
        std::string_view between = ": ";
        for (const FlagWords &fw : kFlagWords) {
            if ((f.Flag & fw.bit) == 0) continue;
            w.Text(between);
            w.Text(fw.words);
            between = "; ";
        }
        if (f.Default.Length > 0) {
            w.Text(between);
            w.Text("default ");
            w.Text(f.Default.Text);
            between = "; ";
        }
        if ((f.Flag & KLV_USEDEF) != 0 && named_after != 0) {
            w.Text(between == ": " ? between : std::string_view(", "));
            w.Text("named after file ");
            w.Number(named_after);
        }
        w.Text("\n");
        if ((f.Flag & KLV_SETDEF) != 0) named_after = i + 1;
    }
}

template <class Sink>
void WriteSwitches(std::span<const KLV_SwchDet_Str> switches, UsageWriter<Sink> &w) {
    if (switches.empty()) return;
    w.Text(kSwitchesHeading);
    for (const KLV_SwchDet_Str &s : switches) {
        const std::size_t forms =
            s.Valu != nullptr && s.ValuCnt > 0 ? static_cast<std::size_t>(s.ValuCnt) : 0;
        // One line for each form of value, or one for a switch without.
        for (std::size_t j = 0; j < (forms > 1 ? forms : std::size_t{1}); ++j) {
            w.Text(kIndent);
            w.Text("/");
            w.Tem(s.Name);
            if (forms > 0) {
                w.Text("=");
                w.Tem(s.Valu[j].Template);
            }
            w.Text("\n");
        }
    }
    w.Text(kNotation);
}

}  // namespace detail

// Writes a usage text for the records to sink(std::string_view), in
// pieces: the files in their order, with the labels of their prompts, what
// their bits ask and their defaults; then a line for each switch, or for
// each form of value of a switch that takes one, read from the templates.
template <std::size_t NFiles, std::size_t NSwitches, class Sink>
void WriteUsage(const Files<NFiles> &files, const Switches<NSwitches> &switches, Sink &&sink) {
    detail::UsageWriter<std::remove_reference_t<Sink>> w(sink);
    detail::WriteFiles<std::remove_reference_t<Sink>>(files.records(), w);
    detail::WriteSwitches<std::remove_reference_t<Sink>>(switches.records(), w);
}
template <std::size_t NFiles, class Sink>
void WriteUsage(const Files<NFiles> &files, Sink &&sink) {
    detail::UsageWriter<std::remove_reference_t<Sink>> w(sink);
    detail::WriteFiles<std::remove_reference_t<Sink>>(files.records(), w);
}

namespace detail {
struct UsageAccess;
}  // namespace detail

// A usage text held in the object, NUL-terminated.
class UsageText {
  public:
    static constexpr std::size_t kRoom = 2048;
    std::string_view view() const noexcept { return {text_.data(), len_}; }
    const char *c_str() const noexcept { return text_.data(); }

  private:
    friend struct detail::UsageAccess;
    UsageText() = default;
    std::array<char, kRoom> text_{};
    std::size_t len_ = 0;
};

namespace detail {

struct UsageAccess {
    // The text that write(sink) hands to its sink, or Errc::too_large when
    // it does not fit (it is never cut).
    template <class Write>
    static Expected<UsageText> Make(Write &&write) noexcept {
        UsageText u;
        bool fits = true;
        auto sink = [&](std::string_view s) {
            if (!fits || s.size() >= u.text_.size() - u.len_) {
                fits = false;
                return;
            }
            std::memcpy(u.text_.data() + u.len_, s.data(), s.size());
            u.len_ += s.size();
        };
        write(sink);
        if (!fits) return Error{Errc::too_large, 0};
        return u;
    }
};

}  // namespace detail

// The usage text of WriteUsage, held in a UsageText.
template <std::size_t NFiles, std::size_t NSwitches>
Expected<UsageText> Usage(const Files<NFiles> &files,
                          const Switches<NSwitches> &switches) noexcept {
    return detail::UsageAccess::Make([&](auto &sink) { WriteUsage(files, switches, sink); });
}
template <std::size_t NFiles>
Expected<UsageText> Usage(const Files<NFiles> &files) noexcept {
    return detail::UsageAccess::Make([&](auto &sink) { WriteUsage(files, sink); });
}

}  // namespace klv

#endif  // KLV_CMDLINE_HPP
