// Games one after another in one run of the game, as a player starts them from the main menu:
// the game's own window on SDL's X11 driver under a virtual X display, played with the X
// server's mouse and keyboard (XTest), on the sample data.
//
// A single-player battle (the single-player button, Enter on the hero selection and on the
// creation), ended from Escape's game menu and its exit menu back to the main menu; then a
// host-and-play game (the network button, the hero list, TCP/IP on the local network, the
// address, Host in the join dialog, the glade in the lobby and OK), whose battle shows the
// player's hero. And the other way round: the host-and-play battle first, then the
// single-player one. The game's folder is the player's own copy, which the saves go to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "frontend/menudialog.h"
#include "frontend/savedgames.h"
#include "platform/diskpath.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"
#include "tests/shell/networkgamefixture.h"
#include "tests/support/scripteddecoder.h"

namespace {

using namespace netgame_support;

class SessionSwitch : public NetworkGameTest {
protected:
    void TearDown() override {
        NetworkGameTest::TearDown();
        if (!m_cwd.empty())
            platform::SetCurrentDirectoryPath(m_cwd);
    }

    // The player's own copy of the game's folder (links to the build's files, with Bob's
    // finished hero and no saves) as the current folder, where the game writes; the game
    // started at the main menu.
    void StartInThePlayersFolder() {
        m_port = FreeLoopbackUdpPort();
        ASSERT_NE(m_port, 0u) << "no free UDP port on 127.0.0.1";
        ASSERT_NO_FATAL_FAILURE(SetTheNetworkSettings(m_port));
        const std::filesystem::path folder = m_dir / "player";
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator(testing_support::GameDir())) {
            const std::string name = entry.path().filename().string();
            const std::string extension = entry.path().extension().string();
            if (!IsSaveFileName(name) && extension != ".new" && extension != ".own" &&
                extension != ".chr" && name != "famehall.dat")
                std::filesystem::create_symlink(entry.path(), folder / name);
        }
        CHeroFile hero;
        SetFieldText(hero.name, "Bob");
        hero.recordFlags = HeroRecordShort | HeroRecordCompleted;
        hero.body = hero.reaction = hero.mind = hero.spirit = 25;
        hero.skill = 1;
        hero.face = 1;
        const std::vector<BYTE> bytes = HeroFileBytes(hero);
        testing_support::TempDir::WriteTo((folder / CHeroList::GetFileName(0)).string(),
                                          std::string(bytes.begin(), bytes.end()));
        m_cwd = platform::GetCurrentDirectoryPath();
        ASSERT_NO_FATAL_FAILURE(StartIn(folder.string()));
        // The program made its installation folder the current one.
        ASSERT_TRUE(platform::SetCurrentDirectoryPath(folder.string()));
        AddSearchPath(folder.c_str());
        // A message run modally (a failure said to the player) is noted and answered, so that
        // the road goes on to fail where it fails.
        Window().SetInputPump([this, pump = Window().InputPump()] {
            if (pump)
                pump();
            auto* box = Top<CMessageDialog>();
            if (box && box->IsActive()) {
                m_messages += " \"" + box->Text() + "\"";
                box->HandleMessage(CMD_OK, 0, 0);
            }
        });
    }

    template <class T>
    bool TopIs() {
        const T* top = Top<T>();
        return top && top->IsActive();
    }
    // A key through the X server, then passes until what it did has come.
    ::testing::AssertionResult KeyUntil(const char* key, const std::function<bool()>& done) {
        if (!m_pointer->Key(key))
            return ::testing::AssertionFailure() << "the key " << key << " was not sent";
        if (!PassesUntil(done))
            return ::testing::AssertionFailure() << "nothing came of the key " << key
                                                 << "; on top: " << TopName();
        return ::testing::AssertionSuccess();
    }

