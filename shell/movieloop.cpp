// Movies and the modal loop: the logos at start-up, cut-scenes, the final movie, each played
// in a local message loop that a key or a click cuts short, and a dialog shown modally.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "foundation/movie/smackplayer.h"
#include "foundation/sound/music.h"
#include "foundation/text/texttable.h"
#include "platform/clock.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/mainwindow.h"
#include "shell/nestedwait.h"
#include "shell/panel.h"
#include "shell/passdue.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

const char* const kLogoMovies[] = {"video4\\logos\\velkor.smk", "video4\\logos\\drasta.smk",
                                   "video4\\logos\\orvenn.smk"};
constexpr const char* kFinalMovie = "video4\\rom.smk";
constexpr int kLastCutScenePart = 99;
// The longest wait between looks at the queue while a movie waits for its next frame.
constexpr DWORD kMovieInputPoll = 10;

bool EndsMovie(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_LBUTTONDOWN ||
           message == WM_RBUTTONDOWN || message == WM_CLOSE || message == WM_QUIT;
}

void Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

void CMainWindow::PumpInput() {
    if (m_inputPump)
        m_inputPump();
}

void CMainWindow::ClearScreen() {
    LockBackBuffer();
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    UnlockBackBuffer();
    PresentScreen();
}

int CMainWindow::PlayMovie(const char* name) {
    CSmackPlayer player;
    player.window = m_window;
    player.SetTargetSurface(PrimarySurface);
    player.destX = CentreLeft;
    player.destY = CentreTop + 60;
    if (!player.OpenWithScript(name, 640, 360))
        return 1;
    if (player.GetMovieSize().cy == 480) {
        player.destX = CentreLeft;
        player.destY = CentreTop;
        player.SetTargetSize(player.GetMovieSize().cx, 480);
    }
    for (;;) {
        PumpInput();
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (EndsMovie(msg.message)) {
                player.Close();
                // Closing the window or ending the program is not the movie's to swallow.
                if (msg.message == WM_QUIT)
                    PostQuitMessage(static_cast<int>(msg.wParam));
                else if (msg.message == WM_CLOSE)
                    ::PostMessage(msg.hwnd, WM_CLOSE, msg.wParam, msg.lParam);
                return 0;
            }
            DispatchMessage(&msg);
            continue;
        }
        if (!player.Step(0)) {
            player.Close();
            return 1;
        }
        const DWORD wait = player.IsPaused() ? kMovieInputPoll : player.TimeToNextFrame();
        if (wait)
            Sleep(std::min(wait, kMovieInputPoll));
    }
}

int CMainWindow::PlayLogoMovies() {
    if (MusicPlayer)
        MusicPlayer->Stop();
    if (!MoviesAvailable)
        return 0;
    ScreenFlags |= ScreenMovie;
    MousePointer.Update();
    MousePointer.Hide();
    ClearScreen();
    int result = 0;
    for (const char* logo : kLogoMovies) {
        result = PlayMovie(logo);
        if (!result)
            break;
    }
    ScreenFlags &= ~ScreenMovie;
    MousePointer.Show();
    ClearScreen();
    return result;
}

void CMainWindow::PlayCutScene(int n) {
    if (MusicPlayer)
        MusicPlayer->Stop();
    if (!MoviesAvailable)
        return;
    ScreenFlags |= ScreenMovie;
    WriteSettings();
    const CTextTable& paths = GameText(TextCutPaths);
    if (n == -1) {
        // The campaign's mission: its line "m<number>" in the table.
        const int mission = AppServices().currentMission ? AppServices().currentMission() : -1;
        char line[32];
        std::snprintf(line, sizeof line, "m%d", mission);
        for (int i = 0; i < paths.Count() && n == -1; ++i)
            if (std::strcmp(paths.GetText(i), line) == 0)
                n = i;
        if (n != -1 && LastCutScene < n)
            LastCutScene = n;
    }
    bool found = false;
    // A number outside the table names no folder: nothing plays.
    if (n >= 0 && n < paths.Count()) {
        for (int part = 1; part <= kLastCutScenePart; ++part) {
            char name[MaxPathLength + 1];
            std::snprintf(name, sizeof name, "%s\\%s\\%02d.smk", VideoSetName.c_str(),
                          paths.GetText(n), part);
            CResFile file;
            bool exists = false;
            try {
                exists = file.Open(name, CFile::modeRead) != FALSE;
            } catch (const CFileException&) {
            }
            if (!exists)
                continue;
            if (!found) {
                found = true;
                MousePointer.Update();
                MousePointer.Hide();
                ClearScreen();
            }
            file.Close();
            if (!PlayMovie(name))
                break;
        }
    }
    ScreenFlags &= ~ScreenMovie;
    if (found)
        MousePointer.Show();
    ClearScreen();
}

void CMainWindow::PlayFinalMovie() {
    if (RootControl && RootControl->FindChild(1020)) {
        if (BattleView)
            BattleView->ClearObjects(1);
        if (TownScreen)
            TownScreen->HandleMessage(CMD_OK, 0, 0);
    } else if (BattleActive() && BattleView) {
        BattleView->ClearObjects(1);
    }
    ClearScreen();
    ScreenFlags |= ScreenModal;
    PlayMovie(kFinalMovie);
    PostMessage(WM_CLOSE, 0, 0);
    ScreenFlags &= ~ScreenModal;
}

void CMainWindow::RunModal(CPanel* dialog) {
    ShowDialog(dialog);
    // Game commands, other panels' completions and close requests wait until the dialog has
    // ended, so that nothing changes the screens or closes the window underneath it.
    CNestedWait wait;
    for (;;) {
        PumpInput();
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Asleep until input comes or the pointer or the music has something to do; what
            // fell due is done, and an ask made before or under the dialog wakes it once.
            const DWORD wait = RestWait(timeGetTime());
            if (wait != 0) {
                if (m_inputWait)
                    m_inputWait(wait);
                else
                    platform::WaitForMessage(wait);
            }
            ClearPassAsks();
            MousePointer.Update();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (msg.message == CMD_DIALOGDONE &&
            reinterpret_cast<CVisualObject*>(msg.wParam) == static_cast<CVisualObject*>(dialog)) {
            // Its completion runs later, from the main loop, before what waited.
            ::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            return;
        }
        wait.Take(msg);
        MousePointer.Update();
    }
}
