// Every sample mission and the multiplayer maps start on the game's host from the game folder
// (the description, then the map from the scenario archive or the folder) without a single
// warning, and the world then holds what the map file says: its players, its buildings, its
// units on their cells with their owners (the NPCs of the game's catalogue with its kinds and
// names), and their groups (outposts of the computer groups on a multiplayer map); its magic
// and its item sets; and what the description places: computer players with their groups,
// outposts, listed items and, on a multiplayer map, random sacks. The campaign's missions are
// won as their briefings say; on its main missions the pay and what the maps hold buy the inn's
// squads, and their winner has a place in the installation's hall of fame.
#include <map>
#include <set>

#include "campaign/shop/shoprules.h"
#include "campaign/state/campaign.h"
#include "campaign/state/famehallfile.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/clock.h"
#include "platform/diskpath.h"
#include "tests/host/mission/missionfixture.h"
#include "world/lists/buildinglist.h"
#include "world/lists/itemlist.h"
#include "world/map/cellentry.h"
#include "world/objects/itemmaking.h"
#include "world/objects/outpost.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/tavern.h"

using namespace mission_test;

namespace {

struct Sample {
    const char* name;
    int kind;
    bool multiplayer;
    const char* description; // the description file the host reads, or none
    int npcs;                // units of the NPC catalogue on the map
};

class MissionSamples : public MissionTest, public ::testing::WithParamInterface<Sample> {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        MountArchive("main.res"); // the NPCs' names
    }
    // Starts the sample's mission with the game's NPC catalogue and returns its map as the file
    // layer gives it. A single-player mission starts with the campaign's hero made, as it comes
    // from the missions before (the scripts name it).
    std::unique_ptr<CMapFile> Start(const Sample& s) {
        CGameServer& h = MakeGame(s.kind);
        npcs.Load(); // the game's catalogue
        self = &Self();
        if (!s.multiplayer)
            hero = h.CreatePremadeHero(*self, 25, 25, 25, 25, 1, 1);
        before = console.lines.size();
        EXPECT_EQ(h.StartMission(s.name), kHostOk);
        const std::string file = s.multiplayer ? s.name : std::string("Scenario\\") + s.name;
        return ParseMapFile(file.c_str());
    }
    std::vector<MissionTableLine> Rows(const std::string& section) {
        std::vector<MissionTableLine> rows;
        Loader().ReadMissionTable(section, rows);
        return rows;
    }
    int PatrolSections() {
        int n = 0;
        for (const auto& [name, section] : Loader().Sections())
            n += !section.Lookup("Patrol").empty();
        return n;
    }
    // The players of the description and "Outposts": not made from the map.
    bool FromDescription(const Player& p) {
        const std::vector<std::string> names = Loader().MissionPlayerNames();
        return p.name == "Outposts" || std::find(names.begin(), names.end(), p.name) != names.end();
    }
    Sack* SackAt(int x, int y) { return world().Sacks().SackAt(CLocation(x, y, world().Map())); }

    Player* self = nullptr;
    Unit* hero = nullptr;
    // The console's lines before the mission started.
    size_t before = 0;
};

} // namespace

