// The first battles as a player plays them: the game's own window on SDL's X11 driver under a
// virtual X display, started as the program starts, on the sample data.
//
// In the first test the player leaves the main menu by its multiplayer button; the test stands
// in for the network hero screens that follow it and posts their start of a host-and-play game
// on the small sample map (command 1153 with "-map"), which leads into the battle; the hero is
// selected and sent across the map with the X server's mouse, then into the wolf pack by the
// pond, where a fight starts and a unit dies. Pictures of the screen after the start, after the
// move and after the fight are compared with golden ones. Beside it, on the same map, a mage
// casts the fire arrow at the wolves: bound to F5 from the spell book, then by the cast command.
//
// In the second the player goes from the main menu to the battle of the campaign's first
// mission by the mouse and the keyboard alone: the single-player button, a hero, a level and a
// typed name on the selection screen, a skill and statistics on the creation screen, and its
// OK; the selection, the creation and the battle's first frame are compared with golden ones.
// In that battle F2 opens the save dialog, a description is typed and Enter saves; the hero walks
// off; F3 opens the load dialog with the save on its first row, Enter loads it, and every unit
// stands where it stood at the save. Then the menus: Escape's game menu and its exit menu, by
// the mouse and their letters, the game ended from them, and outside the battle the town's menu
// and the short exit menu, whose End the game leads to the main menu. The game's folder is the
// player's own copy, which the saves go to.
//
// In the third the player opens the options in a battle with the key O and changes the wimpy
// mode with the mouse, which the host takes up; opens the sound settings with N and moves the
// effects volume; and drops gold with Control-G and a typed amount.
//
// In the fourth the backpack: the hero's sword dragged onto the information window and back,
// each move as the host answers, and the quest documents read on the documents screen.
//
// In the fifth the campaign goes on after its first mission won: over the global map, where the
// hero walks home into the town; its gate speaks while no mission is taken and leads back to the
// map once one is, and mission 20's scroll there leads into the second mission's battle. On the
// way, in the town's shop, the hero sells a found item, buys a weapon and puts it on, by the
// mouse alone, the host's world and the client's agreeing item for item after each; the weapon
// is on the hero in the second battle, and beside the hero the heroes who joined in the town
// (mission 10's companion, mission 20's hero and that of the side mission taken in the inn).
//
// The run repeats: the game's clocks (the millisecond clock, the performance counter and the
// calendar, from which the host, the AI and the sound system seed their random numbers) are the
// test's own from the main menu on, the run-time generator of the client is seeded, and the
// game's loop is run one sub-step at a time. The clocks stand still while the test waits for the
// X server's events to arrive, so that every event lands at the same sub-step.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/backpackpanel.h"
#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "battle/quickitembar.h"
#include "battle/unitlooks.h"
#include "campaign/documents/documents.h"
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
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "frontend/amountdialog.h"
#include "frontend/herocreate.h"
#include "frontend/herolist.h"
#include "frontend/heroscreens.h"
#include "frontend/heroselect.h"
#include "frontend/herostats.h"
#include "frontend/mainmenu.h"
#include "frontend/menudialog.h"
#include "frontend/optionsdialog.h"
#include "frontend/savedgames.h"
#include "frontend/savedialogs.h"
#include "frontend/sounddialog.h"
#include "host/gameserver.h"
#include "host/mapfile/playerentry.h"
#include "host/requests.h"
#include "host/shellhost.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/netmsg.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "platform/diskpath.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "program/gameparts.h"
#include "shell/app.h"
#include "shell/appservices.h"
#include "shell/controls/choicegroup.h"
#include "shell/controls/editfield.h"
#include "shell/controls/listbox.h"
#include "shell/controls/slider.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/worldhost.h"
#include "tests/shell/battlescreen.h"
#include "tests/shell/gamewindowfixture.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/scripteddecoder.h"
#include "tests/support/tempdir.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/objects/humanoid.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

// The share of a picture's pixels that may differ from its golden picture: 0.2 percent, some 600
// pixels of the 640 x 480 screen. The run repeats exactly (it draws the same pictures every
// time), so a larger difference is a change of what the player sees.
constexpr double kAllowedShare = 0.002;
// The test's clocks from the main menu on, and the client's seed.
constexpr ULONGLONG kClockStart = 7'000'000;
constexpr LONGLONG kCalendar = 1'800'000'000;
constexpr UINT kClientSeed = 1234;
// The host sub-steps each wait may take.
constexpr int kStartSubSteps = 64;
constexpr int kMoveSubSteps = 400;
constexpr int kFightSubSteps = 1200;
// Longer than the time within which SDL makes a second press a double click.
constexpr auto kDoubleClickTime = std::chrono::milliseconds(600);
// Sub-steps without a change that make a quiet moment.
constexpr int kQuietSubSteps = 16;
// The sample map's cells: the hero walks east along the path, then to the wolves by the pond.
constexpr POINT kPathCell{12, 17};
constexpr POINT kPackCell{17, 13};

std::string GoldenFolder() {
    return testing_support::SourceDir() + "/tests/shell/golden";
}

// What a quiet moment looks at: where every unit stands and how many hit points it has.
struct UnitState {
    WORD id;
    int x, y, hitPoints;
    bool operator==(const UnitState&) const = default;
};

class FirstBattle : public testing_support::GameWindowTest {
protected:
    // The game's saves go to the player's folder (UseThePlayersFolder).
    FirstBattle() : GameWindowTest(false) {}

    void SetUp() override {
        GameWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_cwd = platform::GetCurrentDirectoryPath();
        // The hero record as a program starts with it.
        TheHeroList() = CHeroList();
        // The settings a test may change in the dialogs are the process's.
        m_sound = SoundSettings;
        m_options = GameOptions;
        m_detail = {Shadows, Lighting, Animation};
    }

    void TearDown() override {
        CloseTheGame();
        // The message drivers are the program's, and keep the links the game gave them.
        for (CHLDriver* d : {&HostDriver(), &ClientDriver()}) {
            d->SetLlDriver(nullptr);
            d->LinkLocal(nullptr);
        }
        // The portraits and their pictures are the program's, kept for its whole run.
        ClearPortraitCache();
        platform::SetClockSource64(nullptr);
        platform::SetPerformanceCounterSource(nullptr);
        platform::SetCalendarSource(nullptr);
        SoundSettings = m_sound;
        GameOptions = m_options;
        Shadows = m_detail[0];
        Lighting = m_detail[1];
        Animation = m_detail[2];
        GameWindowTest::TearDown();
        if (!m_cwd.empty())
            platform::SetCurrentDirectoryPath(m_cwd);
    }

    CBattleView* View() { return dynamic_cast<CBattleView*>(Window().BattleView); }

    // Takes out the commands of the screens the test stands in for.
    bool TakesOut(const MSG& msg) override {
        if (!m_standIn.count(msg.message))
            return false;
        m_takenOut.push_back(msg.message);
        return true;
    }
    // The test's clock on by one sub-step's period, then a pass: one host sub-step.
    void SubStep() {
        m_now += static_cast<ULONGLONG>(Window().Ticks.Period());
        Pass();
    }
    // Sub-steps until done; false when it did not come within most sub-steps or in time.
    bool SubStepsUntil(const std::function<bool()>& done, int most) {
        for (int i = 0; i < most && InTime() && !m_quit; ++i) {
            if (done())
                return true;
            SubStep();
        }
        return done();
    }
    // Sub-steps until the units have stood unchanged for kQuietSubSteps and no damage number
    // is shown any more.
    bool SubStepsUntilQuiet(int most) {
        std::vector<UnitState> last = Units();
        int still = 0;
        return SubStepsUntil(
            [&] {
                const std::vector<UnitState> now = Units();
                still = now == last && View()->damageNumbers.empty() ? still + 1 : 0;
                last = now;
                return still >= kQuietSubSteps;
            },
            most);
    }
    std::vector<UnitState> Units() {
        std::vector<UnitState> units;
        View()->Objects().ForEach([&](WORD id, const std::unique_ptr<CGameObject>& object) {
            if (object && object->ClassTag() == GameObjectClass::Unit)
                units.push_back({id, object->posX, object->posY, object->hitPoints});
        });
        return units;
    }
    // The units hostile to the player that the client shows alive.
    std::set<WORD> LiveEnemies() { return battle_screen::LiveEnemies(*View()); }

    // The X server's pointer to a point of the game's screen; the game sees it move.
    bool MoveTo(LONG x, LONG y) override {
        if (!GameWindowTest::MoveTo(x, y))
            return false;
        m_pointerAt = {x, y};
        // Two sub-steps: the pointer's position taken in, the cursor chosen for what lies under it.
        SubStep();
        SubStep();
        return true;
    }
    // A left click at the point of the game's screen, through the X server.
    ::testing::AssertionResult Click(LONG x, LONG y) {
        // A pointer already there does not move (the X server sends no motion).
        if ((m_pointerAt.x != x || m_pointerAt.y != y) && !MoveTo(x, y))
            return ::testing::AssertionFailure() << "the pointer did not reach " << x << ", " << y;
        m_pointer->Press();
        if (!AwaitMouse(WM_LBUTTONDOWN, x, y))
            return ::testing::AssertionFailure() << "the button press did not arrive";
        SubStep();
        m_pointer->Release();
        if (!AwaitMouse(WM_LBUTTONUP, x, y))
            return ::testing::AssertionFailure() << "the button release did not arrive";
        SubStep();
        m_lastClick = std::chrono::steady_clock::now();
        return ::testing::AssertionSuccess();
    }

