// template/explain.cpp - why a match failed: KLVExplain walks the template
// again, recording what was tried at the furthest column, and
// KLVExplainText says it in one line.
//
// Nothing here runs while a template matches: only a caller who asks, after
// a match failed, walks it once more with the record of a walk that
// explains.  The walk is the text walker's (the reference of every engine),
// so the column is the one every engine reports.
#include "template/explain.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "klv/detail/program.hpp"
#include "template/describe.h"
#include "template/walk.h"
#include "template/walker.h"

namespace klv::walk {

namespace kd = klv::detail;

namespace {

// One thing is the same as another: a keyword by where it stands, a
// literal by its character, a conversion by its code and count.
bool Same(const KLV_Expect_Str &a, const KLV_Expect_Str &b) {
    if (a.Kind != b.Kind) return false;
    switch (a.Kind) {
        case KLV_EXP_KEYWORD:
            return a.TemCol == b.TemCol;
        case KLV_EXP_LITERAL:
            return a.Code == b.Code;
        case KLV_EXP_VALUE:
        case KLV_EXP_RANGE:
        case KLV_EXP_SHORTER:
            return kd::ConversionRow(a.Code) == kd::ConversionRow(b.Code) && a.Count == b.Count;
        default:
            return true;
    }
}

// A character that is a literal item by itself, not a blank.
bool Letter(char c) { return c != ' ' && klv::IsPlainItem(c); }

// The item at p opens an abbreviation group ("{/", with or without a count).
bool OpensAbbreviation(const char *p) {
    if (*p != '{') return false;
    KLV_Item_Str item{};
    int64_t digits = 0;
    kd::ReadItem(p, item, digits);
    return item.Kind == '{' && kd::GroupOf(item.Code) == kd::Group::Abbreviation;
}

// The "{/" that the run of letters holding `lit` leads to, or null.
const char *OpenerAfter(const char *lit) {
    const char *p = lit;
    while (Letter(*p)) ++p;
    return OpensAbbreviation(p) ? p : nullptr;
}

// The first letter of the keyword whose abbreviation group opens at
// `opener`: the run of letters before it, no further back than the
// template's start; a run that follows a "%" begins with the count and
// code of a conversion, and one that follows a "{" with the count and
// kind of a group ("{+E{/RRORS}"), which belong to no keyword.
const char *KeywordStart(const char *tem, const char *opener) {
    const char *p = opener;
    while (p > tem && Letter(p[-1])) --p;
    if (p > tem && (p[-1] == '%' || p[-1] == '{')) {
        while (p < opener && (klv::IsDigit(*p) || *p == '.')) ++p;
        if (p < opener) ++p;  // the code, the kind
    }
    return p;
}

int16_t TemCol(const Walk &w, const char *at) { return static_cast<int16_t>(at - w.tem); }

}  // namespace

void Expectations::Note(int32_t column, const KLV_Expect_Str &e) {
    if (column < column_) return;
    if (column > column_) {
        column_ = column;
        count_ = 0;
    }
    const auto kept = std::min<int16_t>(count_, KLV_EXPECT_MAX);
    for (int16_t i = 0; i < kept; ++i)
        if (Same(things_[static_cast<std::size_t>(i)], e)) return;
    if (count_ < KLV_EXPECT_MAX) things_[static_cast<std::size_t>(count_)] = e;
    if (count_ < INT16_MAX) ++count_;
}

void Expectations::Sort() {
    const auto kept = std::min<int16_t>(count_, KLV_EXPECT_MAX);
    std::stable_sort(
        things_.begin(), things_.begin() + kept,
        [](const KLV_Expect_Str &a, const KLV_Expect_Str &b) { return a.TemCol < b.TemCol; });
}

void ExpectPlain(Walk &w, const char *at, char c, const char *in) {
    const auto column = static_cast<int32_t>(in - w.origin);
    KLV_Expect_Str e{KLV_EXP_LITERAL, c, 0, TemCol(w, at), 0, 0};
    if (c == '\0') {
        e.Kind = KLV_EXP_END;
    } else if (c == ' ') {
        e.Kind = KLV_EXP_BLANK;
    } else if (const char *opener = w.keyword != nullptr ? w.keyword : OpenerAfter(at)) {
        const char *start = KeywordStart(w.tem, opener);
        e = {KLV_EXP_KEYWORD, *start, 0, TemCol(w, start), static_cast<int16_t>(opener - start), 0};
    }
    w.expect->Note(column, e);
}

void ExpectValue(Walk &w, const char *at, const KLV_Item_Str &item, kd::Refusal why,
                 const char *in) {
    char kind = KLV_EXP_VALUE;
    if (why == kd::Refusal::range) kind = KLV_EXP_RANGE;
    if (why == kd::Refusal::truncated) kind = KLV_EXP_SHORTER;
    w.expect->Note(static_cast<int32_t>(in - w.origin),
                   {kind, item.Code, item.Count, TemCol(w, at), 0, 0});
}

void PutThing(Line &line, const char *tem, const KLV_Expect_Str &e) {
    const kd::Conversion *conv = kd::FindConversion(e.Code);
    switch (e.Kind) {
        case KLV_EXP_LITERAL:
            line.Put(e.Code == '"' ? '\'' : '"');
            line.Put(e.Code);
            line.Put(e.Code == '"' ? '\'' : '"');
            return;
        case KLV_EXP_KEYWORD:
            PutKeyword(line, tem, tem + e.TemCol, e.Least);
            return;
        case KLV_EXP_BLANK:
            line.Put("a blank");
            return;
        case KLV_EXP_END:
            line.Put("the end of the input");
            return;
        case KLV_EXP_WORK:
            line.Put("the match broke the work limit");
            return;
        default:
            break;
    }
    if (conv == nullptr) return;
    if (e.Kind == KLV_EXP_VALUE) {
        line.Put(WhatReads(*conv));
    } else if (e.Kind == KLV_EXP_RANGE) {
        if (conv->action == kd::Action::Float) {
            line.Put("a number within a float's range");
        } else {
            const kd::Range r = kd::BoundsOf(*conv);
            line.Put("a number from ");
            line.Number(r.low);
            line.Put(" to ");
            line.Number(r.high);
        }
    } else {
        line.Put(WhatReads(*conv));
        line.Put(" of at most ");
        line.Number(kd::TextRoom(*conv, e.Count));
        line.Put(" characters");
    }
    line.Put(" (");
    PutConversion(line, *conv, e.Code, e.Count);
    line.Put(')');
}

Explained WalkRecording(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                        const char *in, Expectations *expect, Trace *trace) {
    Explained e;
    if (tem == nullptr || in == nullptr) return e;
    const int16_t size = klv::TextSize(tem);
    if (size < 0 || size > bufsize || (size > 0 && valbuf == nullptr)) return e;
    klv::detail::Refusals refusals;
    Walk w(in, (options & KLV_CHECKED) != 0 ? &refusals : nullptr);
    w.expect = expect;
    w.trace = trace;
    w.tem = tem;
    KLV_Scan_Str s{tem,  static_cast<unsigned char *>(valbuf),
                   0,    0,
                   '\0', static_cast<unsigned char>((options & KLV_EXACT) != 0 ? KLV_EXACT : 0)};
    e.result = trace != nullptr ? ScanTemTraced(w, &s, in) : ScanTem(w, &s, in);
    if (w.stop) {
        e.refused = w.work >= 0;  // a layout limit broken on this input
        e.work = !e.refused;
        return e;
    }
    e.refused = false;
    e.column = s.MaxCol;
    e.refusal = w.refusals != nullptr && refusals.Report(e.result, s.MaxCol) != e.result;
    return e;
}

int16_t Expectations::Give(KLV_Expect_Str *exp, int16_t room) {
    Sort();
    const auto n = std::min<int16_t>(count_, KLV_EXPECT_MAX);
    for (int16_t i = 0; exp != nullptr && i < n && i < room; ++i)
        exp[i] = things_[static_cast<std::size_t>(i)];
    return n;
}

}  // namespace klv::walk

