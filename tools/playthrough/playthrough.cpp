// The play-through: the game's own window on SDL's X11 driver under a virtual X display (Xvfb),
// played as a person plays it, with the X server's mouse and keyboard (XTest) only. The program
// starts the game, lets the logos and cut-scenes be cut short by a key, goes from the main menu
// to a hero of the selection screen finished on the creation screen, and plays the sample
// campaign mission by mission to its win by the clicks a player makes: the hero selected, sent
// over the minimap, set on the enemies it sees, sent onto the sacks it has to pick up. Between
// the missions it walks the global map home to the town, where the gatekeeper turns it back
// until a mission is taken, talks in the inn to the guests who offer the missions (the side
// mission's too) and takes the missions' scrolls through the gate; at each mission's start it
// says who stands beside the hero (the heroes who joined the party in the town, at least one
// from the first visit home on); in mission 20 it saves and loads a game through the save and
// load dialogs; at the end it watches the credits and the hall of fame.
//
// It reads what the game shows (the battle view's objects, the screens' controls) to decide
// where to click, as a player reads the screen; it gives the game nothing but the window's input.
// A picture of every screen it passes goes to the output folder (NN-name.png); it prints what
// it did and how long each mission took. Exit status 0 when the campaign was played through, 1
// when something failed, 77 when there is no Xvfb to run it on.
//
//   playthrough --game <game folder> --out <folder> [--short] [--class fighter|mage]
//               [--idle SECONDS]
//
// --short plays the first two main missions (10, then 20, taken from the inn's guest after the
// gatekeeper turned the hero back, with the save and the load) and stops there; without it the
// whole campaign: 10, 15, 20, 30, 40, the credits and the hall of fame.
//
// --class mage plays the male mage of the selection screen (the fighter is the default): at
// the start of each mission the fire arrow's slot of the spell book is clicked and bound to F5
// (Control-F5), the book closed (B); an enemy is then attacked with F5 and a click on it while
// the hero's mana lasts, with the staff when it does not.
//
// --idle SECONDS measures each screen the run passes at rest: the pointer left where the run
// left it over the window, the game's own loop (CGameApp::RunPass, which sleeps as the program
// sleeps) run for half a second and then SECONDS, and the processor time a second of the game's
// process (this one, less the movie key's thread), of its X server and of the presents the game
// made meanwhile; beside it, over the same seconds, a bare SDL window presenting ten times a
// second (as often as the animated pointer changes its picture, as bench/idle_bench's) on a
// virtual X server of its own, both of its process and of its X server. Each screen is measured
// the first time the run rests on it; a table of them ends the output. The rolling credits are a
// moving picture, not a screen at rest: while they roll a second bare window, on an X server of
// its own too, presents the credits' whole 640 x 480 area as often as the credits step (43 times
// a second, its picture moved up a row each time), and the credits are measured against it over
// the same seconds (a line after the table).
#include <SDL.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientunit.h"
#include "battle/minimap.h"
#include "battle/quickitembar.h"
#include "campaign/famehall/famehall.h"
#include "campaign/globalmap/globalmap.h"
#include "campaign/inn/innscreen.h"
#include "campaign/school/schoolscreen.h"
#include "campaign/shop/shopitems.h"
#include "campaign/shop/shoppanels.h"
#include "campaign/shop/shopscreen.h"
#include "campaign/state/campaign.h"
#include "campaign/state/partylist.h"
#include "campaign/talk/npctalk.h"
#include "campaign/town/town.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "frontend/herocreate.h"
#include "frontend/heroselect.h"
#include "frontend/herostats.h"
#include "frontend/mainmenu.h"
#include "frontend/menudialog.h"
#include "frontend/savedialogs.h"
#include "host/gameserver.h"
#include "host/shellhost.h"
#include "platform/diskpath.h"
#include "platform/msgqueue.h"
#include "platform/video_sdl.h"
#include "platform/winmsg.h"
#include "program/gameparts.h"
#include "shell/app.h"
#include "shell/controls/editfield.h"
#include "shell/mainwindow.h"
#include "shell/redrawgate.h"
#include "shell/worldhost.h"
#include "tests/shell/battlescreen.h"
#include "tests/shell/xinput.h"
#include "tests/support/barewindow.h"
#include "tests/support/driverlibraries.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/virtualdisplay.h"
#include "world/objects/player.h"

// SDL's X11 driver loads the session bus library and the system's OpenGL driver, which keep
// what they allocated until the process ends: the leak checker is not to report them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:/dri/\n";
}

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::XPointer;

// A pass of the game's loop longer than this is a movie (or a slow load): a key cuts it short.
constexpr auto kMovieAfter = std::chrono::milliseconds(700);
// Longer than the time within which SDL makes a second press a double click.
constexpr auto kDoubleClickTime = std::chrono::milliseconds(600);
// The longest a mission may take in real time, and a screen to come.
constexpr std::chrono::seconds kMissionTime{420};
constexpr auto kScreenTime = std::chrono::seconds(60);
// How often the rolling credits present: at each of their steps (23 ms).
constexpr int kCreditsPresents = 1000 / 23;
// The name typed for the hero on the selection screen.
constexpr const char* kHeroName = "Brand";
// The mission in which a game is saved and loaded again, and the save's description.
constexpr int kSaveMission = 20;
constexpr const char* kSaveName = "Brand at the camp";
// The mission where the whole run picks up an item to sell, and the item's cell.
constexpr int kFoundMission = 10;
constexpr POINT kFoundCell{14, 25};
// The inn asks a price for its squads from this mission's level on, which the campaign's
// rewards pay.
constexpr int kHireFrom = 30;
// The lesson's ring on the school's screen (the sword's for the fighter), from its corner.
constexpr POINT kLessonRing{240, 205};
// The mage's fire arrow: its slot in the spell book (spell bit 0 of the selection) and its mana.
constexpr int kFireArrowSlot = 0;
constexpr int kFireArrowMana = 5;
// The male mage of the selection screen's four heroes.
constexpr int kMageHero = 3;

// A mission of the sample campaign, as its briefing tells the player what to do: kill the
// enemies, reach a place, or pick up what lies there; and where the map's briefing sends the
// hero.
enum class Goal { KillAll, Reach, PickUp };
struct Mission {
    int number;
    Goal goal;
    POINT place;
    const char* what;
};

const Mission kMissions[] = {
    {10, Goal::KillAll, {29, 24}, "kill the wolves at the mill"},
    {15, Goal::Reach, {24, 27}, "reach the wagons at the ford"},
    {20, Goal::Reach, {30, 14}, "reach the bandits' camp fire"},
    {25, Goal::KillAll, {26, 20}, "kill the spiders at the caves"},
    {30, Goal::PickUp, {30, 30}, "pick up the scroll by the ruin"},
    {40, Goal::KillAll, {24, 17}, "defeat the tower's guards"},
};

const Mission* FindMission(int number) {
    for (const Mission& m : kMissions)
        if (m.number == number)
            return &m;
    return nullptr;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The presents of the game's window, counted on their way to SDL's backend.
std::atomic<long> g_presents{0};

class CCountingVideo : public CVideoBackend {
public:
    explicit CCountingVideo(std::unique_ptr<CVideoBackend> inner) : m_inner(std::move(inner)) {}
    DDPIXELFORMAT DesktopFormat() const override { return m_inner->DesktopFormat(); }
    DDPIXELFORMAT ModeFormat() const override { return m_inner->ModeFormat(); }
    bool HasMode(DWORD width, DWORD height, DWORD bits) const override {
        return m_inner->HasMode(width, height, bits);
    }
    bool OpenScreen(DWORD width, DWORD height, const DDPIXELFORMAT& format,
                    bool fullScreen) override {
        return m_inner->OpenScreen(width, height, format, fullScreen);
    }
    void Show(const void* pixels, LONG pitch, const RECT& changed) override {
        ++g_presents;
        m_inner->Show(pixels, pitch, changed);
    }
    void CopyAndShow(const void* source, LONG sourcePitch, void* pixels, LONG pitch,
                     const RECT& changed) override {
        ++g_presents;
        m_inner->CopyAndShow(source, sourcePitch, pixels, pitch, changed);
    }
    // Several rectangles in one go are one present.
    void ShowRects(const void* pixels, LONG pitch, const RECT* rects, size_t count) override {
        ++g_presents;
        m_inner->ShowRects(pixels, pitch, rects, count);
    }
    void CopyAndShowRects(const void* source, LONG sourcePitch, void* pixels, LONG pitch,
                          const RECT* rects, size_t count) override {
        ++g_presents;
        m_inner->CopyAndShowRects(source, sourcePitch, pixels, pitch, rects, count);
    }
    void* NativeWindow() const override { return m_inner->NativeWindow(); }
    LONG PitchPadding() const override { return m_inner->PitchPadding(); }
    void SetCaption(const char* text) override { m_inner->SetCaption(text); }
    std::vector<DisplayMode> Modes() const override { return m_inner->Modes(); }

private:
    std::unique_ptr<CVideoBackend> m_inner;
};

// Processor time of one thread of this process, in ms (the scheduler's count).
double ThreadCpuMs(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double ns = 0;
    return in >> ns ? ns / 1e6 : 0.0;
}

// The processor time of SDL's sound device threads, ms.
double SoundThreadsMs() {
    double ms = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name.rfind("SDLAudio", 0) != 0)
            continue;
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns)
            ms += ns / 1e6;
    }
    return ms;
}

