// The item reader: what each template item decodes to and how far it
// moves the template position.
#include <gtest/gtest.h>

#include <string>

#include "klvlib.h"

namespace {

TEST(TemItem, DecodesEachForm) {
    struct Case {
        const char *tem;
        char kind, code;
        int16_t count;  // -1: not set by the reader
        int length;
    } const cases[] = {
        {"%8N", '%', 'N', 8, 3},
        {"%N", '%', 'N', 1, 2},
        {"%12.3T", '%', 'T', 12, 6},
        {"%.5D", '%', 'D', 1, 4},
        {"%5.D", '%', 'D', 5, 4},
        {"{3*", '{', '*', 3, 3},
        {"{#", '{', '#', 1, 2},
        {"{ x", '{', ' ', 1, 2},
        {"[", '{', '*', 1, 1},
        {"[3", '{', '*', 1, 1},
        {"]", '}', ']', -1, 1},
        {"}", '}', '}', -1, 1},
        {"|", '|', '|', -1, 1},
        {" ", ' ', ' ', -1, 1},
        {"\t", '\t', '\t', -1, 1},
        {"%-2D", '%', '-', 1, 2},
        {"{0*", '{', '*', 0, 3},
        {"%%", '%', '%', 1, 2},
        {"x", 'x', 'x', -1, 1},
        {"%70000C", '%', 'C', 4464, 7},
        // A template that ends inside an item: the code is the NUL, which
        // is not stepped over.
        {"%", '%', '\0', 1, 1},
        {"{12", '{', '\0', 12, 3},
        {"%3.", '%', '\0', 3, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tem);
        const char *pos = c.tem;
        KLV_Item_Str item{'?', '?', -1};
        KLVTemItem(&pos, &item);
        EXPECT_EQ(item.Kind, c.kind);
        EXPECT_EQ(item.Code, c.code);
        EXPECT_EQ(item.Count, c.count);
        EXPECT_EQ(pos - c.tem, c.length);
    }
}

TEST(TemItem, EndOfTemplateStaysPut) {
    const char *tem = "A";
    const char *pos = tem;
    KLV_Item_Str item{};
    KLVTemItem(&pos, &item);
    for (int i = 0; i < 2; ++i) {
        KLVTemItem(&pos, &item);
        EXPECT_EQ(item.Kind, '\0');
        EXPECT_EQ(item.Code, '\0');
        EXPECT_EQ(pos, tem + 1);
    }
}

TEST(TemItem, LongDigitRunIsSteppedOverWhole) {
    // More digits than a 16-bit count can tell: the position still moves
    // past every one of them.
    std::string tem = "%" + std::string(40000, '7') + "N";
    const char *pos = tem.c_str();
    KLV_Item_Str item{};
    KLVTemItem(&pos, &item);
    EXPECT_EQ(item.Code, 'N');
    EXPECT_EQ(pos, tem.c_str() + tem.size());
}

}  // namespace
