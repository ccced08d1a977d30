// The map's magic records and item sets: specials on cells, spells in units' spellbooks,
// casters of buildings, and the items units carry or wear and sacks hold, enchanted by the
// records their members name.
#include <algorithm>
#include <climits>
#include <string>
#include <memory>
#include <unordered_map>

#include "host/gameserver.h"
#include "host/mapfile/mapfile.h"
#include "host/mission/missionloader.h"
#include "world/lists/itemlist.h"
#include "world/map/cellentry.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

// The living units and the buildings by their map numbers.
struct MapNumbers {
    // Both maps borrow their pointers from the world's lists, so they hold only while those
    // objects live. A map unit or building that was refused while loading never reached the lists
    // and has no key here.
    std::unordered_map<int, Unit*> units;
    std::unordered_map<int, Building*> buildings;

    // An unknown number gives null; the spellbook step warns about it, while an item set passes
    // over it in silence.
    Unit* UnitNumbered(int n) const {
        const auto it = units.find(n);
        return it != units.end() ? it->second : nullptr;
    }
    Building* BuildingNumbered(int n) const {
        const auto it = buildings.find(n);
        return it != buildings.end() ? it->second : nullptr;
    }
};

namespace {

// Selector bits: a record with a cell and a selector below 4 is a cell special; bit 2 (4)
// makes a building's caster, bit 3 (8) a spellbook spell.
constexpr WORD kSpecialSelectorsBelow = 4;
// This bit and the next are tested separately, so a record with selector 12 and a usable cell can
// fill a spellbook and also make a caster. Its value is then read first as a unit number and again
// as a building number.
constexpr WORD kCasterSelector = 0x04;
constexpr WORD kSpellbookSelector = 0x08;
// An enchantment's selector s is the damage modifier s + 43 (1 fire .. 5 astral).
constexpr int kSelectorModifierBase = kModDamage;
// The modifier a record's entry of 41 becomes.
constexpr int kEntryCastModifier = kModCastSpell;

// Cell (0, 0) stands for "no cell", so no record can put a special on that corner; a zero in just
// one coordinate is still a cell.
bool HasCell(const MapMagicRecord& record) {
    return record.cellX != 0 || record.cellY != 0;
}

// Ids start at 1. Some callers pass the whole spell number and others its low byte, depending on
// how wide a field the id is stored in.
bool IsSpellId(int id) {
    return id >= 1 && id <= kSpellPrototypes;
}

// A modifier of the effect list that the Magic table has a row for.
bool IsModifier(const World& world, int modifier) {
    // The range test comes first, so the table is asked only about modifiers of the effect list.
    return modifier > kModNone && modifier < kModifierCount &&
           world.Tables().magic.At(modifier) != nullptr;
}

// The cell of a position in 256ths of a cell (an arithmetic shift).
int CellOf(DWORD position) {
    // Position 1408 gives cell 5 (1408 / 256 = 5.5, rounded down). The cast to int matters for
    // positions before the map's edge: 0xFFFFFF00 becomes -1 rather than 16777215.
    return static_cast<int>(position) >> 8;
}

// The modifier is cut to a byte here, so it has to have passed IsModifier first, as Enchant sees
// to.
std::unique_ptr<Effect> MakeEffect(World& world, int modifier, int value) {
    EffectSpec spec;
    spec.modifier = static_cast<BYTE>(modifier);
    spec.value = value;
    // An effect is worth 50 per point of its value. Spell and damage range values are packed from
    // several numbers, so a product would mean nothing and their worth stays at the spec's
    // default. The product is taken in 64 bits: a value of 50000000 gives 2500000000, which is
    // clamped to INT_MAX instead of overflowing.
    if (!IsSpellModifier(modifier) && !IsDamageRangeModifier(modifier))
        spec.worth = static_cast<int>(std::clamp<long long>(value * 50LL, INT_MIN, INT_MAX));
    return std::make_unique<Effect>(world, spec);
}

} // namespace

std::string CMissionLoader::SpellbookUnitWarning(int unit) {
    return "Can't resolve unit " + std::to_string(unit) + " for spellbook.";
}

std::string CMissionLoader::CasterBuildingWarning(int building) {
    return "Can't resolve building " + std::to_string(building) + " for building - caster";
}

std::string CMissionLoader::MagicCellWarning(int record, int x, int y) {
    return "Can't place magic " + std::to_string(record) + TileText(x, y);
}

std::string CMissionLoader::MagicSpellWarning(int record, int spell) {
    return "Invalid spell " + std::to_string(spell) + " in magic " + std::to_string(record) + ".";
}

std::string CMissionLoader::MagicModifierWarning(int record, int modifier) {
    return "Invalid modifier " + std::to_string(modifier) + " in magic " +
           std::to_string(record) + ".";
}

std::string CMissionLoader::ItemSetPlaceWarning(int set, int x, int y) {
    return "Can't place item set " + std::to_string(set) + TileText(x, y);
}

