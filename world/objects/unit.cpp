/*
 * Builds a creature's state in layers and keeps its derived values current as equipment and
 * statistics change. The constructors that take a world go through one reset, which lays down
 * defaults first and a named kind's values over them. Putting on and taking off hand the unit to
 * the item's own rules, then refresh its worth. Weight changes lead to Recalc only when the load
 * crosses a multiple of capacity. The item and spell in use are plain references; the unit owns
 * those objects only while it reads a scroll.
 */
#include "world/objects/unit.h"

#include <algorithm>
#include <array>

#include "world/core/saturate.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/services/ai.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Unit::Class = RuntimeClassOf<Unit, Token>("Unit");

// A new unit's members already hold what InitFromTemplate gives a unit of no kind without a
// world (the defaults, an AI record, no facing drawn), so the factory only adds the bag: a load
// makes its units this way and reads every saved field over them.
Unit::Unit() : bag(std::make_unique<ItemList>()) {}

Unit::Unit(World& world) : Token(world) {
    // While a constructor runs, virtual calls reach Unit's own versions, so a derived class's
    // overrides take no part in this setup.
    InitFromTemplate({});
}

Unit::Unit(World& world, const CLocation& at, Player* unitOwner) : Token(world, at, unitOwner) {
    InitFromTemplate({});
}

Unit::Unit(World& world, const CLocation& at, std::string_view name, Player* unitOwner)
    : Token(world, at, unitOwner) {
    InitFromTemplate(name);
}

Unit::~Unit() {
    DropReferences();
}

void Unit::InitFromTemplate(std::string_view name) {
    templateName = name;
    staticRow = nullptr;
    typeCode = 0;
    decayStage = 0;
    flags = 0;
    actionCode = kActionIdle;
    actionPhase = kPhaseIdle;
    target.Reset();
    targetX = targetY = 0;
    // Comes before the spellbook is deleted, so that the spell in use no longer refers to one of
    // its spells.
    EndItemUse();
    spellbook.reset();
    size = 1;
    moveKind = 1;
    level = 1;
    ready = 1;
    activeEffectKinds = 0;
    moveState = UnitMoveState();
    ai.MakeFresh();
    bag = std::make_unique<ItemList>();
    if (World* world = WorldOrNull()) {
        const BYTE facing = static_cast<BYTE>(64 + world->Rng().Random(128));
        // Both facings take the same draw, so the unit does not start with a turn to make.
        moveState.facing = moveState.targetFacing = facing;
    }
    // Must precede Create, which leaves a field alone where the row holds -1 and relies on the
    // default being there.
    SetDefaults();
    if (!templateName.empty())
        Create(templateName);
    lastAttacker.Reset();
    selectedSpell.Reset();
    lastHitSpell = 0;
}

void Unit::SetDefaults() {
    orderCode = kOrderNew;
    body = reaction = 30;
    mind = spirit = 20;
    speed = 10;
    // Follows the body assignment it reads: 30 * 10 gives 300.
    capacity = static_cast<short>(body * 10);
    hitPoints = maxHitPoints = 30;
    hitPointPeriod = 100;
    mana = maxMana = 0;
    manaPeriod = 50;
    vision = 5 * 256;
    reach = 1;
    preparationTime = 8;
    recoveryTime = 4;
}

std::unique_ptr<Item> Unit::PutOn(std::unique_ptr<Item> item) {
    if (!item)
        return nullptr;
    // Ownership moves into the call's argument, so the object is reached through this pointer
    // instead.
    Item* raw = item.get();
    std::unique_ptr<Item> back = raw->PutOn(*this, std::move(item));
    UpdateValue();
    return back;
}

void Unit::PutOnToBag(std::unique_ptr<Item> item) {
    if (std::unique_ptr<Item> back = PutOn(std::move(item)))
        Bag().Add(std::move(back));
}

ItemList& Unit::Bag() {
    if (!bag)
        bag = std::make_unique<ItemList>();
    return *bag;
}

std::unique_ptr<Item> Unit::TakeOff(Item* item) {
    if (!item)
        return nullptr;
    std::unique_ptr<Item> off = item->TakeOff(*this);
    UpdateValue();
    return off;
}

int Unit::CarriedLoad() const {
    constexpr int kHeavyBag = 64000;
    constexpr int kHeavyLoad = 32000;
    const int bagWeight = bag ? bag->totalWeight : 0;
    // Equipped weight 200 and a bag of 301 give 200 + 150 = 350. From 64000 the bag alone decides
    // and the equipped weight is ignored.
    return bagWeight >= kHeavyBag ? kHeavyLoad : Saturate<short>(equippedWeight + bagWeight / 2);
}

// The old ratio has to be read before the load changes. With capacity 300, going from 290 to 310
// moves it from 0 to 1 and recalculates, while 310 to 590 stays at 1. A capacity of 0 or less
// counts as ratio 0, which avoids dividing by zero. An n of 0 still refreshes the load from the
// bag.
void Unit::AddCarriedWeight(int n) {
    const auto ratio = [this] { return capacity > 0 ? load / capacity : 0; };
    const int before = ratio();
    AddSaturated(equippedWeight, n);
    load = static_cast<short>(CarriedLoad());
    if (ratio() != before)
        Recalc();
}

