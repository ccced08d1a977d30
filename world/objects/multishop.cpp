/*
 * Runs a shop that several customers can use at once. The template owns the stock; each customer
 * inside has an instance with a basket and pages that refer to the same items, so what one takes
 * lowers the count the others see. Goods wait in the basket, where an item's owner tells the
 * customer's things from the shop's, until Buy or Sell settles them or a cancel sends them back.
 * Sold out slots stay while pages refer to them, and restocking, which deletes the stock, waits
 * until nobody is inside.
 */
#include "world/objects/multishop.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "world/core/saturate.h"
#include "world/objects/building.h"
#include "world/objects/item.h"
#include "world/objects/itemgen.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/world.h"

namespace {

// Counts are stored in a WORD, so stacks that would together pass 65535 are kept apart instead of
// wrapping round.
constexpr int kStackLimit = std::numeric_limits<WORD>::max();
// Restocks fall due every this many rounds.
constexpr int kRestockPeriod = 180;
// The potions every restock adds to page 4, each a stack of 51 to 100.
constexpr const char* kRestockPotions[] = {
    "Potion Health Regeneration", "Potion Medium Healing", "Potion Big Healing",
    "Potion Mana Regeneration",   "Potion Medium Mana",    "Potion Big Mana",
};

bool IsPlace(int place) {
    return place >= kShopBasketPlace && place < kShopFirstShelfPlace + kShopPages;
}

// The stack at the index, taken out whole (weight and all).
std::unique_ptr<Item> TakeStack(ItemList& list, int index) {
    Item* item = list.At(index);
    if (!item)
        return nullptr;
    // A stack of no count weighs nothing: the plain take keeps the weight right.
    return item->count > 0 ? list.TakeAt(index, item->count) : list.Take(item);
}

// Into the basket at the position. A stackable item joins a stack of its type id only when
// both have the same owner (the customer's or none), so that no trade can turn the shop's
// items into the customer's or the other way round; otherwise it goes in on its own.
Item* PutInBasket(ItemList& basket, std::unique_ptr<Item> item, int position) {
    // Returns the item that now holds the goods. On a merge that is the older stack, the position
    // is ignored and the item passed in is deleted.
    if (item->IsStackable()) {
        const Player* owner = item->Owner();
        const WORD type = item->typeId;
        const int count = item->count;
        Item* stack = basket.FindIf([&](const Item& i) {
            return i.typeId == type && i.IsStackable() && i.Owner() == owner &&
                   i.count + count <= kStackLimit;
        });
        if (stack) {
            // The count is raised directly on the stack, so the list's weight has to be brought up
            // by hand.
            AddSaturated(basket.totalWeight, static_cast<std::int64_t>(item->weight) * count);
            stack->count = static_cast<WORD>(stack->count + count);
            // The joined stack counts as changed if either part was.
            stack->changed |= item->changed;
            return stack;
        }
    }
    AddSaturated(basket.totalWeight, static_cast<std::int64_t>(item->weight) * item->count);
    return basket.OwnerList<Item>::Insert(position, std::move(item));
}

} // namespace

// The kind is tested before stackability, so a potion, scroll or book goes to page 4 even if it
// does not stack. After that, what does not stack goes to page 3, and only stackable weapons and
// armour reach pages 2 and 1.
int ShopPageOf(const Item& item, World* world) {
    switch (item.itemKind) {
    case kItemPotion:
    case kItemScroll:
    case kItemBook:
        return 4;
    default:
        break;
    }
    if (!item.IsStackable())
        return 3;
    if (item.itemKind == kItemWeapon)
        return 2;
    if (item.itemKind == kItemArmour)
        return 1;
    if (world)
        world->Console().Post("Item of strange type is returned to shop - placed to Magic Items");
    return 3;
}

// --- The shop's pages

Item* CMultiShopShelf::SlotAt(int slot) const {
    return slot >= 0 && slot < SlotCount() ? m_slots[static_cast<size_t>(slot)].get() : nullptr;
}

