// A network game of three machines from the menus, played to its end: three processes of the
// game, each with its own window under a virtual X display of its own, each played with its X
// server's mouse and keyboard (XTest) on the sample data, every datagram over 127.0.0.1.
//
// Bob hosts from the join dialog; Ann and Cal join from theirs. The lobby lists the three, Bob's
// choice of the glade is marked in the joiners' lobbies and his OK starts the battle in all three.
// Cal leaves the running battle (Escape, the game menu's exit, the exit menu's end of the game)
// and is back at the main menu; the others' views lose his hero. He goes the whole way from the
// main menu to the join dialog again, joins the running game and is back in the battle with his
// hero. Ann closes her game's window, starts the game again and comes back the same way. Then
// the three heroes go for the wolves by the pond; when the last wolf falls the
// mission is won, and every window shows the notice of the won mission.
//
// The dedicated server started from the main menu: two players meet and chat in its lobby, two
// join its running battle. Over TCP/IP, on an internet server joined by server-list files, one
// player leaves by the exit menu and another's game closes; each comes back to its own hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontend/menudialog.h"
#include "frontend/serverconsole.h"
#include "host/passwords/passwordfile.h"
#include "host/shellhost.h"
#include "net/lldriver.h"
#include "shell/worldhost.h"
#include "tests/shell/networkgamefixture.h"
#include "tests/support/goldenpicture.h"
#include "world/lists/itemlist.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

using namespace netgame_support;

// Where the wolves keep their den on the glade: the heroes walk there until they see one.
constexpr POINT kDen = {19, 13};
// Where a hero waits out of the wolves' reach: the east start lies within the square they hold,
// and a hero left there alone fights both while the others come and go.
constexpr POINT kWaitingPlace = {11, 16};
// Where the heroes look when no wolf is in sight at the den: a hurt wolf may have run.
constexpr POINT kLookouts[] = {{12, 11}, {21, 10}, {21, 21}, {12, 21}};
// How long the fight for the glade may take in real time.
constexpr int kFightSeconds = 240;
// The main menu's dedicated-server button.
constexpr int kDedicatedServerButton = 5;

class NetworkParty : public NetworkGameTest {
protected:
    void TearDown() override {
        NetworkGameTest::TearDown();
        if (!m_cwd.empty())
            std::filesystem::current_path(m_cwd);
    }

    // The names of the human players this view knows.
    std::vector<std::string> ViewPlayers() {
        std::vector<std::string> names;
        for (int i = 0; View() && i < View()->PlayerCount(); ++i) {
            const CPlayer* p = View()->PlayerAt(i);
            if (p && !(p->flags & PlayerFlagComputer) && View()->PlayerName(i))
                names.emplace_back(View()->PlayerName(i));
        }
        return names;
    }

    // A player of the internet server: the game started with a server-list file, the hero
    // list of its folder, its OK, yes to the question whether a hero new to this server goes
    // on, and the battle; then it waits until it knows every player.
    void PlayByServerList(const std::string& login, const std::string& folder,
                          const std::string& everybody) {
        m_machine = login;
        const std::optional<std::string> port = AwaitBeforeTheGame("port");
        ASSERT_TRUE(port) << "the server did not start";
        ASSERT_NO_FATAL_FAILURE(IntoTheServersBattle(login, folder, *port));
        EXPECT_TRUE(PassesUntil([&] { return KnownOf(everybody) == everybody; }))
            << login << " knows " << Names(ViewPlayers());
        Picture("battle");
        Say("battle " + KnownOf(everybody));
        ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
    }

    // The road of a player of the internet server into its battle: the game started with a
    // server-list file of the login, the hero list of its folder, its OK, yes to the question
    // whether a hero new to this server goes on, and the battle under the login's name.
    void IntoTheServersBattle(const std::string& login, const std::string& folder,
                              const std::string& port,
                              const std::function<void()>& atTheHeroList = {}) {
        const std::string list = folder + "/servers.tvs";
        testing_support::TempDir::WriteTo(list, login + "\npw-" + login + "\n127.0.0.1\n");
        ASSERT_NO_FATAL_FAILURE(StartTheGame(std::string(kCommandLine) + " -tvsfile", list));
        char start[1024] = {};
        GetStartDirectory(start, static_cast<int>(sizeof start) - 1);
        m_start = start;
        SetStartDirectory(folder.c_str());
        // The server's game port is one the system gave it.
        CTcpSettings tcp = Window().Transport().TcpSettings();
        tcp.gamePort = static_cast<WORD>(std::stoi(port));
        Window().Transport().SetTcpSettings(tcp);
        if (atTheHeroList) {
            ASSERT_TRUE(PassesUntil([&] {
                return Top<CMessageDialog>() || (Window().ScreenFlags & ScreenHeroList) != 0;
            })) << "the hero list did not open; on top: "
                << TopName();
            ASSERT_NO_FATAL_FAILURE(atTheHeroList());
        }
        ASSERT_NO_FATAL_FAILURE(JoinFromTheHeroList(login));
    }