    // The point of the screen's 640 x 480 layout where the test holds: of those points, the one
    // in the middle of their middle row; x is -1 when there is none.
    static POINT PointWhere(const std::function<bool(LONG, LONG)>& holds) {
        return battle_screen::PointWhere(holds);
    }
    // Keys typed through the X server: waits, in real time and with the game's clock standing,
    // until what they did has arrived.
    bool AwaitKeys(const std::function<bool()>& arrived) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!arrived() && std::chrono::steady_clock::now() < end) {
            Window().PumpInput();
            Dispatch();
            SDL_Delay(1);
        }
        return arrived();
    }

    // The middle of a map cell on the screen, where the view's own row test finds the cell
    // (the relief lifts rows); x is -1 when the cell is not on the screen.
    POINT ScreenPointOf(POINT cell) { return battle_screen::CellPoint(*View(), cell); }
    // The middle of where the view drew the object (its pointer target).
    POINT ScreenPointOf(WORD id) { return battle_screen::ObjectPoint(*View(), id); }

    // Started as the program starts, with the command line: the game's parts, then the
    // application (the logo movies a frame long each); then the main menu, on the real clock,
    // in the window that has the focus.
    void StartAtTheMainMenu(const std::string& commandLine) {
        ASSERT_NO_FATAL_FAILURE(StartTheGame(commandLine));
        ASSERT_NO_FATAL_FAILURE(AwaitTheMainMenu());
        ASSERT_NO_FATAL_FAILURE(FocusTheWindow());
    }
    // From here on the clocks are the test's, and so the random numbers repeat.
    void TakeTheClocks() {
        platform::SetClockSource64([this] { return m_now; });
        platform::SetPerformanceCounterSource(
            [this] { return static_cast<LONGLONG>(m_now) * 1000; });
        platform::SetCalendarSource([] { return kCalendar; });
        crt_srand(kClientSeed);
    }

    // The dialog on top of the screen.
    CVisualObject* Top() {
        const auto& children = Window().RootControl->Children();
        return children.empty() ? nullptr : children.back();
    }
    // A click in the middle of a control.
    ::testing::AssertionResult ClickOn(const CVisualObject* control) {
        if (!control)
            return ::testing::AssertionFailure() << "no such control";
        const CRect r = control->ScreenRect();
        return Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The host-and-play battle on the small sample map, as the first test starts it.
    void StartTheGladeBattle(const std::string& heroSwitches = "") {
        ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu(
            "-window -noanimation -nomusic -map\"glade.tvm\" -nameBob" + heroSwitches));
        m_standIn = {CommandClientHeroList};
        const POINT multiplayer = MenuButtonPoint(1);
        ASSERT_GE(multiplayer.x, 0) << "the main menu is not there";
        ASSERT_TRUE(Click(multiplayer.x, multiplayer.y));
        ASSERT_EQ(Window().ScreenFlags, 0) << "the main menu did not end";
        TakeTheClocks();
        ASSERT_TRUE(AppServices().heroFromCommandLine);
        AppServices().heroFromCommandLine();
        ::PostMessage(Window().Window(), CommandHostAndPlayFromList, 0, 0);
        ASSERT_TRUE(SubStepsUntil(
            [&] { return Window().ScreenFlags == ScreenBattle && View() && View()->Ready; },
            kStartSubSteps))
            << "the battle did not start";
        ASSERT_NE(View()->HeroUnit(), nullptr) << "the host did not accept the hero";
        ASSERT_TRUE(SubStepsUntilQuiet(kStartSubSteps)) << "the battle's start did not settle";
    }
    Player* HostPlayer(const char* name) {
        auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
        return host ? host->Server().GetWorld().Players().FindByName(name) : nullptr;
    }

    ::testing::AssertionResult LooksLike(const char* name) {
        const RECT screen{0, 0, ScreenWidth, ScreenHeight};
        return testing_support::MatchesGoldenWithin(GoldenFolder(), name, screen, kAllowedShare);
    }

    // The player's own copy of the game's folder (links to the build's files), where the
    // game's saves go, as the current folder.
    void UseThePlayersFolder() {
        const std::filesystem::path folder = m_dir / "player";
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator(testing_support::GameDir())) {
            const std::string name = entry.path().filename().string();
            if (!IsSaveFileName(name) && entry.path().extension() != ".new" &&
                entry.path().extension() != ".own")
                std::filesystem::create_symlink(entry.path(), folder / name);
        }
        ASSERT_TRUE(platform::SetCurrentDirectoryPath(folder.string()));
        AddSearchPath(folder.c_str());
    }
    // The panel on top of the screen is of the kind.
    template <class T>
    bool TopIs() {
        const auto& children = Window().RootControl->Children();
        return !children.empty() && dynamic_cast<T*>(children.back()) &&
               static_cast<CPanel*>(dynamic_cast<T*>(children.back()))->IsActive();
    }
    // A click in the middle of a control of the panel on top, a while after the last click (as
    // a player's: a press soon after another near it would come as a double click, which
    // buttons don't take).
    ::testing::AssertionResult ClickChild(LONG id) {
        const auto calm = m_lastClick + kDoubleClickTime;
        while (std::chrono::steady_clock::now() < calm)
            SDL_Delay(1);
        const auto& children = Window().RootControl->Children();
        const CVisualObject* child = children.empty() ? nullptr : children.back()->FindChild(id);
        if (!child)
            return ::testing::AssertionFailure() << "no control " << id << " on top";
        const CRect r = child->ScreenRect();
        return Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    DWORD HostSubSteps() {
        auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
        return host ? host->Server().GetWorld().subStepCounter : 0;
    }

    std::string m_cwd;
    CSoundSettings m_sound;
    CGameOptions m_options;
    std::array<int, 3> m_detail{};
    // The commands of the screens the test stands in for, and those taken out of the queue.
    std::set<UINT> m_standIn;
    std::vector<UINT> m_takenOut;
    ULONGLONG m_now = kClockStart;
    POINT m_pointerAt{-1, -1};
    std::chrono::steady_clock::time_point m_lastClick;
};

TEST_F(FirstBattle, TheHeroCrossesTheGladeAndFightsTheWolves) {
    ASSERT_NO_FATAL_FAILURE(
        StartAtTheMainMenu("-window -noanimation -nomusic -map\"glade.tvm\" -nameBob"));

    // The multiplayer button: the menu ends and posts the command of the hero screens, whose
    // part the test takes (a hero from the command line and the start of the game).
    m_standIn = {CommandClientHeroList};
    const POINT multiplayer = MenuButtonPoint(1);
    ASSERT_GE(multiplayer.x, 0) << "the main menu is not there";
    ASSERT_TRUE(Click(multiplayer.x, multiplayer.y));
    EXPECT_EQ(m_takenOut, std::vector<UINT>{CommandClientHeroList});
    ASSERT_EQ(Window().ScreenFlags, 0) << "the main menu did not end";
    EXPECT_EQ(Window().MainMenuScreen->Parent(), nullptr);

    TakeTheClocks();

    // The front end's hero and its start of a host-and-play game on the sample map, from the
    // free screen the menu left.
    ASSERT_TRUE(AppServices().heroFromCommandLine);
    AppServices().heroFromCommandLine();
    ::PostMessage(Window().Window(), CommandHostAndPlayFromList, 0, 0);
    ASSERT_TRUE(SubStepsUntil(
        [&] { return Window().ScreenFlags == ScreenBattle && View() && View()->Ready; },
        kStartSubSteps))
        << "the battle did not start";
    EXPECT_EQ(SessionMode, SessionHostAndPlay);
    EXPECT_EQ(Window().MapFileName, "glade.tvm");
    CGameObject* hero = View()->HeroUnit();
    ASSERT_NE(hero, nullptr) << "the host did not accept the hero";
    const WORD heroId = hero->id;
    ASSERT_TRUE(SubStepsUntilQuiet(kStartSubSteps)) << "the battle's start did not settle";
    const POINT drop{hero->cellX, hero->cellY};
    EXPECT_TRUE(LooksLike("firstbattle_start"));

    // The hero selected with a click on it, then a click on a cell of the path.
    const POINT heroAt = ScreenPointOf(heroId);
    ASSERT_GE(heroAt.x, 0) << "the hero is not on the screen";
    ASSERT_TRUE(Click(heroAt.x, heroAt.y));
    ASSERT_EQ(View()->SelectedCount(), 1);
    ASSERT_EQ(View()->FirstSelected(), View()->HeroUnit());
    const POINT pathAt = ScreenPointOf(kPathCell);
    ASSERT_GE(pathAt.x, 0) << "the path's cell is not on the screen";
    ASSERT_TRUE(Click(pathAt.x, pathAt.y));
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            const CGameObject* h = View()->ObjectAt(heroId);
            return h && std::abs(h->cellX - kPathCell.x) + std::abs(h->cellY - kPathCell.y) <= 1;
        },
        kMoveSubSteps))
        << "the hero did not walk from " << drop.x << ", " << drop.y << " to the path's cell";
    ASSERT_TRUE(SubStepsUntilQuiet(kMoveSubSteps)) << "the hero did not come to a stop";
    EXPECT_TRUE(LooksLike("firstbattle_moved"));

    // Into the wolf pack: a fight, and a unit dies (a wolf seen alive is gone or down, or the
    // hero is).
    std::set<WORD> enemiesSeen = LiveEnemies();
    const int heroHitPoints = View()->ObjectAt(heroId)->hitPoints;
    const POINT packAt = ScreenPointOf(kPackCell);
    ASSERT_GE(packAt.x, 0) << "the pack's cell is not on the screen";
    ASSERT_TRUE(Click(packAt.x, packAt.y));
    bool fought = false;
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            const CGameObject* h = View()->ObjectAt(heroId);
            fought = fought || !View()->damageNumbers.empty();
            if (!h || h->hitPoints <= 0)
                return true;
            const std::set<WORD> now = LiveEnemies();
            const bool died = std::any_of(enemiesSeen.begin(), enemiesSeen.end(),
                                          [&](WORD id) { return !now.count(id); });
            enemiesSeen.insert(now.begin(), now.end());
            return died;
        },
        kFightSubSteps))
        << "no unit died in the fight";
    EXPECT_TRUE(fought) << "no damage number rose";
    ASSERT_TRUE(SubStepsUntilQuiet(kFightSubSteps)) << "the fight did not end";
    const CGameObject* after = View()->ObjectAt(heroId);
    EXPECT_TRUE(!after || after->hitPoints < heroHitPoints) << "the hero took no blow";
    // The pack is gone: the mission is won, and its notice asks whether to go on.
    EXPECT_NE(Window().ServerMenuDialog, nullptr) << "no notice of the won mission";
    EXPECT_TRUE(LooksLike("firstbattle_fight"));
    EXPECT_TRUE(InTime()) << "the battle took longer than the test's deadline";
}

