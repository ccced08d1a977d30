#include "world/objects/unit.h"

const CRuntimeClass Unit::Class = RuntimeClassOf<Unit, Token>("Unit");
