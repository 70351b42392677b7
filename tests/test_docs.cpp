// The manual's examples, run against the library and the programs, so the
// manual cannot drift from the code.
//
// Every docs/*.md page is read at run time. Three kinds of fenced block are
// checked; every other block is prose:
//
//   ```klv-scan       a template, an input and what KLVScan gives: result,
//                     column, value-buffer bytes, KLVTemSize.
//   ```klv-session    a console session as a UTF-8 terminal shows it: the
//                     first line is "dir$ PROGRAM args", what the user types
//                     stands between « and », «^D» is the end of input.
//   ```c example=NAME a complete program, built by tests/docs.cmake; a
//                     session runs it by its NAME ("```cpp example=NAME"
//                     for a C++ one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "helpers.h"
#include "klvlib.h"

namespace {

namespace fs = std::filesystem;

struct Block {
    std::string where;  // "docs/page.md:line" of the opening fence
    std::string info;   // the fence's info string
    std::vector<std::string> lines;
};

std::vector<Block> ReadBlocks() {
    std::vector<fs::path> pages;
    for (const auto &e : fs::directory_iterator(fs::path(KLV_SOURCE_DIR) / "docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    std::vector<Block> blocks;
    for (const auto &page : pages) {
        std::ifstream in(page);
        std::string line;
        int number = 0;
        bool open = false;
        while (std::getline(in, line)) {
            ++number;
            if (!open && line.starts_with("```")) {
                open = true;
                blocks.push_back({"docs/" + page.filename().string() + ":" + std::to_string(number),
                                  line.substr(3),
                                  {}});
            } else if (open && line == "```") {
                open = false;
            } else if (open) {
                blocks.back().lines.push_back(line);
            }
        }
    }
    return blocks;
}

std::string FirstWord(const std::string &s) { return s.substr(0, s.find(' ')); }

std::vector<Block> BlocksOf(const std::string &kind) {
    std::vector<Block> out;
    for (auto &b : ReadBlocks())
        if (FirstWord(b.info) == kind) out.push_back(std::move(b));
    return out;
}

// The name in "c example=NAME" or "cpp example=NAME", or empty.
std::string ExampleName(const Block &b) {
    for (std::string_view key : {"c example=", "cpp example="})
        if (b.info.starts_with(key)) return b.info.substr(key.size());
    return {};
}

// ---- klv-scan blocks -------------------------------------------------------

// A double-quoted string with the escapes \\ \" \t \n \0 and \xHH; `s` is
// left after the closing quote. Returns nothing on a malformed string.
std::optional<std::string> Unquote(std::string_view &s) {
    if (s.empty() || s[0] != '"') return std::nullopt;
    std::string out;
    size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return std::nullopt;
        switch (s[i]) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case '0':
                out += '\0';
                break;
            case 'x':
                if (i + 2 >= s.size()) return std::nullopt;
                out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
                break;
            default:
                out += s[i];
        }
    }
    if (i == s.size()) return std::nullopt;
    s.remove_prefix(i + 1);
    return out;
}

constexpr size_t kArea = 1000;
using Area = klvtest::Sentinel<kArea>;

struct ScanCase {
    std::string tem;
    std::optional<std::string> input;
    bool exact = false;
    std::optional<int> buffer, result, column, size;
    std::vector<std::string> at;  // the "at OFFSET what..." lines
};

// Checks one "at OFFSET what" line against the area; empty when it holds.
std::string CheckAt(const std::string &line, const Area &area) {
    std::istringstream in(line);
    std::string at, what;
    size_t off = 0;
    in >> at >> off >> what;
    auto bytesAre = [&](const std::vector<unsigned char> &want) -> std::string {
        if (off + want.size() > kArea) return "beyond the area";
        for (size_t i = 0; i < want.size(); ++i)
            if (area.bytes[off + i] != want[i])
                return "byte " + std::to_string(off + i) + " is " +
                       std::to_string(area.bytes[off + i]) + ", not " + std::to_string(want[i]);
        return {};
    };
    auto littleEndian = [](uint32_t v, size_t n) {
        std::vector<unsigned char> b;
        for (size_t i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return b;
    };
    if (what == "word" || what == "long") {
        long v = 0;
        if (!(in >> v)) return "bad number";
        return bytesAre(littleEndian(static_cast<uint32_t>(v), what == "word" ? 2 : 4));
    }
    if (what == "float") {
        std::string text;
        in >> text;
        float f = std::strtof(text.c_str(), nullptr);
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        return bytesAre(littleEndian(u, 4));
    }
    if (what == "bytes") {
        std::vector<unsigned char> want;
        for (int b = 0; in >> b;) want.push_back(static_cast<unsigned char>(b));
        return bytesAre(want);
    }
    if (what == "zero") {
        size_t n = 0;
        in >> n;
        return bytesAre(std::vector<unsigned char>(n, 0));
    }
    if (what == "untouched") {
        size_t n = kArea - std::min(off, kArea);
        in >> n;
        return bytesAre(std::vector<unsigned char>(n, Area::kFill));
    }
    if (what == "text") {
        std::string rest;
        std::getline(in >> std::ws, rest);
        std::string_view sv = rest;
        auto text = Unquote(sv);
        if (!text) return "bad string";
        return bytesAre(std::vector<unsigned char>(text->begin(), text->end()));
    }
    return "unknown check '" + what + "'";
}

// Reads a klv-scan block; empty error text when it is well formed.
std::string ParseScan(const Block &b, ScanCase &c) {
    bool haveTem = false;
    for (const auto &line : b.lines) {
        std::string_view rest = line;
        std::string key = FirstWord(line);
        rest.remove_prefix(std::min(rest.size(), key.size()));
        while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        auto number = [&](std::optional<int> &to) { to = std::stoi(std::string(rest)); };
        if (key == "template" || key == "input") {
            auto s = Unquote(rest);
            if (!s) return "bad string in: " + line;
            (key == "template" ? c.tem : c.input.emplace()) = *s;
            haveTem |= key == "template";
        } else if (key == "exact") {
            c.exact = true;
        } else if (key == "buffer") {
            number(c.buffer);
        } else if (key == "result") {
            number(c.result);
        } else if (key == "column") {
            number(c.column);
        } else if (key == "size") {
            number(c.size);
        } else if (key == "at") {
            c.at.push_back(line);
        } else if (!key.empty()) {
            return "unknown line: " + line;
        }
    }
    if (!haveTem) return "no template";
    if (!c.input && (c.result || c.column || !c.at.empty())) return "a result needs an input";
    return {};
}

void RunScan(const Block &b) {
    SCOPED_TRACE(b.where);
    ScanCase c;
    std::string err = ParseScan(b, c);
    ASSERT_EQ(err, "");
    if (c.size) {
        EXPECT_EQ(KLVTemSize(c.tem.c_str()), *c.size);
    }
    if (!c.input) return;
    const int16_t exact = c.exact ? 1 : 0;
    Area area;
    int16_t col = -99;
    int16_t r = 0;
    if (c.buffer) {
        r = KLVScanBuf(c.tem.c_str(), exact, area.data(), static_cast<int16_t>(*c.buffer), &col,
                       c.input->c_str());
    } else {
        r = KLVScan(c.tem.c_str(), exact, area.data(), &col, c.input->c_str());
        // The bounded entry point agrees; byte for byte when the template has a
        // layout (without one, KLVScan may have written before it found out).
        Area again;
        int16_t col2 = -99;
        int16_t r2 = KLVScanBuf(c.tem.c_str(), exact, again.data(), kArea, &col2, c.input->c_str());
        EXPECT_EQ(r2, r);
        EXPECT_EQ(col2, col);
        if (KLVTemSize(c.tem.c_str()) >= 0) {
            EXPECT_TRUE(again.bytes == area.bytes) << "KLVScanBuf wrote other bytes than KLVScan";
        }
    }
    if (c.result) {
        EXPECT_EQ(r, *c.result);
    }
    if (c.column) {
        EXPECT_EQ(col, *c.column);
    }
    for (const auto &line : c.at) EXPECT_EQ(CheckAt(line, area), "") << line;
}

// ---- klv-session blocks ----------------------------------------------------

// The glyphs a UTF-8 terminal shows for TEMPROBE's bytes 128 to 255.
constexpr std::string_view kHighGlyphs =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

constexpr size_t Utf8Length(char lead) {
    auto b = static_cast<unsigned char>(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

constexpr int GlyphCount(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); i += Utf8Length(s[i])) ++n;
    return n;
}
static_assert(GlyphCount(kHighGlyphs) == 128, "one glyph for each byte from 128 to 255");

// The byte whose glyph begins text[i], moving i past the glyph; nothing
// when text[i] begins no glyph of the table.
std::optional<char> ByteOfGlyph(const std::string &text, size_t &i) {
    size_t len = Utf8Length(text[i]);
    size_t at = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        size_t glyphLen = Utf8Length(kHighGlyphs[at]);
        if (glyphLen == len && text.compare(i, len, kHighGlyphs, at, len) == 0) {
            i += len;
            return static_cast<char>(byte);
        }
        at += glyphLen;
    }
    return std::nullopt;
}

struct Session {
    std::string dir;                // directory, relative to the source tree
    std::vector<std::string> argv;  // program name and arguments
    std::string input;              // what the user types
    std::string output;             // what the program prints
};

// Splits a command line into words as a POSIX shell would, for the quoting
// that the manual uses: '...', "..." and a backslash outside quotes.
std::vector<std::string> ShellWords(std::string_view s) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char ch = s[i];
        if (ch == ' ') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (ch == '\'' || ch == '"') {
            size_t end = s.find(ch, i + 1);
            if (end == std::string_view::npos) end = s.size();
            word += s.substr(i + 1, end - i - 1);
            i = end;
        } else if (ch == '\\' && i + 1 < s.size()) {
            word += s[++i];
        } else {
            word += ch;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Turns a transcript into the program's input and its expected output; empty
// error text when it is well formed.
std::string ParseSession(const std::vector<std::string> &lines, Session &s) {
    if (lines.empty()) return "empty session";
    const std::string &cmd = lines[0];
    size_t dollar = cmd.find("$ ");
    if (dollar == std::string::npos) return "no command line";
    s.dir = cmd.substr(0, dollar);
    s.argv = ShellWords(std::string_view(cmd).substr(dollar + 2));
    if (s.argv.empty()) return "no program";
    std::string text;
    for (size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\n";
    const std::string open = "«", close = "»";
    bool ended = false;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, open.size(), open) == 0) {
            size_t end = text.find(close, i);
            if (end == std::string::npos) return "« without »";
            std::string typed = text.substr(i + open.size(), end - i - open.size());
            i = end + close.size();
            if (typed == "^D") {  // a program may meet the end again at a later read
                ended = true;
                continue;
            }
            if (ended) return "input after «^D»";
            s.input += typed + "\n";
            if (i < text.size() && text[i] == '\n') ++i;  // the Enter key's echo
        } else if (static_cast<unsigned char>(text[i]) < 0x80) {
            s.output += text[i++];
        } else {
            auto byte = ByteOfGlyph(text, i);
            if (!byte) return "a character no program prints";
            s.output += *byte;
        }
    }
    return {};
}

