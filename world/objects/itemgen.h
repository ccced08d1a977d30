// Random items. Loot, mission item sacks and starting kits ask for one item in a price range
// (MakeRandomItem); shops restock from an ItemCandidateSet: every piece of equipment, book or
// scroll the tables allow in a price range, from which items are picked at random and, for
// the shelf of magic goods, enchanted. Every draw comes from the world's generator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "world/objects/worldobject.h"
#include "world/staticdata/tableline.h"

class Effect;
class Item;
class ItemLine;
class ItemList;
class World;

// Tries of the redrawing loops before they give up and say so on the console; only a table
// that allows nothing (or a generator that keeps drawing the same) gets that far.
inline constexpr int kMaxRandomDraws = 1000;

// One random item with a price in [minPrice, maxPrice]: a weapon (40%), armour (25%), a shield
// (15%) or a potion. Null when the range is narrower than 10 or the tables allow nothing.
std::unique_ptr<Item> MakeRandomItem(World& world, int minPrice, int maxPrice);
// One random item of a kind: "Weapon", "Armor", "Shield" or "Potion". A piece is drawn again
// until its price lies in the range, the 51st whatever its price; a potion (one of the Magic
// Items rows 1..13) likewise up to the 21st. A potion asked for below 500, and any other kind,
// is a new draw of MakeRandomItem.
std::unique_ptr<Item> MakeRandomItemOfKind(World& world, std::string_view kind, int minPrice,
                                           int maxPrice);

// A piece the tables allow.
struct EquipmentChoice {
    int row = 0;
    int shape = 0;
    int material = 0;

    friend bool operator==(const EquipmentChoice&, const EquipmentChoice&) = default;
};
// A row from firstRow to the table's last with a material mask, a shape of it with a mask and
// a material of that mask, each drawn until it fits. Nothing, with a console line naming
// what (e.g. "weapon"), when no row from firstRow has a mask or the draws find none.
std::optional<EquipmentChoice> ChooseEquipment(World& world, const StaticTable<ItemLine>& table,
                                               int firstRow, std::string_view what);

// An effect of a random modifier, drawn by the Magic table's weights for an item's class
// (physical or not), with a power the budget buys on the item's capacity; null when the budget
// or the capacity is not above 0, the class is none of equipment's (1..12), no draw of `tries`
// finds a modifier, or the budget buys no power. A weapon that is not physical always gets a cast.
// A cast is of stone curse or drain life on a physical item, else also of fire arrow, lightning or
// prismatic spray, and is paid from the item's price (x 10 physical, x 100 otherwise) instead of
// the budget.
std::unique_ptr<Effect> MakeRandomModifier(World& world, bool physical, int kind, int itemClass,
                                           int capacity, std::int64_t budget, int price, int tries);
// A cast of a spell drawn as above whose power the budget buys, in at most `tries` draws; null
// when none does.
std::unique_ptr<Effect> MakeCastSpellEffect(World& world, bool physical, int capacity,
                                            std::int64_t budget, int tries);
// Puts a random effect on the item. An effect that does not go with everything (group mask
// other than 3) needs a group bit in common with every effect the item has, else it is
// dropped (false); an effect of a modifier the item has already renews that one's value.
bool AddRandomEffect(Item& item, std::unique_ptr<Effect> effect);

// A bit 0 in the Users column: an item for fighters, whose magic is drawn from the physical
// weights.
bool IsPhysicalItem(const Item& item);

// What a shop can stock in a price range, and the items picked from it.
class ItemCandidateSet : public WorldObject {
public:
    enum Mode : int {
        kModeArmour = 1, // armour and shields
        kModeWeapons = 2,
        kModeBooksAndScrolls = 3,
        kModeNone = 5,
        kModeEnchantable = 6, // every piece, each pick enchanted
    };
    // The tables each build kind walks.
    enum BuildKind : int {
        kBuildArmour = 1, // shields, then armour
        kBuildWeapons = 2,
    };

    explicit ItemCandidateSet(World& world) : WorldObject(world) {}
    ~ItemCandidateSet() override { DropReferences(); }

    // Stores the range and adds the pieces of the kind whose estimated price (the row's price
    // x the two price factors, truncated) lies in it, shape by shape, row by row, material by
    // material; then orders the candidates by price, lowest first. Outside the enchantable
    // mode rings, amulets and bracelets (body parts 3 to 5) and weapons that are not physical
    // are left out.
    void Build(int buildKind, int minPrice, int maxPrice);
    // Clear, set the mode, Build: armour and shields; weapons; all three.
    void BuildArmour(int minPrice, int maxPrice);
    void BuildWeapons(int minPrice, int maxPrice);
    void BuildEnchantable(int minPrice, int maxPrice);
    // Books of the spells the schools teach from books, priced by the spells, each teaching
    // its spell; and scrolls of every spell whose scroll price lies in the range, casting it
    // at a random power up to max / price x 10 (at most 100), priced by the price x (power /
    // 10 + 1). A spell without a scroll price has no scroll.
    void BuildBooksAndScrolls(int minPrice, int maxPrice);
    // Deletes the candidates.
    void Clear() { m_candidates.clear(); }

    // count picks of uniformly drawn candidates, cloned, appended to out. Books and scrolls:
    // a copy of every book first (two of each). Enchantable: each pick is enchanted, and a
    // pick that can't be is not counted (after more than count x 10 of those picking stops).
    // A stackable pick comes count 1..stackMax + 1 and joins a pick it is the same as. The
    // picks are ordered fighters' equipment first, then by row, then by price; armour and
    // weapons then come in stacks by their shape (1..8, 1..4, 1..2, 1, 1). False, and nothing
    // appended, when there are no candidates.
    bool PickUniform(int count, int stackMax, std::vector<std::unique_ptr<Item>>& out);
    // The same into a new list; null when there are no candidates.
    std::unique_ptr<ItemList> PickUniform(int count, int stackMax);

    // Random magic within the item's capacity and a budget of twice the maximum price less the
    // item's price: a weapon that is not physical gets a cast; any other item one effect, a
    // second one at even odds and a third one at one in four (a cast ends it), and its capacity
    // falls by what its magic is worth. True when the item got magic.
    bool Enchant(Item& item);

    const std::vector<std::unique_ptr<Item>>& Candidates() const { return m_candidates; }

    int minPrice = 0;
    int maxPrice = 0;
    int mode = kModeNone;

private:
    std::int64_t Budget(const Item& item) const;

    std::vector<std::unique_ptr<Item>> m_candidates;
};