// One screen at rest: ms of processor time a second.
struct RestFigures {
    std::string screen;
    double game = 0, gameX = 0, presents = 0, bare = 0, bareX = 0;
    // Of `game`, the sound device's thread.
    double sound = 0;
    // The bare window presenting the credits' area, where it ran over the same seconds.
    bool area = false;
    double areaWindow = 0, areaX = 0;
    // What may change a screen (the window's messages, the host's messages), a second.
    double changes = 0;
    double Game() const { return game + gameX; }
    double Bare() const { return bare + bareX; }
    double Area() const { return areaWindow + areaX; }
};

// A bare SDL window (this program again with --bare-window or --bare-area) on an X server of its
// own, the pointer resting over it.
class ReferenceWindow {
public:
    ~ReferenceWindow() { Stop(); }
    bool Start(const char* mode, int rate, std::string* error);
    void Stop();
    bool Running() const { return m_pid > 0; }
    // Processor ms of the window's process and of its X server.
    double WindowMs() const { return testing_support::ProcessCpuMs(m_pid); }
    double ServerMs() const {
        return m_display ? testing_support::ProcessCpuMs(m_display->Pid()) : 0.0;
    }

private:
    std::unique_ptr<testing_support::VirtualDisplay> m_display;
    pid_t m_pid = -1;
};

bool ReferenceWindow::Start(const char* mode, int rate, std::string* error) {
    m_display = std::make_unique<testing_support::VirtualDisplay>();
    if (m_display->Name().empty()) {
        *error = "its Xvfb did not start";
        return false;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string perSecond = std::to_string(rate);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::setenv("DISPLAY", m_display->Name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::execl(self.c_str(), self.c_str(), mode, perSecond.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    if (m_pid < 0) {
        *error = "it did not start";
        return false;
    }
    // The window comes centred on the 1024 x 768 screen, under the pointer.
    XPointer pointer(m_display->Name());
    if (pointer.Ok())
        pointer.MoveTo(512, 384);
    return true;
}

void ReferenceWindow::Stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        const auto end = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
    }
    m_display.reset();
}

class PlayThrough {
public:
    PlayThrough(std::string game, std::string out, bool shortRun, bool mage, double idle,
                bool music)
        : m_game(std::move(game)), m_out(std::move(out)), m_short(shortRun), m_mage(mage),
          m_idleSeconds(idle), m_music(music) {}

    int Run();

private:
    // --- The game and its input
    bool Start();
    void Stop();
    CMainWindow& Window() { return *m_app->MainWindow(); }
    CBattleView* View() { return dynamic_cast<CBattleView*>(Window().BattleView); }
    void Dispatch();
    // One pass of the game's loop, a key pressed for it when it plays a movie.
    void Pass();
    void PassFor(std::chrono::milliseconds time);
    bool PassUntil(const std::function<bool()>& done, Clock::duration most = kScreenTime);
    bool AwaitMouse(UINT message, LONG x, LONG y);
    bool MoveTo(LONG x, LONG y);
    // With `calledOff`, a click that something the game may show at any pass (the won
    // mission's notice over the battle) must not reach: not pressed once that holds, and a
    // press made as it came released away from the point (a button clicks only on a release
    // over it).
    bool Click(LONG x, LONG y, const std::function<bool()>& calledOff = {});
    bool Click(POINT p, const std::function<bool()>& calledOff = {}) {
        return Click(p.x, p.y, calledOff);
    }
    bool ClickOn(const CVisualObject* control);
    // Keys typed: passes until what they did has come.
    bool AwaitKeys(const std::function<bool()>& arrived);

    // --- What the player reads from the screen
    static POINT PointWhere(const std::function<bool(LONG, LONG)>& holds);
    POINT ScreenPointOf(POINT cell);
    POINT ScreenPointOf(WORD id);
    bool OnTheView(POINT p);
    std::set<WORD> LiveEnemies();
    std::vector<WORD> Sacks();

    // --- The road
    bool ToTheBattle();
    bool PlayMission(const Mission& mission);
    bool SaveAndLoad(int mission);
    bool BindFireArrow();
    int HeroMana(WORD heroId);
    bool PickUpTheFound(WORD heroId);
    bool CompanionsCame(WORD heroId);
    bool HireAtTheInn();
    bool LessonAtTheSchool();
    bool TradeAtTheShop();
    bool Drag(POINT from, POINT to);
    bool HomeToTheTown();
    bool GateWithoutMission();
    POINT TownPlace(int place);
    bool ThroughTheGate();
    bool MissionsAtTheInn(const std::vector<int>& wanted);
    bool PageThroughTalk(const char* what);
    bool TakeScroll(int mission);
    bool TheEnd();

    void Shot(const std::string& name);
    // --- The screens at rest (--idle)
    // The game's own loop, as the program runs it, for the time.
    void RunTheLoop(Clock::duration time);
    // The screen measured at rest, the first time the run comes to it.
    void Rest(const std::string& screen);
    // The battle paused (the Pause key's notice), measured at rest, and the notice closed.
    bool RestPaused();
    void PrintRests();
    void Say(const std::string& line);
    int CurrentMapMission();

    std::string m_game, m_out;
    bool m_short;
    bool m_mage;
    // The errands of the town, each done once on the whole run.
    bool m_hired = false, m_taught = false, m_traded = false;
    // The missions begun so far.
    int m_missionsBegun = 0;
    std::string m_player;
    std::unique_ptr<testing_support::VirtualDisplay> m_display;
    std::unique_ptr<XPointer> m_pointer;
    std::unique_ptr<CGameApp> m_app;
    std::vector<MSG> m_mouse;
    LONG m_passes = 0;
    bool m_quit = false;
    int m_windowX = 0, m_windowY = 0;
    POINT m_pointerAt{-1, -1};
    Clock::time_point m_lastClick;
    int m_shots = 0;
    std::vector<std::string> m_screens;
    std::vector<std::pair<int, double>> m_missionTimes;
    double m_idleSeconds = 0;
    // The game's music on (as a player hears it), else "-nomusic".
    bool m_music = false;
    // The bare window presenting 10 a second, for the whole run; the one presenting the
    // credits' area, while they roll.
    ReferenceWindow m_bare;
    ReferenceWindow m_bareArea;
    std::vector<RestFigures> m_rests;
    std::atomic<long> m_skipperTid{0};

    // The key that cuts a movie short, pressed from a thread of its own while a pass of the
    // game's loop lasts long (the movie's loop runs inside the pass).
    std::thread m_skipper;
    std::atomic<bool> m_stopSkipper{false};
    std::atomic<long long> m_passStarted{0}; // ms of the steady clock, 0 outside a pass
    std::atomic<int> m_skips{0};
};

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

void PlayThrough::Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void PlayThrough::Shot(const std::string& name) {
    char file[256];
    std::snprintf(file, sizeof file, "%02d-%s.png", ++m_shots, name.c_str());
    const RECT screen{0, 0, ScreenWidth, ScreenHeight};
    std::string error;
    if (!testing_support::WritePng((std::filesystem::path(m_out) / file).string(),
                                   testing_support::CaptureBackBuffer(screen), &error))
        Say(std::string("  (the picture ") + file + " was not written: " + error + ")");
    m_screens.push_back(file);
}

// --- The screens at rest

void PlayThrough::RunTheLoop(Clock::duration time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end && !m_quit)
        if (!m_app->RunPass(m_passes++))
            m_quit = true;
}

void PlayThrough::Rest(const std::string& screen) {
    if (m_idleSeconds <= 0 || m_quit || !m_app)
        return;
    for (const RestFigures& r : m_rests)
        if (r.screen == screen)
            return;
    const auto self = [this] {
        return testing_support::ProcessCpuMs(::getpid()) - ThreadCpuMs(m_skipperTid);
    };
    Say("  at rest: " + screen);
    RunTheLoop(std::chrono::milliseconds(500));
    const double game0 = self(), x0 = testing_support::ProcessCpuMs(m_display->Pid());
    const double sound0 = SoundThreadsMs();
    const double bare0 = m_bare.WindowMs(), bareX0 = m_bare.ServerMs();
    const bool area = m_bareArea.Running();
    const double area0 = area ? m_bareArea.WindowMs() : 0,
                 areaX0 = area ? m_bareArea.ServerMs() : 0;
    const long presents0 = g_presents;
    const DWORD changes0 = InterfaceChanges();
    const auto t0 = Clock::now();
    RunTheLoop(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_idleSeconds)));
    const double s = Seconds(Clock::now() - t0);
    RestFigures r;
    r.screen = screen;
    r.game = (self() - game0) / s;
    r.gameX = (testing_support::ProcessCpuMs(m_display->Pid()) - x0) / s;
    r.sound = std::max(SoundThreadsMs() - sound0, 0.0) / s;
    r.bare = (m_bare.WindowMs() - bare0) / s;
    r.bareX = (m_bare.ServerMs() - bareX0) / s;
    if (area) {
        r.area = true;
        r.areaWindow = (m_bareArea.WindowMs() - area0) / s;
        r.areaX = (m_bareArea.ServerMs() - areaX0) / s;
    }
    r.presents = double(g_presents - presents0) / s;
    r.changes = double(InterfaceChanges() - changes0) / s;
    m_rests.push_back(r);
    // What came meanwhile is the screen's own; the run's next steps wait for their own input.
    m_mouse.clear();
    char line[200];
    std::snprintf(line, sizeof line,
                  "    %.1f ms a second (the sound device's thread %.1f; X %.1f), %.1f presents and "
                  "%.1f changes a second; the bare window %.1f (X %.1f)",
                  r.game, r.sound, r.gameX, r.presents, r.changes, r.bare, r.bareX);
    Say(line);
    if (r.area) {
        std::snprintf(line, sizeof line,
                      "    the bare window presenting the credits' area %.1f (X %.1f)",
                      r.areaWindow, r.areaX);
        Say(line);
    }
}

