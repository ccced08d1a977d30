// Players and the player list: ids and scan bits, look-ups, leaving and being removed.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/core/characterlock.h"
#include "world/lists/playerlist.h"
#include "world/lists/spelleffectlist.h"
#include "world/objects/effect.h"
#include "world/objects/player.h"
#include "world/objects/spelleffect.h"

using world_test::MapSource;
using world_test::ScriptedUnit;
using world_test::Side;
using world_test::WorldFixture;

namespace {

// The player comes back outside every list, with no id or scan bit set here. The name and flag
// must be filled in before PlayerList::Add, since the id depends on both: in a multiplayer mission
// "Anna" gets 16, but "Self" gets 1 with the same flag.
std::unique_ptr<Player> NewPlayer(World& world, const std::string& name, int computerFlag) {
    auto player = std::make_unique<Player>(world);
    player->name = name;
    player->computerFlag = computerFlag;
    return player;
}

// A unit of the player, in a group of the player's, on the live list.
ScriptedUnit* AddUnit(World& world, Player& player, WORD id) {
    // The player's first group is reused, so a second unit of the same player joins the first
    // one's group.
    UnitGroup* group = player.groups.Head();
    if (!group)
        group = player.groups.Add(std::make_unique<UnitGroup>());
    auto unit = std::make_unique<ScriptedUnit>(world, CLocation(), &player);
    unit->id = id;
    // The raw pointer is taken before the move, because the group becomes the unit's owner. The
    // two lists below are handed only a reference, so the pointer is good for as long as the group
    // keeps the unit.
    ScriptedUnit* u = unit.get();
    group->AddUnit(std::move(unit));
    player.units.Add(*u);
    world.LiveUnits().Add(*u);
    return u;
}

bool Exists(const std::filesystem::path& p) {
    // symlink_status looks at a link itself, not at its target, so a dangling link still counts as
    // present. The error code form makes a missing path answer false instead of throwing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(p, error));
}

} // namespace

// Each scenario adds its players in order to a fresh world, so an expected id depends on the steps
// before it. In multiplayer, clients count up from 16, while "Self" and the computer sides take
// low ids.
TEST(PlayerList, IdsAndScanBits) {
    struct Step {
        const char* name;
        int computerFlag;
        // The expected scan bit of a human is 1 shifted left by the low four bits of the id: 16
        // gives 0x0001, 17 gives 0x0002, 2 gives 0x0004. Computer sides have none.
        WORD id, scanBit;
    };
    struct Scenario {
        const char* what;
        bool multiplayer;
        std::vector<Step> steps;
    } scenarios[] = {
        {"multiplayer",
         true,
         {{"Anna", 0, 16, 0x0001},
          {"Self", 0, 1, 0x0002},
          {"Monsters", 1, 2, 0},
          {"Allies", 1, 3, 0},
          {"Bert", 0, 17, 0x0002}}},
        {"single player",
         false,
         {{"Self", 0, 1, 0x0002}, {"Anna", 0, 2, 0x0004}, {"Orcs", 1, 3, 0}}},
    };
    for (const Scenario& s : scenarios) {
        world_test::FakeAi ai;
        WorldFixture f;
        f.world.SetAi(&ai);
        f.world.multiplayerMission = s.multiplayer;
        std::vector<std::string> entered;
        for (const Step& step : s.steps) {
            SCOPED_TRACE(std::string(s.what) + ": " + step.name);
            Player* p = f.world.Players().Add(NewPlayer(f.world, step.name, step.computerFlag));
            EXPECT_EQ(p->id, step.id);
            EXPECT_EQ(p->scanBit, step.scanBit);
            // Adding keeps nextId one past the highest id, not one past the latest: when Monsters
            // gets 2 after Anna's 16, nextId is still 17.
            EXPECT_EQ(f.world.Players().nextId, f.world.Players().MaxId() + 1);
            entered.push_back("AddPlayer " + std::to_string(step.id));
        }
        // The AI hears of every player added, human or computer, in order. The comparison stands
        // before Clear, so that nothing the AI is told while the list empties can enter it.
        EXPECT_EQ(ai.calls, entered) << s.what;
        EXPECT_TRUE(f.console.lines.empty()) << s.what;
        f.world.Players().Clear();
        f.world.SetAi(nullptr);
    }
}

