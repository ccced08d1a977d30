// The line of sight of one object over the 41 x 41 window around its cell: the sight spreads
// ring by ring from the eye, each step costing its length plus the height it climbs, and stops
// at the first ring where nothing is left.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "battle/battleview.h"

namespace {

constexpr int kRadius = 20;
constexpr int kSide = CGameObject::SightWindow;
constexpr int kScale = 128;
// The spread reaches at most this ring, and no cell within this many cells of the map's edge.
constexpr int kLastRing = 19;
constexpr int kEdge = 7;

size_t Slot(int dx, int dy) {
    return static_cast<size_t>((dy + kRadius) * kSide + dx + kRadius);
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

void CBattleView::BuildSightTables() {
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
            const int ax = std::abs(dx), ay = std::abs(dy);
            int px = dx - Sign(dx), py = dy - Sign(dy);
            if (ay < ax / 2)
                py = dy;
            else if (ay > 2 * ax)
                px = dx;
            sightStep[Slot(dx, dy)] = {static_cast<signed char>(px), static_cast<signed char>(py)};
            const int ring = std::max(ax, ay);
            sightCost[Slot(dx, dy)] =
                ring == 0 ? 0
                          : static_cast<WORD>(std::sqrt(double(dx * dx + dy * dy)) * kScale / ring);
        }
    }
}

void CBattleView::ComputeLineOfSight(const CGameObject& object) {
    // Only the square that the steps since the last clear reached holds budgets.
    const int reach = std::clamp(sightReach, 0, kRadius);
    for (int dy = -reach; dy <= reach; ++dy) {
        const auto row = sightBudget.begin() + static_cast<std::ptrdiff_t>(Slot(-reach, dy));
        std::fill(row, row + 2 * reach + 1, 0);
    }
    sightReach = 0;
    if (!m_terrain)
        return;
    const int ex = object.cellX, ey = object.cellY;
    const int eyeHeight = m_terrain->Height(std::clamp(ex, 0, m_terrain->width - 1),
                                            std::clamp(ey, 0, m_terrain->height - 1));
    sightBudget[Slot(0, 0)] = (object.sight >> 1) + 64;
    const POINT eye{ex, ey};
    const int width = m_terrain->width, height = m_terrain->height;
    const signed char* heights = m_terrain->heights.data();
    const bool whole = m_terrain->heights.size() >= static_cast<size_t>(std::max(width, 0)) *
                                                        static_cast<size_t>(std::max(height, 0));
    // A step of a ring that lies wholly within the cells the spread may visit: no bounds to
    // test, the height read straight from the map.
    auto step = [&](int dx, int dy) {
        const size_t slot = Slot(dx, dy);
        const auto [px, py] = sightStep[slot];
        const int left = sightBudget[Slot(px, py)] -
                         (sightCost[slot] +
                          heights[static_cast<size_t>((ey + dy) * width + ex + dx)] - eyeHeight);
        sightBudget[slot] = left;
        return left < 1;
    };
    for (int r = 1; r <= kLastRing; ++r) {
        bool blocked = true;
        if (ex - r >= kEdge && ey - r >= kEdge && ex + r <= width - kEdge - 1 &&
            ey + r <= height - kEdge - 1 && whole) {
            sightReach = r;
            for (int t = -r; t <= r; ++t) {
                // Each step is evaluated; the ring is blocked only when all of them are.
                blocked = step(t, -r) & blocked;
                blocked = step(t, r) & blocked;
                blocked = step(-r, t) & blocked;
                blocked = step(r, -t) & blocked;
            }
        } else {
            for (int t = -r; t <= r; ++t) {
                blocked = SightStep(t, -r, eye, eyeHeight) & blocked;
                blocked = SightStep(t, r, eye, eyeHeight) & blocked;
                blocked = SightStep(-r, t, eye, eyeHeight) & blocked;
                blocked = SightStep(r, -t, eye, eyeHeight) & blocked;
            }
        }
        if (blocked)
            break;
    }
}

bool CBattleView::SightStep(int dx, int dy, POINT eye, int eyeHeight) {
    const int x = static_cast<int>(eye.x) + dx, y = static_cast<int>(eye.y) + dy;
    if (!m_terrain || dx < -kRadius || dx > kRadius || dy < -kRadius || dy > kRadius || x < kEdge ||
        y < kEdge || x > m_terrain->width - kEdge - 1 || y > m_terrain->height - kEdge - 1)
        return true;
    const auto [px, py] = sightStep[Slot(dx, dy)];
    const int left =
        sightBudget[Slot(px, py)] - (sightCost[Slot(dx, dy)] + m_terrain->Height(x, y) - eyeHeight);
    sightBudget[Slot(dx, dy)] = left;
    sightReach = std::max({sightReach, std::abs(dx), std::abs(dy)});
    return left < 1;
}