    // From the server's hero list: its OK, yes to the question whether a hero new to this
    // server goes on, and the battle under the login's name.
    void JoinFromTheHeroList(const std::string& login) {
        const CMessageDialog* box = nullptr;
        ASSERT_TRUE(PassesUntil([&] {
            box = Top<CMessageDialog>();
            return box || (Window().ScreenFlags & ScreenHeroList) != 0;
        })) << "the hero list did not open; on top: "
            << TopName();
        ASSERT_EQ(box, nullptr) << "the game said: " << box->Text();
        ASSERT_NO_FATAL_FAILURE(FocusTheWindow());
        auto* heroes = dynamic_cast<CHeroListScreen*>(Window().HeroListScreen);
        ASSERT_NE(heroes, nullptr);
        ASSERT_EQ(TheHeroList().names.front(), login);
        AnswerYes([&] {
            ASSERT_TRUE(Click(Middle(heroes->Buttons()->ButtonRect(0))));
            ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); }))
                << "the battle did not start; on top: " << TopName();
        });
        ASSERT_FALSE(HasFatalFailure());
        const int own = View()->OwnPlayerIndex();
        EXPECT_STREQ(View()->PlayerName(own), login.c_str());
    }

    // The players of the names this view was told of (the map's sides aside).
    std::string KnownOf(const std::string& names) {
        std::vector<std::string> known;
        for (const std::string& name : ViewPlayers())
            if (("," + names + ",").find("," + name + ",") != std::string::npos)
                known.push_back(name);
        return Names(known);
    }

    // A player of the dedicated server: from the main menu to the join dialog, then, once the
    // operator has started the battle, the join into it; it waits until it knows every player.
    void PlayByJoinDialog(const std::string& name, const std::string& folder,
                          const std::string& session, const std::string& everybody) {
        m_machine = name;
        ASSERT_NO_FATAL_FAILURE(StartIn(folder));
        ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog(name));
        ASSERT_TRUE(Await("serving", 0, 3 * kStepSeconds)) << "the server did not start";
        ASSERT_NO_FATAL_FAILURE(JoinTheSession(session, [&] { return InTheBattle(); }));
        EXPECT_TRUE(PassesUntil([&] { return KnownOf(everybody) == everybody; }))
            << name << " knows " << Names(ViewPlayers());
        Picture("battle");
        Say("battle " + KnownOf(everybody));
        ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
    }

    // A player of the dedicated server who joins while it waits in its lobby: from the main menu
    // to the join dialog and into the lobby, which lists the players who met there; each of the
    // two maps the operator chooses is marked, the line the speaker types and the operator's
    // answer show in the lobby's chat; the operator's OK takes the player into the battle, where it waits until
    // it knows every player.
    void MeetInTheServersLobby(const std::string& name, const std::string& folder,
                               const std::string& session, const std::string& met, bool speaks,
                               const std::string& everybody) {
        m_machine = name;
        ASSERT_NO_FATAL_FAILURE(StartIn(folder));
        ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog(name));
        ASSERT_TRUE(Await("waiting", 0, 3 * kStepSeconds)) << "the server did not start";
        ASSERT_NO_FATAL_FAILURE(JoinTheSession(session, [&] { return Lobby() != nullptr; }));
        EXPECT_TRUE(PassesUntil([&] { return Names(LobbyPlayers()) == met; }))
            << name << "'s lobby lists " << Names(LobbyPlayers());
        Say("lobby " + Names(LobbyPlayers()));
        ASSERT_NO_FATAL_FAILURE(FollowTheHostsChoice());
        ASSERT_NO_FATAL_FAILURE(FollowTheHostsChoice());
        if (speaks) {
            ASSERT_TRUE(ClickOn(Lobby()->FindChild(CMapSelectDialog::ChatInputId)));
            ASSERT_TRUE(m_pointer->Type("shall we"));
            ASSERT_TRUE(m_pointer->Key("Return"));
        }
        EXPECT_TRUE(PassesUntil([&] { return LobbyShows("shall we") && LobbyShows("welcome"); }))
            << name << "'s lobby shows the player's line: " << LobbyShows("shall we")
            << ", the operator's: " << LobbyShows("welcome");
        Picture("lobby");
        Say("heard");
        ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); }, 3 * kStepSeconds))
            << "the battle did not start; on top: " << TopName();
        EXPECT_TRUE(PassesUntil([&] { return KnownOf(everybody) == everybody; }))
            << name << " knows " << Names(ViewPlayers());
        Picture("battle");
        Say("battle " + KnownOf(everybody));
        ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
    }
    // Whether the lobby's chat list shows a line holding the text.
    bool LobbyShows(const std::string& text) {
        if (!Lobby())
            return false;
        const std::vector<std::string>& rows = Lobby()->ChatList()->Rows();
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(text) != std::string::npos;
        });
    }

    // A server's game: each player says, within the seconds, that it reached the battle knowing
    // everybody; the server console's table lists them all; then each is told bye and ends well.
    void EveryoneInTheBattle(const std::vector<size_t>& players, const std::string& everybody,
                             int seconds) {
        for (const size_t peer : players) {
            const std::optional<std::string> seen = Await("battle", peer, seconds);
            ASSERT_TRUE(seen) << "player " << peer << " did not reach the battle; the console: "
                              << ConsoleLines();
            EXPECT_EQ(*seen, everybody) << "player " << peer;
        }
        std::vector<std::string> shown;
        for (const CConsoleClient& row : WorldHost->ConsoleClients(CServerConsolePanel::TableRows))
            shown.push_back(row.name);
        EXPECT_EQ(Names(shown), everybody) << "the console's table";
        Picture("console");
        SayToAll("bye");
        for (const size_t peer : players)
            EXPECT_TRUE(EndedWell(peer));
        EXPECT_FALSE(m_otherFailed);
    }
    static double Seconds(std::chrono::steady_clock::time_point from,
                          std::chrono::steady_clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    }

    // The living units this player's view shows on a side hostile to it.
    std::set<WORD> LiveEnemies() { return battle_screen::LiveEnemies(*View()); }

    bool MissionWonShown() { return Window().ServerMenuDialog != nullptr; }

    // Escape, the game menu's exit, the exit menu's end of the game: the main menu, or for a
    // game started by a server-list file, which goes from the main menu to its server again,
    // the hero list.
    void EndTheGameByTheExitMenu(bool byServerList = false) {
        ASSERT_TRUE(m_pointer->Key("Escape"));
        ASSERT_TRUE(PassesUntil([&] { return Top<CGameMenuDialog>() != nullptr; }))
            << "the game menu did not open; on top: " << TopName();
        ASSERT_TRUE(ClickOn(Top<CGameMenuDialog>()->FindChild(CGameMenuDialog::ExitId)));
        ASSERT_TRUE(PassesUntil([&] { return Top<CExitMenuDialog>() != nullptr; }))
            << "the exit menu did not open; on top: " << TopName();
        if (byServerList) {
            // A box the game shows on the way is answered, and said.
            m_answered.clear();
            AnswerYes([&] {
                ASSERT_TRUE(
                    ClickOn(Top<CExitMenuDialog>()->FindChild(CExitMenuDialog::EndGameId)));
                ASSERT_TRUE(PassesUntil([&] {
                    return !InTheBattle() && (Window().ScreenFlags & ScreenHeroList) != 0;
                })) << "the hero list did not come back; on top: "
                    << TopName();
            }, &m_answered);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(m_answered.empty()) << "the game said: " << m_answered.front();
        } else {
            ASSERT_TRUE(ClickOn(Top<CExitMenuDialog>()->FindChild(CExitMenuDialog::EndGameId)));
            ASSERT_TRUE(PassesUntil([&] { return MenuButtonPoint(kNetworkButton).x >= 0; }))
                << "the main menu did not come back; on top: " << TopName();
        }
    }

    // The own hero, when it stands in the wolves' square, walks out of it to the waiting place
    // (clicked again while it has not got under way, until it is out or the seconds are up).
    // The heroes already in the battle may finish the wolves meanwhile: once the notice of the
    // won mission shows there is nothing to walk from, and no click answers the notice.
    void WaitOutOfTheWolvesReach() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
        auto outside = [&] {
            const CGameObject* hero = View()->HeroUnit();
            return !hero || (hero->posX >> 8) < 14;
        };
        const auto won = [&] { return MissionWonShown(); };
        while (!outside() && !won() && std::chrono::steady_clock::now() < end && !m_quit) {
            const CGameObject* hero = View()->HeroUnit();
            if (View()->FirstSelected() != hero) {
                const POINT at = ScreenPointOf(hero->id);
                if (at.x >= 0) {
                    ASSERT_TRUE(Click(at, won));
                }
                PassesUntil([&] { return View()->FirstSelected() == View()->HeroUnit(); }, 2);
                continue;
            }
            const POINT to = ScreenPointOf(kWaitingPlace);
            ASSERT_GE(to.x, 0) << "the waiting place is not on the screen";
            ASSERT_TRUE(Click(to, won));
            PassesUntil(outside, 5);
        }
    }

    // The own hero and the living and fallen units the view shows on a side hostile to it,
    // with where they stand and their hit points.
    std::string WhereTheyStand() {
        std::string seen;
        const CGameObject* hero = View() ? View()->HeroUnit() : nullptr;
        if (hero)
            seen = "the hero at " + std::to_string(hero->posX >> 8) + "," +
                   std::to_string(hero->posY >> 8) + " with " + std::to_string(hero->hitPoints) +
                   " hit points;";
        std::set<WORD> enemies = View() ? LiveEnemies() : std::set<WORD>{};
        if (View())
            enemies.merge(battle_screen::FallenEnemies(*View()));
        for (const WORD id : enemies)
            if (const CGameObject* o = View()->ObjectAt(id))
                seen += " enemy " + std::to_string(id) + " at " + std::to_string(o->posX >> 8) +
                        "," + std::to_string(o->posY >> 8) + " with " +
                        std::to_string(o->hitPoints);
        // The host's own record of the wolves, where this process hosts.
        if (Player* wild = HostPlayer("Wild")) {
            TokenListIter it;
            for (Unit* u = it.First(wild->units); u; u = it.Next())
                seen += " (host: " + std::to_string(u->Id()) + " at " +
                        std::to_string(u->location.X()) + "," + std::to_string(u->location.Y()) +
                        " with " + std::to_string(u->hitPoints) + ")";
        }
        return seen;
    }

    // Until the mission is won: the own hero selected when it is not, then a click on a wolf
    // the screen shows (attack), or else on the den's cell (walk), a round a second; once at
    // the den with no wolf in sight, on the lookouts in turn.
    void FightForTheGlade() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFightSeconds);
        POINT place = kDen;
        size_t lookout = 0;
        // Where the hero last stood, and since when: a hero that cannot reach its place (a bush
        // or the well holds it) goes on to the next lookout.
        POINT stood{-1, -1};
        auto still = std::chrono::steady_clock::now();
        bool fallen = false;
        while (!MissionWonShown() && std::chrono::steady_clock::now() < end && !m_quit) {
            PassesUntil([&] { return MissionWonShown(); }, 1);
            if (MissionWonShown() || !InTheBattle())
                break;
            // A hero that fell (on a loaded machine the wolves may outfight one) is out of the
            // fight: its player waits for the others to finish the wolves, and the notice of the
            // won mission below says whether they did.
            const CGameObject* hero = View()->HeroUnit();
            if (!hero || hero->hitPoints <= 0) {
                if (!fallen)
                    std::printf("%s: the hero fell; %s\n", m_machine.c_str(),
                                WhereTheyStand().c_str());
                fallen = true;
                continue;
            }
            // The notice of the won mission may come up at any pass, under the pointer too: a
            // click of the fight never answers it.
            const auto won = [&] { return MissionWonShown(); };
            if (View()->FirstSelected() != hero) {
                const POINT at = ScreenPointOf(hero->id);
                if (at.x >= 0) {
                    ASSERT_TRUE(Click(at, won));
                }
                continue;
            }
            // A living wolf first, else a fallen one, which a blow finishes.
            POINT target{-1, -1};
            for (const WORD enemy : LiveEnemies())
                if (target.x < 0)
                    target = ScreenPointOf(enemy);
            for (const WORD enemy : battle_screen::FallenEnemies(*View()))
                if (target.x < 0)
                    target = ScreenPointOf(enemy);
            const POINT at{hero->posX >> 8, hero->posY >> 8};
            if (at.x != stood.x || at.y != stood.y) {
                stood = at;
                still = std::chrono::steady_clock::now();
            }
            if (target.x < 0 || target.x >= View()->ScreenRect().right - 16) {
                if ((std::abs(at.x - place.x) <= 1 && std::abs(at.y - place.y) <= 1) ||
                    std::chrono::steady_clock::now() - still > std::chrono::seconds(5)) {
                    place = kLookouts[lookout++ % std::size(kLookouts)];
                    still = std::chrono::steady_clock::now();
                }
                target = ScreenPointOf(place);
            }
            if (target.x >= 0) {
                ASSERT_TRUE(Click(target, won));
            }
        }
        ASSERT_TRUE(PassesUntil([&] { return MissionWonShown(); }, 5))
            << "the notice of the won mission did not come; on top: " << TopName() << "; "
            << WhereTheyStand() << " (a notice of a won mission shown before: "
            << Window().MissionEndShown << "; the client's error: " << ClientErrorCode << ")";
    }

    // From the join dialog: searches until the host's session is listed, joins it and answers
    // yes when asked whether a hero new to this server goes on; until arrived.
    void JoinTheSession(const std::string& host, const std::function<bool()>& arrived) {
        CJoinGameDialog* join = Top<CJoinGameDialog>();
        ASSERT_NE(join, nullptr);
        const auto searchBy = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
        while (join->Sessions()->Rows().empty() && std::chrono::steady_clock::now() < searchBy) {
            ASSERT_TRUE(ClickOn(join->FindChild(CJoinGameDialog::RefreshId)));
            PassesUntil([&] { return !join->IsSearching(); });
        }
        ASSERT_EQ(join->Sessions()->Rows(), std::vector<std::string>{host});
        bool done = false;
        AnswerYes([&] {
            ASSERT_TRUE(ClickOn(join->JoinButton()));
            done = PassesUntil(arrived);
        });
        ASSERT_TRUE(done) << "the join did not arrive; on top: " << TopName();
    }

    // Ann's game started again after she closed it: the road from the main menu into the
    // running battle, then the fight.
    void PlayAgain(const std::string& name, const std::string& folder) {
        m_machine = name + "-again";
        ASSERT_TRUE(AwaitBeforeTheGame("start", 5 * kStepSeconds));
        ASSERT_NO_FATAL_FAILURE(StartIn(folder));
        ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog(name));
        ASSERT_NO_FATAL_FAILURE(JoinTheSession("Bob", [&] { return InTheBattle(); }));
        Picture("back");
        Say("back " + std::to_string(View()->HeroUnit()->id));
        ASSERT_NO_FATAL_FAILURE(WaitOutOfTheWolvesReach());
        ASSERT_TRUE(Await("fight", 0, 3 * kStepSeconds));
        ASSERT_NO_FATAL_FAILURE(FightForTheGlade());
        Picture("won");
        Say("won");
        ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
    }

    // A joiner's part: joins Bob's session, meets the others in the lobby, follows Bob's choice
    // into the battle; Cal leaves and comes back; all fight until the mission is won.
    // The lines of the message log (a server's console log), one a line.
    std::string ConsoleLines() {
        std::string text;
        const CMessageLog& log = Window().BattleView->MessageLog;
        for (size_t i = 0; i < log.Count(); ++i)
            text += "\n  " + log.Line(i);
        return text;
    }

    // With TARVEL_NETPLAY_PICTURES naming a folder, a picture of what this window shows goes
    // there as <game>-<machine>-<n>-<name>.png, for a person to look at after a run.
    void Picture(const std::string& name) {
        const char* folder = std::getenv("TARVEL_NETPLAY_PICTURES");
        if (!folder || !*folder || !m_app)
            return;
        Pass();
        char file[256];
        std::snprintf(file, sizeof file, "%s-%s-%02d-%s.png", m_game.c_str(), m_machine.c_str(),
                      ++m_pictures, name.c_str());
        std::string error;
        if (!testing_support::WritePng((std::filesystem::path(folder) / file).string(),
                                       testing_support::CaptureBackBuffer(
                                           RECT{0, 0, ScreenWidth, ScreenHeight}),
                                       &error))
            std::fprintf(stderr, "the picture %s was not written: %s\n", file, error.c_str());
    }

    // A player of the internet server who walks its hero a few cells and says which hero it is
    // and where it stands; then it leaves the battle by its exit menu, which takes it back to
    // the server's hero list, and from there comes back into the battle, saying again which
    // hero it has and where it stands; or its game closes.
    void PlayAndLeaveTheServer(const std::string& login, const std::string& folder,
                               bool byTheExitMenu) {
        m_machine = login;
        const std::optional<std::string> port = AwaitBeforeTheGame("port");
        ASSERT_TRUE(port) << "the server did not start";
        ASSERT_NO_FATAL_FAILURE(IntoTheServersBattle(login, folder, *port));
        POINT cell{};
        ASSERT_NO_FATAL_FAILURE(SendTheHero(3, &cell));
        Picture("battle");
        Say("battle " + OwnHero());
        if (byTheExitMenu) {
            ASSERT_TRUE(Await("leave", 0, 3 * kStepSeconds));
            ASSERT_NO_FATAL_FAILURE(EndTheGameByTheExitMenu(true));
            Picture("left");
            Say("left");
            ASSERT_TRUE(Await("return", 0, 3 * kStepSeconds));
            ASSERT_NO_FATAL_FAILURE(JoinFromTheHeroList(login));
            Picture("back");
            Say("back " + OwnHero());
            ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
        } else {
            // The game's window closes: this program ends.
            ASSERT_TRUE(Await("close", 0, 3 * kStepSeconds));
            Say("closing");
        }
    }

    // The same player's game started again with its server-list file; from the server's hero
    // list (it says when it is there and waits for the word) into the running battle, where
    // it says which hero it has and where it stands.
    void ComeBackToTheServer(const std::string& login, const std::string& folder) {
        m_machine = login + "-again";
        const std::optional<std::string> port = AwaitBeforeTheGame("port");
        ASSERT_TRUE(port) << "the server did not start";
        ASSERT_TRUE(AwaitBeforeTheGame("start", 5 * kStepSeconds));
        ASSERT_NO_FATAL_FAILURE(IntoTheServersBattle(login, folder, *port, [&] {
            Say("ready");
            ASSERT_TRUE(Await("return", 0, 3 * kStepSeconds));
        }));
        Picture("back");
        Say("back " + OwnHero());
        ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
    }

    // This view's own hero: its id and the cell it stands on.
    std::string OwnHero() {
        const CGameObject* hero = View()->HeroUnit();
        return std::to_string(hero->id) + " at " + std::to_string(hero->posX >> 8) + "," +
               std::to_string(hero->posY >> 8);
    }

    // The host's player of the name, when this process hosts it.
    static Player* HostPlayer(const std::string& name) {
        auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
        return host ? host->Server().GetWorld().Players().FindByName(name) : nullptr;
    }
    // The host's record of the player's hero as OwnHero says it, with its level, hit points at
    // most, bag and items worn, and the player's money; empty without player or hero.
    static std::string HostHero(const std::string& name) {
        const Player* p = HostPlayer(name);
        Unit* hero = p ? p->hero.Get() : nullptr;
        if (!hero)
            return "";
        return std::to_string(hero->Id()) + " at " + std::to_string(hero->location.X()) + "," +
               std::to_string(hero->location.Y()) + " level " + std::to_string(hero->level) +
               " most " + std::to_string(hero->maxHitPoints) + " bag " +
               std::to_string(hero->Bag().Count()) + " weapon " + (hero->weapon ? "1" : "0") +
               " money " + std::to_string(p->money);
    }

    // The internet server on the glade as its operator starts it, from its game folder (the
    // sample game's files and a password file of the logins, each with the password "pw-"
    // and the login), listening on ports the system gives it; every other process is told
    // the game port.
    void StartTheInternetServer(const std::vector<std::string>& logins,
                                const std::string& map = "glade.tvm") {
        const std::string server = m_dir.MakeDir("server-game");
        for (const auto& entry : std::filesystem::directory_iterator(testing_support::GameDir()))
            std::filesystem::create_symlink(
                entry.path(), std::filesystem::path(server) / entry.path().filename());
        for (const std::string& login : logins) {
            std::string error;
            ASSERT_TRUE(SetPasswordRecord(server + "/passbase.txt", login, "pw-" + login,
                                          kMinPasswordCost, &error))
                << error;
        }
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
        SetText(key, "INSTALLDIR", server);
        RegCloseKey(key);
        m_cwd = std::filesystem::current_path();
        ASSERT_NO_FATAL_FAILURE(
            StartTheGame(std::string(kCommandLine) + " -internetserver -map\"" + map + "\""));
        CTcpSettings tcp = Window().Transport().TcpSettings();
        tcp.gamePort = 0;
        tcp.pingPort = 0;
        Window().Transport().SetTcpSettings(tcp);
        auto console = [&] {
            return dynamic_cast<CServerConsolePanel*>(Window().ServerConsolePanel);
        };
        ASSERT_TRUE(PassesUntil([&] { return console() && console()->IsActive(); }))
            << "the server console did not come; on top: " << TopName();
        ASSERT_NE(WorldHost, nullptr);
        EXPECT_EQ(Window().MapFileName, map);
        const WORD port = Window().Transport().BoundGamePort();
        ASSERT_NE(port, 0);
        SayToAll("port " + std::to_string(port));
    }

    std::filesystem::path m_cwd;
    // The texts of the boxes AnswerYes answered.
    std::vector<std::string> m_answered;
    std::string m_game = "game";
    std::string m_machine = "host";
    int m_pictures = 0;

    void PlayAJoiner(const std::string& name, const std::string& folder, bool leaves) {
        m_machine = name;
        ASSERT_NO_FATAL_FAILURE(StartIn(folder));
        ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog(name));
        ASSERT_TRUE(Await("hosting")) << "the host did not start its session";
        ASSERT_NO_FATAL_FAILURE(
            JoinTheSession("Bob", [&] { return LobbyPlayers().size() == 3; }));
        EXPECT_FALSE(Lobby()->IsHost());
        Picture("lobby");
        Say("lobby " + Names(LobbyPlayers()));
        ASSERT_NO_FATAL_FAILURE(FollowTheHostsChoice());
        ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); })) << "the battle did not start";
        const WORD hero = View()->HeroUnit()->id;
        Picture("battle");
        Say("battle " + std::to_string(hero));

        if (leaves) {
            ASSERT_TRUE(Await("leave", 0, 3 * kStepSeconds));
            ASSERT_NO_FATAL_FAILURE(EndTheGameByTheExitMenu());
            Picture("left");
            Say("left");

            // Back: the whole road again, into the running battle with the same hero.
            ASSERT_TRUE(Await("return"));
            ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog(name));
            ASSERT_NO_FATAL_FAILURE(JoinTheSession("Bob", [&] { return InTheBattle(); }));
            // A player who left is gone from the game at the next round: the one who comes
            // back is a new player of the same name, its hero made again from its hero file.
            EXPECT_EQ(View()->ObjectAt(hero), nullptr) << "the old hero is still shown";
            Picture("back");
            Say("back " + std::to_string(View()->HeroUnit()->id));
            ASSERT_NO_FATAL_FAILURE(WaitOutOfTheWolvesReach());
        } else {
            // Ann closes her game's window: this program ends.
            ASSERT_TRUE(Await("close", 0, 3 * kStepSeconds));
            Say("closing");
            return;
        }

        ASSERT_TRUE(Await("fight", 0, 3 * kStepSeconds));
        ASSERT_NO_FATAL_FAILURE(FightForTheGlade());
        Picture("won");
        Say("won");
        ASSERT_TRUE(Await("bye", 0, 3 * kStepSeconds));
    }
};

