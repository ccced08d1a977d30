#include "shell/app.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/dxerror.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sound.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "net/drivers.h"
#include "platform/audio_sdl.h"
#include "platform/clock.h"
#include "platform/diskpath.h"
#include "platform/input_sdl.h"
#include "platform/msgbox.h"
#include "platform/msgqueue.h"
#include "platform/regstore.h"
#include "platform/video_sdl.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/messagelog.h"
#include "shell/startup.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

CGameApp* g_app = nullptr;
volatile std::sig_atomic_t g_closeRequested = 0;

std::string ReadSetting(HKEY key, const char* name, const char* def) {
    char text[256] = {};
    DWORD size = sizeof text - 1, type = 0;
    if (RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return def;
    return text;
}

// A close asked for by a signal becomes the window's close message.
void PostRequestedClose(HWND window) {
    if (g_closeRequested) {
        g_closeRequested = 0;
        ::PostMessage(window, WM_CLOSE, 0, 0);
    }
}

} // namespace

CGameApp* GetGameApp() {
    return g_app;
}

void CGameApp::RequestClose() {
    g_closeRequested = 1;
}

CGameApp::CGameApp(std::string commandLine, std::string programPath, std::string serverListFile)
    : m_commandLine(std::move(commandLine)), m_programPath(std::move(programPath)),
      m_serverListFile(std::move(serverListFile)) {
    g_app = this;
}

CGameApp::~CGameApp() {
    platform::SetDisplayLostHook(nullptr);
    m_input.reset();
    m_window.reset();
    if (g_app == this)
        g_app = nullptr;
}

bool CGameApp::Fail(const char* text) {
    MessageBox(m_window ? m_window->Window() : nullptr, text, "Tarvel", MB_OK | MB_ICONERROR);
    return false;
}

BOOL CGameApp::InitInstance() {
    RegisterConsoleTextRelease();

    // 1-2: the product key (made when missing) and the two installation settings.
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key);
    const std::string cdSpeed = ReadSetting(key, "CDSPEED", "-4x");
    const std::string resolution = ReadSetting(key, "RESOLUTION", "-640");
    RegCloseKey(key);

    // 3: the installation folder becomes the current folder and a search path.
    const std::string install = FindInstallDirectory(m_programPath);
    if (platform::SetCurrentDirectoryPath(install))
        AddSearchPath(install.c_str());

    // 4: the main window.
    m_window = std::make_unique<CMainWindow>(m_commandLine, resolution);
    CMainWindow& w = *m_window;
    w.ServerListFile = m_serverListFile;

    // 5-6: the start folder; a private temporary folder as a search path.
    SetStartDirectory(platform::GetCurrentDirectoryPath().c_str());
    m_temp = std::make_unique<CTempFolder>();
    if (!m_temp->Path().empty())
        AddSearchPath(m_temp->Path().c_str());

    // 8-11: the archives, the movie set, the switches.
    VideoSetName = ChooseVideoSet(m_commandLine, cdSpeed);
    MountResult mounted;
    MountFirstArchives(mounted);
    if (mounted.ok) {
        if (!mounted.musicAvailable)
            SoundSettings.MusicAvailable = 0;
        MoviesAvailable = mounted.moviesAvailable ? 1 : 0;
        ApplyStartSwitches(m_commandLine);
        MountLastArchives(mounted);
    }
    if (!mounted.ok) {
        const std::string text = "The game's archive " + mounted.missing + " was not found in " +
                                 install + ". The installation is not complete.";
        return Fail(text.c_str());
    }

    // 12-13.
    LoadUpdateList("update.lst");
    w.SaveCursorClip();
    LoadMaterials();
    if (AppServices().readGeneralScenario)
        AppServices().readGeneralScenario();
    DisplayFlags = 0;

    // 14-15: the display, in a window with "-window".
    if (HasSwitch(m_commandLine, "-safevideo"))
        SafeVideo = TRUE;
    WatchTheDisplay();
    // SDL shows the game, unless another backend was chosen before start-up (tests).
    if (auto chosen = platform::SetVideoBackendFactory(nullptr))
        platform::SetVideoBackendFactory(std::move(chosen));
    else
        platform::UseSdlVideo();
    if (!InitDisplay())
        return Fail("Error initializing video");
    if (!HasSwitch(m_commandLine, "-window") && !SetFullscreenMode())
        return Fail("Unable to set video mode");
    m_input = std::make_unique<platform::CSdlInput>();
    m_input->SetTarget(w.Window());
    m_input->SetCodePage(CodePageSetting == 1 ? 1251 : 1252);
    // The movie and modal loops take input (and a close asked for by a signal) as they run.
    w.SetInputPump([this] {
        PostRequestedClose(m_window->Window());
        if (m_input)
            m_input->Pump();
    });
    w.SetInputWait([this](DWORD ms) {
        if (m_input)
            m_input->Wait(ms);
    });

    // 16-18: texts, the hall of fame, the caption, fonts, screens, settings.
    LoadGameTexts();
    if (AppServices().loadFameHall) {
        AppServices().loadFameHall();
    } else {
        CFile fame;
        if (fame.Open("famehall.dat", CFile::modeRead) && fame.GetLength() != 0) {
            if (AppServices().readFameHall)
                AppServices().readFameHall(fame);
        } else if (AppServices().defaultFameHall) {
            AppServices().defaultFameHall();
        }
    }
    if (DirectDraw)
        DirectDraw->Backend().SetCaption(TextLine(150));
    LoadItemNames();
    LoadFonts();
    if (AppServices().installScreens) {
        CScreenFactory factory = w.ScreenFactory();
        AppServices().installScreens(factory);
        w.SetScreenFactory(std::move(factory));
    }
    w.CreateScreens();
    if (AppServices().reloadGlobalMap)
        AppServices().reloadGlobalMap();
    w.ReadSettings();
    if (AppServices().loadNpcTable)
        AppServices().loadNpcTable();

    // 19: graphics and sound.
    platform::UseSdlAudio();
    w.SetUpGraphicsAndSound();

    // 20-21: the logo movies and the intro, then the main menu.
    if (!HasSwitch(m_commandLine, "-startserver") && !HasSwitch(m_commandLine, "-internetserver") &&
        !HasSwitch(m_commandLine, "-tvsfile")) {
        if (w.PlayLogoMovies())
            w.PlayCutScene(0);
    }
    ::PostMessage(w.Window(), 1057, 0, 0);

    // 22: tell an autorun program that the game runs.
    m_autoRunEvent = CreateEvent(true, true, "Tarvel AutoRun");
    return TRUE;
}