TEST(PlayerList, AFullRangeGivesClientsTheNextIdWithAWarning) {
    WorldFixture f;
    f.world.multiplayerMission = true;
    PlayerList& players = f.world.Players();
    // Sixteen clients use up ids 16 to 31, and with them every bit of the 16-bit scan mask.
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(players.Add(NewPlayer(f.world, "P" + std::to_string(i), 0))->id, i);
    EXPECT_TRUE(f.console.lines.empty());
    // The seventeenth client is still let in. Its id 32 has low four bits of 0, so it shares bit
    // 0x0001 with player 16, and the one warning tells of that.
    Player* late = players.Add(NewPlayer(f.world, "Late", 0));
    EXPECT_EQ(late->id, 32);
    EXPECT_EQ(late->scanBit, 0x0001);
    EXPECT_EQ(players.nextId, 33);
    EXPECT_EQ(f.console.lines, std::vector<std::string>{"Warning - no more free scanMask bit's"});
    // Computer sides still find the free ids below 16.
    EXPECT_EQ(players.Add(NewPlayer(f.world, "Orcs", 1))->id, 1);
}

TEST(PlayerList, LookUpsAndCounts) {
    WorldFixture f;
    PlayerList& players = f.world.Players();
    EXPECT_EQ(players.MaxId(), 0);
    Player* self = players.Add(NewPlayer(f.world, "Self", 0));
    Player* orcs = players.Add(NewPlayer(f.world, "Orcs", 1));
    Player* anna = players.Add(NewPlayer(f.world, "Anna", 0));
    // 65536 + 3 cut to 16 bits is 3, the same number as Anna's. Orcs was added first, so the
    // look-up by map number finds it.
    orcs->mapPlayerNumber = 65536 + 3;
    anna->mapPlayerNumber = 3;
    // The values 1 and 4 must give a count of 2, not a sum of 5: CountFlagged counts players whose
    // byte is not zero, and unlike CountPlayers it includes computer sides.
    self->countedByte = 1;
    orcs->countedByte = 4;
    EXPECT_EQ(players.FindById(2), orcs);
    EXPECT_EQ(players.FindById(9), nullptr);
    EXPECT_EQ(players.FindByMapNumber(3), orcs) << "16-bit numbers, first match";
    EXPECT_EQ(players.FindByName("Anna"), anna);
    EXPECT_EQ(players.FindByName("anna"), nullptr);
    EXPECT_EQ(players.MaxId(), 3);
    EXPECT_EQ(players.CountPlayers(), 2) << "computer sides do not count";
    EXPECT_EQ(players.CountFlagged(), 2);
}