TEST_F(NetworkParty, ThreeMachinesPlayTheGladeToItsEndAndOneLeavesAndComesBack) {
    const auto started = std::chrono::steady_clock::now();
    m_port = FreeLoopbackUdpPort();
    ASSERT_NE(m_port, 0u) << "no free UDP port on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(SetTheNetworkSettings(m_port));
    const std::string bob = PlayerFolder("Bob");
    const std::string ann = PlayerFolder("Ann");
    const std::string cal = PlayerFolder("Cal");
    m_game = "party";
    m_machine = "Bob";
    const size_t annLink = Spawn("Ann", [&] { PlayAJoiner("Ann", ann, false); });
    const size_t calLink = Spawn("Cal", [&] { PlayAJoiner("Cal", cal, true); });
    // Ann's program when she starts it again, on the same machine.
    const size_t annAgainLink = Spawn("Ann-again", [&] { PlayAgain("Ann", ann); });
    ASSERT_FALSE(HasFailure());

    // Bob hosts; both joiners reach the lobby, which lists the three in every window.
    ASSERT_NO_FATAL_FAILURE(StartIn(bob));
    ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog("Bob"));
    ASSERT_TRUE(ClickOn(Top<CJoinGameDialog>()->FindChild(CJoinGameDialog::HostId)));
    ASSERT_TRUE(PassesUntil([&] { return Lobby() && Lobby()->Maps().size() == 2; }))
        << "the lobby did not open with the sample maps";
    SayToAll("hosting");
    for (const size_t peer : {annLink, calLink}) {
        const std::optional<std::string> theirs = Await("lobby", peer);
        ASSERT_TRUE(theirs) << "joiner " << peer << " did not reach the lobby";
        EXPECT_EQ(*theirs, "Ann,Bob,Cal") << "joiner " << peer << "'s lobby lists " << *theirs;
    }
    ASSERT_TRUE(PassesUntil([&] { return Names(LobbyPlayers()) == "Ann,Bob,Cal"; }))
        << "the host's lobby lists " << Names(LobbyPlayers());
    Picture("lobby");
    const auto lobbyAt = std::chrono::steady_clock::now();

    // The glade; its mark in both joiners' lobbies; OK starts the battle in all three.
    CMapSelectDialog* lobby = Lobby();
    std::string title;
    ASSERT_NO_FATAL_FAILURE(ChooseTheMap("glade.tvm", &title));
    SayToAll("chose " + title);
    for (const size_t peer : {annLink, calLink})
        ASSERT_TRUE(Await("follows", peer)) << "joiner " << peer << " did not follow the choice";
    ASSERT_TRUE(ClickOn(lobby->FindChild(CMapSelectDialog::OkId)));
    ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); })) << "the battle did not start";
    std::vector<WORD> heroes;
    for (const size_t peer : {annLink, calLink}) {
        const std::optional<std::string> id = Await("battle", peer);
        ASSERT_TRUE(id) << "joiner " << peer << " did not reach the battle";
        heroes.push_back(static_cast<WORD>(std::stoi(*id)));
    }
    for (const WORD id : heroes)
        EXPECT_TRUE(PassesUntil([&] { return View()->ObjectAt(id) != nullptr; }))
            << "the host's view does not show hero " << id;
    ASSERT_NO_FATAL_FAILURE(WaitOutOfTheWolvesReach());
    const auto battleAt = std::chrono::steady_clock::now();

    // Cal leaves: his hero leaves the host's view with him.
    const WORD calHero = heroes[1];
    Say("leave", calLink);
    ASSERT_TRUE(Await("left", calLink)) << "Cal did not get back to the main menu";
    EXPECT_TRUE(PassesUntil([&] { return View()->ObjectAt(calHero) == nullptr; }))
        << "the host's view still shows the hero of the player who left; the log: "
        << ConsoleLines();
    const auto leftAt = std::chrono::steady_clock::now();

    // He comes back to the same hero, which the host's view shows again.
    Say("return", calLink);
    const std::optional<std::string> back = Await("back", calLink, 2 * kStepSeconds);
    ASSERT_TRUE(back) << "Cal did not come back into the battle";
    const WORD calBack = static_cast<WORD>(std::stoi(*back));
    EXPECT_TRUE(PassesUntil([&] { return View()->ObjectAt(calBack) != nullptr; }))
        << "the host's view does not show the returning hero";
    EXPECT_EQ(View()->ObjectAt(calHero), nullptr);
    const auto backAt = std::chrono::steady_clock::now();


    // Ann closes her game's window: her hero leaves the host's view. She starts the game again
    // and joins again.
    const WORD annHero = heroes[0];
    Say("close", annLink);
    ASSERT_TRUE(Await("closing", annLink));
    EXPECT_TRUE(EndedWell(annLink)) << "Ann's game did not end well";
    EXPECT_TRUE(PassesUntil([&] { return View()->ObjectAt(annHero) == nullptr; }))
        << "the host's view still shows the hero of the player whose game closed";
    Say("start", annAgainLink);
    const std::optional<std::string> annBack = Await("back", annAgainLink, 2 * kStepSeconds);
    ASSERT_TRUE(annBack) << "Ann did not come back into the battle";
    const WORD annAgain = static_cast<WORD>(std::stoi(*annBack));
    EXPECT_TRUE(PassesUntil([&] { return View()->ObjectAt(annAgain) != nullptr; }))
        << "the host's view does not show Ann's hero again";
    const auto againAt = std::chrono::steady_clock::now();

    // The three go for the wolves; the won mission's notice in every window.
    for (const size_t peer : {annAgainLink, calLink})
        Say("fight", peer);
    ASSERT_NO_FATAL_FAILURE(FightForTheGlade());
    Picture("won");
    for (const size_t peer : {annAgainLink, calLink})
        ASSERT_TRUE(Await("won", peer, kFightSeconds)) << "joiner " << peer << " saw no win";
    const auto wonAt = std::chrono::steady_clock::now();
    for (const size_t peer : {annAgainLink, calLink}) {
        Say("bye", peer);
        EXPECT_TRUE(EndedWell(peer));
    }
    EXPECT_FALSE(m_otherFailed);

    std::printf("network party: lobby %.1f s, battle %.1f s, leave %.1f s, return %.1f s, "
                "closed and back %.1f s, fight %.1f s\n",
                Seconds(started, lobbyAt), Seconds(lobbyAt, battleAt), Seconds(battleAt, leftAt),
                Seconds(leftAt, backAt), Seconds(backAt, againAt), Seconds(againAt, wonAt));
}

