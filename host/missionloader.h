// The mission loader as the world host drives it. The host owns one for its life and calls it
// from StartMission, in this order: LoadDescription, SetMissionNumber, LoadMap, then the
// placement steps the mission options allow; EndMission when the mission is over. It works on
// the host it was made for (CGameServer): the world, the host's flags and CreateAi.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CGameServer;

class CHostMissionLoader {
public:
    virtual ~CHostMissionLoader() = default;

    // Reads the mission's description file (a program path): its sections join the ones held,
    // replacing those of the same name. A file that can't be read adds none and says nothing.
    virtual void LoadDescription(const std::string& path) = 0;
    // The number of the mission being started (0 for none), kept until EndMission.
    virtual void SetMissionNumber(int number) = 0;
    // Reads the map file and fills the world from it: the multiplayer flag, the skip-items
    // option, the description text and the campaign-shop flag of the host; the players; the
    // map (World::SetMap); the buildings; the AI controller (CGameServer::CreateAi); the
    // relations, units, scripts, magic and items. 0 when loaded; 1 when the map can't be read
    // (said on the console; nothing of the world is made).
    virtual int LoadMap(const std::string& mapName) = 0;
    // The mission's placement, after the map.
    virtual void PlaceMissionOutposts() = 0;
    virtual void PlaceMissionPlayers() = 0;
    virtual void PlaceMissionItemsAlt() = 0;
    // count random item sacks (0: as many as the mission's own rule gives).
    virtual void PlaceMissionItems(int count) = 0;
    // The mission is over: the mission number and the loader's word table are forgotten; the
    // description's sections stay.
    virtual void EndMission() = 0;
};

using MissionLoaderMaker = std::function<std::unique_ptr<CHostMissionLoader>(CGameServer&)>;
