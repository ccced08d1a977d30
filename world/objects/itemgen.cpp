/*
 * Makes random equipment and potions for a price range, and fills candidate sets from which
 * batches of items are drawn. MakeRandomItem picks a kind, then draws pieces until one fits the
 * price or the rejections run out. ItemCandidateSet instead lists the combinations whose price
 * fits; PickUniform then clones random candidates, enchants them in the enchantable mode, merges
 * equal stacks and sorts the result. A Build function must run before PickUniform, since it sets
 * the mode and the price range that picking and enchanting read. Random choices come from the
 * world's generator, so adding or reordering draws changes what later ones give.
 */
#include "world/objects/itemgen.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "world/core/saturate.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/equipment.h"
#include "world/objects/spell.h"
#include "world/services/console.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

constexpr int kShapes = 5;
// One for each bit of a row's 16-bit shape mask.
constexpr int kMaterials = 16;
// A price range narrower than this gives no item.
constexpr int kNarrowestRange = 10;
// Pieces and potions drawn again for their price before one is taken whatever it costs.
constexpr int kPieceRejections = 50;
constexpr int kPotionRejections = 20;
// Potions are Magic Items rows 1..13; one of 500 or more may be asked for.
constexpr int kPotionRows = 13;
constexpr int kDearestPotion = 500;
// Weapon rows never made at random.
constexpr int kUniqueWeaponRows[] = {13, 14};
// Where each equipment table's random pieces start.
constexpr int kFirstRandomWeapon = 2;
constexpr int kFirstRandomArmour = 3;
constexpr int kFirstRandomShield = 1;
// Rings, amulets and bracelets: armour that only the magic goods shelf sells.
constexpr int kFirstJewelPart = 3;
constexpr int kLastJewelPart = 5;
// Item classes with draw weights of their own: weapons 1, shields 2, armour by body part.
constexpr int kLastWeightedClass = 12;
// A Magic group mask that goes with every other.
constexpr int kGoesWithAll = 3;
// Draws of random magic.
constexpr int kMagicTries = 100;
// Compared with Random(100), so these are close to percentages.
constexpr int kSecondEffectOdds = 50;
constexpr int kThirdEffectOdds = 25;
// What a cast of random magic may cost: the item's price x this.
constexpr int kPhysicalCastBudget = 10;
constexpr int kOtherCastBudget = 100;
// Scroll powers: max / price x 10, at most 100.
constexpr int kScrollPowerStep = 10;

// Selects the class MakePiece builds; the row passed along has to come from the table of the same
// kind.
enum class Piece { Weapon, Armour, Shield };

// Both ends belong to the range. The 64-bit parameters let wide estimates be compared without
// being cut first.
bool InRange(std::int64_t price, std::int64_t minPrice, std::int64_t maxPrice) {
    return price >= minPrice && price <= maxPrice;
}

// The limits are cumulative: weapons get 40% of the draws, armour 25%, shields 15% and potions the
// remaining 20%. A draw of 0.5, for example, gives armour.
std::string_view DrawKind(World& world) {
    const double x = world.Rng().RandomUnit();
    if (x < 0.4)
        return "Weapon";
    if (x < 0.65)
        return "Armor";
    if (x < 0.8)
        return "Shield";
    return "Potion";
}

// Draws until a value fits; nothing after kMaxRandomDraws misses.
template <class Draw, class Fits>
std::optional<int> DrawUntil(Draw draw, Fits fits) {
    // Drawing again, rather than moving a miss to the nearest fit, leaves the fitting values as
    // likely as each other.
    for (int i = 0; i < kMaxRandomDraws; ++i) {
        const int v = draw();
        if (fits(v))
            return v;
    }
    return std::nullopt;
}

bool HasMask(const ItemLine& row) {
    return std::any_of(row.masks.begin(), row.masks.end(), [](uint16_t m) { return m != 0; });
}

std::unique_ptr<Item> MakePiece(World& world, Piece piece, const EquipmentChoice& c) {
    switch (piece) {
    case Piece::Weapon:
        return std::make_unique<Weapon>(world, c.shape, c.material, c.row);
    case Piece::Armour:
        return std::make_unique<Armor>(world, c.shape, c.material, c.row);
    case Piece::Shield:
        break;
    }
    return std::make_unique<Shield>(world, c.shape, c.material, c.row);
}

