// The hero screens in the main window as the program builds it (the game's parts installed,
// every screen made by the real makers, the game's own host, the sample data), on a headless
// display of either 16-bit pixel layout, with the game's fonts and texts, the null sound device
// and a hand-driven clock. Clicks and keys go through the window's procedure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "battle/unitlooks.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "foundation/text/font.h"
#include "frontend/herocreate.h"
#include "frontend/herolist.h"
#include "frontend/heroselect.h"
#include "frontend/herostats.h"
#include "frontend/textdialog.h"
#include "platform/audio_null.h"
#include "platform/crtrand.h"
#include "platform/diskpath.h"
#include "platform/msgbox.h"
#include "program/gameparts.h"
#include "shell/appservices.h"
#include "shell/settings.h"
#include "tests/frontend/hostsession.h"
#include "tests/support/goldenpicture.h"

namespace frontend_test {

class HeroScreensTest : public HostSession {
public:
    using MainWindowTest::Send;
    using MainWindowTest::window;

    void SetUp() override {
        HostSession::SetUp();
        m_services = AppServices();
        AddSearchPath(m_dir.Path().c_str());
        MountArchive("sfx.res");
        platform::UseNullAudio();
        m_box = platform::SetMessageBoxHook([this](const char* text, const char*, UINT) {
            boxes.emplace_back(text);
            return IDOK;
        });
        InstallGameParts();
        MoviesAvailable = 0;
        GameOptions.TipsMode = 1;
        crt_srand(1);
    }
    void TearDown() override {
        if (window) {
            window->LeaveBattle();
            window->DestroyWorldHost();
        }
        window.reset();
        if (m_gameFonts)
            FreeFonts();
        // Portraits are kept in the display's pixel layout.
        ClearPortraitCache();
        FreeInterfaceArt();
        FreeSfxCatalogue();
        ShutdownSound();
        FreeCursors();
        platform::SetAudioBackendFactory(nullptr);
        platform::SetMessageBoxHook(m_box);
        AppServices() = m_services;
        MoviesAvailable = 1;
        GameOptions.TipsMode = 1;
        SessionMode = SessionSinglePlayer;
        HostSession::TearDown();
    }

    // The window as the program makes it, then the graphics, the sound and the game's fonts.
    void OpenGame(const char* commandLine = "", bool format555 = false) {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory factory;
        ASSERT_TRUE(AppServices().installScreens);
        AppServices().installScreens(factory);
        window->SetScreenFactory(factory);
        window->CreateScreens();
        platform::HeadlessVideoOptions video;
        video.format555 = format555;
        platform::UseHeadlessVideo(video);
        ASSERT_EQ(InitDisplay(), TRUE);
        window->SetUpGraphicsAndSound();
        // The game's own fonts in place of the fixture's block glyphs.
        Font1 = Font2 = nullptr;
        LoadFonts();
        m_gameFonts = true;
        window->SetInputPump([this] { AnswerModal(); });
    }
    // A message run modally is read and answered with its first button.
    void AnswerModal() {
        if (!window || !window->RootControl || window->RootControl->Children().empty())
            return;
        auto* dialog = dynamic_cast<CMessageDialog*>(window->RootControl->Children().back());
        if (dialog && dialog->IsActive()) {
            modal.push_back(dialog->Text());
            dialog->HandleMessage(CMD_OK, 0, 0);
        }
    }

    CBattleView& View() { return *static_cast<CBattleView*>(window->BattleView); }
    CHeroSelectScreen& Select() {
        return *static_cast<CHeroSelectScreen*>(window->HeroSelectScreen);
    }
    CHeroCreateScreen& Create() {
        return *static_cast<CHeroCreateScreen*>(window->HeroCreateScreen);
    }

    // The pointer at the point, then the window's mouse messages.
    void Move(LONG x, LONG y, WPARAM buttons = 0) {
        MousePointer.MoveTo(x, y);
        Send(WM_MOUSEMOVE, buttons, MAKELPARAM(x, y));
    }
    void Down(LONG x, LONG y) {
        MousePointer.MoveTo(x, y);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Up(LONG x, LONG y) {
        MousePointer.MoveTo(x, y);
        Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void Click(LONG x, LONG y) {
        Down(x, y);
        Up(x, y);
    }
    void Key(WPARAM key) { Send(WM_KEYDOWN, key, 0); }
    void Type(const std::string& text) {
        for (char c : text)
            Send(WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    // Runs what was posted, the way the message loop does.
    void RunPosted(int n = 20) {
        MSG msg;
        while (n-- > 0 && PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // What was posted to the window, taken out of the queue.
    std::vector<UINT> PostedCommands() {
        std::vector<UINT> out;
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE)) {
            if (msg.message == 1137)
                delete[] reinterpret_cast<char*>(msg.wParam);
            out.push_back(msg.message);
        }
        return out;
    }
    static bool Has(const std::vector<UINT>& posted, UINT command) {
        return std::find(posted.begin(), posted.end(), command) != posted.end();
    }

    // The file names of the sounds that play now.
    static std::set<std::string> PlayingSounds() {
        std::set<std::string> names;
        for (int i = 0; i < SoundChannelCount(); ++i) {
            const CSoundChannel* channel = GetSoundChannel(i);
            DWORD status = 0;
            if (channel->sound && channel->buffer && channel->buffer->GetStatus(&status) == DS_OK &&
                (status & DSBSTATUS_PLAYING))
                names.insert(channel->sound->name);
        }
        return names;
    }
    static void StopSounds() { StopAllSoundChannels(); }

    // The screen's point of each mask value, the one nearest its region's middle row's middle.
    template <typename Screen>
    static POINT PointOf(const Screen& screen, int (Screen::*lookup)(LONG, LONG) const, int value) {
        std::vector<POINT> points;
        const CRect r = screen.ScreenRect();
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                if ((screen.*lookup)(x, y) == value)
                    points.push_back({x, y});
        if (points.empty())
            return {-1, -1};
        const LONG row = points[points.size() / 2].y;
        std::vector<POINT> onRow;
        for (const POINT& p : points)
            if (p.y == row)
                onRow.push_back(p);
        return onRow[onRow.size() / 2];
    }

    static ::testing::AssertionResult LooksLike(const std::string& name, const RECT& area) {
        return testing_support::MatchesGolden(
            testing_support::SourceDir() + "/tests/frontend/golden", name, area);
    }

    std::vector<std::string> modal;
    std::vector<std::string> boxes;

private:
    CAppServices m_services;
    MessageBoxHook m_box;
    bool m_gameFonts = false;
};

} // namespace frontend_test