TEST(Player, LeavingMoneyAndKillingAll) {
    // The hero is reported saved only when a player leaves a multiplayer mission that is not over
    // yet. The other two cases each break one of these conditions.
    struct Case {
        bool multiplayer, gameOver, heroSaved;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        WorldFixture f;
        f.world.multiplayerMission = c.multiplayer;
        f.world.gameOver = c.gameOver;
        f.world.roundCounter = 12;
        Player* p = f.world.Players().Add(NewPlayer(f.world, "Anna", 0));
        p->admitted = p->inMission = 1;
        EXPECT_TRUE(p->IsInMission());
        p->MarkLeft();
        EXPECT_FALSE(p->IsInMission());
        EXPECT_EQ(p->admitted, 0);
        // MarkLeft stores the current round, which PurgeLeft later compares with the round it runs
        // in.
        EXPECT_EQ(p->leaveStamp, 12);
        EXPECT_EQ(f.notifier.calls ==
                      std::vector<std::string>{"SendHeroSaved " + std::to_string(p->id)},
                  c.heroSaved)
            << c.multiplayer << c.gameOver;
    }
    WorldFixture f;
    Player* p = f.world.Players().Add(NewPlayer(f.world, "Anna", 0));
    // The event carries the new total, not the change: taking 50 from 250 sends 200. The second
    // argument is passed on as the event's last number.
    p->AddMoney(250, 1);
    p->SubtractMoney(50, 0);
    EXPECT_EQ(p->money, 200);
    EXPECT_EQ(f.notifier.calls,
              (std::vector<std::string>{"SendEvent 103 250 1", "SendEvent 103 200 0"}));
    ScriptedUnit* a = AddUnit(f.world, *p, 5);
    ScriptedUnit* b = AddUnit(f.world, *p, 6);
    p->KillAllUnits();
    EXPECT_EQ(a->hitPoints, -50);
    EXPECT_EQ(b->hitPoints, -50);
    EXPECT_NE(p->diary, nullptr);
    EXPECT_EQ(p->diary->owner, p);
    EXPECT_EQ(p->manaReservePercent, 95);
}

// Money stops at the ends of its 32 bits instead of wrapping round.
TEST(Player, MoneySaturates) {
    struct Case {
        int money;
        // The change is 64 bits wide so that it can be negated for SubtractMoney below: the
        // negative of INT_MIN, 2147483648, does not fit in an int.
        long long change;
        int after;
    } cases[] = {
        {INT_MAX - 10, 100, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN + 10, -100, INT_MIN},
        {-5, INT_MIN, INT_MIN},       {1000, -300, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.money << " + " << c.change);
        WorldFixture f;
        Player* p = f.world.Players().Add(NewPlayer(f.world, "Anna", 0));
        p->money = c.money;
        p->AddMoney(c.change, 0);
        EXPECT_EQ(p->money, c.after);
        // The event must show the total after the stop at the limit. It is checked before
        // SubtractMoney runs, which would be free to add calls of its own.
        EXPECT_EQ(f.notifier.calls,
                  std::vector<std::string>{"SendEvent 103 " + std::to_string(c.after) + " 0"});
        // The money is set back so that subtracting the negated change starts from the same sum
        // and must end at the same limit.
        p->money = c.money;
        p->SubtractMoney(-c.change, 0);
        EXPECT_EQ(p->money, c.after);
    }
}

