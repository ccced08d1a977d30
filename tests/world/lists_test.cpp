/*
 * Exercises the owning list, the reference list, their slot storage and the references that turn
 * null when their object dies. Test elements write their numbers to a log as they are destroyed,
 * so a test can tell an unlinked element from a deleted one and see the order of deletions. The
 * log must outlive the elements that write to it, which decides the order of several declarations.
 * Much of the checking is about changing a list while an iterator stands in it: what the walk
 * still returns, and what the list holds afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "world/core/lists.h"
#include "world/core/ref.h"

namespace {

// Counts its deletions in a log the test owns.
struct Item : Referable {
    // A null log is allowed and makes the destructor silent, for elements whose end a test does
    // not follow.
    Item(int n, std::vector<int>* deaths) : number(n), log(deaths) {}
    ~Item() {
        if (log)
            log->push_back(number);
    }
    int number;
    std::vector<int>* log;
};

// Walks the list from first to last with an iterator of its own, so what it returns is what a walk
// sees, with holes left out. It serves owning and reference lists alike.
template <class List>
std::vector<int> Numbers(List& list) {
    std::vector<int> out;
    typename List::Iter it;
    for (Item* i = it.First(list); i; i = it.Next())
        out.push_back(i->number);
    return out;
}

// A list of elements numbered 1 to n, with the log of their deletions. The log is declared before
// the list and so is destroyed after it.
struct Owned {
    std::vector<int> deaths;
    OwnerList<Item> list;
    std::vector<Item*> items;
    // Element n sits at items[n - 1]. These are plain pointers that stay in the vector after a
    // removal, so one whose element was deleted must not be followed.
    explicit Owned(int n) {
        for (int i = 1; i <= n; ++i)
            items.push_back(list.Add(std::make_unique<Item>(i, &deaths)));
    }
    ~Owned() { list.Clear(); }
};

} // namespace

TEST(Refs, ReadNullOnceTheObjectIsGone) {
    auto item = std::make_unique<Item>(1, nullptr);
    Ref<Item> a(item.get());
    Ref<Item> b = a;
    Ref<Item> moved = std::move(b);
    EXPECT_EQ(a.Get(), item.get());
    EXPECT_EQ(moved.Get(), item.get());
    // Moving from a reference empties it, although the item is still alive here.
    EXPECT_FALSE(b);
    item.reset();
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(moved.Get(), nullptr);
    // A copy is another object with references of its own.
    Item original(2, nullptr);
    // The copy gets a reference of its own in an inner block, so that it dies first. Its end must
    // clear toCopy and leave toOriginal alone.
    Ref<Item> toOriginal(&original);
    Ref<Item> toCopy;
    {
        Item copy(original);
        toCopy = &copy;
        EXPECT_EQ(toCopy.Get(), &copy);
    }
    EXPECT_EQ(toCopy.Get(), nullptr);
    EXPECT_EQ(toOriginal.Get(), &original);
}

// Takes one element out at a chosen point of a walk. With removeWhenAt 2 and removeNumber 3, the
// walk returns 1 and 2, deletes 3 and goes on to 4. An element already returned stays in walked
// even if it is deleted later.
TEST(WorldLists, AWalkSurvivesRemovalDuringIt) {
    struct Case {
        const char* name;
        int removeWhenAt; // when the walk returns this element ...
        int removeNumber; // ... this one is taken out (deleted)
        std::vector<int> walked;
        std::vector<int> after;
    } cases[] = {
        {"the current element", 2, 2, {1, 2, 3, 4}, {1, 3, 4}},
        {"the next element", 2, 3, {1, 2, 4}, {1, 2, 4}},
        {"an earlier element", 3, 1, {1, 2, 3, 4}, {2, 3, 4}},
        {"the last element while at it", 4, 4, {1, 2, 3, 4}, {1, 2, 3}},
        {"the head while at it", 1, 1, {1, 2, 3, 4}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        Owned o(4);
        std::vector<int> walked;
        OwnerList<Item>::Iter it;
        for (Item* i = it.First(o.list); i; i = it.Next()) {
            walked.push_back(i->number);
            // Holes stay while the walk is on: the slot before the next one is this element's.
            EXPECT_EQ(o.list.SlotAt(it.NextSlot() - 1), i) << c.name;
            // The removal may delete i itself, so it comes last in the loop body and nothing reads
            // i after it.
            if (i->number == c.removeWhenAt) {
                EXPECT_TRUE(o.list.RemoveAndDelete(o.items[c.removeNumber - 1])) << c.name;
            }
        }
        EXPECT_EQ(walked, c.walked) << c.name;
        EXPECT_EQ(Numbers(o.list), c.after) << c.name;
        EXPECT_EQ(o.list.Count(), static_cast<int>(c.after.size())) << c.name;
        // One entry in the log shows that the removal deleted the element, and did so once.
        EXPECT_EQ(o.deaths, std::vector<int>{c.removeNumber}) << c.name;
    }
}

TEST(WorldLists, NestedWalksAndAppendsKeepTheirPlaces) {
    Owned o(3);
    std::vector<std::string> seen;
    OwnerList<Item>::Iter outer;
    for (Item* i = outer.First(o.list); i; i = outer.Next()) {
        OwnerList<Item>::Iter inner;
        for (Item* j = inner.First(o.list); j; j = inner.Next()) {
            // Deletes 2 while the outer walk stands at 1 and the inner one at 2. Here j is gone
            // but i is not, so i can still be read below.
            if (i->number == 1 && j->number == 2)
                o.list.RemoveAndDelete(j); // inside both walks
        }
        if (i->number == 3)
            o.list.Add(std::make_unique<Item>(9, &o.deaths));
        seen.push_back(std::to_string(i->number));
    }
    // The outer walk skips the deleted 2 and reaches the 9 appended while it stood at 3, then the
    // last element.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "3", "9"}));
    EXPECT_EQ(Numbers(o.list), (std::vector<int>{1, 3, 9}));
}

TEST(WorldLists, EmptyListsAndEndsGiveNull) {
    OwnerList<Item> list;
    OwnerList<Item>::Iter it;
    EXPECT_EQ(it.First(list), nullptr);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(list.Head(), nullptr);
    Owned o(2);
    EXPECT_EQ(o.list.NextAfter(o.items[0]), o.items[1]);
    EXPECT_EQ(o.list.NextAfter(o.items[1]), nullptr);
    Item stranger(5, nullptr);
    // An element the list does not hold has no successor there, and the answer is null as it is at
    // the end.
    EXPECT_EQ(o.list.NextAfter(&stranger), nullptr);
    // An abandoned walk lets the list close its holes.
    {
        OwnerList<Item>::Iter half;
        half.First(o.list);
        o.list.RemoveAndDelete(o.items[0]);
    }
    EXPECT_EQ(o.list.Head(), o.items[1]);
    EXPECT_EQ(Numbers(o.list), std::vector<int>{2});
}

TEST(WorldLists, AnOwningListDeletesOnlyWhatItOwns) {
    Owned a(2);
    // Declared after a, so destroyed before it: the element handed over from a still logs to
    // a.deaths when b's list deletes it.
    Owned b(1);
    // An element of another list is neither unlinked there nor deleted.
    EXPECT_FALSE(a.list.RemoveAndDelete(b.items[0]));
    EXPECT_EQ(Numbers(b.list), std::vector<int>{1});
    EXPECT_TRUE(b.deaths.empty());
    // Handing an element on moves it without deleting it.
    b.list.Add(a.list.Take(a.items[0]));
    EXPECT_EQ(Numbers(a.list), std::vector<int>{2});
    EXPECT_EQ(Numbers(b.list), (std::vector<int>{1, 1}));
    EXPECT_TRUE(a.deaths.empty());
    // The pointer is still good because b's list owns the element now, but a's list no longer has
    // it to give.
    EXPECT_EQ(a.list.Take(a.items[0]), nullptr);
    // Clear deletes each element once and leaves the list empty.
    Owned c(3);
    c.list.Clear();
    EXPECT_EQ(c.deaths, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(c.list.IsEmpty());
}

namespace {

// Writes down, as it is deleted, the numbers its list holds; the one numbered 2 adds another.
struct Watched : Referable {
    Watched(int n, OwnerList<Watched>& l, std::vector<std::vector<int>>& s)
        : number(n), list(l), seen(s) {}
    // The walk runs inside the deletion, so the list must be fit to be walked and added to while
    // it is being cleared.
    ~Watched() {
        std::vector<int> now;
        OwnerList<Watched>::Iter it;
        for (Watched* w = it.First(list); w; w = it.Next())
            now.push_back(w->number);
        seen.push_back(now);
        if (number == 2)
            list.Add(std::make_unique<Watched>(9, list, seen));
    }
    int number;
    OwnerList<Watched>& list;
    std::vector<std::vector<int>>& seen;
};

} // namespace

TEST(WorldLists, ClearDeletesFirstToLastEachLeavingTheListBeforeItGoes) {
    for (bool walking : {false, true}) {
        SCOPED_TRACE(testing::Message() << "during a walk " << walking);
        // Outlives the list, so that deletions made at the list's own end would be recorded too
        // and show up in the last check.
        std::vector<std::vector<int>> seen;
        {
            OwnerList<Watched> list;
            for (int n = 1; n <= 3; ++n)
                list.Add(std::make_unique<Watched>(n, list, seen));
            OwnerList<Watched>::Iter outer;
            if (walking)
                outer.First(list);
            list.Clear();
            // What a deletion added went too.
            EXPECT_EQ(seen, (std::vector<std::vector<int>>{{2, 3}, {3}, {9}, {}}));
            EXPECT_TRUE(list.IsEmpty());
            // Null whether the outer walk was begun or not. It comes before the slot count so that
            // a begun walk has reached its end by then.
            EXPECT_EQ(outer.Next(), nullptr);
            EXPECT_EQ(list.SlotCount(), 0u) << "the holes are closed once no walk is on";
        }
        EXPECT_EQ(seen.size(), 4u) << "nothing left for the list's end";
    }
}

TEST(WorldLists, ClearingALongListIsOnePass) {
    // Unlinked from the front one at a time, 300,000 entries would move some 4.5e10 entries
    // (minutes); in one pass the clear takes a small part of a second.
    constexpr int kLong = 300000;
    std::vector<int> deaths;
    // Reserved ahead, so that growing the log takes no part in the time measured.
    deaths.reserve(kLong);
    OwnerList<Item> list;
    for (int i = 0; i < kLong; ++i)
        list.Add(std::make_unique<Item>(i, &deaths));
    const auto start = std::chrono::steady_clock::now();
    list.Clear();
    const auto took = std::chrono::steady_clock::now() - start;
    // The limit is loose enough for a slow machine and still far below the minutes that clearing
    // one at a time would take.
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_EQ(deaths.size(), static_cast<size_t>(kLong));
    EXPECT_EQ(deaths.front(), 0);
    EXPECT_EQ(deaths.back(), kLong - 1);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(WorldLists, DeleteIfDeletesThePickedOnesInOnePass) {
    for (bool walking : {false, true}) {
        SCOPED_TRACE(testing::Message() << "during a walk " << walking);
        Owned o(6);
        OwnerList<Item>::Iter it;
        // The walk stands at 1, which is odd and so survives the deletion; at can be read
        // afterwards.
        Item* at = walking ? it.First(o.list) : nullptr;
        EXPECT_EQ(o.list.DeleteIf([](const Item& i) { return i.number % 2 == 0; }), 3);
        EXPECT_EQ(o.deaths, (std::vector<int>{2, 4, 6}));
        if (walking) {
            // The walk goes on over the holes.
            EXPECT_EQ(at->number, 1);
            EXPECT_EQ(it.Next()->number, 3);
            EXPECT_EQ(it.Next()->number, 5);
            EXPECT_EQ(it.Next(), nullptr);
        }
        EXPECT_EQ(Numbers(o.list), (std::vector<int>{1, 3, 5}));
        EXPECT_EQ(o.list.Count(), 3);
        EXPECT_EQ(o.list.DeleteIf([](const Item&) { return false; }), 0);
    }
}

TEST(WorldLists, AReferenceListDropsWhatIsDestroyed) {
    Owned o(3);
    RefList<Item> refs;
    for (Item* i : o.items)
        refs.Add(*i);
    // The reference list is not told of this deletion; it must find out for itself that element 2
    // is gone.
    o.list.RemoveAndDelete(o.items[1]);
    EXPECT_EQ(Numbers(refs), (std::vector<int>{1, 3}));
    EXPECT_EQ(refs.Count(), 2);
    // Unlinking deletes nothing.
    EXPECT_TRUE(refs.Remove(o.items[0]));
    EXPECT_FALSE(refs.Remove(o.items[0]));
    refs.RemoveAll();
    EXPECT_TRUE(refs.IsEmpty());
    // The log still holds the 2 from the owning list alone, so neither Remove nor RemoveAll
    // deleted anything.
    EXPECT_EQ(o.deaths, std::vector<int>{2});
    EXPECT_EQ(Numbers(o.list), (std::vector<int>{1, 3}));
}

TEST(WorldLists, SlotsKeepTheirEntriesFromTheInlineOneToTheHeap) {
    // Random appends, insertions and removals against a vector of the same numbers, for the
    // owning entries and the references: across the first entry kept in the list itself, its
    // move to the heap as the list grows, and emptying and growing again.
    std::vector<std::unique_ptr<Item>> pool;
    for (int i = 0; i < 64; ++i)
        pool.push_back(std::make_unique<Item>(i, nullptr));
    // A fixed seed repeats the same run every time. It is not set again per round, so the rounds
    // go on through one sequence.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Declared before the owning slots, because the entries left in them log here when the
        // round ends.
        std::vector<int> deaths;
        ListSlots<std::unique_ptr<Item>> owned;
        ListSlots<Ref<Item>> refs;
        std::vector<int> model;
        int next = 0;
        // A failed ASSERT leaves this lambda but not the test, so later steps still run.
        const auto check = [&] {
            ASSERT_EQ(owned.size(), model.size());
            ASSERT_EQ(refs.size(), model.size());
            // A step makes at most one item, so the numbers in a round stay below 30 and % 64
            // leaves them as they are.
            for (std::size_t i = 0; i < model.size(); ++i) {
                EXPECT_EQ(owned[i]->number, model[i]);
                EXPECT_EQ(refs[i].Get(), pool[static_cast<std::size_t>(model[i] % 64)].get());
            }
        };
        for (int step = 0; step < 30; ++step) {
            // Ranges from 0 to the size inclusive: inserting at the size appends, while erasing
            // there has nothing to take and is skipped.
            const std::size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
            switch (rng() % 5) {
            case 0:
            case 1:
                owned.push_back(std::make_unique<Item>(next, &deaths));
                refs.push_back(Ref<Item>(pool[static_cast<std::size_t>(next % 64)].get()));
                // The number goes up in the last of the three calls, so all three containers get
                // the same one.
                model.push_back(next++);
                break;
            case 2:
                owned.insert(owned.begin() + at, std::make_unique<Item>(next, &deaths));
                refs.insert(refs.begin() + at,
                            Ref<Item>(pool[static_cast<std::size_t>(next % 64)].get()));
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), next++);
                break;
            case 3:
                if (at < model.size()) {
                    owned.erase(owned.begin() + at);
                    refs.erase(refs.begin() + at);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
            default: {
                const int odd = static_cast<int>(rng() % 2);
                owned.EraseIf(
                    [odd](const std::unique_ptr<Item>& e) { return e->number % 2 == odd; });
                // 64 is even, so taking the remainder keeps odd and even apart, and the same
                // entries go from all three containers.
                refs.EraseIf([&](const Ref<Item>& e) { return e.Get()->number % 64 % 2 == odd; });
                std::erase_if(model, [odd](int n) { return n % 2 == odd; });
                break;
            }
            }
            check();
        }
        // Every owned entry taken out was deleted once, and the rest go with the slots.
        const std::size_t left = model.size();
        // For example, 12 items made with 5 left must have logged 7 deletions; a lost or doubled
        // one breaks the sum.
        EXPECT_EQ(deaths.size() + left, static_cast<std::size_t>(next));
    }
}
