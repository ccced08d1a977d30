// A unit between its creation and its death: regeneration and bleeding, healing, entering and
// leaving the map, sacks, and the scroll it reads.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "world/core/saturate.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/lists/tokenmap.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace {

// The event of an object that enters (0) or leaves (1) the map.
constexpr int kEventObjectRemove = 116;
// Update flags.
constexpr DWORD kUpdateHitPoints = 0x1;
constexpr DWORD kUpdateMana = 0x2;
constexpr DWORD kUpdatePosition = 0x20;
// Load, speed and the item list.
constexpr DWORD kUpdateCarried = 0xA08000;
// Sub-steps without a new visible action after which a unit rests.
constexpr int kRestAfter = 80;
constexpr int kRestFactor = 3;

// value x 100 + remainder + gain / period, in 64 bits: the whole part is the new value (at
// most the maximum), the rest the new remainder (none below 0).
void Regenerate(short& value, BYTE& remainder, short maximum, std::int64_t gain, int period) {
    // The division by period comes first, so what it drops never reaches the remainder. With value
    // 10, remainder 50 and gain / period 275, t is 1325: the value becomes 13 and 25 is carried to
    // the next call.
    const std::int64_t t = std::int64_t{value} * 100 + remainder + gain / period;
    remainder = static_cast<BYTE>(t > 0 ? t % 100 : 0);
    value = Saturate<short>(std::min<std::int64_t>(t / 100, maximum));
}

bool IsCast(int action) {
    return action == kActionCastAtUnit || action == kActionCastAtCell;
}

} // namespace

void Unit::Tick() {
    // A unit at exactly 0 hit points neither bleeds nor regenerates; only values below 0 count
    // down further.
    if (actionCode == kActionDead || hitPoints == 0)
        return;
    World& world = GetWorld();
    CWorldNotifier& notifier = world.Notifier();
    const bool fourthRound = world.roundCounter % 4 == 0;
    if (hitPoints < 0) {
        if (fourthRound) {
            --hitPoints;
            notifier.SendUnitUpdate(*this, Owner(), kUpdateHitPoints);
        }
        return;
    }
    // The stamp must be more than 80 ticks old: at 80 the factor is still 1, from 81 on it is 3.
    const int factor = TicksSinceStamp() > kRestAfter ? kRestFactor : 1;
    if (hitPoints < maxHitPoints && hitPointPeriod != 0 && fourthRound) {
        // With a maximum of 100, no modifier and a period of 100, the gain is 20000, or 200
        // hundredths: 2 hit points every fourth round, 6 when rested.
        const std::int64_t gain =
            std::int64_t{maxHitPoints} * 2 * (modifiers.hitPointRegeneration + 100) * factor;
        Regenerate(hitPoints, hitPointRemainder, maxHitPoints, gain, hitPointPeriod);
        notifier.SendUnitUpdate(*this, nullptr, kUpdateHitPoints);
    }
    // Mana grows on every call, not every fourth round. A maximum of 50 with no modifier and a
    // period of 100 gives 50 hundredths, so the remainder carries every other half point.
    if (mana < maxMana && manaPeriod != 0) {
        const std::int64_t gain =
            std::int64_t{maxMana} * (modifiers.manaRegeneration + 100) * factor;
        Regenerate(mana, manaRemainder, maxMana, gain, manaPeriod);
        notifier.SendUnitUpdate(*this, nullptr, kUpdateMana);
    }
}

void Unit::Heal(int n) {
    pendingUpdates |= kUpdateHitPoints;
    // Kept because only the crossing from 0 or below to above 0 revives: from -5, healing 3 leaves
    // -2 and no revival, healing 8 gives 3 and calls Revive.
    const int before = hitPoints;
    hitPoints = Saturate<short>(std::min<std::int64_t>(std::int64_t{hitPoints} + n, maxHitPoints));
    if (before <= 0 && hitPoints > 0)
        Revive();
}

bool Unit::PlaceNear(int x, int y, int n) {
    CWorldMap* map = GetWorld().Map();
    if (!map)
        return false;
    n &= 0xFF;
    const int h = n / 2;
    location.Set(x, y, map);
    CWorldRandom& rng = GetWorld().Rng();
    bool placed = false;
    // Random tries come first, their number growing with the square of n: 6 for n = 3, and still 2
    // for n = 0.
    for (int attempt = 0; attempt < n * n / 2 + 2 && !placed; ++attempt) {
        const int r1 = rng.Random(n);
        const int r2 = rng.Random(n);
        const int cx = x - h + r2;
        const int cy = y - h + r1;
        if (map->CanTeleportTo(*this, cx, cy)) {
            location.Set(cx, cy, map);
            placed = true;
        }
    }
    // If chance found nothing, each cell of the square is tried in order. As h is n / 2, both n =
    // 2 and n = 3 cover 3 x 3 cells; n = 0 skips the sweep.
    for (int cx = x - h; n != 0 && !placed && cx <= x + h; ++cx) {
        for (int cy = y - h; !placed && cy <= y + h; ++cy) {
            if (map->CanTeleportTo(*this, cx, cy)) {
                location.Set(cx, cy, map);
                placed = true;
            }
        }
    }
    return placed && map->AddUnit(*this);
}

