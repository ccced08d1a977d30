/*
 * Builds main windows without a real display and checks what they do with messages, commands,
 * settings and their screens. Most tests use the fixture: Open makes the window, its fake screens
 * and a headless display, Send calls the window procedure directly, and Pump or TakePosted empties
 * the message queue, so a test decides when posted work happens. Results are read from fakes that
 * record what reaches them, and from process-wide globals such as ScreenFlags' companions
 * SessionMode, CtrlDown and MainWindowHandle. Time moves only when a test changes the fixture's
 * clock. Globals that the fixture does not reset have to be put back by the test that changes
 * them.
 */
#include "shell/mainwindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "net/netreport.h"
#include "platform/regstore.h"
#include "shell/gamecommands.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/shell/quiethost.h"

namespace {

using namespace mainwindow_test;

// Needs no fixture, because constructing the window is enough to publish the screen size, the
// centred area and the window handle. The second constructor argument supplies a resolution only
// where the command line names none. "-window" names none, so there the "-800" of the second
// string decides.
TEST(MainWindowGeometry, ScreenSizeAndTheCentredArea) {
    struct Case {
        const char* commandLine;
        const char* resolution;
        LONG width, height;
    } cases[] = {
        {"", "", 640, 480},          {"-800", "", 800, 600},
        {"-1024", "", 1024, 768},    {"-1024 -800", "", 800, 600}, // "-800" is tested first
        {"-640", "-1024", 640, 480},                               // the command line wins
        {"", "-800", 800, 600},      {"", "-1024", 1024, 768},
        {"", "-640", 640, 480},      {"-window", "-1024 -800", 800, 600},
    };
    for (const Case& c : cases) {
        CMainWindow window(c.commandLine, c.resolution);
        EXPECT_EQ(ScreenWidth, c.width) << c.commandLine << " / " << c.resolution;
        EXPECT_EQ(ScreenHeight, c.height) << c.commandLine << " / " << c.resolution;
        // The centred area is always 640 by 480, with the spare space split evenly. At 800 by 600
        // it starts at (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60; at 640 by 480 it starts at
        // 0, 0.
        EXPECT_EQ(CentreLeft, (c.width - 640) / 2);
        EXPECT_EQ(CentreTop, (c.height - 480) / 2);
        EXPECT_EQ(CentreRight - CentreLeft, 640);
        EXPECT_EQ(CentreBottom - CentreTop, 480);
        EXPECT_EQ(MainWindowHandle, window.Window());
        EXPECT_EQ(GetMainWindow(), &window);
        EXPECT_EQ(&DisplayWindow(), &window);
    }
    // The last window of the loop has gone out of scope here, so its destructor must have
    // withdrawn the handle and the pointer it published.
    EXPECT_EQ(MainWindowHandle, nullptr);
    EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST_F(MainWindowTest, ScreensAreLaidOutInTheCentredArea) {
    struct Case {
        const char* commandLine;
        CRect centre;
    } cases[] = {
        {"-800", CRect(80, 60, 720, 540)},
        {"-1024", CRect(192, 144, 832, 624)},
    };
    for (const Case& c : cases) {
        // The factory has to be set between construction and CreateScreens, since CreateScreens
        // calls its makers. The reset at the end of the loop body matters too: make_unique builds
        // the new window before the assignment destroys an old one, so without it two windows
        // would exist at once and share the same globals.
        window = std::make_unique<CMainWindow>(c.commandLine);
        window->SetScreenFactory(FakeFactory());
        window->CreateScreens();
        const LONG w = ScreenWidth, h = ScreenHeight;
        for (CPanel* screen :
             {window->ShopScreen, window->GlobalMapScreen, window->MainMenuScreen,
              window->InnScreen, window->SchoolScreen, window->TownScreen, window->CreditsScreen,
              window->LogoScreen, window->HeroCreateScreen, window->HeroListScreen,
              window->HeroSelectScreen, window->FameHallScreen, window->DocumentsScreen}) {
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->Rect(), c.centre) << Panel(screen)->name;
        }
        EXPECT_EQ(window->RootControl->Rect(), CRect(0, 0, w, h));
        // The right column takes 160 pixels of the width and the bottom panels 90 of the height.
        // At 800 by 600 the battle view therefore ends at x = 640, the quick-item bar starts at y
        // = 510 and the amount dialog sits at y = 400.
        EXPECT_EQ(window->BattleView->Rect(), CRect(0, 0, w - 160, h));
        EXPECT_EQ(window->RightColumn->Rect(), CRect(w - 160, 0, w, h));
        EXPECT_EQ(window->StructureInfo->Rect(), CRect(0, 480, 160, h));
        EXPECT_EQ(window->QuickItemBar->Rect(), CRect(0, h - 90, w - 160, h));
        EXPECT_EQ(window->BackpackPanel->Rect(), CRect(0, h - 90, w - 160, h));
        EXPECT_EQ(window->AmountDialog->Rect().TopLeft(), CPoint(100, h - 200));
        EXPECT_EQ(window->ConsoleWindow->Rect().Width(), w - 160);
        // Ids as the screens are known by.
        EXPECT_EQ(window->TownScreen->Id(), 1020);
        EXPECT_EQ(window->SchoolScreen->Id(), 1020);
        EXPECT_EQ(window->HeroSelectScreen->Id(), 1126);
        EXPECT_EQ(window->ConsoleWindow->Id(), 1200);
        EXPECT_EQ(window->AmountDialog->Id(), 1000000000);
        // Built detached; the quick-item bar has been told it exists.
        EXPECT_TRUE(window->RootControl->Children().empty());
        EXPECT_EQ(window->RightColumn->Parent(), nullptr);
        EXPECT_EQ(Panel(window->QuickItemBar)->seen, (std::vector<Seen>{{1041, 0, 0}}));
        window.reset();
    }
}

TEST_F(MainWindowTest, WithoutMakersOnlyTheRootAndTheConsoleExist) {
    window = std::make_unique<CMainWindow>("");
    window->CreateScreens();
    EXPECT_NE(window->RootControl, nullptr);
    EXPECT_NE(window->ConsoleWindow, nullptr);
    EXPECT_EQ(window->BattleView, nullptr);
    EXPECT_EQ(window->ShopScreen, nullptr);
    // Keys and commands that would reach missing screens change nothing.
    Send(WM_KEYDOWN, VK_PAUSE);
    // The calls from here to DeleteScreens carry no expectations of their own: the check is that
    // they return at all with BattleView null and no display set up. ScreenFlags is set to battle
    // first, so that the Alt key takes the path that would otherwise reach the battle view.
    window->OpenChatLine();
    window->ScreenFlags = ScreenBattle;
    Send(WM_SYSKEYDOWN, 'B', KeyDataAlt);
    window->DeleteScreens();
    EXPECT_EQ(window->RootControl, nullptr);
}

// What one key-down does, from the state it is pressed in.
struct KeyCase {
    WPARAM key;
    int flags;
    int mode;
    // Copied to CtrlDown before the key is sent. Together with VK_SUBTRACT it also makes the case
    // start with frame capture switched on.
    int ctrl;
    bool serverList;
    int speed; // before
    // Expected:
    std::vector<UINT> posted;
    // The key codes the root's child receives, after translation: numeric pad 7 arrives as '7'. An
    // empty list means the key was consumed or ignored.
    std::vector<WPARAM> rootKeys;
    int speedAfter;
    const char* notice; // the battle view's last log line; null: none
    int captureAfter;
};

TEST_F(MainWindowTest, KeyTable) {
    Open();
    // Handed over to the root control, which frees its children with the screens, so the test does
    // not delete it. It answers 0 to every message and only records them.
    auto* root = new Recorder(99, CRect(0, 0, 640, 480));
    window->RootControl->AddChild(root);
    constexpr int SP = SessionSinglePlayer, HP = SessionHostAndPlay, NC = SessionClient;
    constexpr int B = ScreenBattle;
    const std::vector<KeyCase> cases = {
        // Escape: the game menu in battle, the town menu when free (not with a server list).
        {VK_ESCAPE, B, SP, 0, false, 4, {1046}, {}, 4, nullptr, 0},
        {VK_ESCAPE, B, NC, 0, true, 4, {1046}, {}, 4, nullptr, 0},
        {VK_ESCAPE, 0, SP, 0, false, 4, {1055}, {}, 4, nullptr, 0},
        {VK_ESCAPE, 0, SP, 0, true, 4, {}, {VK_ESCAPE}, 4, nullptr, 0},
        {VK_ESCAPE, ScreenGlobalMap, SP, 0, false, 4, {}, {VK_ESCAPE}, 4, nullptr, 0},
        {VK_ESCAPE, B | ScreenModal, SP, 0, false, 4, {}, {VK_ESCAPE}, 4, nullptr, 0},
        // F1 help anywhere; F2 save and F3 load in single player, F3 relations otherwise.
        {VK_F1, ScreenMainMenu, NC, 0, false, 4, {1076}, {}, 4, nullptr, 0},
        {VK_F2, B, SP, 0, false, 4, {1050}, {}, 4, nullptr, 0},
        {VK_F2, 0, SP, 0, false, 4, {1050}, {}, 4, nullptr, 0},
        {VK_F2, ScreenMainMenu, SP, 0, false, 4, {}, {}, 4, nullptr, 0},
        {VK_F2, B, HP, 0, false, 4, {}, {}, 4, nullptr, 0},
        {VK_F3, B, SP, 0, false, 4, {1048}, {}, 4, nullptr, 0},
        {VK_F3, 0, SP, 0, false, 4, {1048}, {}, 4, nullptr, 0},
        {VK_F3, B, NC, 0, false, 4, {1084}, {}, 4, nullptr, 0},
        {VK_F3, B, HP, 0, false, 4, {1084}, {}, 4, nullptr, 0},
        {VK_F3, 0, NC, 0, false, 4, {}, {}, 4, nullptr, 0},
        // Keys passed as they are, the numeric pad as digits, and keys that do nothing.
        {'A', B, SP, 0, false, 4, {}, {'A'}, 4, nullptr, 0},
        {'Z', 0, NC, 0, false, 4, {}, {'Z'}, 4, nullptr, 0},
        {'0', 0, SP, 0, false, 4, {}, {'0'}, 4, nullptr, 0},
        {VK_NUMPAD0 + 7, B, SP, 0, false, 4, {}, {'7'}, 4, nullptr, 0},
        {VK_OEM_3, B, SP, 0, false, 4, {}, {VK_OEM_3}, 4, nullptr, 0},
        {VK_F5, B, SP, 0, false, 4, {}, {VK_F5}, 4, nullptr, 0},
        {VK_F8, B, SP, 0, false, 4, {}, {VK_F8}, 4, nullptr, 0},
        {VK_F12, B, SP, 0, false, 4, {}, {VK_F12}, 4, nullptr, 0},
        {VK_RETURN, B, SP, 0, false, 4, {}, {VK_RETURN}, 4, nullptr, 0},
        {VK_DELETE, B, SP, 0, false, 4, {}, {VK_DELETE}, 4, nullptr, 0},
        {VK_F4, B, SP, 0, false, 4, {}, {}, 4, nullptr, 0},
        {VK_F9, B, SP, 0, false, 4, {}, {}, 4, nullptr, 0},
        {VK_CAPITAL, B, SP, 0, false, 4, {}, {}, 4, nullptr, 0},
        {VK_OEM_1, B, SP, 0, false, 4, {}, {}, 4, nullptr, 0},
        // The speed keys: single player in battle; with Control the frame capture.
        {VK_ADD, B, SP, 0, false, 4, {}, {}, 5, "Game speed 5", 0},
        {VK_ADD, B, SP, 0, false, 8, {}, {}, 8, "Game speed 8", 0},
        {VK_SUBTRACT, B, SP, 0, false, 4, {}, {}, 3, "Game speed 3", 0},
        {VK_SUBTRACT, B, SP, 0, false, 0, {}, {}, 0, "Game speed 0", 0},
        {VK_ADD, B, HP, 0, false, 4, {}, {}, 4, nullptr, 0},
        {VK_ADD, 0, SP, 0, false, 4, {}, {}, 4, nullptr, 0},
        {VK_ADD, B | ScreenModal, SP, 0, false, 4, {}, {}, 4, nullptr, 0},
        {VK_ADD, 0, NC, 1, false, 4, {}, {}, 4, nullptr, 1},
        {VK_SUBTRACT, B, SP, 1, false, 4, {}, {}, 4, nullptr, 0},
    };
    for (const KeyCase& c : cases) {
        const std::string label = "key " + std::to_string(c.key) + " flags " +
                                  std::to_string(c.flags) + " mode " + std::to_string(c.mode);
        window->ScreenFlags = c.flags;
        SessionMode = c.mode;
        CtrlDown = c.ctrl;
        // One filled entry is enough to count as a server list. It changes Escape only outside a
        // battle: with flags 0 the key goes to the root instead of posting 1055, while in battle
        // 1046 is posted either way.
        window->ServerListEntry[2] = c.serverList ? "192.168.0.1" : "";
        window->GameSpeed = c.speed;
        // Capture starts on only for Control with minus, so an expected 0 afterwards proves that
        // the key switched it off. In the other cases it starts off, and only Control with plus
        // may leave it at 1.
        window->CaptureFrames = c.key == VK_SUBTRACT && c.ctrl ? 1 : 0;
        // Leaves the tick counter at a value other than 0, so that the zero expected after a speed
        // key shows a real restart of the count rather than its initial state.
        window->Ticks.SetSpeed(c.speed, 0); // one sub-step taken: the counter is 1
        window->Ticks.TakeDueStep(1000, [] { return ULONGLONG(1000); });
        view().MessageLog.Clear();
        root->seen.clear();

        // Sent with key data 1, while the root is expected to see 0: key-downs are passed on
        // without their key data. Key releases differ and keep theirs.
        EXPECT_EQ(Send(WM_KEYDOWN, c.key, 1), 0) << label;

        std::vector<UINT> posted;
        // Taking the posted commands also removes them from the queue, so one case cannot leak
        // into the next. They are never dispatched here, and so no menu or dialog opens during the
        // table.
        for (const Seen& s : TakePosted())
            posted.push_back(s.message);
        EXPECT_EQ(posted, c.posted) << label;
        std::vector<WPARAM> keys;
        for (const Seen& s : root->Of(WM_KEYDOWN)) {
            keys.push_back(s.wParam);
            EXPECT_EQ(s.lParam, 0) << label;
        }
        EXPECT_EQ(keys, c.rootKeys) << label;
        EXPECT_EQ(window->GameSpeed, c.speedAfter) << label;
        // A speed key reports even when the speed is already at its limit: plus at 8 stays at 8
        // but still logs "Game speed 8" and restarts the ticks from the current clock. Cases
        // without a notice must leave the log empty.
        if (c.notice) {
            // The log shows the paragraph's end as a blank.
            ASSERT_EQ(view().MessageLog.Count(), 1u) << label;
            EXPECT_EQ(view().MessageLog.Line(0), std::string(c.notice) + " ") << label;
            EXPECT_EQ(view().MessageLog.Ramp(0), TextRampLightGrey);
            EXPECT_EQ(view().MessageLog.Time(0), 2000u);
            EXPECT_EQ(window->Ticks.Counter(), 0) << label;
            EXPECT_EQ(window->Ticks.Base(), now) << label;
        } else {
            EXPECT_EQ(view().MessageLog.Count(), 0u) << label;
        }
        EXPECT_EQ(window->CaptureFrames, c.captureAfter) << label;
        // Stopping the capture restarts the tick count as well, although the speed is unchanged
        // and nothing is logged.
        if (c.key == VK_SUBTRACT && c.ctrl) {
            EXPECT_EQ(window->Ticks.Counter(), 0) << label;
        }
    }
}

// Speeds outside 0 to 8 are clamped, not rejected: -2 gives speed 0 with period 125, and 10 gives
// speed 8 with period 31. The table holds one period for each valid speed, so the clamped value is
// also a valid index.
TEST_F(MainWindowTest, SpeedPeriodsFollowTheTickTable) {
    Open();
    const int periods[] = {125, 100, 83, 71, 62, 50, 41, 35, 31};
    for (int speed = -2; speed <= 10; ++speed) {
        window->SetGameSpeed(speed);
        const int clamped = std::clamp(speed, 0, 8);
        EXPECT_EQ(window->GameSpeed, clamped);
        EXPECT_EQ(window->Ticks.Period(), periods[clamped]);
    }
}

TEST_F(MainWindowTest, ModifierKeysAreTrackedUntilReleasedOrTheFocusGoes) {
    Open();
    auto* root = new Recorder(99, CRect(0, 0, 640, 480));
    window->RootControl->AddChild(root);
    Send(WM_KEYDOWN, VK_CONTROL);
    Send(WM_KEYDOWN, VK_SHIFT);
    Send(WM_SYSKEYDOWN, VK_MENU, KeyDataAlt);
    // The sum works as a check of all three keys because each flag is 0 or 1.
    EXPECT_EQ(CtrlDown + ShiftDown + AltDown, 3);
    Send(WM_KEYUP, VK_SHIFT, KeyDataReleased);
    EXPECT_EQ(ShiftDown, 0);
    // The release reaches the root first, with its key data.
    ASSERT_EQ(root->Of(WM_KEYUP).size(), 1u);
    EXPECT_EQ(root->Of(WM_KEYUP)[0], (Seen{WM_KEYUP, VK_SHIFT, KeyDataReleased}));
    Send(WM_SYSKEYUP, VK_MENU, KeyDataAlt);
    EXPECT_EQ(AltDown, 0);
    Send(WM_SETFOCUS);
    EXPECT_EQ(window->WindowActive, 1);
    EXPECT_TRUE(window->IsDrawingEnabled());
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Send(WM_SYSKEYDOWN, VK_MENU, KeyDataAlt);
    // Control is still down from the start of the test and Alt was pressed again just above.
    // Windows sends a key release to whichever window has the focus, so this window would not hear
    // of theirs and has to clear the flags itself when it loses the focus.
    Send(WM_KILLFOCUS);
    EXPECT_EQ(window->WindowActive, 0);
    EXPECT_FALSE(window->IsDrawingEnabled());
    EXPECT_EQ(CtrlDown + ShiftDown + AltDown, 0);
    // A held button is let go with the focus: it must not repeat.
    EXPECT_FALSE(window->IsMouseButtonHeld());
}

TEST_F(MainWindowTest, AltKeys) {
    Open();
    testing_support::TempDir shots;
    char previous[4096];
    // Screenshots are written to the current directory, so the test moves into a temporary one and
    // counts files there. The old directory is kept and restored at the end, because the temporary
    // one goes away with its object.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(shots.Path().c_str()), 0);
    auto* root = new Recorder(99, CRect(0, 0, 640, 480));
    window->RootControl->AddChild(root);
    struct Case {
        WPARAM key;
        LPARAM data;
        int flags;
        std::vector<WPARAM> rootKeys;
        // A letter reaches the battle view as its distance from 'A': 'B' gives 1 and 'Y' gives 24.
        // 'A' and 'Z' lie just outside the accepted range, and 'S' takes a screenshot instead of
        // sending 18.
        std::vector<int> debugKeys;
        // The directory is not emptied between cases, so the one case that expects a screenshot
        // has to stay last. Any case after it would still count its file.
        bool screenshot;
    } cases[] = {
        {'1', KeyDataAlt, 0, {'1'}, {}, false},
        {'9', KeyDataAlt, ScreenBattle, {'9'}, {}, false},
        {'0', KeyDataAlt, 0, {}, {}, false},
        {VK_NUMPAD0 + 4, KeyDataAlt, 0, {'4'}, {}, false},
        {'B', KeyDataAlt, ScreenBattle, {}, {1}, false},
        {'Y', KeyDataAlt, ScreenBattle | ScreenModal, {}, {24}, false},
        {'A', KeyDataAlt, ScreenBattle, {}, {}, false},
        {'Z', KeyDataAlt, ScreenBattle, {}, {}, false},
        {'B', KeyDataAlt, ScreenMainMenu, {}, {}, false},
        {'B', 0, ScreenBattle, {}, {}, false}, // F10-style: no Alt context
        {'S', KeyDataAlt, ScreenBattle, {}, {}, true},
    };
    for (const Case& c : cases) {
        window->ScreenFlags = c.flags;
        root->seen.clear();
        view().debugKeys.clear();
        // Cleared before each case, so that a 1 afterwards was set by the key itself. Only the
        // digits that are passed on to the root set it; the letters leave it at 0.
        AltDown = 0;
        EXPECT_EQ(Send(WM_SYSKEYDOWN, c.key, c.data), 0);
        std::vector<WPARAM> keys;
        // The keys are sent as WM_SYSKEYDOWN but looked for as WM_KEYDOWN: an Alt digit is passed
        // to the root as an ordinary key-down, with AltDown telling the receiver that Alt was
        // held.
        for (const Seen& s : root->Of(WM_KEYDOWN))
            keys.push_back(s.wParam);
        EXPECT_EQ(keys, c.rootKeys) << char(c.key);
        EXPECT_EQ(view().debugKeys, c.debugKeys) << char(c.key);
        EXPECT_EQ(AltDown, c.rootKeys.empty() ? 0 : 1) << char(c.key);
        // Whatever number the screenshot counter has reached in this process.
        int taken = 0;
        for (const auto& e : std::filesystem::directory_iterator(shots.Path()))
            taken += e.path().filename().string().rfind("Tarvel", 0) == 0;
        EXPECT_EQ(taken, c.screenshot ? 1 : 0) << char(c.key);
    }
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(MainWindowTest, PauseOpensTheMessageDialogInASinglePlayerBattle) {
    Open();
    window->ScreenFlags = ScreenBattle;
    SessionMode = SessionHostAndPlay;
    Send(WM_KEYDOWN, VK_PAUSE);
    EXPECT_EQ(window->RootControl->Children().size(), 0u);
    SessionMode = SessionSinglePlayer;
    Send(WM_KEYDOWN, VK_PAUSE);
    ASSERT_EQ(window->RootControl->Children().size(), 1u);
    // The cast holds because the fake factory makes its message dialog as a FakePanel. The root
    // control owns the dialog and frees it with the screens.
    auto* dialog = static_cast<FakePanel*>(window->RootControl->Children()[0]);
    EXPECT_EQ(dialog->name, "messagedialog");
    EXPECT_STREQ(dialog->GetText(), TextLine(119));
    EXPECT_EQ(dialog->Rect(), CRect(32, 48, 608, 432));
    // Shown: its controls built, active, and the game paused under it.
    EXPECT_EQ(dialog->childrenBuilt, 1);
    EXPECT_TRUE(dialog->IsActive());
    EXPECT_EQ(window->ScreenFlags, ScreenBattle | ScreenModal);
}

TEST_F(MainWindowTest, ShowDialogDarkensTheScreenAndMarksTheNotice) {
    Open();
    // Presenting requires the focus. Without this message the darkened picture would stay in the
    // back buffer and the comparison with the primary surface below would fail.
    Send(WM_SETFOCUS);
    const WORD colour = PixelFormat.MakePixel(200, 160, 80);
    LockBackBuffer();
    FillRect(0, 0, 640, 480, colour);
    UnlockBackBuffer();
    auto* notice = new FakePanel("notice", 1, CRect(10, 10, 20, 20));
    // Has to be set before ShowDialog, which compares its argument with this member. That match is
    // what yields ScreenNotice instead of the ScreenModal flag an ordinary dialog gets.
    window->NoticeDialog = notice;
    window->ShowDialog(notice);
    EXPECT_EQ(window->ScreenFlags, ScreenNotice);
    EXPECT_EQ(notice->Parent(), window->RootControl);
    const WORD* row = reinterpret_cast<const WORD*>(BackBuffer->Pixels());
    EXPECT_NE(row[0], colour);
    EXPECT_EQ(row[639], row[0]);
    // What the back buffer holds was presented.
    EXPECT_EQ(reinterpret_cast<const WORD*>(PrimarySurface->Pixels())[300], row[300]);
    // A null dialog is accepted and changes nothing, so a caller may pass on the result of a maker
    // that produced none.
    window->ShowDialog(nullptr);
    EXPECT_EQ(window->ScreenFlags, ScreenNotice);
}

TEST_F(MainWindowTest, PaintPresentsOnlyWhileTheWindowHasTheFocus) {
    Open();
    const WORD colour = PixelFormat.MakePixel(40, 200, 90);
    LockBackBuffer();
    FillRect(0, 0, 640, 480, colour);
    UnlockBackBuffer();
    // A lambda rather than a stored value, so that each check reads the primary surface's first
    // pixel afresh.
    const auto shown = [] { return reinterpret_cast<const WORD*>(PrimarySurface->Pixels())[0]; };
    Send(WM_PAINT);
    EXPECT_NE(shown(), colour);
    Send(WM_SETFOCUS);
    Send(WM_PAINT);
    EXPECT_EQ(shown(), colour);
    // The window was uncovered: it is shown whole again, though nothing changed.
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    const int presents = video.ShowCount();
    Send(WM_PAINT);
    EXPECT_EQ(video.ShowCount(), presents + 1);
    EXPECT_EQ(video.LastShown(), CRect(0, 0, 640, 480));
    // In the Windows protocol TRUE means the message has been dealt with, which keeps the system
    // from putting the class cursor back over the window.
    EXPECT_EQ(Send(WM_SETCURSOR), TRUE);
}

TEST_F(MainWindowTest, UnlistedCommandsAreOfferedToTheRoot) {
    Open();
    auto* root = new Recorder(99, CRect(0, 0, 640, 480));
    window->RootControl->AddChild(root);
    std::vector<Seen> dispatched;
    // Sees the commands that the window lists but does not carry out itself. Recording them in
    // order lets the test compare both the sequence and the unchanged parameters.
    window->SetGameCommandHandler([&](UINT command, WPARAM w, LPARAM l) {
        dispatched.push_back({command, w, l});
    });
    const UINT unlisted[] = {1047, 1059, 1060, 1079, 1081, 1093,     1094, 1095,
                             1101, 1126, 1134, 1146, 1156, 1024 + 1, 1158, 2000};
    for (UINT m : unlisted) {
        root->seen.clear();
        // An unlisted command arrives at the root exactly once with its parameters intact, and the
        // handler hears nothing of it. The two routes exclude each other: a listed command given
        // to the handler is not offered to the root as well.
        Send(m, 7, 0);
        EXPECT_EQ(root->seen, (std::vector<Seen>{{m, 7, 0}})) << m;
    }
    EXPECT_TRUE(dispatched.empty());
    // The listed commands of the screens and dialogs that the shell does not make go to the
    // handler.
    const UINT listed[] = {1046, 1048, 1052, 1061, 1066, 1105, 1127};
    for (UINT m : listed) {
        root->seen.clear();
        Send(m, 3, 0);
        EXPECT_TRUE(root->seen.empty()) << m;
    }
    ASSERT_EQ(dispatched.size(), std::size(listed));
    for (size_t i = 0; i < std::size(listed); ++i)
        EXPECT_EQ(dispatched[i], (Seen{listed[i], 3, 0}));
    // The final movie's command answers 1 whatever happens, and the window closes after it.
    EXPECT_EQ(Send(1078), 1);
    EXPECT_EQ(TakePosted(), (std::vector<Seen>{{WM_CLOSE, 0, 0}}));
    // An unlisted command's result comes from the root; the recorder answers 0, in contrast to the
    // fixed 1 above.
    EXPECT_EQ(Send(1079), 0);
    // The music player's read failure closes the window.
    Send(1157);
    EXPECT_EQ(TakePosted(), (std::vector<Seen>{{WM_CLOSE, 0, 0}}));
}

TEST_F(MainWindowTest, CharactersReachTheRootOnce) {
    Open();
    auto* root = new Recorder(99, CRect(0, 0, 640, 480));
    window->RootControl->AddChild(root);
    // As with key-downs, the key data is dropped and the root sees 0. Both answers are tried, 0
    // here and 1 below, because an unclaimed character must not be offered a second time.
    Send(WM_CHAR, 0xE9, 0x00210001);
    EXPECT_EQ(root->seen, (std::vector<Seen>{{WM_CHAR, 0xE9, 0}}));
    root->answer = 1;
    root->seen.clear();
    Send(WM_CHAR, 'q', 1);
    EXPECT_EQ(root->seen, (std::vector<Seen>{{WM_CHAR, 'q', 0}}));
}

TEST_F(MainWindowTest, MouseMessagesReachTheRootAndTrackTheLeftButton) {
    Open();
    auto* root = new Recorder(99, CRect(0, 0, 640, 480));
    window->RootControl->AddChild(root);
    // Puts the software pointer and the system cursor at different places, so that the position
    // read after each move shows whether the window pulled the system cursor back.
    MousePointer.MoveTo(50, 60);
    input.SetCursorPos(300, 200);

    // Not handled: the system cursor stays.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(CPoint(p), CPoint(300, 200));
    // Handled: it snaps back to the software pointer.
    root->answer = 1;
    Send(WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(301, 201));
    GetCursorPos(&p);
    EXPECT_EQ(CPoint(p), CPoint(50, 60));

    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    EXPECT_EQ(LeftButtonDown, 1);
    EXPECT_TRUE(window->IsMouseButtonHeld());
    Send(WM_MOUSEREPEAT, 1, MAKELPARAM(10, 20));
    Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(11, 21));
    Send(WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(12, 22));
    EXPECT_EQ(LeftButtonDown, 0);
    // A double click is passed on but does not count as holding the button, so LeftButtonDown
    // stays 0 after the release before it.
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(13, 23));
    EXPECT_EQ(LeftButtonDown, 0);
    // Mouse messages keep both parameters unchanged and arrive in the order sent, whatever the
    // root answered.
    EXPECT_EQ(root->seen, (std::vector<Seen>{
                              {WM_MOUSEMOVE, 0, MAKELPARAM(300, 200)},
                              {WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(301, 201)},
                              {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)},
                              {WM_MOUSEREPEAT, 1, MAKELPARAM(10, 20)},
                              {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(11, 21)},
                              {WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(12, 22)},
                              {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(13, 23)},
                          }));
}