    // From the main menu into the campaign's first battle: the single-player button, Enter
    // on the hero selection and on the creation.
    void ToTheSinglePlayerBattle() {
        const POINT single = MenuButtonPoint(0);
        ASSERT_GE(single.x, 0) << "the main menu is not there";
        ASSERT_TRUE(Click(single));
        ASSERT_TRUE(PassesUntil([&] { return (Window().ScreenFlags & ScreenHeroSelect) != 0; }))
            << "the hero selection did not open";
        EXPECT_EQ(SessionMode, SessionSinglePlayer);
        ASSERT_TRUE(KeyUntil("Return", [&] { return (Window().ScreenFlags & ScreenHeroCreate); }));
        ASSERT_TRUE(KeyUntil("Return", [&] { return InTheBattle(); }))
            << "the single-player battle did not start with the hero; the game said" << m_messages;
        EXPECT_EQ(SessionMode, SessionSinglePlayer);
        // The battle's automatic save went to the player's folder.
        EXPECT_TRUE(PassesUntil(
            [&] { return std::filesystem::exists(std::filesystem::path(m_dir / "player") / AutoSaveName); }));
    }

    // From the main menu into the glade's host-and-play battle, by the network set-up and the
    // lobby.
    void ToTheHostAndPlayBattle() {
        ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog("Bob"));
        ASSERT_TRUE(ClickOn(Top<CJoinGameDialog>()->FindChild(CJoinGameDialog::HostId)));
        ASSERT_TRUE(PassesUntil([&] { return Lobby() && !Lobby()->Maps().empty(); }))
            << "the lobby did not open";
        EXPECT_EQ(SessionMode, SessionHostAndPlay);
        CMapSelectDialog* lobby = Lobby();
        const auto glade = std::find_if(lobby->Maps().begin(), lobby->Maps().end(),
                                        [](const MapInfo& m) { return m.fileName == "glade.tvm"; });
        ASSERT_NE(glade, lobby->Maps().end());
        const LONG row = static_cast<LONG>(glade - lobby->Maps().begin());
        CMapListBox* list = lobby->MapList();
        const CRect rows = list->ScreenRect();
        ASSERT_TRUE(Click(
            {rows.left + 60, rows.top + 2 + row * list->LineHeight() + list->LineHeight() / 2}));
        ASSERT_EQ(lobby->CurrentRow(), row);
        ASSERT_TRUE(ClickOn(lobby->FindChild(CMapSelectDialog::OkId)));
        ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); }))
            << "the host-and-play battle did not start with the hero; the game said" << m_messages;
        EXPECT_EQ(Window().MapFileName, "glade.tvm");
    }

    // Escape's game menu, its Exit, the exit menu's End the game: the main menu.
    void BackToTheMainMenu() {
        ASSERT_TRUE(KeyUntil("Escape", [&] { return TopIs<CGameMenuDialog>(); }))
            << "no game menu";
        ASSERT_TRUE(ClickOn(Top<CGameMenuDialog>()->FindChild(CGameMenuDialog::ExitId)));
        ASSERT_TRUE(PassesUntil([&] { return TopIs<CExitMenuDialog>(); })) << "no exit menu";
        ASSERT_TRUE(ClickOn(Top<CExitMenuDialog>()->FindChild(CExitMenuDialog::EndGameId)));
        ASSERT_TRUE(PassesUntil([&] { return (Window().ScreenFlags & ScreenMainMenu) != 0; }))
            << "the main menu did not come back; on top: " << TopName();
        EXPECT_EQ(WorldHost, nullptr) << "the main menu kept the world host";
    }

    std::string m_cwd;
    std::string m_messages;
};

TEST_F(SessionSwitch, AHostAndPlayBattleAfterASinglePlayerOneShowsTheHero) {
    // Every movie a frame long, the cut-scenes of the single-player road too.
    testing_support::ScriptedMovies movies;
    movies.fallback.frames = 1;
    ASSERT_NO_FATAL_FAILURE(StartInThePlayersFolder());
    ASSERT_NO_FATAL_FAILURE(ToTheSinglePlayerBattle());
    ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(ToTheHostAndPlayBattle());
    EXPECT_EQ(m_messages, "");
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

TEST_F(SessionSwitch, ASinglePlayerBattleAfterAHostAndPlayOneShowsTheHero) {
    testing_support::ScriptedMovies movies;
    movies.fallback.frames = 1;
    ASSERT_NO_FATAL_FAILURE(StartInThePlayersFolder());
    ASSERT_NO_FATAL_FAILURE(ToTheHostAndPlayBattle());
    ASSERT_NO_FATAL_FAILURE(BackToTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(ToTheSinglePlayerBattle());
    EXPECT_EQ(m_messages, "");
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
