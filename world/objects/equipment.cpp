/*
 * Builds armour, shields and weapons from table rows and moves them on and off a unit. A text is
 * resolved to shape, material and row, or these are given directly; SetUp then derives the values,
 * type id and price and adds any effects. PutOn receives ownership of the piece, clears the place
 * it needs, stores the piece in the unit and adds its values to the unit's records; TakeOff undoes
 * that and hands ownership back. Both sides must stay mirror images, or a unit would gain or lose
 * values with each change of equipment.
 */
#include "world/objects/equipment.h"

#include <string>

#include "world/core/saturate.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Armor::Class = RuntimeClassOf<Armor, Item>("Armor");
const CRuntimeClass Shield::Class = RuntimeClassOf<Shield, Item>("Shield");
const CRuntimeClass Weapon::Class = RuntimeClassOf<Weapon, Item>("Weapon");

namespace {

// Material rows run from 0 to 15; TakeName and Weapon::SetUp refuse higher ones.
constexpr int kMaterials = 16;
// Weapon classes from 10 are the mages' (11 fire .. 15 astral); only fire and water staves
// deal magic damage of their own.
constexpr int kFirstMagicClass = Weapon::kFirstMagicWeaponClass;
constexpr int kFireClass = 11;
constexpr int kWaterClass = 12;

// Unit update flags of what armour and shields change (defence, absorption), and weapons
// (attack, damage, defence).
constexpr DWORD kArmourUpdates = 0x0C00;
constexpr DWORD kWeaponUpdates = 0x0700;
// A humanoid's attack times without a weapon.
constexpr BYTE kBarePreparation = 8;
constexpr BYTE kBareRecovery = 4;

// The next effect is looked up from e after the call, so Apply must leave e in the item's list.
// The same holds for Remove below.
void ApplyEffects(const Item& item, Unit& unit) {
    for (Effect* e = item.effects.Head(); e; e = item.effects.NextAfter(e))
        e->Apply(unit);
}

void RemoveEffects(const Item& item, Unit& unit) {
    for (Effect* e = item.effects.Head(); e; e = item.effects.NextAfter(e))
        e->Remove(unit);
}

// Accepts null, so the result of a TakeOff can be passed straight in.
void IntoBag(Unit& unit, std::unique_ptr<Item> item) {
    if (!item)
        return;
    unit.Bag().Add(std::move(item));
}

// A piece that guards: both defence records of the unit and its equipped weight take it
// (sign 1) or give it back (sign -1); its effects act or end.
void Guard(const Item& item, const DefenceRecord& defence, Unit& unit, int sign) {
    // The unit's own record and its modifier record are both changed directly, because no Recalc
    // follows here. Weapons work differently: they change the modifiers and then call Recalc.
    if (sign > 0) {
        unit.defence.Add(defence);
        unit.modifiers.defence.Add(defence);
        unit.AddCarriedWeight(item.weight);
        unit.pendingUpdates |= kArmourUpdates;
        ApplyEffects(item, unit);
    } else {
        unit.AddCarriedWeight(-item.weight);
        unit.defence.Subtract(defence);
        unit.modifiers.defence.Subtract(defence);
        unit.pendingUpdates |= kArmourUpdates;
        RemoveEffects(item, unit);
    }
}

// Adds (sign 1) or takes back (sign -1) a magic damage range; the element is the one given
// last, and none once the range is empty.
void AddMagicRange(DamageRecord& d, int minimum, int span, int element, int sign) {
    // The sign is applied in 64 bits and the sum is clamped to the field.
    AddSaturated(d.magicMin, static_cast<std::int64_t>(sign) * minimum);
    AddSaturated(d.magicSpan, static_cast<std::int64_t>(sign) * span);
    // A range of 0 and 0 leaves the current element alone, so a weapon without magic damage does
    // not wipe one set earlier. When taking back, the element is cleared only once both minimum
    // and span have reached 0.
    if (sign > 0 && (minimum != 0 || span != 0))
        d.magicElement = static_cast<BYTE>(element);
    else if (sign < 0 && d.magicMin == 0 && d.magicSpan == 0)
        d.magicElement = kElementNone;
}

// The values of a piece that guards, from its row scaled by the factors.
void ScaleGuard(Item& piece, DefenceRecord& defence) {
    // Capacity comes from the factor alone; the other values are a row column times its factor.
    // The piece's row, shape and material must therefore be set before this is called.
    piece.itemKind = kItemArmour;
    defence.absorption = WholeOf<short>(piece.Column(ItemColumn::Absorption) *
                                        piece.Factor(MaterialColumn::Absorption));
    defence.defence = WholeOf<short>(
        piece.Column(ItemColumn::Defence) * piece.Factor(MaterialColumn::Defence), true);
    piece.magicCapacity = WholeOf<WORD>(piece.Factor(MaterialColumn::Capacity));
    piece.weight = WholeOf<short>(
        piece.Column(ItemColumn::Weight) * piece.Factor(MaterialColumn::Weight), true);
}

} // namespace