bool PlayThrough::RestPaused() {
    if (m_idleSeconds <= 0)
        return true;
    const CVisualObject* before = Window().RootControl->Children().back();
    const auto notice = [&] { return Window().RootControl->Children().back() != before; };
    m_pointer->Key("Pause");
    if (!AwaitKeys(notice)) {
        Say("  Pause showed no notice");
        return false;
    }
    Say("  paused (Pause)");
    Rest("battle paused");
    m_pointer->Key("Return");
    if (!AwaitKeys([&] { return !notice(); })) {
        Say("  Enter did not close the pause notice");
        return false;
    }
    return true;
}

void PlayThrough::PrintRests() {
    if (m_rests.empty())
        return;
    // The main menu's figure is the bar: its ratio to the bare window, the mean of its rests
    // (at the start and, on the whole run, at the end).
    double menuOverBare = 0;
    int menus = 0;
    for (const RestFigures& r : m_rests)
        if (r.screen.rfind("main menu", 0) == 0 && r.Bare() > 0) {
            menuOverBare += r.Game() / r.Bare();
            ++menus;
        }
    if (menus > 0)
        menuOverBare /= menus;
    Say("");
    char line[240];
    std::snprintf(line, sizeof line,
                  "screens at rest, processor ms a second over %.0f s, the music %s (game and its X "
                  "server; the bare window presenting 10 a second and its X server, the same "
                  "seconds):",
                  m_idleSeconds, m_music ? "on" : "off");
    Say(line);
    std::snprintf(line, sizeof line, "  %-28s %7s %7s %7s %8s %7s %7s %7s %7s %8s %8s", "screen",
                  "game", "X", "both", "presents", "changes", "bare", "X", "both", "/bare",
                  "/menu");
    Say(line);
    // The battle left running (its world steps on) and the rolling credits (a moving picture)
    // are not screens at rest: they are shown, marked, and left out of the highest figure.
    const auto atRest = [](const RestFigures& r) {
        return r.screen != "battle running" && r.screen != "credits (rolling)";
    };
    const RestFigures* highest = nullptr;
    double highestOverMenu = 0;
    for (const RestFigures& r : m_rests) {
        const double overBare = r.Bare() > 0 ? r.Game() / r.Bare() : 0.0;
        const double overMenu = menuOverBare > 0 ? overBare / menuOverBare : 0.0;
        std::snprintf(line, sizeof line,
                      "  %-28s %7.1f %7.1f %7.1f %8.1f %7.1f %7.1f %7.1f %7.1f %7.2fx %7.2fx%s",
                      r.screen.c_str(), r.game, r.gameX, r.Game(), r.presents, r.changes, r.bare,
                      r.bareX, r.Bare(), overBare, overMenu, atRest(r) ? "" : " *");
        Say(line);
        if (atRest(r) && r.screen.rfind("main menu", 0) != 0 &&
            (!highest || overMenu > highestOverMenu)) {
            highest = &r;
            highestOverMenu = overMenu;
        }
    }
    Say("  * not at rest (the world steps on, or the picture moves): not held to the main "
        "menu's figure");
    if (highest) {
        std::snprintf(line, sizeof line,
                      "the highest of the screens at rest over the main menu: %s, %.2fx",
                      highest->screen.c_str(), highestOverMenu);
        Say(line);
    }
    for (const RestFigures& r : m_rests) {
        if (!r.area)
            continue;
        Say("");
        std::snprintf(line, sizeof line,
                      "%s against a bare window presenting the credits' 640 x 480 area %d a "
                      "second (its picture moved up a row each time), the same seconds:",
                      r.screen.c_str(), kCreditsPresents);
        Say(line);
        std::snprintf(line, sizeof line,
                      "  game and X %.1f ms a second (%.1f presents a second); the window and X "
                      "%.1f (X %.1f); %.2fx",
                      r.Game(), r.presents, r.Area(), r.areaX,
                      r.Area() > 0 ? r.Game() / r.Area() : 0.0);
        Say(line);
    }
}

// --- The game and its input

bool PlayThrough::Start() {
    m_display = std::make_unique<testing_support::VirtualDisplay>();
    if (m_display->Name().empty()) {
        Say("Xvfb did not start");
        return false;
    }
    m_pointer = std::make_unique<XPointer>(m_display->Name());
    if (!m_pointer->Ok()) {
        Say("no XTest extension on " + m_display->Name());
        return false;
    }
    std::string error;
    if (m_idleSeconds > 0 && !m_bare.Start("--bare-window", 10, &error)) {
        Say("the bare window did not start: " + error);
        return false;
    }
    ::setenv("DISPLAY", m_display->Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::filesystem::path out(m_out);
    ::setenv("TARVEL_CONFIG_DIR", (out / "config").c_str(), 1);
    ::setenv("TARVEL_RUNTIME_DIR", (out / "run").c_str(), 1);
    // A new player's data folder: the hall of fame is the installation's until the game ends.
    std::error_code dataGone;
    std::filesystem::remove_all(out / "data", dataGone);
    ::setenv("TARVEL_DATA_DIR", (out / "data").c_str(), 1);

    // The player's own copy of the game's folder (links to its files), where the saves go.
    const std::filesystem::path folder = out / "player";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(m_game)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext != ".sav" && ext != ".chr" && ext != ".new" && ext != ".own")
            std::filesystem::create_symlink(std::filesystem::absolute(entry.path()), folder / name);
    }
    m_player = folder.string();
    platform::SetCurrentDirectoryPath(m_player);

    // A key for a movie that plays inside a pass of the loop (the logos, the cut-scenes).
    m_skipper = std::thread([this, name = m_display->Name()] {
        m_skipperTid = long(::syscall(SYS_gettid));
        XPointer keys(name);
        long long lastKey = 0;
        while (!m_stopSkipper) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const long long started = m_passStarted;
            const long long now = NowMs();
            if (started && now - started > kMovieAfter.count() &&
                now - lastKey > kMovieAfter.count()) {
                keys.Key("Shift_L");
                lastKey = now;
                ++m_skips;
            }
        }
    });

    InstallGameParts();
    if (m_idleSeconds > 0)
        platform::SetVideoBackendFactory([]() -> std::unique_ptr<CVideoBackend> {
            auto sdl = platform::MakeSdlVideo();
            if (!sdl)
                return nullptr;
            return std::make_unique<CCountingVideo>(std::move(sdl));
        });
    m_app = std::make_unique<CGameApp>(m_music ? "-window" : "-window -nomusic",
                                       m_player + "/tarvel");
    m_passStarted = NowMs();
    const bool started = m_app->InitInstance();
    m_passStarted = 0;
    if (!started) {
        Say("the game did not start");
        return false;
    }
    testing_support::KeepDriverLibrariesLoaded();
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 16 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    if (!window) {
        Say("the game has no window");
        return false;
    }
    SDL_GetWindowPosition(window, &m_windowX, &m_windowY);
    return true;
}

void PlayThrough::Stop() {
    if (m_app) {
        if (m_app->MainWindow()) {
            ::PostMessage(m_app->MainWindow()->Window(), WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && !m_quit; ++i)
                Dispatch();
        }
        m_app->ExitInstance();
        m_app.reset();
    }
    m_stopSkipper = true;
    if (m_skipper.joinable())
        m_skipper.join();
    m_pointer.reset();
    m_display.reset();
    m_bareArea.Stop();
    m_bare.Stop();
}

void PlayThrough::Dispatch() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            m_quit = true;
            continue;
        }
        if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_RBUTTONUP)
            m_mouse.push_back(msg);
        DispatchMessage(&msg);
    }
}

void PlayThrough::Pass() {
    m_passStarted = NowMs();
    Window().PumpInput();
    Dispatch();
    m_app->OnIdle(m_passes++);
    m_passStarted = 0;
    // The program's loop runs flat out; a little rest leaves the machine to the others.
    SDL_Delay(1);
}

void PlayThrough::PassFor(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end && !m_quit)
        Pass();
}

bool PlayThrough::PassUntil(const std::function<bool()>& done, Clock::duration most) {
    const auto end = Clock::now() + most;
    while (Clock::now() < end && !m_quit) {
        if (done())
            return true;
        Pass();
    }
    return done();
}

bool PlayThrough::AwaitMouse(UINT message, LONG x, LONG y) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        Window().PumpInput();
        Dispatch();
        for (const MSG& m : m_mouse)
            if ((m.message == message ||
                 (message == WM_LBUTTONDOWN && m.message == WM_LBUTTONDBLCLK)) &&
                LOWORD(m.lParam) == x && HIWORD(m.lParam) == y) {
                m_mouse.clear();
                return true;
            }
        SDL_Delay(1);
    }
    return false;
}

bool PlayThrough::MoveTo(LONG x, LONG y) {
    m_pointer->MoveTo(m_windowX + x, m_windowY + y);
    if (!AwaitMouse(WM_MOUSEMOVE, x, y))
        return false;
    m_pointerAt = {x, y};
    Pass();
    Pass();
    return true;
}

