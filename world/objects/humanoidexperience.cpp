// A humanoid's experience: the counters of its skills, what kills, blows and casts earn, and
// the skills that rise with them.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "world/core/saturate.h"
#include "world/objects/equipment.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/services/ai.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// Unit update flags: the experience, and everything a rise of a skill changes.
constexpr DWORD kExperienceUpdate = 0x4;
constexpr DWORD kSkillRiseUpdate = 0x1F001304;
// The system text that tells a hero's player of a skill's rise.
constexpr int kSkillRiseText = 2;
// Multiplayer missions give a fifth of a level's step at most per award.
constexpr int kMultiplayerShare = 5;

// Level 0 needs 0, level 1 needs 100 and level 2 needs 210. Kept as a double so that differences
// between levels keep their fraction.
double Threshold(int level) {
    return (std::pow(1.1, level) - 1) * 1000;
}

// A spells row's column, 0 for an id the table has no row for.
int SpellValue(const World& world, int spell, int column) {
    // Callers read the 0 for a missing row as no school or no worth, so an unknown spell earns
    // nothing in a school.
    const SpellLine* row = spell > 0 ? world.Tables().spells.At(spell) : nullptr;
    return row && row->HasValues() ? row->Value(column) : 0;
}

} // namespace

int SkillExperience(int level) {
    return WholeOf<int>(Threshold(level));
}

// Both directions truncate, so they are not exact inverses: level 10 needs 1593 points, but 1593
// points give level 9 and 1594 give level 10. Zero or less gives level 0 without reaching the
// logarithm.
int SkillLevelOf(int experience) {
    return experience > 0 ? WholeOf<int>(std::log(experience / 1000.0 + 1) / std::log(1.1)) : 0;
}

bool Humanoid::IsOwnersHero() const {
    const Player* player = Owner();
    return player && player->hero.Get() == this;
}

// Works on the bare skills: the bonuses come off first and each later path puts them back, through
// Recalc after a rise or SkillsWithBonuses otherwise. A new early return between the two would
// leave the unit without its bonuses.
void Humanoid::AddExperience(int amount, Unit* victim, int skill) {
    if (!IsHumanKind(typeCode))
        return;
    World& world = GetWorld();
    // A dead victim, or none as with a cast, skips the side check. Two units without owners count
    // as the same side.
    if (victim && !victim->IsDead()) {
        const Player* mine = Owner();
        const Player* theirs = victim->Owner();
        if (theirs == mine)
            return;
        if (mine && theirs &&
            (RelationBetween(world.Ai(), theirs->id, mine->id) & kRelationAllied) != 0)
            return;
    }
    // Mind counts in whole thirties: at 29 an amount of 100 gives 25, at 30 it gives 125.
    const int x = WholeOf<int>(amount * (mind / 30 + 0.25));

    // The gain goes to the skills without what equipment and effects add.
    RestoreBaseSkills();
    // 0 means that no skill gains. A fighter gains with a held weapon of class 1..5 and no spell
    // school; a mana caster needs a school. A skill already at 100 gains nothing more.
    int k = 0;
    if (!IsManaCaster()) {
        const auto* held = dynamic_cast<const Weapon*>(weapon.get());
        const int weaponClass = held ? held->WeaponClass() : 0;
        if (skill == 0 && weaponClass >= kElementFire && weaponClass <= kElementAstral)
            k = weaponClass;
    } else if (skill >= kElementFire && skill <= kElementAstral) {
        k = skill;
    }
    if (k != 0 && damage.skills[static_cast<size_t>(k)] >= 100)
        k = 0;

    bool rose = false;
    if (k != 0) {
        const auto ki = static_cast<size_t>(k);
        const int s = damage.skills[ki];
        // Limits one award to the distance between two levels. From level 10 to 11 that is 259
        // points, or 51 in a multiplayer mission.
        double step = Threshold(s + 1) - Threshold(s);
        if (world.multiplayerMission)
            step /= kMultiplayerShare;
        const int e = std::min(x, WholeOf<int>(step));
        // Added in 64 bits and then held to the int range, so a huge counter stops at the limit
        // instead of wrapping. The total experience moves by the same amount to stay the sum of
        // the counters.
        skillExperience[ki] = Saturate<int>(std::int64_t{skillExperience[ki]} + e);
        experience = Saturate<int>(std::int64_t{experience} + e);
        if (SkillExperience(s) < skillExperience[ki]) {
            ++damage.skills[ki];
            // The risen skill has to become the base before Recalc below, which would otherwise
            // rebuild the old level.
            KeepSkillsAsBase();
            rose = true;
            if (IsOwnersHero())
                world.Notifier().SendSystemText(kSkillRiseText, k, Owner());
            if (IsManaCaster() && spellbook)
                spellbook->UpdateSkills(*this);
        }
    }
    if (rose) {
        Recalc();
        world.Notifier().SendUnitUpdate(*this, nullptr, kSkillRiseUpdate);
        return;
    }
    // Also sent when no skill gained, as long as the scaled amount isn't 0.
    if (x != 0)
        world.Notifier().SendUnitUpdate(*this, nullptr, kExperienceUpdate);
    // Puts back the bonuses that RestoreBaseSkills took off.
    SkillsWithBonuses();
}

