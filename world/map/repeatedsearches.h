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
    // Whether the search's slot was last used by the same search; if not, it is now, and what
    // it kept goes. A search is kept only when it comes again: most are never repeated.
    bool Seen(const Key& key);
    // Keeps the search's wave's reads (CPathWave::LastRunReads) from the layers as it read them,
    // in place of what the search's slot held; the answer to be filled in. Null, with nothing
    // kept, when the reads cover more than kMostCells cells.
    Answer* Keep(const Key& key, const CPathWave::Box& reads, const BYTE* flags, const BYTE* cost);
    void Clear();

    // Searches answered by Find, for figures and tests.
    std::uint64_t Answered() const { return m_answered; }

    static constexpr int kSlots = 4096;
    static constexpr int kMostCells = 1024;

private:
    struct Slot {
        bool seen = false; // `key` is the last search of the slot
        bool kept = false; // and its reads and answer are kept
        Key key;
        CPathWave::Box reads;
        std::vector<BYTE> values; // the flags of the reads row by row, then their costs
        Answer answer;
    };
    static std::size_t SlotOf(const Key& key);

    std::vector<Slot> m_slots; // made at the first Keep
    std::uint64_t m_answered = 0;
};
