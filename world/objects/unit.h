// Unit: the token of every creature of the world (monsters, summoned creatures, mercenaries,
// heroes). Here: its fields, creation from a template name and its kind's row of the units
// table, and the operations on its records. What a unit does each sub-step and its blows are in
// unitactions.cpp, the damage it takes in unitdamage.cpp, its upkeep and map presence in
// unitupkeep.cpp, its death and decay in unitdeath.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "world/objects/token.h"
#include "world/objects/unitmovestate.h"
#include "world/objects/unitrecords.h"
#include "world/services/airecords.h"

class Building;
class Item;
class ItemList;
class Sack;
class Spell;
class Spellbook;
class TableLine;
class UnitGroup;

// Action codes of a unit's current sub-step.
enum UnitAction : int {
    kActionIdle = 0,
    kActionMove = 1,
    kActionPickUp = 2,
    kActionAttack = 3,
    kActionCastAtUnit = 13,
    kActionCastAtCell = 14,
    kActionUseBuilding = 15,
    kActionDead = 16,
};

// Phases of an attack or cast.
enum UnitPhase : int {
    kPhaseIdle = 0,
    kPhasePreparing = 5,
    kPhaseRecovering = 7,
};

// Bits of Unit::flags.
enum UnitFlag : BYTE {
    kUnitHasSpellbook = 0x02,
    kUnitManaCaster = 0x04, // a spellbook and a mana pool
    kUnitOffMap = 0x08,
    kUnitIgnoresArmour = 0x10, // ignores the target's defence and armour
};

// The four statistics, in the order of the modifier record.
enum StatisticIndex : int {
    kStatBody = 0,
    kStatReaction = 1,
    kStatMind = 2,
    kStatSpirit = 3,
};
inline constexpr int kStatisticCount = 4;
// No statistic goes above it.
inline constexpr int kStatisticMax = 100;

// The order code of a new unit.
inline constexpr int kOrderNew = 11;

// The sub-steps a blow takes to reach a target at the combat range (0 next to it).
inline constexpr int MissileFlight(int range) {
    return range > 1 ? (range * 256 + 128) / 200 : 0;
}
// The distance in cells between two tokens' footprints: 1 for neighbours (and closer).
int CombatRange(const Token& a, const Token& b);

// Type codes 33..63 are the human kinds: they alone earn experience and count as human kills.
inline constexpr bool IsHumanKind(int typeCode) {
    return typeCode >= 33 && typeCode <= 63;
}

