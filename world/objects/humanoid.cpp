// A humanoid's equipment and the values it derives from its statistics.
#include "world/objects/humanoid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "world/core/saturate.h"
#include "world/lists/itemlist.h"
#include "world/objects/spell.h"
#include "world/staticdata/staticdata.h"

const CRuntimeClass Humanoid::Class = RuntimeClassOf<Humanoid, Unit>("Humanoid");

namespace {

// Counts the unused index 0 as well, so it must match the size of the equipment array; the loops
// over body parts start at 1.
constexpr int kSlots = 13;
constexpr int kDefaultDeathDelay = 8;
// Speed lost to a load never takes it below this.
constexpr int kSlowest = 6;
// Type codes that move 10 faster.
constexpr int kFastKinds[] = {19, 21};

// Logarithm to base 1.1 by change of base: 1.21 gives 2. The argument must be above 0.
double Log11(double x) {
    return std::log(x) / std::log(1.1);
}

} // namespace

Humanoid::Humanoid() {
    SetDefaults();
}

Humanoid::Humanoid(World& world) : Unit(world) {
    SetDefaults();
}

Humanoid::Humanoid(World& world, const CLocation& at, Player* unitOwner)
    : Unit(world, at, unitOwner) {
    SetDefaults();
}

Humanoid::~Humanoid() {
    // Runs while the equipment and the diary still exist, since members are destroyed after the
    // destructor's body.
    DropReferences();
}

// Weapon, shield, bag and modifier record are not touched here.
void Humanoid::SetDefaults() {
    for (std::unique_ptr<Item>& slot : equipment)
        slot.reset();
    skillExperience.fill(0);
    diary.reset();
    SetOwnStatistics(30, 30, 30, 30);
    maxHitPoints = hitPoints = 50;
    speed = 16;
    moveState.turnRate = 8;
    preparationTime = 8;
    recoveryTime = 4;
    damage.physicalMin = 1;
    damage.physicalSpan = 1;
    moveState.SetMaskForKind(moveKind);
}

// Hands out the slot itself, not the piece, so a caller can move a piece in or out. Part 0 and
// parts from 13 up give null.
std::unique_ptr<Item>* Humanoid::WornSlot(int bodyPart) {
    return bodyPart >= 1 && bodyPart < kSlots ? &equipment[static_cast<size_t>(bodyPart)] : nullptr;
}

std::unique_ptr<Item> Humanoid::PutOn(std::unique_ptr<Item> item) {
    std::unique_ptr<Item> back = Unit::PutOn(std::move(item));
    Recalc();
    return back;
}

std::unique_ptr<Item> Humanoid::TakeOff(Item* item) {
    std::unique_ptr<Item> off = Unit::TakeOff(item);
    Recalc();
    return off;
}

// Goes through body parts 1..12; the weapon and the shield stay in hand.
void Humanoid::TakeOffAll() {
    for (int part = 1; part < kSlots; ++part)
        if (std::unique_ptr<Item> off = TakeOff(equipment[static_cast<size_t>(part)].get()))
            Bag().Add(std::move(off));
}

void Humanoid::TakeOffEverythingInto(ItemList& list) {
    for (Item* held : {weapon.get(), shield.get()})
        if (std::unique_ptr<Item> off = TakeOff(held))
            list.Add(std::move(off));
    for (int part = 1; part < kSlots; ++part)
        if (std::unique_ptr<Item> off = TakeOff(equipment[static_cast<size_t>(part)].get()))
            list.Add(std::move(off));
}

void Humanoid::PutOnAllFrom(ItemList& list) {
    // TakeStack must remove the front for the loop to end. The list must not be the humanoid's own
    // bag, as displaced pieces go there while the loop runs.
    while (Item* front = list.Head())
        PutOnToBag(list.TakeStack(front));
}