std::optional<EquipmentChoice> ChooseWeapon(World& world) {
    for (int draw = 0; draw < kMaxRandomDraws; ++draw) {
        const std::optional<EquipmentChoice> c =
            ChooseEquipment(world, world.Tables().weapons, kFirstRandomWeapon, "weapon");
        // No choice at all is handed back at once, as ChooseEquipment has already reported it;
        // only a unique row leads to another draw.
        if (!c || std::find(std::begin(kUniqueWeaponRows), std::end(kUniqueWeaponRows), c->row) ==
                      std::end(kUniqueWeaponRows))
            return c;
    }
    world.Console().Post("No weapon but unique ones found in " + std::to_string(kMaxRandomDraws) +
                         " random draws");
    return std::nullopt;
}

// Null comes back only when no piece can be chosen. A returned piece may lie outside the price
// range, so callers can't rely on its price.
std::unique_ptr<Item> MakeRandomPiece(World& world, Piece piece, int minPrice, int maxPrice) {
    const CStaticData& tables = world.Tables();
    for (int rejected = 0;; ++rejected) {
        std::optional<EquipmentChoice> c;
        if (piece == Piece::Weapon)
            c = ChooseWeapon(world);
        else if (piece == Piece::Armour)
            c = ChooseEquipment(world, tables.armors, kFirstRandomArmour, "armour");
        else
            c = ChooseEquipment(world, tables.shields, kFirstRandomShield, "shield");
        if (!c)
            return nullptr;
        std::unique_ptr<Item> made = MakePiece(world, piece, *c);
        // rejected counts the pieces thrown away before this one, so after 50 misses the 51st
        // piece is taken at any price.
        if (rejected == kPieceRejections || InRange(made->Price(), minPrice, maxPrice))
            return made;
    }
}

std::unique_ptr<Item> MakeRandomPotion(World& world, int minPrice, int maxPrice) {
    for (int rejected = 0;; ++rejected) {
        auto potion =
            std::make_unique<Item>(world, kItemClassNamed, world.Rng().Random(kPotionRows - 1) + 1);
        // The same scheme as for pieces, with a shorter limit: the 21st potion is taken whatever
        // it costs.
        if (rejected == kPotionRejections || InRange(potion->Price(), minPrice, maxPrice))
            return potion;
    }
}

// A cast's spell word: of the two spells physical items cast, or of the five others cast.
int DrawCastSpell(World& world, bool physical) {
    static constexpr int kPhysical[] = {kSpellStoneCurse, kSpellDrainLife};
    static constexpr int kOther[] = {kSpellFireArrow, kSpellLightning, kSpellPrismaticSpray,
                                     kSpellStoneCurse, kSpellDrainLife};
    if (physical)
        return kPhysical[world.Rng().Random(static_cast<int>(std::size(kPhysical)) - 1)];
    return kOther[world.Rng().Random(static_cast<int>(std::size(kOther)) - 1)];
}

// A modifier without a table row has mask 0, which shares no bit with any other mask, so
// AddRandomEffect lets it only onto an item that has no effects yet.
int GroupMask(const World& world, int modifier) {
    const MagicLine* row = world.Tables().magic.At(modifier);
    return row ? row->Value(MagicColumn::GroupMask) : 0;
}

// What the item's magic is worth, held to 32 bits.
int SpentWorth(const Item& item) {
    // Summed in 64 bits so that several large worths can't overflow before the result is
    // saturated.
    std::int64_t worth = 0;
    for (const Effect* e = item.effects.Head(); e; e = item.effects.NextAfter(e))
        worth += e->MagicWorth();
    return Saturate<int>(worth);
}

bool IsEquipment(const Item& item) {
    return item.itemKind == kItemArmour || item.itemKind == kItemWeapon;
}

// An unknown spell reads as 0, which the scroll builder treats as having no scroll.
int SpellColumnOf(const World& world, int spellId, int column) {
    const SpellLine* row = world.Tables().spells.At(spellId);
    return row ? row->Value(column) : 0;
}