// Callers must go on with the returned item, because the one passed in is gone after a merge. The
// merged result tells them whether the goods landed in an old slot, which other customers' pages
// may already show.
Item* CMultiShopShelf::AddMerging(std::unique_ptr<Item> item, bool& merged) {
    merged = false;
    if (!item)
        return nullptr;
    const bool stackable = item->IsStackable();
    for (const std::unique_ptr<Item>& slot : m_slots) {
        // A sold out slot takes back even an item that does not stack, so a single piece that is
        // returned reappears in its old slot on the pages that refer to it.
        if ((stackable || slot->count == 0) && slot->IsSameAs(*item) &&
            slot->count + item->count <= kStackLimit) {
            slot->count = static_cast<WORD>(slot->count + item->count);
            merged = true;
            return slot.get(); // the item is deleted here
        }
    }
    m_slots.push_back(std::move(item));
    return m_slots.back().get();
}

void CMultiShopShelf::RemoveSoldOut() {
    // An empty slot that some page still refers to must stay, or that page would lose the item
    // behind its slot.
    std::erase_if(
        m_slots, [](const std::unique_ptr<Item>& i) { return i->count == 0 && i->shelfRefs == 0; });
}

// --- A customer's pages

Item* CCustomerShelf::SlotAt(int slot) const {
    return slot >= 0 && slot < SlotCount() ? m_slots[static_cast<size_t>(slot)].Get() : nullptr;
}

void CCustomerShelf::Show(Item& item) {
    // Counts the pages showing the item; ReleaseAll takes the count back.
    ++item.shelfRefs;
    m_slots.emplace_back(&item);
}

void CCustomerShelf::CopyFrom(const CMultiShopShelf& shelf) {
    for (int i = 0; i < shelf.SlotCount(); ++i) {
        Item* item = shelf.SlotAt(i);
        // Sold out slots are skipped, so a slot number on a customer's page need not match the
        // shelf's or another customer's.
        if (item->count > 0)
            Show(*item);
    }
}

// Splits off n pieces as a clone and leaves the original in place, even at count 0, so the slot
// numbers on every page stay valid. Null, with nothing changed, for a bad slot or an n outside 1
// to the count.
std::unique_ptr<Item> CCustomerShelf::Take(int slot, int n) {
    Item* item = SlotAt(slot);
    if (!item || n < 1 || n > item->count)
        return nullptr;
    std::unique_ptr<Item> taken = item->Clone();
    taken->count = static_cast<WORD>(n);
    // The clone is on no page yet, whatever the original's count of references was.
    taken->shelfRefs = 0;
    item->count = static_cast<WORD>(item->count - n);
    return taken;
}

void CCustomerShelf::ReleaseAll() {
    for (const Ref<Item>& slot : m_slots) {
        if (Item* item = slot.Get(); item && item->shelfRefs > 0)
            --item->shelfRefs;
    }
    m_slots.clear();
}

// --- A customer

CMultiShopInstance::CMultiShopInstance(CMultiShopTemplate& shop, Unit& customer)
    : m_template(shop), m_customer(&customer), m_entryCell(customer.location) {
    // Pages are numbered from 1. The copy is made once, so slots added to the shelf later do not
    // show up here by themselves.
    for (int page = 1; page <= kShopPages; ++page)
        CustomerShelf(page).CopyFrom(shop.Shelf(page));
}

Token& CMultiShopInstance::Shop() const {
    return m_template.ShopBuilding();
}

// The page must be 1 to kShopPages; it is not checked here.
const CShopShelfView& CMultiShopInstance::Shelf(int page) const {
    return m_shelves[static_cast<size_t>(page - 1)];
}

Player* CMultiShopInstance::CustomerPlayer() const {
    const Unit* customer = Customer();
    return customer ? customer->Owner() : nullptr;
}

// Page 0 is the basket. Other numbers go on to SendShopStock, where callers pass -1 on entry and
// after changes that may touch more than one page.
void CMultiShopInstance::SendShop(int page) {
    Player* player = CustomerPlayer();
    if (!player) // a null player would reach every player
        return;
    CWorldNotifier& notifier = m_template.GetWorld().Notifier();
    if (page == 0)
        notifier.SendShopTable(Shop(), m_basket, player, kShopBasketKind);
    else
        notifier.SendShopStock(*this, player, page);
}

// --- The shop

CMultiShopTemplate::CMultiShopTemplate(Building& shop, int maxPrice)
    : m_shop(shop), m_maxPrice(maxPrice) {}

CMultiShopTemplate::~CMultiShopTemplate() {
    // The customers' pages refer to items on the shelves, so they go while those items still
    // exist.
    m_instances.clear();
}

World& CMultiShopTemplate::GetWorld() const {
    return m_shop.GetWorld();
}

