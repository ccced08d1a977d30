#include "world/objects/spelleffect.h"

#include "world/objects/spell.h"

const CRuntimeClass SpellEffect::Class = RuntimeClassOf<SpellEffect, Token>("SpellEffect");
const CRuntimeClass AreaEffect::Class = RuntimeClassOf<AreaEffect, SpellEffect>("AreaEffect");

int MapLayerOfSpell(int spellId) {
    switch (spellId) {
    case kSpellFreezingCloud:
        return 1;
    case kSpellPoisonCloud:
        return 2;
    case kSpellWallOfEarth:
        return 3;
    case kSpellLight:
        return 4;
    case kSpellDarkness:
        return 5;
    default: // wall_of_fire and every other spell
        return 0;
    }
}
