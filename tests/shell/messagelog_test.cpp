/*
 * Drives the on-screen message log through adding, wrapping, expiring and drawing lines, then
 * checks the console messages posted to a window. The fixture brings up a headless 640 by 480
 * display, real fonts and a clock that moves only when a test changes m_now, so expiry can be
 * checked to the millisecond. Each log test calls SetRect before adding, because the area sets
 * both the wrap width and the line limit.
 */
#include "shell/messagelog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "shell/shellglobals.h"
#include "tests/support/tempdir.h"

namespace {

class MessageLog : public ::testing::Test {
protected:
    // The archive is mounted before LoadFonts, and the previous file system is kept in m_saved for
    // TearDown to put back. The clock lambda captures this, so TearDown must clear it before the
    // fixture goes away.
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo({});
        ASSERT_EQ(InitDisplay(), TRUE);
        m_saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("graphics.res");
        LoadFonts();
        platform::SetClockSource([this] { return m_now; });
        SessionMode = SessionSinglePlayer;
    }
    void TearDown() override {
        platform::SetClockSource(nullptr);
        FreeFonts();
        ReplaceFileSystem(std::move(m_saved));
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        SessionMode = SessionSinglePlayer;
    }
    DWORD m_now = 1000;
    std::unique_ptr<CFileSystem> m_saved;
};

const std::string kLong =
    "A long line of text that the log has to wrap over several rows of its narrow area.";

} // namespace

TEST_F(MessageLog, LineLimitFollowsTheAreaAndTheSessionMode) {
    CMessageLog log;
    log.SetRect(CRect(0, 0, 400, 200));
    // Half of the rows that fit: with a line height of 10, 200 / 12 gives 16 and the limit is 8.
    EXPECT_EQ(log.LineLimit(), (200 / (Font1->LineHeight() + 2)) / 2);
    SessionMode = SessionDedicatedServer;
    ScreenHeight = 600;
    log.SetRect(CRect(0, 0, 400, 200));
    EXPECT_EQ(log.LineLimit(), 120 / (Font2->LineHeight() + 2) + 14);
}

TEST_F(MessageLog, WrappedRowsShareRampAndTimeAndTheOldestGo) {
    CMessageLog log;
    // Inverts the limit formula: the height holds ten rows of any font, and half of that is 5.
    log.SetRect(CRect(0, 0, 160, 5 * 2 * (Font1->LineHeight() + 2))); // limit 5
    ASSERT_EQ(log.LineLimit(), 5);
    for (const char* t : {"one", "two", "three", "four"})
        log.Add(t, TextRampWhite, 2000);
    log.Add(kLong.c_str(), TextRampGold, 5000);
    const size_t rows = Font1->WrapText(CRect(0, 0, 160, 100), kLong).size();
    ASSERT_GE(rows, 3u);
    ASSERT_EQ(log.Count(), 5u);
    // With three wrapped rows, seven rows meet a limit of 5, so "one" and "two" go and gold starts
    // at index 2. The min keeps the unsigned subtraction from wrapping when the text fills more
    // than five rows.
    for (size_t i = 5 - std::min<size_t>(rows, 5); i < 5; ++i) {
        EXPECT_EQ(log.Ramp(i), TextRampGold);
        EXPECT_EQ(log.Time(i), 5000u);
        EXPECT_EQ(log.Line(i).find('\r'), std::string::npos);
    }
    if (rows == 3) {
        EXPECT_EQ(log.Line(0), "three ");
        EXPECT_EQ(log.Line(1), "four ");
    }
}

