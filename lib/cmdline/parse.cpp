// cmdline/parse.cpp - the command-line parser: detail records, values, and the
// parse driver that reads a command line against them.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "cmdline/explain.h"
#include "cmdline/host_files.h"
#include "common/line_reader.h"
#include "common/scanning.h"
#include "klv/detail/flat.hpp"
#include "klv/detail/program.hpp"
#include "klv/fixed.hpp"
#include "klvlib.h"
#include "template/walker.h"

namespace {

// Scratch value buffers.  A template whose layout does not fit its buffer
// never matches, so nothing is written outside either one.
constexpr int16_t kValueScratchSize = klv::cmd::kValueBuffer;   // for each value template
constexpr int16_t kDriverScratchSize = klv::cmd::kNameBuffer;  // for punctuation and names

// The reply buffer: up to 129 characters and a NUL.  A longer reply is
// refused, and the file asked for again.
constexpr int16_t kReplySize = 130;

// The longest line the driver reads: its positions, and the lengths of the
// matches it makes, are 16-bit counts.  A longer line is refused before
// anything is read, with a report of its own.
constexpr std::size_t kLineMax = INT16_MAX;

// The driver's fixed templates, each with the blanks around its text.
// Their programs are made when the library is compiled, and each is
// matched by code made for it (none holds a group); each layout fits the
// driver's scratch buffer.
template <klv::Literal Text>
using FixedTem = klv::Fixed<Text, klv::Rules::c>;
constexpr klv::Literal kCommentTem = " // %S ";  // "//" and all the rest
constexpr klv::Literal kSlashTem = " / |";       // a switch begins
constexpr klv::Literal kEqualsTem = " = |";      // a value follows: "=" ...
constexpr klv::Literal kColonTem = " : |";       // ... or ":"
constexpr klv::Literal kListOpenTem = " ( |";
constexpr klv::Literal kCommaTem = " , |";  // between values and files
constexpr klv::Literal kListCloseTem = " ) |";
constexpr klv::Literal kSemicolonTem = " ; |";  // ends the list of files
constexpr klv::Literal kLineEndTem = " ";       // nothing but blanks left

// The message of each report, by its reason.  A file that cannot be read,
// or whose absence the system cannot tell, is reported in the system's
// words instead.
struct ReportMessage {
    int16_t reason;
    std::string_view text;
};
constexpr std::array<ReportMessage, 6> kReportMessages{{
    {KLV_REP_NAME, "Unrecognised option name in command line"},
    {KLV_REP_VALUE, "Unrecognised option value in command line"},
    {KLV_REP_LIST, "Option value list: ')' missing"},
    {KLV_REP_SYNTAX, "Syntax error in command line"},
    {KLV_REP_NOEXT, "Redundant file extension specified"},
    {KLV_REP_NEWFILE, "File already exists"},
}};

constexpr std::string_view MessageOf(int16_t reason) {
    for (const ReportMessage &m : kReportMessages)
        if (m.reason == reason) return m.text;
    return {};
}

// The record's 16-bit numbers hold what a line of any length gives.
constexpr int16_t Clamp16(std::size_t n) {
    return static_cast<int16_t>(std::min<std::size_t>(n, INT16_MAX));
}

// A record of no outcome yet: success, with no report.
constexpr KLV_ParseRep_Str kNoReport{KLV_REP_NONE, -1, 0, 0, 0, {}, {}, {}, {}};

constexpr int kValueWords = 4;  // words of Data that a value sets

// The value records of a switch; none when the count is below 1 or the
// pointer is null.
std::span<KLV_ValuDet_Str> Values(const KLV_SwchDet_Str &s) {
    if (s.ValuCnt < 1 || s.Valu == nullptr) return {};
    return {s.Valu, static_cast<std::size_t>(s.ValuCnt)};
}

// The switch templates, each switch's name and then its values, numbered
// in that order over the switch records: the entry of each.
std::size_t EntryCount(const KLV_SwchDet_Str &s) { return 1 + Values(s).size(); }
std::size_t EntryTotal(std::span<const KLV_SwchDet_Str> switches) {
    std::size_t n = 0;
    for (const KLV_SwchDet_Str &s : switches) n += EntryCount(s);
    return n;
}

// Switch programs (KLVCompSwch, KLVParseProg): the switch templates of a
// table of switch records compiled once into the caller's storage and kept
// with the records, so that a parse matches them without compiling them.
// The block is a byte format (little-endian, byte copies) that holds the
// addresses of the templates it was compiled from, so it serves only the
// process that wrote it:
//   header, kKeptHeader (16) bytes
//     0  4 bytes  the magic "KLVS"
//     4  uint32   the block's size in bytes
//     8  uint32   the number of entries
//    12  uint32   the compiler's options (KLV_CHECKED), 0 for KLVCompSwch
//   then one record of kKeptEntry (16) bytes per entry, in entry order:
//     0  uint64   the address of the template compiled
//     8  uint32   where its program starts in the block; 0 when the
//                 compiler refuses the template, which then never matches
//    12  uint32   0
//   then the programs.
// A parse takes an entry's program only when the record's template is the
// one compiled (its address: the texts are the program's and do not
// change) and the block was compiled with the parse's options; any other
// template is compiled by the parse itself.
constexpr uint32_t kKeptHeader = 16;
constexpr uint32_t kKeptEntry = 16;
constexpr std::array<unsigned char, 4> kKeptMagic{'K', 'L', 'V', 'S'};

uint64_t AddressOf(const char *tem) { return reinterpret_cast<std::uintptr_t>(tem); }

class KeptPrograms {
  public:
    // A block that is not one KLVCompSwch wrote, or one compiled with other
    // options than `options`, holds no programs.
    KeptPrograms(const void *block, int16_t options) {
        const auto *p = static_cast<const unsigned char *>(block);
        if (p == nullptr || std::memcmp(p, kKeptMagic.data(), kKeptMagic.size()) != 0) return;
        const uint32_t bytes = klv::detail::Get32(p + 4);
        const uint32_t entries = klv::detail::Get32(p + 8);
        if (bytes < kKeptHeader || entries > (bytes - kKeptHeader) / kKeptEntry) return;
        if (klv::detail::Get32(p + 12) != static_cast<uint32_t>(options)) return;
        block_ = p;
        bytes_ = bytes;
        entries_ = entries;
    }