// A victim without an owner earns nothing, and an owner's noReward counts in multiplayer missions
// alone. A worth of 300 gives an amount of 150 before the mind's factor.
void Humanoid::AwardSpellExperience(Unit& victim, int spell) {
    const Player* theirs = victim.Owner();
    if (!theirs || (theirs->noReward != 0 && GetWorld().multiplayerMission))
        return;
    const int amount = WholeOf<int>(victim.value * 0.5);
    const int skill =
        IsManaCaster() && spell != 0 ? SpellValue(GetWorld(), spell, SpellColumn::School) : 0;
    AddExperience(amount, &victim, skill);
}

void Humanoid::AwardDamage(Unit* target, int dealt, int spell) {
    const Player* theirs = target ? target->Owner() : nullptr;
    if (!theirs || !theirs->IsComputer() ||
        (theirs->noReward != 0 && GetWorld().multiplayerMission))
        return;
    // A target without hit points to lose counts as losing all of them.
    const int most = std::max<int>(target->maxHitPoints, 1);
    // Worth 400, 10 dealt and a maximum of 50 give 41. The added 1 lets a hit on a target of no
    // worth still earn something.
    const int amount = WholeOf<int>(target->value * 0.5 * dealt / most + 1);
    const int skill =
        spell != 0 && IsManaCaster() ? SpellValue(GetWorld(), spell, SpellColumn::School) : 0;
    AddExperience(amount, target, skill);
}

void Humanoid::AwardCast(Unit* /*target*/, int spell) {
    if (!IsManaCaster() || spell == 0)
        return;
    const int school = SpellValue(GetWorld(), spell, SpellColumn::School);
    if (school == 0)
        return;
    const int worth = SpellValue(GetWorld(), spell, SpellColumn::ManaCost);
    // No victim is passed, so the side check is skipped. Adding 0.5 rounds the half up: 5 gives 3.
    AddExperience(WholeOf<int>(worth * 0.5 + 0.5), nullptr, school);
}

// Pays the killer's owner, and only while the killer itself is alive. Humanoid victims bring no
// money.
void Humanoid::OnKill(Unit& victim) {
    if (!GetWorld().multiplayerMission || victim.IsHumanoid() || IsDead())
        return;
    if (Player* player = Owner())
        player->AddMoney(victim.value, 1);
}

// Call it while the skills carry no bonuses, since it stores them as the base; bonuses present at
// this point would become permanent. That is why Build calls it before dressing the unit.
void Humanoid::SyncExperience() {
    std::int64_t sum = 0;
    for (int i = 0; i < kSkillCount; ++i) {
        const auto k = static_cast<size_t>(i);
        skillExperience[k] = SkillExperience(damage.skills[k]);
        sum += skillExperience[k];
    }
    experience = Saturate<int>(sum);
    KeepSkillsAsBase();
}

void Humanoid::RaiseSkill(int index) {
    if (index < kElementFire || index > kElementAstral)
        return;
    // Bonuses come off first, so that the level counted up is the bare one.
    RestoreBaseSkills();
    const auto k = static_cast<size_t>(index);
    AddSaturated(damage.skills[k], 1);
    // The extra point makes up for the truncated threshold: at level 10 the counter becomes 1594,
    // which SkillLevelOf reads as 10 again.
    const int counter = Saturate<int>(std::int64_t{SkillExperience(damage.skills[k])} + 1);
    // Swaps the old counter for the new one in the sum, so it has to run before the counter is
    // overwritten.
    experience = Saturate<int>(std::int64_t{experience} + counter - skillExperience[k]);
    skillExperience[k] = counter;
    KeepSkillsAsBase();
    Recalc();
}

void Humanoid::RebuildState() {
    std::int64_t sum = 0;
    for (int i = 0; i < kSkillCount; ++i) {
        const auto k = static_cast<size_t>(i);
        // Multiplied in 64 bits, as nine times a large counter would overflow an int. Level 10
        // with 1593 points drops to 1433, which is level 9.
        skillExperience[k] = static_cast<int>(std::int64_t{skillExperience[k]} * 9 / 10);
        sum += skillExperience[k];
        damage.skills[k] = Saturate<short>(SkillLevelOf(skillExperience[k]));
    }
    experience = Saturate<int>(sum);
    KeepSkillsAsBase();
    moveState = UnitMoveState();
    // The fresh move state has lost the mask for the move kind, so it is set again.
    moveState.SetMaskForKind(moveKind);
    ai.MakeFresh();
    Revive();
}
