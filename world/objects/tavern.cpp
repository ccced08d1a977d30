/*
 * Runs a tavern's trade from offer through hire to refund. ShowOffer first undoes the player's
 * provisional hires from this tavern, then makes a sample unit per slot and remembers the player
 * and the level. Hire accepts only that player and level, checks the whole request before changing
 * anything, then makes fresh units and records them with the price paid, which is what the next
 * ShowOffer undoes.
 */
#include "world/objects/tavern.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "world/lists/unitgroup.h"
#include "world/objects/human.h"
#include "world/objects/player.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/world.h"

const CRuntimeClass Tavern::Class = RuntimeClassOf<Tavern, Building>("Tavern");

int LevelFactor(int level) {
    static constexpr std::array<int, 16> kFactors = {0,  0,   0,   10,  15,   20,   40,   60,
                                                     80, 100, 600, 800, 1000, 6000, 8000, 10000};
    // Level 47 gives tens 4 and so factor 15; a level of 160 or more lies past the table and gives
    // 0.
    const int tens = level / 10;
    return tens >= 0 && tens < static_cast<int>(kFactors.size())
               ? kFactors[static_cast<size_t>(tens)]
               : 0;
}

int LevelClass(int level) {
    const int tens = level / 10;
    if (tens >= 1 && tens <= 5)
        return 1;
    if (tens >= 6 && tens <= 9)
        return 2;
    if (tens >= 10 && tens <= 12)
        return 3;
    if (tens >= 13 && tens <= 15)
        return 4;
    return 0;
}

std::string TavernNpcName(int npcIndex, int level) {
    char name[32];
    // Index 5 at level 75 gives class 2 and the name "NPC05_2".
    std::snprintf(name, sizeof name, "NPC%02d_%d", npcIndex, LevelClass(level));
    return name;
}

namespace {

// The siege machines of NPC indexes 1 and 2.
constexpr const char* kMachines[] = {"Catapult", "Ballista"};

} // namespace

Tavern::~Tavern() {
    // ClearOffer needs the world's id map, so without a world the units are left to the array's
    // own destructor.
    if (WorldOrNull())
        ClearOffer();
}

Unit* Tavern::Offered(int slot) const {
    return slot >= 1 && slot < kOfferSlots ? m_offer[static_cast<size_t>(slot)].get() : nullptr;
}

int64_t Tavern::PendingTotal(const Player& player) const {
    for (const Provisional& p : m_provisional)
        if (p.player.Get() == &player)
            return p.pending;
    return 0;
}

Tavern::Provisional* Tavern::FindProvisional(const Player& player) {
    for (Provisional& p : m_provisional)
        if (p.player.Get() == &player)
            return &p;
    return nullptr;
}

void Tavern::ClearOffer() {
    CObjectIdMap& ids = GetWorld().ObjectIds();
    for (std::unique_ptr<Unit>& slot : m_offer) {
        if (slot && slot->id != 0)
            ids.Free(slot->Id());
        slot.reset();
    }
    // With no player held, Hire refuses everyone until the next ShowOffer.
    m_offerPlayer.Reset();
    m_offerLevel = -1;
}

std::unique_ptr<Unit> Tavern::MakeNpc(int npcIndex, int level, const CLocation& at,
                                      Player& player) {
    World& world = GetWorld();
    std::unique_ptr<Unit> unit;
    // Indexes start at 1, since the machine table is read at the index minus one.
    if (npcIndex <= 2) {
        unit = std::make_unique<Unit>(world, at, kMachines[npcIndex - 1], &player);
    } else {
        unit = std::make_unique<Human>(world, at, TavernNpcName(npcIndex, level), HumanMaking{},
                                       &player);
        // The people, made from the humans row of the level, carry the name the NPC catalogue
        // gives their kind (the name the player sees), when it gives one.
        if (std::string name = world.Host().NpcNameOf(npcIndex); !name.empty())
            unit->templateName = std::move(name);
    }
    unit->npcIndex = static_cast<BYTE>(npcIndex);
    unit->owner = &player;
    return unit;
}

