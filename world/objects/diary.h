// Diary: the kills of each unit kind that a player (or a hero) has made; clients show them as
// knowledge of creatures. Here: its data; recording kills comes with the humans.
#pragma once

#include <vector>

#include "platform/wintypes.h"
#include "world/objects/worldobject.h"

class Player;

class Diary : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Diary() = default;
    // One entry per row of the units table: kills 0, second values 1024.
    Diary(World& world, Player* owner);
    ~Diary() override { DropReferences(); }

    std::vector<DWORD> kills;
    std::vector<WORD> seconds;
    // The player it reports to (the player that owns it), or null (a hero's diary).
    Player* owner = nullptr;
};
