/*
 * Maps one-byte network message types to the classes that carry them, creates objects of those
 * classes, and checks a few field limits on a message. Two lists describe types by direction,
 * while a separate range table is expanded at compile time into a 256-entry lookup. The usual path
 * runs from a type byte through that lookup to a NetClass, and from there to a prototype, a new
 * object or a printable name. The field check works differently: it goes by the message's own type
 * and then its actual C++ class. All data here is constant, and the class switches have to stay in
 * step when a class is added.
 */
#include "net/msgtypes.h"

#include <array>

namespace {

using enum NetClass;

// Entries are in ascending type order. Names repeat, as MsgOrder does from 20 to 38, so a name
// does not identify a single type. The class column is separate data from kFactory, so changing
// the class of a type means changing it in both places.
constexpr NetTypeEntry kClientToHost[] = {
    {2, "MsgJoinRequest", join},
    {4, "MsgClientEvent4", event},
    {5, "MsgClientSignal5", netMessage},
    {7, "MsgClientText7", text},
    {8, "MsgClientText8", text},
    {9, "MsgClientSignal9", netMessage},
    {12, "MsgLogin", text},
    {20, "MsgOrder", unitOrder},
    {22, "MsgOrder", unitOrder},
    {23, "MsgOrder", unitOrder},
    {24, "MsgOrder", unitOrder},
    {25, "MsgOrder", unitOrder},
    {26, "MsgOrder", unitOrder},
    {27, "MsgOrder", unitOrder},
    {28, "MsgOrder", unitOrder},
    {29, "MsgOrder", unitOrder},
    {30, "MsgOrder", unitOrder},
    {31, "MsgOrder", unitOrder},
    {33, "MsgOrder", unitOrder},
    {34, "MsgClientBlock34", fixed10},
    {35, "MsgClientEvent35", event},
    {36, "MsgOrder", unitOrder},
    {37, "MsgOrder", unitOrder},
    {38, "MsgOrder", unitOrder},
    {50, "MsgClientWord", wordParam},
    {51, "MsgClientWord", wordParam},
    {52, "MsgClientWord", wordParam},
    {53, "MsgClientWord", wordParam},
    {54, "MsgClientWord", wordParam},
    {55, "MsgTalkToNpc", event},
    {56, "MsgClientWords56", wordArray},
    {61, "MsgClientEvent61", event},
    {62, "MsgClientEvent61", event},
    {63, "MsgClientEvent61", event},
    {64, "MsgClientEvent61", event},
    {69, "MsgClientWords69", wordArray},
    {70, "MsgClientEvent70", event},
    {72, "MsgChooseHero", event},
    {73, "MsgClientText73", text},
    {74, "MsgClientSignal74", netMessage},
    {145, "MsgChat", text},
    {174, "MsgRelay", text},
    {190, "MsgHeroData", wordArray},
};

// Types 145, 174 and 190 are in both direction lists with the same name and class, so a type
// number alone does not always tell the direction. kFactory covers more than the two lists
// together: 101, 119 and 120, for example, have a class there but no entry in either.
constexpr NetTypeEntry kHostToClient[] = {
    {3, "MsgSrvSignal3", netMessage},
    {6, "MsgLoadScenario", text},
    {11, "MsgServerError", event},
    {14, "MsgInitValue", intValue},
    {100, "MsgTick", intValue},
    {103, "MsgMoney", event},
    {106, "MsgUnitDie", objectPlace},
    {107, "MsgUnitMove", unitCommand},
    {108, "MsgUnitUpdate", unitUpdate},
    {109, "MsgUnitTurn", unitCommand},
    {110, "MsgUnitUpdate", unitUpdate},
    {111, "MsgUnitUpdate", unitUpdate},
    {112, "MsgUnitUpdate", unitUpdate},
    {113, "MsgUnitAttack", unitCommand},
    {114, "MsgUnitShoot", rangedAttack},
    {115, "MsgUnitDamage", damage},
    {116, "MsgObjectRemove", event},
    {118, "MsgItemList", itemList},
    {122, "MsgBackpackNew", objectPlace},
    {130, "MsgBuilding", building},
    {131, "MsgSrvSignal131", netMessage},
    {132, "MsgSrvEvent132", event},
    {134, "MsgSpellCast", projectile},
    {135, "MsgAreaCells", mapBlock},
    {136, "MsgObjectName", objectName},
    {137, "MsgObjectName", objectName},
    {138, "MsgProjectileHit", wordArray},
    {139, "MsgSpellCastAtPoint", projectile},
    {140, "MsgProjectileHit", wordArray},
    {145, "MsgChat", text},
    {146, "MsgSystemText", event},
    {150, "MsgPlayerInfo", text},
    {151, "MsgPlayerLeft", event},
    {155, "MsgSrvWords155", wordArray},
    {156, "MsgItem", item},
    {170, "MsgCheatNotice", event},
    {171, "MsgSrvEvent171", event},
    {174, "MsgRelay", text},
    {175, "MsgServerShutdown", netMessage},
    {180, "MsgMissionResult", event},
    {181, "MsgMissionResult", event},
    {182, "MsgSrvEvent182", event},
    {183, "MsgSrvSignal183", netMessage},
    {184, "MsgSrvSignal184", netMessage},
    {185, "MsgDiplomacy", wordArray},
    {186, "MsgKnowledge", wordArray},
    {190, "MsgHeroData", wordArray},
};

// Both ends are inclusive: {22, 31} covers ten types, and a single type has first equal to last.
struct Range {
    int first, last;
    NetClass cls;
};

// The factory's table; every type not named here has no class.
constexpr Range kFactory[] = {
    {2, 2, join},
    {3, 3, netMessage},
    {4, 4, event},
    {5, 5, netMessage},
    {6, 8, text},
    {9, 10, netMessage},
    {11, 11, event},
    {12, 12, text},
    {14, 14, intValue},
    {20, 20, unitOrder},
    {22, 31, unitOrder},
    {33, 33, unitOrder},
    {34, 34, fixed10},
    {35, 35, event},
    {36, 38, unitOrder},
    {50, 54, wordParam},
    {55, 55, event},
    {56, 56, wordArray},
    {61, 64, event},
    {69, 69, wordArray},
    {70, 70, event},
    {72, 72, event},
    {73, 73, text},
    {74, 74, netMessage},
    {100, 100, intValue},
    {101, 101, event},
    {103, 103, event},
    {106, 106, objectPlace},
    {107, 107, unitCommand},
    {108, 108, unitUpdate},
    {109, 109, unitCommand},
    {110, 112, unitUpdate},
    {113, 113, unitCommand},
    {114, 114, rangedAttack},
    {115, 115, damage},
    {116, 116, event},
    {118, 120, itemList},
    {122, 122, objectPlace},
    {130, 130, building},
    {131, 131, netMessage},
    {132, 132, event},
    {134, 134, projectile},
    {135, 135, mapBlock},
    {136, 137, objectName},
    {138, 138, wordArray},
    {139, 139, projectile},
    {140, 140, wordArray},
    {145, 145, text},
    {146, 146, event},
    {150, 150, text},
    {151, 151, event},
    {155, 155, wordArray},
    {156, 156, item},
    {170, 173, event},
    {174, 174, text},
    {175, 175, netMessage},
    {180, 182, event},
    {183, 184, netMessage},
    {185, 186, wordArray},
    {190, 190, wordArray},
    {191, 192, netMessage},
};

// Flattens the ranges so that a lookup is one index operation instead of a search. If two ranges
// overlapped, the later one would win without any error, so the ranges should be kept disjoint.
constexpr std::array<NetClass, 256> BuildFactory() {
    // The braces zero the whole array, so types in gaps between ranges, such as 13 or 21, keep the
    // NetClass whose value is zero.
    std::array<NetClass, 256> table{};
    // The inner loop includes r.last: {6, 8, text} writes entries 6, 7 and 8.
    for (const Range& r : kFactory)
        for (int t = r.first; t <= r.last; ++t)
            table[t] = r.cls;
    return table;
}

// Being constexpr, the table is built by the compiler and is ready before any runtime
// initialisation. It also means that a range reaching past 255 stops the build instead of writing
// out of bounds.
constexpr std::array<NetClass, 256> kFactoryTable = BuildFactory();

// LONG is signed, so the lower bound rejects negative values as well as 0. Callers that accept 0
// must allow it themselves, as the chat check does.
bool IsPlayerId(LONG v) {
    return v >= 1 && v <= kMaxPlayerId;
}

} // namespace