// Sums the worth of the effects and converts the total to a price once, then adds the row's price
// times its factor. With castsByPrice, cast effects skip the worth sum and add their own price
// directly; otherwise they count by worth like the rest. The sums are 64-bit so that many large
// effects cannot wrap an int.
int Item::UpdateEquipmentPrice(bool castsByPrice) {
    std::int64_t worth = 0;
    std::int64_t casts = 0;
    for (Effect* e = effects.Head(); e; e = effects.NextAfter(e)) {
        if (castsByPrice && e->modifier == kModCastSpell)
            casts += e->UpdatePrice();
        else
            worth += e->MagicWorth();
    }
    const std::int64_t listed =
        WholeOf<std::int64_t>(Column(ItemColumn::Price) * Factor(MaterialColumn::Price), true);
    return SetPrice(listed + PriceOfWorth(worth) + casts);
}

EquipmentName FindEquipmentName(const CStaticData& tables, std::string_view text,
                                const StaticTable<ItemLine>& table, bool shield) {
    EquipmentName found;
    std::string name, afterShape, afterMaterial;
    // The braces come off first, so words inside the effect text cannot be taken for part of the
    // name. Shape is then matched before material, each search passing on what it left over.
    SplitBraceSuffix(text, name, found.effects);
    found.shape = tables.FindRowsByName(name, &afterShape);
    found.material = tables.FindRowsByName2(afterShape, &afterMaterial);
    found.base = std::string(TrimBlanks(afterMaterial));
    std::string base = found.base;
    // Shield rows are looked up without the word: a remaining "Round Shield" is searched as
    // "Round", while found.base keeps the full words. A base of just "Shield" has no blank before
    // it and stays whole.
    if (const size_t word = base.find(" Shield"); shield && word != std::string::npos && word > 0)
        base = std::string(TrimBlanks(base.substr(0, word)));
    // The material can put a prefix on the name, so the same base may lead to different rows for
    // different materials.
    found.row = table.FindByName(tables.MaterialPrefix(found.material, base));
    return found;
}

// A piece named by the text: its shape, material and row; false when the name found none.
static bool TakeName(Item& item, const EquipmentName& n) {
    // Row 0 means no match. The test comes before the assignments, so a refused name leaves the
    // item's fields untouched, and it keeps the material within range before it is narrowed to a
    // byte.
    if (n.row == 0 || n.material >= kMaterials)
        return false;
    item.shape = static_cast<BYTE>(n.shape);
    item.material = static_cast<BYTE>(n.material);
    item.kind = static_cast<BYTE>(n.row);
    return true;
}

// --- Armor

Armor::Armor(World& world) : Item(world) {
    itemKind = kItemArmour;
}

Armor::Armor(World& world, std::string_view text) : Item(world) {
    const EquipmentName n = FindEquipmentName(world.Tables(), text, world.Tables().armors, false);
    if (TakeName(*this, n)) {
        SetUp(n.effects);
        return;
    }
    world.Console().Post("Invalid armor '" + std::string(text) + "' created - discarded.");
}

Armor::Armor(World& world, int shapeRow, int materialRow, int row)
    : Item(world, shapeRow, materialRow, row) {
    // A generated piece starts without effects, so the text is empty.
    SetUp({});
}

void Armor::SetUp(const std::string& effectText) {
    // The row must be in place before the first Column call below.
    staticRow = GetWorld().Tables().armors.At(kind);
    const int part = Column(ItemColumn::BodyPart);
    // A part outside 0..12 stops here, leaving the piece without values, type id or price. Part 0
    // passes, but PutOn refuses to wear it.
    if (part < 0 || part >= kBodyParts) {
        GetWorld().Console().Post("Invalid armor part " + std::to_string(part) +
                                  " created - discarded.");
        return;
    }
    bodyPart = static_cast<BYTE>(part);
    ScaleGuard(*this, defence);
    // The type id contains the body part, so it can be made only after bodyPart is set.
    typeId = MakeItemTypeId(material, bodyPart, shape, kind);
    // SetUp runs inside the constructor, where a virtual call reaches this class's own version.
    UpdatePrice();
    if (!effectText.empty())
        AddEffectsFromText(effectText);
}

