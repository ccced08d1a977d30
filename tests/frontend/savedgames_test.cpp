// Single-player saved games end to end with the game's own host on the sample campaign map: the
// host writes its game, the window appends the interface's block, and a load makes a new host
// read the game and the window put the interface back, in a battle and outside one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "battle/projectile.h"
#include "foundation/files/filesystem.h"
#include "frontend/savedgames.h"
#include "host/shellhost.h"
#include "platform/diskpath.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "shell/appservices.h"
#include "shell/battlestate.h"
#include "shell/gamecommands.h"
#include "tests/frontend/hostsession.h"

using namespace frontend_test;
using namespace mainwindow_test;

namespace {

// Saves are plain names: they are written to, and read from, the scratch folder.
class SavedGame : public HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        AddSearchPath(m_dir.Path().c_str());
        AppServices().currentMission = [] { return 1; };
        m_previousBox = platform::SetMessageBoxHook([this](const char* text, const char*, UINT) {
            shown.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        platform::SetMessageBoxHook(m_previousBox);
        AppServices().currentMission = nullptr;
        HostSession::TearDown();
    }

    // A single-player game on the first campaign map, started as the campaign starts it: the
    // hero accepted by the host, then the battle.
    void StartBattle() {
        OpenWithView("-nameBob");
        window->StartFromCommandLine();
        AppServices().heroFromCommandLine();
        ASSERT_TRUE(testView().ConnectToServer());
        ASSERT_TRUE(AppServices().waitForServer());
        ASSERT_EQ(window->StartBattle(0), 1);
        ASSERT_EQ(window->ScreenFlags, ScreenBattle);
        ASSERT_NE(testView().HeroUnit(), nullptr);
    }
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    // Sub-steps of the host, the client taking what each one sends.
    void Step(int n) {
        for (int i = 0; i < n; ++i) {
            WorldHost->Tick();
            testView().HandleServerMessages(0);
        }
    }
    void Save(const char* description, const char* fileName) {
        window->SaveSlot.description = description;
        window->SaveSlot.fileName = fileName;
        window->SaveBattleState();
    }
    void Load(const char* fileName) {
        window->SaveSlot.fileName = fileName;
        Send(CommandLoadGame);
    }
    // The client block of the save.
    CBattleState Block(const char* fileName, std::string* description) {
        CBattleState state;
        CFile file;
        std::string error;
        EXPECT_TRUE(file.Open(fileName, CFile::modeRead));
        EXPECT_TRUE(ReadClientBlock(file, state, &error, {}, description)) << error;
        return state;
    }
    static const CProjectileState* Missile(const CBattleState& state, WORD key) {
        for (const CProjectileState& p : state.projectiles)
            if (p.key == key)
                return &p;
        return nullptr;
    }
    std::vector<UINT> TakeCommands() {
        std::vector<UINT> posted;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            posted.push_back(msg.message);
        return posted;
    }

    std::vector<std::string> shown;

private:
    MessageBoxHook m_previousBox;
};

} // namespace