TEST_P(MissionSamples, LoadWithoutAWarningIntoWhatTheMapSays) {
    const Sample& s = GetParam();
    std::unique_ptr<CMapFile> map = Start(s);
    ASSERT_TRUE(map->IsValid());
    CGameServer& h = *host;
    Player& self = *this->self;
    // Not a line on the console but the description's and one per patrol path, no text to the
    // player.
    std::vector<std::string> expected;
    if (*s.description)
        expected.push_back("Mission description loaded from " + h.BaseDir() + "World\\Mission\\" +
                           s.description);
    expected.insert(expected.end(), static_cast<size_t>(PatrolSections()), "Patrol path loaded.");
    EXPECT_EQ(std::vector<std::string>(console.lines.begin() + static_cast<long>(before),
                                       console.lines.end()),
              expected);
    EXPECT_EQ(Texts(1), std::vector<std::string>{});
    EXPECT_EQ(world().multiplayerMission, s.multiplayer);
    EXPECT_EQ(h.description, map->title);

    // The players: one per map player (the single player's human is map player 1), and "Self"
    // beside them in a multiplayer game, and those of the description.
    int described = 0;
    std::map<int, Player*> byNumber;
    PlayerListIter pit;
    for (Player* p = pit.First(world().Players()); p; p = pit.Next()) {
        if (FromDescription(*p))
            ++described;
        else if (p != &self || !s.multiplayer)
            byNumber[p->mapPlayerNumber] = p;
    }
    EXPECT_EQ(world().Players().Count(),
              static_cast<int>(map->players.size()) + (s.multiplayer ? 1 : 0) + described);
    for (size_t i = 0; i < map->players.size(); ++i) {
        Player* p = byNumber[static_cast<int>(i) + 1];
        ASSERT_NE(p, nullptr) << i;
        if (p != &self) {
            EXPECT_EQ(p->name, map->players[i]->Name());
        }
        EXPECT_EQ(p->computerFlag, map->players[i]->flags);
        EXPECT_EQ(p->colour, map->players[i]->colour + 1);
    }

    // The buildings, by number, on their cells with their owners.
    int outposts = 0;
    std::set<std::pair<Player*, int>> computerGroups;
    for (const auto& u : map->units)
        if (map->players[u->owner - 1]->IsComputer())
            computerGroups.insert(
                {byNumber[static_cast<int>(u->owner)], static_cast<int>(u->group)});
    for (const auto& st : map->structures) {
        Building* b = BuildingNumbered(st->number);
        ASSERT_NE(b, nullptr) << st->number;
        EXPECT_EQ(b->kind, st->kind);
        EXPECT_EQ(b->location.X(), st->cellX);
        EXPECT_EQ(b->location.Y(), st->cellY);
        EXPECT_EQ(b->Owner(), byNumber[st->owner]);
    }
    OwnerList<Building>::Iter bit;
    for (Building* b = bit.First(world().Buildings()); b; b = bit.Next())
        outposts += b->IsOutpost() && !FromDescription(*b->Owner());
    const int describedOutposts = static_cast<int>(Rows("Outposts").size());
    EXPECT_EQ(world().Buildings().Count(),
              static_cast<int>(map->structures.size()) + outposts + describedOutposts);
    EXPECT_EQ(outposts, s.multiplayer ? static_cast<int>(computerGroups.size()) : 0);

    // The units, by number, on their cells, with their owners, grouped by owner and number.
    int mapUnits = 0;
    TokenListIter uit;
    for (Unit* u = uit.First(world().LiveUnits()); u; u = uit.Next())
        mapUnits += u->number != 0;
    EXPECT_EQ(mapUnits, static_cast<int>(map->units.size()));
    std::map<std::pair<Player*, int>, UnitGroup*> groups;
    int npcUnits = 0;
    for (const auto& u : map->units) {
        Unit* unit = UnitNumbered(u->number);
        ASSERT_NE(unit, nullptr) << u->number;
        EXPECT_EQ(unit->location.X(), static_cast<int>(u->x >> 8));
        EXPECT_EQ(unit->location.Y(), static_cast<int>(u->y >> 8));
        Player* owner = byNumber[static_cast<int>(u->owner)];
        EXPECT_EQ(unit->Owner(), owner);
        ASSERT_NE(unit->Group(), nullptr);
        UnitGroup*& group = groups[{owner, static_cast<int>(u->group)}];
        if (!group)
            group = unit->Group();
        EXPECT_EQ(unit->Group(), group) << "one group per owner and number";
        EXPECT_NE(unit->typeCode, 0);
        if ((u->flags & 1) != 0) {
            // An NPC of the catalogue: its kind and name are the catalogue's.
            const CNpcRecord* npc = npcs.At(static_cast<int>(u->subtype));
            ASSERT_NE(npc, nullptr) << u->number;
            std::string name;
            const int kind = npc->ChooseName(hero ? hero->kind : 0, h.missionNumber, &name);
            EXPECT_EQ(unit->kind, tables.FindHumanRowByKind(kind));
            EXPECT_EQ(unit->templateName, name);
            EXPECT_FALSE(name.empty());
            ++npcUnits;
        } else {
            EXPECT_EQ(unit->typeCode & 0xFF, u->type & 0xFF);
        }
    }
    EXPECT_EQ(npcUnits, s.npcs);
    // The hero's own group besides.
    int groupCount = hero ? -1 : 0;
    for (Player* p = pit.First(world().Players()); p; p = pit.Next())
        if (!FromDescription(*p))
            groupCount += p->groups.Count();
    EXPECT_EQ(groupCount, static_cast<int>(groups.size()));
    h.EndMission();
}

