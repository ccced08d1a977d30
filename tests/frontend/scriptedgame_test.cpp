// Four scripted clients play the sample multiplayer maps on a host started as the internet
// server starts; every check is on what the clients received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/msgtypes.h"
#include "tests/frontend/scriptedgame.h"

using namespace scripted_test;

namespace {

// The cell a unit stands on or steps to.
bool At(const UnitView* u, int x, int y) {
    return u && u->CellX() == x && u->CellY() == y;
}

} // namespace

TEST_F(ScriptedGame, FourClientsLogInJoinChooseHeroesAndEnterTheMission) {
    StartServer("glade.tvm");
    JoinAll();
    for (auto& c : clients) {
        SCOPED_TRACE(c->Name());
        EXPECT_EQ(c->ScenarioName(), "glade.tvm");
        EXPECT_NE(c->PlayerId(), 0);
        ASSERT_NE(c->Hero(), nullptr);
        EXPECT_EQ(c->Hero()->owner, c->PlayerId());
        EXPECT_GT(c->Hero()->hitPoints, 0);
        EXPECT_GE(c->Hero()->CellX(), 8);
        EXPECT_LE(c->Hero()->CellX(), 23);
    }
    // Every client knows every player by the name it joined under.
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(), [&](const auto& c) {
            return std::all_of(std::begin(kNames), std::end(kNames),
                               [&](const char* n) { return c->FindPlayer(n) != nullptr; });
        });
    })) << ConsoleText();
    EXPECT_EQ(clients[0]->FindPlayer("Anna")->id, clients[0]->PlayerId());
    EXPECT_EQ(clients[3]->FindPlayer("Anna")->id, clients[0]->PlayerId());
}

TEST_F(ScriptedGame, AWrongPasswordIsRefusedAndTheClientGetsNoPlayer) {
    StartServer("glade.tvm");
    ScriptedClient& c = Connect("Anna");
    EXPECT_FALSE(c.Login("anna", "wrong", kLimit));
    EXPECT_EQ(c.ServerError(), 0);
    EXPECT_EQ(c.PlayerId(), 0);
}

// A connection's login is read by its receive thread and checked on the worker as it comes,
// while the main loop takes new connections in only at the end of its pass, after the
// sub-steps: on a busy host the answer can be there before the connection is. The answer waits
// for it, and a host that stalls past the login limit (30 s) before it takes the connection in
// does not count its own stall against the client. Each player logs in, joins and enters Four
// Fords.
TEST_F(ScriptedGame, ALoginAnsweredBeforeTheHostTookItsConnectionInLogsIn) {
    StartServer("fords.tvm");
    const struct {
        const char* name;
        DWORD stallMs; // how long the host's clock moves on before its next pass
    } cases[] = {{"Anna", 0}, {"Bert", 31000}};
    size_t checked = 0;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        ScriptedClient& c = ConnectUnseen(t.name);
        c.SendLogin(Login(t.name), Password(t.name));
        ASSERT_TRUE(CheckLoginsWithoutAPass(++checked)) << "the host never checked the login";
        now += t.stallMs;
        EXPECT_TRUE(c.WaitFor([&] { return c.LoginAnswered(); }, kLimit))
            << "the login was not answered\n"
            << ConsoleText();
        ASSERT_GT(c.Ticks(), 0) << "the login was refused: " << c.ServerError();
        ASSERT_TRUE(c.Join(100 + checked, 1, kLimit)) << c.ServerError();
        c.ChooseHero(30, 20, 10, 10, 1, 0);
        ASSERT_TRUE(c.Enter(kLimit));
        EXPECT_EQ(c.ScenarioName(), "fords.tvm");
        EXPECT_TRUE(c.Connected());
        EXPECT_FALSE(c.PeerClosed());
    }
}

