// template/lint.cpp - what a template likely does not mean: KLVLintTem runs
// the check of klv/detail/lint.hpp (the one the C++ checked rules run), and
// KLVLintText says a finding in one line.
#include "klv/detail/lint.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "template/describe.h"

namespace klv::walk {
namespace {

namespace kd = klv::detail;

// The word at the template column `at` (a keyword, or a plain word), as
// a finding names it.
void PutWord(Line &line, const char *tem, int16_t at) {
    const char *end = nullptr;
    const kd::Word w = kd::AlternativeAt(tem, tem + at, end);
    if (w.opener >= 0) {
        PutKeyword(line, tem, tem + w.at, static_cast<int16_t>(w.head));
        return;
    }
    const kd::Letters l = kd::LettersOf(tem, w, false);
    line.Put(std::string_view(l.text.data(), static_cast<std::size_t>(l.length)));
    if (l.cut) line.Put("...");
}

// The first `n` letters of the word at the template column `at`.
void PutForm(Line &line, const char *tem, int16_t at, int16_t n) {
    const char *end = nullptr;
    const kd::Word w = kd::AlternativeAt(tem, tem + at, end);
    const kd::Letters l = kd::LettersOf(tem, w, false);
    line.Put(
        std::string_view(l.text.data(), static_cast<std::size_t>(std::min<int32_t>(n, l.length))));
}

// The alternative at the template column `at` begins with a word.
bool Begins(const char *tem, int16_t at) {
    const char *end = nullptr;
    return kd::AlternativeAt(tem, tem + at, end).at >= 0;
}

// An alternative, by its word or its column.
void PutAlternative(Line &line, const char *tem, int16_t at) {
    const char *end = nullptr;
    const kd::Word w = kd::AlternativeAt(tem, tem + at, end);
    if (w.at >= 0) {
        PutWord(line, tem, static_cast<int16_t>(w.at));
        return;
    }
    line.Put(end == tem + w.start ? "the empty alternative at column "
                                  : "the alternative at column ");
    line.Number(at);
}

void PutModifier(Line &line, const char *tem, int16_t at) {
    KLV_Item_Str item{};
    int64_t digits = 0;
    const char *code = kd::ReadItem(tem + at, item, digits) - 1;
    const kd::Conversion *conv = kd::FindConversion(item.Code);
    const char *end = code + 1;
    while (*end == *code) ++end;
    ++end;  // the conversion letter of scanf
    line.Put(std::string_view(tem + at, static_cast<std::size_t>(end - (tem + at))));
    line.Put(" is ");
    if (conv != nullptr) line.Put(WhatReads(*conv));
    line.Put(" (");
    line.Put(std::string_view(tem + at, static_cast<std::size_t>(code + 1 - (tem + at))));
    line.Put(end - code - 1 == 1 ? ") then the letter " : ") then the letters ");
    line.Put(std::string_view(code + 1, static_cast<std::size_t>(end - code - 1)));
    line.Put(": templates have no scanf length modifiers");
}

}  // namespace
}  // namespace klv::walk

using namespace klv::walk;

extern "C" {

int16_t KLVLintTem(const char *tem, KLV_Lint_Str *found, int16_t room) {
    namespace kd = klv::detail;
    if (tem == nullptr) return 0;
    std::array<kd::LintFinding, KLV_LINT_MAX> first{};
    const int16_t total = kd::LintTemplate(tem, first.data(), KLV_LINT_MAX);
    for (int16_t i = 0; found != nullptr && i < room && i < total && i < KLV_LINT_MAX; ++i) {
        const kd::LintFinding &f = first[static_cast<std::size_t>(i)];
        found[i] = {static_cast<char>(f.kind), f.column, f.other, f.length};
    }
    return total;
}

int16_t KLVLintText(const char *tem, const KLV_Lint_Str *found, char *text, int16_t size) {
    if (text == nullptr) return 0;
    Line line(text, size);
    if (tem == nullptr || found == nullptr) return line.Finish();
    switch (found->Kind) {
        case KLV_LINT_COLLISION:
            line.Put("keywords collide: ");
            PutForm(line, tem, found->TemCol, found->Length);
            line.Put(" means ");
            PutWord(line, tem, found->Other);
            line.Put(", never ");
            PutWord(line, tem, found->TemCol);
            break;
        case KLV_LINT_DEAD:
            line.Put("never taken: ");
            if (Begins(tem, found->Other)) {
                line.Put("all that ");
                PutAlternative(line, tem, found->TemCol);
                line.Put(" accepts is taken first by ");
                PutAlternative(line, tem, found->Other);
            } else {
                PutAlternative(line, tem, found->TemCol);
                line.Put(" comes after ");
                PutAlternative(line, tem, found->Other);
                line.Put(", which matches whatever the input");
            }
            break;
        case KLV_LINT_MODIFIER:
            PutModifier(line, tem, found->TemCol);
            break;
        default:
            break;
    }
    return line.Finish();
}

}  // extern "C"
