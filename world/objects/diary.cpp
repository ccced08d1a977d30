#include "world/objects/diary.h"

#include "host/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Diary::Class = RuntimeClassOf<Diary, WorldObject>("Diary");

Diary::Diary(World& world, Player* diaryOwner)
    : WorldObject(world), kills(world.Tables().units.size(), 0),
      seconds(world.Tables().units.size(), 1024), owner(diaryOwner) {}