bool PlayThrough::Click(LONG x, LONG y, const std::function<bool()>& calledOff) {
    const auto off = [&] { return calledOff && calledOff(); };
    // A press soon after another near it would come as a double click.
    while (Clock::now() < m_lastClick + kDoubleClickTime)
        Pass();
    if ((m_pointerAt.x != x || m_pointerAt.y != y) && !MoveTo(x, y)) {
        Say("  the pointer did not reach " + std::to_string(x) + ", " + std::to_string(y));
        return false;
    }
    if (off())
        return true;
    m_pointer->Press();
    if (!AwaitMouse(WM_LBUTTONDOWN, x, y))
        return false;
    Pass();
    // The screen's corner, where no notice stands.
    const POINT release = off() ? POINT{2, 2} : POINT{x, y};
    if ((m_pointerAt.x != release.x || m_pointerAt.y != release.y) &&
        !MoveTo(release.x, release.y))
        return false;
    m_pointer->Release();
    if (!AwaitMouse(WM_LBUTTONUP, release.x, release.y))
        return false;
    Pass();
    m_lastClick = Clock::now();
    return true;
}

bool PlayThrough::ClickOn(const CVisualObject* control) {
    if (!control)
        return false;
    const CRect r = control->ScreenRect();
    return Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool PlayThrough::AwaitKeys(const std::function<bool()>& arrived) {
    return PassUntil(arrived, std::chrono::seconds(10));
}

// --- What the player reads from the screen

POINT PlayThrough::PointWhere(const std::function<bool(LONG, LONG)>& holds) {
    return battle_screen::PointWhere(holds);
}

POINT PlayThrough::ScreenPointOf(POINT cell) { return battle_screen::CellPoint(*View(), cell); }

POINT PlayThrough::ScreenPointOf(WORD id) { return battle_screen::ObjectPoint(*View(), id); }

// Inside the battle view's part of the screen, off its scrolling edges.
bool PlayThrough::OnTheView(POINT p) {
    const CRect r = View()->ScreenRect();
    return p.x >= r.left + 8 && p.x < r.right - 16 && p.y >= r.top + 8 && p.y < r.bottom - 8;
}

std::set<WORD> PlayThrough::LiveEnemies() { return battle_screen::LiveEnemies(*View()); }

std::vector<WORD> PlayThrough::Sacks() {
    std::vector<WORD> sacks;
    View()->Objects().ForEach([&](WORD id, const std::unique_ptr<CGameObject>& object) {
        if (object && object->ClassTag() == GameObjectClass::BackPack)
            sacks.push_back(id);
    });
    return sacks;
}

int PlayThrough::CurrentMapMission() {
    auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
    return host ? host->Server().missionNumber : -1;
}

// --- The road

// The main menu's single-player button, a hero chosen on the selection screen and finished on
// the creation screen, and its OK: the first mission's battle.
bool PlayThrough::ToTheBattle() {
    if (!PassUntil([&] { return (Window().ScreenFlags & ScreenMainMenu) != 0; })) {
        Say("the main menu did not come");
        return false;
    }
    // The window takes the keyboard, as a window manager gives it to a window clicked.
    if (!MoveTo(ScreenWidth / 4, ScreenHeight / 4))
        return false;
    m_pointer->FocusWindowUnderPointer();
    PassUntil([&] { return Window().WindowActive != 0; }, std::chrono::seconds(10));
    PassFor(std::chrono::milliseconds(300));
    Shot("mainmenu");
    Rest("main menu");
    Say("main menu: single player");

    const auto* menu = dynamic_cast<const CMainMenuScreen*>(Window().MainMenuScreen);
    if (!menu)
        return false;
    const CBmp256 mask("main\\graphics\\MainMenu\\MenuMask.bmp");
    const BYTE value = BYTE(CMainMenuScreen::FirstMaskValue);
    const CRect picture = menu->NormalRect(0);
    const LONG w = mask.GetWidth(0), h = mask.GetHeight(0);
    const LONG cx = (picture.left + picture.right) / 2 - menu->Rect().left;
    const LONG cy = (picture.top + picture.bottom) / 2 - menu->Rect().top;
    POINT single{-1, -1};
    LONG best = -1;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            const LONG d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (mask.Pixels()[y * w + x] == value && (best < 0 || d < best)) {
                best = d;
                single = {x + menu->Rect().left, y + menu->Rect().top};
            }
        }
    if (single.x < 0 || !Click(single))
        return false;
    if (!PassUntil([&] { return (Window().ScreenFlags & ScreenHeroSelect) != 0; })) {
        Say("the hero selection did not open");
        return false;
    }
    auto* select = dynamic_cast<CHeroSelectScreen*>(Window().HeroSelectScreen);
    const auto region = [&](int v) {
        return PointWhere([&](LONG x, LONG y) { return select->RegionAt(x, y) == v; });
    };
    // The first hero, the novice's level, and a name of the player's.
    const int heroRegion =
        CHeroSelectScreen::RegionHero0 + (m_mage ? kMageHero : 0) * CHeroSelectScreen::RegionStep;
    if (!Click(region(heroRegion)) ||
        !Click(region(CHeroSelectScreen::RegionLevel0)))
        return false;
    for (size_t i = select->NameField()->GetName().size(); i > 0; --i)
        m_pointer->Key("BackSpace");
    m_pointer->Type(kHeroName);
    if (!AwaitKeys([&] { return select->NameField()->GetName() == kHeroName; })) {
        Say("the name typed reads " + select->NameField()->GetName());
        return false;
    }
    MoveTo(320, 470);
    PassFor(std::chrono::milliseconds(300));
    Shot("heroselect");
    Rest("hero selection");
    Say(std::string("hero selection: the ") + (m_mage ? "male mage" : "first hero") +
        ", novice, named Brand");
    if (!Click(region(CHeroSelectScreen::RegionOk)))
        return false;
    if (!PassUntil([&] { return (Window().ScreenFlags & ScreenHeroCreate) != 0; })) {
        Say("the hero creation did not open");
        return false;
    }
    auto* create = dynamic_cast<CHeroCreateScreen*>(Window().HeroCreateScreen);
    // The hero's own skill and statistics as offered, the points left in the pool spent on
    // Body.
    const POINT raise =
        PointWhere([&](LONG x, LONG y) { return create->Stats()->HitTest(x, y) == 1; });
    for (int i = 0; i < 40 && create->Stats()->Pool() > 0; ++i) {
        const int pool = create->Stats()->Pool();
        if (!Click(raise))
            return false;
        if (create->Stats()->Pool() == pool)
            break;
    }
    MoveTo(80, 300);
    PassFor(std::chrono::milliseconds(300));
    Shot("herocreate");
    Rest("hero creation");
    Say("hero creation: Body " + std::to_string(create->Stats()->Value(0)) + ", Reaction " +
        std::to_string(create->Stats()->Value(1)) + ", Mind " +
        std::to_string(create->Stats()->Value(2)) + ", Spirit " +
        std::to_string(create->Stats()->Value(3)) + ", " + std::to_string(create->Stats()->Pool()) +
        " points left");
    const POINT ok =
        PointWhere([&](LONG x, LONG y) { return create->Buttons()->HitTest(x, y) == 0; });
    if (!Click(ok))
        return false;
    return true;
}

// The heroes who joined the party in the town, beside the hero at the battle's start: said at
// every mission; the first mission after the first visit home must have one (mission 10's
// companion joins there).
bool PlayThrough::CompanionsCame(WORD heroId) {
    CPartyList party;
    party.Rebuild(*View());
    std::string names;
    for (const CUnit* unit : party.heroes)
        if (unit->id != heroId)
            names += " " + std::string(unit->name, strnlen(unit->name, sizeof unit->name));
    Say("  beside the hero:" + (names.empty() ? std::string(" nobody") : names));
    if (++m_missionsBegun == 2 && names.empty()) {
        Say("  no hero joined the party in the town");
        return false;
    }
    return true;
}

