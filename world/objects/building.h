// Building: a structure on the map that takes up a rectangle of cells, with hit points and a
// defence record, hurt by magic only. Shop: a building that hosts a shop's trade.
#pragma once

#include <memory>
#include <string_view>

#include "world/objects/multishop.h"
#include "world/objects/token.h"
#include "world/objects/unitrecords.h"

class BuildingLine;
class Unit;

// Building kinds that regain hit points: the healing and the mana well.
inline constexpr int kBuildingHealingWellKind = 15;
inline constexpr int kBuildingManaWellKind = 16;

class Building : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    // No kind: 50 hit points, not on the map.
    Building() { Create(""); }
    Building(World& world, const CLocation& location, Player* owner = nullptr)
        : Token(world, location, owner) {
        Create("");
    }
    // The mission loader's: the kind's row with the given footprint (the row's for 0 by 0),
    // placed on the world's map.
    Building(World& world, BYTE kind, const CLocation& location, int width, int height);
    // Gives its id back and leaves the world's map.
    ~Building() override;

    bool IsBuilding() const override { return true; }
    virtual bool IsOutpost() const { return false; }

    // The kind of the building table's last row named exactly name (names shorter than two
    // characters make no kind), set up with the row's footprint. A name no row has says
    // "Invalid building <name> created." on the console and leaves a building of no kind.
    void Create(std::string_view name);
    // The kind's row: its hit points and values, and the given footprint with every cell
    // taken (the row's footprint and masks for 0 by 0); then the building goes on the map.
    // False when the kind has no row or the building could not be placed.
    bool SetUp(int width, int height);
    // Once per round: a well that is down regains a hit point every 60 rounds.
    void Tick() override;

    // The footprint's bit of a cell in the cell and blocking masks: cell (column c, row r) of
    // the footprint has bit (r x width + c) mod 32.
    int FootprintBit(int column, int row) const {
        return ((row * footprintWidth + column) % 32 + 32) % 32;
    }

    // The damage the building takes from a damage record (null gives 0; none when its maximum
    // hit points are 0): the magic range less 5, at least 0. Damage that reaches the hit points
    // takes with it the virtual casters on the building's cell. The caller takes the damage off.
    int TakeDamage(const DamageRecord* record, Unit* attacker);

    // The kind's row of the building table, or null.
    const BuildingLine* staticRow = nullptr;
    short hitPoints = 50;
    // 0: the building can't be damaged.
    short maxHitPoints = 50;
    // Saved with the building.
    short savedWord = 0;
    // Column 2 of the row.
    BYTE rowByte = 0;
    DefenceRecord defence;
    // The footprint in cells, from the location (its top-left cell).
    BYTE footprintWidth = 0;
    BYTE footprintHeight = 0;
    // The footprint cells closed to walkers (a set bit) or open, at the cost of cracked ground.
    DWORD blockingMask = 0;
    // The footprint cells the building takes up.
    DWORD cellMask = 0;
};

// A building that hosts a shop's trade: a unit that uses it has the shop opened on its
// player's screen. Requests go to the shop's trade with the customer first.
class Shop : public Building {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    static constexpr int kDefaultMaxPrice = 10000000;

    Shop() : m_trade(MakeTrade()) {}
    Shop(World& world, const CLocation& location, Player* owner = nullptr)
        : Building(world, location, owner), m_trade(MakeTrade()) {}
    Shop(World& world, BYTE kind, const CLocation& location)
        : Building(world, kind, location, 0, 0), m_trade(MakeTrade()) {}
    ~Shop() override;

    CMultiShopTemplate& Trade() { return *m_trade; }
    int MaxPrice() const { return m_maxPrice; }
    void SetMaxPrice(int price);
    // The lower bound of the stock's prices, for the trade's next restock; not saved (the
    // campaign's shop hears it with every restock it asks for).
    int MinPrice() const { return m_trade->MinPrice(); }
    void SetMinPrice(int price) { m_trade->SetMinPrice(price); }

    // The trade's tick; customers that must go leave through Leave. No regeneration.
    void Tick() override;
    // The unit comes in; in a multiplayer mission it leaves the map. False when the shop is
    // full.
    bool Enter(Unit& unit);
    // The unit goes; in a multiplayer mission it returns to the map. Everyone hears of it.
    // Nothing for a unit that is not inside.
    void Leave(Unit& unit);

    bool Restock() { return m_trade->Restock(); }
    void Buy(Unit& unit) { m_trade->Buy(unit); }
    void Sell(Unit& unit) { m_trade->Sell(unit); }
    // A refused item comes back for the caller to put back into the pack.
    std::unique_ptr<Item> PutIntoBasket(Unit& unit, int position, std::unique_ptr<Item> item) {
        return m_trade->PutIntoBasket(unit, position, std::move(item));
    }
    // Null when refused.
    std::unique_ptr<Item> TakeFromBasket(Unit& unit, int index, int n) {
        return m_trade->TakeFromBasket(unit, index, n);
    }
    void Move(Unit& unit, int from, int slot, int to, int position, int n) {
        m_trade->Move(unit, from, slot, to, position, n);
    }
    void Cancel(Unit& unit) { m_trade->Cancel(unit); }

private:
    std::unique_ptr<CMultiShopTemplate> MakeTrade() {
        return std::make_unique<CMultiShopTemplate>(*this, kDefaultMaxPrice);
    }

    int m_maxPrice = kDefaultMaxPrice;
    std::unique_ptr<CMultiShopTemplate> m_trade;
};