// A client whose game loads the battle neither reads the host's messages nor sends any for a
// long while; its connection's receive thread takes the bytes meanwhile, and the host keeps a
// silent player. Here the client does nothing for 40 s of the host's clock on Four Fords (more
// than the host's 10 s limit for a peer that takes no bytes, and its 30 s login limit), then
// has every batch the host sent meanwhile and plays on.
TEST_F(ScriptedGame, AClientThatReadsNothingWhileItLoadsIsKept) {
    StartServer("fords.tvm");
    ScriptedClient& c = Connect("Anna");
    LogInAndJoin(c, 100);
    c.ChooseHero(30, 20, 10, 10, 1, 0);
    ASSERT_TRUE(c.Enter(kLimit));
    const long before = c.Ticks();
    const int period = window->Ticks.Period();
    const int steps = 40000 / period;
    for (int i = 0; i < steps; ++i)
        Step(); // the host alone: the client applies nothing
    EXPECT_TRUE(c.WaitFor([&] { return c.Ticks() >= before + steps; }, kLimit))
        << "the client got " << c.Ticks() - before << " of " << steps << " batches";
    EXPECT_TRUE(c.Connected());
    EXPECT_FALSE(c.PeerClosed());
    EXPECT_EQ(HostDriver().Connections().size(), 1u);
    // And it plays on: its chat line comes back to it.
    c.Say("still here");
    EXPECT_TRUE(Until([&] {
        return std::any_of(c.Chat().begin(), c.Chat().end(),
                           [](const scripted::ChatLine& l) { return l.text == "still here"; });
    }));
}

TEST_F(ScriptedGame, HeroesWalkToTheOrderedCellsAndTheOthersSeeThemMove) {
    StartServer("glade.tvm");
    JoinAll();
    ScriptedClient& anna = *clients[0];
    ScriptedClient& bert = *clients[1];
    const WORD hero = anna.HeroId();
    const WORD bertHero = bert.HeroId();
    // Both walk to the middle of the clearing, beside each other.
    anna.Move({hero}, 15, 16);
    bert.Move({bertHero}, 16, 16);
    ASSERT_TRUE(Until([&] {
        return At(anna.FindUnit(hero), 15, 16) && At(bert.FindUnit(bertHero), 16, 16);
    })) << ConsoleText();
    // Each sees the other's hero where it went, through the host's unit updates.
    ASSERT_TRUE(Until(
        [&] { return At(bert.FindUnit(hero), 15, 16) && At(anna.FindUnit(bertHero), 16, 16); }));
    EXPECT_GT(anna.FindUnit(hero)->moves, 0);
    EXPECT_GT(bert.FindUnit(hero)->moves, 0) << "the walk's steps went to the other client too";
}

namespace {

bool HasLine(const ScriptedClient& c, int from, const std::string& text) {
    return std::any_of(c.Chat().begin(), c.Chat().end(), [&](const scripted::ChatLine& l) {
        return l.from == from && l.text.find(text) != std::string::npos;
    });
}

} // namespace

TEST_F(ScriptedGame, ChatGoesToEveryoneToOnePlayerOrToTheAllies) {
    StartServer("glade.tvm");
    JoinAll();
    ScriptedClient& anna = *clients[0];
    ScriptedClient& bert = *clients[1];
    ScriptedClient& cora = *clients[2];
    ScriptedClient& dirk = *clients[3];
    const int from = anna.PlayerId();
    const auto everyone = [&](const std::string& text) {
        return std::all_of(clients.begin(), clients.end(),
                           [&](const auto& c) { return HasLine(*c, from, text); });
    };

    anna.Say("hello all");
    ASSERT_TRUE(Until([&] { return everyone("hello all"); })) << ConsoleText();

    // A private line reaches its addressee and its sender; the next public line shows that
    // the others had theirs in between.
    anna.Whisper(bert.PlayerId(), "for bert");
    anna.Say("after the whisper");
    ASSERT_TRUE(Until([&] { return everyone("after the whisper"); }));
    EXPECT_TRUE(HasLine(anna, from, "for bert"));
    EXPECT_TRUE(HasLine(bert, from, "for bert"));
    EXPECT_FALSE(HasLine(cora, from, "for bert"));
    EXPECT_FALSE(HasLine(dirk, from, "for bert"));

    // Anna takes Cora for an ally (the computer's wolves stay enemies): the allied line goes to
    // her allies.
    std::vector<WORD> relations(32, 1);
    relations[static_cast<size_t>(cora.PlayerId())] = 2;
    relations[static_cast<size_t>(from)] = 2;
    anna.SetRelations(relations);
    anna.SayToAllies("for allies");
    anna.Say("after the allies");
    ASSERT_TRUE(Until([&] { return everyone("after the allies"); }));
    EXPECT_TRUE(HasLine(cora, from, "for allies"));
    EXPECT_FALSE(HasLine(bert, from, "for allies"));
    EXPECT_FALSE(HasLine(dirk, from, "for allies"));
}