// The span views a static array, so it stays valid for the whole run and the caller owns nothing.
std::span<const NetTypeEntry> ClientToHostTypes() {
    return kClientToHost;
}

std::span<const NetTypeEntry> HostToClientTypes() {
    return kHostToClient;
}

// No range check is needed, since a BYTE cannot exceed 255 and the table has 256 entries.
NetClass FactoryClass(BYTE type) {
    return kFactoryTable[type];
}

// Splits the types that kFactory maps to unitOrder into sub-kinds 1 to 3. Each of those types has
// a case here, so a new unitOrder type needs one too, or it will return 0.
BYTE UnitOrderSubKind(BYTE type) {
    switch (type) {
    case 23:
    case 24:
        return 1;
    case 20:
    case 22:
    case 26:
    case 28:
    case 29:
    case 31:
    case 33:
    case 36:
    case 38:
        return 2;
    case 25:
    case 27:
    case 30:
    case 37:
        return 3;
    // Zero means the type is not a unit order; 21 and 32, which lie in the gaps of the order
    // ranges, end up here.
    default:
        return 0;
    }
}

// Returns a reference, so the caller must not delete the result; NewMessageOf is the counterpart
// that hands over ownership. Both switches must pair each NetClass with the same C++ class.
CNetMessage& PrototypeOf(NetClass cls) {
    switch (cls) {
    case wordParam:
        return Prototype<CMsgWordParam>();
    case unitOrder:
        return Prototype<CMsgUnitOrder>();
    case fixed10:
        return Prototype<CMsgFixed10>();
    case join:
        return Prototype<CMsgJoin>();
    case event:
        return Prototype<CMsgEvent>();
    case intValue:
        return Prototype<CMsgInt>();
    case text:
        return Prototype<CMsgText>();
    case unitCommand:
        return Prototype<CMsgUnitCommand>();
    case objectPlace:
        return Prototype<CMsgObjectPlace>();
    case projectile:
        return Prototype<CMsgProjectile>();
    case objectName:
        return Prototype<CMsgObjectName>();
    case mapBlock:
        return Prototype<CMsgMapBlock>();
    case rangedAttack:
        return Prototype<CMsgRangedAttack>();
    case bytes:
        return Prototype<CMsgBytes>();
    case wordArray:
        return Prototype<CMsgWordArray>();
    case itemList:
        return Prototype<CMsgItemList>();
    case building:
        return Prototype<CMsgBuilding>();
    case item:
        return Prototype<CMsgItem>();
    case damage:
        return Prototype<CMsgDamage>();
    case unitUpdate:
        return Prototype<CMsgUnitUpdate>();
    // These values share the plain base class, so the result cannot tell none from netMessage. A
    // caller that cares has to test the NetClass itself.
    case none:
    case netMessage:
    case fixed159:
        break;
    }
    return Prototype<CNetMessage>();
}

