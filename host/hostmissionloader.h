// The mission loader as the world host drives it. The host owns one for its life and calls it
// from StartMission, in this order: LoadDescription, SetMissionNumber, LoadMap, then the
// placement steps the mission options allow; EndMission when the mission is over. It works on
// the host it was made for (CGameServer): the world, the host's flags and CreateAi.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CGameServer;
class Unit;

// A row of the mission's table "Humans": the humans who arrive with each player. The name is
// a humans template or a unit kind, optionally followed by "#" and the number of a hero bag;
// count of them, placed within the radius of (x, y), or within 8 cells of the player's drop
// cell when x is -1.
struct ArrivingHumansRow {
    std::string name;
    int count = 0;
    int x = -1;
    int y = 0;
    int radius = 0;
};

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
    // A saved game's mission: the map file parsed again (the same name rules as LoadMap) and
    // the world's map built from it (World::SetMap), the parsed map kept for RebuildScripts.
    // 0 done; 1 when the map can't be read (said on the console; nothing of the world made).
    virtual int ReloadMap(const std::string& /*mapName*/) { return 1; }
    // After a saved game's world has been read: the mission's rules made again from the kept
    // map's logic (the state they keep was read with the AI controller's), then the map freed.
    virtual void RebuildScripts() {}
    // The mission's placement, after the map.
    virtual void PlaceMissionOutposts() = 0;
    virtual void PlaceMissionPlayers() = 0;
    virtual void PlaceMissionItemsAlt() = 0;
    // count random item sacks (0: as many as the mission's own rule gives).
    virtual void PlaceMissionItems(int count) = 0;
    // The mission is over: the mission number and the loader's word table are forgotten; the
    // description's sections stay.
    virtual void EndMission() = 0;

    // What arriving heroes need of the mission; a loader whose missions have none of them
    // keeps these.
    // Packed cells (y x 256 + x) where arriving heroes are placed; none.
    virtual const std::vector<WORD>& DropLocations() const;
    // The rows of the mission's table "Humans"; false (none) when the mission has no such
    // table.
    virtual bool ReadArrivingHumans(std::vector<ArrivingHumansRow>& /*rows*/) const {
        return false;
    }
    // Names and equips the unit from the mission's hero bag n; a mission without it leaves
    // the unit as it is.
    virtual void LoadHeroBag(Unit& /*hero*/, int /*n*/) {}
};

using MissionLoaderMaker = std::function<std::unique_ptr<CHostMissionLoader>(CGameServer&)>;
