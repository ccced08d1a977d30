#include "world/objects/building.h"

const CRuntimeClass Building::Class = RuntimeClassOf<Building, Token>("Building");
