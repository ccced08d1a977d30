/*
 * Moves units between groups by handing over their unique_ptr, keeping each unit's group pointer
 * in step with the list that owns it.
 */
#include "world/lists/unitgroup.h"

#include "world/objects/player.h"

UnitGroup::UnitGroup() : ai(std::make_unique<GroupAiState>()) {}

UnitGroup::~UnitGroup() {
    DropReferences();
    m_units.Clear();
}

Unit* UnitGroup::AddUnit(std::unique_ptr<Unit> unit) {
    if (!unit)
        return nullptr;
    unit->group = this;
    owner = unit->owner;
    return m_units.Add(std::move(unit));
}

bool UnitGroup::AddUnit(Unit& unit) {
    if (!unit.group)
        return false;
    // RemoveUnit clears unit.group before the inner AddUnit sets it again; a unit already in this
    // group becomes its last.
    AddUnit(unit.group->RemoveUnit(unit));
    return true;
}

std::unique_ptr<Unit> UnitGroup::RemoveUnit(Unit& unit) {
    std::unique_ptr<Unit> taken = m_units.Take(&unit);
    // A unit of another group keeps its group pointer.
    if (taken)
        taken->group = nullptr;
    return taken;
}

std::unique_ptr<UnitGroup> GroupList::NewGroup() {
    GroupListIter it;
    for (UnitGroup* g = it.First(*this); g; g = it.Next()) {
        if (g->IsEmpty()) {
            RemoveAndDelete(g);
            break;
        }
    }
    return std::make_unique<UnitGroup>();
}
