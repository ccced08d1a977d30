// The host's notifications as the world sees them: world objects call these when they change
// so that the clients concerned hear of it. A null player means every player concerned. The
// host implements them on its network driver; they only queue messages, the host's tick at
// the end of the sub-step sends them.
#pragma once

#include <string>

#include "platform/wintypes.h"

class AreaEffect;
class CLocation;
class Effect;
class Player;
class Spell;
class Token;
class TokenMap;
class Unit;

// Unit update flags: every field.
inline constexpr DWORD kAllUpdateFlags = 0xFFFFFFFFu;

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
    virtual void SendUnitAttack(Unit& unit, Unit* target) = 0;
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
    virtual void SendKnowledge(Player* player) = 0;

protected:
    ~CWorldNotifier() = default;
};