// Neither the limit of 50 nor the modifiers apply here. An own value of 60 stands until
// ApplyStatistics next holds it to 50.
void Humanoid::SetOwnStatistics(int bodyValue, int reactionValue, int mindValue, int spiritValue) {
    m_own = {Saturate<short>(bodyValue), Saturate<short>(reactionValue), Saturate<short>(mindValue),
             Saturate<short>(spiritValue)};
    for (int i = 0; i < kStatisticCount; ++i)
        Statistic(i) = m_own[static_cast<size_t>(i)];
}

short Humanoid::OwnStatistic(int i) const {
    return i >= 0 && i < kStatisticCount ? m_own[static_cast<size_t>(i)] : short{0};
}

// With an own value of 48, a lasting +5 goes to the record and the statistic becomes 53; one that
// doesn't last raises the own value, which stops at 50. Derived values such as speed wait for the
// next Recalc.
void Humanoid::ChangeStatistic(int i, int delta, bool lasting) {
    if (i < 0 || i >= kStatisticCount)
        return;
    if (lasting)
        AddSaturated(modifiers.statistics[static_cast<size_t>(i)], delta);
    else
        AddSaturated(m_own[static_cast<size_t>(i)], delta);
    ApplyStatistics();
}

void Humanoid::ApplyStatistics() {
    for (int i = 0; i < kStatisticCount; ++i) {
        // A reference, so the limit is written back to the own value. It applies before the
        // modifiers: 60 with a modifier of -5 gives 45.
        short& own = m_own[static_cast<size_t>(i)];
        own = std::min<short>(own, kOwnStatisticMax);
        const int withModifiers = own + modifiers.statistics[static_cast<size_t>(i)];
        Statistic(i) = Saturate<short>(std::min(withModifiers, kStatisticMax));
    }
}

// Starts from the base skills, not the current ones, so repeated calls don't add a bonus twice. A
// base of 95 with a bonus of 10 gives 100.
void Humanoid::SkillsWithBonuses() {
    for (int i = kElementFire; i <= kElementAstral; ++i) {
        const auto k = static_cast<size_t>(i);
        damage.skills[k] =
            Saturate<short>(std::min(baseDamage.skills[k] + modifiers.damage.skills[k], 100));
    }
}

void Humanoid::RestoreBaseSkills() {
    std::copy(baseDamage.skills.begin() + kElementFire, baseDamage.skills.end(),
              damage.skills.begin() + kElementFire);
}

void Humanoid::KeepSkillsAsBase() {
    std::copy(damage.skills.begin() + kElementFire, damage.skills.end(),
              baseDamage.skills.begin() + kElementFire);
}

