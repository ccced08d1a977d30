/*
 * Finds the units standing on a set of cells through an index that is brought up to date on each
 * Collect. Entries sit in one array and are chained by number, per cell in slot order and per unit
 * when it is listed more than once; a hash table leads from a location's address to its unit's
 * first entry. Refresh either follows the recent cell changes through that table or rebuilds
 * everything. Entries of units that are gone stay until a rebuild and are passed over, since their
 * slot reads null.
 */
#include "world/map/unitsbycell.h"

#include <algorithm>
#include <bit>
#include <thread>
#include <utility>

#include "world/lists/tokenmap.h"
#include "world/map/location.h"

namespace {

// Past this many cells filled since the index was made, the next one empties every cell.
constexpr std::size_t kMostFilled = kGridCells;

} // namespace

std::size_t CUnitsByCell::KeySlot(const CLocation* location) const {
    const auto bits = reinterpret_cast<std::uintptr_t>(location);
    // The mask works because GrowKeys makes sizes of 64 doubled as needed; the table must not be
    // empty here.
    return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull) & (m_keys.size() - 1);
}

void CUnitsByCell::GrowKeys(std::size_t entries) {
    // The table stays at most half full, so a probe always meets an empty place and ends. For 40
    // entries 64 places are too few and it grows to 128.
    if (2 * (m_keyCount + 1) <= m_keys.size() && m_keys.size() >= 2 * entries)
        return;
    std::size_t size = std::max<std::size_t>(64, m_keys.size());
    while (size < 2 * std::max(entries, m_keyCount + 1))
        size *= 2;
    std::vector<Key> old = std::exchange(m_keys, std::vector<Key>(size));
    for (const Key& k : old) {
        if (!k.location)
            continue;
        // A key's place depends on the table's size, so every key is placed anew.
        std::size_t i = KeySlot(k.location);
        while (m_keys[i].location)
            i = (i + 1) & (m_keys.size() - 1);
        m_keys[i] = k;
    }
}

void CUnitsByCell::Link(std::int32_t e) {
    Entry& entry = m_entries[static_cast<std::size_t>(e)];
    // Points at the link to be written, be it the cell's head or an entry's next, so inserting at
    // the front needs no case of its own.
    std::int32_t* at = &m_first[entry.cell];
    // A cell that empties and fills again is listed again, so the list could grow without end; it
    // stops one past the limit, which tells Rebuild to reset every cell.
    if (*at < 0 && m_filled.size() <= kMostFilled)
        m_filled.push_back(entry.cell);
    while (*at >= 0 && m_entries[static_cast<std::size_t>(*at)].slot < entry.slot)
        at = &m_entries[static_cast<std::size_t>(*at)].next;
    entry.next = *at;
    *at = e;
}

// The entry must still be on the chain of the cell it names, or the walk would not find it.
void CUnitsByCell::Unlink(std::int32_t e) {
    Entry& entry = m_entries[static_cast<std::size_t>(e)];
    std::int32_t* at = &m_first[entry.cell];
    while (*at != e)
        at = &m_entries[static_cast<std::size_t>(*at)].next;
    *at = entry.next;
    entry.next = -1;
}

void CUnitsByCell::AddEntry(std::uint32_t slot, const Unit& unit) {
    const auto e = static_cast<std::int32_t>(m_entries.size());
    m_entries.push_back({slot, unit.location.Packed(), -1, -1});
    Link(e);
    // Must come before the place is computed, as growing moves the keys.
    GrowKeys(m_entries.size());
    const CLocation* location = &unit.location;
    std::size_t i = KeySlot(location);
    while (m_keys[i].location && m_keys[i].location != location)
        i = (i + 1) & (m_keys.size() - 1);
    if (!m_keys[i].location) {
        m_keys[i] = {location, e};
        ++m_keyCount;
        return;
    }
    // A unit listed again: its entries run from the first.
    std::int32_t last = m_keys[i].entry;
    while (m_entries[static_cast<std::size_t>(last)].nextSame >= 0)
        last = m_entries[static_cast<std::size_t>(last)].nextSame;
    m_entries[static_cast<std::size_t>(last)].nextSame = e;
}

// Slots below m_slots count as indexed already, so a later call takes in just those added at the
// end.
void CUnitsByCell::AddSlots(const TokenMap& units) {
    for (std::size_t slot = m_slots; slot < units.SlotCount(); ++slot) {
        if (const Unit* unit = units.SlotAt(slot))
            AddEntry(static_cast<std::uint32_t>(slot), *unit);
    }
    m_slots = units.SlotCount();
}