TEST_F(MessageLog, EachLineCountsFromWhenItBecameTheOldest) {
    CMessageLog log;
    log.SetRect(CRect(0, 0, 600, 400));
    log.Add("first", TextRampWhite, 3000);
    log.Add("second", TextRampWhite, 5000);
    m_now += 3000;
    log.Expire();
    EXPECT_EQ(log.Count(), 2u); // not yet over 3000
    // Now 4001: "first" has been up 3001 ms and goes. "second" starts its 5000 ms here, not at
    // 1000 when it was added, so it survives 9001 and goes at 9002.
    m_now += 1;
    log.Expire();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Line(0), "second "); // the paragraph mark becomes a blank
    m_now += 5000;
    log.Expire();
    EXPECT_EQ(log.Count(), 1u);
    m_now += 1;
    log.Expire();
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(MessageLog, AWrappedFirstLineOrOneLeftFirstByTheLimitGetsItsWholeTime) {
    CMessageLog log;
    log.SetRect(CRect(0, 0, 160, 5 * 2 * (Font1->LineHeight() + 2))); // limit 5
    log.Add("early", TextRampWhite, 1000);
    m_now += 1001;
    log.Expire();
    ASSERT_EQ(log.Count(), 0u);
    // Long after the log emptied, a wrapped line arrives: its first row stays its 2000 ms.
    m_now += 60000;
    log.Add(kLong.c_str(), TextRampWhite, 2000);
    ASSERT_GE(log.Count(), 2u);
    const size_t rows = log.Count();
    m_now += 2000;
    log.Expire();
    EXPECT_EQ(log.Count(), rows);
    m_now += 1;
    log.Expire();
    // Only the first row goes; the next one has just become the oldest and starts its own 2000 ms.
    EXPECT_EQ(log.Count(), rows - 1);

    // The limit drops the oldest lines: the one left first counts from then.
    log.Clear();
    for (const char* t : {"a", "b", "c", "d", "e"})
        log.Add(t, TextRampWhite, 3000);
    m_now += 2500;
    log.Expire();
    log.Add("f", TextRampWhite, 3000);
    ASSERT_EQ(log.Line(0), "b ");
    // "b" became the oldest when "f" pushed out "a", so it has used 1000 of its 3000 ms. Counted
    // from the start of "a" it would be at 3500 and gone.
    m_now += 1000;
    log.Expire();
    EXPECT_EQ(log.Line(0), "b ") << "the new oldest line went with the time of the one dropped";
}

TEST_F(MessageLog, AddOnceSkipsARepeatedSingleRow) {
    CMessageLog log;
    log.SetRect(CRect(0, 0, 160, 400));
    log.AddOnce("Game speed 5", TextRampLightGrey, 2000);
    log.AddOnce("Game speed 5", TextRampLightGrey, 2000);
    EXPECT_EQ(log.Count(), 1u);
    log.AddOnce(kLong.c_str(), TextRampLightGrey, 2000);
    const size_t after = log.Count();
    log.AddOnce(kLong.c_str(), TextRampLightGrey, 2000);
    // Wrapped text is not recognised as a repeat, so its rows are added again: with three rows,
    // after is 4 and the count becomes 7.
    EXPECT_EQ(log.Count(), 2 * after - 1);
}

TEST_F(MessageLog, DrawsEachLineBelowTheLast) {
    CMessageLog log;
    log.SetRect(CRect(0, 0, 600, 400));
    log.Add("MMMM", TextRampWhite, 2000);
    log.Add("MMMM", TextRampWhite, 2000);
    ASSERT_EQ(LockBackBuffer(), TRUE);
    const LONG h = Font1->LineHeight();
    // Any nonzero 16-bit pixel in the first 100 columns counts as ink. The pitch is in bytes, so
    // the row offset is added before the cast to WORD.
    auto inkInRows = [](LONG top, LONG bottom) {
        for (LONG y = top; y < bottom; ++y)
            for (LONG x = 0; x < 100; ++x)
                if (reinterpret_cast<WORD*>(static_cast<BYTE*>(SurfaceDesc.lpSurface) +
                                            y * SurfaceDesc.lPitch)[x])
                    return true;
        return false;
    };
    log.Draw();
    EXPECT_TRUE(inkInRows(8, 8 + h));
    EXPECT_TRUE(inkInRows(8 + h + 2, 8 + 2 * h + 2));
    EXPECT_FALSE(inkInRows(8 + 2 * (h + 2) + 2, 200));
    UnlockBackBuffer();
}

TEST_F(MessageLog, ConsoleLinesTravelAsOwnedCopies) {
    HWND window = CreateMessageWindow(nullptr);
    MainWindowHandle = window;
    RegisterConsoleTextRelease();
    std::string text = "Player joined";
    ConsolePostText(text.c_str());
    text[0] = 'X'; // the message holds its own copy
    ConsolePostTurnStatus(7, 3);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, CommandConsoleText);
    EXPECT_STREQ(reinterpret_cast<char*>(m.wParam), "Player joined");
    // Taking the message off the queue passes ownership of the text to the receiver, which must
    // free it with delete[].
    delete[] reinterpret_cast<char*>(m.wParam);
    // PM_NOREMOVE leaves the message queued and its text owned by the queue, so deleting it here
    // would free it twice.
    ASSERT_TRUE(PeekMessage(&m, window, 0, 0, PM_NOREMOVE));
    EXPECT_STREQ(reinterpret_cast<char*>(m.wParam), "Turn 7. 3 players online");
    // Discarded unread: freed by the queue (the sanitizers see a leak otherwise).
    DestroyMessageWindow(window);
    EXPECT_EQ(platform::PendingMessageCount(), 0u);
    MainWindowHandle = nullptr;
    ConsolePost("nobody to post to"); // freed at once
    EXPECT_EQ(IntToString(-42), "-42");
}