// The dedicated server started from the main menu by its operator's clicks: the protocol
// dialog's TCP/IP on the local network, the address dialog. Two machines go from their main menus
// to their join dialogs, find the session and join it while it waits in its lobby: the lobbies
// list them, the operator's Glade and then his Four Fords are marked in theirs, and a line one of
// them types and the operator's answer show in every lobby. The operator's OK starts the battle, which takes them in;
// two more machines join the running battle. Each battle's player list holds all four, and the
// server's console shows them.
TEST_F(NetworkParty, FourMachinesJoinTheDedicatedServerStartedFromTheMenu) {
    const auto started = std::chrono::steady_clock::now();
    m_game = "dedicated";
    m_machine = "server";
    m_port = FreeLoopbackUdpPort();
    ASSERT_NE(m_port, 0u) << "no free UDP port on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(SetTheNetworkSettings(m_port));
    const std::vector<std::string> names{"Ann", "Bob", "Cal", "Dee"};
    const std::string everybody = Names(names);
    const std::string session = "Fords";
    // Ann and Bob meet in the lobby (Ann speaks there), Cal and Dee join the running battle.
    const std::string met = "Ann,Bob";
    std::vector<size_t> players;
    for (const std::string& name : names) {
        const std::string folder = PlayerFolder(name);
        const bool inTheLobby = name == "Ann" || name == "Bob";
        players.push_back(Spawn(name, [this, name, folder, session, met, everybody, inTheLobby] {
            if (inTheLobby)
                MeetInTheServersLobby(name, folder, session, met, name == "Ann", everybody);
            else
                PlayByJoinDialog(name, folder, session, everybody);
        }));
    }
    ASSERT_FALSE(HasFailure());
    const std::vector<size_t> lobbyPlayers{players[0], players[1]};

    // The operator: the main menu's dedicated-server button, the protocol and address dialogs.
    ASSERT_NO_FATAL_FAILURE(StartIn(PlayerFolder("server"),
                                    std::string(kCommandLine) + " -session\"" + session + "\""));
    ASSERT_TRUE(Click(MenuButtonPoint(kDedicatedServerButton)));
    ASSERT_TRUE(PassesUntil([&] { return Top<CProtocolDialog>() != nullptr; }))
        << "the protocol dialog did not open";
    CProtocolDialog* protocol = Top<CProtocolDialog>();
    ASSERT_EQ(protocol->List()->Rows(), std::vector<std::string>{kLocalNetwork});
    const CRect protocolRows = protocol->List()->ScreenRect();
    ASSERT_TRUE(Click({protocolRows.left + 40, protocolRows.top + protocol->List()->LineHeight() / 2}));
    ASSERT_TRUE(ClickOn(protocol->FindChild(CTextDialog::FirstButtonId)));
    ASSERT_TRUE(PassesUntil([&] { return Top<CAddressDialog>() != nullptr; }))
        << "the address dialog did not open";
    ASSERT_TRUE(ClickOn(Top<CAddressDialog>()->FindChild(CTextDialog::FirstButtonId)));
    ASSERT_TRUE(PassesUntil([&] { return Lobby() && Lobby()->Maps().size() == 2; }))
        << "the lobby did not open with the sample maps";
    EXPECT_EQ(SessionMode, SessionDedicatedServer);
    SayToAll("waiting");
    const auto waitingAt = std::chrono::steady_clock::now();

    // Ann and Bob in the lobby: every lobby lists them.
    for (const size_t peer : lobbyPlayers) {
        const std::optional<std::string> theirs = Await("lobby", peer, 3 * kStepSeconds);
        ASSERT_TRUE(theirs) << "player " << peer << " did not reach the lobby; the log: "
                            << ConsoleLines();
        EXPECT_EQ(*theirs, met) << "player " << peer << "'s lobby lists " << *theirs;
    }
    ASSERT_TRUE(PassesUntil([&] { return Names(LobbyPlayers()) == met; }))
        << "the server's lobby lists " << Names(LobbyPlayers());
    const auto lobbyAt = std::chrono::steady_clock::now();

    // The Glade, away from the first row the lobby chose, then Four Fords, each marked in
    // theirs; Ann's line, and the operator's answer, in every lobby.
    ASSERT_EQ(Lobby()->CurrentRow(), 0);
    ASSERT_NE(Lobby()->Maps().front().fileName, "glade.tvm");
    for (const char* map : {"glade.tvm", "fords.tvm"}) {
        std::string title;
        ASSERT_NO_FATAL_FAILURE(ChooseTheMap(map, &title));
        for (const size_t peer : lobbyPlayers)
            Say("chose " + title, peer);
        for (const size_t peer : lobbyPlayers)
            ASSERT_TRUE(Await("follows", peer))
                << "player " << peer << " did not follow the choice of " << map;
    }
    ASSERT_TRUE(PassesUntil([&] { return LobbyShows("shall we"); }))
        << "the server's lobby does not show Ann's line; the log: " << ConsoleLines();
    ASSERT_TRUE(ClickOn(Lobby()->FindChild(CMapSelectDialog::ChatInputId)));
    ASSERT_TRUE(m_pointer->Type("welcome"));
    ASSERT_TRUE(m_pointer->Key("Return"));
    for (const size_t peer : lobbyPlayers)
        ASSERT_TRUE(Await("heard", peer)) << "player " << peer << " did not read the lines";
    Picture("lobby");
    const auto chatAt = std::chrono::steady_clock::now();

    // OK: the console; the battle takes Ann and Bob in, and Cal and Dee join it.
    ASSERT_TRUE(ClickOn(Lobby()->FindChild(CMapSelectDialog::OkId)));
    auto console = [&] { return dynamic_cast<CServerConsolePanel*>(Window().ServerConsolePanel); };
    ASSERT_TRUE(PassesUntil([&] { return console() && console()->IsActive(); }))
        << "the server console did not come; on top: " << TopName();
    EXPECT_EQ(Window().MapFileName, "fords.tvm");
    SayToAll("serving");
    const auto serverAt = std::chrono::steady_clock::now();

    ASSERT_NO_FATAL_FAILURE(EveryoneInTheBattle(players, everybody, 3 * kStepSeconds));
    const auto joinedAt = std::chrono::steady_clock::now();
    std::printf("dedicated server: server %.1f s, two players in the lobby %.1f s, their chat "
                "%.1f s, four players in the battle %.1f s\n",
                Seconds(started, waitingAt), Seconds(waitingAt, lobbyAt), Seconds(lobbyAt, chatAt),
                Seconds(serverAt, joinedAt));
}