class Unit : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;
    void Relink(CWorldArchive& ar) override;
    // Asks for the memory that saving the unit reads (world/core/prefetch.h), one level of
    // pointers deeper at each depth from 0 (the unit itself) to kSavePrefetchDepths - 1: a
    // walk over many units asks for unit i + k at depth kSavePrefetchDepths - k while it
    // saves unit i, so that each level has arrived when the next one is read.
    static constexpr int kSavePrefetchDepths = 3;
    void PrefetchForSave(int depth) const;
    // Asks for what Relink reads first: the unit and its AI record.
    void PrefetchForRelink() const;
    // The bytes from the unit's start that hold what every sub-step's act reads: the fields up to
    // the AI record's first lines, laid out together for walks that ask for them ahead.
    static constexpr std::size_t kActBytes = 448;

    // For a class's factory: no world, the defaults.
    Unit();
    // A unit of no kind at cell 0 on the world's map.
    explicit Unit(World& world);
    // A unit of no kind at the location.
    Unit(World& world, const CLocation& location, Player* owner = nullptr);
    // A unit of the kind the template names (Create), at the location.
    Unit(World& world, const CLocation& location, std::string_view templateName,
         Player* owner = nullptr);
    // Deletes what the unit holds: weapon, shield, bag, spellbook, and a scroll being read
    // with its spell. Nothing else in use is deleted: it belongs to its holder.
    ~Unit() override;

    int GetSize() const override { return size; }
    int GetMoveKind() const override { return moveKind; }
    bool IsUnit() const override { return true; }

    // Creation.
    // Clears the unit, makes its move state, AI record and bag, turns it to a random facing,
    // sets the defaults and, for a template name, Create.
    void InitFromTemplate(std::string_view templateName);
    // The defaults of a unit of no kind.
    void SetDefaults();
    // The kind whose name the template is (rows 26, 27 and 63 upward of the units table): its
    // values, weapon and shield, spells and skills. A name no such row has says so on the
    // console and keeps the defaults.
    void Create(std::string_view templateName);
    // The row's values in column order; a value of -1 keeps the field.
    void InitFromTableLine(const TableLine& row);

    // Equipment. The item's own rules put it on; returns what the unit gives back (a
    // displaced item, or the item when the unit can't take it).
    virtual std::unique_ptr<Item> PutOn(std::unique_ptr<Item> item);
    // As PutOn; what is given back goes into the bag.
    virtual void PutOnToBag(std::unique_ptr<Item> item);
    // The item's own rules take it off (undoing what putting it on changed); returns it, or
    // null when the unit does not wear or hold it.
    virtual std::unique_ptr<Item> TakeOff(Item* item);
    virtual void TakeOffAll() {}
    // Where the unit wears armour of a body part (1..12): null for a unit that wears none
    // there (only humanoids wear armour).
    virtual std::unique_ptr<Item>* WornSlot(int /*bodyPart*/) { return nullptr; }
    // The equipped weight grows by n; the load is the equipped weight and half the bag's
    // weight (32000 for a bag of 64000 or more). A change of load / capacity recalculates.
    void AddCarriedWeight(int n);
    // What AddCarriedWeight makes the load: the equipped weight and half the bag's weight.
    int CarriedLoad() const;
    // The bag, made empty when the unit has none.
    ItemList& Bag();

    // The damage the unit takes from a blow or a spell's damage record (null gives 0): the
    // physical range (maximum for a blessed attacker, minimum for a cursed one) when the blow
    // hits, less armour and protection; the second range less water resistance; the magic range
    // less the element's resistance, when the blow passed the defence or has no physical range.
    // Hit points stay as they are (the caller takes the damage off). An attacker with a kind
    // becomes the last attacker (forgotten when it has no owner), and the AI hears of the blow.
    virtual int TakeDamage(const DamageRecord* record, Unit* attacker);

    // The killer's share of a kill: a plain unit gains nothing from either.
    virtual void OnKill(Unit& /*victim*/) {}
    virtual void AwardSpellExperience(Unit& /*victim*/, int /*spell*/) {}
    virtual void AwardDamage(Unit* /*target*/, int /*damage*/, int /*spell*/) {}
    virtual void AwardCast(Unit* /*target*/, int /*spell*/) {}
    // Experience; a dead victim adds a kill to the unit and to its owner's kills of non-human
    // units.
    virtual void AddExperience(int amount, Unit* victim, int skill);

    // Statistic i (0 body, 1 reaction, 2 mind, 3 spirit) changes by delta, at most 100; a
    // lasting change (equipment, a running effect) also goes into the modifier record, which
    // taking it off subtracts again.
    virtual void ChangeStatistic(int i, int delta, bool lasting);
    // The statistic's field (i as above).
    short& Statistic(int i);

    // Records and state.
    // The mana reserve: maximum mana x the owner's reserve percentage / 100 (the maximum
    // without an owner).
    virtual void Recalc();
    // The unit's worth.
    virtual int UpdateValue() { return value; }
    // Adds the modifier record to the unit's values and records.
    void ApplyModifiers();
    // The unit's values and records from the record.
    void SetBaseFromRecord(const ModifierRecord& record);
    // An empty spellbook when the unit has none (a mana caster when it has mana).
    void AddSpellbook();
    // Resistances and protections of the modifier record to 100, then Recalc.
    void ResetResistances();
    // Sub-steps since the current visible action's end.
    int TicksSinceStamp() const;
    // Sub-steps a fallen unit lies before it dies: its row's death delay (0 without one).
    virtual int GetDeathDelay() const;
    // Up again after a fall: centred on its cell, decay stage and phase 0, ready, the defence
    // halved at the fall doubled, recalculated, at least 1 hit point, idle where it stands.
    void Revive();
    // Effects (their rules are the effects').
    // Once per sub-step: each effect ticks (Effect::Tick), and those that run out are deleted.
    void TickEffects();
    // At death: every timed or continuous effect, its caster forgotten, ends now and is
    // deleted; other effects stay.
    void EndTimedEffects();
    // While an effect of spell n is on the unit.
    bool HasEffectKind(int n) const;
    // The first effect made by spell n, or null.
    Effect* FindEffectBySpell(int n) const;
    bool IsDead() const { return hitPoints < 0; }
    bool IsManaCaster() const { return (flags & kUnitManaCaster) != 0; }

    // Reading a scroll: a scroll (an item of kind 4) taken out of the bag is held by the unit,
    // with the spell made for it, until the cast ends; both become the item and spell in
    // use. Any other item, or a scroll while another is being read, is given back (and the
    // spell made for it deleted).
    std::unique_ptr<Item> UseScroll(std::unique_ptr<Item> scroll, std::unique_ptr<Spell> spell);
    // The end of a cast from an item: the item and spell in use are cleared, and a scroll
    // being read is deleted with its spell.
    void EndItemUse();
    // The scroll being read, or null.
    Item* ScrollInUse() const { return m_scroll.get(); }

    // Actions and combat (unitactions.cpp).
    // Once per sub-step: the effects tick; a fallen unit lies, dies and is handled; otherwise
    // the AI picks the action (a unit without a kind keeps the one it was given) and it is
    // carried out: a move report, picking up a sack, the attack and cast sequence, or the use
    // of a building.
    void Act() override;
    // Starts a blow at the target (a unit with an owner, or a building): ends the unit's
    // invisibility and tells the clients. Returns the sub-steps a missile flies (0 at range 1,
    // and when nothing starts).
    int StartAttack(Token* target);
    // The blow lands: HitUnit on a unit, HitBuilding on a building; any other token says so on
    // the console.
    void Attack(Token* target);
    // A blow at a unit within reach: its damage, the held weapon's spell, the damage message
    // and the damage award.
    void HitUnit(Unit* target);
    // A blow at a building within reach: the building's own damage, and its message.
    void HitBuilding(Building* building);

    // Upkeep and map presence (unitupkeep.cpp).
    // Once per round: regeneration of hit points (every fourth round) and mana, three times as
    // fast after 80 idle sub-steps; a fallen unit bleeds a hit point every fourth round.
    void Tick() override;
    // Hit points += n, at most the maximum; a fallen unit lifted above 0 is revived.
    void Heal(int n);
    // Puts the unit at cell (x, y) or, for a spread n, near it: n x n / 2 + 2 random cells of
    // the n x n square round it, then the square column by column. True when placed.
    bool PlaceNear(int x, int y, int n);
    // For a unit that left the map: PlaceNear, then the unit lives on the map again and every
    // player hears of it. False, said on the console, when there is no free place. A unit that
    // did not leave the map (one standing on it, or dead) is left as it is: false.
    bool EnterMap(int x, int y, int n);
    // As EnterMap at the unit's own cell (spread 0, then 3).
    bool ReturnToMap();
    // Off the map: its cells freed, flag kUnitOffMap, out of the live units; told to all.
    void LeaveMap();
    // The items (the list is taken; may be null) and the money go into a sack where the unit
    // stands, and the players hear of it. What no sack can take stays in the list.
    void DropItems(std::unique_ptr<ItemList>& items, int money);
    // The sack's money to the owner, its items into the bag; the sack is deleted.
    void PickUpSack(std::unique_ptr<Sack> sack);
    // A scroll being read whose spell is in use goes back into the bag, its spell deleted,
    // unless a cast from it is under way. Nothing else in use is moved or deleted.
    void CheckCastItem();
    // A cast with no spell in use (after a load: a scroll's spell is never saved) ends: a
    // scroll still held goes back into the bag, and the unit is idle and ready.
    void EndCastWithoutSpell();
    // Ends a cast: CheckCastItem; a scroll still held is used up by a cast under way, else
    // it goes back into the bag; the unit is idle and ready.
    void CancelCast();

    // Death and decay (unitdeath.cpp).
    // The unit dies: off the map, its equipment into the bag, the bag and money dropped, its
    // timed effects ended, a hero's death counted; then the first decay.
    void HandleDeath();
    // Once per round for a corpse: hit points fall every second round and the decay stage
    // follows them; below -600 the corpse is finished and its id given back.
    void Decay();
    // A finished corpse: nothing refers to it by id any more and the world may delete it.
    bool IsFinished() const { return hitPoints < kFinishedHitPoints; }
    // The kind's random loot into the bag (each of two chances of the row).
    virtual void RollLoot();
    // Hit points of a finished corpse.
    static constexpr short kFinishedHitPoints = -10000;

    // The group that owns the unit, null when none (kept by the group).
    UnitGroup* Group() const { return group; }

    // The kind's row of the units table, or null.
    const TableLine* staticRow = nullptr;
    // What a sub-step reads of every unit lies here together, after the token's own fields:
    // a walk over thousands of units then reads few cache lines of each.
    // The unit that last damaged this one.
    Ref<Unit> lastAttacker;
    // The spell of the last effect that hit the unit and blamed its caster.
    BYTE lastHitSpell = 0;
    BYTE size = 1;
    BYTE moveKind = 1; // 1 walks and pays terrain cost, 2 walks without it, 3 flies
    BYTE level = 1;
    BYTE flags = 0;
    // Sub-steps left in the current phase, or in the fall before death.
    signed char countdown = 0;
    // 1 when the unit may start a new action.
    BYTE ready = 1;
    // 0 alive, 1 fallen, 2..5 corpse stages.
    BYTE decayStage = 0;
    int orderCode = kOrderNew;
    int actionCode = kActionIdle;
    int actionPhase = kPhaseIdle;
    short hitPoints = 30;
    // Bit n while an effect made by spell n is on the unit.
    DWORD activeEffectKinds = 0;

