// Diary: the kills of each unit kind that a player (or a hero) has made; clients show them as
// knowledge of creatures.
#pragma once

#include <vector>

#include "platform/wintypes.h"
#include "world/objects/worldobject.h"

class Player;
class Unit;

class Diary : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    Diary() = default;
    // One entry per row of the units table: kills 0, second values 1024.
    Diary(World& world, Player* owner);
    // The same entries and owner.
    Diary(const Diary& other) = default;
    ~Diary() override { DropReferences(); }

    // A kill of the victim's kind (its row, the kind byte): its second value falls by 1 while
    // above 0 and its counter grows, up to 17. The owner's client hears of every second kill.
    // Humans of kind 64 and above, and kinds beyond the entries, are not recorded.
    void RecordKill(const Unit& victim);

    std::vector<DWORD> kills;
    std::vector<WORD> seconds;
    // The player it reports to (the player that owns it), or null (a hero's diary).
    Player* owner = nullptr;
};