// Appends the pieces of a table whose estimated price lies in the range, shape by shape, row
// by row, material by material. Unless keepAll, jewels and mages' weapons are left out.
void AddCandidates(World& world, const StaticTable<ItemLine>& table, Piece piece, bool keepAll,
                   int minPrice, int maxPrice, std::vector<std::unique_ptr<Item>>& candidates) {
    const CStaticData& tables = world.Tables();
    for (int shape = 0; shape < kShapes; ++shape) {
        const MaterialLine* shapeRow = tables.shapes.At(shape);
        // Row 0 is skipped, as in the name lookup of Item.
        for (int row = 1; row < table.Count(); ++row) {
            const unsigned mask = table[row].masks[static_cast<size_t>(shape)];
            for (int material = 0; material < kMaterials; ++material) {
                if ((mask >> material & 1) == 0)
                    continue;
                const MaterialLine* materialRow = tables.materials.At(material);
                // The row's price x the material's factor x the shape's, in that order.
                const double estimate = shapeRow && materialRow
                                            ? table[row].Value(ItemColumn::Price) *
                                                  materialRow->Factor(MaterialColumn::Price) *
                                                  shapeRow->Factor(MaterialColumn::Price)
                                            : 0.0;
                // The range is tested on the estimate, before anything is built, so rejected
                // combinations cost no allocation. A row price of 200 with factors 1.5 and 2 gives
                // 600, which a range of 500 to 700 keeps. A missing shape or material row gives 0,
                // which passes only when the range includes 0.
                if (!InRange(WholeOf<std::int64_t>(estimate), minPrice, maxPrice))
                    continue;
                std::unique_ptr<Item> made = MakePiece(world, piece, {row, shape, material});
                // These tests need the finished piece, because they read its body part and its
                // Users column.
                if (!keepAll) {
                    if (piece == Piece::Armour) {
                        // The cast holds because MakePiece builds an Armor for Piece::Armour.
                        const int part = static_cast<const Armor&>(*made).bodyPart;
                        if (part >= kFirstJewelPart && part <= kLastJewelPart)
                            continue;
                    }
                    if (piece == Piece::Weapon && !IsPhysicalItem(*made))
                        continue;
                }
                candidates.push_back(std::move(made));
            }
        }
    }
}

} // namespace

bool IsPhysicalItem(const Item& item) {
    // Bit 0 of the Users column decides. The answer steers which spells, weight column and cast
    // budget an item gets, and also its place in the sorted picks. Anything that is not equipment
    // is not physical.
    return IsEquipment(item) && (item.Column(ItemColumn::Users) & 1) != 0;
}

std::unique_ptr<Item> MakeRandomItem(World& world, int minPrice, int maxPrice) {
    return MakeRandomItemOfKind(world, DrawKind(world), minPrice, maxPrice);
}

std::unique_ptr<Item> MakeRandomItemOfKind(World& world, std::string_view kind, int minPrice,
                                           int maxPrice) {
    // The difference is taken in 64 bits so that extreme limits can't overflow. A range of 100 to
    // 109 is refused, and 100 to 110 is accepted.
    if (static_cast<std::int64_t>(maxPrice) - minPrice < kNarrowestRange)
        return nullptr;
    // A kind that gives nothing in the range is drawn again; a loop, not a recursion.
    for (int draw = 0; draw < kMaxRandomDraws; ++draw) {
        if (kind == "Weapon")
            return MakeRandomPiece(world, Piece::Weapon, minPrice, maxPrice);
        if (kind == "Armor")
            return MakeRandomPiece(world, Piece::Armour, minPrice, maxPrice);
        if (kind == "Shield")
            return MakeRandomPiece(world, Piece::Shield, minPrice, maxPrice);
        // Potions are made only when the upper limit reaches 500. With a lower limit, or with a
        // name that is none of the four, a new kind is drawn below. A null from MakeRandomPiece is
        // returned as it is and does not lead to another kind.
        if (kind == "Potion" && maxPrice >= kDearestPotion)
            return MakeRandomPotion(world, minPrice, maxPrice);
        kind = DrawKind(world);
    }
    world.Console().Post("No random item kind found in " + std::to_string(kMaxRandomDraws) +
                         " draws");
    return nullptr;
}

