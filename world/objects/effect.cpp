#include "world/objects/effect.h"

const CRuntimeClass Effect::Class = RuntimeClassOf<Effect, Token>("Effect");
