// Message types of both directions, the class the factory reads each type with, and the field
// checks of the types whose values are player ids.
#pragma once

#include <memory>
#include <span>

#include "net/netmsg.h"
#include "platform/wintypes.h"

// Client to world host.
inline constexpr BYTE MsgJoinRequest = 2;
inline constexpr BYTE MsgClientEvent4 = 4;
inline constexpr BYTE MsgClientSignal5 = 5;
inline constexpr BYTE MsgClientText7 = 7;
inline constexpr BYTE MsgClientText8 = 8;
inline constexpr BYTE MsgClientSignal9 = 9;
inline constexpr BYTE MsgLogin = 12;
inline constexpr BYTE MsgOrder = 20; // order = type - 20; 20, 22-31, 33, 36-38
inline constexpr BYTE MsgClientBlock34 = 34;
inline constexpr BYTE MsgClientEvent35 = 35;
inline constexpr BYTE MsgClientWord = 50; // 50-54
inline constexpr BYTE MsgTalkToNpc = 55;
inline constexpr BYTE MsgClientWords56 = 56;
inline constexpr BYTE MsgClientEvent61 = 61; // 61-64
inline constexpr BYTE MsgClientWords69 = 69;
inline constexpr BYTE MsgClientEvent70 = 70;
inline constexpr BYTE MsgChooseHero = 72;
inline constexpr BYTE MsgClientText73 = 73;
inline constexpr BYTE MsgClientSignal74 = 74;

// World host to client.
inline constexpr BYTE MsgSrvSignal3 = 3;
inline constexpr BYTE MsgLoadScenario = 6;
inline constexpr BYTE MsgServerError = 11;
inline constexpr BYTE MsgInitValue = 14;
inline constexpr BYTE MsgTick = 100;
inline constexpr BYTE MsgMoney = 103;
inline constexpr BYTE MsgUnitDie = 106;
inline constexpr BYTE MsgUnitMove = 107;
inline constexpr BYTE MsgUnitUpdate = 108; // mask width 4
inline constexpr BYTE MsgUnitTurn = 109;
inline constexpr BYTE MsgUnitUpdate1 = 110; // mask widths 1, 2, 3
inline constexpr BYTE MsgUnitUpdate2 = 111;
inline constexpr BYTE MsgUnitUpdate3 = 112;
inline constexpr BYTE MsgUnitAttack = 113;
inline constexpr BYTE MsgUnitShoot = 114;
inline constexpr BYTE MsgUnitDamage = 115;
inline constexpr BYTE MsgObjectRemove = 116;
inline constexpr BYTE MsgItemList = 118;
inline constexpr BYTE MsgBackpackNew = 122;
inline constexpr BYTE MsgBuilding = 130;
inline constexpr BYTE MsgSrvSignal131 = 131;
inline constexpr BYTE MsgSrvEvent132 = 132;
inline constexpr BYTE MsgSpellCast = 134;
inline constexpr BYTE MsgAreaCells = 135;
inline constexpr BYTE MsgObjectName = 136;    // the effect is on
inline constexpr BYTE MsgObjectNameEnd = 137; // it ended
inline constexpr BYTE MsgProjectileHit = 138;
inline constexpr BYTE MsgSpellCastAtPoint = 139;
inline constexpr BYTE MsgProjectileHitAtPoint = 140;
inline constexpr BYTE MsgSystemText = 146;
inline constexpr BYTE MsgPlayerInfo = 150;
inline constexpr BYTE MsgPlayerLeft = 151;
inline constexpr BYTE MsgSrvWords155 = 155;
inline constexpr BYTE MsgItem = 156;
inline constexpr BYTE MsgCheatNotice = 170;
inline constexpr BYTE MsgSrvEvent171 = 171;
inline constexpr BYTE MsgServerShutdown = 175;
inline constexpr BYTE MsgMissionResult = 180; // 180, 181
inline constexpr BYTE MsgSrvEvent182 = 182;
inline constexpr BYTE MsgSrvSignal183 = 183;
inline constexpr BYTE MsgSrvSignal184 = 184;
inline constexpr BYTE MsgDiplomacy = 185;
inline constexpr BYTE MsgKnowledge = 186;

// Both directions.
inline constexpr BYTE MsgChat = 145;
inline constexpr BYTE MsgRelay = 174;
inline constexpr BYTE MsgHeroData = 190;

enum class NetClass {
    none, // no class: an unknown type
    netMessage,
    wordParam,
    unitOrder,
    fixed10,
    join,
    fixed159,
    event,
    intValue,
    text,
    unitCommand,
    objectPlace,
    projectile,
    objectName,
    mapBlock,
    rangedAttack,
    bytes,
    wordArray,
    itemList,
    building,
    item,
    damage,
    unitUpdate,
};

struct NetTypeEntry {
    BYTE type;
    const char* name;
    NetClass cls;
};

// The message types each side sends, one entry per type.
std::span<const NetTypeEntry> ClientToHostTypes();
std::span<const NetTypeEntry> HostToClientTypes();

// The factory's class for a type byte; none for types without a class.
NetClass FactoryClass(BYTE type);
// 1, 2 or 3 for the unit-order types, else 0.
BYTE UnitOrderSubKind(BYTE type);
// The prototype of a class (the type-only message for none and for fixed159, which has none).
CNetMessage& PrototypeOf(NetClass cls);
// A new message of a class, as PrototypeOf's, for a thread that must not share the prototypes.
std::unique_ptr<CNetMessage> NewMessageOf(NetClass cls);
const char* NetClassName(NetClass cls);

// Checks the fields that hold player ids or display indexes: the chat addressee, the player
// record, the player who left, a building's owner, a unit's owner, and the word counts of the
// per-player tables.
bool CheckMessageFields(const CNetMessage& msg);
