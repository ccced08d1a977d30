// Player: a side in the world (a client's player, a computer side of the mission, the local
// "Self"): its units and groups, money, scan bit, diary and the counters the host reports at
// the end of a mission.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/objects/diary.h"
#include "world/objects/worldobject.h"
#include "world/services/airecords.h"

// The mission outcome a player's state byte holds when it lost.
inline constexpr BYTE kPlayerLost = 2;

// A count that moves whenever a player is made or deleted or one of its roster fields (below) is
// written, in any world of the process: what was gathered from a list of players at one count
// holds at the same count, while the list has the same slots.
std::uint32_t PlayerRosterChanges();
void NotePlayerRosterChange();

// A field of a player that the routing of messages reads (its id, scan bit and mission flag):
// read as its value, and every write moves the roster's count.
template <class T>
class RosterField {
public:
    constexpr explicit RosterField(T value = T{}) : m_value(value) {}
    RosterField(const RosterField& other) : m_value(other.m_value) { NotePlayerRosterChange(); }
    RosterField& operator=(const RosterField& other) { return *this = other.m_value; }
    RosterField& operator=(T value) {
        m_value = value;
        NotePlayerRosterChange();
        return *this;
    }
    constexpr operator T() const { return m_value; }

private:
    T m_value;
};

class Player : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    // For a class's factory: no world, no diary.
    Player();
    // With its AI record and its diary.
    explicit Player(World& world);
    // The AI's relation table forgets the player; the groups are deleted with their units,
    // the unit list only emptied.
    ~Player() override;

    bool IsInMission() const { return inMission != 0; }
    bool IsComputer() const { return computerFlag != 0; }

    // Every unit of the player gets hit points -50: they fall and die in their next sub-steps.
    void KillAllUnits();
    // The player has left: no longer in the mission nor admitted; in a multiplayer mission
    // that is not over the hero is saved to the player's client; the leave stamp is the
    // round counter.
    void MarkLeft();
    // Takes the unit out of its group (deleting the group when it is now empty and this side
    // is played by a client) and out of the unit list. Returns the unit when the group owned
    // it.
    std::unique_ptr<Unit> RemoveUnit(Unit& unit);
    // RemoveUnit, then deletes the unit.
    void DeleteUnit(Unit& unit) { RemoveUnit(unit); }
    // Money += n, held to the 32 bits it is kept in; the new total goes to the player's client
    // with the flag.
    void AddMoney(std::int64_t n, int flag);
    void SubtractMoney(std::int64_t n, int flag) { AddMoney(-n, flag); }

    // 1..31, given by the player list; 0 until then.
    RosterField<WORD> id{0};
    // Next to the id: the round of the players reads the three for every update.
    // The one bit this player's units set in the visibility masks of what they see; 0 for
    // computer sides.
    RosterField<WORD> scanBit{0};
    // Set while the player's hero is in the mission.
    RosterField<BYTE> inMission{0};
    // The player's number in the map file.
    int mapPlayerNumber = 1;
    // The map's colour number + 1; 0 for none. Not saved yet.
    BYTE colour = 0;
    // Two values saved with the player.
    std::array<int, 2> savedValues{};
    std::string name = "-unnamed-";
    // The round at which the hero was last saved to the player's client; not saved.
    int saveStamp = -10000;
    // The player's units; they are owned by its groups.
    TokenMap units;
    GroupList groups;
    // 1: a computer-controlled side; 0: a client's player.
    int computerFlag = 1;
    std::unique_ptr<PlayerAiState> ai;
    Ref<Unit> hero;
    int money = 0;
    // The mission outcome; kPlayerLost when the player lost.
    BYTE state = 0;
    // Set when the player's hero entered the mission; with the leave stamp it marks a player
    // to be removed.
    BYTE entered = 0;
    BYTE admitted = 0;
    std::unique_ptr<Diary> diary;
    // A byte saved with the player, and one that the player list counts.
    BYTE savedByte = 0;
    BYTE countedByte = 0;
    int nonHumanKills = 0;
    int humanKills = 0;
    // The round at which the player left; 0 while it has not.
    int leaveStamp = 0;
    // The stamp of a leave in the round: 0 means "has not left", so a leave in the mission's
    // first round reads as one in the second, and the upkeep after it purges the player.
    static int LeaveStampAt(DWORD round) { return round > 0 ? static_cast<int>(round) : 1; }
    int heroDeaths = 0;
    // The mana a unit keeps in reserve, in percent of its maximum.
    int manaReservePercent = 95;
    // In a multiplayer mission the player's units drop nothing when they die and give no
    // kill or damage awards.
    int noReward = 0;
    // A word that is not saved.
    WORD unsavedWord = 0;
    // The player's cheat level, not saved: above 10 the player is told of every creature.
    BYTE cheatLevel = 0;
    // The name under which the server keeps the player's character files: the login name the
    // player's connection logged in with (empty without a login).
    std::string characterName;
    // The character id a client's join request brought (it names the character's files).
    std::array<DWORD, 2> characterId{};
    // A human player read from a saved game, which keeps no login or character id: the first
    // client that joins under its name takes it over. Not saved. A server with passwords
    // clears it on loading when the owner file beside the save names the player's login.
    bool unclaimed = false;
    // Where the player's heroes arrive in a multiplayer mission: x in the low byte, y in the
    // high byte; 0 for none (the mission's drop locations).
    WORD dropCell = 0;
    // The cell (x low byte, y high byte) where the player's unit last went into a shop; not
    // saved.
    WORD lastShopCell = 0;
};
