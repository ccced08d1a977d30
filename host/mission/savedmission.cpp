// A saved game's mission: the map file read again to build the world's map that the saved
// state is read into, and the mission's rules made again from its logic afterwards.
#include "host/gameserver.h"
#include "host/mapfile/mapfile.h"
#include "host/mission/missionloader.h"
#include "world/map/mapparams.h"
#include "world/map/worldmap.h"
#include "world/world.h"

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
    std::unique_ptr<CMapFile> map = std::move(m_savedMap);
    if (!map)
        return;
    m_rulesOnly = true;
    LoadScripts(*map, false);
    m_rulesOnly = false;
}
