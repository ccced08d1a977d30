// The map's structures become buildings and shops, its unit records units and humans on their
// cells, owned by their map players and gathered into groups by group number.
#include <algorithm>
#include <memory>

#include "host/gameserver.h"
#include "ai/hostai.h"
#include "host/mapfile/mapfile.h"
#include "host/mission/missionloader.h"
#include "world/core/saturate.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/npcs/npccatalogue.h"
#include "world/objects/building.h"
#include "world/objects/human.h"
#include "world/objects/player.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// Building kinds of the shops.
constexpr int kShopKinds[] = {34, 35};
// A shop's value word counts thousands.
constexpr int kShopValueUnit = 1000;

// Unit record flags.
constexpr DWORD kUnitFromNpcCatalogue = 0x01;
// Sets bit 7 of the face byte that MakeUnit stores in a human's level.
constexpr DWORD kUnitPortraitBit = 0x04;
// Honoured for humans made from the tables; those from the NPC catalogue are made with their
// equipment whatever this bit says.
constexpr DWORD kUnitNoEquipment = 0x80;
// The face byte: the face number in the low bits, bit 7 from the record's flag.
constexpr BYTE kFaceBit7 = 0x80;

// The difficulties that change non-human units in single-player games.
constexpr int kEasy = 1;
constexpr int kNormal = 2;
// Added to both attack and defence at any difficulty other than easy and normal.
constexpr int kHardBonus = 50;

// Type codes that make humans: below 26, and the humans table's kinds 28 to 63 (26 and 27 are
// the tavern's machines, 64 upward the creatures).
bool IsHumanType(int type) {
    return type < 26 || (type >= 28 && type <= 63);
}

bool IsShop(int kind) {
    return std::find(std::begin(kShopKinds), std::end(kShopKinds), kind) != std::end(kShopKinds);
}

// The cell of a position in 256ths of a cell (an arithmetic shift).
int CellOf(DWORD position) {
    return static_cast<int>(position) >> 8;
}

// Whether every footprint cell of the building that it takes up holds it.
bool OnItsCells(const Building& building, const CWorldMap& map) {
    // Asked right after construction, which is expected to have put the building on the map. A
    // cell that holds another building, or none, makes the answer false.
    const int x = building.location.X(), y = building.location.Y();
    for (int row = 0; row < building.footprintHeight; ++row) {
        for (int column = 0; column < building.footprintWidth; ++column) {
            // Cells whose mask bit is clear are gaps in the footprint, and what stands there
            // doesn't matter. The shift binds before the mask: with bit number 5 and a mask of
            // 0x20 the result is 1, so the cell is checked.
            if ((building.cellMask >> building.FootprintBit(column, row) & 1) != 0 &&
                map.BuildingAt(x + column, y + row) != &building)
                return false;
        }
    }
    return true;
}

// Only the low word counts and players are numbered from 1: 0x00010002 means the second player,
// players[1]. Number 0 and numbers past the end give null.
Player* MapPlayer(const std::vector<Player*>& players, DWORD number) {
    const DWORD n = number & 0xFFFF;
    return n >= 1 && n <= players.size() ? players[n - 1] : nullptr;
}

} // namespace