short& Unit::Statistic(int i) {
    static constexpr std::array<short Unit::*, kStatisticCount> kFields{
        &Unit::body, &Unit::reaction, &Unit::mind, &Unit::spirit};
    // An index out of range lands on body or spirit. Writing through the returned reference
    // bypasses the cap that ChangeStatistic applies.
    return this->*kFields[static_cast<size_t>(std::clamp(i, 0, kStatisticCount - 1))];
}

void Unit::ChangeStatistic(int i, int delta, bool lasting) {
    if (i < 0 || i >= kStatisticCount)
        return;
    short& statistic = Statistic(i);
    // The sum is made in 64 bits so that a huge delta cannot overflow before it is capped: 95 + 10
    // becomes 100. Downward the only limit is the range of a short.
    statistic =
        Saturate<short>(std::min<std::int64_t>(statistic + std::int64_t{delta}, kStatisticMax));
    if (lasting)
        AddSaturated(modifiers.statistics[static_cast<size_t>(i)], delta);
}

void Unit::AddExperience(int amount, Unit* victim, int /*skill*/) {
    experience += amount;
    // The damage must already be taken off the victim. At exactly 0 hit points it is fallen but
    // not dead, and adds no kill.
    if (victim && victim->IsDead()) {
        ++killCount;
        if (Player* player = Owner())
            ++player->nonHumanKills;
    }
}

void Unit::Recalc() {
    const Player* player = Owner();
    // Integer division drops the fraction: 55 mana at 25 percent reserves 13.
    manaReserve = player ? static_cast<short>(maxMana * player->manaReservePercent / 100) : maxMana;
}

// Adds to whatever the fields hold now, so each call needs fresh base values beneath it; a second
// call in a row would count the modifiers twice.
void Unit::ApplyModifiers() {
    speed = static_cast<short>(speed + modifiers.speed);
    if (speed < 0)
        modifiers.speed = 0;
    capacity = static_cast<short>(capacity + modifiers.capacity);
    maxHitPoints = static_cast<short>(maxHitPoints + modifiers.maxHitPoints);
    maxMana = static_cast<short>(maxMana + modifiers.maxMana);
    vision = static_cast<short>(vision + modifiers.vision);
    defence.Add(modifiers.defence);
    damage.Add(modifiers.damage);
}

// Current hit points and mana are not fitted to the new maximums here.
void Unit::SetBaseFromRecord(const ModifierRecord& record) {
    speed = record.speed;
    capacity = record.capacity;
    maxHitPoints = record.maxHitPoints;
    maxMana = record.maxMana;
    vision = record.vision;
    damage = record.damage;
    defence = record.defence;
}

void Unit::AddSpellbook() {
    if (spellbook)
        return;
    spellbook = std::make_unique<Spellbook>(GetWorld());
    flags |= kUnitHasSpellbook;
    // The caster flag depends on maximum mana at this moment, and the early return above means a
    // later call does not set it. Set the mana first.
    if (maxMana != 0)
        flags |= kUnitManaCaster;
}

void Unit::ResetResistances() {
    modifiers.defence.resistances.fill(100);
    modifiers.defence.protections.fill(100);
    Recalc();
}

int Unit::TicksSinceStamp() const {
    // Negative while the action still runs: counter 100 and stamp 110 give -10.
    return static_cast<int>(GetWorld().subStepCounter - actionEndStamp);
}

int Unit::GetDeathDelay() const {
    return staticRow && staticRow->HasValues() ? staticRow->Value(UnitColumn::DeathDelay) : 0;
}

Unit* Unit::TargetUnit() const {
    Token* t = target.Get();
    return t && t->IsUnit() ? static_cast<Unit*>(t) : nullptr;
}

void Unit::Revive() {
    pendingUpdates |= 0x428; // defence, position, decay stage
    location.Centre();
    decayStage = 0;
    actionPhase = kPhaseIdle;
    ready = 1;
    // Adding the defence to itself reverses the halving in Act, as in 40 to 20 and back to 40,
    // with saturation at the type's limit.
    AddSaturated(defence.defence, defence.defence);
    Recalc();
    // Act takes anything below 1 as fallen. With the decay stage already cleared, 0 here would
    // start a new fall and halve the defence again.
    hitPoints = std::max<short>(hitPoints, 1);
    if (CWorldAi* controller = GetWorld().Ai())
        controller->SetIdleAtPosition(*this);
}

bool Unit::HasEffectKind(int n) const {
    // The range check comes first because shifting a 32-bit value by 32 or more, or by a negative
    // count, is undefined.
    return n >= 0 && n < 32 && (activeEffectKinds >> n & 1) != 0;
}

Effect* Unit::FindEffectBySpell(int n) const {
    return effects.FindIf([n](const Effect& e) { return e.kind == n; });
}

std::unique_ptr<Item> Unit::UseScroll(std::unique_ptr<Item> scroll, std::unique_ptr<Spell> spell) {
    // A null result tells the caller that the scroll was accepted. A null spell is not refused
    // here: the cast sequence then finds no spell in use and cancels.
    if (!scroll || !scroll->IsScroll() || m_scroll)
        return scroll;
    itemInUse = scroll.get();
    spellInUse = spell.get();
    m_scroll = std::move(scroll);
    m_scrollSpell = std::move(spell);
    return nullptr;
}

void Unit::EndItemUse() {
    // References go before the objects they may point to. For a weapon's spell only the references
    // are cleared, and the weapon stays in hand.
    itemInUse.Reset();
    spellInUse.Reset();
    m_scroll.reset();
    m_scrollSpell.reset();
}