CMultiShopInstance* CMultiShopTemplate::FindInstance(const Unit& unit) const {
    for (const auto& instance : m_instances) {
        if (instance->Customer() == &unit)
            return instance.get();
    }
    return nullptr;
}

CMultiShopInstance* CMultiShopTemplate::FindOrReport(const Unit& unit) const {
    CMultiShopInstance* instance = FindInstance(unit);
    if (!instance)
        GetWorld().Console().Post("Invalid shop transaction - no such customer");
    return instance;
}

// A unit already inside is only sent the stock again and keeps its basket. False means the shop is
// full.
bool CMultiShopTemplate::Enter(Unit& unit) {
    if (CMultiShopInstance* inside = FindInstance(unit)) {
        inside->SendShop(-1);
        return true;
    }
    if (CustomerCount() >= kMaxShopCustomers)
        return false;
    // The first stock is made when somebody first comes in. It has to be there before the instance
    // is made, whose constructor copies the shelves.
    if (Shelf(1).SlotCount() == 0)
        Restock();
    m_instances.push_back(std::make_unique<CMultiShopInstance>(*this, unit));
    m_instances.back()->SendShop(-1);
    return true;
}

void CMultiShopTemplate::Leave(Unit& unit) {
    CMultiShopInstance* instance = FindInstance(unit);
    if (!instance)
        return;
    // The basket is emptied while the instance still exists, since returned goods may be shown on
    // its pages.
    CancelBasket(*instance);
    RemoveInstance(*instance);
}

// Destroys the instance, so the caller must not use the reference afterwards. The order matters:
// the instance goes first, since RestockIfDue acts only once no customer is left.
void CMultiShopTemplate::RemoveInstance(CMultiShopInstance& instance) {
    std::erase_if(m_instances, [&](const auto& i) { return i.get() == &instance; });
    for (CMultiShopShelf& shelf : m_shelves)
        shelf.RemoveSoldOut();
    RestockIfDue();
}

void CMultiShopTemplate::NotifyInstances(const CMultiShopInstance* except, int page) {
    for (const auto& instance : m_instances) {
        if (instance.get() != except)
            instance->SendShop(page);
    }
}

// True when the goods joined an old slot. A new slot is shown on this customer's page only; others
// already inside do not get it.
bool CMultiShopTemplate::ReturnToShelf(CMultiShopInstance& instance, std::unique_ptr<Item> item) {
    const int page = ShopPageOf(*item, &GetWorld());
    // Without this the goods would still count as a customer's, and Buy would pass over them.
    item->owner = nullptr;
    item->shelfRefs = 0;
    bool merged = false;
    Item* kept = Shelf(page).AddMerging(std::move(item), merged);
    if (!merged)
        instance.CustomerShelf(page).Show(*kept);
    return merged;
}

// Tries the pack, then a sack on the ground at the unit's cell, or at the cell where it entered
// when the unit is gone. If the drop leaves the contents behind, they go to the shelves so that
// they are not lost.
void CMultiShopTemplate::GiveToCustomer(CMultiShopInstance& instance, std::unique_ptr<Item> item) {
    Unit* customer = instance.Customer();
    if (customer && customer->bag) {
        customer->bag->Add(std::move(item));
        return;
    }
    auto contents = std::make_unique<ItemList>();
    contents->Add(std::move(item));
    const CLocation& cell = customer ? customer->location : instance.EntryCell();
    GetWorld().Sacks().DropAtAndNotify(cell, contents, 0);
    if (!contents) // dropped
        return;
    while (contents->Head())
        ReturnToShelf(instance, TakeStack(*contents, 0));
}

// Called once at the end of a trade, when money and goods have all moved, rather than for each
// stack.
void CMultiShopTemplate::SendCustomer(CMultiShopInstance& instance) {
    if (Player* player = instance.CustomerPlayer())
        player->AddMoney(0, 0);
    if (Unit* customer = instance.Customer()) {
        customer->AddCarriedWeight(0);
        GetWorld().Notifier().SendUnitUpdate(*customer, nullptr, kShopCustomerUpdate);
    }
}

