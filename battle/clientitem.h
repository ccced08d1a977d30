// CClientItem: the client's picture of one item or stack of items, built from the host's item
// records: its code, flags, packed property list and count, and where the interface keeps it.
// It names its picture file, tells whether its class is held in both hands and builds its
// tooltip from the item-name, property-name, spell-name and main text tables.
//
// The property list comes from the host and from hero files: every reader of it walks only
// within the bytes the record holds, whatever its entry count says.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text/texttable.h"
#include "platform/object/runtimeclass.h"
#include "platform/wintypes.h"

class CFile;
struct ItemRecordView;

// The item code of money.
inline constexpr WORD ItemCodeMoney = 0xFFFF;

// Property codes the client reads.
enum ItemProperty : BYTE {
    ItemPropertyPrice = 1,       // an i32
    ItemPropertyDamageMin = 13,  // followed by 14, the span
    ItemPropertyDamageSpan = 14,
    ItemPropertyItemLore = 38,
    ItemPropertyCastSpell = 41,  // followed by 50, its power
    ItemPropertyTeachSpell = 42,
    ItemPropertyElementFirst = 44, // 44 to 48: each a pair of the same code, minimum then span
    ItemPropertyElementLast = 48,
    ItemPropertySpellPower = 50,
    ItemPropertyMagicMarker = 51,
};

// Containers that hold client items.
enum ItemContainer : int {
    ItemContainerNone = 0,
    ItemContainerWorn = 1,
    ItemContainerBackpack = 2,
    ItemContainerShopTable = 4, // 5 to 8 the shop's shelves
};

// The kind of an item code (bits 8-11): 1 weapon, 2 shield, 3 to 13 armour, 14 other items.
inline int ItemKindOf(WORD code) {
    return (code >> 8) & 0xF;
}
inline constexpr int ItemKindOther = 14;

class CClientItem : public CObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    // Count 1, shop slots -1, everything else 0, no property buffer.
    CClientItem() = default;
    explicit CClientItem(WORD objectId) : id(objectId) {}
    CClientItem(WORD objectId, int shelfNumber) : id(objectId), shelf(shelfNumber) {}
    // A network item record: code, count, flags, the entry count and the property bytes.
    CClientItem(const ItemRecordView& record, int container);
    CClientItem(const CClientItem&) = default;
    CClientItem& operator=(const CClientItem&) = default;
    ~CClientItem() override;

    // --- Filling
    // Sets the code and makes a property buffer of capacity bytes (an unsigned byte); the entry
    // count stays.
    void SetType(WORD code, int capacity);
    // Appends a two-byte entry; false (nothing added) when the buffer has no room for it.
    bool AddProperty(BYTE code, BYTE value);

    // --- Reading
    // The value of the last entry with the code (the whole i32 for the price), 0 when none.
    LONG GetProperty(BYTE code) const;
    // The first code among 2..11, 27..31, 33..37 (statistics, health and mana, skills), or 0.
    BYTE GetFirstBonusCode() const;
    // The digits that name the item's picture ("graphics\inventory\" + them + ".16a").
    std::string GetPictureName() const;
    std::string PicturePath() const;
    // The picture file can't be opened through the file layer.
    bool IsPictureMissing() const;
    // The item-name table knows the code.
    bool HasName() const;
    // The hero picture of the item's class is one of the two-handed ones.
    bool IsTwoHanded() const;
    // The item check of the diagnostics: money, or a named item whose property list fills its
    // bytes exactly as its entry count says.
    bool IsValid() const;
    // For the diagnostics: the name (or "?") with the code and count.
    std::string Describe() const;
    // The tooltip: lines separated by "#"; empty for a code without a name.
    std::string FormatTooltip() const;

    // --- The hero-file form: code, flags, entry count, byte count, then the bytes.
    void Write(CFile& file) const;
    // False when the file ends early; the record then holds no property buffer.
    bool Read(CFile& file);

    WORD id = 0;
    WORD type = 0;
    BYTE flags = 0;
    BYTE propertyCount = 0;
    BYTE propertyBytes = 0;
    // propertyBytes bytes.
    std::vector<BYTE> properties;
    LONG count = 1;
    int shelf = 0;
    int containerKind = ItemContainerNone;
    int shopSlot = -1;
    int shopSourceSlot = -1;

private:
    // Calls fn(code, value) for the entries that lie whole within the buffer, at most
    // propertyCount of them; returns the number of bytes they took.
    template <class Fn>
    int ForEachProperty(Fn fn) const;
};

// Items an owner keeps (a display object, a panel): owned, and copied item by item.
class CClientItems : public std::vector<std::unique_ptr<CClientItem>> {
public:
    CClientItems() = default;
    CClientItems(const CClientItems& other) : std::vector<std::unique_ptr<CClientItem>>() {
        CopyFrom(other);
    }
    CClientItems& operator=(const CClientItems& other) {
        if (this != &other) {
            clear();
            CopyFrom(other);
        }
        return *this;
    }
    CClientItems(CClientItems&&) = default;
    CClientItems& operator=(CClientItems&&) = default;
    ~CClientItems() = default;

private:
    void CopyFrom(const CClientItems& other) {
        reserve(other.size());
        for (const std::unique_ptr<CClientItem>& item : other)
            push_back(item ? std::make_unique<CClientItem>(*item) : nullptr);
    }
};

// What an item's tooltip and the spell summary of the selected casters show of a spell at a
// power (0 to 255), from the rules of the world's spells (the client's copy of the static data).
struct ItemSpellFacts {
    int manaCost = 0;
    int school = 0; // 1 fire .. 5 astral; 0 without a row
    int damageMin = 0;
    int damageSpan = 0;
    int level = 0;
    int duration = 0; // in 16ths
    int speedChange = 0;
    int bless = 0;
    int curse = 0;
    int protection = 0;
    int rays = 0;
    int lightChange = 0;
    int shield = 0;
};
ItemSpellFacts SpellFactsAt(int spell, int power);

// Line n of a text table, or "" when the table is not loaded or does not reach it.
const char* TableText(TextTableId table, int n);

// The level byte of the world's item made from an item code, shown in the tooltip of an item
// that is not of kind 14 and casts a spell; none when the code makes no item. Item making
// belongs to the world's item factory: the game installs it with its parts
// (program/gameparts.cpp); while it is unset, or gives none, the tooltip leaves that line out.
std::function<std::optional<int>(WORD code)>& ItemLevelSource();
