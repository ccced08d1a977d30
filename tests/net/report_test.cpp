/*
 * Checks the texts that network reports produce and where they go: warnings to a sink or to
 * stderr, errors to a message box, console lines to their own hook. A ReportCapture collects the
 * reports while it lives, and the tests replace the message box hook or the clock to watch or
 * steer the rest. Those replacements are global and refer to local variables, so each test takes
 * its own out before it ends.
 */
#include <gtest/gtest.h>

#include "net/netreport.h"
#include "nettest.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

using namespace nettest;

TEST(NetReport, WarningsAreMarkedAndNeverShown) {
    int boxes = 0;
    auto oldBox = platform::SetMessageBoxHook([&](const char*, const char*, UINT) {
        ++boxes;
        return IDOK;
    });
    {
        // Lives in an inner scope so that its sink is gone before the stderr check below.
        ReportCapture reports;
        NetWarning("CLlDriver::SendData().\nConnection lost.\n");
        NetWarningCode("CHLDriver::X().\n", 5);
        NetWarningCode(7);
        ASSERT_EQ(reports.warnings.size(), 3u);
        EXPECT_EQ(reports.warnings[0], "WARNING!\nCLlDriver::SendData().\nConnection lost.\n");
        EXPECT_EQ(reports.warnings[1], "WARNING!\nCHLDriver::X().\nUnrecognized error value.\n");
        EXPECT_EQ(reports.warnings[2], "WARNING!\nUnrecognized error value.\n");
    }
    EXPECT_EQ(boxes, 0);

    // Without a sink a warning goes to stderr.
    testing::internal::CaptureStderr();
    NetWarning("A.\nB.\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING!\nA.\nB.\n");
    platform::SetMessageBoxHook(oldBox);
}

TEST(NetReport, ErrorsOpenAnErrorBox) {
    std::string caption, text;
    UINT type = 0;
    auto oldBox = platform::SetMessageBoxHook([&](const char* t, const char* c, UINT ty) {
        text = t;
        caption = c;
        type = ty;
        return IDOK;
    });
    ReportCapture reports;
    NetError("CHLDriver::InitCompressors().\nUnable to read statsitics files.\n");
    EXPECT_EQ(caption, "ERROR");
    EXPECT_EQ(text, "CHLDriver::InitCompressors().\nUnable to read statsitics files.\n");
    // The mask keeps only the icon bits of the box type, so button and other flags do not affect
    // the check.
    EXPECT_EQ(type & 0xF0u, MB_ICONERROR);
    EXPECT_EQ(reports.errors.size(), 1u);
    NetErrorCode(3);
    EXPECT_EQ(text, "Unrecognized error value.\n");
    EXPECT_STREQ(ErrorCodeText(-1), "Unrecognized error value.\n");
    platform::SetMessageBoxHook(oldBox);
}

TEST(NetReport, ConsoleLinesReachTheirHook) {
    ReportCapture reports;
    NetConsolePost("Drv: unknown cmd type!");
    EXPECT_EQ(reports.console, std::vector<std::string>{"Drv: unknown cmd type!"});
}

TEST(NetReport, AFloodOfWarningsIsThinnedOut) {
    ULONGLONG now = 1000;
    // The test moves this clock by hand: 100 warnings 10 ms apart run from 1000 to 1990, which
    // must all fall in one window.
    platform::SetClockSource64([&] { return now; });
    ReportCapture reports;
    for (int i = 0; i < 100; ++i) {
        NetWarning("CLlDriverAcceptThreadTcp().\nClient connection refused.\n");
        now += 10;
    }
    NetWarning("CLlDriver::SendData().\nConnection lost.\n"); // another text still goes out
    // The limit counts each text separately, so the different one adds one to the full allowance
    // of the repeated text. The 95 reported below as held back are the 100 sent less the 5 let
    // through.
    ASSERT_EQ(reports.warnings.size(), size_t(kNetWarningsPerWindow) + 1);
    EXPECT_EQ(reports.warnings.back(), "WARNING!\nCLlDriver::SendData().\nConnection lost.\n");

    // The first one of the next window tells how many were held back.
    now += kNetWarningWindowMs;
    NetWarning("CLlDriverAcceptThreadTcp().\nClient connection refused.\n");
    EXPECT_EQ(reports.warnings.back(), "WARNING!\nCLlDriverAcceptThreadTcp().\nClient connection "
                                       "refused.\n95 more like it were not shown.\n");
    platform::SetClockSource64(nullptr);
}