// The leading blank joins the text to the number that both callers put before it.
std::string CMissionLoader::TileText(int x, int y) {
    return " on the tile(" + std::to_string(x) + ", " + std::to_string(y) + ").";
}

// Without a map no cell is playable, so callers need no map test of their own.
bool CMissionLoader::IsPlayable(int x, int y) {
    const CWorldMap* map = GetWorld().Map();
    return map && map->IsInside(x, y);
}

// Runs after the buildings and units are in the world, because the numbers are looked up once, at
// the start. A record that an item set names is kept out of spellbooks and casters here and is
// left to LoadItemSet.
void CMissionLoader::LoadMagicAndItems(CMapFile& map) {
    World& world = GetWorld();
    if (!world.Map())
        return;
    MapNumbers numbers;
    TokenListIter units;
    // If two units share a map number, the later one in the list replaces the earlier; the same
    // goes for buildings below.
    for (Unit* u = units.First(world.LiveUnits()); u; u = units.Next())
        numbers.units[u->number] = u;
    OwnerList<Building>::Iter buildings;
    for (Building* b = buildings.First(world.Buildings()); b; b = buildings.Next())
        numbers.buildings[b->number] = b;

    // Records are numbered from 1, in the warnings as well as in the item sets' references, where
    // 0 means no record.
    for (size_t i = 0; i < map.magic.size(); ++i)
        ApplyMagicRecord(map.magic[i], static_cast<int>(i) + 1, numbers);
    for (size_t i = 0; i < map.itemSets.size(); ++i)
        LoadItemSet(map, map.itemSets[i], static_cast<int>(i) + 1, numbers);
}

// A selector below 4 has neither the caster bit nor the spellbook bit, so a cell special excludes
// the other two uses. Bad data costs a warning and that use of the record, not the whole load.
void CMissionLoader::ApplyMagicRecord(const MapMagicRecord& record, int number,
                                      const MapNumbers& numbers) {
    World& world = GetWorld();
    // A negative itemSet means that no item set names the record. The cell special does not ask
    // for this; the spellbook and the caster do.
    const bool referred = record.itemSet >= 0;
    const int x = static_cast<int>(record.cellX), y = static_cast<int>(record.cellY);
    bool onCell = HasCell(record);
    // Only the uses that need the cell are dropped; a spellbook spell with a bad cell still goes
    // to its unit.
    if (onCell && !IsPlayable(x, y)) {
        MissionWarning(MagicCellWarning(number, x, y));
        onCell = false; // neither a special nor a caster
    }
    const int spell = record.spell;

    if (onCell && record.selector < kSpecialSelectorsBelow) {
        // The special keeps the spell in one byte, so that byte is what gets tested: 0x0105 passes
        // as spell 5, while 0x0100 would be 0 and is refused.
        if (!IsSpellId(spell & 0xFF)) {
            MissionWarning(MagicSpellWarning(number, spell));
        } else if (const MapCellEntry* entry = world.Map()->FindEntry(PackCell(x, y));
                   !entry || entry->SpecialKind() == kSpecialNone) {
            // A cell keeps the special it has.
            const auto low = [&record](size_t i, bool modifier) -> BYTE {
                // A record may have fewer than two entries; the missing ones count as zero.
                if (i >= record.entries.size())
                    return 0;
                return static_cast<BYTE>(modifier ? record.entries[i].modifier
                                                  : record.entries[i].value);
            };
            // Each number is cut to its low byte, so an entry value of 300 is stored as 44.
            const CellSpecialRecord special = {static_cast<BYTE>(spell),
                                               static_cast<BYTE>(record.power),
                                               low(0, true),
                                               low(0, false),
                                               low(1, true),
                                               low(1, false)};
            world.Map()->SetCellMagic(PackCell(x, y), special);
        }
    }

    if (!referred && (record.selector & kSpellbookSelector) != 0) {
        Unit* unit = numbers.UnitNumbered(static_cast<int>(record.value));
        if (!unit) {
            MissionWarning(SpellbookUnitWarning(static_cast<int>(record.value)));
            return; // nor a caster
        }
        // The spell id is the book's index: only the spells there are.
        if (!IsSpellId(spell)) {
            MissionWarning(MagicSpellWarning(number, spell));
        } else {
            // The book has to exist before the next line reaches through the pointer. Several
            // records can fill one unit's book, each under its own spell id.
            unit->AddSpellbook();
            unit->spellbook->SetSpell(spell, std::make_unique<Spell>(world, spell));
        }
    }

    // Needs a cell that passed the test above, since that cell is handed to the caster along with
    // the building's own location.
    if (onCell && !referred && (record.selector & kCasterSelector) != 0) {
        Building* building = numbers.BuildingNumbered(static_cast<int>(record.value));
        if (!building) {
            MissionWarning(CasterBuildingWarning(static_cast<int>(record.value)));
            return;
        }
        if (!IsSpellId(spell & 0xFF)) {
            MissionWarning(MagicSpellWarning(number, spell));
            return;
        }
        // The building's owner is read at this moment, so it must already be set; LoadBuildings
        // does so before it adds the building to the world.
        world.Casters().Add(std::make_unique<VirtualCaster>(
            world, building->location, building->Owner(), static_cast<BYTE>(record.firstWord),
            static_cast<BYTE>(spell), static_cast<BYTE>(record.power), static_cast<BYTE>(x),
            static_cast<BYTE>(y)));
    }
}