    // Whether entry `id` holds template `tem`: kReady with its program in
    // `prog`, kNever when the template never matches.
    enum class Kept : unsigned char { kMissing, kNever, kReady };
    Kept Find(std::size_t id, const char *tem, const unsigned char *&prog) const {
        if (id >= entries_) return Kept::kMissing;
        const unsigned char *e = block_ + kKeptHeader + id * kKeptEntry;
        uint64_t address = 0;
        std::memcpy(&address, e, sizeof address);
        if (address != AddressOf(tem)) return Kept::kMissing;
        const uint32_t at = klv::detail::Get32(e + 8);
        if (at == 0) return Kept::kNever;
        if (at >= bytes_ || !klv::detail::ValidHeader(block_ + at, bytes_ - at))
            return Kept::kMissing;
        prog = block_ + at;
        return Kept::kReady;
    }

  private:
    const unsigned char *block_ = nullptr;
    uint32_t bytes_ = 0;
    std::size_t entries_ = 0;
};

// The switch templates as one parse matches them: each entry is prepared
// the first time it is tried, from the kept programs when they hold it,
// else compiled into storage of the parse's own, and matched from its
// program after that.  A template beyond the first kEntries is prepared
// each time it is tried; one without room left for its program is matched
// from its text each time.  A template whose layout does not fit the
// buffer it is matched into never matches, so nothing is written outside
// it.
class Programs {
  public:
    static constexpr std::size_t kEntries = 288;
    static constexpr uint32_t kRoom = 8192;

    // `entries`: how many the switch table has (only those are tried).
    // `options`: the compiler's (KLV_CHECKED: the values are checked, and
    // a refused one gives KLV_RANGE or KLV_TRUNCATED).
    Programs(const void *kept, std::size_t entries, int16_t options)
        : kept_(kept, options), options_(options) {
        std::fill_n(state_.begin(), std::min(entries, kEntries), State::kNew);
    }

    // `col`, when not null, receives the matcher's column.
    [[gnu::always_inline]] int16_t Match(std::size_t id, const char *tem, unsigned char *valbuf,
                                         int16_t bufsize, const char *in, int16_t *col = nullptr) {
        if (id >= kEntries) {
            const unsigned char *prog = nullptr;
            const State state = Prepare(id, tem, bufsize, prog, nullptr);
            return MatchAs(state, prog, tem, valbuf, bufsize, in, col);
        }
        if (state_[id] == State::kNew) state_[id] = Prepare(id, tem, bufsize, prog_[id], &used_);
        return MatchAs(state_[id], prog_[id], tem, valbuf, bufsize, in, col);
    }

  private:
    enum class State : unsigned char { kNew, kReady, kNever, kText };

    // Entry `id`'s program, into `prog`: the kept one, or else compiled
    // into room_ from `*used` on (none without `used`: the template is then
    // matched from its text).
    State Prepare(std::size_t id, const char *tem, int16_t bufsize, const unsigned char *&prog,
                  uint32_t *used) {
        int16_t layout = -1;
        switch (kept_.Find(id, tem, prog)) {
            case KeptPrograms::Kept::kReady:
                layout = klv::detail::LayoutSize(prog);
                break;
            case KeptPrograms::Kept::kNever:
                break;
            default: {
                if (used == nullptr) return State::kText;
                // Matched in this parse only: compiled without its work bound.
                const klv::detail::Compiled c = klv::detail::Compile(
                    tem, room_.data() + *used, kRoom - *used, options_, klv::detail::Reading::once);
                if (c.fault == klv::detail::Fault::kNoRoom) return State::kText;
                layout = c.fault == klv::detail::Fault::kNone ? c.size : -1;
                prog = room_.data() + *used;
                if (layout >= 0 && Fits(layout, bufsize)) *used += c.need;
            }
        }
        return layout >= 0 && Fits(layout, bufsize) ? State::kReady : State::kNever;
    }

