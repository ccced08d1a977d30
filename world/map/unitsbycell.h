// The live units by the cell their location names, for searches that look at a few cells (the
// cells a unit sees, the square within its reach) rather than at every unit.
//
// The index follows the list by its slots: slot numbers in the list's order, each entry in the
// chain of its cell. It is brought up to date when it is asked: made anew after the slots have
// shifted (TokenMap::SlotShifts) or after location changes it can't follow; otherwise the new
// slots at the list's end are added, and each unit whose location changed on this thread
// (CLocation::ChangedLocation) is moved to the cell it stands on now. So one index serves a
// whole AI turn, and searches between units' steps pay for the steps taken since, not for
// every unit. Units are read, never held: a slot whose unit has been destroyed reads null.
#pragma once

#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "platform/wintypes.h"

class CLocation;
class TokenMap;
class Unit;

class CUnitsByCell {
public:
    // Appends to out the units of the list whose location's cell is one of the cells (each cell
    // given once), in the list's order: what a walk of the list that kept the units on those
    // cells would append.
    void Collect(const TokenMap& units, std::span<const WORD> cells, std::vector<Unit*>& out);

    // How many times the index has been made anew, and how many units' moves it has followed
    // (for tests and figures).
    std::uint64_t Builds() const { return m_builds; }
    std::uint64_t MovesFollowed() const { return m_movesFollowed; }

private:
    struct Entry {
        std::uint32_t slot;
        WORD cell;
        std::int32_t next;     // the next entry of the cell (a higher slot), -1 after the last
        std::int32_t nextSame; // the next entry of the same location (a unit listed twice)
    };
    // A location's first entry, in an open-addressed table.
    struct Key {
        const CLocation* location = nullptr;
        std::int32_t entry = -1;
    };

    void Refresh(const TokenMap& units);
    void Rebuild(const TokenMap& units);
    // Entries for the list's slots from m_slots on.
    void AddSlots(const TokenMap& units);
    void AddEntry(std::uint32_t slot, const Unit& unit);
    // Follows a location that changed its cell, when it is a listed unit's.
    void Follow(const TokenMap& units, const CLocation* location);
    void Unlink(std::int32_t e);
    void Link(std::int32_t e);
    std::size_t KeySlot(const CLocation* location) const;
    void GrowKeys(std::size_t entries);

    // Per packed cell, its first entry (-1 for none); made at the first search.
    std::vector<std::int32_t> m_first;
    std::vector<Entry> m_entries;
    // The cells that have had entries since the index was made, to empty them.
    std::vector<WORD> m_filled;
    std::vector<Key> m_keys;
    std::size_t m_keyCount = 0;
    // What the index follows: the list, its shifts, the slots it covers, the changes seen.
    const TokenMap* m_list = nullptr;
    std::uint32_t m_slotShifts = 0;
    std::size_t m_slots = 0;
    std::uint64_t m_cellChanges = 0;
    std::uint64_t m_threadChanges = 0;
    std::thread::id m_thread;
    bool m_made = false;
    std::uint64_t m_builds = 0;
    std::uint64_t m_movesFollowed = 0;
    // The slots a search found, and a bit per slot to put many of them in order (all clear
    // between searches).
    static constexpr std::size_t kSortedAtMost = 64;
    std::vector<std::uint32_t> m_found;
    std::vector<std::uint64_t> m_bits;
};
