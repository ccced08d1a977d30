// The world host as the world sees it: the few of its operations and settings that world rules
// use. Its counters and flags live in the World itself.
#pragma once

#include <filesystem>

class CLocation;
class Building;

class CWorldHostServices {
public:
    // The shop that a unit at the location uses: the building list's shop there, or the
    // host's fixed shop while the host has one; null when none. The caller keeps the result
    // only when it is a shop.
    virtual Building* FindShopAt(const CLocation& location) = 0;
    // Rewrites the server state file (after a player has been removed).
    virtual void WriteServerState() = 0;
    // The folder that holds a folder of files per character on the server ("chr" below the
    // host's base folder); empty when the host keeps no characters.
    virtual std::filesystem::path CharacterFolder() const = 0;
    // Drops count random item sacks on free cells of the map.
    virtual void PlaceMissionItems(int count) = 0;

protected:
    ~CWorldHostServices() = default;
};
