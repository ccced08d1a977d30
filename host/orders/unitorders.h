// The host's side of the clients' unit orders (message types 20 to 38): each order becomes a
// new group of the sender's own units, handed to the AI controller's matching order. The sender
// is the player id the host's driver gave the message from its connection; every unit id of
// the order is checked to be that player's, every target, cell, slot and index is checked
// before use, and an order that fails a check changes nothing further. Problems are posted on
// the world's console; the client gets no answer.
#pragma once

#include <string>

#include "host/orders/unitindex.h"
#include "platform/wintypes.h"

class CHostAi;
class CMsgUnitOrder;
class CNetMessage;
class Player;
class Spell;
class Token;
class Unit;
class UnitGroup;
class World;

// The spell-book index that the client's spell number n of a cast order (types 30 and 31)
// stands for; 0 (no spell) for numbers above 24.
int TranslateOrderSpell(int n);

class CUnitOrders {
public:
    explicit CUnitOrders(World& world) : m_world(world), m_index(world) {}

    // The AI controller of the running mission (not owned); null while there is none, and
    // orders are then ignored.
    void SetAi(CHostAi* ai) { m_ai = ai; }

    // Whether the message is an order this handles: sub-kind 1 to 3 (set by the host's
    // driver for types 20 to 38) of the order class.
    static bool IsOrder(const CNetMessage& message);
    // Carries out an order message; any other message is ignored.
    void Dispatch(const CNetMessage& message);
    void Dispatch(const CMsgUnitOrder& order);

    // The player of the id, or null after "Order error: no such Player <id>" on the console.
    Player* FindPlayer(WORD playerId);
    // The living unit of the id among the player's own units: null after "Order error: Player
    // <player> have no unit #<unit>" when the player has none of that id, null without a
    // line when the unit is dead.
    Unit* FindOwnUnit(WORD playerId, WORD unitId);

private:
    void Post(const std::string& line);
    // The group of the order's units that belong to the sender, in the sender's group list;
    // null when the first id is not the sender's. *last is the unit of the last id found.
    UnitGroup* FormGroup(const CMsgUnitOrder& order, Unit** last);
    // The object the order names (sub-kind 3): a live unit, else a building; null when none.
    Token* FindTarget(WORD id) const;
    // Selects the translated spell in every spell book of the group; the spell of the last
    // unit that had it, or null.
    Spell* SelectOrderSpell(UnitGroup& group, int n);
    void PickUp(const CMsgUnitOrder& order, Unit& unit);
    void EnterBuilding(const CMsgUnitOrder& order, Unit& unit);
    void UseScroll(const CMsgUnitOrder& order, UnitGroup& group, Unit& unit, Token* target);

    World& m_world;
    CHostAi* m_ai = nullptr;
    CUnitIdIndex m_index;
};