bool PlayThrough::PlayMission(const Mission& mission) {
    if (!PassUntil([&] {
            return Window().ScreenFlags == ScreenBattle && View() && View()->Ready &&
                   View()->HeroUnit() && CurrentMapMission() == mission.number;
        })) {
        Say("mission " + std::to_string(mission.number) + "'s battle did not start (the " +
            "host's mission is " + std::to_string(CurrentMapMission()) + ")");
        return false;
    }
    auto started = Clock::now();
    Say("mission " + std::to_string(mission.number) + ": " + mission.what);
    PassFor(std::chrono::milliseconds(500));
    Shot("mission" + std::to_string(mission.number) + "-start");
    // The battle left running (the world steps on: not a screen at rest), then paused (at rest);
    // not counted in the mission's time.
    if (m_idleSeconds > 0 && mission.number == kFoundMission) {
        const auto resting = Clock::now();
        Rest("battle running");
        if (!RestPaused())
            return false;
        started += Clock::now() - resting;
    }
    const WORD heroId = View()->HeroUnit()->id;
    if (!CompanionsCame(heroId))
        return false;

    // The hero selected with a click on it and made group 1 (Control-1), so that Alt-1 finds it
    // and the view follows it.
    const POINT heroAt = ScreenPointOf(heroId);
    if (heroAt.x < 0 || !Click(heroAt)) {
        Say("  the hero is not on the screen");
        return false;
    }
    m_pointer->KeyWithControl("1");
    PassFor(std::chrono::milliseconds(100));
    // In the second main mission: a save and its load.
    if (mission.number == kSaveMission && !SaveAndLoad(mission.number))
        return false;
    if (m_mage && !BindFireArrow())
        return false;
    // On the whole run, the potion lying by the mill road, for the shop to buy.
    if (!m_short && mission.number == kFoundMission && !PickUpTheFound(heroId))
        return false;

    const auto won = [&] {
        return Window().ServerMenuDialog != nullptr ||
               (Window().ScreenFlags & (ScreenCredits | ScreenFameHall)) != 0 ||
               (Window().ScreenFlags & ScreenBattle) == 0;
    };
    int attacks = 0, moves = 0, pickups = 0, casts = 0;
    bool shotFight = false;
    while (!won()) {
        if (Clock::now() - started > kMissionTime) {
            Say("  the mission was not won in " + std::to_string(kMissionTime.count()) + " s");
            return false;
        }
        const CGameObject* hero = View()->ObjectAt(heroId);
        if (!hero || hero->hitPoints <= 0) {
            if (won())
                break;
            Say("  the hero fell");
            Shot("mission" + std::to_string(mission.number) + "-fallen");
            return false;
        }
        // Alt-1: the hero selected, the view centred on it.
        m_pointer->KeyWithAlt("1");
        PassFor(std::chrono::milliseconds(60));
        if (won())
            break;
        hero = View()->ObjectAt(heroId);
        if (!hero)
            continue;
        // An enemy on the screen near the hero is attacked; a sack on the place is picked up;
        // else the hero walks to the place over the minimap.
        POINT target{-1, -1};
        const char* kind = nullptr;
        // A living enemy first, else a fallen one (hit points 0 or below): it lies until it
        // bleeds to death, one at 0 until a blow finishes it, and the mission waits for it.
        std::set<WORD> enemies = LiveEnemies();
        if (enemies.empty())
            enemies = battle_screen::FallenEnemies(*View());
        if (mission.goal != Goal::Reach) {
            int nearest = 1 << 30;
            for (const WORD enemy : enemies) {
                const CGameObject* e = View()->ObjectAt(enemy);
                if (!e)
                    continue;
                // Where the view drew it, or the middle of its cell.
                POINT at = ScreenPointOf(enemy);
                if (!OnTheView(at))
                    at = ScreenPointOf(POINT{e->cellX, e->cellY});
                if (!OnTheView(at))
                    continue;
                const int d = std::abs(e->cellX - hero->cellX) + std::abs(e->cellY - hero->cellY);
                // The pickup's way passes a stray spider only when it comes for the hero.
                if (mission.goal == Goal::PickUp && d > 4)
                    continue;
                if (d < nearest) {
                    nearest = d;
                    target = at;
                    kind = "attack";
                }
            }
        }
        if (target.x < 0 && mission.goal == Goal::PickUp) {
            for (const WORD sack : Sacks()) {
                const CGameObject* s = View()->ObjectAt(sack);
                if (!s || std::abs(s->cellX - mission.place.x) > 1 ||
                    std::abs(s->cellY - mission.place.y) > 1)
                    continue;
                const POINT at = ScreenPointOf(POINT{s->cellX, s->cellY});
                if (OnTheView(at)) {
                    target = at;
                    kind = "pickup";
                }
            }
        }
        if (std::getenv("TARVEL_PLAY_TRACE")) {
            std::string t = "    hero " + std::to_string(hero->cellX) + "," +
                            std::to_string(hero->cellY) + " hp " + std::to_string(hero->hitPoints) +
                            " mana " + std::to_string(HeroMana(heroId)) + " origin " + std::to_string(View()->originX) + "," +
                            std::to_string(View()->originY) + " sel " +
                            std::to_string(View()->SelectedCount());
            for (const WORD enemy : LiveEnemies()) {
                const CGameObject* e = View()->ObjectAt(enemy);
                const POINT at = ScreenPointOf(enemy);
                t += " | enemy " + std::to_string(enemy) + " " + std::to_string(e->cellX) + "," +
                     std::to_string(e->cellY) + " hp " + std::to_string(e->hitPoints) + " at " +
                     std::to_string(at.x) + "," + std::to_string(at.y);
            }
            t += " -> " + std::string(kind ? kind : "walk") + " " + std::to_string(target.x) + "," +
                 std::to_string(target.y);
            Say(t);
        }
        if (target.x >= 0) {
            // A mage with the mana for it casts the fire arrow (F5, then the click).
            const int manaBefore = HeroMana(heroId);
            const bool cast = m_mage && kind[0] == 'a' && manaBefore >= kFireArrowMana;
            if (cast) {
                m_pointer->Key("F5");
                if (!AwaitKeys([&] { return View()->commandMode == 5; })) {
                    Say("  F5 did not ready the fire arrow");
                    return false;
                }
                kind = "cast";
            }
            if (!Click(target, won))
                return false;
            ++(kind[0] == 'a' ? attacks : kind[0] == 'c' ? casts : pickups);
            if (kind[0] != 'p' && !shotFight) {
                PassFor(std::chrono::milliseconds(800));
                Shot("mission" + std::to_string(mission.number) + "-fight");
                shotFight = true;
            }
            if (cast) {
                // A cast order casts once: the next follows as soon as this one is under way
                // (its mana paid), while the enemy is still on its way.
                PassUntil([&] { return HeroMana(heroId) < manaBefore; },
                          std::chrono::milliseconds(1500));
                PassFor(std::chrono::milliseconds(250));
                continue;
            }
            PassFor(std::chrono::milliseconds(1500));
            continue;
        }
        auto* minimap = dynamic_cast<CMiniMap*>(Window().MiniMap);
        if (!minimap) {
            Say("  no minimap");
            return false;
        }
        // To the place; in a fight to be won, on from there to the nearest enemy the minimap
        // shows.
        POINT to = mission.place;
        if (mission.goal == Goal::KillAll &&
            std::abs(hero->cellX - to.x) + std::abs(hero->cellY - to.y) <= 1) {
            int nearest = 1 << 30;
            for (const WORD enemy : LiveEnemies())
                if (const CGameObject* e = View()->ObjectAt(enemy)) {
                    const int d =
                        std::abs(e->cellX - hero->cellX) + std::abs(e->cellY - hero->cellY);
                    if (d < nearest) {
                        nearest = d;
                        to = {e->cellX, e->cellY};
                    }
                }
            if (nearest == 1 << 30) {
                // Nobody to be seen: they come, or the mission's end is on its way.
                PassFor(std::chrono::milliseconds(1000));
                continue;
            }
        }
        const POINT at = minimap->CellPoint(to.x, to.y);
        if (!Click(at))
            return false;
        ++moves;
        PassFor(std::chrono::milliseconds(1500));
    }
    const double took = Seconds(Clock::now() - started);
    m_missionTimes.push_back({mission.number, took});
    PassFor(std::chrono::milliseconds(300));
    // The last mission goes straight on to the credits.
    if (Window().ServerMenuDialog) {
        Shot("mission" + std::to_string(mission.number) + "-won");
        Rest("won notice");
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "  won in %.1f s (%d walks over the minimap, %d attacks, %d casts, %d pickups)",
                  took, moves, attacks, casts, pickups);
    Say(line);
    return true;
}

// The hero's mana as the client shows it.
int PlayThrough::HeroMana(WORD heroId) {
    const auto* hero = dynamic_cast<const CUnit*>(View()->ObjectAt(heroId));
    return hero ? hero->mana : 0;
}

// The spell book opened (B) with the hero selected, the fire arrow's slot clicked and bound to
// F5 (Control-F5), the book closed again: F5 then readies the fire arrow for the next click.
bool PlayThrough::BindFireArrow() {
    auto* bar = dynamic_cast<CQuickItemBar*>(Window().QuickItemBar);
    if (!bar) {
        Say("  no spell book");
        return false;
    }
    if (!View()->IsBottomBarShown()) {
        m_pointer->Key("b");
        if (!AwaitKeys([&] { return View()->IsBottomBarShown(); })) {
            Say("  B did not open the spell book");
            return false;
        }
    }
    PassFor(std::chrono::milliseconds(200));
    const POINT slot =
        PointWhere([&](LONG x, LONG y) { return bar->SlotAt(x, y) == kFireArrowSlot; });
    if (!bar->IsSlotAvailable(kFireArrowSlot)) {
        Say("  the hero's spell book has no fire arrow");
        return false;
    }
    if (slot.x < 0 || !Click(slot))
        return false;
    if (bar->selectedSlot != kFireArrowSlot) {
        Say("  the click did not choose the fire arrow");
        return false;
    }
    m_pointer->KeyWithControl("F5");
    if (!AwaitKeys([&] { return bar->keySlots[0] == kFireArrowSlot; })) {
        Say("  Control-F5 did not bind the fire arrow");
        return false;
    }
    Shot("spellbook");
    Rest("spell book");
    m_pointer->Key("b");
    if (!AwaitKeys([&] { return !View()->IsBottomBarShown(); })) {
        Say("  B did not close the spell book");
        return false;
    }
    Say("  the fire arrow bound to F5");
    return true;
}

