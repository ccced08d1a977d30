// What the sides see of the map. The seen masks hold, per cell, the scan bits of the players
// whose units have the cell within their sight circle; the visible marks hold the cells that one
// unit sees over the ground's heights from its cell. The AI clears and fills both every turn and
// reads them to choose what each player is told about and what its units notice.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "platform/wintypes.h"
#include "world/map/location.h"

class CWorldMap;
class Unit;

class CScanGrid {
public:
    // The largest sight circle, in cells; larger radii are held to it.
    static constexpr int kMaxSightRadius = 20;
    // The line of sight looks at most this many rings of cells round the viewer.
    static constexpr int kSightRings = 19;
    // What ScanSight returns: it stopped at a ring on which nothing was visible, or it looked at
    // every ring.
    static constexpr int kSightStopped = 1;
    static constexpr int kSightComplete = 20;
    // Clearance is counted in steps of 1 << shift per cell; shifts are held to 0..15, so that a
    // diagonal step still fits its 16-bit table entry.
    static constexpr int kMaxScanShift = 15;

    // The grid reads the map's heights and playable rectangle; the map owns it.
    CScanGrid(const CWorldMap& map, int scanShift);
    CScanGrid(const CScanGrid&) = delete;
    CScanGrid& operator=(const CScanGrid&) = delete;

    // Zero every seen mask.
    void ClearCounts();
    // Zero every visible mark: those marked since the last clear, one by one.
    void ClearMarks();
    // Adds the scan bit of the unit's owner to every cell (x + i, y + j) round the unit's cell
    // with i^2 + j^2 < (r + 1)^2, r its sight radius held to 20. Cells off the grid are left
    // out: a circle never wraps round to the grid's other side.
    void MarkSeen(const Unit& unit);
    // Traces the unit's line of sight from the centre cell over the heights and marks every
    // cell it sees (the centre always). The viewer starts with a clearance of half a step plus
    // a step per cell of its scan range; each cell takes its clearance from its neighbour one
    // cell nearer the centre along its line, less the line's step length and the cell's height
    // above the centre's. Cells with clearance above 0 are visible. Cells outside the playable
    // rectangle are skipped and keep clearance 0. Returns kSightStopped at the first ring with
    // no visible cell, else kSightComplete.
    // Held to the rings 1..rings (0..kSightRings), the trace marks, within them, the cells the
    // whole trace marks there and leaves them the same clearances (each ring reads only the one
    // before); kSightComplete then when it looked at all of them.
    int ScanSight(const Unit& unit, WORD centre, int rings = kSightRings);
    // Whether the whole trace from the centre marks the cell, read from the cells of the
    // cell's line alone (each takes its clearance from the one before it, as in the trace):
    // kSees or kHidden when the line decides it, kUndecided when a cell of the line before it
    // is hidden (the trace may stop at that ring, which the cells off the line decide). The
    // centre is seen, a cell beyond the rings hidden. Marks nothing.
    enum class LineSight { kSees, kHidden, kUndecided };
    LineSight SightAlongLine(const Unit& unit, WORD centre, WORD cell) const;

    // The seen masks, one word per packed cell.
    std::span<const WORD, kGridCells> SeenMasks() const { return m_seen; }
    WORD SeenMask(WORD cell) const { return m_seen[cell]; }
    bool IsVisible(WORD cell) const { return m_visible[cell] != 0; }
    // Marks one cell visible (the AI adds cells it knows of by other means).
    void MarkVisible(WORD cell) {
        if (m_visible[cell] == 0) {
            m_visible[cell] = 1;
            m_marked.push_back(cell);
        }
    }
    // The cells marked visible since the last ClearMarks, each once, in the order marked.
    std::span<const WORD> MarkedCells() const { return m_marked; }
    // The clearance the last trace left at the offset (dx, dy) from its centre, both in
    // -20..20; 0 for cells it skipped or did not reach.
    int Clearance(int dx, int dy) const {
        return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) <= m_rings
                   ? m_clearance[Window(dx, dy)]
                   : 0;
    }
    // The clearance of one straight step.
    int Step() const { return m_step; }

private:
    // The trace's window: offsets -20..20 each way, rows of 64.
    static constexpr int kReach = 20;
    static constexpr int kStride = 64;
    static constexpr int Window(int dx, int dy) { return (kReach + dx) * kStride + (kReach + dy); }

    void Mark(int x, int y, WORD bit);

    const CWorldMap& m_map;
    int m_step;
    std::array<WORD, kGridCells> m_seen{};
    // i^2 + j^2 for 0 <= i, j <= 20.
    std::array<std::array<WORD, kMaxSightRadius + 1>, kMaxSightRadius + 1> m_circle{};
    // Per window cell: the window offset of its neighbour one cell nearer the centre.
    std::array<short, kStride * kStride> m_predecessor{};
    // Per window cell: the clearance one step along its line costs.
    std::array<WORD, kStride * kStride> m_stepLength{};
    // The last trace's clearances: its centre and the rings it looked at (the rings beyond
    // hold what an earlier trace left).
    std::array<int, kStride * kStride> m_clearance{};
    int m_rings = 0;
    std::array<BYTE, kGridCells> m_visible{};
    std::vector<WORD> m_marked;
};
