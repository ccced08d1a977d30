#include "world/objects/spelleffect.h"

const CRuntimeClass SpellEffect::Class = RuntimeClassOf<SpellEffect, Token>("SpellEffect");
const CRuntimeClass AreaEffect::Class = RuntimeClassOf<AreaEffect, SpellEffect>("AreaEffect");