    int16_t MatchAs(State state, const unsigned char *prog, const char *tem, unsigned char *valbuf,
                    int16_t bufsize, const char *in, int16_t *col) const {
        switch (state) {
            case State::kReady:
                return klv::MatchProgram(prog, 0, valbuf, col, in);
            case State::kText:
                if ((options_ & KLV_CHECKED) != 0)
                    return klv::ScanTextBuf(tem, 0, valbuf, bufsize, col, in, true);
                return KLVScanBuf(tem, 0, valbuf, bufsize, col, in);
            default:
                return -1;
        }
    }

    // Whether a layout fits the buffer that its template is matched into.
    static constexpr bool Fits(int16_t layout, int16_t bufsize) { return layout <= bufsize; }

    KeptPrograms kept_;
    int16_t options_;
    std::array<State, kEntries> state_;                 // kNew for the table's entries
    std::array<const unsigned char *, kEntries> prog_;  // of each kReady entry
    uint32_t used_ = 0;                                 // bytes of room_ that programs take
    std::array<unsigned char, kRoom> room_;
};

bool Has(const KLV_FileDet_Str &f, int bit) { return (f.Flag & bit) != 0; }

// A value that a checked form refused: why (KLV_RANGE, KLV_TRUNCATED), and
// the column of its first character from where the value begins; `why` is
// 0 while no form has refused one.
struct Refusal {
    int16_t why = 0;
    int16_t column = 0;
};

// Tries the switch's value templates in order; the first that matches
// wins.  The scratch buffer is cleared before each template, so the words
// of Data that the template's layout does not reach are set to 0.
// `match(j, tem, valbuf, in, col)` matches the value template with index j
// into a buffer of kValueScratchSize bytes, its column into *col.  When no
// form matches, the first that refused a value is told in `refused`.
template <typename MatchValue>
int16_t ParseValue(KLV_SwchDet_Str &s, const char *in, MatchValue match, Refusal &refused) {
    const std::span<KLV_ValuDet_Str> values = Values(s);
    for (std::size_t j = 0; j < values.size(); ++j) {
        KLV_ValuDet_Str &v = values[j];
        if (v.Template == nullptr) continue;
        std::array<unsigned char, kValueScratchSize> scratch{};
        int16_t col = 0;
        const int16_t n = match(j, v.Template, scratch.data(), in, &col);
        if (n < -1 && refused.why == 0) refused = {n, col};
        if (n < 0) continue;
        v.Seen = 1;
        for (int k = 0; k < kValueWords; ++k) v.Data[k] = klv::Load16(scratch.data() + 2 * k);
        return n;
    }
    return -1;
}

// One call of the parse driver: the line being read, the position in it,
// the current file, the remembered path, and the driver's buffers.
class Driver {
  public:
    // `options`: the compiler's options for the switch templates
    // (KLV_CHECKED: a value they refuse is reported as such).
    Driver(const char *line, std::span<KLV_FileDet_Str> files, std::span<KLV_SwchDet_Str> switches,
           const void *kept, int16_t options, const KLV_Console_Str &con, KLV_ParseRep_Str &rep)
        : text_(line),
          files_(files),
          switches_(switches),
          con_(con),
          rep_(rep),
          checked_((options & KLV_CHECKED) != 0),
          explain_((options & KLV_EXPLAIN) != 0),
          programs_(kept, EntryTotal(switches), static_cast<int16_t>(options & KLV_CHECKED)) {}

    // Reads the whole line and its replies; false once the parse has
    // failed, with the reason in the record.
    bool Run() {
        KLVInitPath(&remembered_);
        ResetResults();
        if (const std::size_t length = std::strlen(text_); length > kLineMax)
            return LongReport(length);
        while (readSomething_ && outstanding_)
            if (!Pass()) return false;
        if (outstanding_) return CaretReport(KLV_REP_SYNTAX);
        return true;
    }

  private:
    const char *At() const { return text_ + pos_; }
    template <klv::Literal Tem>
    int16_t Match() {
        using F = FixedTem<Tem>;
        static_assert(klv::detail::Unrollable(F::program.data()) && F::size <= kDriverScratchSize);
        int16_t col = 0;
        return klv::detail::MatchFlat<F::program, 0>(0, scratch_.data(), At(), 0, &col);
    }
    // The name template of switch `i`, entry `entry`.
    int16_t MatchName(std::size_t i, std::size_t entry) {
        return programs_.Match(entry, switches_[i].Name, scratch_.data(), kDriverScratchSize, At());
    }
    // Steps over the text `tem` matches; false when it does not match.
    template <klv::Literal Tem>
    bool Take() {
        int16_t n = Match<Tem>();
        if (n < 0) return false;
        pos_ += n;
        return true;
    }
    bool AtFile() const { return cur_ < files_.size(); }
    bool OnLastFile() const { return cur_ + 1 == files_.size(); }