// Chooses a row, then one of its shapes, then one of that shape's materials, redrawing at each
// stage until the value is allowed. Since the row is chosen first, a row with a single combination
// is as likely as one with many.
std::optional<EquipmentChoice> ChooseEquipment(World& world, const StaticTable<ItemLine>& table,
                                               int firstRow, std::string_view what) {
    const int last = table.Count() - 1;
    bool usable = false;
    // Looking for a usable row first means a table that can't succeed is reported at once instead
    // of using up all the draws. The start is held to 0 so that a negative firstRow does not index
    // the table; it is refused just after.
    for (int row = std::max(firstRow, 0); row <= last && !usable; ++row)
        usable = HasMask(table[row]);
    if (firstRow < 0 || !usable) {
        world.Console().Post("No " + std::string(what) + " can be made at random: no row from " +
                             std::to_string(firstRow) + " has a material");
        return std::nullopt;
    }
    CWorldRandom& rng = world.Rng();
    const std::optional<int> row = DrawUntil([&] { return firstRow + rng.Random(last - firstRow); },
                                             [&](int r) { return HasMask(table[r]); });
    // The row has a mask, so one of its shapes has a material.
    const auto& masks = table[row.value_or(firstRow)].masks;
    const std::optional<int> shape =
        row ? DrawUntil([&] { return rng.Random(kShapes - 1); },
                        [&](int s) { return masks[static_cast<size_t>(s)] != 0; })
            : std::nullopt;
    const unsigned mask = shape ? masks[static_cast<size_t>(*shape)] : 0;
    // The bound is kMaterials, not one less as for shapes. A draw of 16 is harmless: a 16-bit mask
    // has no such bit, so the value is rejected and drawn again.
    const std::optional<int> material = shape
                                            ? DrawUntil([&] { return rng.Random(kMaterials); },
                                                        [&](int m) { return (mask >> m & 1) != 0; })
                                            : std::nullopt;
    // One test covers all three stages, as a material needs a shape and a shape needs a row. That
    // is what makes the dereferences in the return below valid.
    if (!material) {
        world.Console().Post("No " + std::string(what) + " found in " +
                             std::to_string(kMaxRandomDraws) + " random draws");
        return std::nullopt;
    }
    return EquipmentChoice{*row, *shape, *material};
}

// Draws a modifier by the weights of the item's class and gives it the power that the budget and
// capacity allow. Null means nothing could be afforded or drawn, and the item should be left as it
// is.
std::unique_ptr<Effect> MakeRandomModifier(World& world, bool physical, int kind, int itemClass,
                                           int capacity, std::int64_t budget, int price,
                                           int tries) {
    if (budget <= 0 || capacity <= 0)
        return nullptr;
    const int weight =
        physical ? MagicColumn::PhysicalWeight(itemClass) : MagicColumn::OtherWeight(itemClass);
    const StaticTable<MagicLine>& magic = world.Tables().magic;
    // The weight columns cover classes 1 to 12 only, and a row is compared with the one before it,
    // so at least two rows are needed.
    if (itemClass < 1 || itemClass > kLastWeightedClass || magic.Count() < 2)
        return nullptr;
    // The weight columns hold running totals, so the last row carries the sum of them all.
    const int total = magic[magic.Count() - 1].Value(weight);
    for (int t = 0; t < tries; ++t) {
        const int r = world.Rng().Random1(total);
        int modifier = kModNone;
        // The row whose span holds r wins. With running totals 0, 10, 10, 25, a draw of 12 gives
        // row 3, draws of 1 to 10 give row 1, and row 2 has an empty span that no draw can hit.
        for (int l = 1; l < magic.Count() && modifier == kModNone; ++l) {
            if (!magic[l].name.empty() && magic[l - 1].Value(weight) < r &&
                magic[l].Value(weight) >= r)
                modifier = l;
        }
        // The draw fell on an unnamed row or on no row at all; it uses up one try.
        if (modifier == kModNone)
            continue;
        // Weapons that are not physical get a cast whatever was drawn, though the draw still had
        // to land on a named row.
        if (kind == kItemWeapon && !physical)
            modifier = kModCastSpell;
        auto effect = std::make_unique<Effect>(world);
        effect->modifier = static_cast<BYTE>(modifier);
        std::int64_t spend = budget;
        if (modifier == kModCastSpell) {
            effect->effectValue = DrawCastSpell(world, physical);
            // A cast ignores the budget passed in and spends a multiple of the item's price: at
            // price 300, 3000 for a physical item and 30000 for another.
            spend = static_cast<std::int64_t>(price) *
                    (physical ? kPhysicalCastBudget : kOtherCastBudget);
        }
        const int power = effect->PowerForBudget(spend, capacity);
        // A negative power means the effect does not fit. This gives up at once even if tries
        // remain, unlike MakeCastSpellEffect, which draws another spell.
        if (power < 0)
            return nullptr;
        effect->SetPower(power);
        return effect;
    }
    return nullptr;
}

