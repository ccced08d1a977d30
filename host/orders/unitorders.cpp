/*
 * Turns a client's unit order into a call on the AI controller. Dispatch first gathers the named
 * units into a fresh group in their owner's list, then looks up the target for sub-kind 3, selects
 * a spell for cast orders and switches on the order type. Pick-ups, buildings and scrolls act
 * through the last unit that joined the group. The AI's cast orders take no spell argument, so
 * selectedSpell has to be set on the units before they are given.
 */
#include "host/orders/unitorders.h"

#include <algorithm>
#include <array>
#include <memory>

#include "ai/hostai.h"
#include "net/netmsg.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/world.h"

namespace {

// Order types.
enum OrderType : BYTE {
    kOrderRetreat = 20,
    kOrderMove = 22,
    kOrderHold = 23,
    kOrderStop = 24,
    kOrderAttack = 25,
    kOrderSwarm = 26,
    kOrderGuard = 27,
    kOrderDefend = 28,
    kOrderPatrol = 29,
    kOrderCastOnObject = 30,
    kOrderCastAtCell = 31,
    kOrderPickUp = 33,
    kOrderEnterBuilding = 36,
    kOrderScrollOnObject = 37,
    kOrderScrollAtCell = 38,
};

// The client's spell numbers 0..24 as spell-book indexes.
constexpr std::array<BYTE, 25> kOrderSpells{0, 1, 2, 3, 4,  5,  23, 24, 16, 15, 14, 13, 12,
                                            6, 7, 8, 9, 10, 25, 26, 22, 21, 20, 19, 18};

// The furthest slot a pick-up may name: past the bag's items it appends.
constexpr int kLastSlot = 10000;

// The modifier of an effect that casts a spell.
constexpr BYTE kCastSpellModifier = 41;

Unit* AsUnit(Token* t) {
    return t && t->IsUnit() ? static_cast<Unit*>(t) : nullptr;
}

// Whether the spell is cast at a place rather than at a unit.
bool TargetsPlace(const Spell& spell) {
    return spell.IsTargetKind2();
}

template <class F>
void ForEachUnit(UnitGroup& group, F f) {
    UnitGroupIter it;
    for (Unit* u = it.First(group.Units()); u; u = it.Next())
        f(*u);
}

void ClearSelectedSpells(UnitGroup& group) {
    ForEachUnit(group, [](Unit& u) { u.selectedSpell.Reset(); });
}

} // namespace

// The position is the client's number and the value the book index: 6 gives 23, and 13 gives 6.
// Number 0 maps to 0, so it means no spell just as an out-of-range number does.
int TranslateOrderSpell(int n) {
    return n >= 0 && n < static_cast<int>(kOrderSpells.size())
               ? kOrderSpells[static_cast<size_t>(n)]
               : 0;
}

// The dynamic_cast proves the class that Dispatch relies on for its static_cast; the sub-kind and
// type are mere numbers in the message.
bool CUnitOrders::IsOrder(const CNetMessage& message) {
    return message.subKind >= 1 && message.subKind <= 3 && message.type >= 20 &&
           message.type <= 38 && dynamic_cast<const CMsgUnitOrder*>(&message) != nullptr;
}

void CUnitOrders::Post(const std::string& line) {
    m_world.Console().Post(line);
}

Player* CUnitOrders::FindPlayer(WORD playerId) {
    Player* p = m_world.Players().FindById(playerId);
    if (!p)
        Post("Order error: no such Player " + std::to_string(playerId));
    return p;
}

// The index finds units of any player, so ownership is compared on the unit itself. A unit handed
// to another player is thus refused to its old owner at once, without a rebuild of the index.
Unit* CUnitOrders::FindOwnUnit(WORD playerId, WORD unitId) {
    Player* player = FindPlayer(playerId);
    if (!player)
        return nullptr;
    Unit* u = m_index.Find(unitId);
    if (!u || u->Owner() != player) {
        Post("Order error: Player " + std::to_string(playerId) + " have no unit #" +
             std::to_string(unitId));
        return nullptr;
    }
    return u->orderCode == kAiDead ? nullptr : u;
}

