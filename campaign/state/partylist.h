// The player's party as the battle client sees it: its heroes and its human army, rebuilt from
// the battle view's objects by whoever reads it (the units belong to the view and live only as
// long as it keeps them).
#pragma once

#include <vector>

#include "platform/wintypes.h"

class CBattleView;
class CCampaign;
class CUnit;

class CPartyList {
public:
    // The own player's living units: heroes, and humans that are not heroes in the army.
    void Rebuild(const CBattleView& view);
    // Every unit of the view whose mercenary kind is in the list and still has mercenaries
    // in the campaign, as the army; no heroes.
    void RebuildArmy(const CBattleView& view, const std::vector<WORD>& kinds,
                     const CCampaign& campaign);
    // Index in the heroes of the player's own hero, -1 when there is none.
    int FindMainHero() const;
    void Clear();

    std::vector<CUnit*> heroes;
    std::vector<CUnit*> army;
    int armyFighters = 0;
    int armyMages = 0;

private:
    void AddToArmy(CUnit* unit);
};

// The run's party list.
CPartyList& ThePartyList();
