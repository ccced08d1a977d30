// Units: updates, equipment and bags, commands, damage and death.
#include "host/notify/hostnotifier.h"
#include "host/notify/notifyinternal.h"
#include "host/notify/updatefields.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/host.h"
#include "world/world.h"

namespace {

// The worn slots a client is told of.
constexpr int kFirstShownSlot = 3;
constexpr int kLastShownSlot = 12;

Item* WornAt(Unit& unit, int part) {
    std::unique_ptr<Item>* slot = unit.WornSlot(part);
    return slot ? slot->get() : nullptr;
}

WORD TypeIdOf(const Item* item) {
    return item ? item->typeId : 0;
}

BYTE FacingSector(const Unit& unit) {
    return static_cast<BYTE>(Direction16(unit.moveState.facing));
}

} // namespace

void CHostNotifier::SendUnitUpdate(Unit& unit, Player* player, DWORD flags) {
    if (player) {
        UpdateOne(unit, *player, flags);
        return;
    }
    // Players who may know the same fields get the same bytes: the update is filled and
    // written once for them while the unit stays as it is (the senders called from here change
    // none of it but the players it has been told to, so its owner is read once).
    m_filled = {};
    m_filled.unit = &unit;
    Player* const owner = unit.Owner();
    // Whether the bytes last written are those of the cut for the owner [1] or any other
    // player [0] of these flags: those players that have been told of the unit (most of them)
    // get them straight from the driver. Only UpdateOne changes what was written.
    // Their ids are gathered and the bytes handed on to all of them at once, before anything
    // else is sent: each connection gets what it got before in the same order.
    bool direct[2] = {false, false};
    m_filledTo.clear();
    PlayerListIter it;
    for (Player* p = it.First(TheWorld().Players()); p; p = it.Next()) {
        const int own = owner == p ? 1 : 0;
        if (!p->IsInMission() && own == 0)
            continue;
        if (direct[own] && p->id != 0 && (p->scanBit == 0 || (unit.seenMask & p->scanBit) != 0)) {
            m_filledTo.push_back(p->id);
            continue;
        }
        SendFilledUpdate();
        UpdateOne(unit, *p, flags);
        for (int k = 0; k < 2; ++k)
            direct[k] = m_filled.valid && m_filled.cut[k] && m_filled.cutFrom[k] == flags &&
                        m_filled.cutTo[k] == m_filled.flags &&
                        (m_filled.flags & kFlagsWithoutValues) == 0;
    }
    SendFilledUpdate();
    m_filled = {};
    m_filledBytes.Clear();
}

void CHostNotifier::SendFilledUpdate() {
    if (m_filledTo.empty())
        return;
    m_msg->update.destination = m_filledTo.back();
    m_driver.SendEncodedToEach(m_filledBytes, m_filledTo.data(), m_filledTo.size());
    m_filledTo.clear();
}

void CHostNotifier::UpdateOne(Unit& unit, Player& player, DWORD flags) {
    World& world = TheWorld();
    ForgetHeldWalk(unit.Id());
    // A client's player that has not been told of the unit gets the whole of it: the update
    // marks the unit as told, and a part would be all the player ever learnt.
    const bool firstSight = player.scanBit != 0 && unit.IsUnseenBy(player);
    if (firstSight)
        flags = kAllUpdateFlags;
    if (m_filled.unit == &unit) {
        // The cut depends on the player only through whether it owns the unit.
        const int own = unit.Owner() == &player ? 1 : 0;
        if (!m_filled.cut[own] || m_filled.cutFrom[own] != flags) {
            m_filled.cut[own] = true;
            m_filled.cutFrom[own] = flags;
            m_filled.cutTo[own] = FilterUpdateFlags(unit, player, flags, world.multiplayerMission);
        }
        flags = m_filled.cutTo[own];
    } else {
        flags = FilterUpdateFlags(unit, player, flags, world.multiplayerMission);
    }
    if ((flags & ~kFlagsWithoutValues) != 0) {
        CMsgUnitUpdate& m = m_msg->update;
        if (!(m_filled.valid && m_filled.unit == &unit && m_filled.flags == flags)) {
            const NpcPrices npc =
                (flags & UnitNpc) != 0 ? world.Host().NpcPricesOf(unit.npcIndex) : NpcPrices{};
            FillUnitUpdate(m, unit, flags, npc);
            if (m_filled.unit == &unit) {
                m_filled.flags = flags;
                m_filled.valid = true;
                m_filledBytes.Encode(m);
            }
        }
        if (!m_filled.valid || m_filled.unit != &unit) {
            Send(m, &player);
        } else if (player.id != 0) {
            m.destination = player.id;
            m_driver.SendEncoded(m_filledBytes, player.id);
        }
    }
    if ((flags & UnitEquipment) != 0)
        SendUnitEquipment(unit, &player);
    if ((flags & UnitBag) != 0 && unit.Owner() == &player)
        SendItemList(unit, &player);
    // A side without a scan bit is never marked as told, so it would be told again at every
    // update: only clients' players hear a unit's first sight.
    if (!firstSight)
        return;
    OwnerList<Effect>::Iter it;
    for (Effect* e = it.First(unit.effects); e; e = it.Next()) {
        if (e->MadeBySpell() != 0)
            SendObjectName(*e, unit, 0);
    }
    if ((unit.flags & kUnitOffMap) != 0)
        SendEvent(MsgObjectRemove, unit.Id(), 1, &player);
    unit.MarkSeenBy(player);
}

