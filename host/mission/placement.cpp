// The mission description's objects placed after the map: outposts, the computer players with
// their groups and standing orders, the listed items, and random item sacks.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/gameserver.h"
#include "ai/hostai.h"
#include "host/mission/missionloader.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/human.h"
#include "world/objects/itemgen.h"
#include "world/objects/itemmaking.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

constexpr const char* kOutpostsSection = "Outposts";
constexpr const char* kOutpostsPlayer = "Outposts";
constexpr const char* kPlayersSection = "Players";
constexpr const char* kItemsSection = "Items";
constexpr const char* kDefaultPlayer = "Monsters";

// Control words of computer players.
constexpr int kComputerSide = 1;
constexpr int kFriendlyComputerSide = 2;

// The spread of a group's anchor until a row gives one.
constexpr int kDefaultSpread = 8;
// The spell every group unit with a spellbook can cast.
constexpr int kLightning = 13;

// Random sacks: items priced 0 to 500, 0 to 3 of them; gold 100 to 500 in a sack without any;
// cells 10 in from every edge; at least 10 sacks.
constexpr int kRandomItemMaxPrice = 500;
constexpr int kRandomItemsUpTo = 3;
constexpr int kRandomGoldBase = 100;
constexpr int kRandomGoldSpan = 400;
constexpr int kRandomSackInset = 10;
constexpr int kMinRandomSacks = 10;

// Cells are held to one byte each, so a field wraps instead of saturating: 300 becomes 44, and the
// -1 of an empty field becomes 255. Tests for -1 must therefore look at the raw field.
int LowByte(int v) {
    return v & 0xFF;
}

// A row's count: none below 1, at most the bound.
int BoundedCount(int count) {
    return std::clamp(count, 0, CMissionLoader::kMaxRowCount);
}

// Empty pieces are dropped: "A;;B" gives A and B. When no ";" is left, end is held to the list's
// size, and the next start, one past it, ends the loop.
std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace

std::string CMissionLoader::RowPlaceWarning(const std::string& section, const std::string& name,
                                            int x, int y) {
    return "Can't place " + name + " of [" + section + "]" + TileText(x, y);
}

// The default player stands in only when the key has no value. A list whose names all lack a
// section gives no players, not the default. Callers may use FindSection on the returned names
// without a null check while the sections stay unchanged.
std::vector<std::string> CMissionLoader::MissionPlayerNames() const {
    std::vector<std::string> names;
    for (std::string& name : SplitNames(LookupSectionValue(kPlayersSection, "Mission")))
        if (FindSection(name))
            names.push_back(std::move(name));
    if (LookupSectionValue(kPlayersSection, "Mission").empty() && FindSection(kDefaultPlayer))
        names.emplace_back(kDefaultPlayer);
    return names;
}

// The owner is looked up or made once, and only when there are rows and a map, so a description
// without outposts adds no player.
void CMissionLoader::PlaceMissionOutposts() {
    std::vector<MissionTableLine> rows;
    ReadMissionTable(kOutpostsSection, rows);
    World& world = GetWorld();
    if (rows.empty() || !world.Map())
        return;
    PlayerList& players = world.Players();
    Player* owner = players.FindByName(kOutpostsPlayer);
    if (!owner) {
        auto made = std::make_unique<Player>(world);
        made->name = kOutpostsPlayer;
        owner = players.Add(std::move(made));
    }
    const CStaticData& tables = world.Tables();
    for (const MissionTableLine& row : rows) {
        const int x = LowByte(row.Field(2)), y = LowByte(row.Field(3));
        if (!IsPlayable(x, y)) {
            MissionWarning(RowPlaceWarning(kOutpostsSection, row.name, x, y));
            continue;
        }
        auto outpost = std::make_unique<Outpost>(world, CLocation(x, y, world.Map()), owner);
        const int count = BoundedCount(row.Field(1));
        // Row 0 means not found, so the units table wins when a name is in both. A name in neither
        // table still leaves an outpost on the map, one without production.
        if (const int unitRow = tables.units.FindByName(row.name); unitRow != 0)
            outpost->SetProduction(unitRow, false, count, row.Field(4));
        else if (const int humanRow = tables.humans.FindByName(row.name); humanRow != 0)
            outpost->SetProduction(humanRow, true, count, row.Field(4));
        else
            m_host.Console().Post(kInvalidOutpostProduction);
        world.Buildings().AddWithNewId(std::move(outpost));
    }
}

