// The battle frame of the busiest sample mission at 1024x768, as the game plays it: the game's
// own host and battle view in one process (linked in memory), in the main window on the sample
// data (headless display, null sound).
//
// The run first counts every sample mission: the campaign's missions (each "Scenario\N.tvm"
// the scenario archive holds, started as a single-player battle) and the multiplayer maps of
// the game folder (started as a host-and-play battle). After 20 rounds of the host's world it
// counts the host's live units, buildings, sacks and spell effects, and the decorations of the
// client's map, and takes the view-sized window of the map holding the most units and
// buildings. The busiest mission is the one with the most units, buildings, sacks and effects
// (ties: the most in one window). The census is printed before the benchmarks.
//
// That mission is started again (the run's own clocks and seeds, so every start plays the
// same game); the hero is sent towards the busiest window's middle by the move order a click
// gives, and the world runs (its AI and scripts), every pass drawn, until the hero is there or
// the first blow lands on it; the view is then centred on the hero, over the fight. Each
// iteration is one pass of the game's fixed-rate loop with one sub-step due: the host's
// sub-step (timed apart, counter "host_percent"), then the timed battle frame: the client's
// handling of the host's messages up to the tick and its per-frame update, the root control's
// draw (map, units, effects, fog, the right column's panels) with the presents to the display,
// and the drivers' updates. A repetition is 16 rounds of frames from the first blow (each
// repetition starts the mission again). BM_MissionFrame keeps the view still (the player
// watching the fight); BM_MissionFrameScrolled scrolls it by a cell every frame, back and forth
// (edge scrolling); BM_MissionFrameRedrawn draws the whole view every frame (as after a dialog
// over it). Detail is at its most (shadows, light, animation). The counters "units_shown",
// "structures_shown" and "objects_shown" are what the view shows on average (in sight or
// explored).
//
// The reference in the same run: the same view's cells copied as flat tiles through the
// terrain colours, a copy of the right column's area, and the whole screen presented.
//
// Times are the thread's processor time (the machine may be shared). The counter
// "frame_percent" is a frame's time in percent of the 31 ms a frame has at the top game speed.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/terrainmap.h"
#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/herolist.h"
#include "frontend/textdialog.h"
#include "host/basedir.h"
#include "host/mapfile/mapheader.h"
#include "host/shellhost.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "platform/audio_null.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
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
#include "world/lists/buildinglist.h"
#include "world/lists/sacklist.h"
#include "world/lists/spelleffectlist.h"
#include "world/objects/building.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

constexpr double kFrameSeconds = 0.031;
constexpr int kSubStepsARound = 16;
constexpr int kCensusRounds = 20;
// The run's clocks and the client's seed.
constexpr ULONGLONG kClockStart = 7'000'000;
constexpr LONGLONG kCalendar = 1'800'000'000;
constexpr UINT kClientSeed = 1234;
// A sub-step's period at the top game speed.
constexpr ULONGLONG kSubStepMs = 31;
constexpr int kWalkRounds = 60;
// The frames of one repetition: 16 rounds from the first blow (each repetition starts the
// mission again, so that each shows the fight).
constexpr int kFrames = 16 * kSubStepsARound;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One sample mission: its map, how it is played and what it held after kCensusRounds rounds.
struct Mission {
    std::string map;      // "fords.tvm"; a campaign mission by its number
    int number = 0;       // the campaign mission's number, 0 for a multiplayer map
    int units = 0;        // the host's live units
    int buildings = 0;    // the host's buildings
    int sacks = 0;        // the sacks on the map
    int effects = 0;      // the spell effects on the map
    int decorations = 0;  // the cells of the client's map with a decoration
    int mostInWindow = 0; // most units and buildings in one view-sized window
    int windowX = 0;      // that window's corner
    int windowY = 0;
    int Busy() const { return units + buildings + sacks + effects; }
};

