// The trade of a shop building: four shelves of stock shared by every customer and restocked
// from item generation, and for each unit inside a private view of those shelves with a basket
// of items to buy (the shop's, no owner) and to sell (the customer's player's). Every change
// goes back to the customer, and shelf changes to the other customers, through the host's
// shop senders. Nothing here is saved: a loaded shop starts with empty shelves.
//
// Shelf pages: 1 armour and shields, 2 weapons, 3 enchanted and other items, 4 books, scrolls
// and potions. Places of a move: 4 the basket, 5 to 8 the customer's shelves of pages 1 to 4.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/wintypes.h"
#include "world/core/ref.h"
#include "world/lists/itemlist.h"
#include "world/map/location.h"
#include "world/services/notifier.h"

class Building;
class CMultiShopTemplate;
class Item;
class Player;
class Unit;
class World;

inline constexpr int kShopPages = 4;
inline constexpr int kShopBasketPlace = 4;
inline constexpr int kShopFirstShelfPlace = 5;
// Customers inside one shop at a time.
inline constexpr int kMaxShopCustomers = 250;
// The list kind of the basket in the shop senders.
inline constexpr int kShopBasketKind = 4;
// The fields of a customer's update after a trade: load, speed and the item list.
inline constexpr DWORD kShopCustomerUpdate = 0x00A08000u;

// The page an item belongs on. A stackable item that is neither a weapon nor armour goes to
// page 3 and, when a world is given, says so on its console.
int ShopPageOf(const Item& item, World* world = nullptr);

// One page of the shop's stock. It owns its items; a slot whose count has fallen to 0 keeps its
// item until no customer shows it any more.
class CMultiShopShelf final : public CShopShelfView {
public:
    int SlotCount() const override { return static_cast<int>(m_slots.size()); }
    Item* SlotAt(int slot) const override;

    // A stackable item joins the first slot whose item is the same (while the count fits 16
    // bits); one that is not joins the first same item whose count is 0. The item is then
    // deleted and the slot's item comes back in its place; merged is set. Otherwise the item
    // is appended and comes back; merged is cleared. Null for a null item.
    Item* AddMerging(std::unique_ptr<Item> item, bool& merged);
    // Deletes every slot whose item has count 0 and is shown to no customer.
    void RemoveSoldOut();
    void DeleteAll() { m_slots.clear(); }
    // What item generation appends picks to.
    std::vector<std::unique_ptr<Item>>& Slots() { return m_slots; }

private:
    std::vector<std::unique_ptr<Item>> m_slots;
};

// One page as a customer sees it: the shop's items that were on it (with a count) when the
// customer came in, and those the customer returned since. Each item shown counts in its
// shelfRefs.
class CCustomerShelf final : public CShopShelfView {
public:
    CCustomerShelf() = default;
    CCustomerShelf(const CCustomerShelf&) = delete;
    CCustomerShelf& operator=(const CCustomerShelf&) = delete;
    ~CCustomerShelf() { ReleaseAll(); }

    int SlotCount() const override { return static_cast<int>(m_slots.size()); }
    Item* SlotAt(int slot) const override;

    // Shows the item in a new slot.
    void Show(Item& item);
    // Every item of the shop's page that has a count.
    void CopyFrom(const CMultiShopShelf& shelf);
    // n items of the slot's stack, split off the shop's item (which keeps the rest, possibly
    // 0). Null, and nothing changed, unless the slot holds an item and 1 <= n <= its count.
    std::unique_ptr<Item> Take(int slot, int n);
    // Shows nothing any more.
    void ReleaseAll();

private:
    std::vector<Ref<Item>> m_slots;
};

// One customer inside the shop: the unit that entered, its view of the four pages and its
// basket.
class CMultiShopInstance final : public CShopStockView {
public:
    CMultiShopInstance(CMultiShopTemplate& shop, Unit& customer);
    CMultiShopInstance(const CMultiShopInstance&) = delete;
    CMultiShopInstance& operator=(const CMultiShopInstance&) = delete;
    ~CMultiShopInstance() = default;

    Token& Shop() const override;
    const CShopShelfView& Shelf(int page) const override;
    CCustomerShelf& CustomerShelf(int page) { return m_shelves[static_cast<size_t>(page - 1)]; }

    // The unit that entered; null once it is gone.
    Unit* Customer() const { return m_customer.Get(); }
    // The customer's player; null without one.
    Player* CustomerPlayer() const;
    // Where the customer stood when it entered.
    const CLocation& EntryCell() const { return m_entryCell; }
    ItemList& Basket() { return m_basket; }

    // To the customer's player: 0 the basket, 1 to 4 that page, -1 every page. Nothing without
    // a player.
    void SendShop(int page);

private:
    CMultiShopTemplate& m_template;
    Ref<Unit> m_customer;
    CLocation m_entryCell;
    std::array<CCustomerShelf, kShopPages> m_shelves;
    ItemList m_basket;
};