// A mage casts: the hero, made a mage on the command line, selected with a click; the spell
// book opened with B, its fire arrow's slot clicked and bound to F5 with Control-F5, the book
// closed again; after a walk towards the pack, F5 readies the fire arrow (the cast cursor over
// a wolf) and a click on the wolf casts it: the hero pays its mana and the wolf is hurt. Then C
// (the cast command) opens the book, the slot and a wolf are clicked, and a second arrow goes.
// The open book with the slot bound is compared with a golden picture.
TEST_F(FirstBattle, AMageReadiesTheFireArrowWithF5AndCastsItAtAWolf) {
    ASSERT_NO_FATAL_FAILURE(StartTheGladeBattle(" -mage"));
    const WORD heroId = View()->HeroUnit()->id;
    const auto* hero = dynamic_cast<const CUnit*>(View()->ObjectAt(heroId));
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->UnitFlags() & UnitFlagMage, 0u) << "the hero is no mage";
    const POINT heroAt = ScreenPointOf(heroId);
    ASSERT_GE(heroAt.x, 0) << "the hero is not on the screen";
    ASSERT_TRUE(Click(heroAt.x, heroAt.y));
    ASSERT_EQ(View()->FirstSelected(), View()->HeroUnit());
    EXPECT_NE(View()->selectionFlags & SelectionCasters, 0u) << "the hero is no caster";

    auto* bar = dynamic_cast<CQuickItemBar*>(Window().QuickItemBar);
    ASSERT_NE(bar, nullptr);
    if (!View()->IsBottomBarShown()) {
        m_pointer->Key("b");
        ASSERT_TRUE(AwaitKeys([&] { return View()->IsBottomBarShown(); }))
            << "B did not open the spell book";
    }
    ASSERT_TRUE(bar->IsSlotAvailable(0)) << "the spell book has no fire arrow";
    const POINT slot = PointWhere([&](LONG x, LONG y) { return bar->SlotAt(x, y) == 0; });
    ASSERT_GE(slot.x, 0);
    ASSERT_TRUE(Click(slot.x, slot.y));
    EXPECT_EQ(bar->selectedSlot, 0);
    m_pointer->KeyWithControl("F5");
    ASSERT_TRUE(AwaitKeys([&] { return bar->keySlots[0] == 0; })) << "Control-F5 bound nothing";
    // The pointer off the book, so that no tooltip covers it.
    ASSERT_TRUE(MoveTo(320, 120));
    ASSERT_TRUE(SubStepsUntilQuiet(kStartSubSteps));
    EXPECT_TRUE(LooksLike("firstbattle_spellbook"));
    m_pointer->Key("b");
    ASSERT_TRUE(AwaitKeys([&] { return !View()->IsBottomBarShown(); }))
        << "B did not close the spell book";

    // To the path, where the wolves by the pond are on the screen.
    const POINT pathAt = ScreenPointOf(kPathCell);
    ASSERT_GE(pathAt.x, 0);
    ASSERT_TRUE(Click(pathAt.x, pathAt.y));
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            const CGameObject* h = View()->ObjectAt(heroId);
            return h && std::abs(h->cellX - kPathCell.x) + std::abs(h->cellY - kPathCell.y) <= 1;
        },
        kMoveSubSteps))
        << "the hero did not walk to the path";
    ASSERT_TRUE(SubStepsUntilQuiet(kMoveSubSteps));

    // On towards the pack until a wolf shows on the screen: the one nearest to the hero.
    const POINT packAt = ScreenPointOf(kPackCell);
    ASSERT_GE(packAt.x, 0) << "the pack's cell is not on the screen";
    ASSERT_TRUE(Click(packAt.x, packAt.y));
    WORD wolfId = 0;
    POINT wolfAt{-1, -1};
    const CRect viewRect = View()->ScreenRect();
    const auto wolfShown = [&] {
        int nearest = 1 << 30;
        const CGameObject* h = View()->ObjectAt(heroId);
        for (const WORD enemy : LiveEnemies()) {
            const CGameObject* e = View()->ObjectAt(enemy);
            const POINT at = ScreenPointOf(enemy);
            const int d = std::abs(e->cellX - h->cellX) + std::abs(e->cellY - h->cellY);
            if (at.x >= viewRect.left + 8 && at.x < viewRect.right - 16 &&
                at.y >= viewRect.top + 8 && at.y < viewRect.bottom - 8 && d < nearest) {
                nearest = d;
                wolfId = enemy;
                wolfAt = at;
            }
        }
        return wolfId != 0;
    };
    ASSERT_TRUE(SubStepsUntil(wolfShown, kMoveSubSteps)) << "no wolf came on the screen";
    const int manaBefore = dynamic_cast<const CUnit*>(View()->ObjectAt(heroId))->mana;
    const int wolfHitPoints = View()->ObjectAt(wolfId)->hitPoints;
    ASSERT_GE(manaBefore, 5) << "the mage has no mana for the fire arrow";

    m_pointer->Key("F5");
    ASSERT_TRUE(AwaitKeys([&] { return View()->commandMode == 5; }))
        << "F5 did not ready the spell";
    ASSERT_TRUE(MoveTo(wolfAt.x, wolfAt.y));
    EXPECT_EQ(View()->mapCursor, CursorCast);
    ASSERT_TRUE(Click(wolfAt.x, wolfAt.y));
    EXPECT_EQ(View()->commandMode, 0);
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            const auto* u = dynamic_cast<const CUnit*>(View()->ObjectAt(heroId));
            const CGameObject* w = View()->ObjectAt(wolfId);
            return u && u->mana < manaBefore && (!w || w->hitPoints < wolfHitPoints);
        },
        kFightSubSteps))
        << "the fire arrow was not cast (mana "
        << dynamic_cast<const CUnit*>(View()->ObjectAt(heroId))->mana << ")";

    // At once again by the cast command (the novice mage does not last long among the
    // wolves): C opens the book in the cast mode, the slot is clicked, then the nearest wolf,
    // and the book closes with the cast.
    ASSERT_FALSE(LiveEnemies().empty());
    const int manaNext = dynamic_cast<const CUnit*>(View()->ObjectAt(heroId))->mana;
    ASSERT_GE(manaNext, 5);
    m_pointer->Key("c");
    ASSERT_TRUE(AwaitKeys([&] { return View()->commandMode == 5; })) << "C chose no cast";
    ASSERT_TRUE(SubStepsUntil([&] { return View()->IsBottomBarShown(); }, kStartSubSteps))
        << "the cast mode did not open the book";
    ASSERT_TRUE(Click(slot.x, slot.y));
    wolfId = 0;
    ASSERT_TRUE(wolfShown()) << "no wolf on the screen for the second arrow";
    ASSERT_TRUE(Click(wolfAt.x, wolfAt.y));
    EXPECT_FALSE(View()->IsBottomBarShown()) << "the book stayed open after the cast";
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            const auto* u = dynamic_cast<const CUnit*>(View()->ObjectAt(heroId));
            return u && u->mana < manaNext;
        },
        kFightSubSteps))
        << "the second fire arrow was not cast";
    EXPECT_TRUE(InTime()) << "the battle took longer than the test's deadline";
}