// F2, a description typed and Enter; the hero walks a little; F3 and Enter load the save, and
// the battle is back where it was.
bool PlayThrough::SaveAndLoad(int mission) {
    const WORD heroId = View()->HeroUnit()->id;
    const CGameObject* hero = View()->ObjectAt(heroId);
    const POINT before{hero->cellX, hero->cellY};
    m_pointer->Key("F2");
    if (!AwaitKeys([&] { return Window().SaveGameDialog != nullptr; })) {
        Say("  F2 opened no save dialog");
        return false;
    }
    auto* save = dynamic_cast<CSaveGameDialog*>(Window().SaveGameDialog);
    m_pointer->Type(kSaveName);
    if (!AwaitKeys([&] { return save->Edit()->Contents() == kSaveName; }))
        return false;
    Shot("save-dialog");
    Rest("save dialog");
    m_pointer->Key("Return");
    if (!AwaitKeys([&] { return Window().SaveGameDialog == nullptr; })) {
        Say("  Enter did not save");
        return false;
    }
    Say(std::string("  saved the game as \"") + kSaveName + "\" (F2)");
    // The hero walks off over the minimap, so that the load has something to undo.
    auto* minimap = dynamic_cast<CMiniMap*>(Window().MiniMap);
    if (!minimap || !Click(minimap->CellPoint(before.x + 4, before.y)))
        return false;
    PassUntil(
        [&] {
            const CGameObject* h = View()->ObjectAt(heroId);
            return h && (h->cellX != before.x || h->cellY != before.y);
        },
        std::chrono::seconds(20));
    m_pointer->Key("F3");
    if (!AwaitKeys([&] { return Window().LoadGameDialog != nullptr; })) {
        Say("  F3 opened no load dialog");
        return false;
    }
    auto* load = dynamic_cast<CLoadGameDialog*>(Window().LoadGameDialog);
    if (load->FileNames().empty() || load->Selected() != 0) {
        Say("  the load dialog does not offer the save");
        return false;
    }
    PassFor(std::chrono::milliseconds(200));
    Shot("load-dialog");
    Rest("load dialog");
    m_pointer->Key("Return");
    if (!PassUntil([&] {
            return !Window().LoadGameDialog && Window().ScreenFlags == ScreenBattle && View() &&
                   View()->Ready && View()->ObjectAt(heroId);
        })) {
        Say("  the saved battle did not come back");
        return false;
    }
    const CGameObject* back = View()->ObjectAt(heroId);
    if (std::abs(back->cellX - before.x) > 1 || std::abs(back->cellY - before.y) > 1) {
        Say("  after the load the hero stands at " + std::to_string(back->cellX) + ", " +
            std::to_string(back->cellY) + ", not where it was saved");
        return false;
    }
    if (CurrentMapMission() != mission) {
        Say("  the load came back in mission " + std::to_string(CurrentMapMission()));
        return false;
    }
    Say("  loaded it again (F3): the hero back at " + std::to_string(back->cellX) + ", " +
        std::to_string(back->cellY));
    PassFor(std::chrono::milliseconds(300));
    Shot("loaded");
    // The hero again group 1 (the load made a new view of the world).
    const POINT heroAt = ScreenPointOf(heroId);
    if (heroAt.x >= 0 && Click(heroAt))
        m_pointer->KeyWithControl("1");
    return true;
}

// A priced item (no gold) in the hero's backpack as the client shows it.
bool CarriesSomethingToSell(const CGameObject* hero) {
    if (hero)
        for (const auto& item : hero->items)
            if (item->type != ItemCodeMoney && item->GetProperty(ItemPropertyPrice) > 0)
                return true;
    return false;
}

// A click on the item's cell with the hero selected (the pick-up cursor): the hero walks there
// and takes it.
bool PlayThrough::PickUpTheFound(WORD heroId) {
    const POINT at = ScreenPointOf(kFoundCell);
    if (!OnTheView(at) || !Click(at)) {
        Say("  the found item's cell is not on the screen");
        return false;
    }
    if (!PassUntil([&] { return CarriesSomethingToSell(View()->ObjectAt(heroId)); },
                   std::chrono::seconds(20))) {
        Say("  the hero did not pick up the item by the road");
        return false;
    }
    Say("  picked up the item by the road");
    return true;
}

// A press on an item, a move with the button held, a release over the place.
bool PlayThrough::Drag(POINT from, POINT to) {
    while (Clock::now() < m_lastClick + kDoubleClickTime)
        Pass();
    if (!MoveTo(from.x, from.y))
        return false;
    m_pointer->Press();
    if (!AwaitMouse(WM_LBUTTONDOWN, from.x, from.y))
        return false;
    Pass();
    if (!MoveTo(from.x + 2, from.y) || !MoveTo(to.x, to.y))
        return false;
    m_pointer->Release();
    if (!AwaitMouse(WM_LBUTTONUP, to.x, to.y))
        return false;
    Pass();
    m_lastClick = Clock::now();
    return true;
}

// The inn: the first squad of mercenaries whose price the money pays, its cell and the hire
// button; then the leave button. Nothing is hired while the inn asks no price (before mission
// 30) or the money does not pay.
bool PlayThrough::HireAtTheInn() {
    const POINT door = TownPlace(TownInn);
    if (door.x < 0 || !Click(door))
        return false;
    auto* inn = dynamic_cast<CInnScreen*>(Window().InnScreen);
    if (!inn || !PassUntil([&] { return Window().ScreenFlags == ScreenInn && inn->IsShown(); })) {
        Say("  the inn did not open");
        return false;
    }
    PassFor(std::chrono::milliseconds(500));
    const auto button = [&](int which) {
        return PointWhere([&](LONG x, LONG y) { return inn->Buttons()->HitTest(x, y) == which; });
    };
    inn->UpdateMoney();
    std::string offers;
    for (int row = 0; row < inn->MercenaryRows() && !m_hired; ++row) {
        int count = 0, most = 0, price = 0;
        const bool priced = inn->RowPrice(row, &count, &most, &price);
        offers += " " + std::to_string(count) + " for " + std::to_string(price);
        if (!priced || price <= 0 || price > inn->MoneyLeft() || count <= 0)
            continue;
        const POINT cell =
            PointWhere([&](LONG x, LONG y) { return inn->Figures()->HitTest(x, y) == row; });
        if (cell.x < 0 || !Click(cell) ||
            !PassUntil([&] { return inn->SelectedRow() == row; }, std::chrono::seconds(5))) {
            Say("  the squad's cell in the inn was not chosen");
            return false;
        }
        PassFor(std::chrono::milliseconds(300));
        Shot("inn-squad");
        if (!Click(button(0)) ||
            !PassUntil([&] { return inn->IsHired(row); }, std::chrono::seconds(10))) {
            Say("  the squad was not hired");
            return false;
        }
        Say("inn: hired a squad of " + std::to_string(count) + " for " + std::to_string(price) +
            " gold");
        m_hired = true;
    }
    auto* town = dynamic_cast<CTownScreen*>(Window().TownScreen);
    if (!Click(button(2)) || !PassUntil([&] { return town->IsActive() && town->Shown(); })) {
        Say("  leaving the inn did not come back to the town");
        return false;
    }
    if (!m_hired)
        Say("inn: no squad on offer that the money (" + std::to_string(inn->MoneyLeft()) +
            ") pays:" + (offers.empty() ? std::string(" none") : offers));
    return true;
}

// The training school: the hero's ring chosen, the lesson taught when the money pays for it
// (the host names the price), and the way back to the town.
bool PlayThrough::LessonAtTheSchool() {
    const POINT door = TownPlace(TownSchool);
    if (door.x < 0 || !Click(door))
        return false;
    auto* school = dynamic_cast<CSchoolScreen*>(Window().SchoolScreen);
    if (!school || !PassUntil([&] {
            return Window().ScreenFlags == ScreenSchool && school->IsShown() && school->Hero();
        })) {
        Say("  the school did not open with the hero");
        return false;
    }
    const CRect r = school->ScreenRect();
    const auto clickRect = [&](const RECT& b) {
        return Click(r.left + (b.left + b.right) / 2, r.top + (b.top + b.bottom) / 2);
    };
    if (!Click(r.left + kLessonRing.x, r.top + kLessonRing.y) ||
        !PassUntil([&] { return school->Cost() > 0; }, std::chrono::seconds(10))) {
        Say("  the school named no price");
        return false;
    }
    PassFor(std::chrono::milliseconds(300));
    Shot("school");
    Rest("school");
    school->UpdateMoney();
    const int money = school->Money(), cost = school->Cost();
    if (cost <= money) {
        if (!clickRect(CTeacherPanel::TeachRect) || !PassUntil([&] {
                school->UpdateMoney();
                return school->Money() == money - cost;
            }, std::chrono::seconds(10))) {
            Say("  the lesson was not paid");
            return false;
        }
        Say("school: a lesson for " + std::to_string(cost) + " gold");
        m_taught = true;
    } else {
        Say("school: the lesson's " + std::to_string(cost) + " gold is more than the money");
    }
    auto* town = dynamic_cast<CTownScreen*>(Window().TownScreen);
    if (!clickRect(CTeacherPanel::LeaveRect) || !PassUntil([&] { return town->IsActive(); })) {
        Say("  leaving the school did not come back to the town");
        return false;
    }
    return true;
}