void CUnitOrders::Dispatch(const CNetMessage& message) {
    if (IsOrder(message))
        Dispatch(static_cast<const CMsgUnitOrder&>(message));
}

// The first id decides for the whole order: if it fails, nothing is formed. Later ids that fail
// are skipped, so ids 5, 9, 7 with 9 belonging to someone else give a group of 5 and 7, and *last
// is 7.
UnitGroup* CUnitOrders::FormGroup(const CMsgUnitOrder& order, Unit** last) {
    const int count = std::min<int>(order.count, CMsgUnitOrder::kMaxUnits);
    if (count == 0)
        return nullptr;
    Unit* first = FindOwnUnit(order.sender, order.units[0]);
    if (!first)
        return nullptr;
    Player& owner = *first->Owner();
    std::unique_ptr<UnitGroup> group = owner.groups.NewGroup();
    *last = nullptr;
    for (int i = 0; i < count; ++i) {
        Unit* u = i == 0 ? first : FindOwnUnit(order.sender, order.units[static_cast<size_t>(i)]);
        if (!u || !group->AddUnit(*u))
            continue;
        u->CheckCastItem();
        *last = u;
    }
    if (!*last)
        return nullptr; // a unit in no group stays with whoever holds it
    return owner.groups.Add(std::move(group));
}

Token* CUnitOrders::FindTarget(WORD id) const {
    if (Unit* u = m_world.LiveUnits().FindById(id))
        return u;
    return m_world.Buildings().FindById(id);
}

// A unit with a spell book has its selectedSpell overwritten, with null when SelectSpell gives
// none. Units without a book keep theirs, and so does the whole group when the number translates
// to 0.
Spell* CUnitOrders::SelectOrderSpell(UnitGroup& group, int n) {
    const int index = TranslateOrderSpell(n);
    if (index == 0)
        return nullptr;
    Spell* chosen = nullptr;
    ForEachUnit(group, [&](Unit& u) {
        if (!u.spellbook)
            return;
        Spell* s = u.spellbook->SelectSpell(index);
        u.selectedSpell = s;
        if (s)
            chosen = s;
    });
    return chosen;
}

void CUnitOrders::Dispatch(const CMsgUnitOrder& order) {
    if (!m_ai)
        return;
    Unit* unit = nullptr;
    UnitGroup* formed = FormGroup(order, &unit);
    if (!formed)
        return;
    UnitGroup& group = *formed;

    Token* target = nullptr;
    if (order.subKind == 3) {
        target = FindTarget(order.target);
        if (!target)
            return;
    }
    Spell* spell = nullptr;
    if (order.type == kOrderCastOnObject || order.type == kOrderCastAtCell)
        spell = SelectOrderSpell(group, order.ParamByte());

    // Only the low byte of a cell coordinate counts: 300 becomes 44.
    const int x = order.cellX & 0xFF;
    const int y = order.cellY & 0xFF;
    switch (order.type) {
    case kOrderRetreat:
        m_ai->OrderRetreat(group);
        break;
    case kOrderMove:
        m_ai->OrderMove(group, x, y);
        break;
    case kOrderHold:
        m_ai->OrderHold(group, 0);
        break;
    case kOrderStop:
        m_ai->OrderStop(group);
        break;
    // The target is null unless the sub-kind was 3, so an attack sent with another sub-kind does
    // nothing. A building will do here, whereas guarding and casting on an object need a unit.
    case kOrderAttack:
        if (target)
            m_ai->OrderAttack(group, *target);
        break;
    case kOrderSwarm:
        m_ai->OrderSwarm(group, x, y);
        break;
    case kOrderGuard:
        if (Unit* protectedUnit = AsUnit(target))
            m_ai->OrderGuard(group, *protectedUnit, 0);
        break;
    case kOrderDefend:
        Post("defend location comes");
        m_ai->OrderMove(group, x, y);
        break;
    case kOrderPatrol:
        m_ai->OrderPatrol(group, x, y);
        break;
    // SelectOrderSpell has already set selectedSpell, so an aim that is no unit must clear it
    // again, or the units would keep a selection for a cast that was not ordered.
    case kOrderCastOnObject:
        if (Unit* aim = AsUnit(target))
            m_ai->OrderCastOnUnit(group, *aim);
        else
            ClearSelectedSpells(group);
        break;
    case kOrderCastAtCell:
        if (spell && TargetsPlace(*spell) && m_ai->Map() && m_ai->Map()->IsInside(x, y))
            m_ai->OrderCastAtPlace(group, x, y);
        else
            ClearSelectedSpells(group);
        break;
    case kOrderPickUp:
        PickUp(order, *unit);
        break;
    case kOrderEnterBuilding:
        EnterBuilding(order, *unit);
        break;
    case kOrderScrollOnObject:
    case kOrderScrollAtCell:
        UseScroll(order, group, *unit, target);
        break;
    default:
        break;
    }
}