// A player's road from the main menu to a battle by the mouse, with a name typed on the
// keyboard: the single-player button, the hero selection (a hero, a level, the name), the
// creation (a skill, the statistics reset and raised) and its OK, into the first battle of the
// campaign's first mission with the hero the player made. The selection, the creation and the
// battle's first frame are compared with golden pictures.
TEST_F(FirstBattle, AHeroIsMadeAndTakenIntoTheFirstMissionByTheMouse) {
    // Every movie a frame long, the two cut-scenes of the road too.
    testing_support::ScriptedMovies movies;
    movies.fallback.frames = 1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("-window -noanimation -nomusic"));
    ASSERT_NO_FATAL_FAILURE(UseThePlayersFolder());
    TakeTheClocks();

    // The single-player button: the host of this process and the selection screen.
    const POINT single = MenuButtonPoint(0);
    ASSERT_GE(single.x, 0) << "the main menu is not there";
    ASSERT_TRUE(Click(single.x, single.y));
    ASSERT_TRUE(SubStepsUntil([&] { return (Window().ScreenFlags & ScreenHeroSelect) != 0; },
                              kStartSubSteps))
        << "the hero selection did not open";
    EXPECT_EQ(SessionMode, SessionSinglePlayer);
    auto* select = dynamic_cast<CHeroSelectScreen*>(Window().HeroSelectScreen);
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(select->IsActive());

    // The female fighter and the first level, then the premade name rubbed out and another
    // typed.
    const auto region = [&](int value) {
        return PointWhere([&](LONG x, LONG y) { return select->RegionAt(x, y) == value; });
    };
    const POINT fighter = region(CHeroSelectScreen::RegionHero0 + CHeroSelectScreen::RegionStep);
    const POINT novice = region(CHeroSelectScreen::RegionLevel0);
    ASSERT_TRUE(Click(fighter.x, fighter.y));
    ASSERT_TRUE(Click(novice.x, novice.y));
    EXPECT_EQ(select->HeroChoice(), 1);
    EXPECT_EQ(select->LevelChoice(), 0);
    EXPECT_EQ(select->NameField()->GetName(), CHeroSelectScreen::PremadeName(1));
    for (size_t i = select->NameField()->GetName().size(); i > 0; --i)
        ASSERT_TRUE(m_pointer->Key("BackSpace"));
    ASSERT_TRUE(m_pointer->Type("Rowan"));
    ASSERT_TRUE(AwaitKeys([&] { return select->NameField()->GetName() == "Rowan"; }))
        << "the name typed reads \"" << select->NameField()->GetName() << '"';
    // The pointer away to the floor, the caret and the pictures' cycles on (their steps show
    // at the pointer's frame changes, every other sub-step: the moment of the picture is the
    // eleventh).
    ASSERT_TRUE(MoveTo(320, 470));
    for (int i = 0; i < 11; ++i)
        SubStep();
    EXPECT_TRUE(LooksLike("heroroad_select"));

    // OK: the creation screen of a female fighter of that name.
    const POINT ok = region(CHeroSelectScreen::RegionOk);
    ASSERT_TRUE(Click(ok.x, ok.y));
    ASSERT_TRUE(SubStepsUntil([&] { return (Window().ScreenFlags & ScreenHeroCreate) != 0; },
                              kStartSubSteps))
        << "the hero creation did not open";
    EXPECT_EQ(Window().ScreenFlags & ScreenHeroSelect, 0);
    EXPECT_EQ(Window().Level, 0);
    EXPECT_EQ(TheHeroList().name, "Rowan");
    EXPECT_EQ(TheHeroList().heroFlags, CHeroSelectScreen::HeroFlags(1));
    auto* create = dynamic_cast<CHeroCreateScreen*>(Window().HeroCreateScreen);
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create->IsActive());

    // The axe, the statistics reset to the pool of 100, Body raised twice.
    const POINT axe =
        PointWhere([&](LONG x, LONG y) { return create->Skills()->HitTest(x, y) == 1; });
    const POINT reset =
        PointWhere([&](LONG x, LONG y) { return create->Buttons()->HitTest(x, y) == 1; });
    const POINT raise =
        PointWhere([&](LONG x, LONG y) { return create->Stats()->HitTest(x, y) == 1; });
    ASSERT_TRUE(Click(axe.x, axe.y));
    ASSERT_TRUE(Click(reset.x, reset.y));
    ASSERT_TRUE(Click(raise.x, raise.y));
    ASSERT_TRUE(Click(raise.x, raise.y));
    EXPECT_EQ(TheHeroList().skill, 2);
    EXPECT_EQ(create->Stats()->Value(0), 27);
    EXPECT_EQ(create->Stats()->Pool(), 100 - 1 - 2);
    ASSERT_TRUE(MoveTo(80, 300));
    for (int i = 0; i < 8; ++i)
        SubStep();
    EXPECT_TRUE(LooksLike("heroroad_create"));

    // OK: the host takes the hero, and the first mission's battle starts with it.
    const POINT start =
        PointWhere([&](LONG x, LONG y) { return create->Buttons()->HitTest(x, y) == 0; });
    ASSERT_TRUE(Click(start.x, start.y));
    ASSERT_TRUE(SubStepsUntil(
        [&] { return Window().ScreenFlags == ScreenBattle && View() && View()->Ready; },
        kStartSubSteps))
        << "the battle did not start";
    EXPECT_EQ(SessionMode, SessionSinglePlayer);
    auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Server().mapName, "10.tvm");
    EXPECT_EQ(host->Server().missionNumber, FirstCampaignMission);
    const CGameObject* hero = View()->HeroUnit();
    ASSERT_NE(hero, nullptr) << "the host did not accept the hero";
    EXPECT_TRUE(TheHeroList().recordFlags & HeroRecordCompleted);
    EXPECT_TRUE(LooksLike("heroroad_battle"));

    // F2: the save dialog over the battle, whose time stands while it is open; a description
    // typed, and Enter saves the game under a new name.
    ASSERT_TRUE(SubStepsUntilQuiet(kStartSubSteps)) << "the battle's start did not settle";
    ASSERT_TRUE(m_pointer->Key("F2"));
    ASSERT_TRUE(AwaitKeys([&] { return Window().SaveGameDialog != nullptr; }))
        << "F2 opened no save dialog";
    auto* save = dynamic_cast<CSaveGameDialog*>(Window().SaveGameDialog);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(m_pointer->Type("Rowan at the start"));
    ASSERT_TRUE(AwaitKeys([&] { return save->Edit()->Contents() == "Rowan at the start"; }))
        << "the description reads \"" << save->Edit()->Contents() << '"';
    const std::vector<UnitState> atTheSave = Units();
    const DWORD savedSubSteps = HostSubSteps();
    const WORD heroId = View()->HeroUnit()->id;
    ASSERT_TRUE(m_pointer->Key("Return"));
    ASSERT_TRUE(AwaitKeys([&] { return Window().SaveGameDialog == nullptr; }))
        << "Enter did not save";
    EXPECT_EQ(Window().ScreenFlags, ScreenBattle);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_dir / "player") / "game0000.sav"));

    // The battle goes on: the hero walks off.
    const CGameObject* walker = View()->ObjectAt(heroId);
    ASSERT_NE(walker, nullptr);
    const POINT from{walker->cellX, walker->cellY};
    ASSERT_TRUE(Click(ScreenPointOf(heroId).x, ScreenPointOf(heroId).y));
    bool walked = false;
    for (const POINT step : {POINT{3, 0}, POINT{0, 3}, POINT{-3, 0}, POINT{0, -3}}) {
        const POINT to = ScreenPointOf(POINT{from.x + step.x, from.y + step.y});
        if (to.x < 0 || !Click(to.x, to.y))
            continue;
        walked = SubStepsUntil(
            [&] {
                const CGameObject* h = View()->ObjectAt(heroId);
                return h && (h->cellX != from.x || h->cellY != from.y);
            },
            kMoveSubSteps);
        if (walked)
            break;
    }
    ASSERT_TRUE(walked) << "the hero did not walk off from " << from.x << ", " << from.y;
    ASSERT_TRUE(SubStepsUntilQuiet(kMoveSubSteps)) << "the hero did not come to a stop";
    ASSERT_NE(Units(), atTheSave);

    // F3: the load dialog, the game just saved on its first row; Enter loads it, and the
    // battle is where it was at the save.
    ASSERT_TRUE(m_pointer->Key("F3"));
    ASSERT_TRUE(AwaitKeys([&] { return Window().LoadGameDialog != nullptr; }))
        << "F3 opened no load dialog";
    auto* load = dynamic_cast<CLoadGameDialog*>(Window().LoadGameDialog);
    ASSERT_NE(load, nullptr);
    ASSERT_FALSE(load->FileNames().empty());
    EXPECT_EQ(load->FileNames().front(), "game0000.sav");
    EXPECT_EQ(std::string(load->List()->GetText(0)), "Rowan at the start");
    EXPECT_EQ(load->Selected(), 0);
    ASSERT_TRUE(m_pointer->Key("Return"));
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            return !Window().LoadGameDialog && Window().ScreenFlags == ScreenBattle && View() &&
                   View()->Ready && View()->ObjectAt(heroId);
        },
        kStartSubSteps))
        << "the saved battle did not come back";
    // The host's time is the save's (the idle pass that loaded it may have run one sub-step
    // since), and every unit stands where it stood with the hit points it had.
    EXPECT_GE(HostSubSteps(), savedSubSteps);
    EXPECT_LE(HostSubSteps(), savedSubSteps + 1);
    EXPECT_EQ(Units(), atTheSave);
    EXPECT_EQ(View()->HeroUnit(), View()->ObjectAt(heroId));

    // Escape: the game menu. Its Exit, clicked, opens the exit menu, whose Return, typed,
    // gives the battle back.
    ASSERT_TRUE(m_pointer->Key("Escape"));
    ASSERT_TRUE(AwaitKeys([&] { return TopIs<CGameMenuDialog>(); })) << "no game menu";
    ASSERT_TRUE(ClickChild(CGameMenuDialog::ExitId));
    ASSERT_TRUE(SubStepsUntil([&] { return TopIs<CExitMenuDialog>(); }, kQuietSubSteps))
        << "no exit menu";
    ASSERT_TRUE(m_pointer->Type("r"));
    ASSERT_TRUE(AwaitKeys([&] { return Window().ScreenFlags == ScreenBattle; }))
        << "Return did not give the battle back";
    // The game ended from the menus by their letters; the test stands in for the main menu
    // that follows, so that the screen is left free, as the town leaves it.
    m_standIn = {CommandMainMenu};
    ASSERT_TRUE(m_pointer->Key("Escape"));
    ASSERT_TRUE(AwaitKeys([&] { return TopIs<CGameMenuDialog>(); })) << "no game menu";
    ASSERT_TRUE(m_pointer->Type("e"));
    ASSERT_TRUE(AwaitKeys([&] { return TopIs<CExitMenuDialog>(); })) << "no exit menu";
    ASSERT_TRUE(m_pointer->Type("e"));
    ASSERT_TRUE(AwaitKeys([&] { return !m_takenOut.empty(); })) << "the game did not end";
    EXPECT_EQ(m_takenOut, std::vector<UINT>{CommandMainMenu});
    EXPECT_EQ(Window().ScreenFlags, 0);

    // Outside a battle Escape opens the town's menu; its Exit, clicked, the short exit menu,
    // whose Return goes back; then its End the game, clicked, leads to the main menu.
    ASSERT_TRUE(m_pointer->Key("Escape"));
    ASSERT_TRUE(AwaitKeys([&] { return TopIs<CTownMenuDialog>(); })) << "no town menu";
    ASSERT_TRUE(ClickChild(CTownMenuDialog::ExitId));
    ASSERT_TRUE(SubStepsUntil([&] { return TopIs<CExitConfirmDialog>(); }, kQuietSubSteps))
        << "no short exit menu";
    ASSERT_TRUE(m_pointer->Type("r"));
    ASSERT_TRUE(AwaitKeys([&] { return Window().ScreenFlags == 0; }));
    ASSERT_TRUE(m_pointer->Key("Escape"));
    ASSERT_TRUE(AwaitKeys([&] { return TopIs<CTownMenuDialog>(); })) << "no town menu";
    ASSERT_TRUE(m_pointer->Type("e"));
    ASSERT_TRUE(AwaitKeys([&] { return TopIs<CExitConfirmDialog>(); })) << "no exit menu";
    m_standIn.clear();
    ASSERT_TRUE(ClickChild(CExitConfirmDialog::EndGameId));
    ASSERT_TRUE(
        SubStepsUntil([&] { return (Window().ScreenFlags & ScreenMainMenu) != 0; }, kQuietSubSteps))
        << "the main menu did not come back";
    EXPECT_TRUE(InTime()) << "the road took longer than the test's deadline";
}

