// The World's share of the host's sub-steps and rounds, its clearing between missions, and the
// hidden casters.
#include <algorithm>
#include <memory>
#include <string>

#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/world.h"

void World::StepSubStep() {
    OwnerList<Unit>::Iter it;
    for (Unit* caster = it.First(m_hiddenCasters); caster; caster = it.Next()) {
        caster->Act();
        // A cast that started is not ready until it has recovered; one that could not start
        // never stops being ready.
        if (caster->ready)
            m_hiddenCasters.RemoveAndDelete(caster);
    }
    m_spellEffects.ActAll();
}

void World::StepRound() {
    m_buildings.TickAll();
    m_sacks.TickAll();
}

void World::Clear() {
    m_sacks.Clear();
    m_corpses.Clear();
    m_spellEffects.Clear();
    m_hiddenCasters.Clear();
    m_casters.Clear();
    // Buildings leave the map as they go: while it is still there.
    m_buildings.Clear();
}

Unit* World::CreateHiddenCaster(BYTE x, BYTE y, BYTE spellId, WORD skill) {
    auto spell = std::make_unique<Spell>(*this, static_cast<int>(spellId));
    if (!spell->staticRow || spellId == 0) {
        m_console.Post("Can't create caster of spell " + std::to_string(spellId));
        return nullptr;
    }
    auto caster = std::make_unique<Unit>(*this, CLocation(x, y, m_map.get()));
    Spell* s = spell.get();
    const int school = s->School();
    if (school > 0 && school < kSkillCount)
        caster->damage.skills[static_cast<size_t>(school)] =
            static_cast<short>(std::min<int>(skill, 0x7FFF));
    caster->mind = 30;
    caster->spellbook = std::make_unique<Spellbook>(*this);
    caster->spellbook->SetSpell(spellId, std::move(spell));
    caster->spellInUse = s;
    caster->preparationTime = 1;
    caster->recoveryTime = 1;
    return m_hiddenCasters.Add(std::move(caster));
}

Unit* World::CreateCasterOnUnit(BYTE x, BYTE y, Unit& target, BYTE spellId, WORD skill) {
    Unit* caster = CreateHiddenCaster(x, y, spellId, skill);
    if (caster) {
        caster->actionCode = kActionCastAtUnit;
        caster->target = &target;
    }
    return caster;
}

Unit* World::CreateCasterAtPlace(BYTE x, BYTE y, BYTE targetX, BYTE targetY, BYTE spellId,
                                 WORD skill) {
    Unit* caster = CreateHiddenCaster(x, y, spellId, skill);
    if (caster) {
        caster->actionCode = kActionCastAtCell;
        caster->targetX = targetX;
        caster->targetY = targetY;
    }
    return caster;
}