std::unique_ptr<Effect> MakeCastSpellEffect(World& world, bool physical, int capacity,
                                            std::int64_t budget, int tries) {
    auto effect = std::make_unique<Effect>(world);
    effect->modifier = kModCastSpell;
    for (int t = 0; t < tries; ++t) {
        // The spell is replaced on each try and has to be in place before PowerForBudget is called
        // on the effect. Reusing one effect is fine because its power is set only on success.
        effect->effectValue = DrawCastSpell(world, physical);
        const int power = effect->PowerForBudget(budget, capacity);
        if (power >= 0) {
            effect->SetPower(power);
            return effect;
        }
    }
    return nullptr;
}

// Takes the effect over in each case: a refused one is destroyed on return, and false tells the
// caller that the item is unchanged.
bool AddRandomEffect(Item& item, std::unique_ptr<Effect> effect) {
    if (!effect)
        return false;
    const World& world = item.GetWorld();
    const int mask = GroupMask(world, effect->modifier);
    if (mask != kGoesWithAll) {
        for (const Effect* e = item.effects.Head(); e; e = item.effects.NextAfter(e)) {
            // Masks must share a bit with those of the effects already there: 1 and 2 are refused
            // together, while 1 and 3 are accepted. One clash is enough to refuse.
            if ((GroupMask(world, e->modifier) & mask) == 0)
                return false;
        }
    }
    const BYTE modifier = effect->modifier;
    if (Effect* same =
            item.effects.FindIf([modifier](const Effect& e) { return e.modifier == modifier; })) {
        // A modifier the item already has is not added twice. Its value is overwritten, not
        // summed, and the new effect is dropped.
        same->effectValue = effect->effectValue;
        return true;
    }
    item.effects.Add(std::move(effect));
    return true;
}

// --- ItemCandidateSet

void ItemCandidateSet::Build(int buildKind, int minimum, int maximum) {
    // Kept beyond the build, because Budget uses maxPrice when items are enchanted later.
    minPrice = minimum;
    maxPrice = maximum;
    World& world = GetWorld();
    const CStaticData& tables = world.Tables();
    const bool keepAll = mode == kModeEnchantable;
    if (buildKind == kBuildArmour) {
        AddCandidates(world, tables.shields, Piece::Shield, keepAll, minPrice, maxPrice,
                      m_candidates);
        AddCandidates(world, tables.armors, Piece::Armour, keepAll, minPrice, maxPrice,
                      m_candidates);
    } else if (buildKind == kBuildWeapons) {
        AddCandidates(world, tables.weapons, Piece::Weapon, keepAll, minPrice, maxPrice,
                      m_candidates);
    }
    // The whole set is sorted again on each call, so a second Build merges its pieces with those
    // of the first by price. Stability keeps equal prices in the order they were added.
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const std::unique_ptr<Item>& a, const std::unique_ptr<Item>& b) {
                         return a->Price() < b->Price();
                     });
}

void ItemCandidateSet::BuildArmour(int minimum, int maximum) {
    Clear();
    mode = kModeArmour;
    Build(kBuildArmour, minimum, maximum);
}

void ItemCandidateSet::BuildWeapons(int minimum, int maximum) {
    Clear();
    mode = kModeWeapons;
    Build(kBuildWeapons, minimum, maximum);
}

void ItemCandidateSet::BuildEnchantable(int minimum, int maximum) {
    Clear();
    mode = kModeEnchantable;
    // Both calls fill the same set, so picks are drawn from armour, shields and weapons together.
    Build(kBuildArmour, minimum, maximum);
    Build(kBuildWeapons, minimum, maximum);
}