TEST_P(MissionSamples, TheDescriptionsObjectsAndTheMapsMagicAndItemsArePlaced) {
    const Sample& s = GetParam();
    std::unique_ptr<CMapFile> map = Start(s);
    ASSERT_TRUE(map->IsValid());
    const CWorldMap& worldMap = *world().Map();

    // The computer players with every unit of their rows, in groups of their sections.
    for (const std::string& name : Loader().MissionPlayerNames()) {
        SCOPED_TRACE(name);
        Player* p = world().Players().FindByName(name);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsComputer());
        const MissionSection& section = *Loader().FindSection(name);
        const int groups = section.LookupInt("Groups");
        std::vector<std::string> sections;
        if (section.Lookup("Groups").empty())
            sections.push_back(name);
        for (int i = 1; i <= groups; ++i)
            sections.push_back(name + ".Group" + std::to_string(i));
        ASSERT_EQ(p->groups.Count(), static_cast<int>(sections.size()));
        GroupListIter git;
        size_t i = 0;
        for (UnitGroup* g = git.First(p->groups); g; g = git.Next(), ++i) {
            SCOPED_TRACE(sections[i]);
            EXPECT_EQ(g->ai->groupIndex, groups == 0 ? 0 : i + 1);
            int count = 0;
            for (const MissionTableLine& row : Rows(sections[i]))
                count += std::max(row.Field(1), 0);
            EXPECT_EQ(g->Count(), count);
            EXPECT_GT(count, 0);
            UnitGroupIter uit;
            for (Unit* u = uit.First(g->Units()); u; u = uit.Next()) {
                EXPECT_EQ(u->Owner(), p);
                EXPECT_TRUE(world().LiveUnits().FindById(u->Id()));
            }
        }
    }

    // Outposts where their rows say, and a sack of the listed items at each row's cell.
    for (const MissionTableLine& row : Rows("Outposts")) {
        const Building* found = world().Buildings().FindIf([&](const Building& o) {
            return o.IsOutpost() && o.location.X() == row.Field(2) &&
                   o.location.Y() == row.Field(3);
        });
        ASSERT_NE(found, nullptr) << row.name;
        const auto& production = static_cast<const Outpost*>(found)->production;
        ASSERT_EQ(production.size(), 1u);
        EXPECT_EQ(production[0].count, row.Field(1));
        EXPECT_EQ(found->Owner()->name, "Outposts");
    }
    for (const MissionTableLine& row : Rows("Items")) {
        Sack* sack = SackAt(row.Field(2), row.Field(3));
        ASSERT_NE(sack, nullptr) << row.name;
        const std::unique_ptr<Item> item = FindItem(world(), row.name);
        ASSERT_NE(item, nullptr) << row.name;
        const Item* held = sack->contents->FindByType(item->typeId);
        ASSERT_NE(held, nullptr) << row.name;
        EXPECT_EQ(held->count, row.Field(1));
    }

    // The map's magic: specials on their cells, casters at their buildings, spellbook spells.
    int casters = 0;
    for (const MapMagicRecord& m : map->magic) {
        const bool onCell = m.cellX != 0 || m.cellY != 0;
        if (onCell && m.selector < 4) {
            const MapCellEntry* entry =
                worldMap.FindEntry(PackCell(static_cast<int>(m.cellX), static_cast<int>(m.cellY)));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->special[0], m.spell);
        }
        if (onCell && m.itemSet < 0 && (m.selector & 4))
            ++casters;
        if (m.itemSet < 0 && (m.selector & 8)) {
            Unit* u = UnitNumbered(static_cast<int>(m.value));
            ASSERT_NE(u, nullptr);
            ASSERT_NE(u->spellbook, nullptr);
            EXPECT_NE(u->spellbook->At(m.spell), nullptr);
        }
    }
    EXPECT_EQ(world().Casters().Count(), casters);

    // The item sets: every member carried, worn or in the sack of its cell (with its gold).
    int sacks = static_cast<int>(Rows("Items").size());
    for (const MapItemSet& set : map->itemSets) {
        if (set.carrier == 0) {
            ++sacks;
            Sack* sack = SackAt(static_cast<int>(set.x >> 8), static_cast<int>(set.y >> 8));
            ASSERT_NE(sack, nullptr);
            EXPECT_GE(sack->gold, static_cast<int>(set.gold));
            for (DWORD code : set.codes)
                EXPECT_NE(sack->contents->FindByType(static_cast<WORD>(code)), nullptr) << code;
            continue;
        }
        Unit* carrier = UnitNumbered(set.carrier);
        ASSERT_NE(carrier, nullptr);
        for (size_t k = 0; k < set.MemberCount(); ++k) {
            const WORD code = static_cast<WORD>(set.codes[k]);
            const bool held = carrier->bag->FindByType(code) ||
                              (carrier->weapon && carrier->weapon->typeId == code) ||
                              (carrier->shield && carrier->shield->typeId == code);
            EXPECT_TRUE(held || set.worn[k] != 0) << code;
        }
    }
    // Random sacks besides on a multiplayer map only.
    if (s.multiplayer)
        EXPECT_GT(world().Sacks().Count(), sacks);
    else
        EXPECT_EQ(world().Sacks().Count(), sacks);
    EXPECT_EQ(Texts(1), std::vector<std::string>{});
    host->EndMission();
}

INSTANTIATE_TEST_SUITE_P(Maps, MissionSamples,
                         ::testing::Values(Sample{"1.tvm", kServerSinglePlayer, false, "1.ini", 0},
                                           Sample{"2.tvm", kServerSinglePlayer, false, "2.ini", 0},
                                           Sample{"3.tvm", kServerSinglePlayer, false, "3.ini", 1},
                                           Sample{"10.tvm", kServerSinglePlayer, false, "10.ini", 0},
                                           Sample{"20.tvm", kServerSinglePlayer, false, "20.ini", 0},
                                           Sample{"30.tvm", kServerSinglePlayer, false, "30.ini", 0},
                                           Sample{"40.tvm", kServerSinglePlayer, false, "40.ini", 0},
                                           Sample{"15.tvm", kServerSinglePlayer, false, "15.ini", 0},
                                           Sample{"25.tvm", kServerSinglePlayer, false, "25.ini", 0},
                                           Sample{"fords.tvm", kServerNetworkPlaying, true,
                                                  "fords.ini", 0},
                                           Sample{"glade.tvm", kServerNetworkPlaying, true, "", 0}),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

TEST_F(MissionTest, TheCampaignsMissionsFollowOneAnotherWithTheSamePlayer) {
    ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("scenario.res");
    MountArchive("main.res");
    CGameServer& h = MakeGame(kServerSinglePlayer);
    npcs.Load();
    Player& self = Self();
    Unit* hero = h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 1);
    ASSERT_NE(hero, nullptr);
    const size_t before = console.lines.size();
    for (const char* name : {"1.tvm", "2.tvm", "3.tvm"}) {
        ASSERT_EQ(h.StartMission(name), kHostOk) << name;
        std::unique_ptr<CMapFile> map = ParseMapFile((std::string("Scenario\\") + name).c_str());
        EXPECT_GT(world().Players().Count(), static_cast<int>(map->players.size())) << name;
        EXPECT_EQ(world().Players().Head(), &self);
        // The scripts watch the hero: the mission is lost when it dies.
        const std::vector<ScriptCheck>& checks = Ai().Rules().checks;
        EXPECT_TRUE(std::any_of(checks.begin(), checks.end(), [hero](const ScriptCheck& c) {
            return c.refs.unit.Get() == hero;
        })) << name;
        EXPECT_GT(world().LiveUnits().Count(), static_cast<int>(map->units.size()));
        for (int i = 0; i < 40; ++i)
            h.Tick();
        h.PrepareLocalGame();
        EXPECT_EQ(world().Players().Count(), 1);
    }
    for (size_t i = before; i < console.lines.size(); ++i)
        EXPECT_TRUE(console.lines[i].rfind("Mission description loaded from ", 0) == 0 ||
                    console.lines[i] == "Patrol path loaded.")
            << console.lines[i];
    EXPECT_TRUE(Texts(1).empty());
}