// self owns this very object. Getting the same piece back means it was refused; otherwise the
// result is the displaced piece, or null if the slot was empty.
std::unique_ptr<Item> Armor::PutOn(Unit& unit, std::unique_ptr<Item> self) {
    if (bodyPart == 0) {
        unit.GetWorld().Console().Post("Illegal armor");
        return self;
    }
    // Units that are not humanoid have no slot for armour and get the piece back unchanged.
    std::unique_ptr<Item>* slot = unit.IsHumanoid() ? unit.WornSlot(bodyPart) : nullptr;
    if (!slot)
        return self;
    std::unique_ptr<Item> displaced;
    if (*slot) {
        // The old piece comes off first, so its values leave the unit's records before the new
        // ones are added.
        displaced = unit.TakeOff(slot->get());
        if (*slot) // what is worn there does not come off
            return self;
    }
    *slot = std::move(self);
    // self is empty by now, but the slot owns the object, so using this is still valid.
    Guard(*this, defence, unit, 1);
    return displaced;
}

std::unique_ptr<Item> Armor::TakeOff(Unit& unit) {
    std::unique_ptr<Item>* slot = unit.IsHumanoid() ? unit.WornSlot(bodyPart) : nullptr;
    // A piece that is not the one in the slot must not take its values back, since the unit never
    // received them from it.
    if (!slot || slot->get() != this)
        return nullptr;
    // Must run before the slot is moved out: once the pointer is handed over, the caller decides
    // how long this object lives.
    Guard(*this, defence, unit, -1);
    return std::move(*slot);
}

std::unique_ptr<Item> Armor::Clone() const {
    return std::make_unique<Armor>(*this);
}

int Armor::UpdatePrice() {
    return UpdateEquipmentPrice(false);
}

// --- Shield

Shield::Shield(World& world) : Item(world) {
    itemKind = kItemArmour;
}

Shield::Shield(World& world, std::string_view text) : Item(world) {
    const EquipmentName n = FindEquipmentName(world.Tables(), text, world.Tables().shields, true);
    if (TakeName(*this, n)) {
        SetUp(n.effects);
        return;
    }
    world.Console().Post("Invalid shield <" + std::string(text) + "> created - discarded.");
}

Shield::Shield(World& world, int shapeRow, int materialRow, int row)
    : Item(world, shapeRow, materialRow, row) {
    SetUp({});
}

void Shield::SetUp(const std::string& effectText) {
    // Unlike armour, a shield has no body part to check; in the type id the shield class stands
    // where armour has its part.
    staticRow = GetWorld().Tables().shields.At(kind);
    ScaleGuard(*this, defence);
    typeId = MakeItemTypeId(material, kItemClassShield, shape, kind);
    UpdatePrice();
    if (!effectText.empty())
        AddEffectsFromText(effectText);
}

std::unique_ptr<Item> Shield::PutOn(Unit& unit, std::unique_ptr<Item> self) {
    // Kind is the table row, and a shield that was never set up from one has 0.
    if (kind == 0) {
        unit.GetWorld().Console().Post("Invalid shield");
        return self;
    }
    std::unique_ptr<Item> displaced;
    if (unit.shield) {
        displaced = unit.TakeOff(unit.shield.get());
        if (unit.shield)
            return self;
    }
    // The hand holds an Item, hence the cast; an empty hand or another type of item gives null.
    // The weapon goes to the bag because the return value is already needed for the displaced
    // shield.
    if (const auto* held = dynamic_cast<const Weapon*>(unit.weapon.get());
        held && held->IsTwoHanded())
        IntoBag(unit, unit.TakeOff(unit.weapon.get()));
    unit.shield = std::move(self);
    Guard(*this, defence, unit, 1);
    return displaced;
}

std::unique_ptr<Item> Shield::TakeOff(Unit& unit) {
    if (unit.shield.get() != this)
        return nullptr;
    // The values are taken back while the unit still owns the shield, as with armour.
    Guard(*this, defence, unit, -1);
    return std::move(unit.shield);
}

std::unique_ptr<Item> Shield::Clone() const {
    return std::make_unique<Shield>(*this);
}

int Shield::UpdatePrice() {
    return UpdateEquipmentPrice(false);
}

// --- Weapon

Weapon::Weapon(World& world) : Item(world) {
    itemKind = kItemWeapon;
}

