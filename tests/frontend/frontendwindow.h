// The main window with the front end's own makers (the main menu, the message dialog) and the
// campaign's hall of fame and documents (the other screens are the shell tests' stand-ins), the
// front end's and the campaign's game-command handlers and hooks installed as the program
// installs them, the sample data, a headless display of either 16-bit layout whose
// presents are counted, and the null sound device. Saved games are looked for in the test's
// folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "campaign/commands/campaigncommands.h"
#include "campaign/documents/documents.h"
#include "campaign/famehall/famehall.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/sound.h"
#include "frontend/frontendcommands.h"
#include "frontend/mainmenu.h"
#include "platform/audio_null.h"
#include "platform/diskpath.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "tests/shell/mainwindowfixture.h"

namespace frontend_test {

class FrontEndWindow : public mainwindow_test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        MountArchive("graphics.res");
        MountArchive("sfx.res");
        m_cwd = platform::GetCurrentDirectoryPath();
        ASSERT_TRUE(platform::SetCurrentDirectoryPath(m_dir.Path()));
        platform::UseNullAudio();
        ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
        m_services = AppServices();
        m_tooltips = MousePointer.TooltipsEnabled();
        // As the program starts: the front end's and the campaign's handlers and hooks, before
        // the window.
        InstallFrontEnd();
        InstallCampaignCommands();
        MoviesAvailable = 1;
    }
    void TearDown() override {
        window.reset();
        ShutdownSound();
        platform::SetAudioBackendFactory(nullptr);
        AppServices() = m_services;
        // The menu allows the pointer's tooltips when it is shown.
        MousePointer.SetTooltipsEnabled(m_tooltips);
        MoviesAvailable = 1;
        LastCutScene = 2;
        platform::SetCurrentDirectoryPath(m_cwd);
        MainWindowTest::TearDown();
    }

    // The window and its display, active (the idle pass draws only then).
    void OpenWindow(const char* commandLine = "", bool format555 = false) {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory f = mainwindow_test::FakeFactory();
        InstallFrontEndScreens(f);
        InstallFameHallScreen(f);
        InstallDocumentsScreen(f);
        if (adjustFactory)
            adjustFactory(f);
        window->SetScreenFactory(f);
        window->CreateScreens();
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::SetVideoBackendFactory([this, options]() -> std::unique_ptr<CVideoBackend> {
            auto video = std::make_unique<platform::CHeadlessVideo>(options);
            m_video = video.get();
            return video;
        });
        ASSERT_EQ(InitDisplay(), TRUE);
        window->WindowActive = 1;
    }
    // The window with the main menu shown as command 1057 shows it, then drawn once.
    void OpenMenu(const char* commandLine = "", bool format555 = false) {
        OpenWindow(commandLine, format555);
        Send(CommandMainMenu);
        ASSERT_EQ(window->ScreenFlags, ScreenMainMenu);
        ASSERT_NE(Menu(), nullptr);
        ASSERT_TRUE(Menu()->IsActive());
        Frame();
    }
    void CloseWindow() {
        window.reset();
        ShutdownDisplay();
        m_video = nullptr;
    }

    CMainMenuScreen* Menu() { return dynamic_cast<CMainMenuScreen*>(window->MainMenuScreen); }
    // The message the idle pass sends the root control while the window is active.
    void Frame() { window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0); }
    // What is on top of the screen.
    CVisualObject* Top() {
        const auto& children = window->RootControl->Children();
        return children.empty() ? nullptr : children.back();
    }
    void WriteSave(const char* name) { std::ofstream(m_dir / name) << "save"; }
    // The messages posted to the window since the last call.
    std::vector<UINT> Posted() {
        std::vector<UINT> posted;
        for (const mainwindow_test::Seen& s : TakePosted())
            posted.push_back(s.message);
        return posted;
    }

    platform::CHeadlessVideo* m_video = nullptr;
    // Changes the makers before the window builds its screens.
    std::function<void(CScreenFactory&)> adjustFactory;

private:
    CAppServices m_services;
    std::string m_cwd;
    bool m_tooltips = false;
};

} // namespace frontend_test
