// Spells the AI casts by itself: the task a spell of the unit's kind gives when it attacks, the
// cast at a unit, and the healing of idle casters.
#include <algorithm>
#include <optional>

#include "ai/aicontroller.h"
#include "ai/aiunits.h"
#include "world/map/worldmap.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

namespace {

// How the AI aims a spell it casts by itself.
enum class Aim {
    None,
    AtUnit,   // task 8 at the target
    AtCell,   // task 9 at the target's cell
    AtSelf,   // task 8 at the caster
    Stream,   // task 9 at the caster's neighbour toward the target
    Teleport, // task 9 next to a far target, else as a stream
};

Aim AimOf(int spellId) {
    switch (spellId) {
    case kSpellFireArrow:
    case kSpellDrainLife:
    case kSpellLightning:
    case kSpellPrismaticSpray:
    case kSpellStoneCurse:
    case kSpellCurse:
    case kSpellSlow:
        return Aim::AtUnit;
    case kSpellFireBall:
    case kSpellWallOfFire:
    case kSpellFreezingCloud:
    case kSpellPoisonCloud:
    case kSpellLight:
    case kSpellDarkness:
    case kSpellWallOfEarth:
    case kSpellMeteorStorm:
        return Aim::AtCell;
    case kSpellProtectionFromFire:
    case kSpellHeal:
    case kSpellProtectionFromWater:
    case kSpellInvisibility:
    case kSpellProtectionFromAir:
    case kSpellShield:
    case kSpellProtectionFromEarth:
    case kSpellBless:
    case kSpellHaste:
        return Aim::AtSelf;
    case kSpellAcidStream:
        return Aim::Stream;
    case kSpellTeleport:
        return Aim::Teleport;
    default:
        return Aim::None;
    }
}

// The heal spell of the unit's spellbook, or null.
Spell* HealSpell(const Unit& unit) {
    return unit.spellbook ? unit.spellbook->At(kSpellHeal) : nullptr;
}

// Whether a's share of its maximum hit points is below b's (cross-multiplied: both maxima are
// above 0).
bool WorseOff(const Unit& a, const Unit& b) {
    return a.hitPoints * b.maxHitPoints < b.hitPoints * a.maxHitPoints;
}

} // namespace

void CAiController::SetCastAtCell(Unit& unit, int x, int y, Spell& spell) {
    UnitAiState& ai = ai_units::Record(unit);
    ai.task = kTaskCastAtCell;
    ai.castX = static_cast<BYTE>(x);
    ai.castY = static_cast<BYTE>(y);
    ai.castSpell = &spell;
    ai.taskRange = SpellRange(spell);
}

void CAiController::CastSpellById(Unit& unit, Unit* target, int spellId) {
    Spell* spell = unit.spellbook ? unit.spellbook->SelectSpell(spellId) : nullptr;
    if (!spell)
        return;
    const Aim aim = AimOf(spellId);
    // Spells aimed at a place need a target to take the place from.
    if (aim == Aim::None || (!target && aim != Aim::AtUnit && aim != Aim::AtSelf))
        return;
    // Toward the target: the caster's neighbour in its direction.
    const auto stream = [&] {
        const auto d = static_cast<size_t>(CWorldMap::DirectionToUnit(unit, *target) / 32);
        SetCastAtCell(unit, unit.location.X() + kDirectionDx[d],
                      unit.location.Y() + kDirectionDy[d], *spell);
    };
    switch (aim) {
    case Aim::AtUnit:
        CastOnUnit(unit, target, *spell);
        break;
    case Aim::AtSelf:
        CastOnUnit(unit, &unit, *spell);
        break;
    case Aim::AtCell:
        SetCastAtCell(unit, target->location.X(), target->location.Y(), *spell);
        break;
    case Aim::Stream:
        stream();
        break;
    case Aim::Teleport:
        if (const std::optional<WORD> landing = TeleportLanding(unit, *target))
            SetCastAtCell(unit, *landing & 0xFF, *landing >> 8, *spell);
        else
            stream();
        break;
    case Aim::None:
        return;
    }
    ai_units::Record(unit).chosenCast = 1;
}

std::optional<WORD> CAiController::TeleportLanding(const Unit& unit, const Unit& target) const {
    const CWorldMap* map = m_map.Get();
    const WORD at = target.location.Packed();
    if (!map || PackedDistance(unit.location.Packed(), at) <= 2)
        return std::nullopt;
    for (int y = (at >> 8) - 1; y <= (at >> 8) + 1; ++y) {
        for (int x = (at & 0xFF) - 1; x <= (at & 0xFF) + 1; ++x) {
            if (IsOnGrid(x, y) && map->FootprintFreeDynamic(unit, PackCell(x, y)))
                return PackCell(x, y);
        }
    }
    return std::nullopt;
}

void CAiController::CastOnUnit(Unit& unit, Unit* target, Spell& spell) {
    UnitAiState& ai = ai_units::Record(unit);
    if (!target) {
        const int mode = spell.friendly != 0 ? kKeepFriendly : kKeepHostile;
        const CandidateList around =
            UnitsAround(unit, unit.location.Packed(), ai_units::ScanRange(unit), mode);
        if (!around.empty())
            target = around.front();
    }
    if (target) {
        ai.task = kTaskCastOnUnit;
        ai.castTarget = target;
        ai.castSpell = &spell;
    } else {
        IdleBehaviour(unit);
    }
    ai.taskRange = SpellRange(spell);
}

Unit* CAiController::MostHurt(const CandidateList& list, bool skipNoRegeneration) const {
    Unit* worst = nullptr;
    for (Unit* r : list) {
        if (r->maxHitPoints <= 0 || r->hitPoints < 1)
            continue;
        if (skipNoRegeneration && r->hitPointPeriod == 0)
            continue;
        if (!worst || WorseOff(*r, *worst))
            worst = r;
    }
    return worst && worst->hitPoints < worst->maxHitPoints ? worst : nullptr;
}

void CAiController::HealNearby(Unit& unit) {
    UnitAiState& ai = ai_units::Record(unit);
    Spell* heal = HealSpell(unit);
    if (!heal || unit.mana == 0 || unit.mana <= unit.manaReserve) {
        ai.task = kTaskNone;
        return;
    }
    if (unit.hitPoints != unit.maxHitPoints) {
        ai.chosenCast = 1;
        CastOnUnit(unit, &unit, *heal);
        return;
    }
    const CandidateList friends =
        UnitsAround(unit, unit.location.Packed(), SpellRange(*heal), kKeepFriendly);
    if (Unit* hurt = MostHurt(friends, true)) {
        ai.chosenCast = 1;
        CastOnUnit(unit, hurt, *heal);
    } else {
        ai.task = kTaskNone;
    }
}

void CAiController::ComputerCasterChoice(Unit& unit) {
    Spell* heal = HealSpell(unit);
    if (!heal || unit.mana <= 10)
        return;
    UnitAiState& ai = ai_units::Record(unit);
    if (unit.hitPoints != unit.maxHitPoints) {
        ai.chosenCast = 1;
        CastOnUnit(unit, &unit, *heal);
        return;
    }
    CandidateList friends =
        UnitsAround(unit, unit.location.Packed(), SpellRange(*heal), kKeepFriendly);
    if (Unit* hurt = MostHurt(friends, false)) {
        ai.chosenCast = 1;
        CastOnUnit(unit, hurt, *heal);
    } else {
        ChooseSupportSpell(unit, friends);
    }
}
