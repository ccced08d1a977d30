// The answers of static path searches, kept until the ground they read changes. A static search
// reads nothing but its start, goal, footprint size, blocking mask, bound and whether its steps
// pay terrain, the static flags under that mask and (when paying terrain) the cost layer; the
// same search over the same layers gives the same path. Blocks of units sent to one place plan
// the same routes again and again, while the static layer changes seldom (the bit that tells a
// cell has an entry changes whenever a unit walks, but no unit is blocked by it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/wintypes.h"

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
    // A cell's static flags went from `before` to `after`: the answers go when a bit that
    // changed blocks the unit of any answer kept.
    void StaticChanged(BYTE before, BYTE after) {
        if ((before ^ after) & m_masks)
            Clear();
    }
    // A cell's cost changed: the answers go when any was of a unit that pays terrain.
    void CostChanged() {
        if (m_terrain)
            Clear();
    }
    // Drops every answer (a map loaded, a layer written as a whole).
    void Clear();

    // Whether answers are kept and given (the default); switching it off drops them.
    void Enable(bool enable);
    bool Enabled() const { return m_enabled; }

    std::size_t Count() const { return m_answers.size(); }
    // Answers given and searches that had to run since the map was made, for figures.
    std::uint64_t Hits() const { return m_hits; }
    std::uint64_t Misses() const { return m_misses; }

    static constexpr std::size_t kLimit = 4096;

private:
    static std::uint64_t Pack(const Key& key);

    std::unordered_map<std::uint64_t, Answer> m_answers;
    // The blocking masks of the answers kept, or-ed together, and whether any pays terrain.
    BYTE m_masks = 0;
    bool m_terrain = false;
    bool m_enabled = true;
    mutable std::uint64_t m_hits = 0;
    mutable std::uint64_t m_misses = 0;
};
