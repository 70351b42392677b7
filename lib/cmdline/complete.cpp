// cmdline/complete.cpp - what may come next on a command line: the switch
// names and values of a program's tables that complete the line's last
// word (KLVCompleteCmd), and a bash completion script that asks the
// program for them (KLVCompleteScript).
#include <array>
#include <cstring>
#include <string_view>

#include "klvlib.h"

namespace {

// A value buffer for the name and value templates of a table: those of a
// switch hold at most the ten words of KLV_ValuDet_Str.Data.
constexpr int16_t kScratch = 512;

// The candidates, a line each, into out[0, size), NUL-terminated; each
// once.  One that does not fit is left out.
class Candidates {
  public:
    Candidates(char *out, int16_t size) : out_(out), size_(out != nullptr && size > 0 ? size : 0) {
        if (size_ > 0) out_[0] = '\0';
    }
    // The candidate `head` then `tail`.
    void Add(std::string_view head, std::string_view tail) {
        const std::size_t len = head.size() + tail.size();
        for (std::size_t at = 0; at < used_;) {
            const char *line = out_ + at;
            const std::size_t n = std::strcspn(line, "\n");
            if (n == len && head == std::string_view(line, head.size()) &&
                tail == std::string_view(line + head.size(), tail.size()))
                return;
            at += n + 1;
        }
        if (used_ + len + 2 > static_cast<std::size_t>(size_)) return;
        std::memcpy(out_ + used_, head.data(), head.size());
        std::memcpy(out_ + used_ + head.size(), tail.data(), tail.size());
        used_ += len;
        out_[used_++] = '\n';
        out_[used_] = '\0';
        ++count_;
    }
    int16_t Count() const { return count_; }