TEST_F(ScriptedGame, ItemsMoveFromTheGroundToABagAndBackAndToAnotherBagWithoutLoss) {
    StartServer("glade.tvm");
    JoinAll();
    ScriptedClient& anna = *clients[0];
    ScriptedClient& bert = *clients[1];
    const WORD hero = anna.HeroId();
    const WORD bertHero = bert.HeroId();
    const int money = anna.Money();

    // The glade's hoard: 50 gold and a potion on (16, 20).
    anna.PickUp({hero}, 16, 20);
    const auto bagOf = [](const ScriptedClient& c, WORD unit) {
        std::vector<WORD> types;
        if (const auto* list = c.ItemList(unit, scripted::kListBag))
            for (const scripted::ItemEntry& e : *list)
                if (e.typeId != 0)
                    types.push_back(e.typeId);
        return types;
    };
    ASSERT_TRUE(Until([&] { return anna.Money() == money + 50 && !bagOf(anna, hero).empty(); }))
        << ConsoleText();
    const std::vector<WORD> before = bagOf(anna, hero);
    const WORD potion = before.back();
    const UnitView* at = anna.Hero();
    ASSERT_NE(at, nullptr);
    const int x = at->CellX(), y = at->CellY();
    ASSERT_LE(std::abs(x - 16) + std::abs(y - 20), 2) << "the hero went to the hoard";

    // Back to the ground on the next cell: a sack appears there, and the bag has it no more.
    const auto sackAt = [](const ScriptedClient& c, int cx, int cy) {
        for (const auto& [id, sack] : c.Sacks())
            if (sack.x >> 8 == cx && sack.y >> 8 == cy)
                return true;
        return false;
    };
    const int dropX = x + 1;
    anna.MoveItem(hero, scripted::kPlaceBag, static_cast<int>(before.size()) - 1,
                  scripted::kPlaceGround, y << 8 | dropX);
    ASSERT_TRUE(Until([&] {
        return bagOf(anna, hero).size() == before.size() - 1 && sackAt(anna, dropX, y);
    })) << ConsoleText();

    // Bert picks it up from there: it is in his bag, and the sack is gone for Anna too.
    bert.PickUp({bertHero}, dropX, y);
    ASSERT_TRUE(Until([&] {
        const std::vector<WORD> bag = bagOf(bert, bertHero);
        return std::count(bag.begin(), bag.end(), potion) == 1 && !sackAt(anna, dropX, y);
    })) << ConsoleText();
    const std::vector<WORD> after = bagOf(anna, hero);
    EXPECT_EQ(std::count(after.begin(), after.end(), potion), 0);
}