// Creates a fresh default-constructed object on each call, owned by the caller through the base
// pointer. The result is never null, even for none.
std::unique_ptr<CNetMessage> NewMessageOf(NetClass cls) {
    switch (cls) {
    case wordParam:
        return std::make_unique<CMsgWordParam>();
    case unitOrder:
        return std::make_unique<CMsgUnitOrder>();
    case fixed10:
        return std::make_unique<CMsgFixed10>();
    case join:
        return std::make_unique<CMsgJoin>();
    case event:
        return std::make_unique<CMsgEvent>();
    case intValue:
        return std::make_unique<CMsgInt>();
    case text:
        return std::make_unique<CMsgText>();
    case unitCommand:
        return std::make_unique<CMsgUnitCommand>();
    case objectPlace:
        return std::make_unique<CMsgObjectPlace>();
    case projectile:
        return std::make_unique<CMsgProjectile>();
    case objectName:
        return std::make_unique<CMsgObjectName>();
    case mapBlock:
        return std::make_unique<CMsgMapBlock>();
    case rangedAttack:
        return std::make_unique<CMsgRangedAttack>();
    case bytes:
        return std::make_unique<CMsgBytes>();
    case wordArray:
        return std::make_unique<CMsgWordArray>();
    case itemList:
        return std::make_unique<CMsgItemList>();
    case building:
        return std::make_unique<CMsgBuilding>();
    case item:
        return std::make_unique<CMsgItem>();
    case damage:
        return std::make_unique<CMsgDamage>();
    case unitUpdate:
        return std::make_unique<CMsgUnitUpdate>();
    case none:
    case netMessage:
    case fixed159:
        break;
    }
    // Also reached by a value outside the enumerators, because the switch has no default.
    return std::make_unique<CNetMessage>();
}