// The shop's side of the trade: the stock and the customers. Requests of a unit that has not
// entered say "Invalid shop transaction - no such customer" on the console and change nothing.
class CMultiShopTemplate {
public:
    // The shop's stock is priced up to its maximum price.
    explicit CMultiShopTemplate(Building& shop, int maxPrice = 10000000);
    CMultiShopTemplate(const CMultiShopTemplate&) = delete;
    CMultiShopTemplate& operator=(const CMultiShopTemplate&) = delete;
    // Deletes the customers' views and baskets, then the stock.
    ~CMultiShopTemplate();

    Building& ShopBuilding() const { return m_shop; }
    World& GetWorld() const;
    CMultiShopShelf& Shelf(int page) { return m_shelves[static_cast<size_t>(page - 1)]; }
    int CustomerCount() const { return static_cast<int>(m_instances.size()); }
    void SetMaxPrice(int price) { m_maxPrice = price; }
    int MaxPrice() const { return m_maxPrice; }
    // The stock's equipment, magic items and books are priced from the minimum (0 unless set).
    void SetMinPrice(int price) { m_minPrice = price; }
    int MinPrice() const { return m_minPrice; }

    // The unit comes in: a view of the shelves (restocked first when page 1 is empty) and an
    // empty basket, all four pages sent to it. False when kMaxShopCustomers are inside. A
    // unit that is inside already keeps its view and basket and gets the pages again.
    bool Enter(Unit& unit);
    // The unit's view and basket, or null: only the unit that entered trades through them.
    CMultiShopInstance* FindInstance(const Unit& unit) const;
    // The unit goes: its basket is cancelled (its own items back to it, the shop's to the
    // shelves), its view released, the items sold out and shown to nobody deleted, then a due
    // restock. Nothing for a unit that is not inside.
    void Leave(Unit& unit);

    // Buys the shop's items of the basket in order, up to the first the player can't pay
    // for (it and the rest stay); an item of a negative price is not for sale and stays. The
    // cost is count x price in 64 bits. A customer without a pack buys nothing.
    void Buy(Unit& unit);
    // Sells the player's items of the basket that have a price above 0, for half of count x
    // price (halves up); the money stops at the largest int.
    void Sell(Unit& unit);
    // The customer's item (taken out of its pack by the caller) goes into the basket at the
    // position (the end for a position past it), owned by the customer's player. The item
    // comes back when the unit is not a customer.
    std::unique_ptr<Item> PutIntoBasket(Unit& unit, int position, std::unique_ptr<Item> item);
    // n items of the basket's stack at the index, for the caller to put into the customer's
    // pack. Null, and nothing changed, unless the stack is the customer's own (the shop's
    // items are bought, not taken) and 1 <= n <= its count.
    std::unique_ptr<Item> TakeFromBasket(Unit& unit, int index, int n);
    // n items from the slot of a place to another (see the places above). A place outside
    // 4..8, a slot that holds nothing, n outside 1..count, a position below 0 in the basket,
    // or one of the customer's items put on a shelf are refused: nothing changes and the
    // source is sent again.
    void Move(Unit& unit, int from, int slot, int to, int position, int n);
    // Every item of the basket goes back: the customer's to its pack, the shop's to the shelves.
    void Cancel(Unit& unit);

    // New stock when no customer is inside; false (nothing changed) otherwise.
    bool Restock();
    // Restock when one is due and nobody is inside.
    void RestockIfDue();
    // Once per round, in a multiplayer mission: a restock is due every 180 rounds; every
    // customer whose unit or player is gone, or whose player is no longer in the mission,
    // leaves: through leave (the shop's own leaving, which ends in Leave) while its unit
    // exists, else here.
    void Tick(const std::function<void(Unit&)>& leave = {});

    // Every customer but the one given gets the page (as SendShop).
    void NotifyInstances(const CMultiShopInstance* except, int page);

private:
    CMultiShopInstance* FindOrReport(const Unit& unit) const;
    // Returns an item to its page: it joins the shop's stack when it can (true), else it is a
    // new slot of the shop's page that this customer sees too.
    bool ReturnToShelf(CMultiShopInstance& instance, std::unique_ptr<Item> item);
    // An item bought or given back goes into the customer's pack; without one it is dropped
    // where the customer stands (or stood when it entered), and when no sack can take it
    // there the shop keeps it.
    void GiveToCustomer(CMultiShopInstance& instance, std::unique_ptr<Item> item);
    // The basket is emptied as Cancel says and the customer told; the customer's own items
    // given back update its load.
    void CancelBasket(CMultiShopInstance& instance);
    // Load, money and the unit's update after a trade.
    void SendCustomer(CMultiShopInstance& instance);
    void RemoveInstance(CMultiShopInstance& instance);

    Building& m_shop;
    int m_restockDue = 0;
    std::array<CMultiShopShelf, kShopPages> m_shelves;
    std::vector<std::unique_ptr<CMultiShopInstance>> m_instances;
    int m_maxPrice;
    int m_minPrice = 0;
};
