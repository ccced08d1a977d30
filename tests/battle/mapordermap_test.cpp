// The map-order container: the walk order of the bucket rule, look-ups, replacement in place,
// removal during a walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "battle/mapordermap.h"

namespace {

// The order the rule gives: buckets 0 to 16, newest first in each.
std::vector<WORD> RuleOrder(const std::vector<WORD>& insertedInOrder) {
    std::vector<WORD> order;
    // A plain model of the walk that shares no code with the container: one pass over the
    // insertions for each bucket, read backwards for newest first. Id 272 gives 272 >> 4 = 17 and
    // 17 % 17 = 0, so it falls in bucket 0 beside id 1.
    for (size_t b = 0; b < 17; ++b)
        for (auto it = insertedInOrder.rbegin(); it != insertedInOrder.rend(); ++it)
            if ((*it >> 4) % 17 == b)
                order.push_back(*it);
    return order;
}

TEST(MapOrderMap, WalksBucketByBucketNewestFirst) {
    CMapOrderMap<int> map;
    for (WORD id : {1, 16, 17, 272})
        map.Set(id, id * 10);
    // 1 and 272 share bucket 0, 16 and 17 bucket 1.
    EXPECT_EQ(map.Keys(), (std::vector<WORD>{272, 1, 17, 16}));
    std::vector<int> values;
    map.ForEach([&](WORD, int& v) { values.push_back(v); });
    EXPECT_EQ(values, (std::vector<int>{2720, 10, 170, 160}));
}

TEST(MapOrderMap, RandomIdsFollowTheRule) {
    // The fixed seed makes a failure repeat with the same ids.
    std::mt19937 random(52);
    std::uniform_int_distribution<int> id(0, 65535);
    CMapOrderMap<WORD> map;
    std::vector<WORD> inserted;
    // Ids already present are skipped, because setting them again would keep their old place while
    // the list would count them as newest. With 400 ids in 17 buckets, each bucket holds about 23
    // on average.
    while (inserted.size() < 400) {
        const WORD key = static_cast<WORD>(id(random));
        if (map.Contains(key))
            continue;
        map.Set(key, key);
        inserted.push_back(key);
    }
    EXPECT_EQ(map.Keys(), RuleOrder(inserted));

    // Every third one leaves; half of those come back, newest again.
    std::vector<WORD> kept;
    std::vector<WORD> back;
    for (size_t i = 0; i < inserted.size(); ++i) {
        // Indices 0, 3, 6 and so on leave, 134 of the 400. The even ones among them, 67, come
        // back, so 333 remain.
        if (i % 3 != 0) {
            kept.push_back(inserted[i]);
            continue;
        }
        ASSERT_TRUE(map.Remove(inserted[i]));
        if (i % 2 == 0)
            back.push_back(inserted[i]);
    }
    // The returning ids are set only after the removals are done and are appended to kept in the
    // same order, which makes them the newest for RuleOrder.
    for (WORD key : back) {
        map.Set(key, key);
        kept.push_back(key);
    }
    EXPECT_EQ(map.Size(), kept.size());
    EXPECT_EQ(map.Keys(), RuleOrder(kept));
    for (WORD key : kept)
        ASSERT_NE(map.Find(key), nullptr);
}

TEST(MapOrderMap, LooksUpReplacesInPlaceAndTakesOut) {
    // A value type that cannot be copied makes the container move values in, on replacement and
    // out again.
    CMapOrderMap<std::unique_ptr<int>> map;
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.Find(0), nullptr);
    EXPECT_FALSE(map.Take(5).has_value());
    map.Set(0, std::make_unique<int>(1));
    map.Set(65535, std::make_unique<int>(2));
    map.Set(272, std::make_unique<int>(3));
    ASSERT_NE(map.Find(65535), nullptr);
    EXPECT_EQ(**map.Find(65535), 2);
    // A key already there keeps its place in the walk.
    map.Set(0, std::make_unique<int>(4));
    // 0 and 272 share bucket 0 and 65535 is in bucket 15 (4095 % 17). Had the replacement counted
    // as a new insertion, 0 would come before 272.
    EXPECT_EQ(map.Keys(), (std::vector<WORD>{272, 0, 65535}));
    EXPECT_EQ(**map.Find(0), 4);
    // Take hands ownership to the caller and removes the entry; an absent key gives an empty
    // optional, as with 5 above.
    std::optional<std::unique_ptr<int>> taken = map.Take(272);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(**taken, 3);
    EXPECT_FALSE(map.Contains(272));
    EXPECT_EQ(map.Size(), 2u);
    WORD key = 0;
    const std::unique_ptr<int>* found =
        map.FindFirst([](WORD, const std::unique_ptr<int>& v) { return *v == 2; }, &key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(key, 65535);
    EXPECT_EQ(map.FindFirst([](WORD, const std::unique_ptr<int>&) { return false; }), nullptr);
    map.Clear();
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.Find(0), nullptr);
    EXPECT_TRUE(map.Keys().empty());
}

TEST(MapOrderMap, AWalkMayRemoveTheEntryItVisits) {
    CMapOrderMap<int> map;
    for (WORD id = 0; id < 100; ++id)
        map.Set(id, id);
    std::vector<WORD> visited;
    map.ForEach([&](WORD key, int&) {
        // The key is noted before the removal, so the count of 100 shows that no neighbour in a
        // bucket was skipped. Ids 0 to 99 fill only seven buckets, so removed entries have
        // neighbours in the same chain.
        visited.push_back(key);
        if (key % 2 == 0)
            map.Remove(key);
    });
    EXPECT_EQ(visited.size(), 100u);
    EXPECT_EQ(map.Size(), 50u);
    for (WORD key : map.Keys())
        EXPECT_EQ(key % 2, 1);
    // Freed nodes are used again.
    for (WORD id = 200; id < 250; ++id)
        map.Set(id, id);
    // The 50 odd ids left by the walk plus the 50 new ones.
    EXPECT_EQ(map.Size(), 100u);
}

} // namespace
