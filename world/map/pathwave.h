// The path finder's wave: summed step costs spread from a start over the distance layer, one
// generation of steps at a time, until the goal is reached or a bound on the generations runs
// out. The hot part of the server; kept apart from the map's rules about units and paths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

// The distance layer's value of a cell that the last search has not reached.
inline constexpr WORD kUnreached = 0xFFFF;
// Step costs of units that don't pay terrain.
inline constexpr unsigned kPlainStraightStep = 2;
inline constexpr unsigned kPlainDiagonalStep = 3;

class CPathWave {
public:
    struct Search {
        const BYTE* flags; // the flag layer searched, 256 x 256
        const BYTE* cost;  // the cost layer, read when the unit pays terrain
        BYTE mask;         // flag bits that block the unit
        int size;          // side of the unit's square footprint, at least 1
        bool terrain;      // steps cost the cost of the cell entered (else 2, diagonals 3)
        WORD start;
        WORD goal;
        int bound; // generations at most
    };

    // Cells from x0 to x1 of the rows from y0 to y1; empty when x0 > x1.
    struct Box {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;

        bool Empty() const { return x0 > x1; }
        bool Holds(const Box& b) const {
            return b.x0 >= x0 && b.x1 <= x1 && b.y0 >= y0 && b.y1 <= y1;
        }
    };

    // The generations a wave ran from a start, kept so that a later search from the same start
    // over the same layers (footprint size, blocking mask, steps paying terrain or not, the same
    // flags and costs) takes them without expanding a cell. A wave's generations depend on
    // nothing else: the goal and the bound only say when it stops, and the goal which cells its
    // last generation leaves out. Each generation is the cells it appended, in their order, with
    // the values they held at its end; so the layer after any generation of the record is its
    // writes up to there, and the list of the next generation is the last one's cells.
    class Record {
    public:
        int Generations() const { return static_cast<int>(m_ends.size()); }
        // Cells appended over all the generations kept, for the memory they take.
        std::size_t Size() const { return m_drops.size(); }
        void Clear() {
            m_drops.clear();
            m_ends.clear();
        }

    private:
        friend class CPathWave;
        struct Drop {
            WORD cell;
            WORD value;
        };
        std::vector<Drop> m_drops;
        std::vector<std::uint32_t> m_ends; // generation g's drops end at m_ends[g - 1]
        // Every cell of the record lies in this box.
        Box m_box;
    };

    CPathWave();

    // The search: the start gets 0, then generations go in pairs while the goal is unreached,
    // some cell is left to expand and the bound is not reached. Expanding a cell tries its
    // neighbours in a fixed order (size 1: north-west, north-east, south-west, south-east,
    // north, west, east, south; larger footprints: dx from -1 to 1, dy from -1 to 1 within);
    // a neighbour whose footprint is free and whose distance drops is appended to the next
    // generation, once per drop. A cell's distance is read when its turn comes, so a value
    // lowered earlier in the same generation is used at once. Straight steps cost the cost of
    // the cell entered, diagonals one and a half times that (truncated). A sum that reaches
    // kUnreached lowers nothing.
    //
    // The last generation of a search that reaches its goal leaves out the cells whose sums
    // can't matter to the path read back from the goal (unless the wave came near the grid's
    // edges), so the path is the wave's own. The layer then holds the wave's distance at the
    // goal and wherever either is at most the goal's less the step into the goal; elsewhere a
    // cell may hold a higher value or none.
    void Run(const Search& search);
    // The same search, taking the generations the record holds instead of expanding them, and
    // adding to the record those it runs beyond them (while the wave keeps away from the grid's
    // edges and up to a trimmed last generation). The record must be empty or of waves from
    // the same start over the same layers as the search. It leaves the layer Run leaves, but
    // for a last generation taken from the record, which is whole.
    void Run(const Search& search, Record* record);
    // Generations taken from records and generations expanded since the wave was made, for
    // figures and tests.
    std::uint64_t ReplayedGenerations() const { return m_replayed; }
    std::uint64_t ExpandedGenerations() const { return m_expanded; }

    // A search put off by Defer is run here, when its layer is first read.
    WORD Distance(WORD cell) const {
        if (m_deferred)
            const_cast<CPathWave*>(this)->RunDeferred(); // the wave is only a member of a map
        return m_distance[cell];
    }

    // Whether the wave expands cells with the processor's vector instructions, where it has
    // them (the default), or with the plain loop; both give the same values.
    void UseVectorExpansion(bool use);
    // Whether the last generation leaves out cells past the goal's distance (the default); without,
    // Run leaves the wave's whole layer.
    void TrimLastGeneration(bool trim) { m_trim = trim; }

