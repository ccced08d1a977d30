// A unit's death, its loot and the decay of its corpse.
#include <algorithm>
#include <memory>

#include "world/core/objectids.h"
#include "world/lists/itemlist.h"
#include "world/objects/item.h"
#include "world/objects/itemgen.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// Update flags.
constexpr DWORD kUpdateEquipment = 0x80;
// Hit points and decay stage.
constexpr DWORD kUpdateDecay = 0x9;
// The event that tells a player its hero's side has lost.
constexpr int kEventLost = 180;
// Type codes above it are the creatures that may carry money.
constexpr int kLastMoneylessType = 64;
// A hero's corpse lies at these hit points.
constexpr short kHeroCorpseHitPoints = -50;
constexpr BYTE kLastDecayStage = 5;

// An integer column of the unit's row, 0 without a row or for a column it does not give.
int RowValue(const Unit& unit, int column) {
    if (!unit.staticRow || !unit.staticRow->HasValues())
        return 0;
    return std::max(unit.staticRow->Value(column), 0);
}

// The decay stage the hit points of a corpse show, or the stage it had above -11.
BYTE DecayStageOf(int hitPoints, BYTE stage) {
    if (hitPoints < -40)
        return 4;
    if (hitPoints < -20)
        return 3;
    if (hitPoints < -10)
        return 2;
    return stage;
}

} // namespace

void Unit::HandleDeath() {
    World& world = GetWorld();
    CWorldNotifier& notifier = world.Notifier();
    actionCode = kActionDead;
    orderCode = kActionDead;
    if (CWorldMap* map = world.Map())
        map->RemoveUnit(*this);
    location.Centre();

    if (shield)
        Bag().Add(TakeOff(shield.get()));
    if (weapon && weapon->Column(ItemColumn::Users) != 0)
        Bag().Add(TakeOff(weapon.get()));
    TakeOffAll();

    Player* player = Owner();
    const bool noReward = player && player->noReward != 0 && world.multiplayerMission;
    // The tavern's people keep their row's "NPC" under the name the catalogue gives them.
    const bool npc = templateName.find("NPC") != std::string::npos ||
                     (staticRow && staticRow->name.find("NPC") != std::string::npos);
    if (npc || noReward)
        bag = std::make_unique<ItemList>();

    int money = 0;
    if (typeCode > kLastMoneylessType &&
        world.Rng().Random(100) < RowValue(*this, UnitColumn::MoneyChance))
        money = RowValue(*this, UnitColumn::MoneyBase) +
                world.Rng().Random(RowValue(*this, UnitColumn::MoneyRandom));
    if (!Bag().IsEmpty() || money != 0) {
        DropItems(bag, money);
        Bag();
    }

    EndTimedEffects();

    if (player && player->hero == this) {
        ++player->heroDeaths;
        notifier.SendUnitUpdate(*this, player, kUpdateEquipment);
        if (world.multiplayerMission)
            notifier.SendHeroSaved(*player);
        hitPoints = kHeroCorpseHitPoints;
    }
    // The side hears that it lost once: later deaths of its people change nothing.
    if (!world.multiplayerMission && player && !player->IsComputer() && IsHumanKind(typeCode) &&
        player->state != kPlayerLost) {
        player->state = kPlayerLost;
        notifier.SendEvent(kEventLost, 0, 0, player);
    }
    Decay();
}

void Unit::Decay() {
    if (IsFinished())
        return;
    World& world = GetWorld();
    if (world.roundCounter % 2 == 0)
        --hitPoints;
    const BYTE before = decayStage;
    decayStage = DecayStageOf(hitPoints, decayStage);
    if (hitPoints < -600) {
        decayStage = kLastDecayStage;
        hitPoints = kFinishedHitPoints - 1;
        if (before != kLastDecayStage)
            world.Notifier().SendUnitUpdate(*this, nullptr, kUpdateDecay);
        world.ObjectIds().Free(Id());
        id = 0;
    } else if (decayStage != before) {
        world.Notifier().SendUnitUpdate(*this, nullptr, kUpdateDecay);
    }
}

void Unit::RollLoot() {
    World& world = GetWorld();
    struct Chance {
        int chance;
        int minPrice;
        int maxPrice;
    };
    const Chance chances[] = {
        {UnitColumn::Loot1Chance, UnitColumn::Loot1MinPrice, UnitColumn::Loot1MaxPrice},
        {UnitColumn::Loot2Chance, UnitColumn::Loot2MinPrice, UnitColumn::Loot2MaxPrice},
    };
    for (const Chance& c : chances) {
        if (world.Rng().Random(100) >= RowValue(*this, c.chance))
            continue;
        if (std::unique_ptr<Item> item =
                MakeRandomItem(world, RowValue(*this, c.minPrice), RowValue(*this, c.maxPrice)))
            Bag().Add(std::move(item));
    }
}