void Tavern::ShowOffer(const CLocation& at, Player& player, int level) {
    World& world = GetWorld();
    CObjectIdMap& ids = world.ObjectIds();
    const auto mine = std::find_if(m_provisional.begin(), m_provisional.end(),
                                   [&](const Provisional& p) { return p.player.Get() == &player; });
    // The refund stops at the largest int.
    const int64_t pending = mine != m_provisional.end() ? mine->pending : 0;
    // With 2147483000 in hand and 1000 pending, only 647 is paid back; the rest goes when the
    // record is erased.
    const int refund = static_cast<int>(
        std::min<int64_t>(pending, std::max<int64_t>(0, int64_t{INT_MAX} - player.money)));
    player.AddMoney(refund, 0);
    if (mine != m_provisional.end()) {
        for (const Ref<Unit>& hired : mine->units) {
            Unit* unit = hired.Get();
            // A hire that no longer exists is skipped, yet its price was refunded above, because
            // pending is one sum for the whole record.
            if (!unit)
                continue;
            if (unit->id != 0)
                ids.Free(unit->Id());
            player.RemoveUnit(*unit);
        }
        m_provisional.erase(mine);
    }
    // Players that are gone leave nothing to refund.
    std::erase_if(m_provisional, [](const Provisional& p) { return !p.player; });

    ClearOffer();
    m_offerPlayer = &player;
    m_offerLevel = level;
    for (int slot = 1; slot < kOfferSlots; ++slot) {
        const WORD id = ids.Alloc();
        // When ids run out the offer is cut short: the remaining slots stay null, but the player
        // and level are already set.
        if (id == 0)
            break;
        std::unique_ptr<Unit> unit = MakeNpc(slot, level, at, player);
        unit->id = id;
        Unit& offered = *(m_offer[static_cast<size_t>(slot)] = std::move(unit));
        world.Notifier().SendUnitUpdate(offered, &player, kAllUpdateFlags);
    }
}

bool Tavern::Hire(Player& player, const std::vector<WORD>& request) {
    World& world = GetWorld();
    if (m_offerPlayer.Get() != &player || request.empty() || request[0] != m_offerLevel)
        return false;
    const int level = request[0];
    const int factor = LevelFactor(level);
    const size_t positions = request.size() - 1;
    // A level whose factor is 0 hires for nothing, as the inn shows it.
    if (positions > static_cast<size_t>(kHirePositions))
        return false;
    int64_t total = 0;
    int units = 0;
    for (size_t p = 0; p < positions; ++p) {
        const int count = request[p + 1];
        if (count > kMaxHireCount)
            return false;
        if (count == 0)
            continue;
        const NpcPrices prices = world.Host().NpcPricesOf(static_cast<int>(p) + 1);
        // The base price is charged once per position, not per unit: 3 units at 100 each with a
        // base of 50 and factor 15 cost (300 + 50) x 15 = 5250.
        total += (static_cast<int64_t>(count) * prices.perUnit + prices.base) * factor;
        units += count;
    }
    // These limits also make the narrowing of the total to int further down exact.
    if (total < 0 || total > player.money || total > INT_MAX)
        return false;
    // The current offer still holds its own ids here, so they do not count as free.
    if (world.ObjectIds().FreeCount() < units)
        return false;

    // The checks end here and the changes begin. The record points into m_provisional, so that
    // vector must not grow or shrink until the record's last use below.
    Provisional* record = FindProvisional(player);
    if (!record)
        record = &m_provisional.emplace_back(Provisional{Ref<Player>(&player), 0, {}});
    for (size_t p = 0; p < positions; ++p) {
        const int count = request[p + 1];
        if (count == 0)
            continue;
        // Each position with a count above zero gets a group of its own.
        std::unique_ptr<UnitGroup> made = player.groups.NewGroup();
        made->owner = &player;
        UnitGroup& group = *player.groups.Add(std::move(made));
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<Unit> unit = MakeNpc(static_cast<int>(p) + 1, level, location, player);
            // The free count checked above covers every unit made in these loops. The id is set
            // before the unit joins the group and the player's list.
            unit->id = world.ObjectIds().Alloc();
            Unit& hired = *group.AddUnit(std::move(unit));
            player.units.Add(hired);
            record->units.emplace_back(&hired);
        }
    }
    // At factor 0 this adds nothing, but the units are still on record and are dismissed at the
    // next ShowOffer.
    record->pending += total;
    player.AddMoney(-static_cast<int>(total), 0);
    // An offer serves one hire; another needs a new ShowOffer.
    ClearOffer();
    return true;
}