    void ResetResults() {
        for (KLV_FileDet_Str &f : files_) {
            f.Flag = static_cast<int16_t>(f.Flag & ~KLV_GIVEN);
            KLVInitPath(&f.Path);
        }
        for (KLV_SwchDet_Str &s : switches_) {
            s.Seen = 0;
            for (KLV_ValuDet_Str &v : Values(s)) {
                v.Seen = 0;
                for (int k = 0; k < kValueWords; ++k) v.Data[k] = v.Default[k];
            }
        }
    }

    // The file's Default, completed from the remembered path when it asks
    // for that, and without its extension when it takes none: those two
    // are worked out in `room`, and the Default alone is the record itself.
    const KLV_Path_Str &WorkingDefault(const KLV_FileDet_Str &f, KLV_Path_Str &room) const {
        if (!Has(f, KLV_USEDEF) && !Has(f, KLV_NOEXT)) return f.Default;
        room = f.Default;
        if (Has(f, KLV_USEDEF)) {
            KLVDefPath(&room, &remembered_, &room);
            if (Has(f, KLV_NOEXT)) CutExtension(room);
        } else if (Has(f, KLV_NOEXT)) {
            room.Ext.Len = 0;
            KLVDefPath(&room, &room, &room);
        }
        return room;
    }

    // The extension of a record that KLVDefPath has just written dropped.
    // Such a record holds its parts one after another from the start of
    // its text, the extension last (the empty record too), so the record
    // without it is its text cut where it begins: what KLVDefPath gives on
    // the record with an empty extension, byte for byte.
    static void CutExtension(KLV_Path_Str &p) {
        p.Ext.Len = 0;
        p.Length = p.Ext.Off;
        p.Text[p.Ext.Off] = '\0';
    }

    // A file that was not given keeps its working default; then the next
    // file becomes current.
    void MoveOn() {
        if (!AtFile()) return;
        KLV_FileDet_Str &f = files_[cur_];
        if (!Has(f, KLV_GIVEN) && !holdsDefault_) {
            const KLV_Path_Str &d = WorkingDefault(f, f.Path);  // f.Path when worked out there
            if (&d != &f.Path) f.Path = d;
        }
        ++cur_;
        holdsDefault_ = false;
    }

    bool Pass() {
        readSomething_ = false;
        pos_ += KLVScanSpc(text_ + pos_);
        if (!FileStep()) return false;
        if (Take<kCommentTem>()) readSomething_ = true;
        if (!SwitchStep()) return false;
        if (AtFile() && !OnLastFile() && Take<kCommaTem>()) {
            readSomething_ = true;
            MoveOn();
        }
        // The semicolon ends the list of files: each file from the current
        // one on is moved on from in turn, so every one not given takes its
        // working default, and nothing after the semicolon is read.  (A pass
        // that began on it would find no file specification there, nor
        // anything else before it again.)
        if (Match<kSemicolonTem>() >= 0) {
            readSomething_ = true;
            while (AtFile()) MoveOn();
            outstanding_ = false;
            return true;
        }
        if (Match<kLineEndTem>() < 0) return true;
        readSomething_ = true;
        if (AtFile() && (Has(files_[cur_], KLV_GIVEN) || Has(files_[cur_], KLV_OPTIONAL))) MoveOn();
        if (!AtFile()) {
            outstanding_ = false;
            return true;
        }
        return Ask();
    }

    bool FileStep() {
        if (!AtFile() || Has(files_[cur_], KLV_GIVEN)) return true;
        KLV_FileDet_Str &f = files_[cur_];
        KLV_Path_Str room;
        const KLV_Path_Str &def = WorkingDefault(f, room);
        // The parts that were given win over the working default.  A
        // file specification too long to be completed (63 characters or more)
        // is no file, like one that the path scanner refuses.
        int16_t len = KLVScanPath(&f.Path, text_ + pos_);
        if (len >= 0 && KLVDefPath(&f.Path, &def, &f.Path) >= 0) return AcceptFile(f, len);
        f.Path = def;
        holdsDefault_ = true;
        return true;
    }

    // Takes a given, completed file and makes its checks: extension, read
    // access, existence, in that order.
    bool AcceptFile(KLV_FileDet_Str &f, int16_t len) {
        pos_ += len;
        readSomething_ = true;
        f.Flag = static_cast<int16_t>(f.Flag | KLV_GIVEN);
        if (Has(f, KLV_SETDEF)) remembered_ = f.Path;
        if (Has(f, KLV_NOEXT) && f.Path.Ext.Len != 0) return FileReport(f, KLV_REP_NOEXT, 0);
        if (Has(f, KLV_OLDFILE)) {
            if (int err = klv::TestFile(f.Path.Text, klv::FileTest::kReadable); err != 0)
                return FileReport(f, KLV_REP_OLDFILE, err);
        }
        // Only a file that is surely absent passes: an error other than "no
        // such file" is reported with its own text.
        if (Has(f, KLV_NEWFILE)) {
            if (int err = klv::TestFile(f.Path.Text, klv::FileTest::kExists); err != ENOENT)
                return FileReport(f, KLV_REP_NEWFILE, err);
        }
        return true;
    }