std::string ProgramPath(const std::string &name) {
    static const std::map<std::string, std::string> kPrograms = {
        {"CMDPROBE", CMDPROBE_PATH}, {"TEMPROBE", TEMPROBE_PATH}, {"SPECPROBE", SPECPROBE_PATH}};
    auto it = kPrograms.find(name);
    if (it != kPrograms.end()) return it->second;
    return std::string(DOC_EXAMPLES_DIR) + "/" + name;
}

void RunSession(const Block &b) {
    SCOPED_TRACE(b.where);
    Session s;
    std::string err = ParseSession(b.lines, s);
    ASSERT_EQ(err, "");
    std::string path = ProgramPath(s.argv[0]);
    ASSERT_TRUE(fs::exists(path)) << "no program " << s.argv[0];
    std::string cwd = s.dir.empty() ? std::string() : std::string(KLV_SOURCE_DIR) + "/" + s.dir;
    std::vector<std::string> args(s.argv.begin() + 1, s.argv.end());
    auto run = klvtest::RunProgram(path, s.input, args, cwd);
    EXPECT_EQ(run.out, s.output);
}

// ---- the tests ---------------------------------------------------------------

TEST(Docs, ScanExamplesGiveWhatTheManualSays) {
    for (const auto &b : BlocksOf("klv-scan")) RunScan(b);
}