// The options, the sound settings and the gold amount in a battle, by the keyboard and the
// mouse through the X server: the options open with O, the wimpy mode's last choice clicked and
// OK, and the host's hero retreats early; the sound settings open with N and the effects
// slider's right arrow turns the effects up; Control-G, an amount typed and Enter drop gold.
TEST_F(FirstBattle, TheOptionsTheSoundAndTheGoldOpenInABattle) {
    ASSERT_NO_FATAL_FAILURE(StartTheGladeBattle());
    Player* player = HostPlayer("Bob");
    ASSERT_NE(player, nullptr);
    Unit* hero = player->hero.Get();
    ASSERT_NE(hero, nullptr);
    // The pointer on the right column, away from the map's cells.
    ASSERT_TRUE(MoveTo(600, 400));

    // O: the options over the battle.
    ASSERT_TRUE(m_pointer->Key("o"));
    ASSERT_TRUE(AwaitKeys([&] { return dynamic_cast<COptionsScreen*>(Top()) != nullptr; }))
        << "O did not open the options";
    auto* options = dynamic_cast<COptionsScreen*>(Top());
    EXPECT_EQ(Window().ScreenFlags, ScreenBattle | ScreenModal);
    SubStep();
    EXPECT_TRUE(LooksLike("battle_options"));
    auto* wimpy = dynamic_cast<CChoiceList*>(options->FindChild(COptionsScreen::WimpyId));
    ASSERT_NE(wimpy, nullptr);
    const CRect list = wimpy->ScreenRect();
    const POINT early = PointWhere([&](LONG x, LONG y) {
        return list.PtInRect(CPoint(x, y)) && x < list.left + 40 && wimpy->RowAtY(y) == 2;
    });
    ASSERT_GE(early.x, 0);
    ASSERT_TRUE(Click(early.x, early.y));
    EXPECT_EQ(wimpy->Value(), 2u);
    ASSERT_TRUE(ClickOn(options->FindChild(COptionsScreen::OkId)));
    ASSERT_TRUE(SubStepsUntil([&] { return Window().ScreenFlags == ScreenBattle; }, 8))
        << "OK did not end the options";
    EXPECT_EQ(View()->WimpyMode, 2);
    ASSERT_TRUE(SubStepsUntil(
        [&] { return hero->ai && hero->ai->retreatThreshold == hero->maxHitPoints * 30 / 100; }, 8))
        << "the host did not take the wimpy mode";

    // N: the sound settings; the effects slider's right arrow.
    ASSERT_TRUE(MoveTo(600, 400));
    ASSERT_TRUE(m_pointer->Key("n"));
    ASSERT_TRUE(AwaitKeys([&] { return dynamic_cast<CSoundDialog*>(Top()) != nullptr; }))
        << "N did not open the sound settings";
    auto* sound = dynamic_cast<CSoundDialog*>(Top());
    SubStep();
    EXPECT_TRUE(LooksLike("battle_sound"));
    auto* effects = dynamic_cast<CSlider*>(sound->FindChild(CSoundDialog::EffectsId));
    ASSERT_NE(effects, nullptr);
    const LONG before = effects->Position();
    const int volumeBefore = SoundSettings.SoundSfxPos;
    const CRect arrow = effects->SecondArrow();
    ASSERT_TRUE(Click((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2));
    EXPECT_GT(effects->Position(), before);
    EXPECT_GT(SoundSettings.SoundSfxPos, volumeBefore);
    ASSERT_TRUE(ClickOn(sound->FindChild(CSoundDialog::OkId)));
    ASSERT_TRUE(SubStepsUntil([&] { return Window().ScreenFlags == ScreenBattle; }, 8))
        << "OK did not end the sound settings";

    // Control-G: the amount; the "0" rubbed out, 25 typed, Enter.
    const int money = player->money;
    ASSERT_GE(money, 25) << "the hero has too little gold to drop";
    ASSERT_TRUE(m_pointer->KeyWithControl("g"));
    auto* amount = dynamic_cast<CAmountDialog*>(Window().AmountDialog);
    ASSERT_NE(amount, nullptr);
    ASSERT_TRUE(AwaitKeys([&] { return amount->IsActive(); })) << "Control-G did not ask";
    ASSERT_TRUE(m_pointer->Key("BackSpace"));
    ASSERT_TRUE(m_pointer->Type("25"));
    ASSERT_TRUE(AwaitKeys([&] { return amount->Field()->Contents() == "25"; }))
        << "the amount typed reads \"" << amount->Field()->Contents() << '"';
    SubStep();
    EXPECT_TRUE(LooksLike("battle_amount"));
    ASSERT_TRUE(m_pointer->Key("Return"));
    ASSERT_TRUE(AwaitKeys([&] { return !amount->IsActive(); })) << "Enter did not end it";
    ASSERT_TRUE(SubStepsUntil([&] { return player->money == money - 25; }, 8))
        << "the host did not drop the gold";
    EXPECT_EQ(Window().ScreenFlags, ScreenBattle);
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

// The backpack in the glade's battle: a click selects the hero and I opens the strip; the
// hero's sword is dragged by the X server's mouse onto the information window and goes on the
// hero's hand, then from the hand back into the strip, each time as the host answers; the quest
// documents dragged onto the window open the documents screen, whose OK closes it.
TEST_F(FirstBattle, TheBackpackMovesItemsThroughTheHost) {
    ASSERT_NO_FATAL_FAILURE(StartTheGladeBattle());
    Player* player = HostPlayer("Bob");
    ASSERT_NE(player, nullptr);
    Unit* hero = player->hero.Get();
    ASSERT_NE(hero, nullptr);
    auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
    World& world = host->Server().GetWorld();
    std::unique_ptr<Item> sword = FindItem(world, "Iron Long Sword");
    std::unique_ptr<Item> papers = FindItem(world, "Quest Documents");
    ASSERT_TRUE(sword && papers);
    const WORD swordCode = sword->typeId, papersCode = papers->typeId;
    hero->Bag().Add(std::move(sword));
    hero->Bag().Add(std::move(papers));
    world.Notifier().SendUnitUpdate(*hero, nullptr, UnitBag);
    TheCampaign().AddTextDocument(1);
    CGameObject* clientHero = View()->HeroUnit();
    ASSERT_NE(clientHero, nullptr);
    auto holds = [&](WORD code) {
        for (const auto& item : clientHero->items)
            if (item->type == code)
                return true;
        return false;
    };
    ASSERT_TRUE(SubStepsUntil([&] { return holds(swordCode) && holds(papersCode); }, 8))
        << "the host's list did not arrive";

    // The hero selected by a click, the strip opened by I.
    const POINT h = ScreenPointOf(clientHero->id);
    ASSERT_GE(h.x, 0) << "the hero is not on the screen";
    ASSERT_TRUE(Click(h.x, h.y));
    ASSERT_TRUE(MoveTo(600, 400));
    ASSERT_TRUE(m_pointer->Key("i"));
    ASSERT_TRUE(AwaitKeys([&] { return View()->IsSidePanelShown(); })) << "I did not open it";
    CBackpackPanel* pack = FindBackpackPanel();
    ASSERT_NE(pack, nullptr);
    ASSERT_TRUE(SubStepsUntil([&] { return pack->ItemList() == &clientHero->items; }, 8))
        << "the strip shows another list";
    SubStep();
    EXPECT_TRUE(LooksLike("battle_backpack"));

    // The screen point of an item's cell, scrolled into sight by the right arrow.
    auto cellOf = [&](WORD code) -> POINT {
        for (int tries = 0; tries < 20; ++tries) {
            for (int i = 0; i < pack->VisibleCells(); ++i) {
                const CClientItem* item = pack->ItemAt(pack->FirstVisible() + i);
                if (item && item->type == code) {
                    const POINT p = pack->CellCorner(i);
                    return {p.x + 40, p.y + 40};
                }
            }
            const CRect r = pack->ScreenRect();
            if (!Click(r.right - CBackpackPanel::RightGap - 8, r.top + 40))
                break;
        }
        return {-1, -1};
    };
    auto drag = [&](POINT from, POINT to) -> ::testing::AssertionResult {
        if (!MoveTo(from.x, from.y))
            return ::testing::AssertionFailure() << "the pointer did not reach the item";
        m_pointer->Press();
        if (!AwaitMouse(WM_LBUTTONDOWN, from.x, from.y))
            return ::testing::AssertionFailure() << "the press did not arrive";
        SubStep();
        if (!MoveTo(from.x + 2, from.y) || !MoveTo(to.x, to.y))
            return ::testing::AssertionFailure() << "the pointer did not carry the item";
        m_pointer->Release();
        if (!AwaitMouse(WM_LBUTTONUP, to.x, to.y))
            return ::testing::AssertionFailure() << "the release did not arrive";
        SubStep();
        return ::testing::AssertionSuccess();
    };
    CInfoWindow* info = FindInfoWindow();
    ASSERT_NE(info, nullptr);
    const CRect window = info->ScreenRect();
    const POINT onWindow{(window.left + window.right) / 2, (window.top + window.bottom) / 2};

    // The sword onto the window: on the hand.
    const POINT swordCell = cellOf(swordCode);
    ASSERT_GE(swordCell.x, 0) << "the sword is not in the strip";
    ASSERT_TRUE(drag(swordCell, onWindow));
    ASSERT_TRUE(SubStepsUntil(
        [&] { return hero->weapon && hero->weapon->typeId == swordCode && !holds(swordCode); }, 16))
        << "the host did not put the sword on";
    auto* clientUnit = dynamic_cast<CUnit*>(clientHero);
    ASSERT_NE(clientUnit, nullptr);
    ASSERT_TRUE(SubStepsUntil(
        [&] { return clientUnit->wornItems[0] && clientUnit->wornItems[0]->type == swordCode; },
        8));

    // From the hand back into the strip.
    const POINT hand = PointWhere(
        [&](LONG x, LONG y) { return info->SlotAt(x, y) == 1 && info->SlotAt(x + 2, y) == 1; });
    ASSERT_GE(hand.x, 0) << "no weapon hand on the portrait";
    const POINT firstCell = pack->CellCorner(0);
    ASSERT_TRUE(drag(hand, {firstCell.x + 40, firstCell.y + 40}));
    ASSERT_TRUE(SubStepsUntil(
        [&] { return (!hero->weapon || hero->weapon->typeId != swordCode) && holds(swordCode); },
        16))
        << "the sword did not go back into the bag";

    // The quest documents onto the window: the documents screen; its OK closes it.
    const POINT papersCell = cellOf(papersCode);
    ASSERT_GE(papersCell.x, 0) << "the documents are not in the strip";
    ASSERT_TRUE(drag(papersCell, onWindow));
    auto* documents = dynamic_cast<CDocumentsScreen*>(Window().DocumentsScreen);
    ASSERT_NE(documents, nullptr);
    ASSERT_TRUE(SubStepsUntil([&] { return documents->IsActive(); }, 8))
        << "the documents screen did not open";
    SubStep();
    EXPECT_TRUE(LooksLike("battle_documents"));
    EXPECT_TRUE(holds(papersCode)) << "the documents stay in the bag";
    const CRect screen = documents->ScreenRect();
    const RECT ok = CDocumentsScreen::OkRect;
    ASSERT_TRUE(
        Click(screen.left + (ok.left + ok.right) / 2, screen.top + (ok.top + ok.bottom) / 2));
    ASSERT_TRUE(SubStepsUntil([&] { return !documents->IsActive(); }, 8))
        << "OK did not close the documents";
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

// The campaign goes on after its first mission: a hero made with the offers of the selection
// and creation screens wins mission 10 (its wolves fought by clicks on them), the won notice's
// "go on" shows the global map where the hero walks from the mill home, into the town. The
// town's gate, clicked with no mission taken, gives the gatekeeper's word; with mission 20
// taken it leads to the global map, where its scroll lies at home, and a click on it sends the
// hero walking to the bandits' camp, where mission 20's battle starts. The gatekeeper's word
// over the town and the map at home are compared with golden pictures.
TEST_F(FirstBattle, TheCampaignWalksOnToTheSecondMission) {
    testing_support::ScriptedMovies movies;
    movies.fallback.frames = 1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("-window -noanimation -nomusic"));
    // The campaign's auto-save goes into the player's folder, not the build's.
    ASSERT_NO_FATAL_FAILURE(UseThePlayersFolder());
    TakeTheClocks();

    // Single player, the selection's OK and the creation's OK: the hero offered first.
    const POINT single = MenuButtonPoint(0);
    ASSERT_TRUE(Click(single.x, single.y));
    ASSERT_TRUE(SubStepsUntil([&] { return (Window().ScreenFlags & ScreenHeroSelect) != 0; },
                              kStartSubSteps));
    auto* select = dynamic_cast<CHeroSelectScreen*>(Window().HeroSelectScreen);
    ASSERT_NE(select, nullptr);
    const POINT ok = PointWhere(
        [&](LONG x, LONG y) { return select->RegionAt(x, y) == CHeroSelectScreen::RegionOk; });
    ASSERT_TRUE(Click(ok.x, ok.y));
    ASSERT_TRUE(SubStepsUntil([&] { return (Window().ScreenFlags & ScreenHeroCreate) != 0; },
                              kStartSubSteps));
    auto* create = dynamic_cast<CHeroCreateScreen*>(Window().HeroCreateScreen);
    ASSERT_NE(create, nullptr);
    const POINT start =
        PointWhere([&](LONG x, LONG y) { return create->Buttons()->HitTest(x, y) == 0; });
    ASSERT_TRUE(Click(start.x, start.y));
    ASSERT_TRUE(SubStepsUntil(
        [&] { return Window().ScreenFlags == ScreenBattle && View() && View()->Ready; },
        kStartSubSteps))
        << "the first battle did not start";
    auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Server().mapName, "10.tvm");
    ASSERT_NE(View()->HeroUnit(), nullptr);
    const WORD heroId = View()->HeroUnit()->id;

    // The potion lying by the road, picked up by a click on it with the hero selected: the
    // item found that the shop buys later.
    const auto carriesFound = [&] {
        const CGameObject* h = View()->ObjectAt(heroId);
        if (h)
            for (const auto& item : h->items)
                if (item->type != ItemCodeMoney && item->GetProperty(ItemPropertyPrice) > 0)
                    return true;
        return false;
    };
    {
        const POINT heroAt = ScreenPointOf(heroId);
        ASSERT_GE(heroAt.x, 0) << "the hero is not on the screen to be selected";
        ASSERT_TRUE(Click(heroAt.x, heroAt.y));
        const POINT potion = ScreenPointOf(POINT{14, 25});
        ASSERT_GE(potion.x, 0) << "the potion's cell is not on the screen";
        ASSERT_TRUE(Click(potion.x, potion.y));
        ASSERT_TRUE(SubStepsUntil(carriesFound, kMoveSubSteps)) << "the potion was not picked up";
    }

    // The wolves: the hero selected, then each wolf the screen shows clicked on, until the
    // mission is won and its notice asks whether to go on.
    bool won = false;
    for (int round = 0; round < 40 && !won && InTime(); ++round) {
        won = SubStepsUntil([&] { return Window().ServerMenuDialog != nullptr; }, 60);
        if (won)
            break;
        const std::set<WORD> enemies = LiveEnemies();
        const CGameObject* hero = View()->ObjectAt(heroId);
        ASSERT_TRUE(hero && hero->hitPoints > 0) << "the hero fell";
        if (View()->FirstSelected() != View()->HeroUnit()) {
            const POINT heroAt = ScreenPointOf(heroId);
            ASSERT_GE(heroAt.x, 0) << "the hero is not on the screen to be selected";
            ASSERT_TRUE(Click(heroAt.x, heroAt.y));
        }
        // A wolf on the screen is attacked; else the hero walks east, where they are, and the
        // view follows with the pointer at the screen's right edge.
        POINT target{-1, -1};
        for (const WORD enemy : enemies)
            if (target.x < 0)
                target = ScreenPointOf(enemy);
        if (target.x < 0)
            target = ScreenPointOf(POINT{hero->cellX + 3, hero->cellY});
        // Only the view's part of the screen (the right column lies beside it).
        if (target.x >= View()->ScreenRect().right - 16)
            target = {-1, -1};
        if (target.x >= 0) {
            ASSERT_TRUE(Click(target.x, target.y));
            continue;
        }
        const LONG origin = View()->originX;
        ASSERT_TRUE(MoveTo(ScreenWidth - 1, ScreenHeight / 2));
        SubStepsUntil([&] { return View()->originX >= origin + 4; }, 60);
        ASSERT_TRUE(MoveTo(ScreenWidth / 3, ScreenHeight / 2));
    }
    ASSERT_TRUE(won) << "mission 10 was not won";
    ASSERT_NE(Window().ServerMenuDialog, nullptr);
    const CVisualObject* goOn = Window().ServerMenuDialog->FindChild(CServerMenuDialog::GoOnId);
    ASSERT_NE(goOn, nullptr);
    const CRect goOnRect = goOn->ScreenRect();
    ASSERT_TRUE(Click((goOnRect.left + goOnRect.right) / 2, (goOnRect.top + goOnRect.bottom) / 2));

    // The global map: the hero walks home along the road, and home is the town.
    auto* map = dynamic_cast<CGlobalMapScreen*>(Window().GlobalMapScreen);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(SubStepsUntil([&] { return map->IsActive(); }, kStartSubSteps))
        << "the global map did not show";
    EXPECT_EQ(Window().ScreenFlags & ScreenBattle, 0);
    EXPECT_FALSE(map->MarkerAtHome());
    const size_t route = map->WalkRoute().size();
    EXPECT_GT(route, 100u);
    EXPECT_EQ(map->WalkRoute().back(), map->MapPoints().front());
    bool walked = false;
    auto* town = dynamic_cast<CTownScreen*>(Window().TownScreen);
    ASSERT_NE(town, nullptr);
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            walked = walked || map->Progress() > 0;
            return town->IsActive();
        },
        kMoveSubSteps))
        << "the hero did not come home to the town";
    EXPECT_TRUE(walked);
    EXPECT_FALSE(map->IsActive());
    EXPECT_TRUE(map->MarkerAtHome());
    EXPECT_EQ(Window().ScreenFlags, 0);
    EXPECT_EQ(TheCampaign().FirstTaken(), -1);

    // The gate with no mission taken: the gatekeeper's word, page by page with its OK.
    const CRect townRect = town->ScreenRect();
    const POINT gate = PointWhere([&](LONG x, LONG y) {
        return town->HitTest(townRect.left + x, townRect.top + y) == TownGate;
    });
    ASSERT_GE(gate.x, 0);
    ASSERT_TRUE(Click(townRect.left + gate.x, townRect.top + gate.y));
    auto* talk = dynamic_cast<CNpcTalkWindow*>(Window().RootControl->Children().back());
    ASSERT_NE(talk, nullptr) << "the gatekeeper did not speak";
    EXPECT_EQ(talk->TalkName(), CTownScreen::GateTalk);
    EXPECT_TRUE(town->IsActive());
    EXPECT_NE(talk->Portrait(), nullptr);
    SubStep();
    EXPECT_TRUE(LooksLike("campaign_gatekeeper"));
    // The window is deleted once its last page is done: only its place on top is looked at.
    const auto shown = [&] { return Window().RootControl->Children().back() == talk; };
    for (int page = 0; page < 4 && shown(); ++page) {
        const CVisualObject* ok = talk->FindChild(CNpcTalkWindow::OkId);
        ASSERT_NE(ok, nullptr);
        const CRect okRect = ok->ScreenRect();
        ASSERT_TRUE(Click((okRect.left + okRect.right) / 2, (okRect.top + okRect.bottom) / 2));
        SubStep();
    }
    ASSERT_TRUE(SubStepsUntil(
        [&] { return Window().RootControl->Children().back() == town; }, kStartSubSteps))
        << "the conversation did not end";
    EXPECT_TRUE(town->IsActive());

    // The town's places by the mouse: a click on the place's spot in the town picture.
    auto clickPlace = [&](int place) -> ::testing::AssertionResult {
        const POINT p = PointWhere([&](LONG x, LONG y) {
            return town->HitTest(townRect.left + x, townRect.top + y) == place;
        });
        if (p.x < 0)
            return ::testing::AssertionFailure() << "no spot of place " << place;
        if (!Click(townRect.left + p.x, townRect.top + p.y))
            return ::testing::AssertionFailure() << "the click did not arrive";
        return ::testing::AssertionSuccess();
    };
    auto clickRect = [&](const CRect& r, const CRect& origin) {
        return Click(origin.left + (r.left + r.right) / 2, origin.top + (r.top + r.bottom) / 2);
    };

    // The inn: the guest who offers mission 20 and the one who offers the side mission 15
    // talked to (their conversations paged with OK); leaving takes both missions and comes
    // back to the town.
    Player* self = nullptr;
    PlayerListIter players;
    for (Player* p = players.First(host->Server().GetWorld().Players()); p; p = players.Next())
        if (p->hero.Get() && p->hero.Get()->Id() == heroId)
            self = p;
    ASSERT_NE(self, nullptr) << "no player of the hero on the host";
    // The town's first showing brought the heroes who join the party: mission 10's companion
    // (in the look beside the hero) and mission 20's, each a unit of the player on the host.
    const auto* clientHero10 = AsUnit(View()->HeroUnit());
    ASSERT_NE(clientHero10, nullptr);
    // The names the heroes who join have beside this hero, sorted.
    const auto joinNames = [&](std::initializer_list<int> npcs) {
        std::vector<std::string> names;
        for (const int npc : npcs) {
            int row = 0;
            std::string name;
            EXPECT_TRUE(CCampaign::JoinMessage(npc, (clientHero10->unitFlags & UnitFlagMage) != 0,
                                               (clientHero10->unitFlags & UnitFlagFemale) != 0,
                                               &row, &name));
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        const std::vector<std::string> joined = joinNames({21, 3});
        std::vector<std::string> companions;
        TokenListIter units;
        for (Unit* u = units.First(self->units); u; u = units.Next())
            if (u != self->hero.Get())
                companions.push_back(u->templateName);
        std::sort(companions.begin(), companions.end());
        EXPECT_EQ(companions, joined) << "the heroes who join in the town, on the host";
    }
    CInnScreen* inn = nullptr;
    CRect innRect;
    auto openInn = [&]() -> ::testing::AssertionResult {
        if (!clickPlace(TownInn))
            return ::testing::AssertionFailure() << "the inn's spot";
        if (!SubStepsUntil([&] { return Window().ScreenFlags == ScreenInn; }, kStartSubSteps))
            return ::testing::AssertionFailure() << "the inn did not open";
        inn = dynamic_cast<CInnScreen*>(Window().InnScreen);
        if (!inn || !inn->IsShown())
            return ::testing::AssertionFailure() << "the inn is not shown";
        innRect = inn->ScreenRect();
        return ::testing::AssertionSuccess();
    };
    auto clickCell = [&](int row) -> ::testing::AssertionResult {
        const POINT cell = PointWhere([&](LONG x, LONG y) {
            return inn->Figures()->HitTest(innRect.left + x, innRect.top + y) == row;
        });
        if (cell.x < 0)
            return ::testing::AssertionFailure() << "no cell of row " << row;
        if (!Click(innRect.left + cell.x, innRect.top + cell.y))
            return ::testing::AssertionFailure() << "the click did not arrive";
        if (!SubStepsUntil([&] { return inn->SelectedRow() == row; }, kStartSubSteps))
            return ::testing::AssertionFailure() << "row " << row << " was not selected";
        return ::testing::AssertionSuccess();
    };
    auto leaveInn = [&]() -> ::testing::AssertionResult {
        if (!clickRect(CRect(CMercenaryListPanel::Buttons[2]), innRect))
            return ::testing::AssertionFailure() << "the leave button";
        if (!SubStepsUntil([&] { return town->IsActive(); }, kStartSubSteps))
            return ::testing::AssertionFailure() << "leaving the inn did not come back to the town";
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(openInn());
    // Mission 10 enabled kind 5, which mission 20's inn lists; then its two guests.
    ASSERT_EQ(inn->MercenaryRows(), 1);
    for (const int guestIndex : {0, 1}) {
        int guest = -1;
        for (size_t i = 0; i < inn->Rows().size(); ++i)
            if (inn->Rows()[i].guest && inn->Rows()[i].guestIndex == guestIndex)
                guest = static_cast<int>(i);
        ASSERT_GE(guest, 0) << "guest " << guestIndex << " is not in the inn";
        ASSERT_TRUE(clickCell(guest));
        ASSERT_TRUE(clickRect(CRect(CMercenaryListPanel::Buttons[1]), innRect));
        auto* guestTalk = dynamic_cast<CNpcTalkWindow*>(Window().RootControl->Children().back());
        ASSERT_NE(guestTalk, nullptr) << "the guest did not speak";
        for (int page = 0;
             page < 8 && Window().RootControl->Children().back() == guestTalk; ++page) {
            const CVisualObject* ok = guestTalk->FindChild(CNpcTalkWindow::OkId);
            ASSERT_NE(ok, nullptr);
            const CRect okRect = ok->ScreenRect();
            ASSERT_TRUE(Click((okRect.left + okRect.right) / 2, (okRect.top + okRect.bottom) / 2));
            SubStep();
        }
    }
    EXPECT_EQ(inn->QueuedMissions(), (std::vector<int>{20, 15}));
    ASSERT_TRUE(leaveInn());
    EXPECT_EQ(TheCampaign().FirstTaken(), 20);

    // The inn again, to hire a squad: its price is shown, the money shown drops by it, and
    // the host takes it and makes the squad when the inn is left. Below mission 30 the inn
    // asks no price, so this visit is made at mission 30's level (the same people, a price
    // step of 10), with the gold for it.
    self->AddMoney(100000 - self->money, 0);
    TheCampaign().number = 30;
    ASSERT_TRUE(openInn());
    ASSERT_EQ(inn->MercenaryRows(), 1);
    ASSERT_TRUE(clickCell(0));
    const int squadKind = inn->Rows()[0].npc;
    int squad = 0, offered = 0, price = 0;
    ASSERT_TRUE(inn->RowPrice(0, &squad, &offered, &price));
    ASSERT_GT(squad, 0);
    ASSERT_GT(price, 0);
    inn->UpdateMoney();
    const int moneyBefore = inn->MoneyLeft();
    EXPECT_EQ(moneyBefore, 100000);
    ASSERT_TRUE(clickRect(CRect(CMercenaryListPanel::Buttons[0]), innRect));
    ASSERT_TRUE(SubStepsUntil([&] { return inn->IsHired(0); }, kStartSubSteps))
        << "the squad was not hired";
    inn->UpdateMoney();
    EXPECT_EQ(inn->MoneyLeft(), moneyBefore - price);
    ASSERT_TRUE(leaveInn());
    TheCampaign().number = 20;
    ASSERT_TRUE(SubStepsUntil([&] { return self->money == moneyBefore - price; }, 60))
        << "the host did not take the squad's price";
    int hired = 0;
    for (int i = 0; i < self->units.Count(); ++i)
        hired += self->units.At(i)->npcIndex == squadKind;
    EXPECT_EQ(hired, squad);

    // The training school: the hero found, the sword's ring chosen and priced by the host,
    // taught for its price (the money drops, the skill rises), and back.
    ASSERT_TRUE(clickPlace(TownSchool));
    ASSERT_TRUE(
        SubStepsUntil([&] { return Window().ScreenFlags == ScreenSchool; }, kStartSubSteps))
        << "the school did not open";
    auto* school = dynamic_cast<CSchoolScreen*>(Window().SchoolScreen);
    ASSERT_NE(school, nullptr);
    EXPECT_TRUE(school->IsShown());
    ASSERT_NE(school->Hero(), nullptr) << "the school found no hero";
    EXPECT_EQ(school->Hero()->id, heroId);
    const CRect schoolRect = school->ScreenRect();
    const auto* hostHero = dynamic_cast<const Humanoid*>(self->hero.Get());
    ASSERT_NE(hostHero, nullptr);
    const short blade = hostHero->damage.skills[kSkillBlade];
    ASSERT_TRUE(Click(schoolRect.left + 240, schoolRect.top + 205));
    ASSERT_TRUE(SubStepsUntil([&] { return school->Cost() > 0; }, kStartSubSteps))
        << "the host named no price";
    EXPECT_EQ(school->ChosenCode(), 1);
    const int lesson = school->Cost();
    EXPECT_EQ(lesson, TrainingPrice(blade));
    school->UpdateMoney();
    const int schoolMoney = school->Money();
    ASSERT_TRUE(clickRect(CRect(CTeacherPanel::TeachRect), schoolRect));
    ASSERT_TRUE(SubStepsUntil(
        [&] { return hostHero->damage.skills[kSkillBlade] == blade + 1; }, kStartSubSteps))
        << "the hero was not taught";
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            school->UpdateMoney();
            return school->Money() == schoolMoney - lesson;
        },
        kStartSubSteps))
        << "the money shown did not drop by the lesson's price";
    EXPECT_EQ(self->money, schoolMoney - lesson);
    ASSERT_TRUE(clickRect(CRect(CTeacherPanel::LeaveRect), schoolRect));
    ASSERT_TRUE(SubStepsUntil([&] { return town->IsActive(); }, kStartSubSteps))
        << "leaving the school did not come back to the town";

    // The shop, by the mouse alone: a found item sold, a weapon bought and put on, and after
    // each the host's world and the client's agree item for item and on the money.
    Player* player = self;
    Unit* buyer = self->hero.Get();
    ASSERT_NE(buyer, nullptr);
    using Contents = std::vector<std::pair<int, int>>;
    const auto hostBag = [&] {
        Contents c;
        ItemList::Iter it;
        for (Item* item = it.First(buyer->Bag()); item; item = it.Next())
            c.emplace_back(item->typeId, item->count);
        return c;
    };
    const auto clientBag = [&] {
        Contents c;
        if (const CGameObject* h = View()->HeroUnit())
            for (const auto& item : h->items)
                if (item->type != ItemCodeMoney)
                    c.emplace_back(item->type, item->count);
        return c;
    };
    const auto agree = [&] {
        return hostBag() == clientBag() && View()->OwnPlayer() &&
               View()->OwnPlayer()->gold == player->money;
    };
    const auto describe = [&] {
        std::string t = "host";
        for (auto [code, count] : hostBag())
            t += " " + std::to_string(code) + "x" + std::to_string(count);
        t += " / client";
        for (auto [code, count] : clientBag())
            t += " " + std::to_string(code) + "x" + std::to_string(count);
        return t + " / money " + std::to_string(player->money) + " " +
               std::to_string(View()->OwnPlayer() ? View()->OwnPlayer()->gold : -1);
    };
    auto drag = [&](POINT from, POINT to) -> ::testing::AssertionResult {
        if (!MoveTo(from.x, from.y))
            return ::testing::AssertionFailure() << "the pointer did not reach the item";
        m_pointer->Press();
        if (!AwaitMouse(WM_LBUTTONDOWN, from.x, from.y))
            return ::testing::AssertionFailure() << "the press did not arrive";
        SubStep();
        if (!MoveTo(from.x + 2, from.y) || !MoveTo(to.x, to.y))
            return ::testing::AssertionFailure() << "the pointer did not carry the item";
        m_pointer->Release();
        if (!AwaitMouse(WM_LBUTTONUP, to.x, to.y))
            return ::testing::AssertionFailure() << "the release did not arrive";
        SubStep();
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(clickPlace(TownShop));
    ASSERT_TRUE(SubStepsUntil([&] { return Window().ScreenFlags == ScreenShop; }, kStartSubSteps))
        << "the shop did not open";
    CShopScreen* shop = TheShopScreen();
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(shop->IsShown());
    const CRect shopRect = shop->ScreenRect();
    ASSERT_TRUE(SubStepsUntil(
        [&] { return !shop->Stock()->ShelfItems(1).empty() && agree(); }, kStartSubSteps))
        << "the host's shelves did not arrive: " << describe();
    // The middle of a cell of a shop list, on the screen.
    const auto cellPoint = [&](const CShopItemList& list, int index) -> POINT {
        const int cell = index - list.FirstVisible();
        if (cell < 0 || cell >= int(list.Cells().size()))
            return {-1, -1};
        const CRect r = list.Cells()[size_t(cell)];
        return {shopRect.left + (r.left + r.right) / 2, shopRect.top + (r.top + r.bottom) / 2};
    };
    const POINT tableCell = cellPoint(*shop->Table(), 0);
    const auto button = [&](int b) {
        const RECT r = CShopMenuPanel::Buttons[size_t(b)];
        return Click(shopRect.left + (r.left + r.right) / 2, shopRect.top + r.top + 8);
    };

    // Sell: the first item with a price that the hero carries, onto the table, and Sell.
    const CClientItems* bag = shop->Backpack()->Items();
    ASSERT_NE(bag, nullptr);
    int sold = -1;
    for (size_t i = 0; i < bag->size() && sold < 0; ++i)
        if ((*bag)[i]->type != ItemCodeMoney && (*bag)[i]->GetProperty(ItemPropertyPrice) > 0 &&
            cellPoint(*shop->Backpack(), int(i)).x >= 0)
            sold = int(i);
    ASSERT_GE(sold, 0) << "the hero carries nothing to sell: " << describe();
    const WORD soldCode = (*bag)[size_t(sold)]->type;
    const LONG moneyBeforeSale = player->money;
    const auto carried = [&](const Contents& c, WORD code) {
        int n = 0;
        for (auto [k, count] : c)
            n += k == code ? count : 0;
        return n;
    };
    const int soldBefore = carried(hostBag(), soldCode);
    ASSERT_TRUE(drag(cellPoint(*shop->Backpack(), sold), tableCell));
    ASSERT_EQ(shop->Table()->TableItems().size(), 1u) << "the item is not on the table";
    shop->RecalcBalance();
    const LONG sale = shop->Deal().sale;
    EXPECT_GT(sale, 0);
    ASSERT_TRUE(button(CShopMenuPanel::SellButton));
    ASSERT_TRUE(SubStepsUntil(
        [&] { return player->money == moneyBeforeSale + sale && agree(); }, kStartSubSteps))
        << "the sale did not settle: " << describe();
    EXPECT_EQ(carried(hostBag(), soldCode), soldBefore - 1);
    EXPECT_TRUE(shop->Table()->TableItems().empty());

    // Buy: the weapons' shelf behind the shopkeeper, the first weapon the money pays for.
    const RECT weaponsPlace = CShopkeeperPanel::ShelfPlaces[1];
    ASSERT_TRUE(Click(shopRect.left + (weaponsPlace.left + weaponsPlace.right) / 2,
                      shopRect.top + (weaponsPlace.top + weaponsPlace.bottom) / 2));
    ASSERT_EQ(shop->Shelf(), 1);
    const CClientItems& weapons = shop->Stock()->ShelfItems(1);
    int bought = -1;
    for (size_t i = 0; i < weapons.size() && bought < 0; ++i)
        if (weapons[i]->count > 0 && weapons[i]->GetProperty(ItemPropertyPrice) > 0 &&
            weapons[i]->GetProperty(ItemPropertyPrice) <= player->money &&
            shop->Fits(*weapons[i]) && cellPoint(*shop->Stock(), int(i)).x >= 0)
            bought = int(i);
    ASSERT_GE(bought, 0) << "no weapon the money pays for: " << describe();
    const WORD weaponCode = weapons[size_t(bought)]->type;
    const LONG weaponPrice = weapons[size_t(bought)]->GetProperty(ItemPropertyPrice);
    const LONG moneyBeforeBuy = player->money;
    ASSERT_TRUE(drag(cellPoint(*shop->Stock(), bought), tableCell));
    ASSERT_EQ(shop->Table()->TableItems().size(), 1u) << "the weapon is not on the table";
    ASSERT_TRUE(button(CShopMenuPanel::BuyButton));
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            return player->money == moneyBeforeBuy - weaponPrice &&
                   carried(hostBag(), weaponCode) == 1 && agree();
        },
        kStartSubSteps))
        << "the purchase did not settle: " << describe();

    // Put on: the weapon from the backpack row onto the information window.
    int inBag = -1;
    for (size_t i = 0; i < bag->size(); ++i)
        if ((*bag)[i]->type == weaponCode)
            inBag = int(i);
    ASSERT_GE(inBag, 0);
    ASSERT_GE(cellPoint(*shop->Backpack(), inBag).x, 0) << "the weapon's cell is not shown";
    const CRect infoRect = Window().InfoWindow->ScreenRect();
    ASSERT_TRUE(drag(cellPoint(*shop->Backpack(), inBag),
                     {(infoRect.left + infoRect.right) / 2, (infoRect.top + infoRect.bottom) / 2}));
    auto* clientHero = dynamic_cast<CUnit*>(View()->HeroUnit());
    ASSERT_NE(clientHero, nullptr);
    ASSERT_TRUE(SubStepsUntil(
        [&] {
            return buyer->weapon && buyer->weapon->typeId == weaponCode &&
                   clientHero->wornItems[0] && clientHero->wornItems[0]->type == weaponCode &&
                   agree();
        },
        kStartSubSteps))
        << "the weapon was not put on: " << describe();

    // Leave: back in the town.
    ASSERT_TRUE(button(CShopMenuPanel::LeaveButton));
    ASSERT_TRUE(SubStepsUntil([&] { return town->IsActive() && !shop->IsShown(); },
                              kStartSubSteps))
        << "leaving the shop did not come back to the town";
    EXPECT_TRUE(agree()) << describe();

    // With mission 20 taken the gate leads to the global map, where home offers it.
    ASSERT_TRUE(clickPlace(TownGate));
    ASSERT_TRUE(SubStepsUntil([&] { return map->IsActive(); }, kStartSubSteps))
        << "the gate did not lead to the global map";
    EXPECT_FALSE(town->IsActive());
    EXPECT_TRUE(map->MarkerAtHome());
    ASSERT_GE(map->Scrolls().size(), 1u);
    EXPECT_EQ(map->Scrolls()[0].mission, 20);
    const CRect scroll = map->Scrolls()[0].scroll;
    ASSERT_TRUE(MoveTo((scroll.left + scroll.right) / 2, (scroll.top + scroll.bottom) / 2));
    for (int i = 0; i < 4; ++i)
        SubStep();
    EXPECT_EQ(map->Scrolls()[0].shown, map->Scrolls()[0].full);
    EXPECT_TRUE(LooksLike("campaign_home"));

    // Mission 20's scroll: the walk to the camp, and its battle.
    ASSERT_TRUE(Click(m_pointerAt.x, m_pointerAt.y));
    EXPECT_EQ(map->WalkRoute().back(), map->SitePoint(2));
    ASSERT_TRUE(SubStepsUntil(
        [&] { return Window().ScreenFlags == ScreenBattle && View() && View()->Ready; },
        kMoveSubSteps))
        << "mission 20's battle did not start";
    EXPECT_EQ(host->Server().mapName, "20.tvm");
    // The host's mission is the second one, not the won first one's number kept on.
    EXPECT_EQ(host->Server().missionNumber, 20);
    // The same hero, once, and the squad hired at the inn on the map under the player.
    ASSERT_TRUE(SubStepsUntilQuiet(kStartSubSteps));
    ASSERT_NE(View()->HeroUnit(), nullptr);
    EXPECT_EQ(View()->HeroUnit()->id, heroId);
    int heroes = 0, squadOnMap = 0;
    View()->Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
        const CUnit* unit = AsUnit(o.get());
        if (!unit || unit->owner != View()->OwnPlayerIndex())
            return;
        heroes += (unit->unitFlags & UnitFlagHero) != 0;
        squadOnMap += unit->npcId == squadKind && unit->lifeState == LifeAlive;
    });
    EXPECT_EQ(heroes, 1);
    EXPECT_EQ(squadOnMap, squad);
    // The heroes who joined in the town came along, and with them the one of the side mission
    // 15 taken in the inn: the party beside the hero, whom the shop's and the inn's arrows step
    // through.
    {
        const std::vector<std::string> joined = joinNames({21, 3, 23});
        CPartyList party;
        party.Rebuild(*View());
        std::vector<std::string> companions;
        for (const CUnit* unit : party.heroes)
            if (unit->id != heroId)
                companions.emplace_back(unit->name, strnlen(unit->name, sizeof unit->name));
        std::sort(companions.begin(), companions.end());
        EXPECT_EQ(companions, joined) << "the heroes who joined, on mission 20's map";
    }
    // The weapon bought in the shop is on the hero, on both sides.
    Player* player20 =
        host->Server().GetWorld().Players().FindById(static_cast<WORD>(View()->OwnPlayerIndex()));
    ASSERT_NE(player20, nullptr);
    ASSERT_NE(player20->hero.Get(), nullptr);
    ASSERT_NE(player20->hero->weapon, nullptr);
    EXPECT_EQ(player20->hero->weapon->typeId, weaponCode);
    auto* hero20 = dynamic_cast<CUnit*>(View()->HeroUnit());
    ASSERT_NE(hero20, nullptr);
    ASSERT_TRUE(SubStepsUntil(
        [&] { return hero20->wornItems[0] && hero20->wornItems[0]->type == weaponCode; }, 16))
        << "the client does not show the weapon on the hero";
    EXPECT_TRUE(InTime()) << "the campaign took longer than the test's deadline";
}

} // namespace