// The game as the program starts it, once for the run, at 1024 x 768.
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
        // The player's own copy of the game folder (links to its files) is the current folder,
        // as the program makes its installation folder: what the game writes there (the hero's
        // file, when the host saves the hero) stays out of the build's game folder.
        const std::filesystem::path folder = scratch / "game";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator(BenchGameDir()))
            if (entry.path().extension() != ".chr")
                std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
        platform::SetCurrentDirectoryPath(folder.string());
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        for (const char* archive :
             {"graphics.res", "main.res", "patch.res", "music.res", "sfx.res", "scenario.res"})
            MountArchive(archive);
        LoadGameTexts();
        platform::UseNullAudio();
        MoviesAvailable = 0;
        InstallGameParts();
        window = std::make_unique<CMainWindow>("-1024 -nomusic -nameBench");
        CScreenFactory factory;
        AppServices().installScreens(factory);
        window->SetScreenFactory(factory);
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        InitDisplay();
        window->SetUpGraphicsAndSound();
        LoadFonts();
        window->ResetBattleLayout();
        // A message run modally (a failure) is answered at once.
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

    CBattleView& View() { return *static_cast<CBattleView*>(window->BattleView); }
    World* HostWorld() {
        auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
        return host ? &host->Server().GetWorld() : nullptr;
    }

    // The mission's battle started as the game starts it: a campaign mission as a single-player
    // game, a multiplayer map as a host-and-play game on the in-memory link. True once the
    // battle runs with the hero in it.
    bool Start(const Mission& m) {
        TakeTheClocks();
        const int number = m.number;
        AppServices().currentMission = [number] { return number; };
        TheHeroList().SetHeroFromCommandLine(0, nullptr, nullptr);
        if (number > 0) {
            // As CMainWindow::StartFromCommandLine and the hero screens start a campaign game.
            window->LocalWorldHost = 1;
            window->StartFromCommandLine();
            if (!window->BattleView || !window->BattleView->ConnectToServer())
                return false;
        } else {
            // The network set-up's host-and-play start (no transport: the own client only);
            // the map as "-map" or the lobby names it.
            window->StartHostAndPlay();
            Drain();
            window->MapFileName = m.map;
        }
        // The battle as the command that follows the map's choice starts it.
        if (!TheHeroList().WaitForServer() || !window->StartBattle(0))
            return false;
        // What the start posted (the single-player autosave, the tips) is the player's
        // business, not the frame's.
        Drain();
        Shadows = Lighting = Animation = 1;
        window->RootControl->Redraw();
        return View().HeroUnit() != nullptr;
    }
    // The game's clocks (from which the host, the AI and the sound system seed their random
    // numbers) are the run's own from a mission's start, and the client's generator is seeded:
    // every start plays the same game. The millisecond clock moves on a sub-step's period at
    // each pass, and by a millisecond at each reading so that the start's waits end.
    void TakeTheClocks() {
        now = kClockStart;
        platform::SetClockSource64([this] { return ++now; });
        platform::SetPerformanceCounterSource([this] { return static_cast<LONGLONG>(now) * 1000; });
        platform::SetCalendarSource([] { return kCalendar; });
        crt_srand(kClientSeed);
    }
    // Back to the main menu with the session ended.
    void Reset() {
        Drain();
        window->EndSession();
        window->DestroyWorldHost();
        window->LocalWorldHost = 0;
        for (CHLDriver* d : {&HostDriver(), &ClientDriver()}) {
            d->SetLlDriver(nullptr);
            d->LinkLocal(nullptr);
        }
        // The hero record as a program starts with it.
        TheHeroList() = CHeroList();
        window->ScreenFlags = 0;
        window->ShowMainMenu();
        window->ScreenFlags = 0;
        Drain();
    }
    // Takes the window's queue out: the host's console lines are shown (which frees their
    // texts), every other command is dropped.
    void Drain() {
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            if (msg.message == CommandConsoleText)
                DispatchMessage(&msg);
    }

    // One pass of the fixed-rate loop with one sub-step due, as CMainWindow::FixedRateTick and
    // IdlePass run it. Returns the thread's seconds of the host's sub-step and of the rest.
    struct PassTimes {
        double host = 0;
        double frame = 0;
    };
    PassTimes Pass(bool draw = true) {
        PassTimes t;
        now += kSubStepMs;
        double start = ThreadSeconds();
        MousePointer.Update();
        if (WorldHost)
            WorldHost->Tick();
        const double hostEnd = ThreadSeconds();
        t.host = hostEnd - start;
        View().HandleServerMessages(MsgTick);
        window->RootControl->HandleMessage(WM_CLIENTFRAME, 0, 0);
        MousePointer.Update();
        if (draw)
            window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0);
        MousePointer.Update();
        ClientDriver().Update();
        HostDriver().Update();
        window->RootControl->HandleMessage(WM_IDLEPASS, 0, 0);
        t.frame = ThreadSeconds() - hostEnd;
        return t;
    }
    void Rounds(int rounds, bool draw = false) {
        for (int i = 0; i < rounds * kSubStepsARound; ++i)
            Pass(draw);
    }

    std::unique_ptr<CMainWindow> window;
    ULONGLONG now = kClockStart;
};