bool Unit::EnterMap(int x, int y, int n) {
    if (!(flags & kUnitOffMap))
        return false;
    if (!PlaceNear(x, y, n)) {
        GetWorld().Console().Post("Unit can't enter map - no free place");
        return false;
    }
    // Reached only once the map has taken the unit, so a failed entry leaves kUnitOffMap set and
    // can be tried again.
    BackOnMap();
    return true;
}

bool Unit::ReturnToMap() {
    if (!(flags & kUnitOffMap))
        return false;
    // Copied first, because PlaceNear overwrites the location even when it fails, and the second
    // try must start from the same cell.
    const int x = location.X();
    const int y = location.Y();
    if (!PlaceNear(x, y, 0) && !PlaceNear(x, y, 3)) {
        GetWorld().Console().Post("Unit can't return to map - no free place");
        return false;
    }
    BackOnMap();
    return true;
}

void Unit::BackOnMap() {
    World& world = GetWorld();
    CWorldNotifier& notifier = world.Notifier();
    if (!world.LiveUnits().Contains(this))
        world.LiveUnits().Add(*this);
    flags &= static_cast<BYTE>(~kUnitOffMap);
    notifier.SendTokenToAll(*this);
    notifier.SendUnitUpdate(*this, nullptr, kUpdatePosition);
    notifier.SendEvent(kEventObjectRemove, Id(), 0, nullptr);
}

void Unit::LeaveMap() {
    if (flags & kUnitOffMap)
        return;
    World& world = GetWorld();
    if (CWorldMap* map = world.Map())
        map->RemoveUnit(*this);
    flags |= kUnitOffMap;
    world.LiveUnits().Remove(this);
    CWorldNotifier& notifier = world.Notifier();
    // The owner's 0 follows the 1 for leaving; swapping the two sends would change which value
    // comes last.
    notifier.SendEvent(kEventObjectRemove, Id(), 1, nullptr);
    if (Player* player = Owner())
        notifier.SendEvent(kEventObjectRemove, Id(), 0, player);
}

void Unit::DropItems(std::unique_ptr<ItemList>& items, int money) {
    GetWorld().Sacks().DropAtAndNotify(location, items, money);
}

void Unit::PickUpSack(std::unique_ptr<Sack> sack) {
    if (!sack)
        return;
    CWorldNotifier& notifier = GetWorld().Notifier();
    if (Player* player = Owner(); player && sack->gold != 0)
        player->AddMoney(sack->gold, 0);
    if (sack->contents) {
        // The items are marked before the merge, since the list is moved from there and can't be
        // walked afterwards.
        OwnerList<Item>::Iter it;
        for (Item* item = it.First(*sack->contents); item; item = it.Next())
            item->changed = 1;
        Bag().MergeFrom(std::move(sack->contents));
        AddCarriedWeight(0);
    }
    // The clients keep a sack until they hear of its end, as of a unit's.
    notifier.SendUnitDeath(*sack);
    // Destroyed only now, as the death notice above still reads the sack.
    sack.reset();
    notifier.SendUnitUpdate(*this, nullptr, kUpdateCarried);
}

void Unit::CheckCastItem() {
    Item* item = itemInUse.Get();
    if (!item || item != m_scroll.get())
        return;
    const Effect* cast = item->effects.Head();
    if (!cast || cast->modifier != kModCastSpell)
        return;
    // A scroll cast under way keeps its scroll and spell here; CancelCast then finds m_scroll
    // still set and ends the item's use.
    if (IsCast(actionCode) && !ready)
        return;
    const Spell* spell = spellInUse.Get();
    if (!spell || spell->spellId != cast->SpellId()) {
        GetWorld().Console().Post("Unit: Canceling wrong spell from item(scroll?)");
        return;
    }
    // Both references are dropped before the scroll's spell is destroyed. Moving the scroll into
    // the bag empties m_scroll, which tells CancelCast that nothing is left to settle.
    itemInUse.Reset();
    spellInUse.Reset();
    m_scrollSpell.reset();
    Bag().Add(std::move(m_scroll));
}

void Unit::CancelCast() {
    CheckCastItem();
    if (m_scroll) {
        // A cast under way uses its scroll up; otherwise it goes back into the bag.
        if (!ready) {
            // Runs before the resets below, while the action, its phase and the item in use still
            // describe the cast.
            EndItemUse();
        } else {
            m_scrollSpell.reset();
            Bag().Add(std::move(m_scroll));
        }
    }
    itemInUse.Reset();
    spellInUse.Reset();
    actionPhase = kPhaseIdle;
    ready = 1;
    actionCode = kActionIdle;
    orderCode = 0;
}
