// Humanoid: the unit that wears equipment on twelve body parts, learns its skills from
// experience and derives every value from its four statistics, its equipment and its effects.
// Human (human.h) builds one from the humans table: heroes, mercenaries and people.
#pragma once

#include <array>
#include <memory>

#include "world/objects/diary.h"
#include "world/objects/unit.h"

class ItemList;

// The experience a skill level needs in its counter: (1.1^s - 1) x 1000, truncated (held to
// 32 bits).
int SkillExperience(int level);
// The level that e points reach: log base 1.1 of (e / 1000 + 1), truncated.
int SkillLevelOf(int experience);

// The statistic a humanoid's own value stops at; equipment and effects add to it.
inline constexpr int kOwnStatisticMax = 50;

class Humanoid : public Unit {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    // For a class's factory: no world, the defaults.
    Humanoid();
    explicit Humanoid(World& world);
    Humanoid(World& world, const CLocation& location, Player* owner = nullptr);
    // Deletes the worn pieces and the diary.
    ~Humanoid() override;

    bool IsHumanoid() const override { return true; }
    std::unique_ptr<Item>* WornSlot(int bodyPart) override;

    // Equipment cleared, skill experience 0, no diary; statistics 30, 50 hit points, speed 16,
    // turn rate 8, attack times 8 and 4, physical damage 1 + 1, the move kind's block mask.
    void SetDefaults();

    // Equipment. Each change ends with Recalc, so that taking a piece off leaves the
    // humanoid exactly as it was before the piece went on, also where a limit cut the change.
    std::unique_ptr<Item> PutOn(std::unique_ptr<Item> item) override;
    std::unique_ptr<Item> TakeOff(Item* item) override;
    // Every worn piece (body parts 1..12) into the bag.
    void TakeOffAll() override;
    // The weapon, the shield and every worn piece into the list.
    void TakeOffEverythingInto(ItemList& list);
    // Puts on the list's items one after the other from its front; what they displace goes
    // into the bag.
    void PutOnAllFrom(ItemList& list);

    // The statistics come from the humanoid's own values (at most kOwnStatisticMax) and the
    // modifier record; a change that does not last raises the own value.
    void ChangeStatistic(int i, int delta, bool lasting) override;
    // Sets the four own statistics (body, reaction, mind, spirit) and the statistics.
    void SetOwnStatistics(int body, int reaction, int mind, int spirit);
    short OwnStatistic(int i) const;

    // Every derived value from the statistics, the base skills, the equipment and the effects.
    void Recalc() override;
    // Worth: the sum of the skill counters 1..5 / 100.
    int UpdateValue() override;
    // The humans row's death delay; 8 without a row or when it gives none.
    int GetDeathDelay() const override;

    // Experience and skills (humanoidexperience.cpp).
    // Only the human kinds gain; nothing from a living victim of the same or an allied side.
    // The skill is a mana caster's school (1..5); a fighter's is the held weapon's class.
    void AddExperience(int amount, Unit* victim, int skill) override;
    // A kill's share: half the victim's worth, in the school of the spell that killed it.
    void AwardSpellExperience(Unit& victim, int spell) override;
    // A blow's share: half the target's worth x damage / its maximum hit points, + 1; only
    // for hitting computer sides.
    void AwardDamage(Unit* target, int damage, int spell) override;
    // A mana caster's cast: half the spell's experience value, rounded, in its school.
    void AwardCast(Unit* target, int spell) override;
    // In a multiplayer mission a kill of a creature gives its worth to the owner as money.
    void OnKill(Unit& victim) override;
    // Each counter from its skill's level, the experience their sum, the base skills the
    // skills.
    void SyncExperience();
    // The training school: skill index (1..5) one level up, its counter just past it.
    void RaiseSkill(int index);
    // A premade hero: the counters cut to 90 percent and the skills from them; new move and
    // AI records; up again.
    void RebuildState();
    // Whether the unit is its owner's hero.
    bool IsOwnersHero() const;

    // The pieces worn on body parts 1..12 (index 0 is never used).
    std::array<std::unique_ptr<Item>, 13> equipment;
    // Experience by skill index 0..5; the unit's experience is their sum.
    std::array<int, kSkillCount> skillExperience{};
    // A hero's record of kills; null for others.
    std::unique_ptr<Diary> diary;

protected:
    // Skills 1..5 from the base skills, and back.
    void RestoreBaseSkills();
    void KeepSkillsAsBase();

private:
    // Skills 1..5: the base skills with the modifier record's bonuses, at most 100.
    void SkillsWithBonuses();
    // The statistics from the own values (held to kOwnStatisticMax) and the modifiers.
    void ApplyStatistics();

    std::array<short, kStatisticCount> m_own{30, 30, 30, 30};
};
