// Yes/no answers.
#include <gtest/gtest.h>

#include "klvlib.h"

namespace {

// The result counts the leading letters that agree with YES or NO in either case, or is -1 when
// not even the first one does: "YEX" gives 2, "YS" gives 1, and a leading blank gives -1.
TEST(ScanAns, Answers) {
    constexpr int kUntouched = 0x5A;
    struct Case {
        const char *in;
        int16_t result;
        int answer;
    } const cases[] = {
        {"YES", 3, 1},
        {"yEs", 3, 1},
        {"ye", 2, 1},
        {"Y", 1, 1},
        {"YS", 1, 1},
        {"YESTERDAY", 3, 1},
        {"YEX", 2, 1},
        {"no", 2, 0},
        {"N", 1, 0},
        {"NONE", 2, 0},
        {"Nay", 1, 0},
        {"maybe", -1, kUntouched},
        {" yes", -1, kUntouched},
        {"", -1, kUntouched},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        // The first byte shows that a refused text leaves the answer as it was, the second that an
        // accepted one writes a single byte.
        unsigned char answer[2] = {kUntouched, kUntouched};
        EXPECT_EQ(KLVScanAns(answer, c.in), c.result);
        EXPECT_EQ(answer[0], c.answer);
        EXPECT_EQ(answer[1], kUntouched);
    }
}

}  // namespace