BOOL CGameApp::OnIdle(LONG) {
    m_window->IdlePass();
    return TRUE;
}

bool CGameApp::RunPass(LONG count) {
    PostRequestedClose(m_window->Window());
    if (m_input)
        m_input->Pump();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        DispatchMessage(&msg);
    }
    OnIdle(count);
    // Sleep until the next sub-step falls due or input or a message comes.
    const DWORD wait = m_window->IdleWait(GetTickCount64());
    if (m_input)
        m_input->Wait(wait);
    else if (wait != 0)
        platform::WaitForMessage(wait);
    return true;
}

int CGameApp::Run() {
    LONG count = 0;
    try {
        while (RunPass(count++)) {
        }
        return ExitInstance();
    } catch (const std::exception& e) {
        return Stopped(e.what());
    } catch (const CDirectXException& e) {
        return Stopped(e.message.c_str());
    } catch (...) {
        return Stopped("an unknown error");
    }
}

void CGameApp::WatchTheDisplay() {
    // Without its display the game can only end; it keeps its settings and temporary files
    // tidy on the way out.
    platform::SetDisplayLostHook([this] {
        if (m_window)
            m_window->WriteSettings();
        if (m_temp)
            m_temp->Remove();
    });
}

int CGameApp::Stopped(const char* what) {
    // Give the desktop back, say what happened, keep the settings, and end.
    SetWindowedMode();
    char text[512];
    std::snprintf(text, sizeof text, "The game stopped: %s", what);
    MessageBox(m_window ? m_window->Window() : nullptr, text, "ERROR", MB_OK | MB_ICONERROR);
    if (m_window)
        m_window->WriteSettings();
    return 1;
}

int CGameApp::ExitInstance() {
    if (m_autoRunEvent) {
        CloseHandle(m_autoRunEvent);
        m_autoRunEvent = nullptr;
    }
    FreeGameTexts();
    FreeInterfaceArt();
    ShutdownSound();
    FreeFonts();
    FreeCursors();
    m_input.reset();
    ShutdownDisplay();
    FreeBlendTable();
    if (m_temp)
        m_temp->Remove();
    if (AppServices().freeNpcTable)
        AppServices().freeNpcTable();
    platform::DiscardAllMessages();
    return 0;
}