// Returns string literals, which last for the whole run and must not be freed. Unlike the two
// switches above, it keeps none, netMessage and fixed159 apart.
const char* NetClassName(NetClass cls) {
    switch (cls) {
    case none:
        return "none";
    case netMessage:
        return "CNetMessage";
    case wordParam:
        return "CMsgWordParam";
    case unitOrder:
        return "CMsgUnitOrder";
    case fixed10:
        return "CMsgFixed10";
    case join:
        return "CMsgJoin";
    case fixed159:
        return "CMsgFixed159";
    case event:
        return "CMsgEvent";
    case intValue:
        return "CMsgInt";
    case text:
        return "CMsgText";
    case unitCommand:
        return "CMsgUnitCommand";
    case objectPlace:
        return "CMsgObjectPlace";
    case projectile:
        return "CMsgProjectile";
    case objectName:
        return "CMsgObjectName";
    case mapBlock:
        return "CMsgMapBlock";
    case rangedAttack:
        return "CMsgRangedAttack";
    case bytes:
        return "CMsgBytes";
    case wordArray:
        return "CMsgWordArray";
    case itemList:
        return "CMsgItemList";
    case building:
        return "CMsgBuilding";
    case item:
        return "CMsgItem";
    case damage:
        return "CMsgDamage";
    case unitUpdate:
        return "CMsgUnitUpdate";
    }
    // Reached only by a value that matches no case, such as an integer cast to NetClass.
    return "?";
}

// Returns false only when a rule for this type is broken. True therefore also covers types without
// a rule and messages whose object is not of the class the rule expects: the cast then gives null,
// and the case breaks out to the final return.
bool CheckMessageFields(const CNetMessage& msg) {
    switch (msg.type) {
    case MsgChat:
        // Zero is accepted here in addition to real player ids.
        if (const auto* chat = dynamic_cast<const CMsgText*>(&msg))
            return chat->value == 0 || IsPlayerId(chat->value);
        break;
    case MsgPlayerInfo:
        // Both conditions must hold: a player id from 1 to kMaxPlayerId and a display index below
        // 16.
        if (const auto* info = dynamic_cast<const CMsgText*>(&msg))
            return IsPlayerId(info->InfoPlayerId()) && info->InfoDisplayIndex() < 16;
        break;
    case MsgPlayerLeft:
        if (const auto* left = dynamic_cast<const CMsgEvent*>(&msg))
            return IsPlayerId(left->value1);
        break;
    case MsgBuilding:
        // Only an upper limit applies, so owner 0 passes here, although IsPlayerId would refuse
        // it.
        if (const auto* b = dynamic_cast<const CMsgBuilding*>(&msg))
            return b->owner <= kMaxPlayerId;
        break;
    case MsgDiplomacy:
        // Limits the number of words to the count of ids from 0 to kMaxPlayerId; the words
        // themselves are not examined.
        if (const auto* words = dynamic_cast<const CMsgWordArray*>(&msg))
            return words->count <= kMaxPlayerId + 1;
        break;
    case MsgKnowledge:
        // The limit is inclusive: 17 words pass and 18 fail.
        if (const auto* words = dynamic_cast<const CMsgWordArray*>(&msg))
            return words->count <= 17;
        break;
    case MsgUnitUpdate:
    case MsgUnitUpdate1:
    case MsgUnitUpdate2:
    case MsgUnitUpdate3:
        // The owner is an optional field, so Has comes first and the short circuit skips FieldByte
        // when it is absent. An update without an owner passes.
        if (const auto* u = dynamic_cast<const CMsgUnitUpdate*>(&msg))
            return !u->Has(UnitOwner) || u->FieldByte(UnitOwner) <= kMaxPlayerId;
        break;
    default:
        break;
    }
    return true;
}