void CMultiShopTemplate::Buy(Unit& unit) {
    CMultiShopInstance* instance = FindOrReport(unit);
    if (!instance)
        return;
    ItemList& basket = instance->Basket();
    Player* player = instance->CustomerPlayer();
    if (player && unit.bag) {
        // The index moves on only past stacks that stay; a bought one leaves the list and the next
        // takes its place.
        for (int i = 0; Item* item = basket.At(i);) {
            // Worked out in 64 bits, as a large count times the price can exceed an int.
            const std::int64_t cost = static_cast<std::int64_t>(item->count) * item->Price();
            if (item->Owner() || cost < 0) {
                ++i;
                continue;
            }
            // Stops at the first stack the money does not cover, even if a later one is cheaper.
            // With 100 money and stacks costing 60, 50 and 30, the first is bought and the other
            // two stay in the basket.
            if (player->money < cost)
                break;
            player->money = static_cast<int>(player->money - cost);
            std::unique_ptr<Item> bought = TakeStack(basket, i);
            bought->owner = player;
            bought->shelfRefs = 0;
            GiveToCustomer(*instance, std::move(bought));
        }
    }
    instance->SendShop(0);
    SendCustomer(*instance);
}

void CMultiShopTemplate::Sell(Unit& unit) {
    CMultiShopInstance* instance = FindOrReport(unit);
    if (!instance)
        return;
    ItemList& basket = instance->Basket();
    bool merged = false;
    if (Player* player = instance->CustomerPlayer()) {
        for (int i = 0; Item* item = basket.At(i);) {
            // The shop's own goods and items without a price above 0 stay in the basket.
            if (!item->Owner() || item->Price() <= 0) {
                ++i;
                continue;
            }
            // The shop pays half the stack's price, rounded up: 3 pieces at 5 make 15, and (15 +
            // 1) / 2 = 8. It is worked out before ReturnToShelf, which may delete the item.
            const std::int64_t gain =
                (static_cast<std::int64_t>(item->count) * item->Price() + 1) / 2;
            player->money = Saturate<int>(player->money + gain);
            merged |= ReturnToShelf(*instance, TakeStack(basket, i));
        }
    }
    // Other customers need telling only when an old slot grew, as new slots are not on their
    // pages.
    if (merged)
        NotifyInstances(instance, -1);
    instance->SendShop(0);
    instance->SendShop(-1);
    SendCustomer(*instance);
}

// Hands the item back when the unit is no customer, so the caller still owns it; null means the
// basket took it.
std::unique_ptr<Item> CMultiShopTemplate::PutIntoBasket(Unit& unit, int position,
                                                        std::unique_ptr<Item> item) {
    CMultiShopInstance* instance = FindOrReport(unit);
    if (!instance || !item)
        return item;
    // This mark lets Sell pay for the item and keeps Buy from charging for it.
    item->owner = instance->CustomerPlayer();
    PutInBasket(instance->Basket(), std::move(item), position);
    return nullptr;
}

std::unique_ptr<Item> CMultiShopTemplate::TakeFromBasket(Unit& unit, int index, int n) {
    CMultiShopInstance* instance = FindOrReport(unit);
    if (!instance)
        return nullptr;
    ItemList& basket = instance->Basket();
    const Item* item = basket.At(index);
    // Goods without an owner are still the shop's and can leave for the customer only through Buy.
    if (!item || !item->Owner())
        return nullptr;
    return basket.TakeAt(index, n);
}

void CMultiShopTemplate::Move(Unit& unit, int from, int slot, int to, int position, int n) {
    CMultiShopInstance* instance = FindOrReport(unit);
    if (!instance || !IsPlace(from))
        return;
    ItemList& basket = instance->Basket();
    // The basket gives 0 and the shelves their page numbers, which is what SendShop expects.
    const int fromPage = from - kShopBasketPlace;
    // A refused move sends the source place again, so the customer sees it as it really is.
    const auto refuse = [&] { instance->SendShop(fromPage); };
    if (!IsPlace(to) || (to == kShopBasketPlace && position < 0)) {
        refuse();
        return;
    }

    std::unique_ptr<Item> item;
    if (from == kShopBasketPlace) {
        // The customer's own items leave the basket only for the customer's pack or by sale.
        const Item* stack = basket.At(slot);
        if (stack && stack->Owner() && to != kShopBasketPlace) {
            refuse();
            return;
        }
        // A move inside the basket also takes the pieces out and puts them back at the new
        // position.
        item = basket.TakeAt(slot, n);
    } else {
        item = instance->CustomerShelf(fromPage).Take(slot, n);
    }
    if (!item) {
        refuse();
        return;
    }
    // The count on the shared slot has fallen, so the others showing this page need it again.
    if (from != kShopBasketPlace)
        NotifyInstances(instance, fromPage);

    // For a shelf only the fact that it is one counts: ReturnToShelf picks the page by the item,
    // not by the place asked for.
    if (to == kShopBasketPlace)
        PutInBasket(basket, std::move(item), position);
    else if (ReturnToShelf(*instance, std::move(item)))
        NotifyInstances(instance, -1);
}