Weapon::Weapon(World& world, std::string_view text) : Item(world) {
    const EquipmentName n = FindEquipmentName(world.Tables(), text, world.Tables().weapons, false);
    // Only the row is tested here; the material limit is left to SetUp, which reports it with a
    // message of its own.
    if (n.row != 0) {
        shape = static_cast<BYTE>(n.shape);
        material = static_cast<BYTE>(n.material);
        kind = static_cast<BYTE>(n.row);
        SetUp(n.effects);
        return;
    }
    world.Console().Post("Invalid weapon " + std::string(text) + " - no such ID");
}

Weapon::Weapon(World& world, int shapeRow, int materialRow, int row)
    : Item(world, shapeRow, materialRow, row) {
    SetUp({});
}

// Written by hand because a unique_ptr cannot be copied. The spell is built afresh from its id, so
// no other state of it carries over, and attackGiven stays 0 because no unit holds the copy. A new
// member must be added here too, or copies and clones will lose it.
Weapon::Weapon(const Weapon& other)
    : Item(other), reachBonus(other.reachBonus), damage(other.damage), defence(other.defence) {
    if (other.spell && other.spell->spellId != 0)
        spell = std::make_unique<Spell>(GetWorld(), other.spell->spellId);
}

void Weapon::SetUp(const std::string& effectText) {
    const StaticTable<ItemLine>& weapons = GetWorld().Tables().weapons;
    // Checked before the table is indexed by kind. A refused weapon keeps no row and gets none of
    // the values below.
    if (material >= kMaterials || kind >= weapons.Count()) {
        GetWorld().Console().Post("Invalid weapon " + std::to_string(material) + " " +
                                  std::to_string(kind) + " - no such ID");
        return;
    }
    staticRow = &weapons[kind];
    itemKind = kItemWeapon;
    const double damageFactor = Factor(MaterialColumn::Damage);
    damage.physicalMin = WholeOf<BYTE>(Column(ItemColumn::DamageMin) * damageFactor, true);
    // Damage is stored as minimum and span. A row of 3 to 8 with factor 2 gives minimum 6 and span
    // 16 - 6 = 10. Subtracting the minimum already made whole lets the span absorb its rounding,
    // so the two still add up to the scaled maximum.
    damage.physicalSpan =
        WholeOf<BYTE>(Column(ItemColumn::DamageMax) * damageFactor - damage.physicalMin, true);
    damage.attack =
        WholeOf<short>(Column(ItemColumn::Attack) * Factor(MaterialColumn::Attack), true);
    defence.defence =
        WholeOf<short>(Column(ItemColumn::Defence) * Factor(MaterialColumn::Defence), true);
    magicCapacity = WholeOf<WORD>(Factor(MaterialColumn::Capacity));
    weight = WholeOf<short>(Column(ItemColumn::Weight) * Factor(MaterialColumn::Weight), true);
    const int reach = Column(ItemColumn::Reach);
    // A column of -1 becomes 1, which changes nothing because the unit gets reachBonus - 1; a
    // reach of 3 adds 2.
    reachBonus = reach == -1 ? 1 : static_cast<BYTE>(reach);
    typeId = MakeItemTypeId(material, kItemClassWeapon, shape, kind);
    UpdatePrice();
    if (!effectText.empty())
        AddEffectsFromText(effectText);
}