// The tick slot holds a plain function pointer, which cannot carry captured state, so the count
// has to live outside the test. The test sets it to 0 before using it.
int g_ticks = 0;
void CountTick() {
    ++g_ticks;
}

TEST_F(MainWindowTest, ThePointerRepeatsAHeldButtonAndCallsTheTickSlot) {
    Open();
    auto* root = new Recorder(99, CRect(0, 0, 640, 480));
    window->RootControl->AddChild(root);
    // The music's tick goes into the main window's slot, which the pointer's update calls.
    DisplayWindow().SetTickSlot(CountTick);
    EXPECT_EQ(window->TickSlot(), &CountTick);
    g_ticks = 0;

    MousePointer.MoveTo(30, 40);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
    // The repeat delay lies between the two steps: nothing is due 100 ms after the press, and one
    // repeat is due at 151 ms. Update only posts the message, so the root sees it once Pump has
    // run.
    now += 100;
    MousePointer.Update();
    EXPECT_EQ(Pump(), 0);
    now += 51;
    MousePointer.Update();
    root->seen.clear();
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(root->seen, (std::vector<Seen>{{WM_MOUSEREPEAT, 1, MAKELPARAM(30, 40)}}));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    now += 1000;
    MousePointer.Update();
    EXPECT_EQ(Pump(), 0);
    // One call for each of the three updates, whether or not a button was held or a repeat was
    // due.
    EXPECT_EQ(g_ticks, 3);
    window->SetTickSlot(nullptr);
}