void ItemCandidateSet::BuildBooksAndScrolls(int minimum, int maximum) {
    Clear();
    mode = kModeBooksAndScrolls;
    minPrice = minimum;
    maxPrice = maximum;
    // An item name to look up in the Magic Items table and the span of spell ids made for it, both
    // ends included.
    struct Spells {
        const char* item;
        int first;
        int last;
    };
    static constexpr Spells kBooks[] = {{"Book Fire", 2, 5},
                                        {"Book Water", 7, 10},
                                        {"Book Air", 13, 16},
                                        {"Book Earth", 19, 22},
                                        {"Book Astral", 23, 26}};
    static constexpr Spells kScrolls[] = {{"Scroll Fire", 1, 5},
                                          {"Scroll Water", 6, 11},
                                          {"Scroll Air", 12, 17},
                                          {"Scroll Earth", 18, 22},
                                          {"Scroll Astral", 23, 27}};
    World& world = GetWorld();
    for (const Spells& school : kBooks) {
        for (int spell = school.first; spell <= school.last; ++spell) {
            if (!world.Tables().spells.At(spell))
                continue;
            if (!InRange(SpellColumnOf(world, spell, SpellColumn::BookPrice), minPrice, maxPrice))
                continue;
            // The lookup is by exact name, and the name's "Book" prefix sets the item kind that
            // makes UpdatePrice use the spell's book price.
            auto book = std::make_unique<Item>(world, school.item);
            auto teach = std::make_unique<Effect>(world);
            teach->modifier = kModTeachSpell;
            teach->effectValue = spell;
            book->effects.Add(std::move(teach));
            book->UpdatePrice(); // the book price of the spell it teaches
            m_candidates.push_back(std::move(book));
        }
    }
    for (const Spells& school : kScrolls) {
        for (int spell = school.first; spell <= school.last; ++spell) {
            const int price = SpellColumnOf(world, spell, SpellColumn::ScrollPrice);
            // A spell without a scroll price has no scroll (its power would divide by 0).
            if (price <= 0 || !InRange(price, minPrice, maxPrice))
                continue;
            auto scroll = std::make_unique<Item>(world, school.item);
            // The division is in whole numbers: a limit of 1000 and a price of 300 give 3 steps,
            // so powers go up to 30. The price has passed the range test, so there is at least one
            // step.
            const int maxPower = std::min(maxPrice / price * kScrollPowerStep, kMaxCastPower);
            const int power = world.Rng().Random1(maxPower);
            auto cast = std::make_unique<Effect>(world);
            cast->modifier = kModCastSpell;
            cast->effectValue = PackWords(static_cast<WORD>(spell), static_cast<WORD>(power));
            scroll->effects.Add(std::move(cast));
            // The price grows by a step for each 10 points of power: 300 at power 25 gives 300 x
            // (2 + 1) = 900. It is stored directly; calling UpdatePrice on the scroll would
            // replace it with the price from Item's own scroll formula.
            scroll->value = static_cast<int>(std::min<std::int64_t>(
                static_cast<std::int64_t>(price) * (power / kScrollPowerStep + 1), kPriceCap));
            m_candidates.push_back(std::move(scroll));
        }
    }
}

std::int64_t ItemCandidateSet::Budget(const Item& item) const {
    // Shrinks as magic raises the price: with a limit of 1000, an item at 600 has 1400 left.
    // Doubling in 64 bits avoids overflow, and a result of 0 or less makes MakeRandomModifier
    // return null.
    return 2 * static_cast<std::int64_t>(maxPrice) - item.Price();
}

// Gives the item one to three random effects, or a single cast. False means no first effect could
// be made; the item is then unchanged and PickUniform discards it.
bool ItemCandidateSet::Enchant(Item& item) {
    World& world = GetWorld();
    const bool physical = IsPhysicalItem(item);
    if (item.itemKind == kItemWeapon && !physical) {
        std::unique_ptr<Effect> cast = MakeCastSpellEffect(
            world, physical, item.magicCapacity,
            std::min(Budget(item), static_cast<std::int64_t>(item.Price()) * kOtherCastBudget),
            kMagicTries);
        if (!cast)
            return false;
        AddRandomEffect(item, std::move(cast));
        item.UpdatePrice();
        return true;
    }
    std::unique_ptr<Effect> first =
        MakeRandomModifier(world, physical, item.itemKind, item.ItemClassOf(), item.magicCapacity,
                           Budget(item), item.Price(), kMagicTries);
    if (!first)
        return false;
    // Read before the move below, after which first is null.
    const bool firstIsCast = first->modifier == kModCastSpell;
    AddRandomEffect(item, std::move(first));
    // The next Budget call reads the item's price, so it has to be brought up to date after each
    // effect.
    item.UpdatePrice();
    if (firstIsCast)
        return true;
    // The two rolls are independent: a third effect can still come when the second roll fails.
    for (const int odds : {kSecondEffectOdds, kThirdEffectOdds}) {
        if (world.Rng().Random(100) >= odds)
            continue;
        std::unique_ptr<Effect> more = MakeRandomModifier(
            world, physical, item.itemKind, item.ItemClassOf(),
            item.magicCapacity - SpentWorth(item), Budget(item), item.Price(), kMagicTries);
        if (!more)
            continue;
        if (more->modifier == kModCastSpell)
            break; // a second cast is not given; enchanting ends
        // The result is ignored on purpose: an effect whose group clashes is lost, and the item
        // keeps what it has.
        AddRandomEffect(item, std::move(more));
        item.UpdatePrice();
    }
    // Only now is the capacity reduced to what remains. Saturating stops an overspent item, say 40
    // less 55, from wrapping to a huge WORD.
    item.magicCapacity =
        Saturate<WORD>(static_cast<std::int64_t>(item.magicCapacity) - SpentWorth(item));
    return true;
}