// The campaign missions' extra humans join the arriving hero: made from the description's
// "Humans" row, named and equipped from its hero bag, the player's own in its first group, on
// the map; once per mission, and with the escort option guarding the hero.
struct ArrivingSample {
    const char* map;
    const char* row;  // the description's row, name first
    const char* name; // the hero bag's name
    bool escort;
};

class ArrivingHumans : public MissionTest, public ::testing::WithParamInterface<ArrivingSample> {
};

TEST_P(ArrivingHumans, JoinTheHeroFromTheDescription) {
    const ArrivingSample& s = GetParam();
    ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("scenario.res");
    MountArchive("main.res");
    CGameServer& h = MakeGame(kServerSinglePlayer);
    npcs.Load();
    Player& self = Self();
    h.options.heroOptions[4] = s.escort ? 1 : 0;
    ASSERT_EQ(h.StartMission(s.map), kHostOk);

    std::vector<ArrivingHumansRow> rows;
    ASSERT_TRUE(Loader().ReadArrivingHumans(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, s.row);
    EXPECT_EQ(rows[0].count, 1);
    EXPECT_EQ(rows[0].x, -1);
    EXPECT_EQ(rows[0].y, 0);
    EXPECT_EQ(rows[0].radius, 4);

    Unit* hero = h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 1);
    ASSERT_NE(hero, nullptr);
    const int before = self.units.Count();
    std::set<const Unit*> had;
    TokenListIter uit;
    for (Unit* u = uit.First(self.units); u; u = uit.Next())
        had.insert(u);
    const int live = world().LiveUnits().Count();
    h.EnterMission(self, true);
    EXPECT_EQ(Ai().EnteredPlayers(), 1);
    ASSERT_EQ(self.units.Count(), before + 1);
    EXPECT_EQ(world().LiveUnits().Count(), live + 2) << "the hero and the extra human";
    Unit* extra = self.units.FindIf([&had](const Unit& u) { return !had.contains(&u); });
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->templateName, s.name);
    EXPECT_EQ(extra->Owner(), &self);
    EXPECT_EQ(extra->Group(), self.groups.Head());
    EXPECT_EQ(extra->location.Map(), world().Map());
    EXPECT_TRUE(world().LiveUnits().Contains(extra));
    ASSERT_NE(extra->ai, nullptr);
    if (s.escort) {
        EXPECT_EQ(extra->orderCode, kAiGuard);
        EXPECT_EQ(extra->ai->protectedUnit.Get(), hero);
    } else {
        EXPECT_NE(extra->orderCode, kAiGuard);
        EXPECT_EQ(extra->ai->protectedUnit.Get(), nullptr);
    }

    // A second arrival places nobody and counts nobody again.
    h.EnterMission(self, true);
    EXPECT_EQ(self.units.Count(), before + 1);
    EXPECT_EQ(world().LiveUnits().Count(), live + 2);
    EXPECT_EQ(Ai().EnteredPlayers(), 1);
    h.EndMission();
}

INSTANTIATE_TEST_SUITE_P(Campaign, ArrivingHumans,
                         ::testing::Values(ArrivingSample{"1.tvm", "Militia#1", "Berin", false},
                                           ArrivingSample{"3.tvm", "Hunter#2", "Wolfram", true}),
                         [](const ::testing::TestParamInfo<ArrivingSample>& info) {
                             return std::string(info.param.map).substr(0, 1) +
                                    (info.param.escort ? "Escorted" : "Waiting");
                         });

