/*
 * Checks that handles are non-zero and distinct, that a removed one finds nothing and can't be
 * removed again, and that adding the same object again gives a new handle.
 */
#include "platform/com/handle_table.h"

#include <gtest/gtest.h>

TEST(HandleTable, HandlesNameTheirObjectUntilRemovedAndAreNeverReused)
{
    com::HandleTable table;
    int a = 1, b = 2;
    int32_t ha = table.add(&a);
    int32_t hb = table.add(&b);
    EXPECT_NE(ha, 0);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(table.lookupAs<int>(ha), &a);
    EXPECT_TRUE(table.remove(ha));
    EXPECT_EQ(table.lookup(ha), nullptr);
    EXPECT_FALSE(table.remove(ha));
    EXPECT_NE(table.add(&a), ha);
    EXPECT_EQ(table.lookup(0), nullptr);
}