  private:
    char *out_;
    int16_t size_;
    std::size_t used_ = 0;
    int16_t count_ = 0;
};

// A piece of the line as a C string of its own, without allocating: at
// most kPiece characters (a longer piece is completed by nothing).
constexpr std::size_t kPiece = 255;
struct Piece {
    std::array<char, kPiece + 1> text{};
    std::size_t size = 0;
    bool fits = false;
    explicit Piece(std::string_view s) : size(s.size()), fits(s.size() <= kPiece) {
        if (fits) std::memcpy(text.data(), s.data(), s.size());
    }
    const char *c_str() const { return text.data(); }
};

// Whether `tem` takes the whole of `text`.
bool Takes(const char *tem, const Piece &text) {
    std::array<unsigned char, kScratch> scratch{};
    int16_t col = 0;
    return text.fits && KLVScanBuf(tem, 0, scratch.data(), kScratch, &col, text.c_str()) ==
                            static_cast<int16_t>(text.size);
}

// What `tem` may take after `text`, as candidates: `word` (the line's last
// word, which ends with `text`) completed by each keyword, written whole
// as the template writes it, and by each literal.  Returns whether any
// keyword or literal was found.
bool Offer(const char *tem, const Piece &text, std::string_view word, Candidates &out) {
    if (!text.fits) return false;
    std::array<unsigned char, kScratch> scratch{};
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> next{};
    const int16_t n =
        KLVComplete(tem, 0, scratch.data(), kScratch, next.data(), KLV_EXPECT_MAX, text.c_str());
    bool any = false;
    for (int16_t i = 0; i < n; ++i) {
        KLV_Expect_Str t = next[static_cast<std::size_t>(i)];
        if (t.Kind != KLV_EXP_KEYWORD && t.Kind != KLV_EXP_LITERAL) continue;
        const int16_t typed = t.Kind == KLV_EXP_KEYWORD ? t.Typed : 0;
        t.Typed = 0;
        std::array<char, 64> letters{};
        if (KLVCompleteText(tem, &t, letters.data(), letters.size()) <= 0) continue;
        out.Add(word.substr(0, word.size() - static_cast<std::size_t>(typed)), letters.data());
        any = true;
    }
    return any;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" {

int16_t KLVCompleteCmd(const char *line, int16_t nswitches, const KLV_SwchDet_Str *switches,
                       char *out, int16_t size) {
    Candidates found(out, size);
    if (line == nullptr || (switches == nullptr && nswitches > 0)) return 0;
    const std::string_view all(line);
    // A comment takes the rest of the line.
    if (all.find("//") != std::string_view::npos) return 0;
    std::size_t ws = all.size();
    while (ws > 0 && !Blank(all[ws - 1])) --ws;
    const std::string_view word = all.substr(ws);
    const std::size_t slash = word.rfind('/');
    if (slash == std::string_view::npos) return 0;  // a file: not the tables' to complete
    const std::string_view rest = word.substr(slash + 1);
    const std::size_t sep = rest.find_first_of(":=");
    if (sep == std::string_view::npos) {
        // A switch name, cut short or whole.
        const Piece name(rest);
        for (int16_t i = 0; i < nswitches; ++i) {
            const KLV_SwchDet_Str &s = switches[i];
            if (s.Name == nullptr) continue;
            if (!Offer(s.Name, name, word, found) && name.size > 0 && Takes(s.Name, name)) {
                found.Add(word, "");
                if (s.ValuCnt > 0) found.Add(word, ":");
            }
        }
        return found.Count();
    }
    // A value of the switch that takes the name: alone, or the last of a
    // list that is still open.
    const Piece name(rest.substr(0, sep));
    std::string_view value = rest.substr(sep + 1);
    if (!value.empty() && value[0] == '(') {
        if (value.find(')') != std::string_view::npos) return 0;
        value = value.substr(value.find_last_of("(,") + 1);
    } else if (value.find(',') != std::string_view::npos) {
        return 0;  // a comma after a lone value goes on to the next file
    }
    for (int16_t i = 0; i < nswitches; ++i) {
        const KLV_SwchDet_Str &s = switches[i];
        if (s.Name == nullptr || !Takes(s.Name, name)) continue;
        // The first switch that takes the name is the one the parse takes.
        for (int16_t j = 0; j < s.ValuCnt && s.Valu != nullptr; ++j)
            if (s.Valu[j].Template != nullptr) Offer(s.Valu[j].Template, Piece(value), word, found);
        break;
    }
    return found.Count();
}

int32_t KLVCompleteScript(const char *program, char *out, int32_t size) {
    if (out != nullptr && size > 0) out[0] = '\0';
    if (program == nullptr || out == nullptr || size <= 0) return -1;
    // The name goes into a shell script as it stands: only a plain word of
    // letters, digits and "_", ".", "+", "-" (not first), which no shell
    // reads as anything but itself.
    const std::string_view name(program);
    if (name.empty() || name.size() > 64 || name[0] == '-' || name[0] == '.') return -1;
    std::array<char, 65> function{};
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '_' && c != '.' && c != '+' && c != '-') return -1;
        function[i] = alnum ? c : '_';
    }
    const std::string_view fn(function.data(), name.size());
    // The script, \x01 standing for the program's name and \x02 for its
    // function's.
    static constexpr std::string_view kScript =
        "# bash completion for \x01: source it, or install it as\n"
        "# /usr/share/bash-completion/completions/\x01\n"
        "_klv_complete_\x02() {\n"
        "    local line=${COMP_LINE:0:COMP_POINT}\n"
        "    line=${line#\"${COMP_WORDS[0]}\"}\n"
        "    line=${line#\"${line%%[![:blank:]]*}\"}\n"
        "    # The candidates complete the line's last word; bash's own word may\n"
        "    # be a part of it (it splits at \":\" and \"=\"), so they lose what\n"
        "    # stands before that part.\n"
        "    local word=${line##*[[:blank:]]}\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
        "    [[ $word == *\"$cur\" ]] || cur=\n"
        "    local cut=$(( ${#word} - ${#cur} )) found\n"
        "    COMPREPLY=()\n"
        "    while IFS= read -r found; do\n"
        "        COMPREPLY+=(\"${found:cut}\")\n"
        "    done < <(\x01 --complete \"$line\" 2>/dev/null)\n"
        "}\n"
        "complete -o default -o nospace -F _klv_complete_\x02 \x01\n";
    int32_t n = 0;
    const auto put = [&](std::string_view s) {
        for (const char c : s) {
            if (n + 1 >= size) return false;
            out[n++] = c;
        }
        return true;
    };
    for (const char c : kScript) {
        const bool ok = c == '\x01'   ? put(name)
                        : c == '\x02' ? put(fn)
                                      : put(std::string_view(&c, 1));
        if (!ok) {
            out[0] = '\0';
            return -1;
        }
    }
    out[n] = '\0';
    return n;
}

}  // extern "C"
