/*
 * Works out sight in two independent ways: circles or-ed into the players' masks whatever the
 * ground, and a height trace that grows ring by ring from one cell. The constructor fills the
 * tables of neighbours and step lengths once. SightAlongLine follows the same neighbours back from
 * a single cell and repeats the trace's sum, so the two must keep the same arithmetic. Visible
 * marks add up over traces until ClearMarks, while clearances belong to the last trace.
 */
#include "world/map/scangrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

CScanGrid::CScanGrid(const CWorldMap& map, int scanShift)
    : m_map(map), m_step(1 << std::clamp(scanShift, 0, kMaxScanShift)) {
    for (int i = 0; i <= kMaxSightRadius; ++i) {
        for (int j = 0; j <= kMaxSightRadius; ++j)
            m_circle[i][j] = static_cast<WORD>(i * i + j * j);
    }
    for (int dx = -kReach; dx <= kReach; ++dx) {
        for (int dy = -kReach; dy <= kReach; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const int ax = std::abs(dx);
            const int ay = std::abs(dy);
            // Steep lines step straight, the others diagonally; (+-1, 0) steps along x.
            int sx = -Sign(dx);
            int sy = -Sign(dy);
            if (ay < ax / 2)
                sy = 0;
            else if (ay > 2 * ax)
                sx = 0;
            // At (4, 1) the y part is below 4 / 2, so the neighbour is (3, 1); at (3, 1) it is not
            // below 3 / 2 = 1, so the neighbour is (2, 0). Either way the larger offset shrinks by
            // one, which puts the neighbour on the ring before.
            const int w = Window(dx, dy);
            m_predecessor[w] = static_cast<short>(sx * kStride + sy);
            // The line's length is shared out over its rings: with a step of 16, (3, 3) costs 16 *
            // 4.24 / 3, cut to 22.
            m_stepLength[w] =
                static_cast<WORD>(m_step * std::sqrt(double(ax * ax + ay * ay)) / std::max(ax, ay));
        }
    }
}

void CScanGrid::ClearCounts() {
    m_seen.fill(0);
}

void CScanGrid::ClearMarks() {
    for (WORD cell : m_marked)
        m_visible[cell] = 0;
    m_marked.clear();
}

void CScanGrid::Mark(int x, int y, WORD bit) {
    if (x >= 0 && y >= 0 && x < kGridSize && y < kGridSize)
        m_seen[PackCell(x, y)] |= bit;
}

void CScanGrid::MarkSeen(const Unit& unit) {
    const Player* owner = unit.Owner();
    const WORD bit = owner ? owner->scanBit : 0;
    if (!bit)
        return;
    const int r = std::min<int>(unit.moveState.sightRange, kMaxSightRadius);
    // With r = 3 the limit is 16: (3, 2) gives 13 and is in, (3, 3) gives 18 and is out.
    const int limit = (r + 1) * (r + 1);
    const int x = unit.location.X();
    const int y = unit.location.Y();
    for (int i = 0; i <= r; ++i) {
        for (int j = 0; j <= r && m_circle[i][j] < limit; ++j) {
            Mark(x + i, y + j, bit);
            Mark(x - i, y + j, bit);
            Mark(x + i, y - j, bit);
            Mark(x - i, y - j, bit);
        }
    }
}

int CScanGrid::ScanSight(const Unit& unit, WORD centre, int rings) {
    // Each ring's cells are all written before the next ring reads them, so no clearance of an
    // earlier trace is read.
    const int cx = centre & 0xFF;
    const int cy = centre >> 8;
    m_clearance[Window(0, 0)] = m_step / 2 + unit.ScanRange() * m_step;
    m_rings = 0;
    MarkVisible(centre);
    const int h0 = m_map.Height(centre);
    const int last = std::clamp(rings, 0, kSightRings);
    for (int k = 1; k <= last; ++k) {
        bool seen = false;
        // Set before the ring is looked at, so a ring that ends the trace still counts for
        // Clearance.
        m_rings = k;
        const auto look = [&](int dx, int dy) {
            const int x = cx + dx;
            const int y = cy + dy;
            const int w = Window(dx, dy);
            if (!m_map.IsInside(x, y)) {
                m_clearance[w] = 0;
                return;
            }
            const WORD cell = PackCell(x, y);
            // With a step of 16 and a scan range of 3 the centre holds 8 + 48 = 56, and level
            // ground straight ahead leaves 40, 24, 8, then -8: three cells are visible. Height
            // differences add up along the line, so lower ground can lift a clearance back above
            // 0.
            const int clearance =
                m_clearance[w + m_predecessor[w]] - m_stepLength[w] - m_map.Height(cell) + h0;
            m_clearance[w] = clearance;
            if (clearance > 0) {
                MarkVisible(cell);
                seen = true;
            }
        };
        // Every cell's neighbour nearer the centre lies on the ring before, so the order within
        // a ring does not matter; corners are looked at twice, to the same result.
        for (int t = -k; t <= k; ++t) {
            look(t, -k);
            look(t, k);
            look(-k, t);
            look(k, -t);
        }
        if (!seen)
            return kSightStopped;
    }
    return kSightComplete;
}

CScanGrid::LineSight CScanGrid::SightAlongLine(const Unit& unit, WORD centre, WORD cell) const {
    const int cx = centre & 0xFF;
    const int cy = centre >> 8;
    const int dx = (cell & 0xFF) - cx;
    const int dy = (cell >> 8) - cy;
    const int ring = std::max(std::abs(dx), std::abs(dy));
    if (ring == 0)
        return LineSight::kSees;
    if (ring > kSightRings)
        return LineSight::kHidden;
    // The line from the cell back to the centre, one cell a ring.
    std::array<int, kSightRings> line{};
    int n = 0;
    // Each step goes one ring inward, so the chain has as many cells as the ring number and fits
    // the array.
    for (int w = Window(dx, dy); w != Window(0, 0); w += m_predecessor[w])
        line[n++] = w;
    const int h0 = m_map.Height(centre);
    int clearance = m_step / 2 + unit.ScanRange() * m_step;
    bool before = true;
    for (int i = n - 1; i >= 0; --i) {
        const int w = line[i];
        // Undoes Window: (3, -2) is stored as 23 * 64 + 18 = 1490, which gives back 23 - 20 and 18
        // - 20.
        const int x = cx + w / kStride - kReach;
        const int y = cy + w % kStride - kReach;
        if (!m_map.IsInside(x, y))
            clearance = 0;
        else
            clearance = clearance - m_stepLength[w] - m_map.Height(PackCell(x, y)) + h0;
        if (i > 0 && clearance <= 0)
            before = false;
    }
    // Certain even when an earlier cell is hidden: the trace either stops before this cell or
    // comes to the same clearance.
    if (clearance <= 0)
        return LineSight::kHidden;
    return before ? LineSight::kSees : LineSight::kUndecided;
}