    // The same search without the wave, where the ground allows it: cells of one cost, the
    // lowest the wave could enter, join start and goal by a free route of fewest steps (the
    // comment in pathwave.cpp says exactly when). The layer then holds the wave's distances
    // on the cells that lie on cheapest routes to the goal and are reached at that cost; every
    // other cell is unreached. Reading the path back from the goal looks only at those cells,
    // so it gives the wave's path. False, with the layer left unreached everywhere, when the
    // ground does not allow it.
    bool RunOverEvenGround(const Search& search);

    // The same search as Run, put off until its layer is first read, over the flags (and
    // costs) as they are now: the layer read is the one Run leaves now. For a caller that
    // needs no value of the layer itself. False, with nothing done, when the wave may run near
    // the grid's edges or for more than kDeferredGenerations. Every write of the search's
    // layers after it must be announced (BeforeWrite, BeforeRewrite), so that what changes in
    // them does not reach it: the cells the wave can step on are copied only when it runs, the
    // values they held when it was put off written back over the copies.
    bool Defer(const Search& search);
    static constexpr int kDeferredGenerations = 64;
    // A cell of `layer` is about to change.
    void BeforeWrite(const BYTE* layer, WORD cell) {
        if (m_deferred && !m_deferredCopied &&
            (layer == m_deferredSearch.flags ||
             (m_deferredSearch.terrain && layer == m_deferredSearch.cost)))
            KeepForDeferred(layer == m_deferredSearch.cost, cell, layer[cell]);
    }
    // The layers are about to be rewritten as a whole.
    void BeforeRewrite() {
        if (m_deferred && !m_deferredCopied)
            CopyDeferredLayers();
    }

    // After a Run without a record that stayed away from the grid's edges and left no cell out
    // of its last generation: the cells whose flags (and, for a unit that pays terrain, costs)
    // decided its layer, the cells it reached grown by a step, and by the footprint east and
    // south. The same search over layers that hold the same values there leaves the same layer.
    // False after any other search, while one is put off, or when the cells the wave may have
    // reached make a box of more than `mostCells` with that margin.
    bool LastRunReads(Box* reads, int mostCells) const;

    // Leaves the layer unreached everywhere, as for a search that reached nothing.
    void Clear() { ClearLastSearch(); }
    // Leaves the layer as Run leaves it when no step out of the start is possible: the start
    // at 0, every other cell unreached.
    void ReachStartOnly(WORD start);

private:
    void ClearLastSearch();
    void RunDeferred();
    void KeepForDeferred(bool cost, WORD cell, BYTE value);
    void CopyDeferredLayers();
    // Makes m_step cover `box`: m_stepBox grows to hold it, and what it held keeps its values.
    void FillSteps(const Search& s, const Box& box);
    void FillStepRows(const Search& s, int x0, int x1, int y0, int y1);

    std::array<WORD, 65536> m_distance;
    // The distance each cell had when it was last expanded: expanding it again with the same
    // distance can lower nothing, so it is skipped.
    std::array<WORD, 65536> m_expandedAt;
    // For the search running, over m_stepBox, two per cell: the costs of a straight and of a
    // diagonal step into the cell, or kUnreached when the unit's footprint there is not free.
    std::array<WORD, 2 * 65536> m_step;
    Box m_stepBox;
    // The lowest step into a free cell of m_stepBox (kUnreached when there is none).
    unsigned m_stepLowest = kUnreached;
    // The two lists of cells, this generation's and the next one's.
    std::vector<WORD> m_lists[2];
    // Every cell the last search wrote to lies in these boxes (of the distance layer and of
    // m_expandedAt), or anywhere when m_wrapped is set.
    Box m_touched;
    Box m_expandedTouched;
    bool m_wrapped = false;
    // The last search was a Run without a record whose generations ran whole (LastRunReads),
    // for a footprint of this size.
    bool m_wholeRun = false;
    int m_wholeRunSize = 1;
    // The search put off by Defer, over the map's layers until it runs or they are rewritten,
    // then over copies of them (m_deferredCopied).
    bool m_deferred = false;
    bool m_deferredCopied = false;
    Search m_deferredSearch{};
    // The cells the wave can step on, which the copies hold.
    Box m_deferredBox;
    // The values cells of the box held before they were written since the search was put off,
    // oldest first; beyond kMostKept the copies are made at once.
    struct Kept {
        WORD cell;
        BYTE value;
        bool cost;
    };
    static constexpr std::size_t kMostKept = 4096;
    std::vector<Kept> m_kept;
    std::array<BYTE, 65536> m_deferredFlags;
    std::array<BYTE, 65536> m_deferredCost;
    bool m_vector;
    bool m_trim = true;
    std::uint64_t m_replayed = 0;
    std::uint64_t m_expanded = 0;
};