// The shop: the found item onto the table and sold; then the cheapest item of the shelves
// that fits the hero and that the money pays for, onto the table and bought; leave.
bool PlayThrough::TradeAtTheShop() {
    const POINT door = TownPlace(TownShop);
    if (door.x < 0 || !Click(door))
        return false;
    CShopScreen* shop = TheShopScreen();
    if (!shop || !PassUntil([&] {
            return Window().ScreenFlags == ScreenShop && shop->IsShown() &&
                   !shop->Stock()->ShelfItems(1).empty() && View()->OwnPlayer();
        })) {
        Say("  the shop did not open with its shelves");
        return false;
    }
    PassFor(std::chrono::milliseconds(500));
    Shot("shop");
    Rest("shop");
    const CRect r = shop->ScreenRect();
    const auto cellPoint = [&](const CShopItemList& list, int index) -> POINT {
        const int cell = index - list.FirstVisible();
        if (cell < 0 || cell >= int(list.Cells().size()))
            return {-1, -1};
        const CRect c = list.Cells()[size_t(cell)];
        return {r.left + (c.left + c.right) / 2, r.top + (c.top + c.bottom) / 2};
    };
    const auto button = [&](int b) {
        const RECT& place = CShopMenuPanel::Buttons[size_t(b)];
        return Click(r.left + (place.left + place.right) / 2, r.top + place.top + 8);
    };
    const auto gold = [&] { return View()->OwnPlayer()->gold; };
    const POINT table = cellPoint(*shop->Table(), 0);

    const CClientItems* bag = shop->Backpack()->Items();
    int sold = -1;
    for (size_t i = 0; bag && i < bag->size() && sold < 0; ++i)
        if ((*bag)[i]->type != ItemCodeMoney && (*bag)[i]->GetProperty(ItemPropertyPrice) > 0 &&
            cellPoint(*shop->Backpack(), int(i)).x >= 0)
            sold = int(i);
    if (sold < 0) {
        Say("  the hero carries nothing to sell");
        return false;
    }
    const LONG before = gold();
    if (!Drag(cellPoint(*shop->Backpack(), sold), table) ||
        shop->Table()->TableItems().size() != 1) {
        Say("  the item did not go onto the table");
        return false;
    }
    if (!button(CShopMenuPanel::SellButton) ||
        !PassUntil([&] { return gold() > before && shop->Table()->TableItems().empty(); },
                   std::chrono::seconds(10))) {
        Say("  the sale did not settle");
        return false;
    }
    Say("shop: sold an item for " + std::to_string(gold() - before) + " gold");

    // The shelves in turn (a click on each behind the shopkeeper): on the first that shows an
    // item that fits the hero and that the money pays for, the cheapest such one is bought.
    bool boughtOne = false;
    for (int shelf = 0; shelf < int(CShopkeeperPanel::ShelfPlaces.size()) && !boughtOne;
         ++shelf) {
        const RECT place = CShopkeeperPanel::ShelfPlaces[size_t(shelf)];
        if (!Click(r.left + (place.left + place.right) / 2, r.top + (place.top + place.bottom) / 2) ||
            !PassUntil([&] { return shop->Shelf() == shelf; }, std::chrono::seconds(5))) {
            Say("  shelf " + std::to_string(shelf) + " was not chosen");
            return false;
        }
        PassFor(std::chrono::milliseconds(200));
        const CClientItems& items = shop->Stock()->ShelfItems(shelf);
        int index = -1;
        LONG cheapest = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            const LONG price = items[k]->GetProperty(ItemPropertyPrice);
            if (items[k]->count > 0 && price > 0 && price <= gold() && shop->Fits(*items[k]) &&
                cellPoint(*shop->Stock(), int(k)).x >= 0 && (index < 0 || price < cheapest)) {
                index = int(k);
                cheapest = price;
            }
        }
        if (index < 0)
            continue;
        const WORD code = items[size_t(index)]->type;
        const LONG money = gold();
        if (!Drag(cellPoint(*shop->Stock(), index), table) ||
            shop->Table()->TableItems().size() != 1) {
            Say("  the item to buy did not go onto the table");
            return false;
        }
        if (!button(CShopMenuPanel::BuyButton) ||
            !PassUntil([&] { return gold() == money - cheapest; }, std::chrono::seconds(10))) {
            Say("  the purchase did not settle");
            return false;
        }
        Say("shop: bought item " + std::to_string(code) + " from shelf " + std::to_string(shelf) +
            " for " + std::to_string(cheapest) + " gold");
        boughtOne = true;
    }
    if (!boughtOne) {
        Say("shop: nothing on the shelves that fits and the money pays");
    }
    PassFor(std::chrono::milliseconds(300));
    Shot("shop-after");
    m_traded = true;
    auto* town = dynamic_cast<CTownScreen*>(Window().TownScreen);
    if (!button(CShopMenuPanel::LeaveButton) ||
        !PassUntil([&] { return town->IsActive() && !shop->IsShown(); })) {
        Say("  leaving the shop did not come back to the town");
        return false;
    }
    return true;
}

// The won notice's "go on": the global map, where the hero walks home, and home is the town.
bool PlayThrough::HomeToTheTown() {
    if (!Window().ServerMenuDialog) {
        Say("  no notice of the won mission");
        return false;
    }
    const CVisualObject* goOn = Window().ServerMenuDialog->FindChild(CServerMenuDialog::GoOnId);
    if (!ClickOn(goOn))
        return false;
    auto* map = dynamic_cast<CGlobalMapScreen*>(Window().GlobalMapScreen);
    if (!map || !PassUntil([&] { return map->IsActive(); })) {
        Say("  the global map did not show");
        return false;
    }
    PassFor(std::chrono::milliseconds(400));
    Shot("globalmap-walk");
    auto* town = dynamic_cast<CTownScreen*>(Window().TownScreen);
    if (!town || !PassUntil([&] { return town->IsActive() && town->Shown(); })) {
        Say("  the hero did not come home to the town");
        return false;
    }
    // Off the places, so that the picture shows the town at rest.
    MoveTo(600, 460);
    PassFor(std::chrono::milliseconds(500));
    Shot("town");
    Rest("town");
    Say("town: home from the global map");
    return true;
}

// The point of the town's place, the middle of its region on the mask.
POINT PlayThrough::TownPlace(int place) {
    auto* town = dynamic_cast<CTownScreen*>(Window().TownScreen);
    if (!town)
        return {-1, -1};
    return PointWhere([&](LONG x, LONG y) { return town->HitTest(x, y) == place; });
}

// The conversation on top of the screen paged with its OK to its end.
bool PlayThrough::PageThroughTalk(const char* what) {
    auto* talk = dynamic_cast<CNpcTalkWindow*>(Window().RootControl->Children().back());
    if (!talk) {
        Say(std::string("  ") + what + " did not speak");
        return false;
    }
    const auto shown = [&] { return Window().RootControl->Children().back() == talk; };
    PassFor(std::chrono::milliseconds(300));
    Shot(std::string("talk-") + what);
    Rest("conversation");
    int pages = 0;
    for (; pages < 12 && shown(); ++pages) {
        const CVisualObject* ok = talk->FindChild(CNpcTalkWindow::OkId);
        if (!ClickOn(ok))
            return false;
        PassFor(std::chrono::milliseconds(150));
    }
    if (!PassUntil([&] { return !shown(); }, std::chrono::seconds(10))) {
        Say(std::string("  the conversation of ") + what + " did not end");
        return false;
    }
    Say("  " + std::string(what) + " spoke; " + std::to_string(pages) + " pages turned with OK");
    return true;
}

// The gate with no mission taken: the gatekeeper's word instead of the road.
bool PlayThrough::GateWithoutMission() {
    auto* town = dynamic_cast<CTownScreen*>(Window().TownScreen);
    const POINT gate = TownPlace(TownGate);
    if (gate.x < 0) {
        Say("  the town has no gate to click");
        return false;
    }
    if (!Click(gate))
        return false;
    Say("town: the gate, with no mission taken");
    if (!PageThroughTalk("gatekeeper"))
        return false;
    if (!PassUntil(
            [&] { return town->IsActive() && Window().RootControl->Children().back() == town; },
            std::chrono::seconds(10))) {
        Say("  the town did not come back after the gatekeeper");
        return false;
    }
    return true;
}

// The inn: each guest who offers one of the missions wanted is chosen in the cells and talked to
// (the talk button, the pages turned with OK), and the inn is left, which takes the missions
// talked of; back in the town.
bool PlayThrough::MissionsAtTheInn(const std::vector<int>& wanted) {
    const POINT door = TownPlace(TownInn);
    if (door.x < 0 || !Click(door))
        return false;
    auto* inn = dynamic_cast<CInnScreen*>(Window().InnScreen);
    if (!inn || !PassUntil([&] { return Window().ScreenFlags == ScreenInn && inn->IsShown(); })) {
        Say("  the inn did not open");
        return false;
    }
    PassFor(std::chrono::milliseconds(500));
    Shot("inn");
    Rest("inn");
    const CCampaign& campaign = TheCampaign();
    const auto button = [&](int which) {
        return PointWhere([&](LONG x, LONG y) { return inn->Buttons()->HitTest(x, y) == which; });
    };
    std::string talked;
    for (int row = 0; row < int(inn->Rows().size()); ++row) {
        const CInnScreen::Row& r = inn->Rows()[size_t(row)];
        if (!r.guest || r.guestIndex < 0 || size_t(r.guestIndex) >= campaign.innMissions.size() ||
            !inn->UnitOfRow(row))
            continue;
        const int mission = campaign.innMissions[size_t(r.guestIndex)];
        if (std::find(wanted.begin(), wanted.end(), mission) == wanted.end())
            continue;
        const POINT cell =
            PointWhere([&](LONG x, LONG y) { return inn->Figures()->HitTest(x, y) == row; });
        if (cell.x < 0 || !Click(cell) ||
            !PassUntil([&] { return inn->SelectedRow() == row; }, std::chrono::seconds(5))) {
            Say("  the guest's cell in the inn was not chosen");
            return false;
        }
        PassFor(std::chrono::milliseconds(300));
        Shot("inn-guest" + std::to_string(r.npc));
        Rest("inn, a guest chosen");
        if (!Click(button(1)))
            return false;
        Say("inn: talked to guest " + std::to_string(r.npc) + " of mission " +
            std::to_string(mission));
        if (!PageThroughTalk(("guest" + std::to_string(r.npc)).c_str()))
            return false;
        const auto& queued = inn->QueuedMissions();
        if (std::find(queued.begin(), queued.end(), mission) == queued.end()) {
            Say("  the talk did not queue mission " + std::to_string(mission));
            return false;
        }
        talked += " " + std::to_string(mission);
    }
    if (talked.empty()) {
        Say("  no guest of the inn offers the missions wanted");
        return false;
    }
    auto* town = dynamic_cast<CTownScreen*>(Window().TownScreen);
    if (!Click(button(2)) || !PassUntil([&] { return town->IsActive() && town->Shown(); })) {
        Say("  leaving the inn did not come back to the town");
        return false;
    }
    for (const int mission : wanted)
        if (talked.find(" " + std::to_string(mission)) != std::string::npos &&
            !TheCampaign().IsTaken(mission)) {
            Say("  leaving the inn did not take mission " + std::to_string(mission));
            return false;
        }
    Say("inn: left, missions taken:" + talked);
    return true;
}

