#include "world/lists/tokenmap.h"

#include "world/core/objectids.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/services/console.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace {

template <class List>
void ClearTokensSeenBy(List& list, const Player& player) {
    typename List::Iter it;
    for (Token* t = it.First(list); t; t = it.Next())
        t->seenMask &= static_cast<WORD>(~player.scanBit);
}

} // namespace

void CorpseMap::ClearSeenBy(const Player& player) {
    ClearTokensSeenBy(*this, player);
}

void TokenMap::ClearSeenBy(const Player& player) {
    ClearTokensSeenBy(*this, player);
}

WORD TokenMap::AddWithNewId(Unit& unit) {
    World& world = unit.GetWorld();
    const WORD id = world.ObjectIds().Alloc();
    if (id == 0) {
        world.Console().Post(kNoFreeObjectId);
        return 0;
    }
    Add(unit);
    unit.id = id;
    return id;
}

namespace {

// Takes the dead unit from the group that owns it, through its owner when it has one.
std::unique_ptr<Unit> TakeFromOwner(Unit& unit) {
    if (Player* owner = unit.Owner())
        return owner->RemoveUnit(unit);
    if (UnitGroup* group = unit.Group())
        return group->RemoveUnit(unit);
    return nullptr;
}

void CreditKill(Unit& victim) {
    Unit* killer = victim.lastAttacker.Get();
    if (!killer || !IsHumanKind(killer->typeCode))
        return;
    if (killer->IsDead()) {
        victim.lastAttacker.Reset();
        return;
    }
    killer->OnKill(victim);
    killer->AwardSpellExperience(victim, victim.lastHitSpell);
    if (Player* owner = killer->Owner()) {
        if (IsHumanKind(victim.typeCode))
            ++owner->humanKills;
        else
            ++owner->nonHumanKills;
        if (owner->diary)
            owner->diary->RecordKill(victim);
    }
}

} // namespace

void TokenMap::ActAll(CorpseMap& corpses) {
    TokenListIter it;
    for (Unit* unit = it.First(*this); unit; unit = it.Next()) {
        // Thousands of units outgrow the caches, and each act would first wait for its unit:
        // the walk asks for the list's hold on the unit four slots ahead with the fields its
        // act reads, and for the hold on the next unit's last attacker.
        const std::size_t next = it.NextSlot();
        PrefetchSlot<Unit::kActBytes>(next + 3);
        if (const Unit* ahead = SlotAt(next))
            ahead->lastAttacker.Prefetch();
        if (const Unit* attacker = unit->lastAttacker.Get(); attacker && !attacker->Owner())
            unit->lastAttacker.Reset();
        if (unit->actionCode != kActionDead)
            unit->Act();
        if (unit->actionCode != kActionDead)
            continue;
        std::unique_ptr<Unit> corpse = TakeFromOwner(*unit);
        Remove(unit);
        if (corpse)
            corpses.Add(std::move(corpse));
        unit->EndTimedEffects();
        CreditKill(*unit);
    }
}

void TokenMap::TickAll(CWorldNotifier& notifier, CorpseMap& corpses) {
    TokenListIter it;
    for (Unit* unit = it.First(*this); unit; unit = it.Next()) {
        notifier.SendTokenToAll(*unit);
        unit->Tick();
    }
    corpses.DecayAll();
}

void CorpseMap::DecayAll() {
    CorpseListIter it;
    for (Unit* corpse = it.First(*this); corpse; corpse = it.Next()) {
        corpse->Decay();
        if (!corpse->IsFinished())
            continue;
        // A corpse ended otherwise than by decay still holds its id.
        if (corpse->id != 0)
            corpse->GetWorld().ObjectIds().Free(corpse->Id());
        RemoveAndDelete(corpse);
    }
}