std::unique_ptr<Item> Weapon::PutOn(Unit& unit, std::unique_ptr<Item> self) {
    World& world = unit.GetWorld();
    if (const Effect* cast = FindCastSpellEffect()) {
        const int id = cast->SpellId();
        // Id 0 and ids beyond the table give no spell, so a cast effect alone does not guarantee
        // that spell is set.
        spell = id > 0 && id < world.Tables().spells.Count() ? std::make_unique<Spell>(world, id)
                                                             : nullptr;
    }
    std::unique_ptr<Item> displaced;
    if (unit.weapon) {
        displaced = unit.TakeOff(unit.weapon.get());
        if (unit.weapon)
            return self;
    }
    // The counterpart of the rule in Shield::PutOn: whichever of the two is put on last sends the
    // other to the bag.
    if (IsTwoHanded() && unit.shield)
        IntoBag(unit, unit.TakeOff(unit.shield.get()));
    unit.weapon = std::move(self);

    // What the weapon adds by its class. A mage's weapon gives the unit's first skill as
    // attack, added and remembered, so that taking it off takes back what it gave whatever
    // the skill is by then.
    ModifierRecord& m = unit.modifiers;
    const int weaponClass = WeaponClass();
    if (weaponClass < kFirstMagicClass) {
        AddSaturated(m.damage.physicalMin, damage.physicalMin);
        AddSaturated(m.damage.physicalSpan, damage.physicalSpan);
        AddSaturated(m.defence.defence, defence.defence);
        AddMagicRange(m.damage, damage.magicMin, damage.magicSpan, damage.magicElement, 1);
        AddSaturated(m.damage.attack, damage.attack);
        // Below 10 the weapon class doubles as the unit's physical damage kind; mages' weapons set
        // it to 0 instead.
        unit.damage.physicalKind = static_cast<BYTE>(weaponClass);
    } else {
        // A fire or water staff's physical range is given as magic damage instead, with element 11
        // - 10 = 1 or 12 - 10 = 2. Other mages' classes add no damage range at all.
        if (weaponClass == kFireClass || weaponClass == kWaterClass)
            AddMagicRange(m.damage, damage.physicalMin, damage.physicalSpan,
                          weaponClass - kFirstMagicClass, 1);
        const short before = m.damage.attack;
        AddSaturated(m.damage.attack, unit.damage.skills[0]);
        // Measures what was really added after clamping. With attack at 32760 and a skill of 20,
        // the sum stops at 32767 and 7 is remembered; subtracting the full 20 later would leave
        // the unit short.
        attackGiven = static_cast<short>(m.damage.attack - before);
        unit.damage.physicalKind = 0;
    }
    // Called after the weapon's share is in the modifiers but before its effects are applied.
    unit.Recalc();
    if (unit.IsHumanoid()) {
        // A column of -1 leaves the unit's current time as it is; the recovery time follows the
        // same rule.
        if (const int t = Column(ItemColumn::PreparationTime); t != -1)
            unit.preparationTime = static_cast<BYTE>(t);
        if (const int t = Column(ItemColumn::RecoveryTime); t != -1)
            unit.recoveryTime = static_cast<BYTE>(t);
    }
    AddSaturated(unit.reach, reachBonus - 1);
    unit.AddCarriedWeight(weight);
    unit.pendingUpdates |= kWeaponUpdates;
    ApplyEffects(*this, unit);
    return displaced;
}

std::unique_ptr<Item> Weapon::TakeOff(Unit& unit) {
    if (unit.weapon.get() != this)
        return nullptr;
    // Effects go first here because PutOn applied them last.
    RemoveEffects(*this, unit);
    ModifierRecord& m = unit.modifiers;
    const int weaponClass = WeaponClass();
    if (weaponClass < kFirstMagicClass) {
        // Byte fields widen to int before the minus, so 6 becomes -6 and does not wrap to 250.
        AddSaturated(m.damage.physicalMin, -damage.physicalMin);
        AddSaturated(m.damage.physicalSpan, -damage.physicalSpan);
        AddSaturated(m.defence.defence, -defence.defence);
        AddMagicRange(m.damage, damage.magicMin, damage.magicSpan, damage.magicElement, -1);
        AddSaturated(m.damage.attack, -damage.attack);
    } else {
        if (weaponClass == kFireClass || weaponClass == kWaterClass)
            AddMagicRange(m.damage, damage.physicalMin, damage.physicalSpan,
                          weaponClass - kFirstMagicClass, -1);
        // Uses the remembered amount, since the holder's skill may have changed meanwhile. It is
        // then zeroed, so the weapon carries nothing over to its next holder.
        AddSaturated(m.damage.attack, -attackGiven);
        attackGiven = 0;
    }
    unit.damage.physicalKind = 0;
    unit.Recalc();
    AddSaturated(unit.reach, -(reachBonus - 1));
    // Only a humanoid took the weapon's times.
    if (unit.IsHumanoid()) {
        // The times return to the fixed bare-handed values, not to whatever the unit had before
        // the weapon.
        unit.preparationTime = kBarePreparation;
        unit.recoveryTime = kBareRecovery;
    }
    unit.AddCarriedWeight(-weight);
    unit.pendingUpdates |= kWeaponUpdates;
    // The spell exists for the time the weapon is held; PutOn builds it again from the cast
    // effect.
    spell.reset();
    return std::move(unit.weapon);
}

std::unique_ptr<Item> Weapon::Clone() const {
    return std::make_unique<Weapon>(*this);
}

// A cast is priced by its spell, the other magic by its worth.
int Weapon::UpdatePrice() {
    return UpdateEquipmentPrice(true);
}