// Empties the basket from the front: the customer's own items go back to the customer, unpaid
// goods to the shelves. The instance stays open; Leave and Tick remove it separately.
void CMultiShopTemplate::CancelBasket(CMultiShopInstance& instance) {
    ItemList& basket = instance.Basket();
    bool returned = false;
    bool given = false;
    while (basket.Head()) {
        std::unique_ptr<Item> item = TakeStack(basket, 0);
        if (item->Owner()) {
            GiveToCustomer(instance, std::move(item));
            given = true;
        } else {
            ReturnToShelf(instance, std::move(item));
            returned = true;
        }
    }
    instance.SendShop(0);
    instance.SendShop(-1);
    if (returned)
        NotifyInstances(&instance, -1);
    if (given)
        SendCustomer(instance);
}

void CMultiShopTemplate::Cancel(Unit& unit) {
    if (CMultiShopInstance* instance = FindOrReport(unit))
        CancelBasket(*instance);
}

bool CMultiShopTemplate::Restock() {
    // The pages of anyone inside refer to the items about to be deleted.
    if (!m_instances.empty())
        return false;
    for (CMultiShopShelf& shelf : m_shelves)
        shelf.DeleteAll();
    World& world = GetWorld();
    ItemCandidateSet set(world);
    set.BuildWeapons(m_minPrice, m_maxPrice);
    set.PickUniform(100, 2, Shelf(2).Slots());
    set.BuildArmour(m_minPrice, m_maxPrice);
    set.PickUniform(100, 2, Shelf(1).Slots());
    set.BuildEnchantable(m_minPrice, m_maxPrice);
    set.PickUniform(20, 1, Shelf(3).Slots());
    set.BuildBooksAndScrolls(m_minPrice, m_maxPrice);
    // One to eight picks, besides the copies of every book that PickUniform puts in first.
    set.PickUniform(world.Rng().Random1(8), 1, Shelf(4).Slots());
    for (const char* name : kRestockPotions) {
        auto potion = std::make_unique<Item>(world, name);
        // A draw of 1 to 50 plus 50 gives the 51 to 100 pieces.
        potion->count = static_cast<WORD>(world.Rng().Random1(50) + 50);
        if (potion->typeId == 0) // the tables lack it (the console says so)
            continue;
        bool merged = false;
        Shelf(4).AddMerging(std::move(potion), merged);
    }
    return true;
}

void CMultiShopTemplate::RestockIfDue() {
    // Restocks missed while customers were inside are made up by a single one: after 540 rounds
    // three may be due, but the shelves are filled once and the count returns to 0.
    if (m_restockDue >= 1 && m_instances.empty()) {
        Restock();
        m_restockDue = 0;
    }
}

void CMultiShopTemplate::Tick(const std::function<void(Unit&)>& leave) {
    World& world = GetWorld();
    if (!world.multiplayerMission)
        return;
    if (world.roundCounter % kRestockPeriod == 0) {
        ++m_restockDue;
        RestockIfDue();
    }
    // Collected first because removing a customer changes m_instances, which must not happen while
    // it is being walked.
    std::vector<CMultiShopInstance*> gone;
    for (const auto& instance : m_instances) {
        const Player* player = instance->CustomerPlayer();
        if (!player || !player->IsInMission())
            gone.push_back(instance.get());
    }
    for (CMultiShopInstance* instance : gone) {
        // The callback may have removed more than one customer, so the pointer is looked up in the
        // list before it is used.
        const bool inside = std::any_of(m_instances.begin(), m_instances.end(),
                                        [&](const auto& i) { return i.get() == instance; });
        if (!inside)
            continue;
        Unit* customer = instance->Customer();
        if (customer && leave) {
            leave(*customer);
        } else {
            // Without a unit or a callback the instance is closed here, in the same order as in
            // Leave.
            CancelBasket(*instance);
            RemoveInstance(*instance);
        }
    }
}
