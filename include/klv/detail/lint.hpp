// klv/detail/lint.hpp - what a template says that its writer likely did not
// mean: keywords of one group whose accepted forms collide, alternatives
// that an earlier one always takes first, and a conversion followed by the
// letters of a scanf length modifier ("%hd", "%lf").  The same check serves
// KLVLintTem and the C++ checked rules (klv/detail/check.hpp), at run time
// and while the program compiles.  Part of the C++ interface.
//
// Words.  An alternative (or member) whose first item after its blanks is
// a literal begins with a word: the run of literal characters there, and
// when an abbreviation group follows the run ("L{/IST}"), a keyword of the
// run's letters and the group's.  A keyword's head (the run) must be typed
// whole; its group's parts are matched as far as the input goes and never
// fail, so such an alternative takes every input that begins with its
// head.  A plain word takes only itself.  When the alternative holds
// nothing after its word but blanks, nothing after the word can make it
// fail, so whatever the word takes the alternative takes.  Letters are
// compared without regard to case (as a match compares them by default).
//
//   collision  two words of one group accept a common form (a form of a
//              keyword is any prefix of its letters at least as long as
//              its head; a plain word's only form is itself) and the
//              earlier holds nothing but its word: that form always means
//              the earlier ("{+ LI{/ST} | L{/INE} }": "LI" is LIST).
//   dead       an alternative of a "*" or "+" group that is never taken
//              (a keyword never taken is also told as a collision, first):
//              an earlier one holds nothing but a word that takes every
//              input it accepts ("{+ L{/IST} | L{/OG} }": every form of
//              LOG begins with L, which LIST takes), or an earlier one
//              matches whatever the input ("{+ | x }", "{+ %C | x }").
//   modifier   "%h", "%hh", "%l", "%ll" or "%L" directly followed by a
//              letter that completes a scanf conversion with a length
//              modifier: "%hd" is a hexadecimal number and a literal "d".
//
// The findings come group by group, as the template's openers come, then
// the modifiers in their places.  Bounded: the check reads at most
// kLintedLength characters of a template, compares each alternative with
// at most kComparedWords earlier words of its group, and words by their
// first kWordLetters letters (a longer word is compared with none), so it
// ends promptly on any template.
#ifndef KLV_DETAIL_LINT_HPP
#define KLV_DETAIL_LINT_HPP

#include <array>
#include <cstdint>

#include "klv/detail/core.hpp"
#include "klv/detail/program.hpp"