TEST_F(ScriptedGame, TheHeroesKillTheWolvesAndTheScriptEndsTheMissionForEveryone) {
    StartServer("glade.tvm");
    JoinAll();
    const PlayerView* wild = clients[0]->FindPlayer("Wild");
    ASSERT_NE(wild, nullptr);
    const int wolvesOwner = wild->id;
    // Everyone walks to the den.
    for (auto& c : clients)
        c->Move({c->HeroId()}, 18, 13);
    const auto wolves = [&](const ScriptedClient& c) { return c.UnitsOf(wolvesOwner); };
    ASSERT_TRUE(Until([&] { return wolves(*clients[0]).size() == 2; })) << ConsoleText();
    std::vector<WORD> ids;
    for (const UnitView* u : wolves(*clients[0]))
        ids.push_back(u->id);

    // The fighters attack, the mage casts its first spell at the first wolf.
    ScriptedClient& mage = *clients[1];
    const UnitView* mageHero = mage.Hero();
    ASSERT_NE(mageHero, nullptr);
    ASSERT_NE(mageHero->spells, 0u) << "a mage knows spells";
    int spell = 0;
    while (!(mageHero->spells & (DWORD{1} << spell)) || scripted::OrderSpellNumber(spell) < 0)
        ++spell;
    // The mage casts first: every other client sees the spell fly.
    const long castsSeen = clients[0]->Count(MsgSpellCast);
    mage.CastOn({mage.HeroId()}, ids[0], spell);
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [&](const auto& c) { return c->Count(MsgSpellCast) > castsSeen; });
    })) << ConsoleText();
    for (size_t i = 0; i < clients.size(); ++i)
        if (i != 1)
            clients[i]->Attack({clients[i]->HeroId()}, ids[i % 2]);
    // Every client sees both wolves die.
    ASSERT_TRUE(Until(
        [&] {
            return std::all_of(clients.begin(), clients.end(), [&](const auto& c) {
                return std::all_of(ids.begin(), ids.end(), [&](WORD id) { return c->Died(id); });
            });
        },
        60s))
        << ConsoleText();
    EXPECT_GT(clients[0]->Count(MsgUnitDamage), 0);
    // The wolves bit back.
    const bool bitten = std::any_of(clients.begin(), clients.end(), [&](const auto& c) {
        const UnitView* h = c->Hero();
        return h && (h->damaged > 0 || h->hitPoints < h->maxHitPoints);
    });
    EXPECT_TRUE(bitten);

    // With the wolves gone the script completes the mission: 181 for every player.
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) {
            return std::count(c->MissionResults().begin(), c->MissionResults().end(),
                              BYTE{MsgMissionResult + 1}) > 0;
        });
    })) << ConsoleText();
}

TEST_F(ScriptedGame, AClientThatLeavesAndComesBackGetsItsHeroBack) {
    StartServer("glade.tvm");
    JoinAll();
    ScriptedClient& dirk = *clients[3];
    const WORD hero = dirk.HeroId();
    dirk.Move({hero}, 12, 17);
    ASSERT_TRUE(Until([&] { return At(dirk.FindUnit(hero), 12, 17); })) << ConsoleText();

    // Dirk leaves the mission (the host takes it in) and his connection closes.
    CNetMessage leave(MsgClientSignal5);
    dirk.Send(leave);
    StepAll();
    Vanish(dirk);
    ASSERT_TRUE(Until([&] { return window->Transport().ConnectedClients() == 3; }));

    // He comes back under the same login and character: the same hero, where he left it.
    ASSERT_TRUE(Reconnect(dirk));
    LogInAndJoin(dirk, 103);
    ASSERT_TRUE(dirk.Enter(kLimit)) << ConsoleText();
    EXPECT_EQ(dirk.HeroId(), hero);
    EXPECT_TRUE(At(dirk.Hero(), 12, 17));
    // And plays on.
    dirk.Move({hero}, 13, 15);
    ASSERT_TRUE(Until([&] { return At(dirk.FindUnit(hero), 13, 15); })) << ConsoleText();
}