// The order's target field carries the bag slot here, not an object id: 3 asks for slot 3, and
// 12000 is cut to 10000. The sack is checked first, so a failed order neither creates a bag nor
// moves the insert position.
void CUnitOrders::PickUp(const CMsgUnitOrder& order, Unit& unit) {
    if (!m_world.Map() || !m_world.Map()->SackAtXY(order.cellX & 0xFF, order.cellY & 0xFF)) {
        Post("Sack not found at " + std::to_string(order.cellX) + "," +
             std::to_string(order.cellY));
        return;
    }
    if (!unit.bag)
        unit.bag = std::make_unique<ItemList>();
    unit.bag->insertPosition = std::min<int>(order.target, kLastSlot);
    m_ai->OrderPickUp(unit, order.cellX & 0xFF, order.cellY & 0xFF);
}

void CUnitOrders::EnterBuilding(const CMsgUnitOrder& order, Unit& unit) {
    Building* building = m_world.Buildings().FindById(order.target);
    if (!building) {
        Post("No building #" + std::to_string(order.target));
        return;
    }
    m_ai->OrderEnterBuilding(unit, *building);
}

// The aim is checked before TakeAt, so a refused aim leaves the bag untouched. Once the item is
// out, this method owns it: each way out must put it back at index or hand it to the unit, or the
// scroll is destroyed with the unique_ptr.
void CUnitOrders::UseScroll(const CMsgUnitOrder& order, UnitGroup& group, Unit& unit,
                            Token* target) {
    const int x = order.cellX & 0xFF;
    const int y = order.cellY & 0xFF;
    Unit* aim = AsUnit(target);
    if (order.type == kOrderScrollOnObject && !aim)
        return;
    if (order.type == kOrderScrollAtCell && !(m_ai->Map() && m_ai->Map()->IsInside(x, y)))
        return;
    if (!unit.bag)
        return;
    const int index = order.param;
    std::unique_ptr<Item> item = unit.bag->TakeAt(index, 1);
    if (!item)
        return;
    const Effect* cast = item->effects.Head();
    std::unique_ptr<Spell> spell;
    if (cast && cast->modifier == kCastSpellModifier && IsKnownSpell(m_world, cast->SpellId())) {
        spell = std::make_unique<Spell>(m_world, cast->SpellId());
        spell->SetSkill(cast->Power());
    }
    // A scroll that casts nothing, a cell order of a spell aimed at units, and a unit that is
    // reading another scroll keep the scroll where it was.
    if (!spell || (order.type == kOrderScrollAtCell && !TargetsPlace(*spell))) {
        unit.bag->Insert(std::move(item), index);
        return;
    }
    // The raw pointer is taken before the move, which leaves spell null. An item handed back means
    // the unit did not take the scroll, and selectedSpell is then left alone.
    Spell* reading = spell.get();
    if (std::unique_ptr<Item> back = unit.UseScroll(std::move(item), std::move(spell))) {
        unit.bag->Insert(std::move(back), index);
        return;
    }
    unit.selectedSpell = reading;
    if (aim)
        m_ai->OrderCastOnUnit(group, *aim);
    else
        m_ai->OrderCastAtPlace(group, x, y);
}