TEST(Docs, SessionsReplayByteForByte) {
    for (const auto &b : BlocksOf("klv-session")) RunSession(b);
}

// The manual's list example on a list longer than one match reaches: its
// first number matched from the argument, the rest as a view, of 45,000
// characters; and on one whose fault lies past that far.
TEST(Docs, TheTotalExampleSumsAListOfAnyLength) {
    std::string list = "7";
    long sum = 7;
    int count = 1;
    for (int i = 0; list.size() < 45000; ++i) {
        const int n = (i * 7919) % 20000 - 10000;
        list += ", " + std::to_string(n);
        sum += n;
        ++count;
    }
    const std::string path = ProgramPath("total");
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(klvtest::RunProgram(path, "", {list}).out,
              std::to_string(count) + " numbers, sum " + std::to_string(sum) + "\n");
    // The column of a fault is counted from the list's start.
    const std::string broken = list + ", 99999, 5";
    EXPECT_EQ(klvtest::RunProgram(path, "", {broken}).out,
              "value out of range at column " + std::to_string(list.size() + 2) + "\n");
}

TEST(Docs, EveryExampleProgramIsBuiltAndRun) {
    std::set<std::string> run;
    for (const auto &b : BlocksOf("klv-session")) {
        Session s;
        if (ParseSession(b.lines, s).empty()) run.insert(s.argv[0]);
    }
    for (const auto &b : ReadBlocks()) {
        std::string name = ExampleName(b);
        if (name.empty()) continue;
        SCOPED_TRACE(b.where);
        EXPECT_TRUE(fs::exists(ProgramPath(name))) << name << " was not built";
        EXPECT_TRUE(run.contains(name)) << "no session runs " << name;
    }
}