    bool SwitchStep() {
        if (!Take<kSlashTem>()) return true;
        readSomething_ = true;
        // The first switch whose name matches.
        int16_t len = -1;
        std::size_t i = 0;
        std::size_t entry = 0;  // of switch i's name
        for (; i < switches_.size(); entry += EntryCount(switches_[i]), ++i)
            if (switches_[i].Name != nullptr && (len = MatchName(i, entry)) >= 0) break;
        if (i == switches_.size()) return UnknownReport(KLV_REP_NAME, klv::cmd::kNames);
        switches_[i].Seen = 1;
        nameAt_ = pos_;
        nameLen_ = len;
        pos_ += len;
        if (!Take<kEqualsTem>() && !Take<kColonTem>()) return true;
        if (!Take<kListOpenTem>()) return ReadValue(i, entry);
        do {
            if (!ReadValue(i, entry)) return false;
        } while (Take<kCommaTem>());
        return Take<kListCloseTem>() || CaretReport(KLV_REP_LIST);
    }

    // A value of switch `i`, whose name is entry `entry`.
    bool ReadValue(std::size_t i, std::size_t entry) {
        auto match = [this, entry](std::size_t j, const char *tem, unsigned char *valbuf,
                                   const char *at, int16_t *col) {
            return programs_.Match(entry + 1 + j, tem, valbuf, kValueScratchSize, at,
                                   checked_ ? col : nullptr);
        };
        Refusal refused;
        const int16_t n = ParseValue(switches_[i], At(), match, refused);
        if (n >= 0) {
            pos_ += n;
            return true;
        }
        if (refused.why == 0) return UnknownReport(KLV_REP_VALUE, static_cast<int>(i));
        pos_ += refused.column;
        return RefusalReport(refused.why);
    }

    // Prompts for the current file with its working default and makes the
    // reply the line being read; a reply that does not fit, or that holds a
    // NUL, is refused and the file asked for again.  At the end of input, and when reading
    // fails, the parse fails; so it does when the prompt cannot be written,
    // and then nothing is read.
    bool Ask() {
        for (;;) {
            KLV_FileDet_Str &f = files_[cur_];
            KLV_Path_Str room;
            const KLV_Path_Str &def = WorkingDefault(f, room);
            WritePrompt(f.Prompt, def.Text);
            if (!writeOk_) return Fail(KLV_REP_WRITE);
            reply_[0] = '\0';
            const int32_t got = con_.ReadLine != nullptr
                                    ? con_.ReadLine(con_.User, reply_.data(), kReplySize)
                                    : int32_t{KLV_CON_END};
            reply_.back() = '\0';
            if (got == KLV_CON_NUL) {
                Put("Reply refused: it holds a NUL character\n");
                if (!writeOk_) return Fail(KLV_REP_WRITE);
                continue;
            }
            if (got < 0) {
                Put("\n");
                return Fail(got == KLV_CON_END ? KLV_REP_END : KLV_REP_READ);
            }
            if (got < kReplySize) break;
            ReportTooLong(got);
            if (!writeOk_) return Fail(KLV_REP_WRITE);
        }
        for (char *c = reply_.data(); *c != '\0'; ++c)
            if (*c == '\t') *c = ' ';
        text_ = reply_.data();
        pos_ = 0;
        return true;
    }

    // Writes text to the console; false once a write has failed.
    bool Put(std::string_view text) {
        if (writeOk_ && !text.empty() && con_.Write != nullptr &&
            con_.Write(con_.User, text.data(), text.size()) != 0)
            writeOk_ = false;
        return writeOk_;
    }

    // Writes a prompt: the first "%s" becomes `text`, "%%" becomes "%", and
    // every other character, a further "%s" included, is written as it
    // stands.  The prompt is never used as a format.
    void WritePrompt(const char *prompt, const char *text) {
        if (prompt == nullptr) return;
        bool substituted = false;
        const char *run = prompt;  // the text not yet written
        for (const char *p = prompt; *p != '\0'; ++p) {
            if (p[0] != '%') continue;
            if (p[1] == '%') {
                Put({run, static_cast<std::size_t>(p + 1 - run)});  // one "%"
                run = ++p + 1;
            } else if (p[1] == 's' && !substituted) {
                Put({run, static_cast<std::size_t>(p - run)});
                Put(text);
                substituted = true;
                run = ++p + 1;
            }
        }
        Put(run);
    }