Game& TheGame() {
    static Game* game = new Game;
    return *game;
}

// The view's size in cells at 1024 x 768.
struct ViewCells {
    int w = 0, h = 0;
};

// The window of w x h cells holding the most of the points; its corner and count.
struct Window {
    int x = 0, y = 0, count = 0;
};
Window MostIn(const std::vector<std::pair<int, int>>& points, int mapW, int mapH, ViewCells v) {
    Window best;
    for (int y = 0; y + v.h <= mapH; ++y)
        for (int x = 0; x + v.w <= mapW; ++x) {
            int n = 0;
            for (const auto& [px, py] : points)
                n += px >= x && px < x + v.w && py >= y && py < y + v.h;
            if (n > best.count)
                best = {x, y, n};
        }
    return best;
}

// The missions: the campaign's from the scenario archive, the multiplayer maps of the folder.
std::vector<Mission> SampleMissions() {
    std::vector<Mission> missions;
    for (int n = 1; n < 100; ++n) {
        const std::string name = "Scenario\\" + std::to_string(n) + ".tvm";
        if (ReadMapHeader(name.c_str()))
            missions.push_back({std::to_string(n) + ".tvm", n});
    }
    std::vector<std::string> maps;
    for (const auto& entry : std::filesystem::directory_iterator(BenchGameDir()))
        if (entry.path().extension() == ".tvm")
            maps.push_back(entry.path().filename().string());
    std::sort(maps.begin(), maps.end());
    for (const std::string& map : maps)
        missions.push_back({map, 0});
    return missions;
}

// What the host's world holds now: its units' and buildings' cells.
std::vector<std::pair<int, int>> HostPlaces(World& world) {
    std::vector<std::pair<int, int>> places;
    for (size_t i = 0; i < world.LiveUnits().SlotCount(); ++i)
        if (const Unit* u = world.LiveUnits().SlotAt(i))
            places.emplace_back(u->location.X(), u->location.Y());
    for (size_t i = 0; i < world.Buildings().SlotCount(); ++i)
        if (const Building* b = world.Buildings().SlotAt(i))
            places.emplace_back(b->location.X(), b->location.Y());
    return places;
}

bool Count(Game& game, Mission& m) {
    if (!game.Start(m)) {
        game.Reset();
        return false;
    }
    game.Rounds(kCensusRounds);
    World& world = *game.HostWorld();
    m.units = world.LiveUnits().Count();
    m.buildings = world.Buildings().Count();
    m.sacks = world.Sacks().Count();
    m.effects = world.SpellEffects().Count();
    const CTerrainMap& map = *game.View().TerrainMap();
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x)
            m.decorations += map.objects[map.Index(x, y)] != 0;
    const Window w = MostIn(HostPlaces(world), map.width, map.height,
                            {game.View().viewWidth, game.View().viewHeight});
    m.mostInWindow = w.count;
    m.windowX = w.x;
    m.windowY = w.y;
    game.Reset();
    return true;
}

// Counts the mission in a child process, so that each mission starts in a game that has
// played nothing before, as the program's own first game does.
bool CountApart(Game& game, Mission& m) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const int started = Count(game, m) ? 1 : 0;
        const int values[7] = {started,   m.units,       m.buildings,   m.sacks,
                               m.effects, m.decorations, m.mostInWindow};
        const int window[2] = {m.windowX, m.windowY};
        ssize_t written = write(fds[1], values, sizeof values);
        written += write(fds[1], window, sizeof window);
        _exit(written == static_cast<ssize_t>(sizeof values + sizeof window) ? 0 : 1);
    }
    close(fds[1]);
    int values[9] = {};
    size_t got = 0;
    while (child > 0 && got < sizeof values) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(values) + got, sizeof values - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (got != sizeof values || values[0] != 1)
        return false;
    m.units = values[1];
    m.buildings = values[2];
    m.sacks = values[3];
    m.effects = values[4];
    m.decorations = values[5];
    m.mostInWindow = values[6];
    m.windowX = values[7];
    m.windowY = values[8];
    return true;
}