// The public names of the headers in include/: the functions (KLV and a
// capital, then a "(") and the records (typedef struct NAME).
std::set<std::string> PublicNames(bool functions) {
    static const std::regex kFunction(R"(\b(KLV[A-Z][A-Za-z]*)\s*\()");
    static const std::regex kRecord(R"(typedef\s+struct\s+(\w+))");
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(fs::path(KLV_SOURCE_DIR) / "include")) {
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        const std::regex &re = functions ? kFunction : kRecord;
        for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    return names;
}

// Every public function and record has its entry in the reference, and
// every function is called by an example program that the suite runs.
TEST(Docs, ReferenceCoversThePublicHeaders) {
    std::ifstream in(fs::path(KLV_SOURCE_DIR) / "docs" / "reference.md");
    std::set<std::string> headings;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("### `") && line.ends_with("`"))
            headings.insert(line.substr(5, line.size() - 6));
    std::string examples;
    for (const auto &b : ReadBlocks())
        if (!ExampleName(b).empty())
            for (const auto &line : b.lines) examples += line + "\n";
    const std::set<std::string> functions = PublicNames(true);
    EXPECT_TRUE(functions.contains("KLVScan")) << "the headers were not read";
    for (const auto &name : functions) {
        EXPECT_TRUE(headings.contains(name)) << name << " has no entry in docs/reference.md";
        EXPECT_TRUE(std::regex_search(examples, std::regex("\\b" + name + "\\s*\\(")))
            << "no example program calls " << name;
    }
    for (const auto &name : PublicNames(false))
        EXPECT_TRUE(headings.contains(name)) << name << " has no entry in docs/reference.md";
}