    void ReportTooLong(int32_t length) {
        std::array<char, 64> msg{};
        std::snprintf(msg.data(), msg.size(), "Reply too long: %ld characters, at most %d\n",
                      static_cast<long>(length), kReplySize - 1);
        Put(msg.data());
    }

    // The parse fails for `reason`, without a report.
    bool Fail(int16_t reason) {
        rep_.Reason = reason;
        return false;
    }

    // Writes a piece of the report and records it; `part`, when given,
    // is set to where the piece stands in the record's text.  A report
    // that does not fit the record leaves its text empty (see EndReport).
    void Emit(std::string_view text, descr_Str *part = nullptr) {
        Put(text);
        if (part != nullptr) *part = {Clamp16(text.size()), Clamp16(reportLen_)};
        if (reportLen_ + text.size() < sizeof rep_.Text) {
            std::memcpy(rep_.Text + reportLen_, text.data(), text.size());
            rep_.Text[reportLen_ + text.size()] = '\0';
        }
        reportLen_ += text.size();
    }

    bool EndReport() {
        rep_.Length = Clamp16(reportLen_);
        if (reportLen_ >= sizeof rep_.Text) {
            rep_.Text[0] = '\0';
            rep_.Msg = rep_.Line = rep_.Spec = {0, 0};
        }
        return false;
    }

    // A line longer than the driver reads: one line, no caret.
    bool LongReport(std::size_t length) {
        std::array<char, 80> msg{};
        std::snprintf(msg.data(), msg.size(), "Command line too long: %zu characters, at most %zu",
                      length, kLineMax);
        rep_.Reason = KLV_REP_LONG;
        Emit(msg.data(), &rep_.Msg);
        Emit("\n");
        return EndReport();
    }

    // A value that a checked form refused, at the position: the message
    // names the switch as typed (without the blanks around its name) and
    // the value's word (up to a blank, a ",", ")", ";" or "/").
    bool RefusalReport(int16_t why) {
        constexpr std::string_view kBlanks = " \t";
        std::string_view name(text_ + nameAt_, static_cast<std::size_t>(nameLen_));
        name.remove_prefix(std::min(name.size(), name.find_first_not_of(kBlanks)));
        name.remove_suffix(name.size() - (name.find_last_not_of(kBlanks) + 1));
        const std::string_view rest(At());
        const std::string_view value = rest.substr(0, rest.find_first_of(" \t,);/"));
        const std::array<std::string_view, 5> message{
            "Option /", name, " value ", value,
            why == KLV_RANGE ? " out of range in command line" : " too long in command line"};
        return CaretReport(why == KLV_RANGE ? KLV_REP_RANGE : KLV_REP_TRUNC, message);
    }

    // A switch name or value that no template takes: the caret report,
    // and with KLV_EXPLAIN a line after it that says what the templates
    // of switch `sw` (kNames: the names) would have taken there.
    bool UnknownReport(int16_t reason, int sw) {
        CaretReport(reason);
        if (!explain_) return false;
        std::array<char, kWhyRoom> why{};
        const klv::cmd::Why w =
            klv::cmd::ExplainAt(text_, Clamp16(static_cast<std::size_t>(pos_)), switches_, sw,
                                checked_ ? KLV_CHECKED : 0, nullptr, 0, why.data(), kWhyRoom);
        if (w.count == 0) return false;
        Emit(why.data());
        Emit("\n");
        return EndReport();
    }
    static constexpr int16_t kWhyRoom = 400;

    // The message, the line being read, and a caret under the position.
    bool CaretReport(int16_t reason) {
        const std::string_view message = MessageOf(reason);
        return CaretReport(reason, {&message, 1});
    }
    bool CaretReport(int16_t reason, std::span<const std::string_view> message) {
        static constexpr std::string_view kDashes =
            "----------------------------------------------------------------";
        rep_.Reason = reason;
        rep_.Column = Clamp16(static_cast<std::size_t>(pos_));
        const std::size_t msgAt = reportLen_;
        for (const std::string_view piece : message) Emit(piece);
        rep_.Msg = {Clamp16(reportLen_ - msgAt), Clamp16(msgAt)};
        Emit(":\n");
        Emit(text_, &rep_.Line);
        Emit("\n");
        for (std::size_t left = static_cast<std::size_t>(pos_); left > 0;) {
            const std::size_t n = left < kDashes.size() ? left : kDashes.size();
            Emit(kDashes.substr(0, n));
            left -= n;
        }
        Emit(">\n");
        return EndReport();
    }

    // The file's number and completed file specification, and the message
    // of the reason, or the system's text for `err` when it is not 0.
    bool FileReport(const KLV_FileDet_Str &f, int16_t reason, int err) {
        std::array<char, 24> number{};
        std::snprintf(number.data(), number.size(), "%u", static_cast<unsigned>(cur_ + 1));
        rep_.Reason = reason;
        rep_.File = Clamp16(cur_ + 1);
        rep_.SysErr = static_cast<int16_t>(std::clamp(err, 0, int{INT16_MAX}));
        Emit("Error with file ");
        Emit(number.data());
        Emit(" (");
        Emit(f.Path.Text, &rep_.Spec);
        Emit("): ");
        Emit(err != 0 ? std::string_view(klv::FileErrorText(err).c_str()) : MessageOf(reason),
             &rep_.Msg);
        Emit("\n");
        return EndReport();
    }

