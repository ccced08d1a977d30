/*
 * Checks the random numbers, the clock and the message hooks that stand between the program and
 * its system. The clock and hooks are shared by the whole program, so each test puts back what it
 * replaced.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/crtrand.h"
#include "platform/msgbox.h"

TEST(RunTimeRandom, FifteenBitSequence) {
    CRunTimeRandom r;
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int v : expected)
        EXPECT_EQ(r.Next(), v);
    // Seeding with 1 restarts the sequence that a new object begins with.
    r.Seed(1);
    EXPECT_EQ(r.Next(), 41);
    r.Seed(12345);
    for (int i = 0; i < 1000; ++i) {
        const int v = r.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRunTimeRandom::kMax);
    }
    crt_srand(1);
    EXPECT_EQ(crt_rand(), 41);
}

TEST(Clock, SourceCanBeReplaced) {
    DWORD now = 5000;
    // The source holds a reference to now, so it must be removed before now goes out of scope.
    platform::SetClockSource([&now] { return now; });
    EXPECT_EQ(timeGetTime(), 5000u);
    now = 0xFFFFFFFF;
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    platform::SetClockSource(nullptr);
    const DWORD a = timeGetTime();
    EXPECT_GE(timeGetTime() - a, 0u);
    EXPECT_LT(timeGetTime() - a, 60000u);
}

TEST(Hooks, MessageBoxAndFatalExitReachTheirHooks) {
    std::string seen;
    auto old = platform::SetMessageBoxHook([&seen](const char* text, const char* caption, UINT) {
        seen = std::string(caption) + "|" + text;
        return IDNO;
    });
    EXPECT_EQ(MessageBox(nullptr, "Unable to set video mode", "Tarvel", MB_YESNO), IDNO);
    EXPECT_EQ(seen, "Tarvel|Unable to set video mode");
    platform::SetMessageBoxHook(old);

    // Throwing from the hook leaves FatalExit before it can end the program, and carries the text
    // out to the check.
    struct Fatal : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    auto oldFatal = platform::SetFatalHook([](const char* text) { throw Fatal(text); });
    try {
        FatalExit("FATAL ERROR: can't load x.256");
        FAIL();
    } catch (const Fatal& e) {
        EXPECT_STREQ(e.what(), "FATAL ERROR: can't load x.256");
    }
    platform::SetFatalHook(oldFatal);
}