// The anchor a heading gets: lower case, blanks become "-", punctuation
// other than "-" and "_" is dropped; a repeated anchor gets "-1", "-2"...
std::string AnchorOf(const std::string &heading, std::map<std::string, int> &seen) {
    std::string a;
    for (char c : heading.substr(heading.find(' ') + 1)) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_')
            a += static_cast<char>(std::tolower(u));
        else if (c == ' ')
            a += '-';
    }
    const int n = seen[a]++;
    return n == 0 ? a : a + "-" + std::to_string(n);
}

// Every link between the pages of the manual and the README leads to a
// page that exists and, when it names one, to a heading of that page.
TEST(Docs, LinksLeadToPagesAndHeadings) {
    const fs::path root = KLV_SOURCE_DIR;
    std::vector<fs::path> pages = {"README.md"};
    for (const auto &e : fs::directory_iterator(root / "docs"))
        if (e.path().extension() == ".md") pages.push_back("docs" / e.path().filename());
    std::map<fs::path, std::set<std::string>> anchors;  // of each page
    struct Link {
        fs::path page;
        int line;
        std::string target;
    };
    std::vector<Link> links;
    static const std::regex kLink(R"(\]\(([^)\s]+)\))");
    for (const auto &page : pages) {
        std::ifstream in(root / page);
        std::map<std::string, int> seen;
        bool fenced = false;
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (line.starts_with("```")) fenced = !fenced;
            if (fenced) continue;
            if (line.starts_with("#")) anchors[page].insert(AnchorOf(line, seen));
            for (std::sregex_iterator it(line.begin(), line.end(), kLink), end; it != end; ++it)
                links.push_back({page, number, (*it)[1]});
        }
    }
    for (const auto &[page, number, target] : links) {
        if (target.find("://") != std::string::npos) continue;
        const size_t hash = target.find('#');
        const fs::path file =
            hash == 0 ? page : (page.parent_path() / target.substr(0, hash)).lexically_normal();
        SCOPED_TRACE(page.string() + ":" + std::to_string(number) + ": " + target);
        if (!fs::exists(root / file)) {
            ADD_FAILURE() << "no page " << file;
            continue;
        }
        if (hash == std::string::npos) continue;
        EXPECT_TRUE(anchors[file].contains(target.substr(hash + 1))) << "no such heading";
    }
}

// The transcript notation itself: typed text and its Enter become input and
// leave the output, the end of input adds nothing, glyphs become bytes.
TEST(Docs, TranscriptSplitsIntoInputAndOutput) {
    Session s;
    ASSERT_EQ(
        ParseSession(
            {"examples$ PROG 'a b' c\\ d", "Name: «x y»", "Again: «»", "Last: «^D»Bye ∙└", ""}, s),
        "");
    EXPECT_EQ(s.dir, "examples");
    EXPECT_EQ(s.argv, (std::vector<std::string>{"PROG", "a b", "c d"}));
    EXPECT_EQ(s.input, "x y\n\n");
    EXPECT_EQ(s.output, "Name: Again: Last: Bye \xF9\xC0\n\n");
    Session bad;
    EXPECT_NE(ParseSession({"$ P", "«^D»«x»"}, bad), "");
    EXPECT_EQ(ParseSession({"$ P", "«^D»«^D»"}, bad), "");
    EXPECT_NE(ParseSession({"$ P", "→"}, bad), "");
}

}  // namespace