private:
    friend class UnitGroup;
    UnitGroup* group = nullptr;

public:
    UnitMoveState moveState;
    // Inside the unit (one block with it); reads as a pointer.
    UnitAiRecord ai;

    // The spell of the unit's own spellbook that the last cast order chose.
    Ref<Spell> selectedSpell;
    // What the attack or cast aims at: a unit, or a building for an attack.
    Ref<Token> target;
    // The target when it is a unit, else null.
    Unit* TargetUnit() const;
    BYTE targetX = 0;
    BYTE targetY = 0;
    // The spell being cast, and the item it comes from (the weapon in hand or a scroll).
    // Both belong to their holders: the spellbook, the weapon, or the unit for a scroll.
    Ref<Spell> spellInUse;
    Ref<Item> itemInUse;
    // What the unit holds in its hands.
    std::unique_ptr<Item> weapon;
    std::unique_ptr<Item> shield;
    // The unit's bag. Rules reach it through Bag(): a unit may have none (a load, a drop).
    std::unique_ptr<ItemList> bag;
    // The text the unit was made from; its name for the clients.
    std::string templateName;

    short body = 30;
    short reaction = 30;
    short mind = 20;
    short spirit = 20;
    short speed = 10;
    short equippedWeight = 0;
    short load = 0;
    short capacity = 300;
    short maxHitPoints = 30;
    short hitPointPeriod = 100;
    short mana = 0;
    short maxMana = 0;
    short manaPeriod = 50;
    // The AI casts only while mana is above it.
    short manaReserve = 0;
    // Hundredths carried between regeneration steps.
    BYTE hitPointRemainder = 0;
    BYTE manaRemainder = 0;
    // In 256ths of a cell; the high byte is the scan range in cells.
    short vision = 5 * 256;
    // How far the unit's line of sight reaches over flat ground, in cells.
    BYTE ScanRange() const { return static_cast<BYTE>(vision >> 8); }

    DamageRecord damage;
    DefenceRecord defence;
    // What equipment and effects add to the unit.
    ModifierRecord modifiers;
    // The unit's own values before modifiers.
    DamageRecord baseDamage;

    // The largest combat range in cells at which the unit hits.
    BYTE reach = 1;
    int experience = 0;
    // Sub-steps of an attack's phases.
    BYTE preparationTime = 8;
    BYTE recoveryTime = 4;
    // The sub-step at which the current visible action ends.
    DWORD actionEndStamp = 0;
    std::unique_ptr<Spellbook> spellbook;
    int killCount = 0;
    // The NPC catalogue index + 1 of an NPC hired at a tavern, else 0.
    BYTE npcIndex = 0;
    // Unit update flags of the fields changed since the last update was sent.
    DWORD pendingUpdates = 0;

    // Movement and paths.
    // The move kind, and the blocking mask that goes with it.
    void SetMoveKind(BYTE kind) {
        moveKind = kind;
        moveState.SetMaskForKind(kind);
    }
    // The long route, and the next stretch that movement follows cell by cell.
    CellPath staticPath;
    CellPath dynamicPath;

private:
    // Action codes 3, 13 and 14 by phase: start (0), prepare (5), recover (7).
    void RunAttackSequence();
    // Action code 15: the shop, the mission exit, a door, a potion well.
    void UseBuilding();
    // After a placement: in the live units again, on the map, told to all.
    void BackOnMap();

    // A scroll being read and its spell.
    std::unique_ptr<Item> m_scroll;
    std::unique_ptr<Spell> m_scrollSpell;
};