TEST_F(MainWindowTest, TooltipTextIsTheHelpTextUnderThePoint) {
    std::string text = "unchanged";
    window = std::make_unique<CMainWindow>("");
    // Without a root control there is nothing to ask and the answer is false. Once the root exists
    // the answer is true even over an object without help text, and the string is then set to
    // empty.
    EXPECT_FALSE(window->TooltipTextAt(5, 5, &text));
    window->CreateScreens();
    auto* plain = new CVisualObject(1, 0, 0, 100, 100);
    auto* helped = new CVisualObject(2, 50, 50, 80, 80, "Open the door");
    window->RootControl->AddChild(plain);
    window->RootControl->AddChild(helped);
    // Both objects cover this point and the one added last wins. At (10, 10) only the plain one is
    // hit, and once the upper one is hidden the search falls through to the plain one here too.
    EXPECT_TRUE(window->TooltipTextAt(60, 60, &text));
    EXPECT_EQ(text, "Open the door");
    EXPECT_TRUE(window->TooltipTextAt(10, 10, &text));
    EXPECT_EQ(text, "");
    helped->SetFlags(VoHidden, TRUE);
    EXPECT_TRUE(window->TooltipTextAt(60, 60, &text));
    EXPECT_EQ(text, "");
}

TEST_F(MainWindowTest, CursorClipFollowsTheAttachedBottomPanel) {
    Open("-800");
    // The fixture's input is 1024 by 768, so a backend matching the 800 by 600 window is put in
    // its place for this test.
    platform::CHeadlessInput screen(800, 600);
    platform::SetInputBackend(&screen);
    const RECT desktop{0, 0, 800, 600};
    window->SaveCursorClip();
    EXPECT_EQ(CRect(window->SavedCursorClip), CRect(desktop));

    window->BattleView->AddChild(window->QuickItemBar);
    view().bottomBar = true;
    // The clip's right edge is 800 - 160 = 640, where the right column starts. Its bottom is 600 -
    // 90 = 510 while the bottom bar or the side panel is shown, and 600 when neither is.
    window->ClipCursorToView();
    RECT clip;
    GetClipCursor(&clip);
    EXPECT_EQ(CRect(clip), CRect(0, 0, 640, 510));
    view().bottomBar = false;
    window->ClipCursorToView();
    GetClipCursor(&clip);
    EXPECT_EQ(CRect(clip), CRect(0, 0, 640, 600));
    view().sidePanel = true;
    window->ClipCursorToView();
    GetClipCursor(&clip);
    EXPECT_EQ(CRect(clip), CRect(0, 0, 640, 510));
    window->RestoreCursorClip();
    GetClipCursor(&clip);
    EXPECT_EQ(CRect(clip), CRect(desktop));
    // The replacement is a local object, and TearDown destroys the window only after it is gone.
    // Putting the fixture's backend back first keeps the window from using a dead one.
    platform::SetInputBackend(&input);
}

