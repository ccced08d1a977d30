// The scripts' instants: one scripted action each, run by number from the trigger pass and
// from outposts that produce a group. Cells named by a script are checked against the map;
// movement targets are held to the playable rectangle by the orders themselves.
#include <memory>
#include <string>
#include <vector>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "ai/debugswitches.h"
#include "world/lists/buildinglist.h"
#include "world/lists/itemlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/cellentry.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/itemmaking.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/world.h"

using ai_units::ForEachUnit;
using ai_units::Record;

namespace {

constexpr int kAttributeHealth = 6;
constexpr int kAttributeDefence = 15;
constexpr int kAttributeAbsorbtion = 16;
constexpr int kDefaultSkill = 99;

// The group's units as they are now: an order may move units between groups.
std::vector<Ref<Unit>> Members(UnitGroup& group) {
    // Holds references rather than plain pointers; callers ask for the unit again at its turn and
    // skip one that is gone.
    std::vector<Ref<Unit>> units;
    ForEachUnit(group, [&](Unit& u) { units.emplace_back(&u); });
    return units;
}

} // namespace

// Looks the instant up by number and carries out its one action at once. Any of its references may
// be empty by now, so the cases test what they need and otherwise do nothing. A number outside the
// list is ignored.
void CAiController::ExecuteInstant(int n) {
    if (n < 0 || static_cast<size_t>(n) >= m_rules.instants.size())
        return;
    const ScriptInstant instant = m_rules.instants[static_cast<size_t>(n)];
    CWorldNotifier& notifier = m_world.Notifier();
    if (m_debug && m_debug->ScriptTracing())
        Broadcast("Script: Instant " + std::to_string(n) + " ( type: " +
                  std::to_string(instant.type) + " ).\n");
    const auto& p = instant.params;
    Unit* unit = instant.refs.unit.Get();
    Unit* second = instant.refs.secondUnit.Get();
    UnitGroup* group = instant.refs.group.Get();
    Player* player = instant.refs.player.Get();
    Building* building = instant.refs.building.Get();
    CWorldMap* map = m_map.Get();
    const WORD code = instant.refs.itemCode;
    switch (instant.type) {
    case 1:
        ++m_variables[kScriptCounterVariable];
        break;
    case 2:
        notifier.SendEvent182(nullptr, p[0], 0);
        break;
    case 3:
        SetScriptVariable(p[0], p[1]);
        break;
    case 4:
        ++m_tallies.complete;
        break;
    case 5:
        ++m_tallies.failed;
        break;
    case 6:
        GroupOrder(instant);
        break;
    case 7:
        if (player) {
            // A player may have no AI state yet, so it is made on first use.
            if (!player->ai)
                player->ai = std::make_unique<PlayerAiState>();
            player->ai->formationMode = static_cast<BYTE>(p[0]);
        }
        break;
    case 8:
        if (p[0] >= 0 && p[0] < kScriptVariables)
            ++m_variables[static_cast<size_t>(p[0])];
        break;
    case 9:
        break;
    case 10:
        // Set would ignore bad ids by itself; the test here also keeps a notice from going out
        // when nothing was set.
        if (p[0] >= 1 && p[0] < RelationTable::kSides && p[1] >= 1 &&
            p[1] < RelationTable::kSides) {
            const BYTE old = m_relations.Get(p[0], p[1]);
            // Replaces the enemy and allied bits and keeps the rest: from 5, enemy and silenced, a
            // p[2] of 2 gives 4 + 2 = 6. p[2] must be 0 to 3, as a larger value would carry into
            // the kept bits.
            m_relations.Set(p[0], p[1], static_cast<BYTE>((old & ~3) + p[2]));
            // The side whose row changed hears of it when a client plays it.
            PlayerListIter it;
            for (Player* q = m_players ? it.First(*m_players) : nullptr; q; q = it.Next())
                if (q->id == p[0] && !q->IsComputer())
                    notifier.SendDiplomacy(*q);
        }
        break;
    case 11:
        // The destination is checked first, so that no item is lost.
        if (unit && second) {
            // The bag may not hold such an item, and then nothing moves. The giver's list is sent
            // in both cases.
            std::unique_ptr<Item> item = unit->Bag().TakeOne(code);
            notifier.SendItemList(*unit, unit->Owner());
            if (item) {
                second->Bag().Add(std::move(item));
                notifier.SendItemList(*second, second->Owner());
            }
        } else if (unit) {
            notifier.SendItemList(*unit, unit->Owner());
        }
        break;
    case 12:
        // Made only for a unit that can take it.
        if (unit) {
            if (std::unique_ptr<Item> item = MakeItemFromCode(m_world, code))
                unit->Bag().Add(std::move(item));
            notifier.SendItemList(*unit, unit->Owner());
        }
        break;
    case 13:
        if (unit) {
            // The item returned is not kept, so it is destroyed here.
            unit->Bag().TakeOne(code);
            notifier.SendItemList(*unit, unit->Owner());
        }
        break;
    case 14:
    // Changes nothing on the unit; its equipment is just sent to the owner again.
    case 15:
        if (unit)
            notifier.SendUnitEquipment(*unit, unit->Owner());
        break;
    case 16:
        if (unit)
            unit->LeaveMap();
        break;
    case 17:
        if (unit)
            unit->ReturnToMap();
        break;
    case 18:
        if (unit) {
            // The cell is read before the unit leaves the map, because the second unit is to
            // appear there.
            const int x = unit->location.X();
            const int y = unit->location.Y();
            unit->LeaveMap();
            if (second)
                second->EnterMap(x, y, 3);
        }
        break;
    case 19:
        if (unit && player)
            m_world.Host().ChangeTokenOwner(*unit, *player);
        break;
    case 20:
        if (unit) {
            unit->DropItems(unit->bag, 0);
            // The bag is replaced by an empty one because other instants reach into it through
            // Bag() without testing for it.
            unit->bag = std::make_unique<ItemList>();
        }
        break;
    case 21:
        // Both cells are checked as ints, before the casts to BYTE could turn a coordinate such as
        // 260 into 4.
        if (map && map->IsInside(p[0], p[1]) && map->IsInside(p[2], p[3]))
            m_world.CreateCasterAtPlace(static_cast<BYTE>(p[0]), static_cast<BYTE>(p[1]),
                                        static_cast<BYTE>(p[2]), static_cast<BYTE>(p[3]),
                                        static_cast<BYTE>(p[4]),
                                        static_cast<WORD>(p[5] != 0 ? p[5] : kDefaultSkill));
        break;
    case 22:
        // Walks a copy of the member list, since a change of owner may take units out of the group
        // on the way.
        if (group && player)
            for (const Ref<Unit>& u : Members(*group))
                if (Unit* member = u.Get())
                    m_world.Host().ChangeTokenOwner(*member, *player);
        break;
    case 23:
        if (player)
            player->AddMoney(p[0], 0);
        break;
    case 24:
        if (unit && map && map->IsInside(p[0], p[1]))
            m_world.CreateCasterOnUnit(static_cast<BYTE>(p[0]), static_cast<BYTE>(p[1]), *unit,
                                       static_cast<BYTE>(p[2]), static_cast<WORD>(p[3]));
        break;
    case 25:
        if (map && map->IsInside(p[2], p[3])) {
            // The cell p[2], p[3] fills the last two pairs of the record and is also the cell it
            // is stored under.
            const CellSpecialRecord special{static_cast<BYTE>(p[0]), static_cast<BYTE>(p[1]),
                                            static_cast<BYTE>(p[2]), static_cast<BYTE>(p[3]),
                                            static_cast<BYTE>(p[2]), static_cast<BYTE>(p[3])};
            map->SetCellMagic(PackCell(p[2], p[3]), special);
        }
        break;
    case 26:
        if (building)
            building->hitPoints = static_cast<short>(p[0]);
        break;
    case 27:
        if (unit && map && map->IsInside(p[0], p[1])) {
            map->TeleportUnit(*unit, p[0], p[1]);
            // Otherwise a computer unit would keep the home cell and task it had before the jump;
            // holding makes the new place its home. Other units keep their orders.
            if (ai_units::IsComputerUnit(*unit))
                HoldInPlace(*unit);
        }
        break;
    case 28:
        if (unit && second) {
            second->Bag().MergeFrom(std::move(unit->bag));
            // The old bag was handed over to the merge, so the unit gets a new empty one before
            // its list is sent.
            unit->bag = std::make_unique<ItemList>();
            notifier.SendItemList(*unit, unit->Owner());
            notifier.SendItemList(*second, second->Owner());
        }
        break;
    case 29:
        if (map && map->IsInside(p[0], p[1]))
            if (const auto layers = map->FirstEffectAt(PackCell(p[0], p[1])))
                for (SpellEffect* effect : *layers)
                    if (auto* area = dynamic_cast<AreaEffect*>(effect); area && area->kind == p[2])
                        area->lifetime = static_cast<short>(p[3]);
        break;
    case 30:
        if (unit) {
            OwnerList<Effect>::Iter it;
            // Goes through the whole list, so several effects of the same kind on the unit all get
            // the new duration.
            for (Effect* effect = it.First(unit->effects); effect; effect = it.Next())
                if (effect->kind == p[0])
                    effect->SetDuration(static_cast<WORD>(p[1]));
        }
        break;
    case 31: {
        BuildingList::Iter it;
        // Doesn't stop at the first match: outposts that share the number all get the countdown.
        for (Building* b = it.First(m_world.Buildings()); b; b = it.Next())
            if (auto* outpost = dynamic_cast<Outpost*>(b); outpost && outpost->number == p[0])
                outpost->countdown = p[1];
        break;
    }
    case 32:
        if (group)
            for (const Ref<Unit>& u : Members(*group))
                if (Unit* member = u.Get())
                    member->LeaveMap();
        break;
    case 33:
        if (group)
            for (const Ref<Unit>& u : Members(*group))
                if (Unit* member = u.Get())
                    member->ReturnToMap();
        break;
    case 34:
        if (unit) {
            // Sets the current value directly, cast to short. Attributes other than these three
            // are ignored.
            if (p[0] == kAttributeHealth)
                unit->hitPoints = static_cast<short>(p[1]);
            else if (p[0] == kAttributeDefence)
                unit->defence.defence = static_cast<short>(p[1]);
            else if (p[0] == kAttributeAbsorbtion)
                unit->defence.absorption = static_cast<short>(p[1]);
        }
        break;
    default:
        // An unknown type does nothing. It is reported under the turn tracing switch, not the
        // script tracing one used above.
        if (m_debug && m_debug->TurnTracing())
            Broadcast("Script: Bad instant " + std::to_string(instant.type) + ".\n");
        break;
    }
}