void CHostNotifier::SendUnitEquipment(Unit& unit, Player* player) {
    if (player)
        EquipmentOne(unit, *player);
    else
        ForConcerned(unit, [&](Player& p) { EquipmentOne(unit, p); });
}

void CHostNotifier::EquipmentOne(Unit& unit, Player& player) {
    ForgetHeldWalk(unit.Id());
    if (!unit.IsHumanoid())
        return;
    if (!IsHumanKind(unit.typeCode)) {
        if (unit.IsSeenBy(player))
            return;
        if (unit.Owner() != &player) {
            CMsgItem& m = m_msg->item;
            m.type = MsgItem;
            m.unitId = unit.Id();
            m.weapon = TypeIdOf(unit.weapon.get());
            m.shield = TypeIdOf(unit.shield.get());
            for (int part = kFirstShownSlot; part <= kLastShownSlot; ++part)
                m.slots[static_cast<size_t>(part - kFirstShownSlot)] = TypeIdOf(WornAt(unit, part));
            Send(m, &player);
            return;
        }
    }
    CMsgItemList& m = m_msg->items;
    m.type = MsgItemList;
    m.Reset(unit.Id(), 1);
    WriteItemRecordOrBlank(m, unit.weapon.get());
    WriteItemRecordOrBlank(m, unit.shield.get());
    for (int part = kFirstShownSlot; part <= kLastShownSlot; ++part)
        WriteItemRecordOrBlank(m, WornAt(unit, part));
    Send(m, &player);
}

void CHostNotifier::SendItemList(Unit& unit, Player* player) {
    if (!IsHumanKind(unit.typeCode))
        return;
    Player* to = player ? player : unit.Owner();
    if (!to)
        return;
    ForgetHeldWalk(unit.Id());
    CMsgItemList& m = m_msg->items;
    m.type = MsgItemList;
    m.Reset(unit.Id(), 2);
    if (unit.bag) {
        for (Item* item = unit.bag->Head(); item; item = unit.bag->NextAfter(item)) {
            if (!item->WriteNetRecord(m))
                break;
        }
    }
    Send(m, to);
}

void CHostNotifier::SendUnitCommand(Unit& unit, int a, int b, int type) {
    CMsgUnitCommand& m = m_msg->command;
    m.type = static_cast<BYTE>(type == 0 ? MsgUnitMove : type);
    m.unitId = unit.Id();
    m.value1 = static_cast<BYTE>(a);
    m.value2 = static_cast<BYTE>(b);
    unit.actionEndStamp = SubSteps() + static_cast<DWORD>(b);
    m.destination = 0;
    const Route route = GatherRoute(&unit);
    // A walk of no sub-steps leaves a client's unit walking nowhere in that direction, which
    // only a message about the unit changes: the same walk again, with nothing about the unit
    // in between and for the same players, all told of it, would change nothing.
    const bool held = m.type == MsgUnitMove && m.value2 == 0 && skipRepeatedHeldWalks;
    const WORD id = unit.Id();
    if (held && route.allTold && id < m_heldWalks.size() &&
        m_heldWalks[id].stamp == m_heldStamp && m_heldWalks[id].direction == m.value1)
        return;
    ForgetHeldWalk(id);
    SendRouted(m, &unit, route);
    if (!held)
        return;
    if (id >= m_heldWalks.size())
        m_heldWalks.resize(static_cast<std::size_t>(id) + 1);
    m_heldWalks[id] = {m_heldStamp, m.value1};
}

void CHostNotifier::SendUnitAttack(Unit& unit, Token* /*target*/) {
    if (unit.reach >= 2)
        SendRangedAttack(unit);
    else
        SendUnitCommand(unit, FacingSector(unit), unit.preparationTime + unit.recoveryTime,
                        MsgUnitAttack);
}

void CHostNotifier::SendRangedAttack(Unit& unit) {
    ForgetHeldWalk(unit.Id());
    const int duration = unit.preparationTime + unit.recoveryTime;
    const Token* target = unit.target.Get();
    CMsgRangedAttack& m = m_msg->ranged;
    m.type = MsgUnitShoot;
    m.unitId = unit.Id();
    m.facing = FacingSector(unit);
    m.duration = static_cast<BYTE>(duration);
    m.target = target ? target->Id() : 0;
    m.last = 0;
    unit.actionEndStamp = SubSteps() + static_cast<DWORD>(duration);
    m.destination = 0;
    SendToMissionPlayers(m, unit);
}

void CHostNotifier::SendDamage(Token& token) {
    SendTokenChange(&token, nullptr, MsgUnitDamage);
}

void CHostNotifier::SendUnitDeath(Token& token) {
    ForgetHeldWalk(token.Id());
    if (token.IsUnit())
        SendTokenToAll(token);
    CMsgObjectPlace& m = m_msg->place;
    m.type = MsgUnitDie;
    m.objectId = token.Id();
    m.x = token.location.FineX();
    m.y = token.location.FineY();
    m.facing = 0;
    m.pose = 2;
    if (token.IsUnit()) {
        m.facing = FacingSector(static_cast<const Unit&>(token));
        m.pose = 15;
    }
    m.destination = 0;
    SendToMissionPlayersNoRefresh(m);
}