TEST_F(MainWindowTest, DraggedItemHasItsOwnCursor) {
    MountArchive("graphics.res");
    Open();
    int item = 0, source = 0;
    window->EndDragItem(); // nothing dragged: nothing happens
    EXPECT_EQ(window->DragIndex, -1);
    // The item and its source are kept as bare pointers and compared by address only, so any two
    // local variables will do. The cursor is loaded from a file, which is why the graphics archive
    // is mounted before Open.
    window->BeginDragItem(&item, &source, CursorFiles[CursorPickup].file, 3);
    ASSERT_NE(window->DragCursor, nullptr);
    EXPECT_EQ(window->DragCursor->HotX(), 40);
    EXPECT_EQ(window->DragCursor->HotY(), 40);
    EXPECT_EQ(window->DragCursor->FrameTime(), 1000000000);
    EXPECT_EQ(window->DragItem, &item);
    EXPECT_EQ(window->DragSource, &source);
    EXPECT_EQ(window->DragIndex, 3);
    window->EndDragItem();
    EXPECT_EQ(window->DragCursor, nullptr);
    EXPECT_EQ(window->DragItem, nullptr);
    EXPECT_EQ(window->DragSource, nullptr);
    EXPECT_EQ(window->DragIndex, -1);
}

TEST_F(MainWindowTest, DeleteScreensFreesEveryObjectOnce) {
    Open();
    CMainWindow& w = *window;
    // The battle layout: the battle view and the right column with its panels on the root,
    // the bottom panels and the chat line on the battle view, the info window also inside
    // four screens, the main menu on the root, a dialog shown, and objects of their own.
    w.RootControl->AddChild(w.BattleView);
    w.RootControl->AddChild(w.RightColumn);
    for (CPanel* p : {w.MiniMap, w.CommandPanel, w.InfoWindow, w.StructureInfo})
        w.RightColumn->AddChild(p);
    w.BattleView->AddChild(w.QuickItemBar);
    w.BattleView->AddChild(w.BackpackPanel);
    w.BattleView->AddChild(new FakePanel("tips", 16, CRect(10, 20, 370, 188)));
    w.OpenChatLine();
    // The info window now hangs under five parents, these four and the right column. Deleting each
    // tree blindly would free it five times, so DeleteScreens has to take shared panels into
    // account.
    for (CPanel* screen : {w.SchoolScreen, w.InnScreen, w.ShopScreen, w.HeroCreateScreen})
        screen->AddChild(w.InfoWindow);
    w.ShopScreen->AddChild(new FakePanel("shopitems", 5, CRect(0, 0, 10, 10)));
    w.RootControl->AddChild(w.MainMenuScreen);
    w.ShowDialog(new FakePanel("messagedialog", 1, CRect(0, 0, 100, 100)));
    // Reachable in two ways, through this member and as a shown dialog under the root, yet it must
    // be freed once. The save dialog below is reachable through its member alone and must not be
    // missed.
    w.LoadGameDialog = new FakePanel("loaddialog", 1, CRect(0, 0, 100, 100));
    w.ShowDialog(w.LoadGameDialog);
    // Closed, its completion not handled yet.
    w.SaveGameDialog = new FakePanel("savedialog", 1, CRect(0, 0, 100, 100));

    w.DeleteScreens();
    const char* once[] = {
        "battleview",    "rightcolumn",  "minimap",   "commandpanel", "infowindow", "structureinfo",
        "backpack",      "quickitembar", "shop",      "globalmap",    "mainmenu",   "inn",
        "school",        "town",         "credits",   "logo",         "herocreate", "herolist",
        "heroselect",    "famehall",     "documents", "amount",       "tips",       "shopitems",
        "messagedialog", "loaddialog",   "savedialog"};
    for (const char* name : once)
        EXPECT_EQ(freed[name], 1) << name;
    // Catches an object freed under a name that is not in the list. The console and the chat line
    // are not recording panels, so they are checked through the window's members instead.
    EXPECT_EQ(freed.size(), std::size(once));
    EXPECT_EQ(w.RootControl, nullptr);
    EXPECT_EQ(w.InfoWindow, nullptr);
    EXPECT_EQ(w.ConsoleWindow, nullptr);
    EXPECT_EQ(w.LoadGameDialog, nullptr);
    EXPECT_EQ(w.ChatLineOpen, 0);
    // Repeating the call, and then destroying the window, has to work with every pointer already
    // cleared.
    w.DeleteScreens(); // nothing left to free
    window.reset();
    EXPECT_EQ(freed.size(), std::size(once));
}

