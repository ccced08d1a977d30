// Spells: effect names, animations, areas, missiles and their hits.
#include "host/notify/hostnotifier.h"
#include "host/notify/notifyinternal.h"
#include "host/notify/updatefields.h"
#include "net/msgtypes.h"
#include "world/lists/tokenmap.h"
#include "world/map/worldmap.h"
#include "world/objects/effect.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

// The parameter of an area's animation: how long the client shows it.
constexpr WORD kAreaAnimationTicks = 22;

// A cell as the two bytes of a message's source or target: x low, y high.
WORD CellWord(const CLocation& location) {
    return location.Packed();
}

// The type code of a spell's effect objects.
BYTE SpellValue(const Spell& spell) {
    return static_cast<BYTE>(spell.spellId * 2 + 8);
}

} // namespace

void CHostNotifier::SendObjectName(Effect& effect, Token& token, int type) {
    CMsgObjectName& m = m_msg->name;
    m.type = static_cast<BYTE>(type == 0 ? MsgObjectName : type);
    m.objectId = token.Id();
    m.effectType = static_cast<BYTE>(effect.typeCode);
    ForgetHeldWalk(m.objectId);
    m.destination = 0;
    SendToMissionPlayersNoRefresh(m);
}

void CHostNotifier::SendObjectName2(Effect& effect, Token& token) {
    SendObjectName(effect, token, MsgObjectNameEnd);
}

void CHostNotifier::SendSpellAnim(Token& effect, int value) {
    CMsgProjectile& m = m_msg->cast;
    m.type = MsgSpellCast;
    m.source = effect.Id();
    m.spell = static_cast<BYTE>(effect.typeCode);
    m.target = CellWord(effect.location);
    m.param = static_cast<WORD>(value);
    m.destination = 0;
    ForgetHeldWalk(m.source);
    SendToMissionPlayersNoRefresh(m);
}

void CHostNotifier::SendSpellArea(AreaEffect& effect, bool on) {
    const CLocation& at = effect.location;
    // A wave, and an area too large for the cell mask, are shown as an animation on their
    // centre; such an area never marked the clients' cells, so its end says nothing.
    if (effect.Mode() == kAreaWave || effect.radius > kMaxMaskedRadius) {
        if (effect.Mode() == kAreaWave || on)
            SendSpellAnim(effect, kAreaAnimationTicks);
        return;
    }
    CMsgMapBlock& m = m_msg->area;
    m.type = MsgAreaCells;
    m.effectType = static_cast<BYTE>(effect.typeCode);
    // The cells the area lies on are those whose slot of its layer holds it.
    const CWorldMap* map = TheWorld().Map();
    if (!FillAreaCells(m, at.X(), at.Y(), effect.radius, on, [&](int x, int y) {
            return map && map->EffectAtXY(effect, x, y) == &effect;
        }))
        return;
    m.destination = 0;
    SendToMissionPlayersNoRefresh(m);
}

void CHostNotifier::SendCast(Unit* caster, const Spell& spell, WORD target, int value) {
    CMsgProjectile& m = m_msg->cast;
    if (caster->Owner()) {
        m.type = MsgSpellCast;
        m.source = caster->Id();
    } else {
        m.type = MsgSpellCastAtPoint;
        m.source = CellWord(caster->location);
    }
    m.spell = SpellValue(spell);
    m.target = target;
    m.param = static_cast<WORD>(value);
    caster->actionEndStamp = SubSteps();
    m.destination = 0;
    // The source and the target are ids or cells: a client reads either as an object's id.
    ForgetHeldWalk(m.source);
    ForgetHeldWalk(m.target);
    SendToMissionPlayersNoRefresh(m);
}

void CHostNotifier::SendProjectile(Unit* caster, const Spell& spell, Unit* target, int value) {
    if (caster)
        SendCast(caster, spell, target ? target->Id() : 0, value);
}

void CHostNotifier::SendProjectileAtPoint(Unit* caster, const Spell& spell, const CLocation& target,
                                          int value) {
    if (caster)
        SendCast(caster, spell, CellWord(target), value);
}

void CHostNotifier::SendProjectileHits(Unit* caster, const Spell& /*spell*/, const TokenMap& hits) {
    if (!caster)
        return;
    CMsgWordArray& m = m_msg->words;
    if (caster->Owner()) {
        m.type = MsgProjectileHit;
        m.words[0] = caster->Id();
    } else {
        m.type = MsgProjectileHitAtPoint;
        m.words[0] = CellWord(caster->location);
    }
    LONG n = 1;
    for (const Unit* u = hits.Head(); u && n < CMsgWordArray::kRoom; u = hits.NextAfter(u))
        m.words[static_cast<size_t>(n++)] = u->Id();
    m.count = n;
    for (LONG i = 0; i < n; ++i)
        ForgetHeldWalk(m.words[static_cast<size_t>(i)]);
    caster->actionEndStamp = SubSteps();
    m.destination = 0;
    SendToMissionPlayersNoRefresh(m);
}
