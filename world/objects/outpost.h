// Outpost: a building that produces a group of units for its owner, and a new one once the
// last of them is gone.
#pragma once

#include <vector>

#include "world/objects/building.h"

class UnitGroup;

class Outpost : public Building {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    // One line of production: count units of a row of the units table (of the humans table
    // for a human), placed within the radius.
    struct Production {
        WORD unitRow = 0;
        WORD human = 0;
        WORD count = 0;
        WORD radius = 0; // low byte
    };

    // Rounds between two productions.
    static constexpr int kPeriod = 120;

    Outpost() { cellMask = 0; }
    // A new group tag from the world's object ids; the outpost takes up no cells.
    Outpost(World& world, const CLocation& location, Player* owner = nullptr);
    // Gives the tag back to the object ids.
    ~Outpost() override;

    bool IsOutpost() const override { return true; }

    // Adds a line; the period and the countdown start again at 120 rounds.
    void SetProduction(int unitRow, bool human, int count, int radius);
    // After the building's tick: while the owner has a unit of the outpost's group nothing
    // happens; otherwise the countdown runs, and when it has run out the group is produced.
    void Tick() override;
    // Every line's units near the outpost, owned by the outpost's owner, in the group and on
    // the map; a unit with no place near the outpost is deleted and its line stops. The group
    // then holds its ground and the mission instant (if any) runs.
    void Produce(UnitGroup& group);

    std::vector<Production> production;
    // The tag of the groups the outpost makes.
    int groupTag = 0;
    int period = 0;
    int countdown = 0;
    // The mission instant run after a production; -1 none.
    int instant = -1;
};
