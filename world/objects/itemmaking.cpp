#include "world/objects/itemmaking.h"

#include <string>

#include "world/objects/equipment.h"
#include "world/objects/item.h"
#include "world/services/console.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// A material row fits in the code's four bits.
constexpr int kCodeMaterials = 16;

// A row of a table whose rows start at 1: inside it and filled by a line.
template <class Row>
bool IsNamedRow(const StaticTable<Row>& table, int row) {
    return row >= 1 && row < table.Count() && !table[row].name.empty();
}

bool IsFactorRow(const StaticTable<MaterialLine>& table, int row, int limit) {
    return row >= 0 && row < table.Count() && row < limit;
}

// The piece, or null when it came out as no item (an armour row of no body part).
std::unique_ptr<Item> Kept(std::unique_ptr<Item> item) {
    return item && item->typeId != 0 ? std::move(item) : nullptr;
}

} // namespace

std::unique_ptr<Item> MakeItem(World& world, int kind, int shape, int material, int row) {
    const CStaticData& tables = world.Tables();
    if (kind == kCodeMagicItem) {
        if (!IsNamedRow(tables.magicItems, row))
            return nullptr;
        return Kept(std::make_unique<Item>(world, kItemClassNamed, row));
    }
    if (kind < kCodeWeapon || kind > kCodeLastArmour ||
        !IsFactorRow(tables.shapes, shape, kCodeMaterials) ||
        !IsFactorRow(tables.materials, material, kCodeMaterials))
        return nullptr;
    if (kind == kCodeWeapon)
        return IsNamedRow(tables.weapons, row)
                   ? Kept(std::make_unique<Weapon>(world, shape, material, row))
                   : nullptr;
    if (kind == kCodeShield)
        return IsNamedRow(tables.shields, row)
                   ? Kept(std::make_unique<Shield>(world, shape, material, row))
                   : nullptr;
    return IsNamedRow(tables.armors, row)
               ? Kept(std::make_unique<Armor>(world, shape, material, row))
               : nullptr;
}

std::unique_ptr<Item> MakeItemFromCode(World& world, WORD code) {
    const int kind = ItemCodeKindOf(code);
    if (kind == kCodeMagicItem)
        return MakeItem(world, kind, 0, 0, code & 0xFF);
    return MakeItem(world, kind, code >> 5 & 0x7, code >> 12 & 0xF, code & 0x1F);
}

std::unique_ptr<Item> FindItem(World& world, std::string_view text) {
    const CStaticData& tables = world.Tables();
    const struct {
        const StaticTable<ItemLine>& table;
        int kind;
        bool shield;
    } equipment[] = {
        {tables.armors, kCodeFirstArmour, false},
        {tables.weapons, kCodeWeapon, false},
        {tables.shields, kCodeShield, true},
    };
    std::string base, effects;
    for (const auto& e : equipment) {
        const EquipmentName n = FindEquipmentName(tables, text, e.table, e.shield);
        base = n.base;
        effects = n.effects;
        if (n.row == 0)
            continue;
        std::unique_ptr<Item> item = MakeItem(world, e.kind, n.shape, n.material, n.row);
        if (!item)
            break; // a row of its table, but no item the tables can make
        if (!n.effects.empty())
            item->AddEffectsFromText(n.effects);
        return item;
    }
    // A plain item: the name without a material's prefix, the last row of it.
    if (const int row = tables.magicItems.FindByName(base); row != 0) {
        if (std::unique_ptr<Item> item = MakeItem(world, kCodeMagicItem, 0, 0, row)) {
            if (!effects.empty()) {
                item->effects.Clear();
                item->AddEffectsFromText(effects);
            }
            return item;
        }
    }
    world.Console().Post("Invalid item " + std::string(text));
    return nullptr;
}
