// The world's lists of units: TokenMap for the live units and each player's units (it holds
// references and owns nothing), CorpseMap for the corpses of dead units (it owns them).
#pragma once

#include "platform/wintypes.h"
#include "world/core/lists.h"
#include "world/objects/unit.h"

class CWorldArchive;
class CWorldNotifier;
class Player;

// The first token of the list whose 16-bit id is the given one, or null.
template <class List>
auto FindTokenById(const List& list, WORD id) {
    return list.FindIf([id](const Token& t) { return static_cast<WORD>(t.id) == id; });
}

class CorpseMap : public OwnerList<Unit> {
public:
    void Serialize(CWorldArchive& ar);
    // After a load: Relink on every corpse.
    void RelinkAll(CWorldArchive& ar);
    Unit* FindById(WORD id) const { return FindTokenById(*this, id); }
    // Once per round: each corpse decays (Unit::Decay); a finished one is deleted (references
    // to it read null from then on), giving back its id if it still holds one.
    void DecayAll();
    // Clears the player's scan bit in every token's visibility mask.
    void ClearSeenBy(const Player& player);
};

class TokenMap : public RefList<Unit> {
public:
    Unit* FindById(WORD id) const { return FindTokenById(*this, id); }
    // Appends the unit and gives it a new object id from its world; returns the id. With every
    // id taken the unit is not added (0, said on the console).
    WORD AddWithNewId(Unit& unit);
    void ClearSeenBy(const Player& player);

    // Once per sub-step on the live units, in order: a last attacker that has no owner any
    // more is forgotten; each unit that is not dead acts; a unit that is dead now leaves its
    // owner and this list for the corpses, its timed effects end, and its killer, when of a
    // human kind and alive, is credited with the kill.
    void ActAll(CorpseMap& corpses);
    // Once per round: each unit is announced to every player who has not been told of it,
    // then ticks; then the corpses decay.
    void TickAll(CWorldNotifier& notifier, CorpseMap& corpses);
};

using TokenListIter = TokenMap::Iter;
using CorpseListIter = CorpseMap::Iter;
