// The cell entries: making and removing them, rewriting a cell from its entry, ground effects
// and cell specials.
#include <algorithm>

#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"

namespace {

// An effect on the ground makes a cell this much dearer, up to the highest cost.
constexpr int kEffectCostFactor = 4;
// Walls and the blocking cells of a building set both flags; an open building cell clears both.
constexpr BYTE kClosedFlags = kCellBlocksWalkers | kCellBlocksObstacle;

} // namespace

// Saves the cell's cost and flags before anything is laid on it. RefreshCell builds on these saved
// values and RemoveEntryIfEmpty puts them back, so they must be taken only when the entry is new.
MapCellEntry& CWorldMap::GetOrCreateEntry(WORD cell) {
    bool created = false;
    MapCellEntry& entry = m_entries.Insert(cell, &created);
    if (created) {
        entry.baseCost = m_cost[cell];
        entry.baseFlags = m_static[cell] & static_cast<BYTE>(~kCellHasEntry);
        WriteStatic(cell, static_cast<BYTE>(m_static[cell] | kCellHasEntry));
    }
    return entry;
}

// Starts from the saved base values, not from the current cost and flags, so repeated calls don't
// add up and whatever has left the cell leaves no trace. Call it after each change to an entry.
void CWorldMap::RefreshCell(WORD cell) {
    const MapCellEntry* entry = m_entries.Find(cell);
    if (!entry)
        return;
    // The mark is taken from the live cell, as it may have changed since the base flags were
    // saved.
    const BYTE mark = m_static[cell] & kCellMark;
    BYTE s = static_cast<BYTE>((entry->baseFlags & ~kCellMark) | kCellHasEntry | mark);
    BYTE d = static_cast<BYTE>(s | ReservedBits(cell)); // reservations stay
    if (entry->walker.Get())
        d |= kCellWalkerHere;
    if (entry->flyer.Get())
        d |= kCellFlyerHere;
    int cost = entry->baseCost;

    if (const Building* b = entry->building.Get()) {
        // A packed cell has x in its low byte and y in its high byte: cell 0x0A0C is x 12, y 10,
        // which for a building at 11, 9 is offset 1, 1 in its footprint.
        const int bit =
            b->FootprintBit((cell & 0xFF) - b->location.X(), (cell >> 8) - b->location.Y());
        if ((b->blockingMask >> bit) & 1) {
            s |= kClosedFlags;
            d |= kClosedFlags;
        } else {
            // An open cell of a building can be walked even where the terrain below is closed, and
            // the cracked terrain's cost replaces the base cost.
            s &= static_cast<BYTE>(~kClosedFlags);
            d &= static_cast<BYTE>(~kClosedFlags);
            cost = m_params.cost[kTerrainCracked];
        }
    }
    for (const Ref<SpellEffect>& effect : entry->effects) {
        // Each effect multiplies in turn: cost 8 under two effects becomes 32, then 128, with the
        // cap applied at every step.
        if (effect.Get())
            cost = std::min(cost * kEffectCostFactor, int{kImpassableCost});
    }
    // Comes after the building, so a wall also closes a cell that the building left open.
    if (entry->effects[kWallEffectLayer].Get()) {
        s |= kClosedFlags;
        d |= kClosedFlags;
    }
    WriteStatic(cell, s);
    WriteDynamic(cell, d);
    WriteCost(cell, static_cast<BYTE>(cost));
}

void CWorldMap::RefreshAllCells() {
    for (int c = 0; c < kGridCells; ++c)
        RefreshCell(static_cast<WORD>(c));
}

void CWorldMap::RemoveEntryIfEmpty(WORD cell) {
    const MapCellEntry* entry = m_entries.Find(cell);
    if (!entry || !entry->IsEmpty())
        return;
    // The base flags were saved without the entry bit, so writing them back also clears it. All
    // reads through entry must come before the Remove below.
    const BYTE mark = m_static[cell] & kCellMark;
    WriteCost(cell, entry->baseCost);
    WriteStatic(cell, static_cast<BYTE>((entry->baseFlags & ~kCellMark) | mark));
    WriteDynamic(cell, static_cast<BYTE>(m_static[cell] | ReservedBits(cell)));
    m_entries.Remove(cell);
}

bool CWorldMap::AddEffect(SpellEffect& effect, WORD cell) {
    MapCellEntry& entry = GetOrCreateEntry(cell);
    // One effect per layer: a newcomer takes the slot from the effect that held it.
    entry.effects[static_cast<size_t>(effect.MapLayer())] = &effect;
    entry.RecountEffects();
    RefreshCell(cell);
    return true;
}

bool CWorldMap::AddEffectHere(SpellEffect& effect) {
    return AddEffect(effect, effect.location.Packed());
}

bool CWorldMap::RemoveEffect(SpellEffect& effect, WORD cell) {
    MapCellEntry* entry = m_entries.Find(cell);
    if (!entry)
        return false;
    Ref<SpellEffect>& slot = entry->effects[static_cast<size_t>(effect.MapLayer())];
    // Another effect may have taken the layer since; it must stay, so only the slot's present
    // holder is removed.
    if (slot.Get() != &effect)
        return false;
    slot.Reset();
    entry->RecountEffects();
    RefreshCell(cell);
    // May delete the entry, so entry and slot must not be used after this.
    RemoveEntryIfEmpty(cell);
    return true;
}

bool CWorldMap::RemoveEffectHere(SpellEffect& effect) {
    return RemoveEffect(effect, effect.location.Packed());
}

SpellEffect* CWorldMap::EffectAt(const SpellEffect& effect, WORD cell) const {
    const MapCellEntry* entry = m_entries.Find(cell);
    return entry ? entry->effects[static_cast<size_t>(effect.MapLayer())].Get() : nullptr;
}

// An empty optional means the cell has no entry; an entry without effects gives six nulls.
std::optional<std::array<SpellEffect*, kEffectLayers>> CWorldMap::FirstEffectAt(WORD cell) const {
    const MapCellEntry* entry = m_entries.Find(cell);
    if (!entry)
        return std::nullopt;
    std::array<SpellEffect*, kEffectLayers> slots{};
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = entry->effects[i].Get();
    return slots;
}

bool CWorldMap::SetCellMagic(WORD cell, const CellSpecialRecord& special) {
    if (m_dynamic[cell] & kCellBlocksWalkers)
        return false;
    // Must be looked up before the copy below overwrites the old special.
    const MapCellEntry* found = m_entries.Find(cell);
    const bool hadSpecial = found && found->SpecialKind() != kSpecialNone;
    MapCellEntry& entry = GetOrCreateEntry(cell);
    std::copy(special.begin(), special.end(), entry.special.begin());
    RefreshCell(cell);
    RemoveEntryIfEmpty(cell); // a special of kind 0 leaves nothing behind
    // False means either that the cell was closed to walkers and nothing changed, or that the new
    // special replaced an old one.
    return !hadSpecial;
}
