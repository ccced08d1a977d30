// The game's own window on SDL's X11 driver under a virtual X display, started as the program
// starts, on the sample data, and played with the X server's mouse (XTest): what the window
// tests share. Each test derives its fixture from this one.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/graphics/display.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/app.h"
#include "shell/mainwindow.h"
#include "tests/shell/xinput.h"
#include "tests/support/tempdir.h"
#include "tests/support/virtualdisplay.h"

namespace testing_support {

class GameWindowTest : public ::testing::Test {
protected:
    // How long a whole test may take in real time (only a run that hangs on a loaded machine
    // comes near it).
    static constexpr auto kDeadline = std::chrono::seconds(120);

    // ownDataFolder: the game's data folder (TARVEL_DATA_DIR) is one of the test's folder.
    explicit GameWindowTest(bool ownDataFolder = true) : m_ownDataFolder(ownDataFolder) {}

    // Skips without Xvfb; starts the virtual display and its pointer and points the game's
    // window, sound and folders at them and at the test's folder.
    void SetUp() override;
    // Closes the game (CloseTheGame), gives back what the program shares and ends the display.
    void TearDown() override;
    // Closes the game's window and ends the application.
    void CloseTheGame();

    // Started as the program starts, with the command line (and the server-list file the
    // program was given to open, if any): the game's parts, then the application (the logo
    // movies a frame long each); then where its window stands.
    void StartTheGame(const std::string& commandLine, const std::string& serverListFile = "");
    // The main menu, on the real clock.
    void AwaitTheMainMenu();
    // The window is the X server's focus, as a window manager makes a window that was clicked.
    void FocusTheWindow();

    CMainWindow& Window() { return *m_app->MainWindow(); }
    bool InTime() const { return std::chrono::steady_clock::now() - m_started < kDeadline; }

    // Dispatches what waits in the queue, as the program's loop does, and remembers the mouse
    // messages that came.
    void Dispatch();
    // One pass of the program's loop: input, messages, the idle pass.
    virtual void Pass();
    // Passes of the game until done, for at most the seconds in real time; done is looked at
    // once more at the end.
    bool PassesFor(const std::function<bool()>& done, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && !m_quit) {
            if (done())
                return true;
            Pass();
            SDL_Delay(1);
        }
        return done();
    }
    // Waits in real time, the game's clock standing, for a mouse message of the kind at the
    // point to come from the X server; a press soon after another at the same point comes as
    // a double click.
    bool AwaitMouse(UINT message, LONG x, LONG y);
    // The X server's pointer to a point of the game's screen; the game sees it move.
    virtual bool MoveTo(LONG x, LONG y);
    // A left click at the point of the game's screen, through the X server, a pass after each
    // of its events.
    ::testing::AssertionResult Click(POINT p);

    static POINT Middle(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // A point of the main menu's button: the pixel of its area in the menu's mask nearest the
    // middle of its picture; x is -1 without the main menu.
    POINT MenuButtonPoint(int button);

    TempDir m_dir;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<XPointer> m_pointer;
    std::unique_ptr<CGameApp> m_app;
    std::chrono::steady_clock::time_point m_started;
    std::vector<MSG> m_mouse;
    LONG m_passes = 0;
    bool m_quit = false;
    int m_windowX = 0;
    int m_windowY = 0;

private:
    // A message the test takes out of the queue instead of dispatching it.
    virtual bool TakesOut(const MSG&) { return false; }

    bool m_ownDataFolder;
};

} // namespace testing_support