TEST_F(SavedGame, ABattleSavedAndLoadedComesBackWithTheHostsGameAndTheInterface) {
    StartBattle();
    // The battle's start saves the game by itself.
    EXPECT_EQ(TakeCommands(), (std::vector<UINT>{CommandAutoSave}));
    Send(CommandAutoSave);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "game9999.sav"));
    Step(32);

    CGameObject* hero = testView().HeroUnit();
    const WORD heroId = hero->id;
    hero->SetSelected(1);
    hero->groupNumber = 3;
    testView().SetOrigin(12, 14);
    const int originX = testView().originX, originY = testView().originY;
    window->SetGameSpeed(6);
    // A missile on its way to the hero.
    auto missile = std::make_unique<CProjectile>();
    missile->view = &testView();
    missile->Launch(3, 20 * 256, 20 * 256, testView().OwnPlayerIndex(), 200);
    missile->targetId = heroId;
    const WORD missileKey = testView().AddProjectile(std::move(missile));
    testView().ProjectileAt(missileKey)->Tick();
    Save("Before the bridge", "slot1.sav");
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "slot1.sav.new"));
    // The players' logins the host writes beside the file go with it to its name.
    EXPECT_TRUE(std::filesystem::exists(m_dir / "slot1.sav.own"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "slot1.sav.new.own"));
    CBattleState saved;
    testView().FillBattleState(saved);
    const DWORD savedSubSteps = Host().GetWorld().subStepCounter;
    const std::vector<BYTE> savedGame = Host().ScenarioImage();

    // What the file holds: the host's game, then the window's block.
    std::string description;
    const CBattleState block = Block("slot1.sav", &description);
    EXPECT_EQ(description, "Before the bridge");
    // The dialogs' reader finds the same description.
    std::string listed;
    EXPECT_TRUE(ReadSavedDescription(m_dir / "slot1.sav", &listed));
    EXPECT_EQ(listed, "Before the bridge");
    EXPECT_EQ(block.inBattle, 1);
    EXPECT_EQ(block.name, "Bob");
    EXPECT_EQ(block.speed, 6);
    EXPECT_EQ(block.selection, (std::vector<WORD>{heroId}));
    EXPECT_EQ(block.groups[3], (std::vector<WORD>{heroId}));
    EXPECT_FALSE(block.fogRuns.empty());
    EXPECT_EQ(block.projectiles, saved.projectiles);
    EXPECT_EQ(block.freeIndex, missileKey + 1);
    window->SaveSlot.fileName = "slot1.sav";
    EXPECT_EQ(window->IsSavedInBattle(), 1);

    // The game goes on and the interface changes.
    Step(48);
    EXPECT_NE(Host().ScenarioImage(), savedGame);
    hero->SetSelected(0);
    hero->groupNumber = -1;
    testView().SetOrigin(8, 8);
    window->SetGameSpeed(2);

    // Loading from the menu's command: the battle ends, a new host reads the game, and the
    // battle is entered again as the save left it.
    Load("slot1.sav");
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(SessionMode, SessionSinglePlayer);
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    ASSERT_NE(WorldHost, nullptr);
    EXPECT_EQ(WorldHost->LoadedGame, 1);
    // The battle's start gives the loaded game one sub-step.
    EXPECT_EQ(Host().GetWorld().subStepCounter, savedSubSteps + 1);
    ASSERT_NE(testView().TerrainMap(), nullptr);
    EXPECT_EQ(testView().mapWidth, 64);
    ASSERT_NE(testView().HeroUnit(), nullptr);
    EXPECT_EQ(testView().HeroUnit()->id, heroId);
    EXPECT_EQ(testView().sent.back(), "autocast 1");
    EXPECT_NE(std::find(testView().sent.begin(), testView().sent.end(), "event4 1"),
              testView().sent.end())
        << "the host is told the battle comes from a load";
    EXPECT_EQ(window->Hero.name, "Bob");
    EXPECT_EQ(window->GameSpeed, 6);
    CBattleState loaded;
    testView().FillBattleState(loaded);
    EXPECT_EQ(loaded.selection, (std::vector<WORD>{heroId}));
    EXPECT_EQ(loaded.groups, saved.groups);
    EXPECT_EQ(testView().originX, originX);
    EXPECT_EQ(testView().originY, originY);
    EXPECT_EQ(loaded.fogFirstState, saved.fogFirstState);
    EXPECT_EQ(loaded.fogRuns, saved.fogRuns);
    EXPECT_EQ(loaded.freeIndex, missileKey + 1);
    const CProjectileState* before = Missile(saved, missileKey);
    const CProjectileState* after = Missile(loaded, missileKey);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(*after, *before);
    EXPECT_EQ(AsProjectile(testView().ProjectileAt(missileKey))->Tick(), 1) << "it flies on";
    EXPECT_TRUE(TakeCommands().empty()) << "a loaded battle is not saved again at its start";

    // The loaded game runs on.
    Step(16);
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_NE(testView().HeroUnit(), nullptr);
}

// A save made between battles: the host holds no mission, the block says so, and a load
// puts the interface back and goes to the town.
TEST_F(SavedGame, ASaveBetweenBattlesLoadsIntoTheTown) {
    StartBattle();
    TakeCommands();
    window->SetGameSpeed(5);
    window->LeaveBattle();
    WorldHost->PrepareLocalGame();
    testView().HandleServerMessages(0);
    window->ScreenFlags = 0;
    Save("In town", "town.sav");
    EXPECT_TRUE(shown.empty()) << shown.front();
    std::string description;
    const CBattleState block = Block("town.sav", &description);
    EXPECT_EQ(block.inBattle, 0);
    EXPECT_TRUE(block.projectiles.empty());
    EXPECT_TRUE(block.fogRuns.empty());

    window->SetGameSpeed(3);
    Load("town.sav");
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(window->ScreenFlags & ScreenBattle, 0);
    ASSERT_NE(WorldHost, nullptr);
    EXPECT_EQ(WorldHost->LoadedGame, 1);
    EXPECT_FALSE(Host().IsMissionRunning());
    EXPECT_EQ(window->Hero.name, "Bob");
    EXPECT_EQ(window->GameSpeed, 5);
    EXPECT_EQ(TakeCommands(), (std::vector<UINT>{CommandTown}));
}

// A file that is no save, and a save whose block was cut off: the player is told and gets the
// menu back, and no game runs.
TEST_F(SavedGame, ADamagedSaveIsReportedAndTheMenuComesBack) {
    StartBattle();
    TakeCommands();
    Save("Whole", "whole.sav");
    ASSERT_TRUE(shown.empty()) << shown.front();
    const std::vector<BYTE> whole = testing_support::ReadAll(m_dir / "whole.sav");
    {
        std::ofstream(m_dir / "noise.sav") << "not a saved game at all";
        // The host's part whole, the block cut in its tree.
        std::ofstream cut(m_dir / "cut.sav", std::ios::binary);
        cut.write(reinterpret_cast<const char*>(whole.data()),
                  static_cast<std::streamsize>(whole.size() - 40));
    }
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"noise.sav", "The saved game could not be loaded."},
        {"cut.sav", "The saved game is damaged: "},
        {"missing.sav", "The saved game could not be loaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        shown.clear();
        Load(c.file);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind(c.text, 0), 0u) << shown[0];
        EXPECT_EQ(window->ScreenFlags & ScreenBattle, 0);
        EXPECT_EQ(TakeCommands(), (std::vector<UINT>{CommandMainMenu}));
    }
}
