// A network game from the menus, end to end, as two players on two machines play it: two
// processes of the game, each with its own window on SDL's X11 driver under a virtual X display of
// its own, each played with its X server's mouse (XTest), on the sample data. Every datagram goes
// over 127.0.0.1.
//
// This process hosts: Bob goes from the main menu's network button through the hero list, the
// protocol dialog (TCP/IP on the local network) and the address dialog to the join dialog, whose
// Host button starts the session and opens the lobby. The other process, a copy of this one made
// before either game started, joins: Ann goes the same way, her join dialog's search finds Bob's
// session and Join joins it. Both lobbies list both players; the host clicks the glade, the
// client's lobby marks the map the host relayed, the host's OK starts the battle in both. Bob
// sends his hero towards Ann's with a click and Ann's view shows the hero at its new cell; then
// Ann sends hers towards Bob's and Bob's view shows it there.
//
// The processes tell each other what they did and what they see in lines over two pipes; each
// keeps its game running while it waits for the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/networkgamefixture.h"

namespace {

using namespace netgame_support;

class NetworkGame : public NetworkGameTest {
protected:
    static bool BothPlayers(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names == std::vector<std::string>{"Ann", "Bob"};
    }

    // Ann's part: joins the session that Bob hosts, meets him in the lobby, follows his choice
    // of map into the battle, watches his hero move and moves her own.
    void PlayTheClient(const std::string& folder) {
        ASSERT_NO_FATAL_FAILURE(StartIn(folder));
        ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog("Ann"));
        ASSERT_TRUE(Await("hosting")) << "the host did not start its session";
        // Searches until Bob's session is listed.
        CJoinGameDialog* join = Top<CJoinGameDialog>();
        ASSERT_NE(join, nullptr);
        const auto searchBy = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
        while (join->Sessions()->Rows().empty() && std::chrono::steady_clock::now() < searchBy) {
            ASSERT_TRUE(ClickOn(join->FindChild(CJoinGameDialog::RefreshId)));
            PassesUntil([&] { return !join->IsSearching(); });
        }
        ASSERT_EQ(join->Sessions()->Rows(), std::vector<std::string>{"Bob"});
        EXPECT_EQ(join->Players()->Rows(), std::vector<std::string>{"Bob"});

        // Join; the question whether a hero new to this server goes on is answered with yes.
        std::vector<std::string> questions;
        bool met = false;
        AnswerYes(
            [&] {
                ASSERT_TRUE(ClickOn(join->JoinButton()));
                met = PassesUntil([&] { return BothPlayers(LobbyPlayers()); });
            },
            &questions);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(met) << "the lobby did not list both players; questions asked: "
                         << questions.size();
        EXPECT_FALSE(Lobby()->IsHost());
        Say("lobby " + Names(LobbyPlayers()));

        // The host's choice of map, relayed, marks the map in this lobby.
        ASSERT_NO_FATAL_FAILURE(FollowTheHostsChoice());

        // The host's OK: this lobby ends by itself and the battle starts.
        ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); })) << "the battle did not start";
        EXPECT_EQ(Window().MapSelectDialog, nullptr);
        Say("battle " + std::to_string(View()->HeroUnit()->id));

        // Bob's hero, moved by Bob, stands at its new cell in this view.
        const std::optional<std::string> moved = Await("moved");
        ASSERT_TRUE(moved) << "the host's hero did not move";
        std::istringstream words(*moved);
        int id = 0;
        POINT cell{};
        words >> id >> cell.x >> cell.y;
        ASSERT_TRUE(PassesUntil([&] { return ShowsAt(static_cast<WORD>(id), cell); }))
            << "this view does not show the host's hero at " << cell.x << ", " << cell.y;
        Say("seen");

        // Ann's hero walks towards Bob's.
        ASSERT_NO_FATAL_FAILURE(SendTheHero(4, &cell));
        Say("moved " + std::to_string(View()->HeroUnit()->id) + " " +
                   std::to_string(cell.x) + " " + std::to_string(cell.y));
        ASSERT_TRUE(Await("bye"));
    }

};

TEST_F(NetworkGame, TwoMachinesMeetInTheLobbyAndSeeEachOthersHeroMove) {
    // The session port, one nobody holds.
    m_port = FreeLoopbackUdpPort();
    ASSERT_NE(m_port, 0u) << "no free UDP port on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(SetTheNetworkSettings(m_port));
    const std::string bob = PlayerFolder("Bob");
    const std::string ann = PlayerFolder("Ann");
    const size_t client = Spawn("Ann", [&] { PlayTheClient(ann); });
    ASSERT_FALSE(HasFailure());

    // Bob hosts from the join dialog; the lobby lists the sample maps.
    ASSERT_NO_FATAL_FAILURE(StartIn(bob));
    ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog("Bob"));
    ASSERT_TRUE(ClickOn(Top<CJoinGameDialog>()->FindChild(CJoinGameDialog::HostId)));
    ASSERT_TRUE(PassesUntil([&] { return Lobby() && Lobby()->Maps().size() == 2; }))
        << "the lobby did not open with the sample maps";
    EXPECT_EQ(SessionMode, SessionHostAndPlay);
    EXPECT_TRUE(Lobby()->IsHost());
    Say("hosting");

    // Ann joins: both lobbies list both players.
    const std::optional<std::string> theirs = Await("lobby");
    ASSERT_TRUE(theirs) << "the client did not reach the lobby";
    EXPECT_EQ(*theirs, "Ann,Bob") << "the client's lobby lists " << *theirs;
    ASSERT_TRUE(PassesUntil([&] { return BothPlayers(LobbyPlayers()); }))
        << "the host's lobby did not list both players";

    // The glade clicked: its mark goes to the client's lobby too; then OK.
    CMapSelectDialog* lobby = Lobby();
    std::string title;
    ASSERT_NO_FATAL_FAILURE(ChooseTheMap("glade.tvm", &title));
    Say("chose " + title);
    ASSERT_TRUE(Await("follows")) << "the client's lobby did not follow the host's choice";
    ASSERT_TRUE(ClickOn(lobby->FindChild(CMapSelectDialog::OkId)));
    ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); })) << "the battle did not start";
    EXPECT_EQ(Window().MapFileName, "glade.tvm");
    const std::optional<std::string> theirHero = Await("battle");
    ASSERT_TRUE(theirHero) << "the client did not reach the battle";

    // Bob's hero walks towards Ann's; the client's view shows it there.
    POINT cell{};
    ASSERT_NO_FATAL_FAILURE(SendTheHero(4, &cell));
    Say("moved " + std::to_string(View()->HeroUnit()->id) + " " + std::to_string(cell.x) +
               " " + std::to_string(cell.y));
    ASSERT_TRUE(Await("seen")) << "the client's view did not show the host's hero move";

    // Ann's hero walks towards Bob's; this view shows it there.
    const std::optional<std::string> moved = Await("moved");
    ASSERT_TRUE(moved) << "the client's hero did not move";
    std::istringstream words(*moved);
    int id = 0;
    words >> id >> cell.x >> cell.y;
    EXPECT_EQ(std::to_string(id), *theirHero);
    EXPECT_TRUE(PassesUntil([&] { return ShowsAt(static_cast<WORD>(id), cell); }))
        << "this view does not show the client's hero at " << cell.x << ", " << cell.y;

    // The client closes its game and ends well.
    Say("bye");
    EXPECT_TRUE(EndedWell(client)) << "the client failed";
    EXPECT_FALSE(m_otherFailed);
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
