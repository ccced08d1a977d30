// Casting: the launch pays, the cast sets the skill it acts with.
#include "host/staticdata/staticdata.h"
#include "world/core/saturate.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

bool Spell::Launch(Unit& caster, Unit* /*target*/, int /*x*/, int /*y*/) {
    if (caster.IsManaCaster() && !caster.itemInUse) {
        if (caster.mana < manaCost)
            return false;
        AddSaturated(caster.mana, -manaCost);
    }
    return true;
}

void Spell::Cast(Unit& caster, Unit* target, int /*x*/, int /*y*/) {
    if (const Item* item = caster.itemInUse.Get()) {
        const Effect* cast = item->FindCastSpellEffect();
        SetSkill(cast ? cast->Power() : 0);
        return;
    }
    SetSkillFromCaster(caster);
    if (caster.spellbook)
        caster.AwardCast(target, spellId);
}

int Spell::RecoveryTime() const {
    return Column(SpellColumn::Recovery);
}

void Spell::CastOnHit(Unit& caster, Unit* target) {
    Cast(caster, target, 0, 0);
}