// The campaign's missions played on the game's host: the hero that arrives at mission 3's
// forest path and walks to the ruin wins it once (the players hear the mission's event); the
// hero of mission 1 that falls loses it once.
class PlayedMission : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        MountArchive("main.res");
    }
    // The host seeds its random draws from the millisecond clock when it is made and when a
    // mission starts, and the AI controller from the calendar when the mission makes it: both
    // clocks stand still while the game and the mission are made, so that every run places
    // the same units and plays the same fights.
    struct StillClocks {
        StillClocks() {
            platform::SetClockSource([] { return DWORD{1234}; });
            platform::SetCalendarSource([] { return LONGLONG{1234}; });
        }
        ~StillClocks() {
            platform::SetClockSource({});
            platform::SetCalendarSource({});
        }
        StillClocks(const StillClocks&) = delete;
        StillClocks& operator=(const StillClocks&) = delete;
    };
    // The single player's hero, made before the mission and arrived in it.
    Unit* Arrive(const char* map) {
        const StillClocks still;
        CGameServer& h = MakeGame(kServerSinglePlayer);
        npcs.Load();
        Player& self = Self();
        Unit* hero = h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 1);
        EXPECT_EQ(h.StartMission(map), kHostOk);
        h.EnterMission(self, true);
        return hero;
    }
    void Rounds(int n) {
        for (int i = 0; i < 16 * n; ++i)
            host->Tick();
    }
    // The player's client orders the hero to walk to the ruin.
    void WalkToTheRuin(Unit& hero) {
        CMsgUnitOrder walk;
        walk.type = 22;
        walk.subKind = 1;
        walk.sender = hero.Owner()->id;
        walk.cellX = 49;
        walk.cellY = 50;
        walk.AddUnit(hero.Id());
        host->DispatchClientMessage(walk);
    }
    // Each live unit's id, cell, hit points, order and action, and the random generator's
    // next draw.
    std::string Snapshot() {
        CWorldRandom next = world().Rng();
        std::string s = "draw " + std::to_string(next.Draw());
        TokenListIter it;
        for (Unit* u = it.First(world().LiveUnits()); u; u = it.Next())
            s += "; " + std::to_string(u->Id()) + " at " + std::to_string(u->location.X()) + "," +
                 std::to_string(u->location.Y()) + " hp " + std::to_string(u->hitPoints) +
                 " order " + std::to_string(u->orderCode) + " action " +
                 std::to_string(u->actionCode);
        return s;
    }
    // The mission's events of the value since the last call; the mission results among the
    // messages are counted on (180 failures, 181 successes).
    int Events(int value) {
        int n = 0;
        for (const nettest::Bytes& m : Received(1)) {
            n += m[0] == MsgSrvEvent182 && notify_test::Decode<CMsgEvent>(m)->value1 == value;
            failures += m[0] == MsgMissionResult;
            successes += m[0] == MsgMissionResult + 1;
        }
        return n;
    }
    int failures = 0;
    int successes = 0;
};

TEST_F(PlayedMission, TheHeroAtTheRuinWinsOnce) {
    Unit* hero = Arrive("3.tvm");
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->location.Map(), world().Map());
    Rounds(2);
    EXPECT_EQ(Ai().Tallies().complete, 0) << "the hero is still on the forest path";
    Received(1);
    WalkToTheRuin(*hero);
    for (int round = 0; round < 60 && Ai().Tallies().complete == 0; ++round)
        Rounds(1);
    EXPECT_LE(CellDistance(hero->location.X(), hero->location.Y(), 49, 51), 2);
    EXPECT_EQ(Ai().Tallies().complete, 1);
    EXPECT_EQ(Ai().Tallies().failed, 0);
    EXPECT_EQ(Events(1), 1) << "the goods are found";
    // The player is told it won, once, at the end of the round the scripts found the hero
    // there.
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(hero->Owner()->state, 1);
    // The ruin's guards go on fighting the hero: should it fall now, its side would still lose
    // (a human of the side died), so the rounds after only look at the scripts.
    Rounds(2);
    EXPECT_EQ(Ai().Tallies().complete, 1) << "the pattern fires once";
    EXPECT_EQ(Events(1), 0);
    EXPECT_EQ(successes, 1);
    host->EndMission();
}

// Two games of the mission on the same clocks play the same, unit for unit and round for
// round, though their objects lie elsewhere in memory: nothing the host, the AI or the paths
// decide hangs on addresses or on the clocks after the start.
TEST_F(PlayedMission, PlaysTheSameTwice) {
    std::vector<std::string> games[2];
    for (std::vector<std::string>& rounds : games) {
        Unit* hero = Arrive("3.tvm");
        ASSERT_NE(hero, nullptr);
        rounds.push_back(Snapshot());
        WalkToTheRuin(*hero);
        for (int round = 0; round < 40; ++round) {
            Rounds(1);
            rounds.push_back(Snapshot());
        }
        host->EndMission();
        host.reset();
    }
    ASSERT_EQ(games[0].size(), games[1].size());
    for (size_t round = 0; round < games[0].size(); ++round)
        ASSERT_EQ(games[0][round], games[1][round]) << "round " << round;
}