TEST_F(MainWindowTest, SettingsAreBoundToTheWindowAndTheBattleView) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
    auto store = [key](const char* name, DWORD value) {
        RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    };
    store("GameSpeed", 7);
    store("FormationMode", 2);
    store("WimpyMode", 9); // outside what the game writes: left alone
    store("ShowFlyingHP", 0);
    store("lastprotocol", 3);
    // This value name is the one bound to LastCutScene, as the check after ReadSettings shows.
    store("Using VxD", 5);
    const char address[] = "10.0.0.7";
    // sizeof counts the terminating zero, which a REG_SZ value is expected to include.
    RegSetValueEx(key, "lastip", REG_SZ, reinterpret_cast<const BYTE*>(address), sizeof address);
    RegCloseKey(key);

    Open();
    EXPECT_EQ(window->ReadSettings(), 1);
    EXPECT_EQ(window->GameSpeed, 7);
    EXPECT_EQ(view().FormationMode, 2);
    EXPECT_EQ(view().WimpyMode, 0);
    EXPECT_EQ(view().ShowFlyingHP, 0);
    EXPECT_EQ(window->ProtocolChoice, 3);
    EXPECT_EQ(window->ServerAddress, "10.0.0.7");
    EXPECT_EQ(LastCutScene, 5);

    // Written back when the window closes, after which it is gone.
    window->GameSpeed = 1;
    view().WimpyMode = 2;
    window->PhoneBook.entries = {"555-0101", "555-0102"};
    // Saved beforehand because Window() is null once the close has been handled. The CMainWindow
    // object itself outlives its handle, so its phone book can still be compared further down.
    const HWND handle = window->Window();
    Send(WM_CLOSE);
    EXPECT_EQ(window->Window(), nullptr);
    EXPECT_FALSE(IsMessageWindow(handle));
    EXPECT_EQ(MainWindowHandle, nullptr);
    EXPECT_EQ(window->RootControl, nullptr);
    EXPECT_EQ(freed["battleview"], 1);
    MSG quit;
    ASSERT_TRUE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    // The starting values of the entries compared below differ from what was stored, so a match
    // can only come from the read: speed 4 becomes 1, formation 1 becomes 2, wimpy 0 becomes 2,
    // protocol 0 becomes 3 and cut 2 becomes 5.
    int speed = 4, formation = 1, wimpy = 0, allHp = 0, flyingHp = 1, protocol = 0, cut = 2;
    std::vector<std::string> phones;
    CSettingsTargets t;
    t.gameSpeed = &speed;
    t.formationMode = &formation;
    t.wimpyMode = &wimpy;
    t.showAllHitPoints = &allHp;
    t.showFlyingHP = &flyingHp;
    t.protocolChoice = &protocol;
    t.phoneBook = &phones;
    t.lastCutScene = &cut;
    EXPECT_EQ(ReadSettings(t), 1);
    EXPECT_EQ(speed, 1);
    EXPECT_EQ(formation, 2);
    EXPECT_EQ(wimpy, 2);
    EXPECT_EQ(protocol, 3);
    EXPECT_EQ(phones, window->PhoneBook.entries);
    EXPECT_EQ(cut, 5);
    // A global that TearDown does not reset, so the value read here would otherwise carry over
    // into later tests.
    LastCutScene = 2;
}