TEST_F(ScriptedGame, AClientThatVanishesIsDroppedAndTheOthersPlayOn) {
    StartServer("glade.tvm");
    JoinAll();
    ScriptedClient& cora = *clients[2];
    const long ticks = clients[0]->Ticks();
    // The socket closes without a word.
    Vanish(cora);
    ASSERT_TRUE(Until([&] { return window->Transport().ConnectedClients() == 3; }));
    for (size_t i : {0u, 1u, 3u})
        clients[i]->Move({clients[i]->HeroId()}, 14 + static_cast<int>(i), 18);
    ASSERT_TRUE(Until([&] {
        for (size_t i : {0u, 1u, 3u})
            if (!At(clients[i]->Hero(), 14 + static_cast<int>(i), 18))
                return false;
        return true;
    })) << ConsoleText();
    EXPECT_GT(clients[0]->Ticks(), ticks);
}
namespace {

// Saved games: the clients play, the host saves and stops; a new host loads the game.
class ScriptedSavedGame : public ScriptedGame {
protected:
    // With walk, every hero walks to its own cell of row 19 first (a player whose hero was
    // turned aside, by the wolves or by its own flight from them, sends it again); then the
    // operator saves the game to the file and the server stops, the clients' sockets closing
    // with it. The heroes' ids, in the clients' order.
    std::vector<WORD> PlaySaveAndStop(const std::string& file, bool walk) {
        StartServer("glade.tvm");
        JoinAll();
        std::vector<WORD> heroes;
        for (size_t i = 0; i < clients.size(); ++i)
            heroes.push_back(clients[i]->HeroId());
        const auto arrived = [&](size_t i) {
            return At(clients[i]->Hero(), 12 + static_cast<int>(i), 19);
        };
        bool all = !walk;
        for (int order = 0; !all && order < 4; ++order) {
            for (size_t i = 0; i < clients.size(); ++i)
                if (!arrived(i))
                    clients[i]->Move({heroes[i]}, 12 + static_cast<int>(i), 19);
            all = Until(
                [&] {
                    for (size_t i = 0; i < clients.size(); ++i)
                        if (!arrived(i))
                            return false;
                    return true;
                },
                kLimit / 2);
        }
        EXPECT_TRUE(all) << HeroCells() << ConsoleText();
        EXPECT_EQ(WorldHost->SaveGame(file.c_str()), 0) << ConsoleText();
        for (auto& c : clients)
            c->Vanish();
        StopServer();
        return heroes;
    }

    // A new server, without a map, loads the saved game and starts its mission.
    void LoadIntoNewServer(const std::string& file) {
        StartServerForLoading();
        ASSERT_EQ(WorldHost->LoadGame(file.c_str()), 0) << ConsoleText();
        ASSERT_EQ(window->StartBattle(1), 1);
    }

    // A login of the password file that none of the four players uses.
    void AddLogin(const std::string& login) {
        std::string error;
        ASSERT_TRUE(SetPasswordRecord(m_dir / "passbase.txt", login, "pw-" + login,
                                      kMinPasswordCost, &error))
            << error;
    }

    // Where each client sees its hero, for a failed check's message.
    std::string HeroCells() const {
        std::string text;
        for (const auto& c : clients) {
            const UnitView* hero = c->Hero();
            text += c->Name() + ": " +
                    (hero ? std::to_string(hero->CellX()) + "," + std::to_string(hero->CellY()) +
                                " hp " + std::to_string(hero->hitPoints)
                          : std::string("no hero")) +
                    "\n";
        }
        return text;
    }

    bool ConsoleHas(const std::string& part) const {
        return ConsoleText().find(part) != std::string::npos;
    }
};

} // namespace

TEST_F(ScriptedSavedGame, AGameSavedByTheHostIsLoadedByANewHostAndTheClientsPlayOn) {
    const std::vector<WORD> heroes = PlaySaveAndStop("scripted.sav", true);
    ASSERT_FALSE(HasFatalFailure());

    // A new server loads the game; the players come back to their heroes.
    LoadIntoNewServer("scripted.sav");
    for (size_t i = 0; i < clients.size(); ++i) {
        ScriptedClient& c = *clients[i];
        SCOPED_TRACE(c.Name());
        ASSERT_TRUE(Reconnect(c));
        LogInAndJoin(c, static_cast<DWORD>(100 + i));
        ASSERT_TRUE(c.Enter(kLimit, 0)) << ConsoleText();
        EXPECT_EQ(c.HeroId(), heroes[i]);
        EXPECT_TRUE(At(c.Hero(), 12 + static_cast<int>(i), 19));
    }
    // They play on.
    clients[0]->Move({heroes[0]}, 15, 16);
    ASSERT_TRUE(Until([&] { return At(clients[0]->Hero(), 15, 16); })) << ConsoleText();
}