// Rebuilds the values from their sources instead of adjusting the old results, so repeated
// equipment changes leave no residue. Base formulas come first, then the modifier record, then the
// limits, and the spellbook last because it works from the finished skills.
void Humanoid::Recalc() {
    const int fighter = IsManaCaster() ? 0 : 1;
    ApplyStatistics();

    // Hit points and mana grow with the statistic and the experience.
    const double levels = Log11(experience / 5000 + 1);
    // A fighter gets twice a mana caster's hit points. Body 30 without experience gives a fighter
    // 60, times 1.174 is 70. Body 0 skips the growth and stays at 0.
    int h = body * (fighter + 1);
    if (h != 0) {
        h = WholeOf<int>(h + levels * (fighter + 1));
        h = WholeOf<int>((std::pow(1.1, body) / 100 + 1) * h);
    }
    maxHitPoints = Saturate<short>(h);
    // Only a unit with a mana pool has mana. (The flag keeps a mage's pool when modifiers
    // once brought its maximum to 0.)
    if (maxMana != 0 || IsManaCaster()) {
        int m = spirit * 2;
        // Experience adds 2 mana a level for a mana caster and 1 for a fighter with a pool, before
        // the factor below.
        m = WholeOf<int>(m + levels * (2 - fighter));
        m = WholeOf<int>((std::pow(1.1, spirit) / 100 + 1) * m);
        maxMana = Saturate<short>(m);
    }
    if (maxMana == 0)
        mana = 0;

    // Fixed point with 8 fraction bits: mind and reaction of 30 give 6.4 x 256, stored as 1638,
    // whose high byte is a scan range of 6.
    vision = WholeOf<short>(((mind + reaction) / 25.0 + 4) * 256);
    capacity = Saturate<short>(body * 10 + 1);
    // Reaction 11 gives 11, 12 gives 14 and 30 gives 18.
    speed = static_cast<short>(reaction < 12 ? reaction : reaction / 5 + 12);
    if (std::find(std::begin(kFastKinds), std::end(kFastKinds), typeCode) != std::end(kFastKinds))
        speed = static_cast<short>(speed + 10);
    load = static_cast<short>(CarriedLoad());
    // Each full capacity carried costs 1 speed: body 30 has capacity 301, so a load of 650 takes
    // 2. A unit already at 6 or slower is left alone rather than raised to 6.
    if (capacity > 0 && load >= capacity && speed > kSlowest)
        speed = static_cast<short>(std::max(speed - load / capacity, kSlowest));

    const double bodyPower = std::pow(1.1, body);
    damage.physicalMin = damage.physicalSpan = WholeOf<BYTE>(bodyPower / 20);
    damage.attack = WholeOf<short>((bodyPower + std::pow(1.1, reaction)) / 5);
    // Must precede the weapon skill's share below, which reads the skills with their bonuses. A
    // skill of 20 adds 60 to the attack and 4 to the minimum damage.
    SkillsWithBonuses();
    if (const int k = damage.physicalKind; k >= kElementFire && k <= kElementAstral) {
        const int skill = damage.skills[static_cast<size_t>(k)];
        AddSaturated(damage.attack, skill * 3);
        AddSaturated(damage.physicalMin, skill / 5);
    }
    damage.secondMin = damage.secondSpan = 0;
    damage.magicMin = damage.magicSpan = damage.magicElement = 0;

    defence = DefenceRecord{};
    defence.defence = static_cast<short>(reaction / 3);
    for (int e = kElementFire; e <= kElementAstral; ++e)
        defence.resistances[static_cast<size_t>(e)] = static_cast<short>(spirit / 2);

    // The record keeps what pieces and effects change, also a change that would take the
    // speed below 0 (which a plain unit's rule drops from the record): the speed stops at 0.
    const short speedChange = modifiers.speed;
    ApplyModifiers();
    modifiers.speed = speedChange;
    speed = std::max<short>(speed, 0);

    hitPoints = std::min(hitPoints, maxHitPoints);
    mana = std::max<short>(std::min(mana, maxMana), 0);
    Unit::Recalc();
    moveState.turnRate = static_cast<BYTE>(speed);
    defence.defence = std::max<short>(defence.defence, 0);
    defence.absorption = std::max<short>(defence.absorption, 0);
    load = std::max<short>(load, 0);

    // Spirit 30 caps resistances at 85, and spirit 60 or more at 100. The lower bound of 0 keeps
    // the range valid for clamp when spirit is far below zero.
    const int resistanceCap = std::max(0, std::min(spirit / 2 + 70, 100));
    for (int e = kElementFire; e <= kElementAstral; ++e) {
        const auto k = static_cast<size_t>(e);
        defence.resistances[k] =
            static_cast<short>(std::clamp<int>(defence.resistances[k], 0, resistanceCap));
        damage.skills[k] = static_cast<short>(std::clamp<int>(damage.skills[k], 0, 100));
    }
    if (spellbook)
        spellbook->UpdateSkills(*this);
}

// Sums in 64 bits because five counters together can pass the int range. Skill 0 is left out here,
// though it counts in the experience.
int Humanoid::UpdateValue() {
    std::int64_t sum = 0;
    for (int i = kElementFire; i <= kElementAstral; ++i)
        sum += skillExperience[static_cast<size_t>(i)];
    value = WholeOf<int>(static_cast<double>(sum) * 0.01);
    return value;
}

int Humanoid::GetDeathDelay() const {
    if (!staticRow || !staticRow->HasValues())
        return kDefaultDeathDelay;
    // Read from the row at each call. A delay of 0 counts as given; -1 stands for none.
    const int delay = staticRow->Value(HumanColumn::DeathDelay);
    return delay == -1 ? kDefaultDeathDelay : delay;
}
