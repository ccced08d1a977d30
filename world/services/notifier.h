// The host's notifications as the world sees them: world objects call these when they change
// so that the clients concerned hear of it. A null player means every player concerned. The
// host implements them on its network driver (host/notify); they only queue messages, the
// host's tick at the end of the sub-step sends them.
#pragma once

#include <string>

#include "platform/wintypes.h"

class AreaEffect;
class CLocation;
class Effect;
class Item;
class ItemList;
class Player;
class Spell;
class Token;
class TokenMap;
class Unit;

// Unit update flags: every field.
inline constexpr DWORD kAllUpdateFlags = 0xFFFFFFFFu;

// A shop shelf as the shop senders read it: its slots in order, null for an empty slot.
class CShopShelfView {
public:
    virtual int SlotCount() const = 0;
    virtual Item* SlotAt(int slot) const = 0;

protected:
    ~CShopShelfView() = default;
};

// What a customer sees of a shop: the shop and its four shelves (pages 1 to 4).
class CShopStockView {
public:
    virtual Token& Shop() const = 0;
    virtual const CShopShelfView& Shelf(int page) const = 0;

protected:
    ~CShopStockView() = default;
};

class CWorldNotifier {
public:
    // A token's full description to each player that has not been told of it yet.
    virtual void SendTokenToAll(Token& token) = 0;
    virtual void SendTokenChange(Token* token, Player* player, int type) = 0;

    virtual void SendUnitUpdate(Unit& unit, Player* player, DWORD flags) = 0;
    virtual void SendUnitEquipment(Unit& unit, Player* player) = 0;
    virtual void SendItemList(Unit& unit, Player* player) = 0;
    // A move (type 0), turn or attack command; sets the unit's action end stamp.
    virtual void SendUnitCommand(Unit& unit, int a, int b, int type) = 0;
    // An attack's start; the target is a unit or a building.
    virtual void SendUnitAttack(Unit& unit, Token* target) = 0;
    virtual void SendRangedAttack(Unit& unit) = 0;
    virtual void SendDamage(Token& token) = 0;
    virtual void SendUnitDeath(Token& token) = 0;

    // An effect on a token began (136) or ended (SendObjectName2).
    virtual void SendObjectName(Effect& effect, Token& token, int type) = 0;
    virtual void SendObjectName2(Effect& effect, Token& token) = 0;
    virtual void SendSpellAnim(Token& effect, int value) = 0;
    virtual void SendSpellArea(AreaEffect& effect, bool on) = 0;
    virtual void SendProjectile(Unit* caster, const Spell& spell, Unit* target, int value) = 0;
    virtual void SendProjectileAtPoint(Unit* caster, const Spell& spell, const CLocation& target,
                                       int value) = 0;
    virtual void SendProjectileHits(Unit* caster, const Spell& spell, const TokenMap& hits) = 0;

    virtual void SendEvent(int type, int a, int b, Player* player) = 0;
    virtual void SendEvent182(Player* player, int a, int b) = 0;
    virtual void SendSignal(int type, Player* player) = 0;
    virtual void SendText(const std::string& text, Player* player) = 0;
    virtual void SendSystemText(int a, int b, Player* player) = 0;
    virtual void SendHeroSaved(Player& player) = 0;
    // The player's row of the AI's relations, after it changed; nothing where no client
    // listens.
    virtual void SendDiplomacy(Player& /*player*/) {}
    virtual void SendKnowledge(Player* player) = 0;

    // Shops: item lists owned by the shop, of the list kind given (4 the basket, 5 to 8 the
    // shelves of pages 1 to 4). A table holds the list's items; contents one record per slot,
    // a blank one for an empty slot. Stock: page n (1..4) of what the customer sees, or all
    // four for -1; any other n sends nothing.
    virtual void SendShopTable(Token& shop, ItemList& items, Player* player, int kind) = 0;
    virtual void SendShopContents(Token& shop, const CShopShelfView& slots, Player* player,
                                  int kind) = 0;
    virtual void SendShopStock(const CShopStockView& stock, Player* player, int n) = 0;

protected:
    ~CWorldNotifier() = default;
};
