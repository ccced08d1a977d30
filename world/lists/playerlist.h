// PlayerList: every side of the world; it owns the players, gives them their ids and scan
// bits, and removes the players that have left.
#pragma once

#include <memory>
#include <string_view>

#include "platform/wintypes.h"
#include "world/core/lists.h"
#include "world/objects/player.h"

class CWorldArchive;
class World;

// Ids below this have a bit in the mask of ids in use; ids from 16 share the scan bits of
// ids 1..15 (id mod 16).
inline constexpr int kPlayerIdLimit = 32;
// Where the ids of clients' players begin in a multiplayer mission (scan bit 0x0001).
inline constexpr int kFirstClientId = 16;

class PlayerList : public OwnerList<Player> {
public:
    // Empty; deleting the list deletes every player.
    explicit PlayerList(World& world) : m_world(world) {}

    // Gives the player the lowest free id below 32 (from 16 for a client's player in a
    // multiplayer mission, unless it is "Self"; from 1 otherwise) and its scan bit (clients'
    // players only), appends it and enters it into the AI's relation table. A client's player
    // that finds no free id gets the next id past the highest, with a console warning.
    Player* Add(std::unique_ptr<Player> player);

    Player* FindById(WORD id) const;
    // Map player numbers compared as 16-bit values.
    Player* FindByMapNumber(int number) const;
    // Exact and case-sensitive.
    Player* FindByName(std::string_view name) const;
    // The highest id, 0 when empty.
    int MaxId() const;
    // Clients' players (computer flag 0).
    int CountPlayers() const;
    int CountFlagged() const;

    // Once per round: every player that entered the mission and left in an earlier round
    // loses its units (off the map and the live list, no owner, hit points -50), its character's
    // lock file, and is deleted; the clients and the console hear of it and the host rewrites its
    // state file.
    void PurgeLeft();
    // The same for one player, now (the player is deleted).
    void Purge(Player& player);

    // The next id, then every player. Reading appends the players as they were, without new
    // ids.
    void Serialize(CWorldArchive& ar);

    // One more than the highest id handed out.
    int nextId = 1;

private:
    World& m_world;
};

using PlayerListIter = PlayerList::Iter;