namespace klv::detail::inline KLV_CORE {

enum class LintKind : char { none = 0, collision = 'C', dead = 'D', modifier = 'M' };

// One finding: what is found at `column` (the later word or alternative,
// or the "%"), the earlier one that takes its input first at `other` (-1
// for a modifier), and for a collision the length of the shortest form
// both accept.
struct LintFinding {
    LintKind kind = LintKind::none;
    int16_t column = -1;
    int16_t other = -1;
    int16_t length = 0;
};

inline constexpr int32_t kLintedLength = 32767;
inline constexpr int kComparedWords = 32;
inline constexpr int kWordLetters = 32;

// The word an alternative begins with, and what follows it.
struct Word {
    int32_t at = -1;      // its first character; -1: no word
    int32_t head = 0;     // the characters that must be typed
    int32_t opener = -1;  // the abbreviation group's "{", or -1 (a plain word)
    bool only = false;    // nothing but blanks follows it in the alternative
    bool always = false;  // the alternative matches whatever the input
    int32_t start = 0;    // the alternative's first character after its blanks
};

constexpr char Fold(char c) { return IsLetter(c) ? static_cast<char>(c | 0x20) : c; }

// A character that is a literal item by itself, not a blank.
constexpr bool WordChar(char c) { return c != ' ' && IsPlainItem(c); }

// Reads the item at `p` (within the linted length of `tem`): its kind and
// code in `item`, the position after it.
constexpr const char *LintItem(const char *tem, const char *p, KLV_Item_Str &item) {
    if (p - tem >= kLintedLength) {
        item = KLV_Item_Str{'\0', '\0', 0};
        return p;
    }
    int64_t digits = 0;
    return ReadItem(p, item, digits);
}

// An item that never fails, whatever the input and the rules: a blank, or
// a conversion that matches whatever it meets ("%C", "%=", "%+", "%-").
// (Not "%S": the checked rules refuse a text longer than its slot.)
constexpr bool NeverFails(const KLV_Item_Str &item) {
    if (item.Kind == ' ') return true;
    if (item.Kind == '%') {
        // (By its row, not a pointer: a comparison of pointers is no
        // constant expression under the sanitizers' checks.)
        const int row = ConversionRow(item.Code);
        if (row < 0) return false;
        switch (kConversions[static_cast<std::size_t>(row)].action) {
            case Action::Chars:
            case Action::Count:
            case Action::Forward:
            case Action::Back:
                return true;
            default:
                return false;
        }
    }
    return false;
}

// Steps over the rest of a group whose opener has been read, to the
// position after its closer (or at the template's end).
constexpr const char *SkipGroup(const char *tem, const char *p) {
    for (int depth = 0;;) {
        KLV_Item_Str item{};
        const char *next = LintItem(tem, p, item);
        if (item.Kind == '\0') return p;
        p = next;
        if (item.Kind == '{') ++depth;
        if (item.Kind == '}' && depth-- == 0) return p;
    }
}

// The alternative that starts at `p`: its word and whether it always
// matches; `end` is set to its closing "|" or "}" (or the template's end).
constexpr Word AlternativeAt(const char *tem, const char *p, const char *&end) {
    Word w;
    while (*p == ' ' && p - tem < kLintedLength) ++p;
    w.start = static_cast<int32_t>(p - tem);
    bool always = true;
    if (WordChar(*p) && p - tem < kLintedLength) {
        w.at = static_cast<int32_t>(p - tem);
        while (WordChar(*p) && p - tem < kLintedLength) ++p;
        w.head = static_cast<int32_t>(p - tem) - w.at;
        KLV_Item_Str item{};
        const char *after = LintItem(tem, p, item);
        if (item.Kind == '{' && GroupOf(item.Code) == Group::Abbreviation) {
            w.opener = static_cast<int32_t>(p - tem);
            p = SkipGroup(tem, after);
        }
        always = false;
    }
    bool only = w.at >= 0;
    for (;;) {
        KLV_Item_Str item{};
        const char *next = LintItem(tem, p, item);
        if (item.Kind == '|' || item.Kind == '}' || item.Kind == '\0') {
            end = p;
            w.only = only;
            w.always = always;
            return w;
        }
        if (item.Kind != ' ') only = false;
        if (item.Kind == '{') {
            const Group g = GroupOf(item.Code);
            // "*" groups (counted or not, "[" too) and abbreviations
            // never fail.
            if (g != Group::Abbreviation && g != Group::Choice) always = false;
            next = SkipGroup(tem, next);
        } else if (!NeverFails(item)) {
            always = false;
        }
        p = next;
    }
}

// The letters of a word, folded: its head, then the literals of its
// abbreviation group's parts (nested groups included); `cut` when it has
// more than kWordLetters.
struct Letters {
    std::array<char, kWordLetters> text{};
    int32_t length = 0;
    bool cut = false;
    bool fold = true;
    constexpr void Put(char c) {
        if (length < kWordLetters)
            text[static_cast<std::size_t>(length++)] = fold ? Fold(c) : c;
        else
            cut = true;
    }
};

// The letters of the keyword or word `w` of `tem`; `fold`: in lower case.
constexpr Letters LettersOf(const char *tem, const Word &w, bool fold = true) {
    Letters l;
    l.fold = fold;
    for (int32_t i = 0; i < w.head && !l.cut; ++i) l.Put(tem[w.at + i]);
    if (w.opener < 0) return l;
    KLV_Item_Str item{};
    const char *p = LintItem(tem, tem + w.opener, item);
    for (int depth = 0; !l.cut;) {
        p = LintItem(tem, p, item);
        if (item.Kind == '\0' || (item.Kind == '}' && depth-- == 0)) break;
        if (item.Kind == '{') ++depth;
        if (item.Kind == '%' && ConversionRow(item.Code) < 0 && item.Code != '\0') l.Put(item.Code);
        if (WordChar(item.Kind)) l.Put(item.Kind);
    }
    return l;
}

constexpr int32_t CommonPrefix(const Letters &a, const Letters &b) {
    int32_t n = 0;
    while (n < a.length && n < b.length &&
           a.text[static_cast<std::size_t>(n)] == b.text[static_cast<std::size_t>(n)])
        ++n;
    return n;
}

// Keeps findings: the first `room` of them (into `out`, which holds at
// least `room`), and how many there were.
struct LintSink {
    LintFinding *out = nullptr;
    int16_t room = 0;
    int16_t count = 0;
    constexpr void Add(const LintFinding &f) {
        if (count < room) out[count] = f;
        if (count < INT16_MAX) ++count;
    }
};

// A word with its letters, as an earlier alternative of a group left it.
struct Spelled {
    Word word;
    Letters letters;
    int32_t least = 0;  // the letters that must be typed
};

constexpr Spelled Spell(const char *tem, const Word &w) {
    Spelled s{w, LettersOf(tem, w), 0};
    s.least = w.opener >= 0 ? w.head : s.letters.length;
    return s;
}

// What the later word `b` meets in the earlier `a` of the same group:
// a dead alternative, a collision, or nothing.  `a` (nothing but its
// word) takes every input that begins with its least form; `b` accepts
// only inputs that begin with its own, and a form of each is a prefix of
// its letters at least that long.
constexpr bool Comparable(const Spelled &a, const Spelled &b) {
    return a.word.at >= 0 && b.word.at >= 0 && a.word.only && !a.letters.cut && !b.letters.cut;
}

// The forms of `a` and `b` collide: a form of both, which means `a`.
constexpr LintFinding Collision(const Spelled &a, const Spelled &b) {
    if (!Comparable(a, b)) return {};
    const int32_t least = a.least > b.least ? a.least : b.least;
    if (CommonPrefix(a.letters, b.letters) >= least)
        return {LintKind::collision, static_cast<int16_t>(b.word.at),
                static_cast<int16_t>(a.word.at), static_cast<int16_t>(least)};
    return {};
}

constexpr LintFinding Compare(const Spelled &a, const Spelled &b, bool choice) {
    if (!Comparable(a, b)) return {};
    if (choice && CommonPrefix(a.letters, b.letters) >= a.least && b.least >= a.least)
        return {LintKind::dead, static_cast<int16_t>(b.word.start),
                static_cast<int16_t>(a.word.start), 0};
    return Collision(a, b);
}

// The alternatives or members of the group whose body starts at `body`.
constexpr void LintGroup(const char *tem, const char *body, Group g, LintSink &sink) {
    const bool choice = g == Group::Choice || g == Group::Required;
    std::array<Spelled, kComparedWords> earlier{};
    int kept = 0;
    bool always = false;  // an earlier alternative matches whatever the input
    int32_t alwaysAt = -1;
    for (const char *p = body;;) {
        const char *end = p;
        const Word w = AlternativeAt(tem, p, end);
        const Spelled spelled = w.at >= 0 ? Spell(tem, w) : Spelled{w, {}, 0};
        if (choice && always) {
            sink.Add(
                {LintKind::dead, static_cast<int16_t>(w.start), static_cast<int16_t>(alwaysAt), 0});
        } else {
            for (int i = 0; i < kept; ++i) {
                const Spelled &a = earlier[static_cast<std::size_t>(i)];
                const LintFinding f = Compare(a, spelled, choice);
                if (f.kind == LintKind::none) continue;
                // A keyword never taken collides too: both are said, the
                // collision first ("{+ L{/IST} | L{/OG} }": L is LIST).
                if (f.kind == LintKind::dead && spelled.word.opener >= 0)
                    if (const LintFinding c = Collision(a, spelled); c.kind != LintKind::none)
                        sink.Add(c);
                sink.Add(f);
                break;
            }
        }
        if (w.always && !always) {
            always = true;
            alwaysAt = w.start;
        }
        if (w.at >= 0 && kept < kComparedWords) earlier[static_cast<std::size_t>(kept++)] = spelled;
        KLV_Item_Str item{};
        const char *next = LintItem(tem, end, item);
        if (item.Kind != '|') return;
        p = next;
    }
}

// "%h", "%hh", "%l", "%ll" or "%L" at `code`, followed by the letter of a
// scanf conversion that takes such a length modifier.
constexpr bool LengthModifier(const char *code) {
    const char c = *code;
    if (c != 'h' && c != 'l' && c != 'L') return false;
    const char *p = code + 1;
    if (c != 'L' && *p == c) ++p;
    const bool doubled = p != code + 1;
    switch (*p) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'n':
            return c != 'L';
        case 'f':
        case 'e':
        case 'g':
            return !doubled && c != 'h';
        default:
            return false;
    }
}