// An existing player of the name is reused and gains the groups beside those already held. The
// flag set on a new player is in place before the player joins the list; PlaceMissionGroups sets
// it again for both cases.
void CMissionLoader::PlaceMissionPlayers() {
    World& world = GetWorld();
    for (const std::string& name : MissionPlayerNames()) {
        const MissionSection* section = FindSection(name);
        Player* player = world.Players().FindByName(name);
        if (!player) {
            auto made = std::make_unique<Player>(world);
            made->computerFlag = kComputerSide;
            made->name = name;
            player = world.Players().Add(std::move(made));
        }
        PlaceMissionGroups(*player, *section);
    }
}

void CMissionLoader::PlaceMissionGroups(Player& player, const MissionSection& section) {
    player.computerFlag = kComputerSide;
    // The friendly word replaces the plain one before the AI is told of the player, so the AI
    // finds the final control word there.
    if (section.Lookup("HumanFriend") == "Yes") {
        player.computerFlag = kFriendlyComputerSide;
        if (CWorldAi* ai = GetWorld().Ai())
            ai->AddPlayer(player);
    }
    // An absent key and a key without a number differ: without a value the player's own section
    // supplies group 0, while "Groups=x" reads as 0 and makes no group at all. "Groups=2" reads
    // the sections ending in ".Group1" and ".Group2".
    if (section.Lookup("Groups").empty()) {
        PlaceGroupUnits(player, player.name, 0);
        return;
    }
    const int groups = std::min(section.LookupInt("Groups"), kMaxGroupSections);
    for (int i = 1; i <= groups; ++i)
        PlaceGroupUnits(player, player.name + ".Group" + std::to_string(i), i);
}

void CMissionLoader::PlaceGroupUnits(Player& player, const std::string& sectionName, int index) {
    World& world = GetWorld();
    // The group joins the player before its rows are read, so the early return below leaves an
    // empty group with its index and owner set, but without an order.
    UnitGroup& group = *player.groups.Add(std::make_unique<UnitGroup>());
    group.ai->groupIndex = static_cast<WORD>(index);
    group.owner = &player;

    std::vector<MissionTableLine> rows;
    ReadMissionTable(sectionName, rows);
    if (rows.empty() || !world.Map())
        return;
    const CStaticData& tables = world.Tables();
    struct Anchor {
        int x = 0;
        int y = 0;
        int spread = kDefaultSpread;
    } anchor;
    for (const MissionTableLine& row : rows) {
        // The anchor is the first row's cell whose x is not 0; a row of x -1 is placed there.
        if (anchor.x == 0)
            anchor = {LowByte(row.Field(2)), LowByte(row.Field(3)), LowByte(row.Field(4))};
        // The raw field is compared, since LowByte would turn -1 into 255. After a row
        // "A;3;40;50;4", a row "B;2;-1;0;0" is placed around cell 40, 50 with spread 4. An empty x
        // field also reads -1 and does the same.
        const Anchor at = row.Field(2) == -1 ? anchor
                                             : Anchor{LowByte(row.Field(2)), LowByte(row.Field(3)),
                                                      LowByte(row.Field(4))};
        // The count is checked after the anchor is taken, so a row with count 0 places nothing yet
        // can still set the cell for later rows.
        const int count = BoundedCount(row.Field(1));
        if (count == 0)
            continue;
        if (!IsPlayable(at.x, at.y)) {
            MissionWarning(RowPlaceWarning(sectionName, row.name, at.x, at.y));
            continue;
        }
        // A name missing from the units table is tried as a human.
        const bool isUnit = tables.units.FindByName(row.name) != 0;
        const CLocation cell(at.x, at.y, world.Map());
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<Unit> unit;
            if (isUnit)
                unit = std::make_unique<Unit>(world, cell, row.name);
            else
                unit = std::make_unique<Human>(world, cell, row.name, HumanMaking{});
            if (unit->typeCode == 0)
                break; // no such template: the rest of the row would be the same
            PrepareGroupUnit(*unit);
            // Its whole square was tried: no unit of the row fits any more.
            if (!unit->PlaceNear(at.x, at.y, at.spread))
                break;
            if (world.LiveUnits().AddWithNewId(*unit) == 0) {
                // PlaceNear has already put the unit on the map. Without this removal the map
                // would go on referring to a unit that is destroyed when the loop is left.
                world.Map()->RemoveUnit(*unit);
                break; // no object id is left
            }
            // The player's list and the live units are given the unit by reference, while the
            // group takes over the pointer. The move comes last because unit is null after it.
            unit->owner = &player;
            player.units.Add(*unit);
            group.AddUnit(std::move(unit));
        }
    }

    // The section is known to exist, because rows were read from it. The order is given once the
    // units are in the group, and a patrol path takes precedence over "StandGround". The value of
    // "Patrol" names another section, the one with the points.
    if (const std::string patrol = FindSection(sectionName)->Lookup("Patrol"); !patrol.empty()) {
        LoadPatrolPaths(group, patrol);
    } else if (FindSection(sectionName)->Lookup("StandGround") == "Yes") {
        if (CHostAi* ai = Controller())
            ai->OrderStop(group);
    } else if (CWorldAi* ai = world.Ai()) {
        ai->OrderHold(group, 0);
    }
}