// A set has a single destination: carrier 0 means a sack on the cell, any other number a unit. A
// member that can't be made is left out and the rest go on.
void CMissionLoader::LoadItemSet(const CMapFile& map, const MapItemSet& set, int number,
                                 const MapNumbers& numbers) {
    World& world = GetWorld();
    Unit* carrier = nullptr;
    // Doubles as the destination flag: non-null means the items go to the ground, null that they
    // go to the carrier.
    std::unique_ptr<ItemList> ground;
    const int x = CellOf(set.x), y = CellOf(set.y);
    if (set.carrier == 0) {
        if (!IsPlayable(x, y)) {
            MissionWarning(ItemSetPlaceWarning(number, x, y));
            return;
        }
        ground = std::make_unique<ItemList>();
    } else {
        carrier = numbers.UnitNumbered(set.carrier);
        if (!carrier)
            return; // its unit was not made (and was warned about)
    }

    // Codes, magic and worn are parallel arrays, read at the same index for each member.
    for (size_t k = 0; k < set.MemberCount(); ++k) {
        std::unique_ptr<Item> item = MakeItemFromCode(world, static_cast<WORD>(set.codes[k]));
        if (!item)
            continue;
        if (const DWORD m = set.magic[k]; m != 0) {
            // Only a record without a cell that an item set names enchants; any other leaves
            // the member out.
            if (m > map.magic.size())
                continue;
            // Here m lies between 1 and the number of records, so m - 1 is a valid index.
            const MapMagicRecord& record = map.magic[m - 1];
            if (HasCell(record) || record.itemSet < 0)
                continue;
            // Done before the item is moved away below; afterwards this pointer is empty.
            Enchant(*item, record, static_cast<int>(m));
        }
        if (ground) {
            ground->Add(std::move(item));
        } else if (set.worn[k] != 0) {
            carrier->PutOnToBag(std::move(item));
        } else {
            // A unit may have no bag yet; one is made only when an item needs it.
            if (!carrier->bag)
                carrier->bag = std::make_unique<ItemList>();
            carrier->bag->Add(std::move(item));
        }
    }

    // Gold is used only for sacks; that of a carried set is not read. A set without a single
    // usable item still reaches DropAt with its gold.
    if (ground) {
        // The field is unsigned; an amount above 2147483647 is capped there so that it can't turn
        // negative.
        const int gold = static_cast<int>(std::min<DWORD>(set.gold, INT_MAX));
        if (!world.Sacks().DropAt(CLocation(x, y, world.Map()), ground, gold))
            MissionWarning(ItemSetPlaceWarning(number, x, y));
    }
}

// One record can give several effects: a damage range from the selector, a spell, and one for each
// entry, in that order. A part that fails its test is warned about and the others are still added.
void CMissionLoader::Enchant(Item& item, const MapMagicRecord& record, int number) {
    World& world = GetWorld();
    const auto add = [&](int modifier, int value) {
        if (!IsModifier(world, modifier)) {
            MissionWarning(MagicModifierWarning(number, modifier));
            return;
        }
        item.effects.Add(MakeEffect(world, modifier, value));
        // The price is brought up to date after each effect, so it is current whichever part comes
        // last.
        item.UpdatePrice();
    };
    if (record.selector != 0) {
        // A damage range: the value word's low byte the minimum, its third byte the span.
        const int minimum = static_cast<int>(record.value & 0xFF);
        // A value of 0x00050003 gives minimum 3 and span 5, packed as 3 + 5 * 256 = 1283.
        const int span = static_cast<int>(record.value >> 16 & 0xFF);
        add(kSelectorModifierBase + record.selector, minimum | span << 8);
    }
    if (record.spell != 0) {
        // The whole spell number is tested here, not its low byte, because it is packed as a word
        // beside the power. Books teach the spell; other items cast it.
        if (!IsSpellId(record.spell))
            MissionWarning(MagicSpellWarning(number, record.spell));
        else
            add(item.itemKind == kItemBook ? kModTeachSpell : kModCastSpell,
                PackWords(record.spell, record.power));
    }
    // An entry with the cast modifier is added as a damage bonus, so a cast effect comes only from
    // the spell field above, where spell and power are packed together.
    for (const MapMagicEntry& e : record.entries)
        add(e.modifier == kEntryCastModifier ? int{kModDamageBonus} : int{e.modifier},
            static_cast<int>(e.value));
}