TEST(PlayerList, APlayerWhoLeftIsRemovedInALaterRound) {
    WorldFixture f;
    f.world.multiplayerMission = true;
    PlayerList& players = f.world.Players();
    Player* self = players.Add(NewPlayer(f.world, "Self", 0));
    Player* anna = players.Add(NewPlayer(f.world, "Anna", 0));
    Player* bert = players.Add(NewPlayer(f.world, "Bert", 0)); // never entered
    ASSERT_EQ(anna->id, 16);
    ASSERT_EQ(bert->id, 17);
    // Only Anna is marked as entered. Bert leaves in the same round but stays on the list until
    // his flag is set too, near the end of the test.
    anna->entered = 1;
    f.world.SetMap(MapSource(64, 64).Build());
    CWorldMap* map = f.world.Map();
    // A Ref reads null once its unit is destroyed, so it can still be asked after the purge, when
    // a raw pointer would dangle.
    const Ref<Unit> annasUnit(AddUnit(f.world, *anna, 20));
    // A unit on the player's list that another holder owns loses its owner, its cells and
    // falls.
    Unit loose(f.world, CLocation(20, 20, map), anna);
    // This unit joins the player's list but none of her groups. It lives on the test's stack, so
    // the purge has to let go of it without deleting it.
    anna->units.Add(loose);
    f.world.LiveUnits().Add(loose);
    ASSERT_TRUE(map->AddUnit(loose));
    // A unit of another player on the neighbouring cell shows that the purge clears only the
    // leaving player's units from the map and the live list.
    ScriptedUnit* mine = AddUnit(f.world, *self, 21);
    mine->location.Set(21, 20, map);
    ASSERT_TRUE(map->AddUnit(*mine));
    f.world.roundCounter = 7;
    anna->MarkLeft();
    bert->MarkLeft();
    // What MarkLeft sent is dropped here, so that the list checked after the purge holds only the
    // purge's own event.
    f.notifier.calls.clear();

    // The leave stamp is 7 and the round is still 7, so nobody goes yet.
    players.PurgeLeft(); // the same round
    EXPECT_EQ(players.Count(), 3);
    EXPECT_NE(annasUnit.Get(), nullptr);

    f.world.roundCounter = 8;
    players.PurgeLeft();
    EXPECT_EQ(players.Count(), 2);
    EXPECT_EQ(players.FindById(16), nullptr);
    EXPECT_EQ(players.FindById(17), bert);
    EXPECT_EQ(annasUnit.Get(), nullptr);
    EXPECT_EQ(loose.Owner(), nullptr);
    EXPECT_EQ(loose.hitPoints, -50);
    EXPECT_EQ(map->FindEntry(PackCell(20, 20)), nullptr);
    EXPECT_EQ(map->UnitAt(PackCell(21, 20)), mine);
    EXPECT_EQ(f.world.LiveUnits().Count(), 1);
    EXPECT_EQ(f.world.LiveUnits().Head(), mine);
    EXPECT_EQ(f.notifier.calls, std::vector<std::string>{"SendEvent 151 16 0"});
    EXPECT_EQ(f.console.lines, std::vector<std::string>{"Player Anna disconnected."});
    EXPECT_EQ(f.host.serverStateWrites, 1);
    EXPECT_EQ(players.nextId, 18) << "16 was not the highest id";

    // The highest id leaving gives it back.
    bert->entered = 1;
    f.world.roundCounter = 9;
    players.PurgeLeft();
    // The freed id 17 is handed out next, although the highest id left is Self's 1. After a
    // removal nextId is therefore not simply MaxId() + 1.
    EXPECT_EQ(players.nextId, 17);
    EXPECT_EQ(players.Count(), 1);
}

// A leave in the mission's first round (round 0) is not taken for "has not left": the player goes
// at an upkeep after it, as in any other round.
TEST(PlayerList, APlayerWhoLeftInTheFirstRoundIsRemovedToo) {
    WorldFixture f;
    f.world.multiplayerMission = true;
    PlayerList& players = f.world.Players();
    players.Add(NewPlayer(f.world, "Self", 0));
    Player* anna = players.Add(NewPlayer(f.world, "Anna", 0));
    anna->entered = 1;
    anna->admitted = anna->inMission = 1;
    f.world.roundCounter = 0;
    anna->MarkLeft();
    // A stamp of 0 would read as "has not left", so even a leave in round 0 must store something
    // above it.
    EXPECT_GT(anna->leaveStamp, 0);
    players.PurgeLeft();
    EXPECT_EQ(players.FindById(16), anna) << "purged in the round it left";
    // The loop leaves open which of the next rounds removes the player, since the stamp may lie
    // ahead of round 0, and it stops as soon as she is gone.
    for (DWORD round = 1; round <= 3 && players.FindById(16); ++round) {
        f.world.roundCounter = round;
        players.PurgeLeft();
    }
    EXPECT_EQ(players.FindById(16), nullptr) << "never purged";
    EXPECT_EQ(players.Count(), 1);
}

