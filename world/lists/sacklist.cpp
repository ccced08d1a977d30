/*
 * Keeps the sack list and the map's cell entries in step: a sack joins the list only after the map
 * has placed it, and leaves the map before it leaves the list. DropAt has the map choose a cell,
 * then fills the sack there or lays a new one through Add. Clear goes through PickUp for the same
 * reason.
 */
#include "world/lists/sacklist.h"

#include <optional>

#include "world/core/saturate.h"
#include "world/lists/tokenmap.h"
#include "world/objects/player.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace {

// The chance of a refill in a round: Random(20) below this.
constexpr int kRefillDraw = 20;
// Random(20) gives 0 to 20, which is 21 outcomes; 0 and 1 pass, so the chance is 2 in 21.
constexpr int kRefillBelow = 2;

} // namespace

Sack* SackList::DropAt(const CLocation& location, std::unique_ptr<ItemList>& contents, int gold) {
    CLocation at = location;
    at.SetMap(m_world.Map());
    if (!at.IsCentred())
        at.SetClamped(at.X(), at.Y());
    const CWorldMap* map = m_world.Map();
    const std::optional<WORD> cell =
        map ? map->SackDropCell(at.Packed(), kDropRadius) : std::nullopt;
    if (!cell)
        return nullptr;
    Sack* sack = SackAtCell(*cell);
    if (!sack) {
        // Tested before the contents are moved into a new sack, while the caller still owns them.
        if (m_world.ObjectIds().FreeCount() == 0) {
            m_world.Console().Post(kNoFreeObjectId);
            return nullptr; // the contents stay with the caller
        }
        at.SetPacked(*cell, m_world.Map());
        // Noted now because the move below empties the caller's pointer. If Add gives the sack
        // back, its contents return to a caller that passed some.
        const bool given = contents != nullptr;
        auto made = std::make_unique<Sack>(m_world, at, std::move(contents));
        sack = made.get();
        if (std::unique_ptr<Sack> back = Add(std::move(made))) {
            if (given)
                contents = std::move(back->contents);
            return nullptr;
        }
    } else if (contents) {
        if (sack->contents)
            sack->contents->MergeFrom(std::move(contents));
        else
            sack->contents = std::move(contents);
    }
    // Gold stops at the ends of its field's range. The value is brought up to date last, once both
    // the items and the gold are in.
    AddSaturated(sack->gold, gold);
    sack->UpdateValue();
    return sack;
}

Sack* SackList::DropAtAndNotify(const CLocation& location, std::unique_ptr<ItemList>& contents,
                                int gold) {
    Sack* sack = DropAt(location, contents, gold);
    if (sack)
        m_world.Notifier().SendTokenChange(sack, nullptr, 0);
    return sack;
}

// The map is asked first, so a refused sack never enters the list and goes back to the caller, who
// must not drop the result unseen.
std::unique_ptr<Sack> SackList::Add(std::unique_ptr<Sack> sack) {
    CWorldMap* map = m_world.Map();
    if (!sack || !map || !map->PlaceSack(*sack))
        return sack;
    OwnerList<Sack>::Add(std::move(sack));
    return nullptr;
}

std::unique_ptr<Sack> SackList::PickUp(Sack* sack) {
    // Membership is settled before the sack is dereferenced for the map.
    if (!Contains(sack))
        return nullptr;
    if (CWorldMap* map = m_world.Map())
        map->RemoveSack(*sack);
    return Take(sack);
}

void SackList::Clear() {
    // PickUp clears the map's entry while the sack still exists; the reset then deletes it.
    while (Sack* sack = Head())
        PickUp(sack).reset();
}

Sack* SackList::SackAtCell(WORD cell) const {
    const CWorldMap* map = m_world.Map();
    return map ? map->SackAtCell(cell) : nullptr;
}

bool SackList::CanPlaceAt(WORD cell) const {
    const CWorldMap* map = m_world.Map();
    return map && map->CanPlaceSack(cell);
}

Sack* SackList::FindById(WORD id) const {
    return FindTokenById(*this, id);
}

void SackList::TickAll() {
    Iter it;
    for (Sack* sack = it.First(*this); sack; sack = it.Next())
        m_world.Notifier().SendTokenToAll(*sack);
    // The order of the tests matters: without refilling no number is drawn, so the shared random
    // sequence does not move, while a full map still costs a draw.
    if (m_world.itemRefill && m_world.Rng().Random(kRefillDraw) < kRefillBelow &&
        Count() < m_world.MapAreaScale())
        m_world.Host().PlaceMissionItems(1);
}

void SackList::ClearSeenBy(const Player& player) {
    Iter it;
    // A mask of 0x0007 and a scan bit of 0x0004 leave 0x0003. A computer player's bit is 0, which
    // changes nothing; players sharing a bit are cleared together.
    for (Sack* sack = it.First(*this); sack; sack = it.Next())
        sack->seenMask &= static_cast<WORD>(~player.scanBit);
}