TEST_F(MainWindowTest, ConsoleTextIsShownOnADedicatedServerAndAlwaysFreed) {
    Open();
    for (int i = 0; i < 16; ++i)
        PlayerColourRamps[3][i] = WORD(0x1000 + i);
    SessionMode = SessionDedicatedServer;
    // The digits before the bar choose the player's colour ramp and are cut from the shown text;
    // 35 wraps round to ramp 3. Text without such a prefix is shown in light grey.
    ConsolePostText("3|Alice joined");
    ConsolePostText("Turn 12.");
    ConsolePost("35|wraps to ramp 3");
    // Each post queues one message and the log stays empty until it is dispatched. The texts
    // travel as allocated memory, so whoever takes the message out must also free it.
    EXPECT_EQ(Pump(), 3);
    CMessageLog& log = view().MessageLog;
    ASSERT_EQ(log.Count(), 3u);
    EXPECT_EQ(log.Line(0), "Alice joined "); // the paragraph end shows as a blank
    EXPECT_EQ(log.Ramp(0), PlayerColourRamps[3]);
    EXPECT_EQ(log.Time(0), 30000u);
    EXPECT_EQ(log.Line(1), "Turn 12. ");
    EXPECT_EQ(log.Ramp(1), TextRampLightGrey);
    EXPECT_EQ(log.Line(2), "wraps to ramp 3 ");
    EXPECT_EQ(log.Ramp(2), PlayerColourRamps[3]);

    // Elsewhere the text is only freed (the sanitizer's leak check sees it).
    log.Clear();
    SessionMode = SessionSinglePlayer;
    ConsolePostText("not shown");
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(log.Count(), 0u);
    // Waiting when the window goes: the queue frees it.
    ConsolePostText("never read");
    window.reset();
}