void CUnitsByCell::Rebuild(const TokenMap& units) {
    if (m_first.empty() || m_filled.size() > kMostFilled) {
        m_first.assign(kGridCells, -1);
    } else {
        // Resetting the listed cells alone keeps a rebuild cheap when few cells were used; it has
        // to happen before the list is cleared.
        for (WORD cell : m_filled)
            m_first[cell] = -1;
    }
    m_filled.clear();
    m_entries.clear();
    std::fill(m_keys.begin(), m_keys.end(), Key{});
    m_keyCount = 0;
    m_slots = 0;
    AddSlots(units);
    m_list = &units;
    m_slotShifts = units.SlotShifts();
    m_made = true;
    ++m_builds;
}

void CUnitsByCell::Follow(const TokenMap& units, const CLocation* location) {
    if (!location || m_keys.empty())
        return;
    std::size_t i = KeySlot(location);
    while (m_keys[i].location && m_keys[i].location != location)
        i = (i + 1) & (m_keys.size() - 1);
    // The address alone is compared: the location itself is read through the list's slot,
    // which reads null once its unit is gone.
    for (std::int32_t e = m_keys[i].location ? m_keys[i].entry : -1; e >= 0;
         e = m_entries[static_cast<std::size_t>(e)].nextSame) {
        Entry& entry = m_entries[static_cast<std::size_t>(e)];
        const Unit* unit = units.SlotAt(entry.slot);
        // The unit's present cell is read, not that of the change being followed: a unit that
        // moved twice is relinked once, and the second change finds it in place.
        if (!unit || unit->location.Packed() == entry.cell)
            continue;
        // Unlinked while the entry still names its old cell, since that is the chain searched.
        Unlink(e);
        entry.cell = unit->location.Packed();
        Link(e);
        ++m_movesFollowed;
    }
}

void CUnitsByCell::Refresh(const TokenMap& units) {
    const std::uint64_t cellChanges = CLocation::CellChanges();
    const std::uint64_t threadChanges = CLocation::ThreadCellChanges();
    const bool sameSlots = m_made && m_list == &units && m_slotShifts == units.SlotShifts();
    // Changes made on other threads, or more than the thread keeps, can't be followed.
    const bool followable = m_thread == std::this_thread::get_id() &&
                            cellChanges - m_cellChanges == threadChanges - m_threadChanges &&
                            threadChanges - m_threadChanges <= CLocation::kRecentChanges;
    // If the overall count rose by 5 and this thread's by 3, two changes were made elsewhere and
    // the index is rebuilt. Entries hold slot numbers, so another list or a changed shift count
    // also forces it.
    if (!sameSlots || !followable) {
        Rebuild(units);
    } else {
        for (std::uint64_t c = m_threadChanges; c < threadChanges; ++c)
            Follow(units, CLocation::ChangedLocation(c));
        // New slots are indexed at their units' present cells, so earlier changes to those units
        // need no following.
        AddSlots(units);
    }
    m_cellChanges = cellChanges;
    m_threadChanges = threadChanges;
    m_thread = std::this_thread::get_id();
}

// Appends to out in slot order, whatever the order of the cells. The cells must be distinct: one
// given twice would yield its units twice when the slots are sorted.
void CUnitsByCell::Collect(const TokenMap& units, std::span<const WORD> cells,
                           std::vector<Unit*>& out) {
    Refresh(units);
    m_found.clear();
    for (WORD cell : cells) {
        for (std::int32_t e = m_first[cell]; e >= 0; e = m_entries[static_cast<std::size_t>(e)].next)
            m_found.push_back(m_entries[static_cast<std::size_t>(e)].slot);
    }
    if (m_found.empty())
        return;
    const auto take = [&](std::uint32_t slot) {
        if (Unit* unit = units.SlotAt(slot))
            out.push_back(unit);
    };
    // Few slots are sorted; many (a crowd in sight) are put in order through a bit per slot,
    // read back word by word: the slots are distinct, each entry being on one cell.
    if (m_found.size() <= kSortedAtMost) {
        std::sort(m_found.begin(), m_found.end());
        for (std::uint32_t slot : m_found)
            take(slot);
        return;
    }
    // With 130 slots this makes 130 / 64 + 1 = 3 words. Words are zero between calls, as reading
    // them back clears them.
    if (m_bits.size() * 64 < m_slots)
        m_bits.resize(m_slots / 64 + 1, 0);
    std::uint32_t low = m_found.front();
    std::uint32_t high = low;
    for (std::uint32_t slot : m_found) {
        m_bits[slot / 64] |= std::uint64_t{1} << (slot % 64);
        low = std::min(low, slot);
        high = std::max(high, slot);
    }
    for (std::uint32_t word = low / 64; word <= high / 64; ++word) {
        // Takes the lowest set bit and then removes it: slot 130 is bit 2 of word 2, read back as
        // 2 * 64 + 2.
        for (std::uint64_t bits = std::exchange(m_bits[word], 0); bits != 0; bits &= bits - 1)
            take(word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)));
    }
}