TEST(CharacterLock, OnlyThatCharactersLockFileInsideTheFolderIsDeleted) {
    testing_support::TempDir dir;
    const std::filesystem::path chr = dir / "chr";
    const std::filesystem::path outside = dir.MakeDir("elsewhere");
    // The refused names include path separators, dot names, a control character and 65 letters.
    // "Linked" and "Outside" are symbolic links, the lock of "Folder" is itself a directory, and
    // "Missing" has no folder at all.
    struct Case {
        std::string name;
        bool deleted;
    } cases[] = {
        {"Anna", true},
        {"Anna Maria_2.b-c", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a..b", false},
        {"../Anna", false},
        {"chr/Anna", false},
        {"Anna\\x", false},
        {"Ann\na", false},
        {"Linked", false},
        {"Outside", false},
        {"Folder", false},
        {"Missing", false},
        {std::string(65, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every character's lock, and one outside the folder.
        for (const char* name : {"Anna", "Anna Maria_2.b-c", "Bert", "a..b"})
            dir.Write("chr/" + std::string(name) + "/lockflag", "");
        // This is the file that the name ".." would reach, as chr/../lockflag. All locks are
        // written anew for each case, so one deletion can't hide another.
        dir.Write("lockflag", "");
        dir.Write("elsewhere/lockflag", "");
        dir.MakeDir("chr/Folder/lockflag");
        // The links of the case before must go first, because creating a link over an existing one
        // fails. remove takes away the link and not its target, and does nothing on the first
        // pass.
        std::filesystem::remove(chr / "Linked");
        std::filesystem::remove(chr / "Outside");
        std::filesystem::create_directory_symlink(chr / "Bert", chr / "Linked");
        std::filesystem::create_directory_symlink(outside, chr / "Outside");

        EXPECT_EQ(DeleteCharacterLock(chr, c.name), c.deleted);
        EXPECT_EQ(Exists(chr / "Anna" / "lockflag"), c.name != "Anna");
        EXPECT_EQ(Exists(chr / "Anna Maria_2.b-c" / "lockflag"), c.name != "Anna Maria_2.b-c");
        EXPECT_TRUE(Exists(chr / "Bert" / "lockflag"));
        EXPECT_TRUE(Exists(chr / "a..b" / "lockflag"));
        EXPECT_TRUE(Exists(dir / "lockflag"));
        EXPECT_TRUE(Exists(outside / "lockflag"));
        EXPECT_TRUE(Exists(chr / "Folder" / "lockflag"));
    }
    // An empty folder path is refused even with a name that is fine in itself.
    EXPECT_FALSE(DeleteCharacterLock({}, "Bert"));
    EXPECT_TRUE(Exists(chr / "Bert" / "lockflag"));
}

TEST(PlayerList, ARemovedPlayersLockFileGoesWithIt) {
    // The player is removed in every case, and only the fate of the lock differs. An empty
    // character name keeps the file without a word, while one that can't name a folder also puts a
    // line on the console.
    struct Case {
        std::string characterName;
        bool deleted;
        std::vector<std::string> console;
    } cases[] = {
        {"Anna", true, {"Player Anna disconnected."}},
        {"", false, {"Player Anna disconnected."}},
        {"../chr/Anna",
         false,
         {"Lock file of player 16 kept: its character name can't name a folder",
          "Player Anna disconnected."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characterName);
        testing_support::TempDir dir;
        dir.Write("chr/Anna/lockflag", "");
        WorldFixture f;
        f.host.characterFolder = dir / "chr";
        f.world.multiplayerMission = true;
        Player* anna = f.world.Players().Add(NewPlayer(f.world, "Anna", 0));
        // The lock is found by characterName, not by the player's name, which is "Anna"
        // throughout. The third name would lead back to Anna's own folder by way of "..", yet the
        // file must stay.
        anna->characterName = c.characterName;
        anna->entered = 1;
        f.world.roundCounter = 3;
        anna->MarkLeft();
        f.world.roundCounter = 4;
        f.world.Players().PurgeLeft();
        EXPECT_TRUE(f.world.Players().IsEmpty());
        EXPECT_EQ(Exists(dir / "chr/Anna/lockflag"), !c.deleted);
        EXPECT_EQ(f.console.lines, c.console);
    }
}

// Units, effects and spells of other players that refer to a removed player's units read
// null from then on, and the next sub-steps run over them (AddressSanitizer checks the reads).
TEST(PlayerList, ReferencesToARemovedPlayersUnitsReadNull) {
    world_test::FakeAi ai;
    WorldFixture f;
    f.world.SetAi(&ai);
    f.world.multiplayerMission = true;
    PlayerList& players = f.world.Players();
    Player* anna = players.Add(NewPlayer(f.world, "Anna", 0));
    Player* orcs = players.Add(NewPlayer(f.world, "Orcs", 1));
    anna->entered = 1;
    ScriptedUnit* hero = AddUnit(f.world, *anna, 30);
    ScriptedUnit* summoned = AddUnit(f.world, *anna, 31);
    anna->hero = hero;

    ScriptedUnit* orc = AddUnit(f.world, *orcs, 40);
    ScriptedUnit* wolf = AddUnit(f.world, *orcs, 41);
    // Every kind of reference gets a target among Anna's two units: attacker, target, followed
    // token, and the casters of an effect and of a spell.
    orc->lastAttacker = hero;
    orc->target = summoned;
    orc->moveState.followed = hero;
    wolf->lastAttacker = summoned;
    auto burning = std::make_unique<Effect>(f.world);
    burning->caster = hero;
    const Effect* burningRaw = wolf->effects.Add(std::move(burning));
    auto fireball = std::make_unique<SpellEffect>(f.world, CLocation());
    fireball->caster = summoned;
    const SpellEffect* fireballRaw = f.world.SpellEffects().Add(std::move(fireball));

    // What the others read of the removed units in each sub-step.
    int seen = 0;
    // Adds up hit points and ids of whatever the references still reach. A followed hero left in
    // place would add its id 30, so the sum stays 0 only while nothing of the removed units is
    // read.
    const auto look = [&seen](ScriptedUnit& u) {
        for (const Unit* other : {u.lastAttacker.Get(), u.TargetUnit()})
            if (other)
                seen += other->hitPoints;
        if (const Token* followed = u.moveState.followed.Get())
            seen += followed->Id();
        for (const Effect* e = u.effects.Head(); e; e = u.effects.NextAfter(e))
            if (const Unit* caster = e->caster.Get())
                seen += caster->hitPoints;
    };
    orc->onAct = look;
    wolf->onAct = look;

    f.world.roundCounter = 2;
    anna->MarkLeft();
    f.world.roundCounter = 3;
    players.PurgeLeft();
    EXPECT_EQ(players.FindByName("Anna"), nullptr);

    for (int step = 0; step < 16; ++step) {
        f.world.LiveUnits().ActAll(f.world.Corpses());
        f.world.SpellEffects().ActAll();
    }
    EXPECT_EQ(seen, 0);
    // Sixteen acts prove that the look really ran in each sub-step, without which a sum of 0 would
    // mean nothing.
    EXPECT_EQ(orc->acts, 16);
    EXPECT_EQ(orc->lastAttacker.Get(), nullptr);
    EXPECT_EQ(orc->TargetUnit(), nullptr);
    EXPECT_EQ(orc->moveState.followed.Get(), nullptr);
    EXPECT_EQ(wolf->lastAttacker.Get(), nullptr);
    EXPECT_EQ(burningRaw->caster.Get(), nullptr);
    EXPECT_EQ(fireballRaw->caster.Get(), nullptr);
    EXPECT_EQ(f.world.LiveUnits().Count(), 2);
    EXPECT_EQ(ai.calls.back(), "RemovePlayer 16");
    // The list is emptied while the AI is still attached, and the AI is detached after it, so the
    // world keeps no pointer to the local object.
    players.Clear();
    f.world.SetAi(nullptr);
}
