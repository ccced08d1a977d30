// The answers of dynamic searches whose waves ran whole, each kept with the flags (and, for a
// unit that pays terrain, the costs) of the cells its wave read. A search that repeats one while
// those cells hold what they held leaves the same layer, so it ends with the same path without
// running its wave. Units held up in a crowd search again at every sub-step, mostly over the
// same few cells round them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"
#include "world/map/pathwave.h"

class CRepeatedSearches {
public:
    // All a dynamic search reads besides the layers.
    struct Key {
        WORD start = 0;
        WORD goal = 0;
        int size = 1;
        BYTE mask = 0;
        bool terrain = false;
        int bound = 0;
        // For a search toward a unit, what its approach rings read of that unit (cell, size,
        // centre) and of the unit searching (centre); zero otherwise.
        bool target = false;
        WORD targetCell = 0;
        int targetSize = 0;
        WORD targetFineX = 0;
        WORD targetFineY = 0;
        WORD unitFineX = 0;
        WORD unitFineY = 0;

        bool operator==(const Key&) const = default;
    };
    // What the search did to the unit's dynamic path.
    struct Answer {
        bool emptied = false;    // the read-back got nowhere and emptied the path
        std::vector<WORD> cells; // else these were put in front of it (maybe none)
    };

    // The answer kept for the search if the cells its wave read hold the same values in the
    // layers now; null otherwise.
    const Answer* Find(const Key& key, const BYTE* flags, const BYTE* cost);
    // Whether the search's slot was last used by a search of the same tag (a hash of the key);
    // if not, it is now. A search is kept only when it comes again: most are never repeated.
    bool Seen(const Key& key);
    // Keeps the search's wave's reads (CPathWave::LastRunReads) from the layers as it read them,
    // in place of what the search's slot held; the answer to be filled in. Null, with nothing
    // kept, when the reads cover more than kMostCells cells.
    Answer* Keep(const Key& key, const CPathWave::Box& reads, const BYTE* flags, const BYTE* cost);

    // Searches answered by Find, for figures and tests.
    std::uint64_t Answered() const { return m_answered; }

    static constexpr int kSlots = 4096;
    static constexpr int kMostCells = 1024;

private:
    struct Slot {
        bool kept = false; // the search of `key`, its reads and its answer are kept
        Key key;
        CPathWave::Box reads;
        std::vector<BYTE> values; // the flags of the reads row by row, then their costs
        Answer answer;
    };
    // A hash of the key, never 0; its top bits choose the slot.
    static std::uint32_t TagOf(const Key& key);
    static std::size_t SlotOf(std::uint32_t tag) { return tag >> 20; }
    static_assert(kSlots == 1 << 12);
    void MakeSlots();

    // The tag of each slot's last search (0: none), apart from the slots so that most searches,
    // which miss, read only this.
    std::vector<std::uint32_t> m_tags;
    std::vector<Slot> m_slots; // both made at the first search seen
    std::uint64_t m_answered = 0;
};
