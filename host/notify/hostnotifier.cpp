// Routing, token records, texts, events and ticks.
#include "host/notify/hostnotifier.h"

#include <algorithm>
#include <cstddef>

#include "host/notify/notifyinternal.h"
#include "host/notify/updatefields.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "world/objects/building.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/unit.h"
#include "world/world.h"

CHostNotifier::CHostNotifier(CHLDriver& driver)
    : m_driver(driver), m_msg(std::make_unique<Messages>()) {}

CHostNotifier::~CHostNotifier() = default;

DWORD CHostNotifier::SubSteps() const {
    return m_world ? m_world->subStepCounter : 0;
}

void CHostNotifier::Send(CNetMessage& message, const Player* player) {
    if (player && player->id == 0)
        return; // not in the player list: destination 0 would reach everyone
    message.destination = player ? player->id : 0;
    m_driver.SendMessage(message);
}

// --- Routing

void CHostNotifier::SendToMissionPlayers(CNetMessage& message, Token& token) {
    RouteToMission(message, &token);
}

void CHostNotifier::SendToMissionPlayersNoRefresh(CNetMessage& message) {
    RouteToMission(message, nullptr);
}

void CHostNotifier::RouteToMission(CNetMessage& message, Token* token) {
    if (message.destination != 0) {
        ++m_routed;
        m_driver.SendMessage(message);
        return;
    }
    SendRouted(message, token, GatherRoute(token));
}

CHostNotifier::Route CHostNotifier::GatherRoute(const Token* token) {
    // One look at the list's slots (nothing changes it while a message is routed) gathers the
    // ids of the players in the mission and the scan bits they hold: each has been told of the
    // token when its mask holds all those bits and none of them is without one (a player
    // without a scan bit is never told). It holds until the roster's count moves or the list's
    // slots change.
    const PlayerList& players = TheWorld().Players();
    const std::size_t slots = players.SlotCount();
    const RouteKey key{&players, slots, players.SlotShifts(), PlayerRosterChanges()};
    if (!(key == m_routeKey)) {
        if (m_routedTo.size() < slots)
            m_routedTo.resize(slots);
        WORD* const ids = m_routedTo.data();
        std::size_t count = 0;
        unsigned bits = 0;
        bool bitless = false;
        for (std::size_t i = 0; i < slots; ++i) {
            const Player* p = players.SlotAt(i);
            if (!p || !p->IsInMission() || p->id == 0)
                continue;
            const unsigned bit = p->scanBit;
            bits |= bit;
            bitless |= bit == 0;
            ids[count++] = p->id;
        }
        if (!std::equal(ids, ids + count, m_lastRoute.begin(), m_lastRoute.end())) {
            m_lastRoute.assign(ids, ids + count);
            ForgetAllHeldWalks();
        }
        m_routeKey = key;
        m_routeBits = bits;
        m_routeBitless = bitless;
    }
    const unsigned bits = m_routeBits;
    return {m_lastRoute.size(), !token || (!m_routeBitless && (token->seenMask & bits) == bits)};
}

void CHostNotifier::SendRouted(CNetMessage& message, Token* token, const Route& route) {
    ++m_routed;
    // Written once, for every player the same bytes (the senders that tell a player of the
    // token fill messages of other classes), with the first player's id as destination.
    CEncodedMessage encoded;
    // When every player in the mission has been told of the token, nobody hears anything
    // else first: the bytes go to all of them at once, in the list's order.
    if (route.allTold) {
        if (route.count == 0)
            return;
        const WORD* const ids = m_routedTo.data();
        message.destination = ids[0];
        encoded.Encode(message);
        m_driver.SendEncodedToEach(encoded, ids, route.count);
        message.destination = ids[route.count - 1];
        return;
    }
    PlayerListIter it;
    for (Player* p = it.First(TheWorld().Players()); p; p = it.Next()) {
        if (!p->IsInMission() || p->id == 0)
            continue;
        if (token)
            SendTokenIfUnseen(*token, *p);
        message.destination = p->id;
        if (!encoded.IsValid())
            encoded.Encode(message);
        m_driver.SendEncoded(encoded, p->id);
    }
}

void CHostNotifier::SendTokenIfUnseen(Token& token, Player& player) {
    if (!player.IsInMission() || !token.IsUnseenBy(player))
        return;
    if (token.IsUnit())
        SendUnitUpdate(static_cast<Unit&>(token), &player, kAllUpdateFlags);
    else
        SendTokenChange(&token, &player, 0);
}