// Uses up the map's structures: each slot is empty afterwards, so a second call would find nothing
// to build. A refused structure is skipped and the next one tried.
void CMissionLoader::LoadBuildings(CMapFile& map, const MapPlayers& players) {
    World& world = GetWorld();
    CWorldMap* worldMap = world.Map();
    if (!worldMap)
        return;
    const CStaticData& tables = world.Tables();
    for (std::unique_ptr<MapStructure>& slot : map.structures) {
        // The record is freed and its slot emptied whatever becomes of it.
        const std::unique_ptr<MapStructure> record = std::move(slot);
        if (!record)
            continue;
        const MapStructure& s = *record;
        const BuildingLine* row = tables.buildings.At(s.kind);
        // A row without a name counts as no row at all.
        if (s.kind == 0 || !row || row->name.empty()) {
            MissionWarning(InvalidBuildingWarning(s.number, s.kind));
            continue;
        }
        // The footprint the building will take: the extras when given, else its row's.
        const BYTE extra1 = static_cast<BYTE>(s.extra1), extra2 = static_cast<BYTE>(s.extra2);
        // One nonzero extra is enough to set the row's size aside for both directions: extras 3
        // and 0 give a width of 3 and a height of 1, whatever height the row has.
        const bool extras = extra1 != 0 || extra2 != 0;
        const int width = std::max<int>(1, extras ? extra1 : static_cast<BYTE>(row->Value(1)));
        const int height = std::max<int>(1, extras ? extra2 : static_cast<BYTE>(row->Value(2)));
        // The footprint is a rectangle, so its first and last cells stand for the rest. At column
        // 10 with width 3 the last column is 12, hence the - 1. This is tested before
        // construction, which already takes the location.
        if (!worldMap->IsInside(s.cellX, s.cellY) ||
            !worldMap->IsInside(s.cellX + width - 1, s.cellY + height - 1)) {
            MissionWarning(BuildingPlaceWarning(s.number, s.cellX, s.cellY));
            continue;
        }

        const CLocation at(s.cellX, s.cellY, worldMap);
        std::unique_ptr<Building> building;
        if (IsShop(s.kind)) {
            auto shop = std::make_unique<Shop>(world, static_cast<BYTE>(s.kind), at);
            // A value of 5 allows prices up to 5000.
            shop->SetMaxPrice(s.value * kShopValueUnit);
            building = std::move(shop);
        } else {
            building =
                std::make_unique<Building>(world, static_cast<BYTE>(s.kind), at, extra1, extra2);
            // For anything but a shop a value of 0 means no hit points at the start; other values
            // leave those the constructor gave. A shop's value is its price limit, so it is not
            // read this way.
            if (s.value == 0)
                building->hitPoints = 0;
        }
        // On failure the building is still held only by the local pointer, so it is destroyed on
        // leaving this round and never enters the world's list.
        if (!OnItsCells(*building, *worldMap)) {
            MissionWarning(BuildingPlaceWarning(s.number, s.cellX, s.cellY));
            continue;
        }
        // A structure with an unknown owner is still built and keeps the owner it was constructed
        // with, unlike a unit, which is refused.
        if (Player* owner = MapPlayer(players, s.owner))
            building->owner = owner;
        else
            m_host.Console().Post(kBuildingOwnerWarning);
        // The map number has to be set before the move empties the pointer. It is separate from
        // the id the list gives, and it is what magic records use to find the building.
        building->number = s.number;
        world.Buildings().AddWithNewId(std::move(building));
    }
}

// Each unit passes owner, cell, making, overrides, placing and id in turn; whichever step fails,
// the unit is dropped and the next record follows. The records stay in the map, unlike the
// structures.
void CMissionLoader::LoadUnits(CMapFile& map, const MapPlayers& players) {
    World& world = GetWorld();
    CWorldMap* worldMap = world.Map();
    if (!worldMap)
        return;
    for (const std::unique_ptr<MapUnit>& slot : map.units) {
        if (!slot)
            continue;
        const MapUnit& record = *slot;
        Player* owner = MapPlayer(players, record.owner);
        if (!owner) {
            MissionWarning(
                UnitOwnerWarning(static_cast<int>(record.owner & 0xFFFF), record.number));
            continue;
        }
        // Skipping computer players' units is an option, not an error, so there is no warning.
        if (m_host.options.skipPlayers && owner->IsComputer())
            continue;
        const int x = CellOf(record.x), y = CellOf(record.y);
        if (!worldMap->IsInside(x, y)) {
            MissionWarning(UnitPlaceWarning(record.number, x, y));
            continue;
        }
        // MakeUnit has already given the warning when it returns null.
        std::unique_ptr<Unit> unit = MakeUnit(record, x, y);
        if (!unit)
            continue;
        ApplyOverrides(*unit, record);
        // The record's cell is only the starting point. A unit that can't be placed is destroyed
        // at the end of this round, before any list knows of it.
        if (!unit->PlaceNear(x, y, 0)) {
            MissionWarning(UnitPlaceWarning(record.number, x, y));
            continue;
        }
        unit->number = record.number;
        // An id of 0 means the list did not take the unit. It already stands on the map, so it
        // must be taken off before its pointer destroys it, or the map would keep a dangling
        // pointer.
        if (world.LiveUnits().AddWithNewId(*unit) == 0) {
            worldMap->RemoveUnit(*unit);
            continue;
        }
        unit->owner = owner;
        // The live list and the owner's list are handed a reference; the group gets the unit
        // itself. So both lists must be filled before the moves below.
        owner->units.Add(*unit);

        const int groupNumber = static_cast<int>(record.group);
        // The search covers one owner's groups, so the same group number under two players makes
        // two groups.
        UnitGroup* group = owner->groups.FindIf(
            [groupNumber](const UnitGroup& g) { return g.tag == groupNumber; });
        if (group) {
            group->AddUnit(std::move(unit));
        } else {
            auto fresh = std::make_unique<UnitGroup>();
            fresh->AddUnit(std::move(unit));
            // Later records with this number find the group by its tag. It is set before the group
            // is moved into the owner's list, after which this pointer is empty.
            fresh->tag = groupNumber;
            owner->groups.Add(std::move(fresh));
        }
    }
}