// The gate with a mission taken: the global map, at home, the taken missions' scrolls on offer.
bool PlayThrough::ThroughTheGate() {
    const POINT gate = TownPlace(TownGate);
    if (gate.x < 0 || !Click(gate))
        return false;
    auto* map = dynamic_cast<CGlobalMapScreen*>(Window().GlobalMapScreen);
    if (!map || !PassUntil([&] {
            return map->IsActive() && map->MarkerAtHome() && !map->Scrolls().empty();
        })) {
        Say("  the gate did not lead to the global map's scrolls");
        return false;
    }
    std::string offers;
    for (const CMapObjectRecord& s : map->Scrolls())
        if (s.mission)
            offers += " " + std::to_string(s.mission);
    Say("town: through the gate; the global map offers:" + offers);
    Rest("global map");
    return true;
}

// The pointer on the mission's scroll unrolls it; a click takes the mission.
bool PlayThrough::TakeScroll(int mission) {
    auto* map = dynamic_cast<CGlobalMapScreen*>(Window().GlobalMapScreen);
    for (size_t i = 0; i < map->Scrolls().size(); ++i) {
        if (map->Scrolls()[i].mission != mission)
            continue;
        const RECT r = map->Scrolls()[i].scroll;
        if (!MoveTo((r.left + r.right) / 2, (r.top + 12)))
            return false;
        PassUntil([&] { return map->Scrolls()[i].shown == map->Scrolls()[i].full; },
                  std::chrono::seconds(5));
        PassFor(std::chrono::milliseconds(200));
        Shot("globalmap-scroll" + std::to_string(mission));
        Rest("global map, a scroll open");
        if (!Click(m_pointerAt))
            return false;
        Say("  took mission " + std::to_string(mission) + "'s scroll");
        return true;
    }
    Say("  mission " + std::to_string(mission) + " is not on offer");
    return false;
}

// The credits roll after the last mission; a click, the hall of fame; its OK, the main menu.
bool PlayThrough::TheEnd() {
    if (!PassUntil([&] { return (Window().ScreenFlags & ScreenCredits) != 0; })) {
        Say("the credits did not come");
        return false;
    }
    Say("credits");
    // The credits' reference, up while the credits come to their first picture.
    std::string error;
    if (m_idleSeconds > 0 && !m_bareArea.Start("--bare-area", kCreditsPresents, &error))
        Say("  the bare window presenting the credits' area did not start: " + error);
    PassFor(std::chrono::milliseconds(3000));
    Shot("credits");
    Rest("credits (rolling)");
    m_bareArea.Stop();
    PassFor(std::chrono::milliseconds(3000));
    Shot("credits-later");
    while (Clock::now() < m_lastClick + kDoubleClickTime)
        Pass();
    if (!Click(12, 12))
        return false;
    if (!PassUntil([&] { return (Window().ScreenFlags & ScreenFameHall) != 0; })) {
        Say("the hall of fame did not come after the credits");
        return false;
    }
    PassFor(std::chrono::milliseconds(500));
    Shot("famehall");
    Rest("hall of fame");
    // The winner among the heroes the installation's hall held.
    const std::vector<CFameEntry>& heroes = TheCampaign().fameEntries;
    const auto winner = std::find_if(heroes.begin(), heroes.end(),
                                     [](const CFameEntry& e) { return e.name == kHeroName; });
    if (winner == heroes.end()) {
        Say("the hero is not in the hall of fame");
        return false;
    }
    Say("hall of fame: " + std::string(kHeroName) + " " +
        std::to_string(winner - heroes.begin() + 1) + " of " + std::to_string(heroes.size()) +
        " with a score of " + std::to_string(winner->score));
    const CRect hall = Window().FameHallScreen->Rect();
    const RECT ok = CFameHallScreen::OkRect;
    if (!Click(hall.left + (ok.left + ok.right) / 2, hall.top + (ok.top + ok.bottom) / 2))
        return false;
    if (!PassUntil([&] { return (Window().ScreenFlags & ScreenMainMenu) != 0; })) {
        Say("OK of the hall of fame did not lead to the main menu");
        return false;
    }
    PassFor(std::chrono::milliseconds(300));
    Shot("mainmenu-end");
    Rest("main menu at the end");
    Say("main menu again");
    return true;
}

int PlayThrough::Run() {
    if (!testing_support::XvfbInstalled()) {
        Say("Xvfb is not installed (tools/install-deps.sh installs the package xvfb)");
        return 77;
    }
    std::filesystem::create_directories(m_out);
    const auto began = Clock::now();
    bool ok = Start();
    // The campaign's order: the side missions taken as soon as they are on offer.
    std::vector<int> order = {10, 15, 20, 30, 40};
    if (m_short)
        order = {10, 20};
    if (ok)
        ok = ToTheBattle();
    for (size_t i = 0; ok && i < order.size(); ++i) {
        ok = PlayMission(*FindMission(order[i]));
        // The last mission of the campaign goes on to the credits.
        if (!ok || i + 1 == order.size())
            break;
        // Home in the town; the first time the gate is tried before a mission is taken.
        ok = HomeToTheTown() && (i > 0 || GateWithoutMission());
        // On the whole run the town's errands: a squad hired at the inn once it asks a price
        // (from mission 30 on; first, so that the money goes to it), a lesson at the school and
        // a sale and a purchase at the shop on the first visit.
        if (ok && !m_short && !m_hired && TheCampaign().number >= kHireFrom)
            ok = HireAtTheInn();
        if (ok && !m_short && !m_taught)
            ok = LessonAtTheSchool();
        if (ok && !m_short && !m_traded)
            ok = TradeAtTheShop();
        if (!ok)
            break;
        // The next mission, unless it was taken before, from the guest who offers it (and the
        // other missions still to come that the inn's guests offer with it).
        if (!TheCampaign().IsTaken(order[i + 1]))
            ok = MissionsAtTheInn(std::vector<int>(order.begin() + long(i) + 1, order.end()));
        ok = ok && ThroughTheGate() && TakeScroll(order[i + 1]);
    }
    if (ok && !m_short)
        ok = TheEnd();
    if (!ok && m_app)
        Shot("failed");
    Stop();

    Say("");
    Say("missions (real time from the battle's start to its win):");
    double total = 0;
    for (const auto& [number, seconds] : m_missionTimes) {
        char line[80];
        std::snprintf(line, sizeof line, "  %-4d %6.1f s", number, seconds);
        Say(line);
        total += seconds;
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "the missions: %.1f s; screens pictured: %zu; keys for movies: %d; the whole "
                  "run: %.1f s",
                  total, m_screens.size(), m_skips.load(), Seconds(Clock::now() - began));
    Say(line);
    PrintRests();
    Say(ok ? "PLAYED THROUGH" : "FAILED");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* const kUsage = "usage: playthrough --game <game folder> --out <folder> [--short] "
                               "[--class fighter|mage] [--idle SECONDS] [--nomusic]\n";
    // The bare window of --idle: this program started again on the other X server.
    if (argc == 3 && std::string(argv[1]) == "--bare-window")
        return testing_support::PresentingWindow(std::atoi(argv[2]));
    if (argc == 3 && std::string(argv[1]) == "--bare-area")
        return testing_support::PresentingArea(std::atoi(argv[2]));
    std::string game, out;
    bool shortRun = false;
    bool mage = false;
    double idle = 0;
    bool noMusic = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--game" && i + 1 < argc)
            game = argv[++i];
        else if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--nomusic")
            noMusic = true;
        else if (a == "--short")
            shortRun = true;
        else if (a == "--idle" && i + 1 < argc && std::atof(argv[i + 1]) > 0)
            idle = std::atof(argv[++i]);
        else if (a == "--class" && i + 1 < argc && (std::string(argv[i + 1]) == "fighter" ||
                                                    std::string(argv[i + 1]) == "mage"))
            mage = std::string(argv[++i]) == "mage";
        else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (game.empty() || out.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    game = std::filesystem::absolute(game).string();
    out = std::filesystem::absolute(out).string();
    // The screens at rest are measured as the game is played, with its music; the plain runs
    // leave it off.
    return PlayThrough(game, out, shortRun, mage, idle, idle > 0 && !noMusic).Run();
}