void CHostNotifier::SendTokenToAll(Token& token) {
    PlayerListIter it;
    for (Player* p = it.First(TheWorld().Players()); p; p = it.Next())
        SendTokenIfUnseen(token, *p);
}

// --- Token records

void CHostNotifier::SendTokenChange(Token* token, Player* player, int type) {
    if (!token)
        return;
    if (player)
        TokenChangeOne(*token, *player, type);
    else
        ForConcerned(*token, [&](Player& p) { TokenChangeOne(*token, p, type); });
}

void CHostNotifier::TokenChangeOne(Token& token, Player& player, int type) {
    ForgetHeldWalk(token.Id());
    if (token.IsUnit()) {
        if (type != MsgUnitDamage)
            return;
        SendTokenIfUnseen(token, player);
        CMsgDamage& m = m_msg->damage;
        m.type = MsgUnitDamage;
        m.unitId = token.Id();
        m.hitPoints = static_cast<WORD>(static_cast<Unit&>(token).hitPoints);
        Send(m, &player);
    } else if (token.IsKindOf(Sack::Class)) {
        const auto* sack = static_cast<const Sack*>(&token);
        CMsgObjectPlace& m = m_msg->place;
        m.type = MsgBackpackNew;
        m.objectId = sack->Id();
        m.facing = 0;
        m.pose = SackPose(sack->value);
        m.x = sack->location.FineX();
        m.y = sack->location.FineY();
        Send(m, &player);
        token.MarkSeenBy(player);
    } else if (token.IsBuilding() && token.typeCode != 0) {
        const auto& building = static_cast<const Building&>(token);
        const Player* owner = building.Owner();
        CMsgBuilding& m = m_msg->building;
        m.type = MsgBuilding;
        m.buildingId = building.Id();
        m.owner = owner ? static_cast<BYTE>(owner->id) : 0;
        m.cellX = building.location.X();
        m.cellY = building.location.Y();
        m.width = building.footprintWidth;
        m.height = building.footprintHeight;
        m.typeCode = static_cast<BYTE>(building.typeCode);
        m.hitPoints = static_cast<WORD>(building.maxHitPoints != 0 ? building.hitPoints : 1000);
        Send(m, &player);
        token.MarkSeenBy(player);
    }
}

// --- Texts and events

void CHostNotifier::SendText(const std::string& text, Player* player) {
    CMsgText& m = m_msg->text;
    m.type = MsgChat;
    m.value = 0;
    m.SetText(text.c_str());
    Send(m, player);
}

void CHostNotifier::SendSystemText(int a, int b, Player* player) {
    SendEvent(MsgSystemText, a, b, player);
}

void CHostNotifier::SendSignal(int type, Player* player) {
    CNetMessage& m = m_msg->signal;
    m.type = static_cast<BYTE>(type);
    Send(m, player);
}

void CHostNotifier::SendEvent(int type, int a, int b, Player* player) {
    // An event may name an object by its id (an object taken off the map).
    ForgetHeldWalk(static_cast<WORD>(a));
    CMsgEvent& m = m_msg->event;
    m.type = static_cast<BYTE>(type);
    m.value1 = a;
    m.value2 = b;
    Send(m, player);
}

void CHostNotifier::SendEvent182(Player* player, int a, int b) {
    SendEvent(MsgSrvEvent182, a, b, player);
}

// --- Ticks

void CHostNotifier::SendTickToPlayer(Player* player) {
    CMsgInt& m = m_msg->value;
    m.type = MsgTick;
    m.value = static_cast<LONG>(SubSteps());
    Send(m, player);
}

bool CHostNotifier::SendInitialTicks(CBufferManager& connection) {
    const auto& connections = m_driver.Connections();
    if (std::find(connections.begin(), connections.end(), &connection) == connections.end() ||
        connection.IsDropped() || connection.IsFaulty() ||
        connection.GetLoginState() == LoginState::none)
        return false;
    CMsgInt& m = m_msg->value;
    m.type = MsgInitValue;
    m.value = initValue;
    m_driver.WriteTo(connection, m);
    m.type = MsgTick;
    m.value = static_cast<LONG>(SubSteps());
    m_driver.WriteTo(connection, m);
    m_driver.FlushAll();
    return true;
}