using namespace klv::walk;

extern "C" {

int16_t KLVExplain(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                   KLV_Expect_Str *exp, int16_t room, int16_t *col, const char *in) {
    int16_t column = 0;
    if (col == nullptr) col = &column;
    *col = 0;
    Expectations expect;
    const Explained e = WalkExplaining(tem, options, valbuf, bufsize, in, expect);
    if (e.refused) return -1;
    if (e.work) {
        if (exp != nullptr && room > 0) exp[0] = {KLV_EXP_WORK, 0, 0, 0, 0, 0};
        return 1;
    }
    // A checked match that stopped short of a value it refused failed there.
    if (e.result != -1 && !e.refusal) {
        *col = -1;
        return 0;
    }
    *col = e.column;
    return expect.Column() == e.column ? expect.Give(exp, room) : 0;
}

int16_t KLVExplainText(const char *tem, const KLV_Expect_Str *exp, int16_t n, char *text,
                       int16_t size) {
    if (text == nullptr) return 0;
    Line line(text, size);
    if (n > 0 && exp != nullptr && exp[0].Kind == KLV_EXP_WORK) {
        PutThing(line, tem, exp[0]);
        return line.Finish();
    }
    line.Put("expected ");
    if (n <= 0 || exp == nullptr) line.Put("something else");
    for (int16_t i = 0; i < n && exp != nullptr; ++i) {
        if (i > 0) line.Put(i + 1 == n ? " or " : ", ");
        if (tem == nullptr && exp[i].Kind == KLV_EXP_KEYWORD)
            line.Put("a keyword");
        else
            PutThing(line, tem, exp[i]);
    }
    return line.Finish();
}

int16_t KLVExplainMean(const char *tem, const KLV_Expect_Str *exp, int16_t n, int16_t col,
                       const char *in) {
    if (tem == nullptr || exp == nullptr || in == nullptr || col < 0) return -1;
    if (std::strlen(in) < static_cast<std::size_t>(col)) return -1;
    int16_t best = -1;
    int nearest = 3;
    for (int16_t i = 0; i < n; ++i) {
        const KLV_Expect_Str &e = exp[i];
        if (e.Kind != KLV_EXP_KEYWORD) continue;
        const klv::detail::Letters l = KeywordLetters(tem, e.TemCol, e.Least);
        if (l.cut) continue;
        const int32_t start = col - TypedOf(l, in, col, false);
        int32_t end = start;
        while (klv::detail::IsLetter(in[end]) && end - start <= klv::detail::kWordLetters) ++end;
        const int d = Nearness({in + start, static_cast<std::size_t>(end - start)},
                               {l.text.data(), static_cast<std::size_t>(l.length)});
        if (d > 0 && d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

}  // extern "C"