// Draws count picks with replacement and appends them to out. It returns false, with out
// untouched, only when the set is empty; too many failed enchantments shorten the batch but still
// return true.
bool ItemCandidateSet::PickUniform(int count, int stackMax,
                                   std::vector<std::unique_ptr<Item>>& out) {
    if (m_candidates.empty())
        return false;
    CWorldRandom& rng = GetWorld().Rng();
    std::vector<std::unique_ptr<Item>> picks;
    if (mode == kModeBooksAndScrolls) {
        // Each book in the set is included with two copies, on top of the count random picks.
        for (const std::unique_ptr<Item>& c : m_candidates) {
            if (c->itemKind != kItemBook)
                continue;
            picks.push_back(c->Clone());
            picks.back()->count = 2;
        }
    }
    const int last = static_cast<int>(m_candidates.size()) - 1;
    int failures = 0;
    for (int picked = 0; picked < count;) {
        // A clone is taken so that the candidate can be picked again and enchanting does not alter
        // it.
        std::unique_ptr<Item> pick = m_candidates[static_cast<size_t>(rng.Random(last))]->Clone();
        if (mode == kModeEnchantable && !Enchant(*pick)) {
            // Failures are added up over the whole call, not per pick. With a count of 5, the 51st
            // failure ends the loop, which could otherwise run forever when nothing can be
            // enchanted.
            if (++failures > static_cast<std::int64_t>(count) * 10)
                break;
            continue;
        }
        // Counted before merging, so a pick that joins an existing stack still uses up one of
        // count, and there may be fewer stacks than picks.
        ++picked;
        const bool stackable = pick->IsStackable();
        pick->count =
            stackable ? Saturate<WORD>(static_cast<std::int64_t>(rng.Random(stackMax)) + 1) : 1;
        if (stackable) {
            auto same = std::find_if(picks.begin(), picks.end(), [&](const auto& p) {
                return p->IsStackable() && p->IsSameAs(*pick) &&
                       p->count + pick->count <= std::numeric_limits<WORD>::max();
            });
            if (same != picks.end()) {
                (*same)->count = static_cast<WORD>((*same)->count + pick->count);
                continue;
            }
        }
        picks.push_back(std::move(pick));
    }
    // Physical items come first, then lower rows, then lower prices. Ties keep the order in which
    // they were picked.
    std::stable_sort(picks.begin(), picks.end(), [](const auto& a, const auto& b) {
        const bool fa = IsPhysicalItem(*a);
        const bool fb = IsPhysicalItem(*b);
        if (fa != fb)
            return fa;
        if (a->Row() != b->Row())
            return a->Row() < b->Row();
        return a->Price() < b->Price();
    });
    if (mode == kModeArmour || mode == kModeWeapons) {
        // Cheap shapes come in larger stacks.
        static constexpr int kStackByShape[kShapes] = {8, 4, 2, 1, 1};
        for (const std::unique_ptr<Item>& p : picks)
            p->count =
                static_cast<WORD>(rng.Random1(p->shape < kShapes ? kStackByShape[p->shape] : 1));
    }
    for (std::unique_ptr<Item>& p : picks)
        out.push_back(std::move(p));
    return true;
}

// Null means the set had no candidates. A count of 0 on a filled set still gives a list, so
// callers can tell the two apart.
std::unique_ptr<ItemList> ItemCandidateSet::PickUniform(int count, int stackMax) {
    std::vector<std::unique_ptr<Item>> picks;
    if (!PickUniform(count, stackMax, picks))
        return nullptr;
    auto list = std::make_unique<ItemList>();
    for (std::unique_ptr<Item>& p : picks)
        list->Insert(std::move(p), std::numeric_limits<int>::max());
    return list;
}