// Over TCP/IP, on the internet server: Cal leaves the running battle by his exit menu (his game,
// started by its server-list file, goes back to the server's hero list) and joins again from
// there; Ann's game closes, and she starts it again with the file. Each comes back to the same
// hero: the host keeps the player who left, and its hero where it stood with its level, items
// and money, and takes it up again when the player comes back.
TEST_F(NetworkParty, OnTheInternetServerPlayersWhoLeaveComeBackToTheirOwnHeroes) {
    const auto started = std::chrono::steady_clock::now();
    m_game = "return";
    m_machine = "server";
    const std::string annFolder = PlayerFolder("ann");
    const std::string calFolder = PlayerFolder("cal");
    const size_t ann = Spawn("ann", [&] { PlayAndLeaveTheServer("ann", annFolder, false); });
    const size_t cal = Spawn("cal", [&] { PlayAndLeaveTheServer("cal", calFolder, true); });
    const size_t annAgain = Spawn("ann-again", [&] { ComeBackToTheServer("ann", annFolder); });
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(StartTheInternetServer({"ann", "cal"}, "fords.tvm"));

    struct Way {
        const char* login;
        size_t first;
        size_t again;
        const char* order;
        const char* done;
        // The word that starts the game again, when it has to be.
        const char* start;
    };
    // Cal comes back from his game's hero list, Ann by her game started again.
    const Way ways[] = {{"cal", cal, cal, "leave", "left", nullptr},
                        {"ann", ann, annAgain, "close", "closing", "start"}};
    std::vector<double> away;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.login);
        const std::optional<std::string> seen = Await("battle", w.first, 50);
        ASSERT_TRUE(seen) << "the player did not reach the battle; the console: "
                          << ConsoleLines();
        const std::string hero = HostHero(w.login);
        ASSERT_EQ(hero.rfind(*seen + " ", 0), 0u)
            << "the view shows " << *seen << ", the host has " << hero;
        const Player* player = HostPlayer(w.login);

        Say(w.order, w.first);
        ASSERT_TRUE(Await(w.done, w.first, 2 * kStepSeconds));
        const auto leftAt = std::chrono::steady_clock::now();
        // The link closes: the host marks the player as gone, and keeps it and its hero
        // through the next rounds.
        ASSERT_TRUE(PassesUntil([&] {
            const Player* p = HostPlayer(w.login);
            return !p || !p->admitted;
        }));
        const DWORD round = WorldHost->RoundCounter;
        ASSERT_TRUE(PassesUntil([&] { return WorldHost->RoundCounter >= round + 3; }));
        EXPECT_EQ(HostPlayer(w.login), player) << "the console: " << ConsoleLines();
        EXPECT_EQ(HostHero(w.login).rfind(seen->substr(0, seen->find(' ')) + " at ", 0), 0u)
            << HostHero(w.login);

        if (w.start) {
            Say(w.start, w.again);
            ASSERT_TRUE(Await("ready", w.again, 3 * kStepSeconds))
                << "the game started again did not reach the hero list";
        }
        // The hero as the host has it when the player comes back: the same after the return,
        // and the one the player's view shows, where the host has it.
        const std::string left = HostHero(w.login);
        Say("return", w.again);
        const std::optional<std::string> back = Await("back", w.again, 2 * kStepSeconds);
        ASSERT_TRUE(back) << "the player did not come back into the battle; the console: "
                          << ConsoleLines();
        EXPECT_EQ(HostPlayer(w.login), player);
        EXPECT_EQ(HostHero(w.login), left);
        EXPECT_EQ(left.rfind(*back + " ", 0), 0u)
            << "the view shows " << *back << ", the host has " << left;
        EXPECT_NE(ConsoleLines().find("Player " + std::string(w.login) + " returns to game."),
                  std::string::npos)
            << ConsoleLines();
        away.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - leftAt)
                           .count());
    }
    Picture("console");
    EXPECT_TRUE(EndedWell(ann)) << "Ann's first game did not end well";
    for (const size_t peer : {cal, annAgain}) {
        Say("bye", peer);
        EXPECT_TRUE(EndedWell(peer));
    }
    EXPECT_FALSE(m_otherFailed);
    std::printf("internet server: left and back by the exit menu %.1f s, closed and back %.1f s, "
                "all %.1f s\n",
                away.size() > 0 ? away[0] : 0.0, away.size() > 1 ? away[1] : 0.0,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                    .count());
}