// Every finding of the template (group by group as their openers come),
// the first `room` into `out`.  The items read are those a match reads:
// to the template's end, or to the first "|", "}" or "]" outside every
// group.
constexpr int16_t LintTemplate(const char *tem, LintFinding *out, int16_t room) {
    LintSink sink{out, room, 0};
    const char *p = tem;
    for (int depth = 0;;) {
        const char *at = p;
        KLV_Item_Str item{};
        p = LintItem(tem, p, item);
        if (item.Kind == '\0' || (depth == 0 && (item.Kind == '|' || item.Kind == '}')))
            return sink.count;
        if (item.Kind == '{') ++depth;
        if (item.Kind == '}') --depth;
        if (item.Kind == '%') {
            const char *code = p - 1;
            if (item.Code != '\0' && *code == item.Code && LengthModifier(code))
                sink.Add({LintKind::modifier, static_cast<int16_t>(at - tem), -1, 0});
        } else if (item.Kind == '{') {
            const Group g = GroupOf(item.Code);
            if (g == Group::Choice || g == Group::Required || g == Group::Set)
                LintGroup(tem, p, g, sink);
        }
    }
}

// The first finding, or none.
constexpr LintFinding FirstFinding(const char *tem) {
    LintFinding f{};
    LintTemplate(tem, &f, 1);
    return f;
}

}  // namespace klv::detail::inline KLV_CORE

#endif  // KLV_DETAIL_LINT_HPP
