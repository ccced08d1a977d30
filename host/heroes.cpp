// Heroes: made from a client's choice of a premade hero, revived, and placed with their army
// and the mission's extra humans where their player arrives.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/gameserver.h"
#include "host/levelscale.h"
#include "net/msgtypes.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/equipment.h"
#include "world/objects/human.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/notifier.h"

namespace {

// The looks byte: the face in the low bits, a mage, a woman.
constexpr BYTE kLooksFace = 0x3F;
constexpr BYTE kLooksMage = 0x40;
constexpr BYTE kLooksFemale = 0x80;
// The suffix of a looks byte of 0.
constexpr const char* kNoLooksSuffix = ".f5";
// The main skills a hero may choose: five weapon classes and five schools of magic.
constexpr BYTE kFirstMainSkill = 1;
constexpr BYTE kLastMainSkill = 10;
// The statistics of a hero whose choice costs too much, and of the default hero.
constexpr BYTE kDefaultStatistic = 25;
constexpr BYTE kDefaultSkill = 1;
constexpr BYTE kDefaultLooks = 1;
// New heroes start at this level of their main skill.
constexpr int kStartingLevel = 10;
// Where a new hero waits on the map until it is placed.
constexpr int kParkingCell = 8;

// The hero options of the host (MissionOptions::heroOptions), by index.
constexpr size_t kOptionHeroSpeed = 0;
constexpr size_t kOptionProtection = 1;
constexpr size_t kOptionProtectionAll = 2;
constexpr size_t kOptionTestWeapon = 3;
constexpr size_t kOptionEscort = 4;
constexpr short kHeroSpeed = 64;
constexpr const char* kTestWeapon = "PlasmaSword";
constexpr const char* kQuestDocuments = "Quest Documents";

// Drop cells when the mission gives none: 30 + Random(70) in x and y.
constexpr int kRandomDropBase = 30;
constexpr int kRandomDropSpan = 70;
// Extra humans placed at the drop cell spread this far.
constexpr int kExtraHumanSpread = 8;
// The army's spread: max(5, sqrt(units) + 4).
constexpr int kMinArmySpread = 5;
constexpr double kArmySpreadAdd = 4.0;

// Whether the face is one the premade heroes have: the face numbers of the heroes' names.
bool IsKnownFace(int face, bool female) {
    return face == 0 || HeroName(face, female) != HeroName(-1, female);
}

// The template suffix of a looks byte.
std::string LooksSuffix(BYTE looks) {
    if (looks == 0)
        return kNoLooksSuffix;
    return std::string(".") + ((looks & kLooksFemale) ? "f" : "m") +
           std::to_string(looks & kLooksFace);
}

// Gives the unit fresh movement and AI records.
void FreshRecords(Unit& unit) {
    unit.moveState = UnitMoveState();
    unit.moveState.SetMaskForKind(unit.moveKind);
    unit.ai.MakeFresh();
}

// Whether the unit stands registered on the map at its own cell.
bool IsOnMapAtItsCell(const CWorldMap& map, const Unit& unit) {
    const WORD cell = unit.location.Packed();
    return map.UnitAt(cell) == &unit || map.UpperUnitAt(cell) == &unit;
}

// The name of a "Humans" row split at its "#": the template and the bag number (-1 without).
void SplitHumanName(const std::string& name, std::string* templateName, int* bag) {
    const size_t hash = name.find('#');
    *templateName = name.substr(0, hash);
    *bag = -1;
    if (hash == std::string::npos)
        return;
    long long n = 0;
    for (size_t i = hash + 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        n = std::min<long long>(n * 10 + (name[i] - '0'), 0x7FFFFFFF);
    *bag = static_cast<int>(n);
}

} // namespace

const std::vector<WORD>& CHostMissionLoader::DropLocations() const {
    static const std::vector<WORD> none;
    return none;
}

void CGameServer::OnChooseHero(CNetMessage& message) {
    auto* choice = dynamic_cast<CMsgEvent*>(&message);
    Player* player = choice && PlaysAPlayer(message) ? FindPlayer(message.sender) : nullptr;
    if (!player || player->IsComputer())
        return;
    Unit* const had = player->hero.Get();
    // A hero is chosen before its player enters the mission: once in, a fallen hero waits
    // for the end of the round.
    if (!player->entered) {
        BYTE b[8] = {};
        const auto v1 = static_cast<DWORD>(choice->value1);
        const auto v2 = static_cast<DWORD>(choice->value2);
        for (int i = 0; i < 4; ++i) {
            b[i] = static_cast<BYTE>(v1 >> (8 * i));
            b[4 + i] = static_cast<BYTE>(v2 >> (8 * i));
        }
        CreatePremadeHero(*player, b[0], b[1], b[2], b[3], b[4], b[5]);
    }
    // A player who comes back to the hero it left in the game chooses on a client that knows
    // nothing of it and waits for it: it gets the hero whole, as the hero data would give it.
    if (had && player->hero.Get() == had)
        m_notifier.SendUnitUpdate(*had, player, kAllUpdateFlags);
    m_notifier.SendTickToPlayer(player);
}

Unit* CGameServer::CreatePremadeHero(Player& player, BYTE body, BYTE reaction, BYTE mind,
                                     BYTE spirit, BYTE skill, BYTE looks) {
    World& world = m_world;
    if (Unit* old = player.hero.Get()) {
        if (old->decayStage != 0)
            ReviveHero(player, *old);
        return old;
    }
    const bool female = (looks & kLooksFemale) != 0;
    const bool mage = (looks & kLooksMage) != 0;
    if (skill < kFirstMainSkill || skill > kLastMainSkill ||
        (looks != 0 && !IsKnownFace(looks & kLooksFace, female)))
        return CreatePremadeHero(player, kDefaultStatistic, kDefaultStatistic, kDefaultStatistic,
                                 kDefaultStatistic, kDefaultSkill, kDefaultLooks);

    CWorldMap* map = world.Map();
    const CLocation parking =
        map ? CLocation(kParkingCell, kParkingCell, map) : CLocation(0, 0, nullptr);
    const std::string text = std::string(PremadeHeroTemplate(mage, female)) + LooksSuffix(looks);
    auto hero = std::make_unique<Human>(world, parking, text, HumanMaking{true, false});

    const int points = kHeroStatisticPoints - LevelScale(body) - LevelScale(reaction) -
                       LevelScale(mind) - LevelScale(spirit);
    if (points >= 0)
        hero->SetOwnStatistics(body, reaction, mind, spirit);
    else
        hero->SetOwnStatistics(kDefaultStatistic, kDefaultStatistic, kDefaultStatistic,
                               kDefaultStatistic);
    hero->GiveStartingEquipment(skill, kStartingLevel);
    hero->Recalc();
    hero->hitPoints = hero->maxHitPoints;
    hero->mana = hero->maxMana;
    hero->templateName = player.name;

    const std::array<int, 5>& heroOptions = options.heroOptions;
    if (heroOptions[kOptionProtection] || heroOptions[kOptionProtectionAll])
        hero->ResetResistances();
    GiveQuestDocuments(*hero);
    if (heroOptions[kOptionTestWeapon])
        hero->PutOnToBag(std::make_unique<Weapon>(world, kTestWeapon));
    // After the weapon, whose recalculation would set the speed again.
    if (heroOptions[kOptionHeroSpeed])
        hero->speed = kHeroSpeed;

    return AdoptHero(player, std::move(hero));
}

Unit* CGameServer::AdoptHero(Player& player, std::unique_ptr<Unit> hero) {
    World& world = m_world;
    CWorldMap* map = world.Map();
    hero->id = world.ObjectIds().Alloc();
    hero->owner = &player;
    auto group = std::make_unique<UnitGroup>();
    Unit* made = group->AddUnit(std::move(hero));
    player.units.Add(*made);
    player.groups.Add(std::move(group));
    if (map)
        made->location.Set(kParkingCell, kParkingCell, map);
    else
        made->location = CLocation(0, 0, nullptr);
    player.hero = made;
    m_notifier.SendUnitUpdate(*made, &player, kAllUpdateFlags);
    return made;
}

void CGameServer::ReviveHero(Player& player, Unit& hero) {
    World& world = m_world;
    // The corpses own a fallen unit; it goes back to its player.
    std::unique_ptr<Unit> owned = world.Corpses().Take(&hero);
    if (auto* humanoid = dynamic_cast<Humanoid*>(&hero))
        humanoid->RebuildState();
    else
        hero.Revive();
    hero.hitPoints = hero.maxHitPoints;
    hero.mana = hero.maxMana;
    if (!player.units.Contains(&hero))
        player.units.Add(hero);
    if (owned || !hero.Group()) {
        auto group = std::make_unique<UnitGroup>();
        if (owned)
            group->AddUnit(std::move(owned));
        player.groups.Add(std::move(group));
    }
}

void CGameServer::GiveQuestDocuments(Unit& unit) {
    if (m_world.multiplayerMission)
        return;
    unit.Bag().Add(std::make_unique<Item>(m_world, kQuestDocuments));
}

void CGameServer::PlaceArrivingHero(Player& player) {
    World& world = m_world;
    CWorldMap* map = world.Map();
    if (!map)
        return;
    CWorldRandom& rng = world.Rng();

    // The first group that has units (or the last one left), made when there is none.
    if (player.groups.IsEmpty())
        player.groups.Add(std::make_unique<UnitGroup>());
    while (player.groups.Head()->IsEmpty() && player.groups.Count() > 1)
        player.groups.RemoveAndDelete(player.groups.Head());
    UnitGroup& first = *player.groups.Head();
    first.owner = &player;

    int x = 0;
    int y = 0;
    if (world.multiplayerMission && player.dropCell != 0) {
        x = player.dropCell & 0xFF;
        y = player.dropCell >> 8;
    } else if (m_loader && !m_loader->DropLocations().empty()) {
        const std::vector<WORD>& cells = m_loader->DropLocations();
        const WORD cell = cells[static_cast<size_t>(rng.Random(static_cast<int>(cells.size()) - 1))];
        x = cell & 0xFF;
        y = cell >> 8;
    }
    if (x == 0 || y == 0) {
        // Held to the map's playable cells: a smaller map would lose the army.
        x = std::clamp(kRandomDropBase + rng.Random(kRandomDropSpan), map->MinX(), map->MaxX());
        y = std::clamp(kRandomDropBase + rng.Random(kRandomDropSpan), map->MinY(), map->MaxY());
        m_console.Post("Warning - no drop location in .tvm - random used");
    }

    const int radius = static_cast<int>(std::max<double>(
        kMinArmySpread, std::sqrt(static_cast<double>(player.units.Count())) + kArmySpreadAdd));
    TokenListIter it;
    for (Unit* u = it.First(player.units); u; u = it.Next()) {
        if (IsOnMapAtItsCell(*map, *u))
            continue;
        u->location.Set(x, y, map);
        const bool placed =
            (u == player.hero.Get() && u->PlaceNear(x, y, 0)) || u->PlaceNear(x, y, radius);
        if (!placed)
            m_console.Post("Error - can't place hero from previous mission on map.");
        u->flags = static_cast<BYTE>(u->flags & ~kUnitOffMap);
        if (!world.LiveUnits().Contains(u))
            world.LiveUnits().Add(*u);
        FreshRecords(*u);
        if (m_ai && u->Group())
            m_ai->RegisterGroup(*u->Group());
    }

    // The group is registered before the extra humans join it: registering stands every unit,
    // which would undo their orders to go along with the hero.
    if (m_ai)
        m_ai->RegisterGroup(first);
    PlaceExtraHumans(player, first, x, y);
}

void CGameServer::PlaceExtraHumans(Player& player, UnitGroup& group, int dropX, int dropY) {
    std::vector<ArrivingHumansRow> rows;
    if (!m_loader || !m_loader->ReadArrivingHumans(rows))
        return;
    World& world = m_world;
    CWorldMap& map = *world.Map();
    const std::array<int, 5>& heroOptions = options.heroOptions;
    for (const ArrivingHumansRow& row : rows) {
        std::string templateName;
        int bag = -1;
        SplitHumanName(row.name, &templateName, &bag);
        for (int i = 0; i < row.count; ++i) {
            const CLocation at(dropX, dropY, &map);
            std::unique_ptr<Unit> unit = std::make_unique<Human>(
                world, at, templateName, HumanMaking{bag > 0, false});
            if (unit->typeCode == 0)
                unit = std::make_unique<Unit>(world, at, templateName);
            if (unit->typeCode == 0)
                continue;
            if (bag >= 0)
                m_loader->LoadHeroBag(*unit, bag);
            if (heroOptions[kOptionProtectionAll])
                unit->ResetResistances();
            const bool placed = row.x == -1 ? unit->PlaceNear(dropX, dropY, kExtraHumanSpread)
                                            : unit->PlaceNear(row.x, row.y, row.radius);
            if (!placed)
                continue;
            if (world.LiveUnits().AddWithNewId(*unit) == 0) {
                map.RemoveUnit(*unit);
                continue;
            }
            unit->owner = &player;
            Unit* added = group.AddUnit(std::move(unit));
            player.units.Add(*added);
            Unit* hero = player.hero.Get();
            if (m_ai) {
                if (heroOptions[kOptionEscort] && hero)
                    m_ai->OrderAccompany(*added, *hero);
                else
                    m_ai->SetIdleAtPosition(*added);
            }
            GiveQuestDocuments(*added);
        }
    }
}
