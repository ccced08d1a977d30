// UnitGroup: units that act together; the group owns them. GroupList: a player's groups; it
// owns them.
#pragma once

#include <memory>
#include <vector>

#include "platform/wintypes.h"
#include "world/core/lists.h"
#include "world/objects/unit.h"
#include "world/services/airecords.h"

class CWorldArchive;
class Player;

class UnitGroup : public Referable {
public:
    UnitGroup();
    // Deletes the units and the AI record.
    ~UnitGroup();
    UnitGroup(const UnitGroup&) = delete;
    UnitGroup& operator=(const UnitGroup&) = delete;

    // Appends a unit that belongs to no group; the group's owner becomes the unit's owner.
    Unit* AddUnit(std::unique_ptr<Unit> unit);
    // Moves a unit out of its group into this one, as above; false (nothing changes) when it
    // belongs to no group, since then the caller holds it.
    bool AddUnit(Unit& unit);
    // Unlinks the unit and hands it to the caller; null when it is not in this group.
    std::unique_ptr<Unit> RemoveUnit(Unit& unit);

    Unit* Head() const { return m_units.Head(); }
    int Count() const { return m_units.Count(); }
    bool IsEmpty() const { return m_units.IsEmpty(); }
    // The unit after the given one; null when it is the last or not in the group.
    Unit* UnitAfter(const Unit* unit) const { return m_units.NextAfter(unit); }
    OwnerList<Unit>& Units() { return m_units; }
    const OwnerList<Unit>& Units() const { return m_units; }
    Player* Owner() const { return owner.Get(); }

    // The group's record, written in place by its player's group list. Each unit read joins
    // with AddUnit.
    void Serialize(CWorldArchive& ar);

    // The owner of the unit added last.
    Ref<Player> owner;
    // A word saved with the group: the tag of the outpost that made it.
    int tag = 0;
    // A list of 16-bit values saved with the group.
    std::vector<WORD> values;
    // Saved with the group and put right on load; nothing else reads it.
    Ref<WorldObject> link;
    std::unique_ptr<GroupAiState> ai;

private:
    OwnerList<Unit> m_units;
};

using UnitGroupIter = OwnerList<Unit>::Iter;

class GroupList : public OwnerList<UnitGroup> {
public:
    // Deletes the first group that has no units (only that one), then returns a new empty
    // group that is in no list yet.
    std::unique_ptr<UnitGroup> NewGroup();
    // The group after the given one; null when it is the last or not in the list.
    UnitGroup* GroupAfter(const UnitGroup* group) const { return NextAfter(group); }
};

using GroupListIter = GroupList::Iter;
