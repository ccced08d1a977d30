// The world host as the world sees it: the few of its operations and settings that world rules
// use. Its counters and flags live in the World itself.
#pragma once

#include <filesystem>
#include <string>

class CLocation;
class CMsgWordArray;
class Building;
class Player;
class Unit;

// The two prices of an NPC of the campaign's catalogue (its record's price A and price B):
// what hiring one at a tavern costs at first and for each unit.
struct NpcPrices {
    int base = 0;
    int perUnit = 0;
};

class CWorldHostServices {
public:
    // The shop that a unit at the location uses: the building list's shop there, or the
    // host's fixed shop while the host has one; null when none. The caller keeps the result
    // only when it is a shop.
    virtual Building* FindShopAt(const CLocation& location) = 0;
    // A player's hero leaves through the mission exit. Over TCP/IP the player's connection
    // (found by its player id) is dropped and the host's driver updated: true. Other
    // transports keep the connection: false, nothing done.
    virtual bool DropPlayerConnection(const Player& player) = 0;
    // Rewrites the server state file (after a player has been removed).
    virtual void WriteServerState() = 0;
    // The folder that holds a folder of files per character on the server ("chr" below the
    // host's base folder); empty when the host keeps no characters.
    virtual std::filesystem::path CharacterFolder() const = 0;
    // Drops count random item sacks on free cells of the map.
    virtual void PlaceMissionItems(int count) = 0;
    // Fills the message with the hero's record (type 190, the record as words) for the caller
    // to send, and writes the hero's character file where the host keeps characters. False
    // when the hero can't be saved (the message then holds no record and is not to be sent).
    virtual bool SaveCharacter(Unit& hero, CMsgWordArray& heroData) = 0;
    // The prices of the NPC catalogue's entry for an NPC index (a unit's npcIndex); both 0
    // for an index the catalogue lacks.
    virtual NpcPrices NpcPricesOf(int npcIndex) const = 0;
    // The name the NPC catalogue gives an NPC index (its line of the NPC names); empty for an
    // index the catalogue lacks.
    virtual std::string NpcNameOf(int npcIndex) const = 0;
    // An unseen casting unit at cell (x, y) that casts the spell at the target with the skill
    // (a cell's trap, a building's spell source, a script).
    virtual void CreateOrderEffect13(int x, int y, Unit& target, int spellId, int skill) = 0;
    // The unit goes over to the new owner, into a new group of its own (a script's owner
    // change).
    virtual void ChangeTokenOwner(Unit& unit, Player& newOwner) = 0;
    // The game's players are connected over TCP/IP.
    virtual bool OverTcpIp() const = 0;

protected:
    ~CWorldHostServices() = default;
};
