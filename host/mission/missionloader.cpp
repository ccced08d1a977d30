// The mission load driver: the map parsed and checked, the host's flags, the players, the world
// map, the buildings, the AI controller with the map's relations, the neutral sides, the units,
// and the outposts of a multiplayer map's computer groups.
#include "host/mission/missionloader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/gameserver.h"
#include "ai/hostai.h"
#include "host/mapfile/mapfile.h"
#include "ai/scriptrules.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/mapparams.h"
#include "world/map/worldmap.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

// The relation of every player toward itself.
constexpr BYTE kRelationSelf = 2;
// The map's relation words reach map players 1 to 16.
constexpr int kMapRelationWords = 16;
// The relation bits of a side neither enemy, ally nor silenced toward another.
constexpr BYTE kRelationBits = 0x07;
// The name of the host's own player.
constexpr const char* kLocalPlayerName = "Self";
// The mission number that prefixes a map name with the scenario archive's folder.
constexpr const char* kScenarioFolder = "Scenario\\";

template <class... Args>
std::string Format(const char* format, Args... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

CMissionLoader::CMissionLoader(CGameServer& host) : m_host(host) {}

CMissionLoader::~CMissionLoader() = default;

World& CMissionLoader::GetWorld() {
    return m_host.GetWorld();
}

CHostAi* CMissionLoader::Controller() {
    return m_host.Ai();
}

std::string CMissionLoader::UnitOwnerWarning(int owner, int unit) {
    return Format("Can't resolve player %d for unit %d.", owner, unit);
}

std::string CMissionLoader::InvalidUnitWarning(int unit) {
    return Format("Invalid unit %d during loading.", unit);
}

std::string CMissionLoader::UnitPlaceWarning(int unit, int x, int y) {
    return Format("Can't place unit %d during loading on the tile(%d, %d).", unit, x, y);
}

std::string CMissionLoader::BuildingPlaceWarning(int building, int x, int y) {
    return Format("Can't place building %d during loading on the tile(%d, %d).", building, x, y);
}

std::string CMissionLoader::InvalidBuildingWarning(int building, int kind) {
    return Format("Invalid building %d of kind %d during loading.", building, kind);
}

void CMissionLoader::MissionWarning(const std::string& text) {
    // The rules of a saved game are made again quietly: their mission said its warnings.
    if (m_rulesOnly)
        return;
    const std::string line = "WARNING! : " + text;
    if (GetWorld().multiplayerMission)
        m_host.Console().Post(line);
    else
        m_host.Notifier().SendText(line, nullptr);
}

void CMissionLoader::EndMission() {
    m_missionNumber = 0;
    m_dropLocations.clear();
}

std::unique_ptr<CMapFile> CMissionLoader::ReadMap(const std::string& mapName, CMapData& data) {
    const std::string name = m_missionNumber != 0 ? kScenarioFolder + mapName : mapName;
    std::unique_ptr<CMapFile> map = ParseMapFile(name.c_str());
    std::string reason;
    if (!map->IsValid())
        reason = MapResultText(map->resultCode);
    // The world's grid refuses sizes the map file allows; that too is said before anything
    // of the mission is made.
    data = CMapData{map->width, map->height, map->tiles, map->obstacles, map->altitudes};
    if (reason.empty())
        reason = CheckMapData(data);
    if (!reason.empty()) {
        m_host.Console().Post("Map error :" + reason + ", in " + name);
        return nullptr;
    }
    return map;
}

int CMissionLoader::LoadMap(const std::string& mapName) {
    CMapData data{};
    std::unique_ptr<CMapFile> map = ReadMap(mapName, data);
    if (!map)
        return 1;

    World& world = GetWorld();
    world.multiplayerMission = static_cast<int>(map->slots) > 1;
    m_host.options.skipItems = world.multiplayerMission ? 0 : 1;
    m_host.description = map->title;

    const MapPlayers players = CreatePlayers(*map);
    world.SetMap(CWorldMap::Create(data, LoadMapParameters(), &world.LiveUnits()));
    LoadBuildings(*map, players);
    m_host.CreateAi();
    SetRelations(*map);
    MarkNeutralSides();
    LoadUnits(*map, players);
    LoadScripts(*map, true, players);
    LoadMagicAndItems(*map);
    if (world.multiplayerMission)
        MakeGroupOutposts();

    m_host.campaignShop = world.multiplayerMission ? 0 : 1;
    return 0;
}

CMissionLoader::MapPlayers CMissionLoader::CreatePlayers(const CMapFile& map) {
    World& world = GetWorld();
    PlayerList& list = world.Players();
    MapPlayers made(map.players.size(), nullptr);
    for (size_t i = 0; i < map.players.size(); ++i) {
        const CPlayer* entry = map.players[i].get();
        if (!entry)
            continue;
        const int number = static_cast<int>(i) + 1;
        Player* player = nullptr;
        if (!world.multiplayerMission && number == 1 && list.Count() == 1) {
            // The human who joined plays map player 1, under his own name.
            player = list.Head();
        } else {
            auto fresh = std::make_unique<Player>(world);
            fresh->name = entry->Name();
            fresh->computerFlag = entry->flags;
            fresh->mapPlayerNumber = number;
            player = list.Add(std::move(fresh));
        }
        player->colour = static_cast<BYTE>(entry->colour + 1);
        player->computerFlag = entry->flags;
        made[i] = player;
    }
    return made;
}

void CMissionLoader::SetRelations(const CMapFile& map) {
    CHostAi* ai = Controller();
    if (!ai)
        return;
    PlayerList& list = GetWorld().Players();
    // By map player number: a player's row is its map player's words, a column the players
    // of the map player the word is toward (ids and map numbers need not agree).
    const auto entryOf = [&map](const Player& p) -> const CPlayer* {
        const int n = p.mapPlayerNumber;
        return n >= 1 && static_cast<size_t>(n) <= map.players.size()
                   ? map.players[static_cast<size_t>(n - 1)].get()
                   : nullptr;
    };
    PlayerListIter rows;
    for (Player* p = rows.First(list); p; p = rows.Next()) {
        const CPlayer* entry = entryOf(*p);
        if (!entry)
            continue;
        PlayerListIter columns;
        for (Player* q = columns.First(list); q; q = columns.Next()) {
            const int k = q->mapPlayerNumber;
            if (k >= 1 && k <= kMapRelationWords)
                ai->SetRelation(p->id, q->id,
                                static_cast<BYTE>(entry->RelationTo(static_cast<size_t>(k - 1))));
        }
    }
    for (Player* p = rows.First(list); p; p = rows.Next())
        ai->SetRelation(p->id, p->id, kRelationSelf);
}

void CMissionLoader::MarkNeutralSides() {
    World& world = GetWorld();
    const Player* self = world.Players().FindByName(kLocalPlayerName);
    if (!world.multiplayerMission || !self)
        return;
    PlayerListIter it;
    for (Player* p = it.First(world.Players()); p; p = it.Next()) {
        const BYTE relation = RelationBetween(world.Ai(), p->id, self->id);
        p->noReward = (relation & kRelationBits) == 0 ? 1 : 0;
    }
}

void CMissionLoader::MakeGroupOutposts() {
    PlayerList& list = GetWorld().Players();
    PlayerListIter players;
    for (Player* p = players.First(list); p; p = players.Next()) {
        if (!p->IsComputer())
            continue;
        GroupListIter groups;
        for (UnitGroup* g = groups.First(p->groups); g; g = groups.Next())
            MakeGroupOutpost(*g);
    }
}

void CMissionLoader::MakeGroupOutpost(UnitGroup& group) {
    if (group.IsEmpty())
        return;
    World& world = GetWorld();
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    long long sumX = 0, sumY = 0;
    int count = 0;
    UnitGroupIter units;
    for (Unit* u = units.First(group.Units()); u; u = units.Next()) {
        const int x = u->location.X(), y = u->location.Y();
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        sumX += x;
        sumY += y;
        ++count;
    }
    const int spread = std::max(maxX - minX, maxY - minY);
    const CLocation centre(static_cast<int>(sumX / count), static_cast<int>(sumY / count),
                           world.Map());
    auto outpost = std::make_unique<Outpost>(world, centre, group.Owner());
    // Scripts name the outpost by the group's number.
    outpost->number = group.tag;
    for (Unit* u = units.First(group.Units()); u; u = units.Next())
        outpost->SetProduction(u->kind, u->IsHumanoid(), 1, spread);
    outpost->countdown = outpost->period;
    // The group is the outpost's garrison: it takes the outpost's tag, so that the outpost
    // waits while any of it lives and then produces the group again.
    group.tag = outpost->groupTag;
    Outpost& made = *outpost;
    world.Buildings().AddWithNewId(std::move(outpost));
    if (CWorldAi* ai = world.Ai())
        ai->OrderHold(group, 0);
    // The first of the mission's instants that names the group (as its group or its second
    // object) is the outpost's: it runs now and after every production.
    CHostAi* ai = Controller();
    if (!ai)
        return;
    const std::vector<ScriptInstant>& instants = ai->Rules().instants;
    for (size_t n = 0; n < instants.size(); ++n) {
        const ScriptRefs& refs = instants[n].refs;
        if (refs.group.Get() == &group || refs.secondGroup.Get() == &group) {
            made.instant = static_cast<int>(n);
            ai->ExecuteInstant(made.instant);
            break;
        }
    }
}
