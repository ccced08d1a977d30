/*
 * Checks CellPath, a sequence of WORD cells that can grow and shrink at both ends, against
 * std::deque. The first test follows its capacity from nothing to the first stored cell, the
 * second applies the same random steps to a path and a deque and compares them after each step,
 * and the last covers copying, self-assignment, equality and swap.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <utility>
#include <vector>

#include "world/objects/cellpath.h"

namespace {

// Reads the path through its iterators, so the comparison with a deque does not rely on CellPath's
// own operator==.
std::deque<WORD> Cells(const CellPath& path) {
    return {path.begin(), path.end()};
}

TEST(CellPath, AnEmptyPathHoldsNoMemoryUntilItHoldsACell) {
    CellPath path;
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(path.capacity(), 0u);
    path.clear();
    CellPath copy(path);
    CellPath moved(std::move(copy));
    // The moved-from copy counts too: neither copying nor moving an empty path may allocate.
    EXPECT_EQ(path.capacity() + copy.capacity() + moved.capacity(), 0u);
    path.push_front(7);
    EXPECT_GT(path.capacity(), 0u);
}

// Every operation against a deque doing the same, in a long random run that grows the block
// past its first size from both ends and empties it again and again.
TEST(CellPath, DoesWhatADequeDoes) {
    // The fixed seed makes a failing step number repeat on the next run.
    std::mt19937 rng(5);
    CellPath path;
    std::deque<WORD> model;
    // May wrap past 65535 during the run, which is harmless because both sides get the same value.
    WORD next = 1;
    for (int step = 0; step < 20000; ++step) {
        switch (rng() % 9) {
        case 0:
            path.push_front(next);
            model.push_front(next++);
            break;
        case 1:
            path.push_back(next);
            model.push_back(next++);
            break;
        case 2:
            if (!model.empty()) {
                path.pop_front();
                model.pop_front();
            }
            break;
        case 3: {
            std::vector<WORD> stretch(rng() % 40);
            for (WORD& c : stretch)
                c = next++;
            // The stretch keeps its order: {5, 6} put before {1} gives 5, 6, 1. Its length may be
            // 0.
            path.insert_front(stretch.data(), stretch.data() + stretch.size());
            model.insert(model.begin(), stretch.begin(), stretch.end());
            break;
        }
        case 4: {
            std::vector<WORD> stretch(rng() % 40);
            for (WORD& c : stretch)
                c = next++;
            path.append(stretch.data(), stretch.data() + stretch.size());
            model.insert(model.end(), stretch.begin(), stretch.end());
            break;
        }
        case 5:
            // Clears in about one step of 72, leaving the path time to grow in between.
            if (rng() % 8 == 0) {
                path.clear();
                model.clear();
            }
            break;
        case 6: {
            const size_t n = rng() % 50;
            // Growing must fill with zeros, as the deque does.
            path.resize(n);
            model.resize(n);
            break;
        }
        case 7:
            if (rng() % 4 == 0) {
                const size_t n = rng() % 20;
                path.assign(n, next);
                model.assign(n, next++);
            }
            break;
        default: {
            CellPath copy(path);
            path = CellPath();
            EXPECT_TRUE(path.empty());
            path = std::move(copy);
            break;
        }
        }
        ASSERT_EQ(path.size(), model.size()) << "step " << step;
        ASSERT_EQ(Cells(path), model) << "step " << step;
        if (!model.empty()) {
            ASSERT_EQ(path.front(), model.front());
            ASSERT_EQ(path.back(), model.back());
            ASSERT_EQ(path[model.size() / 2], model[model.size() / 2]);
        }
    }
}

TEST(CellPath, CopiesAndComparesCellByCell) {
    CellPath a{1, 2, 3};
    // Leaves {2, 3} by removal, while b is built that way, so equality must depend on the cells
    // alone.
    a.pop_front();
    const CellPath b{2, 3};
    EXPECT_EQ(a, b);
    CellPath c = a;
    c.push_back(4);
    EXPECT_FALSE(c == b);
    EXPECT_EQ(Cells(a), (std::deque<WORD>{2, 3})) << "the copy is apart";
    const CellPath& same = a;
    a = same; // a path assigned to itself stays as it is
    EXPECT_EQ(a, b);
    c = {9};
    EXPECT_EQ(Cells(c), (std::deque<WORD>{9}));
    c.swap(a);
    EXPECT_EQ(c, b);
    EXPECT_EQ(Cells(a), (std::deque<WORD>{9}));
}

} // namespace