// The owner file the host writes beside the save binds each loaded player to its login and
// character: another login joining under the name first is refused, the owner gets it back.
TEST_F(ScriptedSavedGame, ALoadedPlayerIsRefusedToAnotherLoginAndGivenBackToItsOwn) {
    const std::vector<WORD> heroes = PlaySaveAndStop("owned.sav", false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(std::filesystem::is_regular_file(m_dir / "owned.sav.own"));
    AddLogin("eve");
    LoadIntoNewServer("owned.sav");

    ScriptedClient& eve = Connect("Anna");
    ASSERT_TRUE(eve.Login("eve", "pw-eve", kLimit)) << ConsoleText();
    EXPECT_FALSE(eve.Join(200, 1, kLimit));
    EXPECT_EQ(eve.ServerError(), 2); // the name is another's login
    // A side of the map nobody played stays closed to every login, as before the save.
    ScriptedClient& west = Connect("West");
    ASSERT_TRUE(west.Login("eve", "pw-eve", kLimit)) << ConsoleText();
    EXPECT_FALSE(west.Join(200, 1, kLimit));
    EXPECT_EQ(west.ServerError(), 2);
    Vanish(west);
    // Anna's own login with another character is refused as well.
    ScriptedClient& other = Connect("Anna");
    ASSERT_TRUE(other.Login("Anna", "pw-Anna", kLimit)) << ConsoleText();
    EXPECT_FALSE(other.Join(999, 1, kLimit));
    EXPECT_EQ(other.ServerError(), 3);
    Vanish(other);

    ScriptedClient& anna = *clients[0];
    ASSERT_TRUE(Reconnect(anna));
    LogInAndJoin(anna, 100);
    ASSERT_TRUE(anna.Enter(kLimit, 0)) << ConsoleText();
    EXPECT_EQ(anna.HeroId(), heroes[0]);
    anna.Move({heroes[0]}, 15, 16);
    ASSERT_TRUE(Until([&] { return At(anna.Hero(), 15, 16); })) << ConsoleText();
    EXPECT_FALSE(ConsoleHas("owner file")) << ConsoleText();
}

// A save without its owner file (one from elsewhere), or with a damaged one, loads as before:
// the first client that joins under a player's name takes it, and the console says why.
TEST_F(ScriptedSavedGame, WithoutAWellFormedOwnerFileTheFirstClaimTakesALoadedPlayer) {
    const std::vector<WORD> heroes = PlaySaveAndStop("owned.sav", false);
    ASSERT_FALSE(HasFatalFailure());
    AddLogin("eve");
    const std::filesystem::path side = m_dir / "owned.sav.own";
    struct Case {
        const char* what;
        const char* said;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"missing", "No owner file owned.sav.own", [&] { std::filesystem::remove(side); }},
        {"damaged", "The owner file owned.sav.own is damaged",
         [&] {
             // Two players promised, the first name cut short.
             const std::string cut = std::string("Tow1\x02\0\0\0", 8) + "\x04" "Ann";
             testing_support::TempDir::WriteTo(side.string(), cut);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        console.lines.clear();
        LoadIntoNewServer("owned.sav");
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(ConsoleHas(c.said)) << ConsoleText();
        // The login of the name (a player's name is its login name), with another character.
        ScriptedClient& claim = Connect("Anna");
        ASSERT_TRUE(claim.Login("Anna", "pw-Anna", kLimit)) << ConsoleText();
        ASSERT_TRUE(claim.Join(200, 1, kLimit)) << claim.ServerError();
        ASSERT_TRUE(claim.Enter(kLimit, 0)) << ConsoleText();
        EXPECT_EQ(claim.HeroId(), heroes[0]);
        claim.Vanish();
        StopServer();
    }
}

// The fords' town: a hero walks in, buys from the shelves and sells back.
TEST_F(ScriptedGame, AHeroBuysInTheShopAndSellsBackWithoutLosingAnItem) {
    StartServer("fords.tvm");
    JoinAll();
    // The hero that starts nearest the town's shop, on (55, 55).
    ScriptedClient* buyer = clients.front().get();
    const auto distance = [](const UnitView* u) {
        return std::abs(u->CellX() - 55) + std::abs(u->CellY() - 55);
    };
    for (auto& c : clients)
        if (distance(c->Hero()) < distance(buyer->Hero()))
            buyer = c.get();
    ScriptedClient& c = *buyer;
    const WORD hero = c.HeroId();
    c.Move({hero}, 58, 57);
    WORD shop = 0;
    ASSERT_TRUE(Until(
        [&] {
            for (const auto& [id, b] : c.Buildings())
                if (b.cellX == 55 && b.cellY == 55)
                    shop = id;
            return shop != 0 && At(c.Hero(), 58, 57);
        },
        60s))
        << ConsoleText();

    // In through the door: the host opens the shop, the client asks for its shelves.
    const long opened = c.Count(MsgSrvSignal131);
    c.EnterBuilding(hero, shop);
    ASSERT_TRUE(Until([&] { return c.Count(MsgSrvSignal131) > opened; }, 60s)) << ConsoleText();
    c.ShopRequest(50, hero);
    const auto shelf = [&](int page) {
        return c.ItemList(shop, scripted::kListFirstShelf + page - 1);
    };
    ASSERT_TRUE(Until([&] { return shelf(1) && shelf(2) && shelf(3) && shelf(4); }))
        << ConsoleText();
    // The first item on a shelf that the hero can pay for.
    int page = 0, slot = -1;
    for (int p = 1; p <= 4 && slot < 0; ++p)
        for (size_t i = 0; i < shelf(p)->size(); ++i)
            if ((*shelf(p))[i].typeId != 0 && (*shelf(p))[i].count > 0) {
                page = p;
                slot = static_cast<int>(i);
                break;
            }
    ASSERT_GE(slot, 0) << "the shop has stock";
    const WORD bought = (*shelf(page))[static_cast<size_t>(slot)].typeId;
    const int money = c.Money();
    const auto inBag = [&](WORD type) {
        const auto* bag = c.ItemList(hero, scripted::kListBag);
        return bag ? std::count_if(bag->begin(), bag->end(),
                                   [&](const scripted::ItemEntry& e) { return e.typeId == type; })
                   : 0;
    };
    const long had = inBag(bought);

    // Shelf to basket, and buy: the item is in the bag, the money less.
    c.MoveItem(hero, scripted::kPlaceFirstShelf + page - 1, slot, scripted::kPlaceBasket, 0);
    c.ShopRequest(52, hero);
    ASSERT_TRUE(Until([&] { return inBag(bought) == had + 1 && c.Money() < money; }))
        << ConsoleText();
    const int paid = money - c.Money();

    // Bag to basket, and sell: the item has left the bag, half the price came back.
    const auto* bag = c.ItemList(hero, scripted::kListBag);
    int index = -1;
    for (size_t i = 0; i < bag->size(); ++i)
        if ((*bag)[i].typeId == bought)
            index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    c.MoveItem(hero, scripted::kPlaceBag, index, scripted::kPlaceBasket, 0);
    c.ShopRequest(51, hero);
    ASSERT_TRUE(Until([&] { return inBag(bought) == had && c.Money() > money - paid; }))
        << ConsoleText();
    EXPECT_EQ(c.Money(), money - paid + (paid + 1) / 2);
    // And out again.
    c.ShopRequest(54, hero);
}
