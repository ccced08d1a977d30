// The answers of static path searches, and the waves they ran, kept until the ground they read
// changes. A static search reads nothing but its start, goal, footprint size, blocking mask,
// bound and whether its steps pay terrain, the static flags under that mask and (when paying
// terrain) the cost layer; the same search over the same layers gives the same path. Blocks of
// units sent to one place plan the same routes again and again, while the static layer changes
// seldom (the bit that tells a cell has an entry changes whenever a unit walks, but no unit is
// blocked by it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/wintypes.h"
#include "world/map/pathwave.h"

class CStaticPaths {
public:
    struct Key {
        WORD start = 0;
        WORD goal = 0;
        int size = 1;
        BYTE mask = 0;
        bool terrain = false;
        int bound = 0;
    };
    enum class Outcome : BYTE {
        kNothingReachable, // no wave was run: neither the goal nor any fallback cell is free
        kGoalReached,      // the path leads to the goal
        kFallback,         // the path leads to `reached` near the goal (none when it is 0)
    };
    struct Answer {
        Outcome outcome = Outcome::kGoalReached;
        WORD reached = 0;
        std::vector<WORD> cells; // the path, in walking order
    };

    // The answer kept for the search; null when none is.
    const Answer* Find(const Key& key) const;
    // Keeps the answer of the search. When as many answers as kLimit are kept already, all are
    // dropped first.
    void Keep(const Key& key, Answer answer);
    // The waves that static searches from the key's start ran over the layers as they are, for
    // the key's footprint size, blocking mask and steps (its goal and bound are not read): a
    // record that CPathWave::Run takes and adds to. Made empty when none is kept; null when
    // answers are switched off.
    CPathWave::Record* WaveRecord(const Key& key);
    // After a wave ran with the key's record: the oldest records are dropped while the records
    // hold more than kRecordLimit cells.
    void Recorded(const Key& key);

    // A cell's static flags went from `before` to `after`: the answers and the records go when
    // a bit that changed blocks the unit of any answer or record kept.
    void StaticChanged(BYTE before, BYTE after) {
        if ((before ^ after) & m_masks)
            ClearAnswers();
        if ((before ^ after) & m_recordMasks)
            ClearRecords();
    }
    // A cell's cost changed: the answers and the records go when any was of a unit that pays
    // terrain.
    void CostChanged() {
        if (m_terrain)
            ClearAnswers();
        if (m_recordTerrain)
            ClearRecords();
    }
    // Drops every answer and every record (a map loaded, a layer written as a whole).
    void Clear();

    // Whether answers are kept and given (the default); switching it off drops them.
    void Enable(bool enable);
    bool Enabled() const { return m_enabled; }

    std::size_t Count() const { return m_answers.size(); }
    std::size_t Records() const { return m_records.size(); }
    // Answers given and searches that had to run since the map was made, and the searches
    // handed a record that held generations, for figures.
    std::uint64_t Hits() const { return m_hits; }
    std::uint64_t Misses() const { return m_misses; }
    std::uint64_t RecordsTaken() const { return m_recordsTaken; }

    static constexpr std::size_t kLimit = 4096;
    // Cells appended by the generations recorded, over all records (4 bytes each).
    static constexpr std::size_t kRecordLimit = std::size_t{1} << 22;

private:
    struct KeptRecord {
        CPathWave::Record record;
        std::size_t counted = 0; // its cells counted in m_recordCells
    };

    static std::uint64_t Pack(const Key& key);
    static std::uint32_t PackStart(const Key& key);
    void ClearAnswers();
    void ClearRecords();

    std::unordered_map<std::uint64_t, Answer> m_answers;
    // The blocking masks of the answers kept, or-ed together, and whether any pays terrain.
    BYTE m_masks = 0;
    bool m_terrain = false;
    // The records by start, size, mask and steps, their keys from the oldest, the cells they
    // hold, and their masks and steps as for the answers.
    std::unordered_map<std::uint32_t, KeptRecord> m_records;
    std::deque<std::uint32_t> m_recordOrder;
    std::size_t m_recordCells = 0;
    BYTE m_recordMasks = 0;
    bool m_recordTerrain = false;
    bool m_enabled = true;
    mutable std::uint64_t m_hits = 0;
    mutable std::uint64_t m_misses = 0;
    std::uint64_t m_recordsTaken = 0;
};
