// From the single-player button to the first frame of the battle: the new game (the host of this
// process), the hero selection screen, the creation screen, the host's acceptance of the hero
// and the battle of the campaign's first mission, in the main window as the program builds it
// on the sample data (headless display, null sound, no movies). The reference, in the same run
// and interleaved with it: the same mission loaded alone, with the same host, hero and first
// frame and no screens. The counter "ratio" is the road's time over the reference's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "battle/battleview.h"
#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/herolist.h"
#include "frontend/heroscreens.h"
#include "frontend/textdialog.h"
#include "host/basedir.h"
#include "platform/audio_null.h"
#include "platform/ddraw.h"
#include "platform/diskpath.h"
#include "platform/msgqueue.h"
#include "platform/regstore.h"
#include "platform/winmsg.h"
#include "program/gameparts.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 2;

// The game as the program starts it, once for the run.
class Game {
public:
    Game() {
        // A folder of the run's own: two runs at once never meet in it.
        const std::filesystem::path scratch = bench::ProgramScratch().Path();
        std::filesystem::create_directories(scratch / "config");
        ::setenv("TARVEL_CONFIG_DIR", (scratch / "config").c_str(), 1);
        ::setenv("TARVEL_RUNTIME_DIR", (scratch / "run").c_str(), 1);
        HKEY key = nullptr;
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, &key);
        const std::string base = std::string(BenchGameDir()) + "/";
        RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                      static_cast<DWORD>(base.size() + 1));
        RegCloseKey(key);
        // Saves and hero files go to the scratch folder.
        platform::SetCurrentDirectoryPath(scratch.string());
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        for (const char* archive :
             {"graphics.res", "main.res", "patch.res", "music.res", "sfx.res", "scenario.res"})
            MountArchive(archive);
        LoadGameTexts();
        platform::UseNullAudio();
        MoviesAvailable = 0;
        InstallGameParts();
        window = std::make_unique<CMainWindow>("-nomusic");
        CScreenFactory factory;
        AppServices().installScreens(factory);
        window->SetScreenFactory(factory);
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        InitDisplay();
        window->SetUpGraphicsAndSound();
        LoadFonts();
        window->ResetBattleLayout();
        // A message run modally (a failure) is answered at once; the iteration then fails.
        window->SetInputPump([this] {
            if (window->RootControl->Children().empty())
                return;
            auto* dialog = dynamic_cast<CMessageDialog*>(window->RootControl->Children().back());
            if (dialog && dialog->IsActive()) {
                std::fprintf(stderr, "message: %s\n", dialog->Text().c_str());
                dialog->HandleMessage(CMD_OK, 0, 0);
            }
        });
    }

    // Runs the window's queue until the state has the flags (or nothing is left).
    void RunUntil(int flags) {
        MSG msg;
        while ((window->ScreenFlags & flags) != flags &&
               PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    void Key(WPARAM key) { window->WindowProc(WM_KEYDOWN, key, 0); }
    // Back to the main menu as the end of a game goes there (its command 1054): the session
    // ended, the host gone, nothing queued.
    void Reset() {
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE)) {
        }
        window->EndSession();
        window->ScreenFlags = 0;
        window->ShowMainMenu();
        window->ScreenFlags = 0;
    }

    // The road from the button: 1 when the battle runs.
    bool Road() {
        window->PostMessage(1061, 0, 0);
        RunUntil(ScreenHeroSelect);
        Key(VK_RETURN);
        RunUntil(ScreenHeroCreate);
        Key(VK_RETURN);
        RunUntil(ScreenBattle);
        if (window->ScreenFlags != ScreenBattle)
            return false;
        window->RootControl->Redraw();
        return true;
    }
    // The same mission alone: host, hero, battle, first frame.
    bool MissionAlone() {
        window->LocalWorldHost = 1;
        window->StartFromCommandLine();
        TheHeroList().SetHeroFromCommandLine(0, nullptr, nullptr);
        if (!window->BattleView || !window->BattleView->ConnectToServer() ||
            !TheHeroList().WaitForServer() || !window->StartBattle(0))
            return false;
        window->RootControl->Redraw();
        return true;
    }

    std::unique_ptr<CMainWindow> window;
};

Game& TheGame() {
    static Game* game = new Game;
    return *game;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_SinglePlayerButtonToFirstBattleFrame(benchmark::State& state) {
    Game& game = TheGame();
    // The mission the road starts is the reference's too.
    AppServices().currentMission = [] { return FirstCampaignMission; };
    for (int i = 0; i < kWarmUp; ++i) {
        game.Road();
        game.Reset();
        game.MissionAlone();
        game.Reset();
    }
    double road = 0;
    double alone = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const bool roadOk = game.Road();
        const double roadTime = Seconds(Clock::now() - start);
        game.Reset();
        start = Clock::now();
        const bool aloneOk = game.MissionAlone();
        const double aloneTime = Seconds(Clock::now() - start);
        game.Reset();
        if (!roadOk || !aloneOk) {
            state.SkipWithError("the battle did not start");
            return;
        }
        state.SetIterationTime(roadTime);
        road += roadTime;
        alone += aloneTime;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["mission_ms"] = alone / n * 1000.0;
    state.counters["ratio"] = alone > 0 ? road / alone : 0;
}
BENCHMARK(BM_SinglePlayerButtonToFirstBattleFrame)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