// The busiest mission, counted once for the run, and printed.
const Mission& Busiest() {
    static const Mission busiest = [] {
        Game& game = TheGame();
        std::vector<Mission> missions = SampleMissions();
        std::printf("Sample missions after %d rounds: units, buildings, sacks, spell effects, "
                    "decorated cells, most units and buildings in one view of the map:\n",
                    kCensusRounds);
        Mission best;
        int bestBusy = -1;
        for (Mission& m : missions) {
            if (!CountApart(game, m)) {
                std::printf("  %-10s did not start\n", m.map.c_str());
                continue;
            }
            std::printf("  %-10s %-13s %3d %3d %3d %3d %5d %3d at %d,%d\n", m.map.c_str(),
                        m.number ? "campaign" : "multiplayer", m.units, m.buildings, m.sacks,
                        m.effects, m.decorations, m.mostInWindow, m.windowX, m.windowY);
            if (m.Busy() > bestBusy ||
                (m.Busy() == bestBusy && m.mostInWindow > best.mostInWindow)) {
                best = m;
                bestBusy = m.Busy();
            }
        }
        std::printf("Busiest: %s\n", best.map.c_str());
        std::fflush(stdout);
        return best;
    }();
    return busiest;
}

// The busiest mission running, the hero sent into its busiest part and the view over it.
struct Scene {
    Game& game = TheGame();
    Mission mission = Busiest();
    int unitsInView = 0;
    int structuresInView = 0;
    int objectsInView = 0;

    bool Start() {
        if (mission.map.empty() || !game.Start(mission))
            return false;
        CBattleView& view = game.View();
        const int w = view.viewWidth, h = view.viewHeight;
        const int goalX = mission.windowX + w / 2, goalY = mission.windowY + h / 2;
        // The hero walks there as a click orders it, until it is there or the first blow
        // lands on it (the fight the frames then show).
        view.SelectHero(1);
        view.SendOrderAtCell(goalX, goalY);
        const int fullHealth = view.HeroUnit()->hitPoints;
        for (int i = 0; i < kWalkRounds * kSubStepsARound; ++i) {
            game.Pass();
            const CGameObject* hero = view.HeroUnit();
            if (!hero || hero->hitPoints < fullHealth ||
                (std::abs(hero->cellX - goalX) <= 2 && std::abs(hero->cellY - goalY) <= 2))
                break;
        }
        // The player's view on the hero, as its key centres it.
        if (const CGameObject* hero = view.HeroUnit())
            view.SetOrigin(hero->cellX - w / 2, hero->cellY - h / 2);
        game.Pass();
        return true;
    }
    // What the view shows: its units, structures and other objects (sacks, projectiles),
    // where the fog lets them be seen.
    void CountShown() {
        CBattleView& view = game.View();
        const CTerrainMap& map = *view.TerrainMap();
        unitsInView = structuresInView = objectsInView = 0;
        auto count = [&](const std::unique_ptr<CGameObject>& o) {
            if (!o || o->cellX < view.originX || o->cellX >= view.originX + view.viewWidth ||
                o->cellY < view.originY || o->cellY >= view.originY + view.viewHeight ||
                !(map.Tile(o->cellX, o->cellY) & (TileSightBits | TileExplored)))
                return;
            ++objectsInView;
            unitsInView += o->IsUnit();
            structuresInView += o->IsStructure();
        };
        view.Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) { count(o); });
        view.Projectiles().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) { count(o); });
    }
    void Report(benchmark::State& state, double host) {
        const double n = static_cast<double>(state.iterations());
        state.counters["frame_percent"] = benchmark::Counter(
            n * kFrameSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["host_percent"] = host / n / kFrameSeconds * 100.0;
        // Averages over the frames.
        state.counters["units_shown"] = units / n;
        state.counters["structures_shown"] = structures / n;
        state.counters["objects_shown"] = objects / n;
        state.SetLabel(mission.map);
    }
    // Adds what the view shows now to the sums.
    void Tally() {
        CountShown();
        units += unitsInView;
        structures += structuresInView;
        objects += objectsInView;
    }
    double units = 0, structures = 0, objects = 0;
    ~Scene() { game.Reset(); }
};

