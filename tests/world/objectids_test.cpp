/*
 * Checks how CObjectIdMap hands out, takes back and counts 16-bit object ids. A table of set-up
 * steps shows which id Alloc gives next from a fresh, partly used, loaded, reset or full map, and
 * two longer runs follow a single map through frees and refills. An answer of 0 means that no id
 * is left, which is why id 0 itself stays reserved.
 */
#include <gtest/gtest.h>

#include <functional>

#include "world/core/objectids.h"

TEST(ObjectIds, HandOutTheLowestFreeIdFirst) {
    struct Case {
        const char* name;
        std::function<void(CObjectIdMap&)> setUp;
        WORD next;
    } cases[] = {
        {"fresh map", [](CObjectIdMap&) {}, 1},
        {"after 1..31",
         [](CObjectIdMap& ids) {
             for (int i = 1; i <= 31; ++i)
                 ids.Alloc();
         },
         32},
        {"40 freed among 1..100",
         [](CObjectIdMap& ids) {
             for (int i = 1; i <= 100; ++i)
                 ids.Alloc();
             ids.Free(40);
         },
         40},
        {"loaded ids are skipped",
         [](CObjectIdMap& ids) {
             ids.MarkUsed(1);
             ids.MarkUsed(2);
             ids.MarkUsed(4);
         },
         3},
        {"reset after use",
         [](CObjectIdMap& ids) {
             ids.Alloc();
             ids.MarkUsed(9);
             ids.Reset();
         },
         1},
        {"freeing 0 keeps it reserved", [](CObjectIdMap& ids) { ids.Free(0); }, 1},
        {"full map",
         [](CObjectIdMap& ids) {
             // The counter is an int because a WORD would wrap to 0 after 65535 and the loop would
             // never end. Id 0 needs no marking, being taken from the start.
             for (int i = 1; i < 65536; ++i)
                 ids.MarkUsed(static_cast<WORD>(i));
         },
         0},
        {"only the last id free",
         [](CObjectIdMap& ids) {
             for (int i = 1; i < 65535; ++i)
                 ids.MarkUsed(static_cast<WORD>(i));
         },
         65535},
    };
    for (const Case& c : cases) {
        CObjectIdMap ids;
        c.setUp(ids);
        EXPECT_EQ(ids.Alloc(), c.next) << c.name;
    }
}

TEST(ObjectIds, AFreedIdComesBackBeforeNewOnes) {
    CObjectIdMap ids;
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(ids.Alloc(), i);
    ids.Free(40);
    EXPECT_FALSE(ids.IsUsed(40));
    EXPECT_EQ(ids.Alloc(), 40);
    EXPECT_EQ(ids.Alloc(), 101);
    EXPECT_TRUE(ids.IsUsed(0));
    EXPECT_EQ(ids.StrayFrees(), 0);
    // A second free of an id, and a free of one never taken, are counted and change nothing.
    ids.Free(101);
    ids.Free(101);
    ids.Free(5000);
    ids.Free(0);
    // The strays are the second free of 101 and the free of 5000; freeing 0 is not counted.
    EXPECT_EQ(ids.StrayFrees(), 2);
    // Ids 0 to 100 are taken and 101 is free again, so 101 ids are in use and 65435 remain.
    EXPECT_EQ(ids.FreeCount(), 65536 - 101);
    ids.Reset();
    EXPECT_EQ(ids.StrayFrees(), 0);
}

TEST(ObjectIds, AFullMapGivesZeroUntilAnIdIsFreed) {
    CObjectIdMap ids;
    for (int i = 1; i < 65536; ++i)
        ASSERT_EQ(ids.Alloc(), i);
    EXPECT_EQ(ids.Alloc(), 0);
    EXPECT_EQ(ids.Alloc(), 0);
    ids.Free(40000);
    EXPECT_EQ(ids.Alloc(), 40000);
}