TEST(WorldHostMaker, MakesTheInstalledHost) {
    class Host : public CQuietHost {
    public:
        int Init(int mode) override { return mode == 3 ? 0 : 2; }
        void Tick() override { ++SubStepCounter; }
    };
    // Without a factory the maker returns null, which callers have to expect. The factory is
    // process-wide, so it is removed again at the end of the test.
    EXPECT_EQ(MakeWorldHost(), nullptr);
    SetWorldHostFactory([] { return std::make_unique<Host>(); });
    std::unique_ptr<CWorldHost> host = MakeWorldHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Init(3), 0);
    host->Tick();
    EXPECT_EQ(host->SubStepCounter, 1u);
    EXPECT_TRUE(SetWorldHostFactory(nullptr));
    EXPECT_EQ(MakeWorldHost(), nullptr);
}

} // namespace

TEST_F(MainWindowTest, NetworkConsoleLinesReachTheLogAndWarningsTheLogFile) {
    Open();
    SessionMode = SessionDedicatedServer;
    // The line is only queued by the other thread; the log is touched later, when Pump runs on the
    // test's own thread. Joining first makes sure the message is already waiting.
    std::thread([] { NetConsolePost("Drv: unknown cmd type!"); }).join(); // a transport thread
    EXPECT_EQ(Pump(), 1);
    ASSERT_EQ(view().MessageLog.Count(), 1u);
    EXPECT_EQ(view().MessageLog.Line(0), "Drv: unknown cmd type! ");

    testing::internal::CaptureStderr();
    // The line break inside the text becomes a space and the one at the end remains, so that each
    // warning takes a single line in the log file.
    NetWarning("CLlDriver::SendData().\nConnection lost.\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Network: WARNING! CLlDriver::SendData(). Connection lost.\n");
    EXPECT_EQ(Pump(), 0); // nothing for the player to see

    // Without the window, the network's defaults again.
    window.reset();
    testing::internal::CaptureStderr();
    NetConsolePost("line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "line\n");
}
