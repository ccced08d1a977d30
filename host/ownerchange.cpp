// Handing a unit over to another player.
#include "host/gameserver.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

void CGameServer::ChangeTokenOwner(Unit& unit, Player& newOwner) {
    Player* oldOwner = unit.Owner();
    // The unit's group owns it; a unit in no group is held by someone else and only changes
    // sides.
    std::unique_ptr<Unit> owned;
    if (oldOwner)
        owned = oldOwner->RemoveUnit(unit);
    else if (UnitGroup* group = unit.Group())
        owned = group->RemoveUnit(unit);

    unit.owner = &newOwner;
    newOwner.units.Add(unit);
    if (owned) {
        std::unique_ptr<UnitGroup> fresh = newOwner.groups.NewGroup();
        fresh->AddUnit(std::move(owned));
        UnitGroup* group = newOwner.groups.Add(std::move(fresh));
        if (CHostAi* ai = m_ai.get())
            ai->RegisterGroup(*group);
    }

    const WORD oldBit = oldOwner ? oldOwner->scanBit : 0;
    unit.seenMask = static_cast<WORD>(unit.seenMask & ~(oldBit | newOwner.scanBit));
    m_notifier.SendUnitUpdate(unit, nullptr, kAllUpdateFlags);
}
