/*
 * Walks the world's lists and writes down each broken ownership or identity rule as a line of
 * text, without changing the world. The players' lists are gone through first, which checks units
 * against their owners and records who lists each unit; the live units are then held against that
 * record. Live units, corpses, buildings and sacks, with the items they hold, pass through one
 * shared checker, so a clash between two different lists is found too.
 */
#include "tools/hostload/worldcheck.h"

#include <map>
#include <set>

#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/lists/sacklist.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/objects/building.h"
#include "world/objects/humanoid.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace hostload {

namespace {

template <class List, class Fn>
void ForEach(List& list, Fn fn) {
    typename List::Iter it;
    for (auto* p = it.First(list); p; p = it.Next())
        fn(*p);
}

class Checker {
public:
    explicit Checker(WorldCheck& result) : m_result(result) {}

    void Object(const Token& token, const std::string& where) {
        // Id 0 counts as no id: such objects are neither counted nor compared, so several may
        // share it.
        if (token.id == 0)
            return;
        ++m_result.objects;
        // The first object met keeps the id, and meeting that same object again is no fault. If a
        // unit with id 7 is followed by a sack with id 7, the stored pointer differs and the sack
        // is reported.
        const auto [at, fresh] = m_ids.emplace(token.id, &token);
        if (!fresh && at->second != &token)
            Fault("id " + std::to_string(token.id) + " names two objects (" + where + ")");
    }
    void Item(const ::Item& item, const std::string& where) {
        ++m_result.items;
        // Items are told apart by address, not id, so even one without an id is caught on its
        // second meeting, in the same list or another.
        if (!m_items.insert(&item).second)
            Fault("an item of type " + std::to_string(item.typeId) + " lies in two places (" +
                  where + ")");
        Object(item, where);
    }
    void Items(ItemList* list, const std::string& where) {
        if (list)
            ForEach(*list, [&](::Item& i) { Item(i, where); });
    }
    void Carried(Unit& unit, const std::string& where) {
        Object(unit, where);
        Items(unit.bag.get(), "bag of " + std::to_string(unit.id));
        if (auto* h = dynamic_cast<Humanoid*>(&unit))
            for (const auto& worn : h->equipment)
                if (worn)
                    Item(*worn, "worn by " + std::to_string(unit.id));
    }
    void Fault(const std::string& line) { m_result.faults.push_back(line); }

private:
    // Refers to the caller's result, which must outlive the checker.
    WorldCheck& m_result;
    std::map<unsigned, const Token*> m_ids;
    std::set<const ::Item*> m_items;
};

} // namespace

WorldCheck CheckWorld(World& world) {
    WorldCheck result;
    Checker check(result);
    // Must be filled from all players before the live units are checked against it.
    std::map<const Unit*, const Player*> listedBy;
    ForEach(world.Players(), [&](Player& p) {
        ForEach(p.units, [&](Unit& u) {
            if (u.Owner() != &p)
                check.Fault("unit " + std::to_string(u.id) + " is listed by player " +
                            std::to_string(p.id) + " but owned by another");
            const auto [at, fresh] = listedBy.emplace(&u, &p);
            if (!fresh && at->second != &p)
                check.Fault("unit " + std::to_string(u.id) + " is listed by two players");
        });
        ForEach(p.groups, [&](UnitGroup& g) {
            ForEach(g.Units(), [&](Unit& u) {
                if (u.Owner() != &p || !p.units.Contains(&u))
                    check.Fault("unit " + std::to_string(u.id) + " of a group of player " +
                                std::to_string(p.id) + " is not that player's");
            });
        });
    });
    ForEach(world.LiveUnits(), [&](Unit& u) {
        check.Carried(u, "live unit");
        // Being listed by anyone is enough here, since a listing under the wrong player was
        // already reported above.
        if (u.Owner() && !listedBy.count(&u))
            check.Fault("live unit " + std::to_string(u.id) + " is not among its owner's units");
    });
    ForEach(world.Corpses(), [&](Unit& u) { check.Carried(u, "corpse"); });
    ForEach(world.Buildings(), [&](Building& b) { check.Object(b, "building"); });
    ForEach(world.Sacks(), [&](Sack& s) {
        check.Object(s, "sack");
        check.Items(s.contents.get(), "sack " + std::to_string(s.id));
    });
    return result;
}

} // namespace hostload
