// The AI controller as the world sees it: what world rules call. The controller exists only
// while a mission runs; the world holds it as a pointer that may be null.
#pragma once

#include "platform/wintypes.h"

class CWorldArchive;
class Player;
class TokenMap;
class Unit;
class UnitGroup;

// Relation bits between two sides, one byte per ordered pair of player ids.
enum RelationBit : BYTE {
    kRelationEnemy = 0x01,  // the first side treats the second as an enemy (no heals)
    kRelationAllied = 0x02, // no experience for hitting allies
};

// The relation table has an entry for each ordered pair of player ids below this.
inline constexpr int kRelationSides = 50;

class CWorldAi {
public:
    // The per-unit AI step of Unit::Act: may move the unit and sets its action for this
    // sub-step.
    virtual void StepUnit(Unit& unit) = 0;
    // Fills a new humanoid's AI record from its spellbook, reach and move kind.
    virtual void SetUpHumanoid(Unit& unit) = 0;
    // An owned unit hit another owned unit.
    virtual void FollowUnit(Unit& attacker, Unit& victim) = 0;
    // Every unit of the group holds its cell within the range (0: the AI's default).
    virtual void OrderHold(UnitGroup& group, int range) = 0;
    virtual void RegisterGroup(UnitGroup& group) = 0;
    // The unit idles at its present cell.
    virtual void SetIdleAtPosition(Unit& unit) = 0;
    // Whether a unit whose next waypoint is blocked waits (non-zero) or plans again (0).
    virtual BYTE BlockedCellAnswer(Unit& unit, WORD packedCell) = 0;
    // Fills the list with up to n units near the first target (the prismatic ray).
    virtual void PrismaticTargets(Unit* caster, Unit& firstTarget, TokenMap& list, int n) = 0;
    // Runs mission script instant n.
    virtual void ExecuteInstant(int n) = 0;

    // The relation table.
    virtual void AddPlayer(Player& player) = 0;
    virtual void RemovePlayer(Player& player) = 0;
    // The relation bits from the first player id to the second.
    virtual BYTE Relation(int firstId, int secondId) const = 0;

    // Saved games: the controller's section of a running mission, and its relinking after
    // every world object has been read.
    virtual void SerializeState(CWorldArchive& ar) = 0;
    virtual void RelinkState(CWorldArchive& ar) = 0;

protected:
    ~CWorldAi() = default;
};

// The relation bits from the first player id to the second: 0 without a controller or for an
// id the table has no entry for.
inline BYTE RelationBetween(const CWorldAi* ai, int firstId, int secondId) {
    const auto inTable = [](int id) { return id >= 0 && id < kRelationSides; };
    return ai && inTable(firstId) && inTable(secondId) ? ai->Relation(firstId, secondId) : 0;
}
