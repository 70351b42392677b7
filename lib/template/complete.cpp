// template/complete.cpp - what may come next: KLVComplete walks a template
// on a partial input as KLVExplain does and keeps what was tried at the
// input's end; KLVCompleteText gives the characters a thing adds there.
#include <cstring>

#include "klv/detail/lint.hpp"
#include "template/describe.h"
#include "template/explain.h"

namespace kd = klv::detail;

using namespace klv::walk;

extern "C" {

int16_t KLVComplete(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                    KLV_Expect_Str *next, int16_t room, const char *in) {
    Expectations expect;
    const Explained e = WalkExplaining(tem, options, valbuf, bufsize, in, expect);
    if (e.refused || e.work) return -1;
    const auto end = static_cast<int32_t>(std::strlen(in));
    // Something before the end could not be read, or was refused: nothing
    // continues it.
    if ((e.result == -1 || e.refusal) && e.column < end) return -1;
    if (expect.Column() != end) return 0;
    std::array<KLV_Expect_Str, KLV_EXPECT_MAX> things{};
    const int16_t n = expect.Give(things.data(), KLV_EXPECT_MAX);
    const bool exact = (options & KLV_EXACT) != 0;
    for (int16_t i = 0; i < n; ++i) {
        KLV_Expect_Str &t = things[static_cast<std::size_t>(i)];
        if (t.Kind == KLV_EXP_KEYWORD)
            t.Typed = TypedOf(KeywordLetters(tem, t.TemCol, t.Least), in, end, exact);
        if (next != nullptr && i < room) next[i] = t;
    }
    return n;
}

int16_t KLVCompleteText(const char *tem, const KLV_Expect_Str *next, char *text, int16_t size) {
    if (text == nullptr || size <= 0) return -1;
    text[0] = '\0';
    if (tem == nullptr || next == nullptr) return -1;
    int16_t n = 0;
    const auto put = [&](char c) {
        if (n + 1 >= size) return false;
        text[n++] = c;
        return true;
    };
    switch (next->Kind) {
        case KLV_EXP_LITERAL:
            if (!put(next->Code)) return -1;
            break;
        case KLV_EXP_BLANK:
            if (!put(' ')) return -1;
            break;
        case KLV_EXP_KEYWORD: {
            const kd::Letters l = KeywordLetters(tem, next->TemCol, next->Least);
            if (l.cut) return -1;
            for (int32_t i = next->Typed; i < l.length; ++i)
                if (!put(l.text[static_cast<std::size_t>(i)])) {
                    text[0] = '\0';
                    return -1;
                }
            break;
        }
        default:
            break;  // a value, the end: nothing that can be written for them
    }
    text[n] = '\0';
    return n;
}

}  // extern "C"
