/*
 * Follows one named event through two handles: it exists from the first CreateEvent to the last
 * CloseHandle, and both handles see the same state. TARVEL_RUNTIME_DIR points to a temporary
 * folder first, so that the name starts out unused.
 */
#include "platform/namedevent.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/tempdir.h"

TEST(NamedEvent, LivesWhileHeldAndKeepsItsState) {
    testing_support::TempDir dir;
    ::setenv("TARVEL_RUNTIME_DIR", (dir / "run").c_str(), 1);
    EXPECT_FALSE(NamedEventExists("Tarvel AutoRun"));
    bool exists = true;
    HEVENT first = CreateEvent(true, true, "Tarvel AutoRun", &exists);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(NamedEventExists("Tarvel AutoRun"));
    EXPECT_TRUE(IsEventSet(first));

    // A second holder sees the first, and shares its state.
    HEVENT second = CreateEvent(true, false, "Tarvel AutoRun", &exists);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(exists);
    // The initial state false passed for the second handle has no effect, since the event already
    // exists and is set.
    EXPECT_TRUE(IsEventSet(second));
    EXPECT_TRUE(ResetEvent(first));
    EXPECT_FALSE(IsEventSet(second));
    EXPECT_TRUE(SetEvent(second));
    EXPECT_TRUE(IsEventSet(first));

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(NamedEventExists("Tarvel AutoRun"));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_FALSE(NamedEventExists("Tarvel AutoRun"));
    EXPECT_FALSE(CloseHandle(second));
    EXPECT_FALSE(SetEvent(second));
    ::unsetenv("TARVEL_RUNTIME_DIR");
}