// The internet server as its operator starts it on Four Fords, with a password file of four
// logins; four machines join it by server-list files, each from its own game started with the
// file: each battle's player list holds all four, and the server's console shows them.
TEST_F(NetworkParty, FourMachinesJoinTheInternetServerByServerListFiles) {
    const auto started = std::chrono::steady_clock::now();
    m_game = "serverlist";
    m_machine = "server";
    const std::vector<std::string> logins{"ann", "bob", "cal", "dee"};
    const std::string everybody = Names(logins);
    std::vector<size_t> players;
    for (const std::string& login : logins) {
        const std::string folder = PlayerFolder(login);
        players.push_back(
            Spawn(login, [this, login, folder, everybody] {
                PlayByServerList(login, folder, everybody);
            }));
    }
    ASSERT_FALSE(HasFailure());

    ASSERT_NO_FATAL_FAILURE(StartTheInternetServer(logins, "fords.tvm"));
    const auto serverAt = std::chrono::steady_clock::now();

    ASSERT_NO_FATAL_FAILURE(EveryoneInTheBattle(players, everybody, 3 * kStepSeconds));
    const auto joinedAt = std::chrono::steady_clock::now();
    std::printf("server list: server %.1f s, four players in the battle %.1f s\n",
                Seconds(started, serverAt), Seconds(serverAt, joinedAt));
}

} // namespace
