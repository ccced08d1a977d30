/*
 * Gives joining players their ids and scan bits, and takes apart those that have left. Add works
 * out which ids are in use from the list itself, so the id of a purged player can be handed out
 * again. PurgeLeft picks the players that are due and passes them to Purge, which cuts their ties
 * to the map, the live units and the lock file before it deletes them.
 */
#include "world/lists/playerlist.h"

#include <algorithm>
#include <string>

#include "world/core/characterlock.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace {

// Event to every client: the player of the id has gone.
constexpr int kEventPlayerGone = 151;

} // namespace

Player* PlayerList::Add(std::unique_ptr<Player> player) {
    if (!player)
        return nullptr;
    // Bit id - 1 stands for an id: id 1 is bit 0, id 31 is bit 30. Ids outside 1 to 31 are left
    // out, which keeps the shift within the 32 bits.
    DWORD used = 0;
    PlayerListIter it;
    for (const Player* p = it.First(*this); p; p = it.Next())
        if (p->id >= 1 && p->id < kPlayerIdLimit)
            used |= DWORD{1} << (p->id - 1);

    const bool client = !player->IsComputer();
    const int first =
        client && m_world.multiplayerMission && player->name != "Self" ? kFirstClientId : 1;
    int id = 0;
    for (int candidate = first; candidate < kPlayerIdLimit; ++candidate) {
        if ((used >> (candidate - 1) & 1) == 0) {
            id = candidate;
            break;
        }
    }
    // Moves only upward here: id 18 turns 17 into 19, while a reused lower id leaves it alone.
    if (id != 0 && nextId <= id)
        nextId = id + 1;
    if (client) {
        if (id == 0) {
            m_world.Console().Post("Warning - no more free scanMask bit's");
            id = nextId++;
        }
        // Id 16 gives 0x0001, 17 gives 0x0002 and 31 gives 0x8000; id 1 also gives 0x0002, so it
        // shares its bit with 17.
        player->scanBit = static_cast<WORD>(1u << (id % 16));
    } else {
        player->scanBit = 0;
    }
    player->id = static_cast<WORD>(id);

    // Id and scan bit are set by now, so the AI is handed a finished player that the list already
    // owns.
    Player* added = OwnerList<Player>::Add(std::move(player));
    if (CWorldAi* ai = m_world.Ai())
        ai->AddPlayer(*added);
    return added;
}

Player* PlayerList::FindById(WORD id) const {
    return FindIf([id](const Player& p) { return p.id == id; });
}

// Both sides are cut to 16 bits, so -1 finds a player whose number is stored as 65535.
Player* PlayerList::FindByMapNumber(int number) const {
    const WORD key = static_cast<WORD>(number);
    return FindIf([key](const Player& p) { return static_cast<WORD>(p.mapPlayerNumber) == key; });
}

Player* PlayerList::FindByName(std::string_view name) const {
    return FindIf([name](const Player& p) { return p.name == name; });
}

int PlayerList::MaxId() const {
    int highest = 0;
    for (const Player* p = Head(); p; p = NextAfter(p))
        highest = std::max(highest, static_cast<int>(p->id));
    return highest;
}

int PlayerList::CountPlayers() const {
    int n = 0;
    for (const Player* p = Head(); p; p = NextAfter(p))
        n += p->computerFlag == 0;
    return n;
}

int PlayerList::CountFlagged() const {
    int n = 0;
    for (const Player* p = Head(); p; p = NextAfter(p))
        n += p->countedByte != 0;
    return n;
}

// A player stamped in round 7 goes in round 8 at the earliest; a stamp of 0 is passed over. Purge
// deletes the current player, so the walk relies on the iterator to carry on past it.
void PlayerList::PurgeLeft() {
    const int round = static_cast<int>(m_world.roundCounter);
    PlayerListIter it;
    for (Player* p = it.First(*this); p; p = it.Next()) {
        if (p->leaveStamp > 0 && p->leaveStamp < round && p->entered)
            Purge(*p);
    }
}

void PlayerList::Purge(Player& player) {
    TokenListIter units;
    for (Unit* unit = units.First(player.units); unit; unit = units.Next()) {
        if (CWorldMap* map = m_world.Map(); map && !(unit->flags & kUnitOffMap))
            map->RemoveUnit(*unit);
        m_world.LiveUnits().Remove(unit);
        unit->owner.Reset();
        unit->hitPoints = -50;
    }
    // Emptied only after the loop, which still needs the units to take them off the map and the
    // live list.
    player.units.RemoveAll();

    // The warning needs both a failed delete and an unusable name; a failure with a usable name
    // passes without a message.
    if (!player.characterName.empty() &&
        !DeleteCharacterLock(m_world.Host().CharacterFolder(), player.characterName) &&
        !IsUsableCharacterName(player.characterName)) {
        m_world.Console().Post("Lock file of player " + std::to_string(player.id) +
                               " kept: its character name can't name a folder");
    }

    // The messages and the id test read the player, so they come before its deletion.
    m_world.Notifier().SendEvent(kEventPlayerGone, player.id, 0, nullptr);
    m_world.Console().Post("Player " + player.name + " disconnected.");
    // Only the highest id steps the counter back: with 19 next, purging 18 makes it 18, while
    // purging 17 changes nothing.
    if (player.id == nextId - 1)
        --nextId;
    RemoveAndDelete(&player);
    m_world.Host().WriteServerState();
}