// A human comes from the NPC catalogue, from its type and subtype, or from a template; the
// catalogue flag is tested first and wins over a template id. Other types make plain units.
// Failures from all these paths meet in the one test at the end.
std::unique_ptr<Unit> CMissionLoader::MakeUnit(const MapUnit& record, int x, int y) {
    World& world = GetWorld();
    const CStaticData& tables = world.Tables();
    const CLocation at(x, y, world.Map());
    const int row = tables.FindUnitRow(record.type & 0xFF, record.subtype & 0xFF);
    const auto face = [&record]() {
        // The subtype's own bit 7 is cleared and replaced by the flag's: subtype 0x05 gives 0x85
        // with the flag, and 0x85 gives 0x05 without it.
        return static_cast<BYTE>((record.subtype & ~kFaceBit7 & 0xFF) |
                                 ((record.flags & kUnitPortraitBit) != 0 ? kFaceBit7 : 0));
    };

    std::unique_ptr<Unit> unit;
    if (IsHumanType(record.type)) {
        const HumanMaking making{.hero = false,
                                 .noEquipment = (record.flags & kUnitNoEquipment) != 0};
        if ((record.flags & kUnitFromNpcCatalogue) != 0) {
            unit = MakeNpc(record, at);
        } else if (record.templateId == 0) {
            // A missing row leads to an empty name rather than a null access; the type code test
            // below then judges the result.
            const HumanLine* human = tables.humans.At(row);
            auto made = std::make_unique<Human>(world, at, human ? human->name : "", making);
            made->level = face();
            unit = std::move(made);
        } else {
            const HumanLine* human =
                tables.humans.At(tables.FindHumanRowByKind(static_cast<int>(record.templateId)));
            auto made = std::make_unique<Human>(world, at, human ? human->name : "", making);
            // With subtype 0 the human keeps the level it was made with, and the portrait flag has
            // no effect either.
            if (record.subtype != 0)
                made->level = face();
            unit = std::move(made);
        }
    } else {
        const UnitLine* kind = tables.units.At(row);
        // Row 0 is treated as not found, so its name is not used.
        unit = std::make_unique<Unit>(world, at, kind && row != 0 ? kind->name : "");
        // Comes before ApplyOverrides, so hit points or defence given in the record replace the
        // scaled ones. Humans are not scaled.
        if (!world.multiplayerMission)
            ScaleByDifficulty(*unit);
    }
    if (!unit || unit->typeCode == 0) {
        MissionWarning(InvalidUnitWarning(record.number));
        return nullptr;
    }
    return unit;
}

