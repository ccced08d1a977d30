// The inn's opening on the sample data, in the main window as the program builds it with the
// game's own host in this process (headless display, null sound): between battles at main
// mission 30, command 1067 renews the inn's units through the host (the offer asked for and
// its 15 units taken in), the inn loads its art and figure sets and the first frame is drawn
// with the selected squad's figure composed. Leaving the inn again is not timed. The reference
// in the same run is the host's round trip alone (the same request and answers, no screen).
// The counter "goal_percent" is the opening's time in percent of the 100 ms it is meant to
// take.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "campaign/inn/innscreen.h"
#include "campaign/state/campaign.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/herolist.h"
#include "frontend/textdialog.h"
#include "host/basedir.h"
#include "platform/audio_null.h"
#include "platform/diskpath.h"
#include "platform/msgqueue.h"
#include "platform/regstore.h"
#include "platform/winmsg.h"
#include "program/gameparts.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

constexpr double kGoalSeconds = 0.1;
constexpr UINT kShowInn = 1067;

// The game between its first two battles, once for the run.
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
        platform::SetCurrentDirectoryPath(scratch.string());
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        for (const char* archive : {"graphics.res", "main.res", "patch.res", "music.res",
                                    "movies.res", "sfx.res", "scenario.res"})
            MountArchive(archive);
        AddSearchPath(scratch.string().c_str());
        LoadGameTexts();
        platform::UseNullAudio();
        MoviesAvailable = 0;
        GameOptions.TipsMode = 0;
        InstallGameParts();
        window = std::make_unique<CMainWindow>("-nomusic -nameBob");
        CScreenFactory factory;
        AppServices().installScreens(factory);
        window->SetScreenFactory(factory);
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        InitDisplay();
        window->SetUpGraphicsAndSound();
        LoadFonts();
        window->ResetBattleLayout();
        window->SetInputPump([this] {
            if (window->RootControl->Children().empty())
                return;
            auto* dialog = dynamic_cast<CMessageDialog*>(window->RootControl->Children().back());
            if (dialog && dialog->IsActive()) {
                std::fprintf(stderr, "message: %s\n", dialog->Text().c_str());
                dialog->HandleMessage(CMD_OK, 0, 0);
            }
        });
        // The campaign as the program reads it at start-up, at its first mission.
        AppServices().readGeneralScenario();
        // The first battle, left as after a won mission: the party stays, the rest goes.
        window->LocalWorldHost = 1;
        window->StartFromCommandLine();
        TheHeroList().SetHeroFromCommandLine(0, nullptr, nullptr);
        auto* view = dynamic_cast<CBattleView*>(window->BattleView);
        if (!view || !view->ConnectToServer() || !TheHeroList().WaitForServer() ||
            !window->StartBattle(0)) {
            std::fprintf(stderr, "the first battle did not start\n");
            std::abort();
        }
        window->LeaveBattle();
        WorldHost->PrepareLocalGame();
        view->HandleServerMessages(0);
        std::vector<WORD> gone;
        view->Objects().ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
            const CUnit* unit = AsUnit(o.get());
            if (!unit || unit->owner != view->OwnPlayerIndex())
                gone.push_back(id);
        });
        for (WORD id : gone)
            view->RemoveObject(id);
        Drain();
        window->ScreenFlags = 0;
        window->WindowActive = 1;
        // Main mission 30, whose inn lists three kinds of squads and a guest.
        CCampaign& campaign = TheCampaign();
        campaign.SetMission(20);
        campaign.SetMission(30);
        for (int kind : {5, 10, 2})
            campaign.EnableMercenary(kind);
    }

    // Runs what the window was sent, the town's command excepted (the inn is left for the next
    // opening, not for the town).
    void Drain() {
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            if (msg.message != CommandTown)
                DispatchMessage(&msg);
    }
    // The inn opened and its first frame drawn; false when it did not open.
    bool Open() {
        window->WindowProc(kShowInn, 0, 0);
        const auto* inn = dynamic_cast<const CInnScreen*>(window->InnScreen);
        if (window->ScreenFlags != ScreenInn || !inn || inn->MercenaryRows() == 0)
            return false;
        window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0);
        return true;
    }
    void Leave() {
        window->WindowProc(WM_KEYDOWN, VK_ESCAPE, 0);
        Drain();
        WorldHost->ProcessAndFlush();
        window->BattleView->HandleServerMessages(0);
        window->ScreenFlags = 0;
    }

    std::unique_ptr<CMainWindow> window;
};

Game& TheGame() {
    static Game* game = new Game;
    return *game;
}

void Report(benchmark::State& state) {
    state.counters["goal_percent"] =
        benchmark::Counter(double(state.iterations()) * kGoalSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InnOpening(benchmark::State& state) {
    Game& game = TheGame();
    for (auto _ : state) {
        if (!game.Open()) {
            state.SkipWithError("the inn did not open with its squads");
            return;
        }
        state.PauseTiming();
        game.Leave();
        state.ResumeTiming();
    }
    Report(state);
}
BENCHMARK(BM_InnOpening)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reference: the host's round trip alone, the inn's units asked for and taken in.
void BM_InnOfferRoundTrip(benchmark::State& state) {
    Game& game = TheGame();
    for (auto _ : state)
        game.window->BattleView->TalkToNpc("");
    Report(state);
}
BENCHMARK(BM_InnOfferRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
