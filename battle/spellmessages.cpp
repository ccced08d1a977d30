// The host's messages of spells and missiles: a spell cast by a unit or standing on a cell
// (134), a missile from one cell to another or to a unit (139), the chain lightning of a caster
// or from a cell (138, 140), and the effect markers of an object (136 on, 137 off).
#include <memory>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/projectile.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"

namespace {

constexpr DWORD kTraceShort = 5000;
// The spell sounds are the catalogue's effects from this number on, one per kind.
constexpr int kSpellSoundBase = 500;
// This kind's sound comes when it lands, not when it is cast.
constexpr int kSilentCast = 51;
// The chain lightning from a cell lasts this many ticks.
constexpr int kChainTicks = 13;

int CellCentre(int cell) {
    return cell * 256 + 128;
}

bool IsHoming(int kind) {
    const CProjectileSpriteFile* desc = GetProjectileDesc(kind);
    return desc && desc->homing;
}

// A new projectile of the kind at the position, owned by the own player, with the flying
// command and ticks to live, kept under the view's next key; null (traced) when every key is
// in flight.
CProjectile* NewProjectile(CBattleView& view, int kind, int x, int y, int ticks) {
    if (!view.ProjectileRoom()) {
        view.Trace(kTraceShort, "No room for projectile %d.", kind);
        return nullptr;
    }
    auto p = std::make_unique<CProjectile>();
    p->view = &view;
    p->Launch(kind, x, y, view.OwnPlayerIndex(), ticks);
    CProjectile* kept = p.get();
    view.AddProjectile(std::move(p));
    return kept;
}

void PlaySpellSound(const CBattleView& view, int kind, int x, int y) {
    if (kind != kSilentCast)
        view.PlayEffectAt(kSpellSoundBase + kind, x, y);
}

// A unit starts the cast animation: only an idle unit whose kind has attack phases.
bool StartCast(CUnit& unit, int spell) {
    const CUnitDesc* e = unit.Desc();
    if (unit.ticksLeft != 0 || !e || e->attackPhases == 0)
        return false;
    unit.ticksLeft = e->attackSequenceLength;
    unit.command = CommandCast;
    unit.stepCounter = 0;
    unit.spellId = spell;
    return true;
}

} // namespace

void CBattleView::OnSpellCast(const CMsgProjectile& m) {
    const int kind = m.spell;
    const int cellX = m.target & 0xFF, cellY = m.target >> 8;
    const CProjectileSpriteFile* desc = GetProjectileDesc(kind);
    if ((kind & 1) && desc) {
        // An effect standing on the cell.
        CProjectile* p = NewProjectile(*this, kind, CellCentre(cellX), CellCentre(cellY), m.param);
        if (!p)
            return;
        p->ComputeScreenPos();
        PlaySpellSound(*this, kind, p->posX, p->posY);
        return;
    }
    CUnit* unit = AsUnit(ObjectAt(m.source));
    if (!unit) {
        Trace(kTraceShort, "Invalid unit #%d. Command Cast spell.", m.source);
        return;
    }
    if (!StartCast(*unit, kind))
        return;
    if (desc && desc->homing) {
        unit->targetId = m.target;
    } else if (desc) {
        unit->targetX = CellCentre(cellX);
        unit->targetY = CellCentre(cellY);
        unit->targetId = 0;
    } else {
        unit->targetX = unit->posX;
        unit->targetY = unit->posY;
        unit->targetId = 0;
    }
}

void CBattleView::OnSpellCastAtPoint(const CMsgProjectile& m) {
    const int kind = m.spell;
    const int x = CellCentre(m.source & 0xFF), y = CellCentre(m.source >> 8);
    CProjectile* p = NewProjectile(*this, kind, x, y, m.param);
    if (!p)
        return;
    if (IsHoming(kind)) {
        p->targetId = m.target;
    } else {
        p->targetX = CellCentre(m.target & 0xFF);
        p->targetY = CellCentre(m.target >> 8);
    }
    PlaySpellSound(*this, kind, x, y);
}

void CBattleView::OnProjectileHit(const CMsgWordArray& m) {
    // The caster or source and at least one unit hit, all within the message.
    if (m.count < 2 || m.count > CMsgWordArray::kRoom) {
        Trace(kTraceShort, "Invalid lightning: %d words.", static_cast<int>(m.count));
        return;
    }
    const std::vector<WORD> hit(m.words.begin() + 1, m.words.begin() + m.count);
    if (m.type == MsgProjectileHit) {
        CUnit* caster = AsUnit(ObjectAt(m.words[0]));
        if (!caster || !StartCast(*caster, ProjectileChainLightning))
            return;
        caster->targetList = hit;
        caster->targetId = hit.front();
        return;
    }
    const int x = CellCentre(m.words[0] & 0xFF), y = CellCentre(m.words[0] >> 8);
    CProjectile* p = NewProjectile(*this, ProjectileChainLightning, x, y, kChainTicks);
    if (!p)
        return;
    p->targetList = hit;
    p->targetId = hit.front();
    PlaySpellSound(*this, ProjectileChainLightning, x, y);
}

void CBattleView::OnObjectName(const CMsgObjectName& m) {
    CGameObject* object = ObjectAt(m.objectId);
    if (!object)
        return;
    const bool changed = m.type == MsgObjectNameEnd
                             ? RemoveEffectEntry(object->effects, m.effectType)
                             : SetEffectEntry(object->effects, m.effectType, EffectLasting);
    if (changed)
        object->dirty = 1;
}
