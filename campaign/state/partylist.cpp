/*
 * Sorts the units of a battle view into heroes and army. Both ways of rebuilding empty the lists
 * first and walk the view's objects, differing only in which units they accept. The fighter and
 * mage counts cover the army alone and stay right because army units are added through one method.
 */
#include "campaign/state/partylist.h"

#include <algorithm>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "campaign/state/campaign.h"

namespace {

// State 0: living.
constexpr BYTE kLiving = 0;

template <class F>
void ForEachUnit(const CBattleView& view, F&& f) {
    view.Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& object) {
        if (CUnit* unit = AsUnit(object.get()))
            f(unit);
    });
}

} // namespace

// All callers share this one list, so a rebuild by one of them changes what the others see.
CPartyList& ThePartyList() {
    static CPartyList list;
    return list;
}

void CPartyList::Clear() {
    heroes.clear();
    army.clear();
    armyFighters = 0;
    armyMages = 0;
}

void CPartyList::AddToArmy(CUnit* unit) {
    army.push_back(unit);
    if (unit->unitFlags & UnitFlagMage)
        ++armyMages;
    else
        ++armyFighters;
}

void CPartyList::Rebuild(const CBattleView& view) {
    Clear();
    const int own = view.OwnPlayerIndex();
    ForEachUnit(view, [&](CUnit* unit) {
        if (unit->owner != own || unit->lifeState != kLiving)
            return;
        // The hero test comes first, so a unit with both flags is listed once, as a hero. Units
        // with neither flag are left out.
        if (unit->unitFlags & UnitFlagComposedHuman)
            heroes.push_back(unit);
        else if (unit->unitFlags & UnitFlagHuman)
            AddToArmy(unit);
    });
}

void CPartyList::RebuildArmy(const CBattleView& view, const std::vector<WORD>& kinds,
                             const CCampaign& campaign) {
    Clear();
    // Unlike Rebuild, this looks at neither owner nor life state; the kind alone decides.
    ForEachUnit(view, [&](CUnit* unit) {
        const int kind = unit->npcId;
        // This check also keeps the index kind - 1 below within mercenaryCounts.
        if (kind < 1 || kind > kMercenaryKinds)
            return;
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            return;
        if (campaign.mercenaryCounts[static_cast<size_t>(kind - 1)] != 0)
            AddToArmy(unit);
    });
}

// The index holds only until the list is next rebuilt or cleared.
int CPartyList::FindMainHero() const {
    for (size_t i = 0; i < heroes.size(); ++i)
        if (heroes[i]->unitFlags & UnitFlagHero)
            return static_cast<int>(i);
    return -1;
}
