/*
 * Builds items from rows of the Magic Items table, prices them, copies and compares them, and uses
 * plain ones on a unit. Construction by row or by name goes through SetFromRow, which works out
 * the item's kind, packs its type id, parses the effect text and then has UpdatePrice store the
 * price. The price depends on both the kind and the effects, so code that changes either has to
 * call UpdatePrice afterwards. Copies duplicate the effect list, and IsSameAs compares those lists
 * in order.
 */
#include "world/objects/item.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "world/core/saturate.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Item::Class = RuntimeClassOf<Item, Token>("Item");

namespace {

constexpr int kShapes = 5;
constexpr int kMaterials = 16;

// substr cuts at the end of a short text, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

Item::Item(World& world, int itemClass, int row) : Token(world) {
    kind = static_cast<BYTE>(row);
    SetFromRow(itemClass);
}

// The scan starts at row 1 and the first match wins. An empty name matches nothing, so unnamed
// rows can't be picked by accident.
Item::Item(World& world, std::string_view name) : Token(world) {
    const StaticTable<MagicItemLine>& items = world.Tables().magicItems;
    for (int row = 1; row < items.Count(); ++row) {
        if (!name.empty() && items[row].name == name) {
            kind = static_cast<BYTE>(row);
            SetFromRow(kItemClassNamed);
            return;
        }
    }
    world.Console().Post("Invalind Item " + std::string(name) + " - no such ID");
}

// Sets only shape, material and row index. staticRow, typeId and itemKind stay at their defaults,
// so UpdatePrice and IsValidCombination have no row to work from until something fills them in.
Item::Item(World& world, int shapeRow, int materialRow, int row)
    : Token(world), shape(static_cast<BYTE>(shapeRow)), material(static_cast<BYTE>(materialRow)) {
    kind = static_cast<BYTE>(row);
}

Item::Item(const Item& other)
    : Token(other), staticRow(other.staticRow), typeId(other.typeId), count(other.count),
      itemKind(other.itemKind), shape(other.shape), material(other.material), spare(other.spare),
      magicCapacity(other.magicCapacity), weight(other.weight), shelfRefs(other.shelfRefs) {
    for (const Effect* e = other.effects.Head(); e; e = other.effects.NextAfter(e))
        effects.Add(std::make_unique<Effect>(*e));
}

// An index past the table leaves staticRow as it was. The name prefix must be tested before the
// price is worked out, because itemKind selects the formula.
void Item::SetFromRow(int itemClass) {
    const StaticTable<MagicItemLine>& items = GetWorld().Tables().magicItems;
    if (kind >= items.Count()) {
        GetWorld().Console().Post("Error - creating invalid Item");
        return;
    }
    const MagicItemLine& row = items[kind];
    staticRow = &row;
    if (StartsWith(row.name, "Potion"))
        itemKind = kItemPotion;
    else if (StartsWith(row.name, "Book"))
        itemKind = kItemBook;
    else if (StartsWith(row.name, "Scroll"))
        itemKind = kItemScroll;
    // Class 14, material 0, shape 0 and row 5 give (14 << 8) | 5 = 0x0E05.
    typeId = MakeItemTypeId(material, itemClass, shape, kind);
    if (!row.text.empty())
        AddEffectsFromText(row.text);
    UpdatePrice();
}

void Item::AddEffectsFromText(std::string_view text) {
    ParseEffectList(text, GetWorld(), effects);
    UpdatePrice();
}

// self is owned by this call, so returning null destroys the item; nothing may touch its members
// after that.
std::unique_ptr<Item> Item::PutOn(Unit& unit, std::unique_ptr<Item> self) {
    if (unit.hitPoints < 1)
        return self;
    OwnerList<Effect>::Iter it;
    for (Effect* e = it.First(effects); e; e = it.Next()) {
        // The comparison masks out the expired bit, so a permanent effect is turned into a
        // single-use one whether or not it is marked expired.
        if ((e->durationKind & ~kEffectExpired) == kEffectPermanent)
            e->durationKind = kEffectSingleUse;
        e->Attach(unit);
    }
    unit.UpdateValue();
    return nullptr; // used up
}

std::unique_ptr<Item> Item::TakeOff(Unit& unit) {
    unit.GetWorld().Console().Post("Unknown item takeoff");
    return nullptr;
}

std::unique_ptr<Item> Item::SplitOne() {
    // The guard keeps a count of 0 from wrapping to 65535. An item whose count reaches 0 is not
    // removed here; that is left to the caller.
    if (count > 0)
        --count;
    std::unique_ptr<Item> one = Clone();
    one->count = 1;
    return one;
}

std::unique_ptr<Item> Item::Clone() const {
    return std::make_unique<Item>(*this);
}

int Item::UpdatePrice() {
    const CStaticData& tables = GetWorld().Tables();
    const std::int64_t listed = Column(MagicItemColumn::Price);
    const auto spellColumn = [&tables](int spellId, int column) -> double {
        const SpellLine* row = tables.spells.At(spellId);
        return row ? row->Value(column) : 0;
    };
    if (itemKind == kItemScroll) {
        std::int64_t sum = 0;
        OwnerList<Effect>::Iter it;
        for (Effect* e = it.First(effects); e; e = it.Next()) {
            if (e->modifier != kModCastSpell)
                continue;
            // Power 0 gives growth 0, and power 6 gives log(1.2) / log(1.2) = 1. With a scroll
            // price of 1000 the cast is worth 1000 / 50 = 20 and 2 x 1000 / 50 = 40.
            const double growth = std::log(e->Power() / 30.0 + 1) / std::log(1.2);
            sum += WholeOf<int>(std::pow(2.0, growth) *
                                spellColumn(e->SpellId(), SpellColumn::ScrollPrice) / 50);
        }
        return SetPrice(sum != 0 ? sum : listed);
    }
    if (itemKind == kItemBook) {
        // Only the first effect sets a book's price; a book without effects, or with an unknown
        // spell, costs 0.
        const Effect* first = effects.Head();
        return SetPrice(first ? WholeOf<int>(spellColumn(first->SpellId(), SpellColumn::BookPrice))
                              : 0);
    }
    return SetPrice(listed);
}

int Item::SetPrice(std::int64_t price) {
    // Only the top is held to the price cap; negative prices pass, so kNotForSale (-1) survives.
    value = static_cast<int>(std::clamp<std::int64_t>(price, INT32_MIN, kPriceCap));
    return value;
}

bool Item::IsStackable() const {
    return itemKind == kItemPotion || effects.IsEmpty();
}

bool Item::IsSameAs(const Item& other) const {
    if (typeId != other.typeId)
        return false;
    const bool stackable = IsStackable();
    if (stackable != other.IsStackable())
        return false;
    // Effects of stackable items are not compared: two potions with one type id count as the same.
    if (stackable)
        return true;
    if (effects.Count() != other.effects.Count())
        return false;
    for (const Effect *a = effects.Head(), *b = other.effects.Head(); a && b;
         a = effects.NextAfter(a), b = other.effects.NextAfter(b))
        if (!a->Equals(*b))
            return false;
    return true;
}

Effect* Item::FindCastSpellEffect() const {
    return effects.FindIf([](const Effect& e) { return e.modifier == kModCastSpell; });
}

bool Item::IsValidCombination() const {
    // staticRow may point to a row of another table, such as Magic Items; the cast then gives null
    // and the combination is refused.
    const auto* row = dynamic_cast<const ItemLine*>(staticRow);
    if (!row || (itemKind != kItemArmour && itemKind != kItemWeapon) || shape >= kShapes ||
        material >= kMaterials)
        return false;
    // Each bit stands for a material: a mask of 5 allows materials 0 and 2 but not 1.
    return (row->masks[shape] >> material & 1) != 0;
}

int Item::Column(int column) const {
    return staticRow ? staticRow->Value(column) : 0;
}

double Item::Factor(int column) const {
    const CStaticData& tables = GetWorld().Tables();
    const MaterialLine* s = tables.shapes.At(shape);
    const MaterialLine* m = tables.materials.At(material);
    return s && m ? s->Factor(column) * m->Factor(column) : 0.0;
}
