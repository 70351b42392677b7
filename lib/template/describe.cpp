// template/describe.cpp - the words of the one-line reports: a bounded
// line, a keyword's letters, what a conversion reads.
#include "template/describe.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "klv/detail/lint.hpp"

namespace klv::walk {

namespace kd = klv::detail;

void Line::Put(char c) {
    if (n_ + 1 < size_)
        text_[n_++] = c;
    else
        cut_ = true;
}

void Line::Put(std::string_view s) {
    for (const char c : s) Put(c);
}

void Line::Number(long long v) {
    char digits[24];
    const int len = std::snprintf(digits, sizeof digits, "%lld", v);
    Put(std::string_view(digits, static_cast<std::size_t>(len)));
}

void Line::Pad(int16_t column) {
    while (n_ < column && !cut_) Put(' ');
}

int16_t Line::Finish() {
    if (size_ == 0) return 0;
    if (cut_)
        for (int16_t i = std::max<int16_t>(0, static_cast<int16_t>(n_ - 3)); i < n_; ++i)
            text_[i] = '.';
    text_[n_] = '\0';
    return n_;
}

void PutKeyword(Line &line, const char *tem, const char *start, int16_t least) {
    kd::Word w;
    w.at = static_cast<int32_t>(start - tem);
    w.head = least;
    w.opener = w.at + least;
    const kd::Letters l = kd::LettersOf(tem, w, false);
    line.Put(std::string_view(l.text.data(), static_cast<std::size_t>(l.length)));
    if (l.cut) line.Put("...");
    if (least > 0 && (l.cut || l.length > least)) {
        line.Put(" (at least ");
        line.Put(std::string_view(
            start, static_cast<std::size_t>(std::min<int16_t>(least, kd::kWordLetters))));
        line.Put(')');
    }
}

std::string_view WhatReads(const kd::Conversion &conv) {
    switch (conv.action) {
        case kd::Action::Answer:
            return "yes or no";
        case kd::Action::Chars:
            return "characters";
        case kd::Action::Number:
        case kd::Action::Long:
            if (conv.base == 16) return "a hexadecimal number";
            if (conv.base == 8) return "an octal number";
            return conv.base < 0 ? "a number, signed or not" : "a number";
        case kd::Action::Float:
            return "a floating-point number";
        case kd::Action::Name:
            return "a name";
        case kd::Action::Quote:
            return "a quoted string";
        case kd::Action::Str:
            return "the rest of the input";
        case kd::Action::Token:
            return "a token";
        case kd::Action::Path:
            return "a file specification";
        default:
            return "nothing";
    }
}

void PutConversion(Line &line, const kd::Conversion &conv, char code, int16_t count) {
    line.Put('%');
    if (conv.size == kd::kWidth) line.Number(count);
    line.Put(code);
}

kd::Letters KeywordLetters(const char *tem, int32_t at, int16_t least) {
    kd::Word w;
    w.at = at;
    w.head = least;
    w.opener = at + least;
    return kd::LettersOf(tem, w, false);
}

namespace {
char Fold(char c, bool exact) { return exact ? c : kd::Fold(c); }
}  // namespace

int16_t TypedOf(const kd::Letters &l, const char *in, int32_t end, bool exact) {
    for (int32_t k = l.length < end ? l.length : end; k > 0; --k) {
        bool same = true;
        for (int32_t i = 0; i < k && same; ++i)
            same = Fold(in[end - k + i], exact) == Fold(l.text[static_cast<std::size_t>(i)], exact);
        if (same) return static_cast<int16_t>(k);
    }
    return 0;
}

int Nearness(std::string_view word, std::string_view kw) {
    constexpr std::size_t kMost = kd::kWordLetters;
    constexpr int kFar = 3;  // any distance beyond 2
    if (word.size() > kMost || kw.size() > kMost) return -1;
    // The optimal string alignment distance, three rows of a table at a
    // time: d[i][j] between word[0, i) and kw[0, j).
    std::array<std::array<int, kMost + 1>, 3> d{};
    const std::size_t m = word.size();
    const std::size_t n = kw.size();
    for (std::size_t j = 0; j <= n; ++j) d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= m; ++i) {
        auto &row = d[i % 3];
        const auto &up = d[(i - 1) % 3];
        const auto &up2 = d[(i + 1) % 3];  // row i - 2
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= n; ++j) {
            const bool same = kd::Fold(word[i - 1]) == kd::Fold(kw[j - 1]);
            int best = std::min({up[j] + 1, row[j - 1] + 1, up[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && kd::Fold(word[i - 1]) == kd::Fold(kw[j - 2]) &&
                kd::Fold(word[i - 2]) == kd::Fold(kw[j - 1]))
                best = std::min(best, up2[j - 2] + 1);
            row[j] = std::min(best, kFar);
        }
    }
    const int distance = d[m % 3][n];
    const auto longer = static_cast<int>(std::max(m, n));
    if (distance == 0 || distance > 2 || 2 * distance >= longer) return -1;
    return distance;
}

}  // namespace klv::walk
