#include "world/objects/item.h"

#include <limits>
#include <string>

#include "host/staticdata/staticdata.h"
#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/world.h"

const CRuntimeClass Item::Class = RuntimeClassOf<Item, Token>("Item");
const CRuntimeClass Shield::Class = RuntimeClassOf<Shield, Item>("Shield");
const CRuntimeClass Weapon::Class = RuntimeClassOf<Weapon, Item>("Weapon");

namespace {

constexpr int kMaterials = 16;

// v + 0.5 truncated, or v truncated, held to the type's range (table values are outside
// input).
template <class T>
T Whole(double v, bool round) {
    constexpr double lo = std::numeric_limits<T>::min();
    constexpr double hi = std::numeric_limits<T>::max();
    const double w = round ? v + 0.5 : v;
    if (!(w > lo))
        return std::numeric_limits<T>::min();
    return w >= hi ? std::numeric_limits<T>::max() : static_cast<T>(w);
}

} // namespace

Item::Item(World& world, int shapeRow, int materialRow, int row)
    : Token(world), shape(static_cast<BYTE>(shapeRow)), material(static_cast<BYTE>(materialRow)) {
    kind = static_cast<BYTE>(row);
}

std::unique_ptr<Item> Item::PutOn(Unit& /*unit*/, std::unique_ptr<Item> self) {
    return self;
}

bool Item::FindEquipment(std::string_view text, const StaticTable<ItemLine>& table, bool shield) {
    const CStaticData& tables = GetWorld().Tables();
    std::string name, effects, afterShape, afterMaterial;
    SplitBraceSuffix(text, name, effects);
    const int shapeRow = tables.FindRowsByName(name, &afterShape);
    const int materialRow = tables.FindRowsByName2(afterShape, &afterMaterial);
    std::string base(TrimBlanks(afterMaterial));
    if (const size_t word = base.find(" Shield"); shield && word != std::string::npos && word > 0)
        base = std::string(TrimBlanks(base.substr(0, word)));
    const int row = table.FindByName(tables.MaterialPrefix(materialRow, base));
    if (row == 0)
        return false;
    shape = static_cast<BYTE>(shapeRow);
    material = static_cast<BYTE>(materialRow);
    kind = static_cast<BYTE>(row);
    return true;
}

double Item::Factor(int column) const {
    const CStaticData& tables = GetWorld().Tables();
    const MaterialLine* s = tables.shapes.At(shape);
    const MaterialLine* m = tables.materials.At(material);
    return s && m ? s->Factor(column) * m->Factor(column) : 0.0;
}

int Item::Column(int column) const {
    return staticRow ? staticRow->Value(column) : 0;
}

Shield::Shield(World& world) : Item(world) {
    itemKind = kItemArmour;
}

Shield::Shield(World& world, std::string_view text) : Item(world) {
    if (FindEquipment(text, world.Tables().shields, true) && material < kMaterials) {
        SetUp();
        return;
    }
    world.Console().Post("Invalid shield <" + std::string(text) + "> created - discarded.");
}

Shield::Shield(World& world, int shapeRow, int materialRow, int row)
    : Item(world, shapeRow, materialRow, row) {
    SetUp();
}

void Shield::SetUp() {
    staticRow = GetWorld().Tables().shields.At(kind);
    itemKind = kItemArmour;
    defence.absorption =
        Whole<short>(Column(ItemColumn::Absorption) * Factor(MaterialColumn::Absorption), false);
    defence.defence =
        Whole<short>(Column(ItemColumn::Defence) * Factor(MaterialColumn::Defence), true);
    magicCapacity = Whole<WORD>(Factor(MaterialColumn::Capacity), false);
    weight = Whole<short>(Column(ItemColumn::Weight) * Factor(MaterialColumn::Weight), true);
    typeId = MakeItemTypeId(material, kItemClassShield, shape, kind);
}

std::unique_ptr<Item> Shield::PutOn(Unit& unit, std::unique_ptr<Item> self) {
    std::unique_ptr<Item> displaced = std::move(unit.shield);
    unit.shield = std::move(self);
    return displaced;
}

Weapon::Weapon(World& world) : Item(world) {
    itemKind = kItemWeapon;
}

Weapon::Weapon(World& world, std::string_view text) : Item(world) {
    if (FindEquipment(text, world.Tables().weapons, false)) {
        SetUp();
        return;
    }
    world.Console().Post("Invalid weapon " + std::string(text) + " - no such ID");
}

Weapon::Weapon(World& world, int shapeRow, int materialRow, int row)
    : Item(world, shapeRow, materialRow, row) {
    SetUp();
}

void Weapon::SetUp() {
    const StaticTable<ItemLine>& weapons = GetWorld().Tables().weapons;
    if (material >= kMaterials || kind >= weapons.Count()) {
        GetWorld().Console().Post("Invalid weapon " + std::to_string(material) + " " +
                                  std::to_string(kind) + " - no such ID");
        return;
    }
    staticRow = &weapons[kind];
    itemKind = kItemWeapon;
    const double damageFactor = Factor(MaterialColumn::Damage);
    damage.physicalMin = Whole<BYTE>(Column(ItemColumn::DamageMin) * damageFactor, true);
    damage.physicalSpan =
        Whole<BYTE>(Column(ItemColumn::DamageMax) * damageFactor - damage.physicalMin, true);
    damage.attack = Whole<short>(Column(ItemColumn::Attack) * Factor(MaterialColumn::Attack), true);
    defence.defence =
        Whole<short>(Column(ItemColumn::Defence) * Factor(MaterialColumn::Defence), true);
    magicCapacity = Whole<WORD>(Factor(MaterialColumn::Capacity), false);
    weight = Whole<short>(Column(ItemColumn::Weight) * Factor(MaterialColumn::Weight), true);
    const int reach = Column(ItemColumn::Reach);
    reachBonus = reach == -1 ? 1 : static_cast<BYTE>(reach);
    typeId = MakeItemTypeId(material, kItemClassWeapon, shape, kind);
}

std::unique_ptr<Item> Weapon::PutOn(Unit& unit, std::unique_ptr<Item> self) {
    std::unique_ptr<Item> displaced = std::move(unit.weapon);
    unit.weapon = std::move(self);
    return displaced;
}
