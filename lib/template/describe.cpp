// template/describe.cpp - the words of the one-line reports: a bounded
// line, a keyword's letters, what a conversion reads.
#include "template/describe.h"

#include <algorithm>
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
        line.Put(std::string_view(start, static_cast<std::size_t>(std::min<int16_t>(least, kd::kWordLetters))));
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

}  // namespace klv::walk