    const char *text_;  // the line being read: the command line or a reply
    int pos_ = 0;
    std::size_t cur_ = 0;  // the current file
    // The current file, not given, holds its working default (which stays
    // the same while it is current: only a given file changes the
    // remembered path).
    bool holdsDefault_ = false;
    bool readSomething_ = true;
    bool outstanding_ = true;
    std::span<KLV_FileDet_Str> files_;
    std::span<KLV_SwchDet_Str> switches_;
    const KLV_Console_Str &con_;
    bool writeOk_ = true;        // no write to the console has failed
    KLV_ParseRep_Str &rep_;      // how the parse ends
    std::size_t reportLen_ = 0;  // characters of the report written so far
    bool checked_;               // the switch templates' values are checked
    bool explain_;               // an unknown name or value is explained (KLV_EXPLAIN)
    int nameAt_ = 0;             // where the name of the last switch read begins
    int16_t nameLen_ = 0;        // and the characters its template took
    KLV_Path_Str remembered_;
    std::array<unsigned char, kDriverScratchSize> scratch_;  // never read
    Programs programs_;  // the switches' name and value templates
    std::array<char, kReplySize> reply_;
};

}  // namespace

void KLVInitFileDet(KLV_FileDet_Str *f, const char *prompt, const char *deftext, int16_t flag) {
    f->Prompt = prompt;
    f->Flag = flag;
    // A default text that the path scanner refuses leaves no default.
    if (deftext == nullptr || KLVScanPath(&f->Default, deftext) < 0) KLVInitPath(&f->Default);
    KLVInitPath(&f->Path);
}

void KLVInitSwchDet(KLV_SwchDet_Str *s, const char *name, int16_t count, KLV_ValuDet_Str *valu) {
    if (count == 0) valu = nullptr;
    if (valu == nullptr) count = 0;
    s->Name = name;
    s->Seen = 0;
    s->ValuCnt = count;
    s->Valu = valu;
}

void KLVInitValuDet(KLV_ValuDet_Str *v, const char *tem, int16_t d0, int16_t d1, int16_t d2,
                    int16_t d3) {
    v->Template = tem;
    v->Seen = 0;
    const std::array<int16_t, kValueWords> words{d0, d1, d2, d3};
    for (int k = 0; k < kValueWords; ++k) v->Default[k] = v->Data[k] = words[k];
}

int16_t KLVParseVal(KLV_SwchDet_Str *s, const char *in) {
    if (s == nullptr || in == nullptr) return -1;
    Refusal none;  // (the C rules refuse no value)
    return ParseValue(
        *s, in,
        [](std::size_t, const char *tem, unsigned char *valbuf, const char *at, int16_t *) {
            return KLVScanBuf(tem, 0, valbuf, kValueScratchSize, nullptr, at);
        },
        none);
}

namespace {

// The console on standard input and an output stream, its User: standard
// output for KLVParseCmd, standard error for KLVParseRep.  A reply is read
// only once the prompt has been flushed; when that fails, reading fails.
int32_t ReadStdin(void *user, char *buf, int16_t size) {
    auto *out = static_cast<std::FILE *>(user);
    if (std::fflush(out) != 0 || std::ferror(out) != 0) return KLV_CON_FAIL;
    const klv::LineRead got = klv::ReadLine(stdin, buf, static_cast<std::size_t>(size));
    switch (got.status) {
        case klv::LineStatus::kEnd:
            return KLV_CON_END;
        case klv::LineStatus::kError:
            return KLV_CON_FAIL;
        case klv::LineStatus::kNul:
            return KLV_CON_NUL;
        default:
            return got.length;
    }
}

int16_t WriteStream(void *user, const char *text, std::size_t len) {
    auto *out = static_cast<std::FILE *>(user);
    const bool ok = std::fwrite(text, 1, len, out) == len && std::ferror(out) == 0;
    return ok ? 0 : -1;
}

KLV_Console_Str StdConsole(std::FILE *out) { return {out, ReadStdin, WriteStream}; }

// A call without file records is outside the design: it reads nothing and
// fails without a report.  `kept`: the switch programs of KLVCompSwch, or
// null.  `rep`: where the outcome goes, or null when no caller reads it;
// then the report is written on the console alone (the record it would
// have gone to is written, never read, so it needs no setting up).
bool Parse(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
           KLV_SwchDet_Str *switches, const void *kept, int16_t options, const KLV_Console_Str &con,
           KLV_ParseRep_Str *rep) {
    KLV_ParseRep_Str unread;
    if (rep != nullptr)
        *rep = kNoReport;
    else
        rep = &unread;
    if (nfiles < 1 || files == nullptr) {
        rep->Reason = KLV_REP_NOFILES;
        return false;
    }
    std::span<KLV_SwchDet_Str> sw;
    if (nswitches >= 1 && switches != nullptr) sw = {switches, static_cast<std::size_t>(nswitches)};
    return Driver(line != nullptr ? line : "", {files, static_cast<std::size_t>(nfiles)}, sw, kept,
                  options, con, *rep)
        .Run();
}

}  // namespace