TEST_F(PlayedMission, TheFallenHeroLosesOnce) {
    Unit* hero = Arrive("1.tvm");
    ASSERT_NE(hero, nullptr);
    Player* self = hero->Owner();
    ASSERT_NE(self, nullptr);
    Rounds(1);
    EXPECT_EQ(Ai().Tallies().failed, 0);
    // Past the blow that only fells: the hero dies.
    hero->hitPoints = -20;
    Rounds(4);
    EXPECT_EQ(hero->orderCode, kAiDead);
    EXPECT_EQ(Ai().Tallies().failed, 1);
    EXPECT_EQ(Ai().Tallies().complete, 0);
    Rounds(2);
    EXPECT_EQ(Ai().Tallies().failed, 1) << "the pattern fires once";
    // The player is told it lost, once: the hero's death and the scripts' verdict are one loss.
    Events(0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(self->state, kPlayerLost);
    host->EndMission();
}

// Each mission of the sample campaign played on the game's host as its briefing tells the
// player, by the orders the player's client sends for the hero alone (the hero the creation
// screen offers first, with nothing added): attack each foe of the group in turn, walk to the
// place, or pick up the sack with the item. The mission is won once, within three minutes of
// play at the normal speed (16 sub-steps a second), and the hero lives.
enum class Goal { Defeat, Reach, Find };

struct CampaignPlay {
    const char* map;
    Goal goal;
    int x, y; // the place, or the sack's cell
};

// The main missions in their order, then the side missions.
constexpr CampaignPlay kCampaignPlays[] = {
    {"10.tvm", Goal::Defeat, 0, 0},  {"20.tvm", Goal::Reach, 30, 14},
    {"30.tvm", Goal::Find, 30, 30},  {"40.tvm", Goal::Defeat, 0, 0},
    {"15.tvm", Goal::Reach, 24, 27}, {"25.tvm", Goal::Defeat, 0, 0}};
constexpr int kMainMissions = 4;

constexpr BYTE kOrderMoveTo = 22;
constexpr BYTE kOrderAttackUnit = 25;
constexpr BYTE kOrderPickUpSack = 33;
// Three minutes of play.
constexpr int kPlayRounds = 180;
// Rounds after which the player clicks again when the hero is not yet done.
constexpr int kClickAgain = 8;

// A mission played as its briefing tells the player.
class BriefedPlay : public PlayedMission {
protected:
    // The hero the creation screen offers first, a male fighter with the statistics of the
    // game's catalogue, made for a new game.
    Unit* MakeTheSampleHero() {
        const CRegistry catalogue("scenario\\npc.reg");
        const auto stat = [&](const char* key) {
            return static_cast<BYTE>(catalogue.GetInt("MaleFighter", key, 0));
        };
        const StillClocks still;
        CGameServer& h = MakeGame(kServerSinglePlayer);
        npcs.Load();
        self = &Self();
        return h.CreatePremadeHero(*self, stat("Body"), stat("Reaction"), stat("Mind"),
                                   stat("Spirit"), stat("Skill"), stat("Face"));
    }
    // The hero arrived in the mission.
    void Enter(const char* map) {
        const StillClocks still;
        EXPECT_EQ(host->StartMission(map), kHostOk);
        host->EnterMission(*self, true);
    }
    Unit* ArriveWithTheSampleHero(const char* map) {
        Unit* hero = MakeTheSampleHero();
        Enter(map);
        return hero;
    }
    void Order(Unit& hero, BYTE type, int x, int y, WORD target) {
        CMsgUnitOrder order;
        order.type = type;
        order.subKind = UnitOrderSubKind(type);
        order.sender = hero.Owner()->id;
        order.cellX = static_cast<WORD>(x);
        order.cellY = static_cast<WORD>(y);
        order.target = target;
        order.AddUnit(hero.Id());
        host->DispatchClientMessage(order);
    }
    // A foe of the group the mission names (the map's units 1 and 2) still standing.
    Unit* Foe() {
        for (int number : {1, 2})
            if (Unit* u = UnitNumbered(number); u && u->orderCode != kAiDead && u->hitPoints > 0)
                return u;
        return nullptr;
    }
    // Plays the mission the hero is in by the orders the player's client sends for the hero
    // alone: each foe of the group attacked in turn, the place walked to, or the sack with the
    // item picked up; until the mission is won, the hero falls or three minutes of play have
    // passed. The rounds played.
    int Play(Unit& hero, const CampaignPlay& s) {
        Unit* aimedAt = nullptr;
        int round = 0;
        for (; round < kPlayRounds && Ai().Tallies().complete == 0; ++round) {
            const bool again = round % kClickAgain == 0;
            switch (s.goal) {
            case Goal::Defeat:
                if (Unit* foe = Foe(); foe && (foe != aimedAt || again)) {
                    Order(hero, kOrderAttackUnit, 0, 0, foe->Id());
                    aimedAt = foe;
                }
                break;
            case Goal::Reach:
                if (again)
                    Order(hero, kOrderMoveTo, s.x, s.y, 0);
                break;
            case Goal::Find:
                if (again)
                    Order(hero, kOrderPickUpSack, s.x, s.y, 0);
                break;
            }
            Rounds(1);
            if (Ai().Tallies().failed != 0)
                break;
        }
        return round;
    }

    Player* self = nullptr;
};

class CampaignMissions : public BriefedPlay, public ::testing::WithParamInterface<CampaignPlay> {};

TEST_P(CampaignMissions, AreWonByTheHeroAsTheBriefingSays) {
    const CampaignPlay& s = GetParam();
    Unit* hero = ArriveWithTheSampleHero(s.map);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->location.Map(), world().Map());
    if (s.goal == Goal::Defeat) {
        ASSERT_NE(Foe(), nullptr);
        EXPECT_NE(Foe()->Owner(), hero->Owner());
    }
    Received(1);
    const int rounds = Play(*hero, s);
    EXPECT_EQ(Ai().Tallies().failed, 0) << "round " << rounds;
    EXPECT_EQ(Ai().Tallies().complete, 1) << "not won in " << rounds << " rounds";
    EXPECT_EQ(Events(1), 1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(hero->hitPoints, 0);
    EXPECT_NE(hero->orderCode, kAiDead);
    if (s.goal == Goal::Defeat)
        EXPECT_EQ(Foe(), nullptr);
    else if (s.goal == Goal::Reach)
        EXPECT_LE(CellDistance(hero->location.X(), hero->location.Y(), s.x, s.y), 2);
    else
        EXPECT_NE(hero->Bag().FindByType(FindItem(world(), "Scroll Astral")->typeId), nullptr);
    host->EndMission();
}

INSTANTIATE_TEST_SUITE_P(Campaign, CampaignMissions, ::testing::ValuesIn(kCampaignPlays),
                         [](const ::testing::TestParamInfo<CampaignPlay>& info) {
                             std::string n = info.param.map;
                             return "Mission" + n.substr(0, n.find('.'));
                         });

// The sample campaign's money as a player meets it on the main missions alone: the payments of
// the missions won and what he finds on their maps, sold at the shop (the sacks' gold as it is),
// pay for a squad of the inn for mission 30 and, that one paid, for another for mission 40, at
// the price the host charges for the kind's whole count (the catalogue's prices times the
// level's factor).
TEST_F(BriefedPlay, TheMainMissionsPayForASquadForMissions30And40) {
    MakeTheSampleHero();
    const CRegistry scenario("Scenario\\Scenario.reg");
    const auto ints = [&](int n, const char* key) {
        std::vector<int> v;
        scenario.GetIntArray(("Mission" + std::to_string(n)).c_str(), key, v);
        return v;
    };
    std::vector<int> counts;
    scenario.GetIntArray("General", "MercenaryCount", counts);
    std::set<int> enabled;
    long long money = 0;
    for (int i = 0; i < kMainMissions; ++i) {
        const int n = 10 * (i + 1);
        SCOPED_TRACE(n);
        if (LevelFactor(n) > 0) {
            long long cheapest = -1;
            for (int kind : ints(n, "Mercenaries")) {
                if (!enabled.contains(kind) || kind < 1 || size_t(kind) > counts.size() ||
                    counts[size_t(kind - 1)] <= 0)
                    continue;
                const NpcPrices prices = host->NpcPricesOf(kind);
                const long long price =
                    (1LL * counts[size_t(kind - 1)] * prices.perUnit + prices.base) *
                    LevelFactor(n);
                if (cheapest < 0 || price < cheapest)
                    cheapest = price;
            }
            ASSERT_GT(cheapest, 0) << "no squad on offer";
            EXPECT_LE(cheapest, money) << "the cheapest squad with the money of the missions won";
            money -= cheapest;
        }
        if (i + 1 == kMainMissions)
            break;
        Enter(kCampaignPlays[i].map);
        long long found = 0;
        OwnerList<Sack>::Iter it;
        for (Sack* sack = it.First(world().Sacks()); sack; sack = it.Next()) {
            found += sack->gold;
            for (int k = 0; k < sack->contents->Count(); ++k)
                if (const Item* item = sack->contents->At(k); item->Price() > 0)
                    found += SalePrice(item->Price(), item->count);
        }
        EXPECT_GT(found, 0);
        money += scenario.GetInt(("Mission" + std::to_string(n)).c_str(), "Payment", 0) + found;
        for (int kind : ints(n, "EnableMercenary"))
            enabled.insert(kind);
        host->PrepareLocalGame();
    }
}

// A winner of the sample campaign has a place in the hall of fame a new player finds (the
// installation's): one who wins the main missions as their briefings say, with the hero alone and
// the quickest clicks, scores among the hall's five best; one who takes three times as long still
// beats its last two.
TEST_F(BriefedPlay, AWinnerOfTheCampaignHasAPlaceInTheSampleHall) {
    Unit* hero = MakeTheSampleHero();
    ASSERT_NE(hero, nullptr);
    int rounds = 0, killed = 0;
    for (int i = 0; i < kMainMissions; ++i) {
        const CampaignPlay& s = kCampaignPlays[i];
        SCOPED_TRACE(s.map);
        Enter(s.map);
        std::vector<WORD> foes;
        TokenListIter it;
        for (Unit* u = it.First(world().LiveUnits()); u; u = it.Next())
            if (u->Owner() != self && u->hitPoints > 0)
                foes.push_back(u->Id());
        rounds += Play(*hero, s);
        ASSERT_EQ(Ai().Tallies().complete, 1);
        for (WORD id : foes) {
            const Unit* u = world().LiveUnits().FindById(id);
            killed += !u || u->hitPoints <= 0 || u->orderCode == kAiDead;
        }
        host->PrepareLocalGame();
    }
    // The hall a new player finds, in the installation's folder with nothing in his own data
    // folder yet.
    ::setenv("TARVEL_DATA_DIR", (dir / "data").c_str(), 1);
    const std::string cwd = platform::GetCurrentDirectoryPath();
    ASSERT_TRUE(platform::SetCurrentDirectoryPath(testing_support::GameDir()));
    CCampaign installed;
    installed.LoadFameHall();
    ASSERT_TRUE(platform::SetCurrentDirectoryPath(cwd));
    ::unsetenv("TARVEL_DATA_DIR");
    const std::vector<CFameEntry> sample = installed.fameEntries;
    ASSERT_EQ(sample.size(), size_t(kFameLimit));
    const auto place = [&](int timePlayed) {
        CCampaign hall;
        hall.fameEntries = sample;
        CFameEntry winner;
        winner.name = "Winner";
        winner.score = CCampaign::FameScore(hero->experience, killed, timePlayed);
        hall.InsertFameEntry(winner);
        const auto at = std::find(hall.fameEntries.begin(), hall.fameEntries.end(), winner);
        return std::pair{int(at - hall.fameEntries.begin()), winner.score};
    };
    const auto [quick, quickScore] = place(rounds);
    EXPECT_LT(quick, 5) << "a score of " << quickScore << " (" << hero->experience
                        << " experience, " << killed << " killed, " << rounds << " rounds)";
    const auto [slow, slowScore] = place(3 * rounds);
    EXPECT_LT(slow, kFameLimit - 2) << "a score of " << slowScore;
}

// The bandit camp's briefing sends the hero to the camp fire: the place whose reaching wins the
// mission (the hero near a cell) holds the rules' camp fire.
TEST_F(PlayedMission, TheCampFireStandsWhereTheBanditCampIsWon) {
    Unit* hero = Arrive("20.tvm");
    ASSERT_NE(hero, nullptr);
    const std::vector<ScriptCheck>& checks = Ai().Rules().checks;
    const auto reach = std::find_if(checks.begin(), checks.end(), [hero](const ScriptCheck& c) {
        return c.type == 3 && c.refs.unit.Get() == hero;
    });
    ASSERT_NE(reach, checks.end());
    const int x = reach->params[0], y = reach->params[1];
    const int campfire = world().Tables().buildings.FindByName("Campfire");
    ASSERT_GT(campfire, 0);
    const Building* found = world().Buildings().FindIf(
        [&](const Building& b) { return b.location.X() == x && b.location.Y() == y; });
    ASSERT_NE(found, nullptr) << "nothing stands at (" << x << ", " << y << ")";
    EXPECT_EQ(found->kind, campfire);
    host->EndMission();
}

// Every side a sample mission's description adds (its computer players and the player of its
// outposts) fights the hero: the hero, put beside one of the side's units, is struck by the
// side and strikes it back.
struct FightSample {
    const char* map;
    int kind;
};

class DescribedSides : public PlayedMission, public ::testing::WithParamInterface<FightSample> {
protected:
    // The mission started on the host with the player's hero arrived in it, the same in every
    // run.
    Unit* Begin(const FightSample& s) {
        const StillClocks still;
        CGameServer& h = MakeGame(s.kind);
        npcs.Load();
        Player& self = Self();
        Unit* hero = h.CreatePremadeHero(self, 25, 25, 25, 25, 1, 1);
        EXPECT_EQ(h.StartMission(s.map), kHostOk);
        h.EnterMission(self, true);
        return hero;
    }
    // The players the description made.
    std::vector<std::string> Sides() {
        std::vector<std::string> names = Loader().MissionPlayerNames();
        if (world().Players().FindByName("Outposts"))
            names.emplace_back("Outposts");
        return names;
    }
};

TEST_P(DescribedSides, FightTheHero) {
    const FightSample& s = GetParam();
    ASSERT_NE(Begin(s), nullptr);
    const std::vector<std::string> sides = Sides();
    ASSERT_FALSE(sides.empty());
    for (const std::string& name : sides) {
        SCOPED_TRACE(name);
        Unit* hero = Begin(s);
        ASSERT_NE(hero, nullptr);
        // A bow, which reaches a flyer too.
        std::unique_ptr<Item> bow = FindItem(world(), "Wood Long Bow");
        ASSERT_NE(bow, nullptr);
        hero->PutOnToBag(std::move(bow));
        ASSERT_GT(hero->reach, 1);
        Player* side = world().Players().FindByName(name);
        ASSERT_NE(side, nullptr);
        // An outpost's side has its units once the outpost has made them.
        BuildingList::Iter bit;
        for (Building* b = bit.First(world().Buildings()); b; b = bit.Next())
            if (b->IsOutpost() && b->Owner() == side)
                static_cast<Outpost*>(b)->countdown = 0;
        if (side->units.IsEmpty())
            Rounds(1);
        Unit* foe = side->units.FindIf(
            [this](const Unit& u) { return world().LiveUnits().Contains(&u) && u.hitPoints > 0; });
        ASSERT_NE(foe, nullptr);
        // The hero alone with the side: everyone else leaves the map.
        std::vector<Unit*> others;
        TokenListIter lit;
        for (Unit* u = lit.First(world().LiveUnits()); u; u = lit.Next())
            if (u != hero && u->Owner() != side)
                others.push_back(u);
        for (Unit* u : others)
            u->LeaveMap();
        // The hero beside it.
        bool beside = false;
        for (int dy = -1; dy <= 1 && !beside; ++dy)
            for (int dx = -1; dx <= 1 && !beside; ++dx)
                beside = (dx || dy) && world().Map()->TeleportUnit(*hero, foe->location.X() + dx,
                                                                   foe->location.Y() + dy);
        ASSERT_TRUE(beside);
        bool struck = false;
        bool strikes = false;
        for (int i = 0; i < 16 * 30 && !(struck && strikes); ++i) {
            host->Tick();
            const Unit* by = hero->lastAttacker.Get();
            struck = struck || (by && by->Owner() == side);
            strikes = strikes || side->units.FindIf([hero](const Unit& u) {
                return u.lastAttacker.Get() == hero;
            }) != nullptr;
            // The hero lives through it.
            if (hero->hitPoints < hero->maxHitPoints / 2)
                hero->hitPoints = hero->maxHitPoints;
        }
        EXPECT_TRUE(struck) << "the side strikes the hero";
        EXPECT_TRUE(strikes) << "the hero strikes the side";
        host->EndMission();
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, DescribedSides,
                         ::testing::Values(FightSample{"1.tvm", kServerSinglePlayer},
                                           FightSample{"2.tvm", kServerSinglePlayer},
                                           FightSample{"3.tvm", kServerSinglePlayer},
                                           FightSample{"fords.tvm", kServerNetworkPlaying}),
                         [](const ::testing::TestParamInfo<FightSample>& info) {
                             std::string n = info.param.map;
                             return n.substr(0, n.find('.'));
                         });