// How the frames are asked for: the view still, scrolled by a cell every frame, or drawn
// whole every frame (as after a dialog over it).
enum class Frames { Still, Scrolled, Redrawn };

void MissionFrame(benchmark::State& state, Frames frames) {
    Scene scene;
    if (!scene.Start()) {
        state.SkipWithError("the busiest mission did not start");
        return;
    }
    CBattleView& view = scene.game.View();
    double host = 0;
    int step = 1;
    for (auto _ : state) {
        if (frames == Frames::Scrolled) {
            view.ScrollX(step);
            step = -step;
        } else if (frames == Frames::Redrawn) {
            view.FullRedraw = 1;
        }
        const Game::PassTimes t = scene.game.Pass();
        host += t.host;
        state.SetIterationTime(t.frame);
        scene.Tally();
    }
    scene.Report(state, host);
}

void BM_MissionFrame(benchmark::State& state) {
    MissionFrame(state, Frames::Still);
}
BENCHMARK(BM_MissionFrame)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMillisecond);

void BM_MissionFrameScrolled(benchmark::State& state) {
    MissionFrame(state, Frames::Scrolled);
}
BENCHMARK(BM_MissionFrameScrolled)
    ->UseManualTime()
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

void BM_MissionFrameRedrawn(benchmark::State& state) {
    MissionFrame(state, Frames::Redrawn);
}
BENCHMARK(BM_MissionFrameRedrawn)
    ->UseManualTime()
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

// The reference: the same view's cells as flat tiles, the right column's area copied, and the
// whole screen presented.
void BM_FlatTilesAndPresent(benchmark::State& state) {
    Scene scene;
    if (!scene.Start()) {
        state.SkipWithError("the busiest mission did not start");
        return;
    }
    CBattleView& view = scene.game.View();
    const CTerrainMap& map = *view.TerrainMap();
    const WORD* colours = TerrainPalette->Table();
    const RECT screen{0, 0, ScreenWidth, ScreenHeight};
    const LONG column = view.Rect().right;
    std::vector<WORD> columnPicture(static_cast<size_t>((ScreenWidth - column) * ScreenHeight),
                                    0x1234);
    for (auto _ : state) {
        const double start = ThreadSeconds();
        LockBackBuffer();
        SetClipRect(&screen);
        auto* pixels = static_cast<BYTE*>(SurfaceDesc.lpSurface);
        for (int y = 0; y < view.viewHeight; ++y)
            for (int x = 0; x < view.viewWidth; ++x) {
                const WORD tile = map.Tile(view.originX + x, view.originY + y);
                const BYTE* src =
                    TerrainTilePixels(TerrainClassOf(tile), (tile >> 4) & 3, tile & 15);
                if (!src)
                    continue;
                for (int r = 0; r < 32; ++r) {
                    auto* row =
                        reinterpret_cast<WORD*>(pixels + (32 * y + r) * SurfaceDesc.lPitch) +
                        32 * x;
                    for (int c = 0; c < 32; ++c)
                        row[c] = colours[src[r * 32 + c]];
                }
            }
        const size_t columnWidth = static_cast<size_t>(ScreenWidth - column);
        for (LONG y = 0; y < ScreenHeight; ++y)
            std::copy_n(columnPicture.data() + static_cast<size_t>(y) * columnWidth, columnWidth,
                        reinterpret_cast<WORD*>(pixels + y * SurfaceDesc.lPitch) + column);
        UnlockBackBuffer();
        PresentRect(&screen);
        benchmark::ClobberMemory();
        state.SetIterationTime(ThreadSeconds() - start);
        scene.Tally();
    }
    scene.Report(state, 0);
}
BENCHMARK(BM_FlatTilesAndPresent)
    ->UseManualTime()
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
