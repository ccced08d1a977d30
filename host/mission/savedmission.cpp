// A saved game's mission: the map file read again to build the world's map that the saved
// state is read into, and the mission's rules made again from its logic afterwards.
#include "host/gameserver.h"
#include "host/mapfile/mapfile.h"
#include "host/mission/missionloader.h"
#include "world/lists/playerlist.h"
#include "world/map/mapparams.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/world.h"

// Returns 0 once the world has its map, or 1 when the file can't be read. Dropping the held file
// first means that after a failure RebuildScripts finds nothing to work from.
int CMissionLoader::ReloadMap(const std::string& mapName) {
    m_savedMap.reset();
    CMapData data{};
    std::unique_ptr<CMapFile> map = ReadMap(mapName, data);
    if (!map)
        return 1;
    World& world = GetWorld();
    world.SetMap(CWorldMap::Create(data, LoadMapParameters(), &world.LiveUnits()));
    m_savedMap = std::move(map);
    return 0;
}

void CMissionLoader::RebuildScripts() {
    // Moving the file out empties m_savedMap, so the parsed map is freed on return and a second
    // call does nothing until the next ReloadMap.
    std::unique_ptr<CMapFile> map = std::move(m_savedMap);
    if (!map)
        return;
    m_rulesOnly = true;
    LoadScripts(*map, false, SavedMapPlayers(*map));
    m_rulesOnly = false;
}

// The result runs parallel to map.players: entry 0 is looked up as map player number 1, entry 1 as
// number 2. A missing entry or an unmatched player stays null, which keeps the positions aligned.
CMissionLoader::MapPlayers CMissionLoader::SavedMapPlayers(const CMapFile& map) {
    World& world = GetWorld();
    const PlayerList& list = world.Players();
    MapPlayers found(map.players.size(), nullptr);
    for (size_t i = 0; i < map.players.size(); ++i) {
        const CPlayer* entry = map.players[i].get();
        if (!entry)
            continue;
        const int number = static_cast<int>(i) + 1;
        found[i] = list.FindIf([number, entry](const Player& p) {
            return p.mapPlayerNumber == number && p.name == entry->Name();
        });
        // In a single-player mission the first entry falls back to the non-computer player
        // numbered 1, so a name that differs from the map's still finds its player.
        if (!found[i] && number == 1 && !world.multiplayerMission)
            found[i] = list.FindIf(
                [](const Player& p) { return p.mapPlayerNumber == 1 && !p.IsComputer(); });
    }
    return found;
}