// Makes the unit stay where it is now and forget its task. StopUnit comes first, so that the hold
// order and home cell written after it are the ones that remain.
void CAiController::HoldInPlace(Unit& unit) {
    StopUnit(unit);
    UnitAiState& ai = Record(unit);
    ai.orderDone = 0;
    unit.orderCode = kAiHold;
    // A unit between two cells (its teleport refused) holds at the cell its step leads into.
    ai.homeCell = unit.location.IsCentred() ? unit.location.Packed() : unit.moveState.nextCell;
    ai.task = kTaskNone;
}

// Gives a whole group one order, chosen by p[0]. p[1] and p[2] are its arguments, a cell for the
// orders that need a place, and the instant's unit is the target for those that need one. Where
// the cell or target is tested here, that happens before the group is cleared, so an order that
// can't be given leaves the old one running.
void CAiController::GroupOrder(const ScriptInstant& instant) {
    UnitGroup* group = instant.refs.group.Get();
    if (!group)
        return;
    const auto& p = instant.params;
    switch (p[0]) {
    case 1:
        OrderHold(*group, p[1]);
        break;
    case 2:
        if (IsOnMap(p[1], p[2])) {
            ClearGroup(*group);
            // The mode and target are written after ClearGroup, so that the clearing can't undo
            // them.
            GroupAiState& g = Record(*group);
            g.groupMode = kGroupAdvance;
            g.groupTargetCell = ClampToMap(p[1], p[2]);
        }
        break;
    case 3:
        ClearGroup(*group);
        ForEachUnit(*group, [this](Unit& u) { StandUnit(u); });
        Record(*group).groupMode = kGroupHoldAndFight;
        break;
    case 4:
        // Orders 4 and 5 pass the cell on without a test or a clearing here.
        OrderMove(*group, p[1], p[2]);
        break;
    case 5:
        SwarmGroupTo(*group, p[1], p[2]);
        break;
    case 10:
        if (Unit* target = instant.refs.unit.Get()) {
            ClearGroup(*group);
            ForEachUnit(*group, [&](Unit& u) {
                // A unit for which AttackCost finds no attack on this target is stopped and
                // stands, while the rest of the group attacks.
                if (AttackCost(u, *target) != kNoAttack) {
                    AttackWithUnit(u, *target);
                } else {
                    StopUnit(u);
                    StandUnit(u);
                }
            });
        }
        break;
    case 11:
        if (Unit* target = instant.refs.unit.Get()) {
            ClearGroup(*group);
            ForEachUnit(*group, [&](Unit& u) {
                // A range of 0 stands for the default guard range.
                GuardWithUnit(u, *target, p[1] != 0 ? p[1] : kDefaultGuardRange);
            });
        }
        break;
    case 14:
        if (IsOnMap(p[1], p[2])) {
            ClearGroupTasks(*group);
            ForEachUnit(*group, [&](Unit& u) { PatrolWithUnit(u, p[1], p[2]); });
        }
        break;
    case 15:
        if (Unit* target = instant.refs.unit.Get())
            OrderEscort(*group, *target, p[1]);
        break;
    case 17:
        ClearGroupTasks(*group);
        // An empty group has no head and so no centre to wander around: its tasks are cleared but
        // it gets no new mode.
        if (Unit* head = group->Head()) {
            GroupAiState& g = Record(*group);
            g.groupMode = kGroupWander;
            // The centre is the head's cell at this moment; it is stored as a cell, so it doesn't
            // follow the head afterwards.
            g.groupTargetCell = head->location.Packed();
            g.wanderCounter = 0;
        }
        break;
    default:
        break;
    }
}
