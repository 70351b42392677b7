// The public header's records: byte formats with fixed layouts.
#include <gtest/gtest.h>

#include <cstddef>

#include "klvlib.h"

extern "C" int klv_c_header_path_size(void);

TEST(Header, RecordsHaveTheSameLayoutInCAndCxx) {
    EXPECT_EQ(klv_c_header_path_size(), 86);
    EXPECT_EQ(sizeof(KLV_Item_Str), 4u);
    EXPECT_EQ(offsetof(KLV_FileDet_Str, Default) % 2, 0u);
}
