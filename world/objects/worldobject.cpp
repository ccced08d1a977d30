/*
 * Defines WorldObject's run-time class record, with CObject's as its base.
 */
#include "world/objects/worldobject.h"

const CRuntimeClass WorldObject::Class{"WorldObject", static_cast<int>(sizeof(WorldObject)), 0xFFFF,
                                       nullptr, &CObject::Class};