// Here the whole subtype is the index in the catalogue. Null means there is no such entry, and
// MakeUnit turns that into its warning.
std::unique_ptr<Unit> CMissionLoader::MakeNpc(const MapUnit& record, const CLocation& at) {
    World& world = GetWorld();
    const CStaticData& tables = world.Tables();
    const CNpcRecord* npc = m_host.Npcs().At(record.subtype);
    if (!npc)
        return nullptr;
    // The choice of name depends on the hero of the first player in the list; with no player or no
    // hero, kind 0 is passed.
    const Player* first = world.Players().Head();
    const Unit* hero = first ? first->hero.Get() : nullptr;
    std::string name;
    // One call gives two results: the returned kind picks the row in the humans table, and the
    // name, if filled in, replaces the template name below.
    const int kind = npc->ChooseName(hero ? hero->kind : 0, m_missionNumber, &name);
    const HumanLine* human = tables.humans.At(tables.FindHumanRowByKind(kind));
    auto made = std::make_unique<Human>(world, at, human ? human->name : "",
                                        HumanMaking{.hero = npc->IsHero(), .noEquipment = false});
    if (!name.empty())
        made->templateName = name;
    return made;
}

// Zero means "not given" for statistics, defence, absorption and elements, so a record can't set
// those to 0. Hit points and mana use -1 instead, which leaves 0 as a real value.
void CMissionLoader::ApplyOverrides(Unit& unit, const MapUnit& record) {
    // The statistics; a humanoid keeps them as its own values, which its recalculation reads.
    const BYTE statistics[kStatisticCount] = {record.body, record.reaction, record.mind,
                                              record.spirit};
    if (unit.IsHumanoid()) {
        auto& humanoid = static_cast<Humanoid&>(unit);
        short own[kStatisticCount];
        for (int i = 0; i < kStatisticCount; ++i)
            own[i] = statistics[i] != 0 ? statistics[i] : humanoid.OwnStatistic(i);
        // The setter takes all four at once, so statistics the record leaves out are first read
        // back from the humanoid and passed in unchanged.
        humanoid.SetOwnStatistics(own[0], own[1], own[2], own[3]);
    } else {
        for (int i = 0; i < kStatisticCount; ++i)
            if (statistics[i] != 0)
                unit.Statistic(i) = statistics[i];
    }
    // Has to follow the statistics it works from and come before the fixed values below, which are
    // meant to stand over its results.
    unit.Recalc();
    if (record.hitPoints != -1)
        unit.hitPoints = record.hitPoints;
    if (record.mana != -1)
        unit.mana = record.mana;
    if (record.defence != 0)
        unit.defence.defence = record.defence;
    if (record.absorption != 0)
        unit.defence.absorption = record.absorption;
    for (int element = kElementFire; element <= kElementAstral; ++element) {
        const size_t e = static_cast<size_t>(element);
        if (record.elements1[e] != 0)
            unit.defence.resistances[e] = record.elements1[e];
        // This array has no slot before fire, so its index is one lower than the element's, while
        // elements1 is indexed by the element itself.
        if (record.elements2[e - 1] != 0)
            unit.defence.protections[e] = record.elements2[e - 1];
    }
}

void CMissionLoader::ScaleByDifficulty(Unit& unit) {
    switch (m_host.difficulty) {
    case kNormal:
        // Returns rather than breaks, so the unit's hit points are not touched by the last line.
        return;
    case kEasy:
        // Multiplied before dividing, in int, so little is lost: 50 becomes 33, and 10 becomes 6
        // (660 / 100).
        unit.maxHitPoints = Saturate<short>(unit.maxHitPoints * 66 / 100);
        break;
    default:
        // The sum is an int and is limited to a short: 32760 + 50 gives 32767 instead of wrapping
        // to a negative attack.
        unit.damage.attack = Saturate<short>(unit.damage.attack + kHardBonus);
        unit.defence.defence = Saturate<short>(unit.defence.defence + kHardBonus);
        // Half as much again, rounded down: 25 becomes 37, and 30000 stops at 32767.
        unit.maxHitPoints = Saturate<short>(unit.maxHitPoints * 3 / 2);
        break;
    }
    // The unit starts at full health under its new maximum, unless the record gives its own hit
    // points later.
    unit.hitPoints = unit.maxHitPoints;
}
