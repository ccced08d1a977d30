// Player: a side in the world (a client's player, a computer side, the local "Self"). Here:
// the part that the world's lists and walks use; the rest of the player comes with its code.
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/objects/worldobject.h"

class Player : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Player() = default;
    explicit Player(World& world) : WorldObject(world) {}
    // The AI's relation table forgets the player; the groups are deleted with their units.
    ~Player() override;

    // Takes the unit out of its group (deleting the group when it is now empty and this side
    // is played by a client) and out of the unit list. Returns the unit when the group owned
    // it.
    std::unique_ptr<Unit> RemoveUnit(Unit& unit);
    // RemoveUnit, then deletes the unit.
    void DeleteUnit(Unit& unit) { RemoveUnit(unit); }

    bool IsComputer() const { return computerFlag != 0; }

    WORD id = 0;
    std::string name = "-unnamed-";
    // 1: a computer-controlled side; 0: a client's player.
    int computerFlag = 1;
    // The one bit this player's units set in the visibility masks of what they see; 0 for
    // computer sides.
    WORD scanBit = 0;
    // The player's units; they are owned by its groups.
    TokenMap units;
    GroupList groups;
    int nonHumanKills = 0;
    int humanKills = 0;
};