void KLVParseCmd(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                 KLV_SwchDet_Str *switches, int16_t *success) {
    const KLV_Console_Str con = StdConsole(stdout);
    KLVParseCon(line, nfiles, files, nswitches, switches, success, &con);
}

// Without a console, standard input and output serve.
void KLVParseCon(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                 KLV_SwchDet_Str *switches, int16_t *success, const KLV_Console_Str *con) {
    const bool ok = Parse(line, nfiles, files, nswitches, switches, nullptr, 0,
                          con != nullptr ? *con : StdConsole(stdout), nullptr);
    if (success != nullptr) *success = ok ? 1 : 0;
}

// Without a console, standard input and standard error serve.
void KLVParseRep(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                 KLV_SwchDet_Str *switches, const KLV_Console_Str *con, KLV_ParseRep_Str *rep) {
    Parse(line, nfiles, files, nswitches, switches, nullptr, 0,
          con != nullptr ? *con : StdConsole(stderr), rep);
}

int32_t KLVCompSwch(int16_t nswitches, const KLV_SwchDet_Str *switches, void *block, int32_t room) {
    return KLVCompSwchOpt(nswitches, switches, 0, block, room);
}

// The block: measured first, then written when it fits.  Each entry's
// program follows the one before it, after the entry records.  Options
// other than KLV_CHECKED mean nothing here.
int32_t KLVCompSwchOpt(int16_t nswitches, const KLV_SwchDet_Str *switches, int16_t options,
                       void *block, int32_t room) {
    options = static_cast<int16_t>(options & KLV_CHECKED);
    std::span<const KLV_SwchDet_Str> sw;
    if (nswitches >= 1 && switches != nullptr) sw = {switches, static_cast<std::size_t>(nswitches)};
    // Calls f on the template of every entry, in entry order.
    auto each = [sw](auto f) {
        for (const KLV_SwchDet_Str &s : sw) {
            f(s.Name);
            for (const KLV_ValuDet_Str &v : Values(s)) f(v.Template);
        }
    };
    // The bytes of a template's program; 0 when there is none.
    auto need = [options](const char *tem) -> uint64_t {
        int32_t n = 0;
        return tem != nullptr && KLVCompTemOpt(tem, options, nullptr, 0, &n, nullptr) == KLV_NOROOM
                   ? n
                   : 0;
    };
    uint32_t entries = 0;
    uint64_t size = kKeptHeader;
    each([&](const char *tem) {
        ++entries;
        size += kKeptEntry + need(tem);
    });
    if (size > INT32_MAX) return KLV_NOROOM;
    if (block == nullptr || room < static_cast<int32_t>(size)) return static_cast<int32_t>(size);

    auto *out = static_cast<unsigned char *>(block);
    std::memcpy(out, kKeptMagic.data(), kKeptMagic.size());
    klv::detail::Put32(out + 4, static_cast<uint32_t>(size));
    klv::detail::Put32(out + 8, entries);
    klv::detail::Put32(out + 12, static_cast<uint32_t>(options));
    unsigned char *e = out + kKeptHeader;
    uint32_t at = kKeptHeader + entries * kKeptEntry;
    each([&](const char *tem) {
        // (A refused template needs no bytes.)
        int32_t bytes = 0;
        if (tem != nullptr)
            KLVCompTemOpt(tem, options, out + at, static_cast<int32_t>(size - at), &bytes, nullptr);
        const uint64_t address = AddressOf(tem);
        std::memcpy(e, &address, sizeof address);
        klv::detail::Put32(e + 8, bytes > 0 ? at : 0);
        klv::detail::Put32(e + 12, 0);
        e += kKeptEntry;
        at += static_cast<uint32_t>(bytes);
    });
    return static_cast<int32_t>(size);
}

int16_t KLVParseProg(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                     KLV_SwchDet_Str *switches, const void *progs, const KLV_Console_Str *con,
                     KLV_ParseRep_Str *rep) {
    return KLVParseOpt(line, nfiles, files, nswitches, switches, progs, 0, con, rep);
}

int16_t KLVParseOpt(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                    KLV_SwchDet_Str *switches, const void *progs, int16_t options,
                    const KLV_Console_Str *con, KLV_ParseRep_Str *rep) {
    return Parse(line, nfiles, files, nswitches, switches, progs, options,
                 con != nullptr ? *con : StdConsole(stderr), rep)
               ? 1
               : 0;
}