// Lightning is added only when the book lacks it, so a spell already there is kept as it is. Loot
// is rolled for units without a book too.
void CMissionLoader::PrepareGroupUnit(Unit& unit) {
    if (unit.spellbook && !unit.spellbook->SelectSpell(kLightning))
        unit.spellbook->SetSpell(kLightning, std::make_unique<Spell>(GetWorld(), kLightning));
    unit.RollLoot();
}

void CMissionLoader::PlaceMissionItemsAlt() {
    std::vector<MissionTableLine> rows;
    ReadMissionTable(kItemsSection, rows);
    World& world = GetWorld();
    if (!world.Map())
        return;
    for (const MissionTableLine& row : rows) {
        const int x = LowByte(row.Field(2)), y = LowByte(row.Field(3));
        if (!IsPlayable(x, y)) {
            MissionWarning(RowPlaceWarning(kItemsSection, row.name, x, y));
            continue;
        }
        auto items = std::make_unique<ItemList>();
        // The -1 of an empty count must be caught before BoundedCount, which would make it 0:
        // "A;;30;40" asks for one item, "A;0;30;40" for none and "A;500;30;40" for 100.
        const int count = BoundedCount(row.Field(1) == -1 ? 1 : row.Field(1));
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<Item> item = FindItem(world, row.name);
            if (!item)
                break; // said on the console; the rest would be the same
            items->Add(std::move(item));
        }
        // A playable cell can still be refused, and the warning is then the same as for a cell off
        // the map.
        if (!world.Sacks().DropAt(CLocation(x, y, world.Map()), items, 0))
            MissionWarning(RowPlaceWarning(kItemsSection, row.name, x, y));
    }
}

void CMissionLoader::PlaceMissionItems(int count) {
    World& world = GetWorld();
    CWorldMap* map = world.Map();
    if (!map)
        return;
    // With an area scale of 64 this gives 32 sacks; with 12, half is 6 and the minimum of 10
    // applies. A negative count makes none.
    if (count == 0)
        count = std::max(kMinRandomSacks, world.MapAreaScale() / 2);
    // Cells 10 in from every edge; a map without such cells gets none.
    const int width = map->GetWidth() - 2 * kRandomSackInset;
    // A side of 128 leaves 108 cells to draw from, and a side of 20 leaves 0, which ends the
    // placement before a draw is made with an empty range.
    const int height = map->GetHeight() - 2 * kRandomSackInset;
    if (width < 1 || height < 1)
        return;
    CWorldRandom& rng = world.Rng();
    for (int i = 0; i < count; ++i) {
        auto items = std::make_unique<ItemList>();
        // The number of items is drawn once, as the loop starts. A draw that yields no item is not
        // repeated, so the sack may hold fewer than drawn.
        for (int n = rng.Random(kRandomItemsUpTo); n > 0; --n)
            if (std::unique_ptr<Item> item = MakeRandomItem(world, 0, kRandomItemMaxPrice))
                items->Add(std::move(item));
        // The inset is counted from the map's edge, so the clamp is what keeps the cell inside the
        // playable rectangle if that begins further in.
        const int x = std::clamp(rng.Random(width) + kRandomSackInset, map->MinX(), map->MaxX());
        const int y = std::clamp(rng.Random(height) + kRandomSackInset, map->MinY(), map->MaxY());
        // Gold depends on what the sack really holds, so a sack whose item draws all failed gets
        // gold too. The world's generator is drawn from only in that case; reordering these draws
        // would change the results that follow.
        const int gold = items->IsEmpty() ? rng.Random(kRandomGoldSpan) + kRandomGoldBase : 0;
        // A cell where no sack can lie, nor near it, gets none; the next sack tries elsewhere.
        world.Sacks().DropAt(CLocation(x, y, map), items, gold);
    }
}
