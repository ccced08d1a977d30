// The path finder: a wave of summed step costs over the distance layer, the read-back of the
// path, and the cells a search falls back to when it can't reach its goal.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace {

// The generation bound of a static search by a connected player's unit toward a free goal.
constexpr int kConnectedPlayerBound = 1000;
// A read-back longer than this gives up.
constexpr int kTraceBackLimit = 1000;
// Rings that a dynamic search looks at around a goal it can't reach.
constexpr int kNearestCellLimit = 8;
constexpr int kApproachRings = 8;
constexpr int kApproachRingSteps = 102;
// The system text a player's unit gets when its goal is out of reach.
constexpr int kOutOfReachText = 1;

// The ring walk of ApproachCell: east, south, west, north, three times over.
constexpr std::array<int, 12> kWalkDx{1, 0, -1, 0, 1, 0, -1, 0, 1, 0, -1, 0};
constexpr std::array<int, 12> kWalkDy{0, 1, 0, -1, 0, 1, 0, -1, 0, 1, 0, -1};

bool FootprintFreeIn(const BYTE* flags, int x, int y, int size, BYTE mask) {
    if (size == 1) // most units: one cell
        return (flags[PackCell(x, y)] & mask) == 0;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            if (flags[PackCell(x + i, y + j)] & mask)
                return false;
        }
    }
    return true;
}

// Whether no cell of the rings 1 .. limit - 1 round the centre (on the grid) is the start or
// has the footprint free: a search can reach none of them.
bool NothingReachableAround(const BYTE* flags, WORD centre, int limit, WORD start, int size,
                            BYTE mask) {
    const int cx = centre & 0xFF;
    const int cy = centre >> 8;
    // The start on one of the rings is reached: nothing to look at.
    const int startRing = std::max(std::abs((start & 0xFF) - cx), std::abs((start >> 8) - cy));
    if (startRing >= 1 && startRing < limit)
        return false;
    auto reachable = [&](int x, int y) {
        return IsOnGrid(x, y) &&
               (PackCell(x, y) == start || FootprintFreeIn(flags, x, y, size, mask));
    };
    for (int r = 1; r < limit; ++r) {
        for (int k = -r; k <= r; ++k) {
            if (reachable(cx + k, cy + r) || reachable(cx + k, cy - r) ||
                reachable(cx + r, cy + k) || reachable(cx - r, cy + k))
                return false;
        }
    }
    return true;
}

// Whether no step out of the start is possible: the footprint is free at none of the eight
// neighbours. Only where none of those footprints reaches the grid's edges, so that no step
// wraps round them. A unit standing in a crowd is so, and searches again and again while it
// waits.
bool HemmedIn(const BYTE* flags, int x, int y, int size, BYTE mask) {
    if (x < 1 || y < 1 || x + size > kGridSize - 1 || y + size > kGridSize - 1)
        return false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx != 0 || dy != 0) && FootprintFreeIn(flags, x + dx, y + dy, size, mask))
                return false;
        }
    }
    return true;
}

// Rings of cells round a box: ring 0 is the box itself, ring k the cells k further out on
// either axis (Chebyshev). The fallback of a dynamic search looks at the rings round its goal
// (a box of one cell) or, following a unit, at those round the cells where the unit's footprint
// touches the target's (ApproachCell).
struct RingBox {
    int left, top, right, bottom;

    int Ring(int x, int y) const {
        return std::max(std::max(std::max(left - x, x - right), std::max(top - y, y - bottom)), 0);
    }
    // Calls f(x, y) for each cell of ring r: whole rows at its top and bottom, the two ends of
    // the rows between.
    template <class F>
    bool AnyOnRing(int r, F f) const {
        for (int y = top - r; y <= bottom + r; ++y) {
            const bool edge = y == top - r || y == bottom + r;
            const int step = edge ? 1 : std::max(right - left + 2 * r, 1);
            for (int x = left - r; x <= right + r; x += step)
                if (f(x, y))
                    return true;
        }
        return false;
    }
};

// Whether a wave of at most `generations` generations from the start reaches no cell of the
// rings round the box below j, the lower of the start's ring and `limit`. Those rings hold not
// the start, so the wave's first step into them goes from a cell of ring j that it has reached
// (the start, or a cell whose footprint is free), in a generation after the one that reached
// it, which is at least that cell's distance (Chebyshev) from the start, into a cell of ring
// j - 1 whose footprint is free. When no free cell of ring j - 1 has such a neighbour within
// generations - 1 of the start, the wave never enters them. Only where the rings up to j and
// their footprints lie away from the grid's edges, so that no step wraps into them.
bool RingsOutOfReach(const BYTE* flags, WORD start, const RingBox& box, int limit, int size,
                     BYTE mask, int generations) {
    const int sx = start & 0xFF;
    const int sy = start >> 8;
    const int j = std::min(box.Ring(sx, sy), limit);
    if (j < 1 || box.left - j < 1 || box.top - j < 1 || box.right + j + size > kGridSize - 1 ||
        box.bottom + j + size > kGridSize - 1)
        return false;
    // Whether the wave may have reached the cell of ring j in time to step on.
    auto entersFrom = [&](int x, int y) {
        if (std::max(std::abs(x - sx), std::abs(y - sy)) >= generations)
            return false;
        return PackCell(x, y) == start || FootprintFreeIn(flags, x, y, size, mask);
    };
    // Ring j - 1 runs along these columns and rows: a neighbour of one of its cells is on ring j
    // when it lies a step further out than one of them.
    const int left = box.left - (j - 1);
    const int right = box.right + (j - 1);
    const int top = box.top - (j - 1);
    const int bottom = box.bottom + (j - 1);
    return !box.AnyOnRing(j - 1, [&](int x, int y) {
        if (!FootprintFreeIn(flags, x, y, size, mask))
            return false;
        for (int dy = -1; dy <= 1; ++dy) {
            const bool outY = (dy < 0 && y == top) || (dy > 0 && y == bottom);
            for (int dx = -1; dx <= 1; ++dx) {
                const bool outX = (dx < 0 && x == left) || (dx > 0 && x == right);
                if ((outX || outY) && entersFrom(x + dx, y + dy))
                    return true;
            }
        }
        return false;
    });
}

// Whether a cell of the start's ring round the box, other than the start, costs nothing: a
// walker's wave may reach it at 0, as the start.
bool FreeStepOnStartRing(const BYTE* cost, WORD start, const RingBox& box) {
    const int r = box.Ring(start & 0xFF, start >> 8);
    return box.AnyOnRing(r, [&](int x, int y) {
        return IsOnGrid(x, y) && PackCell(x, y) != start && cost[PackCell(x, y)] == 0;
    });
}

// The sizes a search works with; a unit without a footprint searches as one of size 1.
int SearchSize(const Unit& unit) {
    return std::max(unit.GetSize(), 1);
}

// The reached cell of lowest distance among those looked at, the first of equal ones. Cells
// off the grid are not looked at: rings don't wrap round its edges.
struct CheapestCell {
    explicit CheapestCell(const CWorldMap& map) : map(map) {}

    void Look(int x, int y) {
        if (!IsOnGrid(x, y))
            return;
        const WORD c = PackCell(x, y);
        if (const unsigned d = map.Distance(c); d < best) {
            best = d;
            cell = c;
        }
    }
    bool Found() const { return best < kUnreached; }

    const CWorldMap& map;
    unsigned best = kUnreached;
    WORD cell = 0;
};

} // namespace

void CWorldMap::FindPath(Unit& unit, int fromX, int fromY, int toX, int toY, bool staticMode,
                         const Token* target) {
    const int size = SearchSize(unit);
    if (staticMode)
        unit.staticPath.clear();
    fromX &= 0xFF;
    fromY &= 0xFF;
    toX &= 0xFF;
    toY &= 0xFF;
    const int t = CellDistance(fromX, fromY, toX, toY);
    if (fromX == toX && fromY == toY)
        return;

    const BYTE mask = unit.moveState.blockMask;
    const WORD goal = PackCell(toX, toY);
    const WORD start = PackCell(fromX, fromY);
    const bool terrain = unit.GetMoveKind() == 1;
    int bound;
    if (staticMode) {
        const int ahead = m_params.staticScanAhead;
        bound = size == 1 ? t + std::max(ahead, t / 4) : t + ahead;
        const Player* owner = unit.Owner();
        if (size == 1 && owner && !owner->IsComputer() && FootprintFree(unit, goal))
            bound = kConnectedPlayerBound;
        FindStaticPath(unit, {start, goal, size, mask, terrain, bound}, toX, toY);
        return;
    }
    const int ahead = m_params.dynamicScanAhead;
    bound = size == 1 ? t + std::max(ahead, t / 4) : t + ahead;

    // A unit does not block its own dynamic search: its bit is lifted for the search, and
    // marked again after it.
    const WORD own = unit.location.Packed();
    const BYTE* const layer = m_dynamic.data();
    // The two shortcuts below read the lifted bits only on the footprints round the start and
    // the goal. A unit of one cell (or none) searching from where it stands lifts its own cell
    // alone, which they read as the start only: they are asked before the lift, and a search
    // they end only marks the unit's cell, as lifting and marking it again would leave it (most
    // searches of units standing in a crowd end so).
    const bool liftFirst = unit.GetSize() > 1 || start != own;
    if (liftFirst)
        LiftReservation(unit, own);
    // The wave writes only cells where the footprint is free (and the start): when neither the
    // goal nor any cell of the rings that a search without a target falls back to is one, the
    // search ends with nothing reached near the goal whatever the wave does, and it is not run
    // (the approach rings round a target are its own).
    const bool nothing = !target && !FootprintFreeIn(layer, toX, toY, size, mask) &&
                         NothingReachableAround(layer, goal, kNearestCellLimit, start, size, mask);
    // A start with no free cell round it: the wave would reach nothing but the start, and the
    // fallback, which reads that layer, would end on the start or find nothing; either way the
    // path stays as it was.
    const bool hemmed =
        !nothing && m_hemmedInShortcut && HemmedIn(layer, fromX, fromY, size, mask);
    if (nothing) {
        m_wave.Clear();
        MarkReservation(unit, own);
        return;
    }
    if (hemmed) {
        m_wave.ReachStartOnly(start);
        MarkReservation(unit, own);
        return;
    }
    if (!liftFirst)
        LiftReservation(unit, own);
    const CPathWave::Search search{layer, m_cost.data(), mask, size, terrain, start, goal, bound};
    // A wave that can reach no cell of the rings its fallback looks at nearer than the start
    // (nor the goal) leaves the fallback the start, the only cell at 0 of its ring (unless a
    // cell there costs nothing; a ring round a target is walked whole), or, past the rings
    // looked at, nothing: the path stays as it was whatever else the wave reaches, so its layer
    // is worked out only if it is read.
    if (m_outOfReachShortcut) {
        const int generations = std::max(bound, 0) + (std::max(bound, 0) & 1);
        RingBox rings{toX, toY, toX, toY};
        if (target) {
            const int targetSize = std::max(target->GetSize(), 1);
            rings = {target->location.X() - size, target->location.Y() - size,
                     target->location.X() + targetSize, target->location.Y() + targetSize};
        }
        const int startRing = rings.Ring(fromX, fromY);
        const int limit = target ? kApproachRings : kNearestCellLimit;
        // A ring walked round a target: two walkers of this many steps from one cell.
        const int walk =
            (rings.right - rings.left) + (rings.bottom - rings.top) + 4 * startRing + 1;
        if (rings.Ring(toX, toY) < std::min(startRing, limit) &&
            (!target || startRing >= limit || walk <= kApproachRingSteps) &&
            RingsOutOfReach(layer, start, rings, limit, size, mask, generations) &&
            (!terrain || startRing >= limit || !FreeStepOnStartRing(m_cost.data(), start, rings)) &&
            m_wave.Defer(search)) {
            MarkReservation(unit, own);
            return;
        }
    }
    // Otherwise, where the ground allows, the distances the read-back needs come without the
    // wave; else a search that repeats one kept takes its answer, or the wave runs.
    CRepeatedSearches::Answer* keeping = nullptr;
    if (!m_wave.RunOverEvenGround(search)) {
        CRepeatedSearches::Key key{start, goal, size, mask, terrain, bound};
        if (target) {
            key.target = true;
            key.targetCell = target->location.Packed();
            key.targetSize = target->GetSize();
            key.targetFineX = target->CentreFineX();
            key.targetFineY = target->CentreFineY();
            key.unitFineX = unit.CentreFineX();
            key.unitFineY = unit.CentreFineY();
        }
        if (m_repeatShortcut) {
            const CRepeatedSearches::Answer* kept = m_repeats.Find(key, layer, m_cost.data());
            if (kept && m_wave.Defer(search)) {
                MarkReservation(unit, own);
                if (kept->emptied)
                    unit.dynamicPath.clear();
                else
                    unit.dynamicPath.insert_front(kept->cells.data(),
                                                  kept->cells.data() + kept->cells.size());
                return;
            }
        }
        m_wave.Run(search);
        CPathWave::Box reads;
        if (m_repeatShortcut && m_repeats.Seen(key) &&
            m_wave.LastRunReads(&reads, CRepeatedSearches::kMostCells))
            keeping = m_repeats.Keep(key, reads, layer, m_cost.data());
    }
    MarkReservation(unit, own);

    WORD end = goal;
    if (m_wave.Distance(goal) == kUnreached)
        end = target ? ApproachCell(unit, *target) : NearestReachedCell(goal, kNearestCellLimit);
    // A read-back from the start itself puts nothing in front of the path; one that gets
    // nowhere empties it.
    if (end == 0 || end == start)
        return;
    const size_t before = unit.dynamicPath.size();
    const int held = TraceBackDynamic(unit, fromX, fromY, end & 0xFF, end >> 8);
    if (keeping) {
        keeping->emptied = held == 0;
        if (held > 0) {
            const size_t added = static_cast<size_t>(held) - before;
            keeping->cells.assign(unit.dynamicPath.begin(), unit.dynamicPath.begin() + added);
        }
    }
}

void CWorldMap::FindStaticPath(Unit& unit, const CStaticPaths::Key& key, int toX, int toY) {
    using Outcome = CStaticPaths::Outcome;
    // The owner hears that the goal is out of reach unless the unit gets next to it (or
    // within 2 cells of a building it is heading for).
    auto tellUnlessNear = [&](WORD reached) {
        const int near = BuildingAt(toX, toY) ? 2 : 1;
        if (reached == 0 || PackedDistance(reached, key.goal) > near)
            TellOutOfReach(unit);
    };
    if (const CStaticPaths::Answer* kept = m_staticPaths.Find(key)) {
        unit.staticPath.insert_front(kept->cells.data(), kept->cells.data() + kept->cells.size());
        if (kept->outcome == Outcome::kNothingReachable)
            TellOutOfReach(unit);
        else if (kept->outcome == Outcome::kFallback)
            tellUnlessNear(kept->reached);
        return;
    }

    const int fromX = key.start & 0xFF;
    const int fromY = key.start >> 8;
    const BYTE* const layer = m_static.data();
    // The rings round the goal that a search which can't reach it falls back to.
    const int fallbackLimit = CellDistance(fromX, fromY, toX, toY) / 4 + 4;
    CStaticPaths::Answer answer;
    // The wave writes only cells where the footprint is free (and the start): when neither the
    // goal nor any cell of those rings is one, the search ends with nothing reached near the
    // goal whatever the wave does, and it is not run.
    if (!FootprintFreeIn(layer, toX, toY, key.size, key.mask) &&
        NothingReachableAround(layer, key.goal, fallbackLimit, key.start, key.size, key.mask)) {
        m_wave.Clear();
        answer.outcome = Outcome::kNothingReachable;
        TellOutOfReach(unit);
    } else {
        // Where the ground allows, the distances the read-back needs come without the wave;
        // else the wave takes the generations recorded from the same start.
        const CPathWave::Search search{layer,       m_cost.data(), key.mask, key.size,
                                       key.terrain, key.start,     key.goal, key.bound};
        if (!m_wave.RunOverEvenGround(search)) {
            m_wave.Run(search, m_staticPaths.WaveRecord(key));
            m_staticPaths.Recorded(key);
        }
        if (m_wave.Distance(key.goal) != kUnreached) {
            TraceBackStatic(unit, fromX, fromY, toX, toY);
        } else {
            const WORD reached = NearestReachedCell(key.goal, fallbackLimit);
            answer.outcome = Outcome::kFallback;
            answer.reached = reached;
            tellUnlessNear(reached);
            if (reached == 0)
                unit.staticPath.clear();
            else
                TraceBackStatic(unit, fromX, fromY, reached & 0xFF, reached >> 8);
        }
    }
    answer.cells.assign(unit.staticPath.begin(), unit.staticPath.end());
    m_staticPaths.Keep(key, std::move(answer));
}

void CWorldMap::TellOutOfReach(Unit& unit) {
    Player* owner = unit.Owner();
    if (owner && unit.WorldOrNull())
        unit.GetWorld().Notifier().SendSystemText(kOutOfReachText, 0, owner);
}

void CWorldMap::PlanDynamicTarget(Unit& unit, const Token* target) {
    CellPath& path = unit.staticPath;
    const size_t n = path.size();
    const WORD first = n ? path.front() : 0;
    const int dist = n ? PackedDistance(unit.location.Packed(), first) : 0;
    const int lookup = m_params.dynamicByStaticLookup;

    // An empty static path aims at the destination whatever the parameters say.
    WORD goal;
    const bool toDestination = n == 0 || static_cast<int>(n) <= m_params.staticIsntNeeded;
    if (toDestination)
        goal = unit.moveState.destination;
    else if (dist > lookup)
        goal = first;
    else // never past the path's last cell, whatever the parameters say
        goal = path[std::min(static_cast<size_t>(lookup), n - 1)];

    FindPath(unit, unit.location.X(), unit.location.Y(), goal & 0xFF, goal >> 8, false, target);
    if (unit.dynamicPath.empty() && toDestination)
        unit.moveState.noPath = 1;
    if (n > 0 && dist <= lookup && !path.empty())
        path.pop_front();
}

int CWorldMap::TraceBackStatic(Unit& unit, int fromX, int fromY, int toX, int toY) {
    return TraceBack(unit, unit.staticPath, fromX, fromY, toX, toY);
}

int CWorldMap::TraceBackDynamic(Unit& unit, int fromX, int fromY, int toX, int toY) {
    return TraceBack(unit, unit.dynamicPath, fromX, fromY, toX, toY);
}

int CWorldMap::TraceBack(const Unit& unit, CellPath& path, int fromX, int fromY, int toX, int toY) {
    const bool terrain = unit.GetMoveKind() == 1;
    fromX &= 0xFF;
    fromY &= 0xFF;
    int x = toX & 0xFF;
    int y = toY & 0xFF;
    // The cells from the goal back to the start, filled from the end of the table so that
    // they stand in walking order, put in front of the path at the end.
    std::array<WORD, kTraceBackLimit + 1> cells;
    size_t first = cells.size();
    cells[--first] = PackCell(x, y);
    int steps = 0;
    while (x != fromX || y != fromY) {
        if (++steps > kTraceBackLimit) {
            path.clear();
            return 0;
        }
        // Walking forward, a step into this cell costs what the wave charged for it.
        const unsigned cost = m_cost[PackCell(x, y)];
        const unsigned straight = terrain ? cost : kPlainStraightStep;
        const unsigned diagonal = terrain ? cost + cost / 2 : kPlainDiagonalStep;
        unsigned best = kUnreached;
        int stepX = 0;
        int stepY = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const WORD n = PackCell(x + dx, y + dy);
                if (m_wave.Distance(n) == kUnreached)
                    continue;
                // Straight neighbours (and the cell itself) win ties; diagonals must be
                // strictly better.
                const bool isDiagonal = dx != 0 && dy != 0;
                const unsigned value = m_wave.Distance(n) + (isDiagonal ? diagonal : straight);
                if (isDiagonal ? value < best : value <= best) {
                    best = value;
                    stepX = dx;
                    stepY = dy;
                }
            }
        }
        x = (x + stepX) & 0xFF;
        y = (y + stepY) & 0xFF;
        cells[--first] = PackCell(x, y);
    }
    // All but the start itself, the goal last.
    path.insert_front(cells.data() + first + 1, cells.data() + cells.size());
    return static_cast<int>(path.size());
}

WORD CWorldMap::NearestReachedCell(WORD centre, int limit) const {
    const int cx = centre & 0xFF;
    const int cy = centre >> 8;
    CheapestCell cheapest(*this);
    for (int r = 1; r < limit; ++r) {
        for (int k = -r; k <= r; ++k) {
            cheapest.Look(cx + k, cy + r);
            cheapest.Look(cx + k, cy - r);
            cheapest.Look(cx + r, cy + k);
            cheapest.Look(cx - r, cy + k);
        }
        if (cheapest.Found())
            break;
    }
    return cheapest.cell;
}

WORD CWorldMap::ApproachCell(const Unit& unit, const Token& target) const {
    const int unitSize = SearchSize(unit);
    const int targetSize = std::max(target.GetSize(), 1);
    // Ring 0: every top-left cell at which the unit's footprint touches or overlaps the
    // target's.
    int left = target.location.X() - unitSize;
    int top = target.location.Y() - unitSize;
    int right = target.location.X() + targetSize;
    int bottom = target.location.Y() + targetSize;

    const int targetX = target.CentreFineX();
    const int targetY = target.CentreFineY();
    const int unitX = unit.CentreFineX();
    const int unitY = unit.CentreFineY();
    // 0 north, 1 east, 2 south, 3 west: the target's side that faces the unit.
    const int side = (DirectionSector(unitX - targetX, unitY - targetY) + 2) / 4 % 4;
    const int dX = targetX - unitX;
    const int dY = targetY - unitY;

    CheapestCell cheapest(*this);
    for (int ring = 0; ring < kApproachRings; ++ring, --left, --top, ++right, ++bottom) {
        // Start where the line from the target's centre toward the unit's crosses the facing
        // side, held to that side so that the walk stays on the ring.
        int x;
        int y;
        if (side == 0 || side == 2) {
            y = side == 0 ? top : bottom;
            const int rowCentre = y * 256 + kCellCentre;
            const int64_t lineX =
                dY != 0 ? targetX + int64_t{rowCentre - targetY} * dX / dY : targetX;
            x = static_cast<int>(std::clamp<int64_t>(lineX / 256, left, right));
        } else {
            x = side == 1 ? right : left;
            const int columnCentre = x * 256 + kCellCentre;
            const int64_t lineY =
                targetY + int64_t{columnCentre - targetX} * dY / (dX != 0 ? dX : 1);
            y = static_cast<int>(std::clamp<int64_t>(lineY / 256, top, bottom));
        }
        // Two walkers go round the ring from the start, one clockwise and one the other way.
        int cwX = x, cwY = y, cwEntry = side + 4;
        int ccX = x, ccY = y, ccEntry = side + 4;
        const int steps = std::min((right - left) + (bottom - top) + 1, kApproachRingSteps);
        for (int s = 0; s < steps; ++s) {
            cheapest.Look(cwX, cwY);
            cheapest.Look(ccX, ccY);
            // Each turns at the end of the side it walks.
            const int cwDx = kWalkDx[cwEntry];
            const int cwDy = kWalkDy[cwEntry];
            if ((cwDx > 0 && cwX == right) || (cwDy > 0 && cwY == bottom) ||
                (cwDx < 0 && cwX == left) || (cwDy < 0 && cwY == top))
                cwEntry = std::min(cwEntry + 1, 11);
            const int ccDx = -kWalkDx[ccEntry];
            const int ccDy = -kWalkDy[ccEntry];
            if ((ccDx < 0 && ccX == left) || (ccDy > 0 && ccY == bottom) ||
                (ccDx > 0 && ccX == right) || (ccDy < 0 && ccY == top))
                ccEntry = std::max(ccEntry - 1, 0);
            cwX += kWalkDx[cwEntry];
            cwY += kWalkDy[cwEntry];
            ccX -= kWalkDx[ccEntry];
            ccY -= kWalkDy[ccEntry];
        }
        if (cheapest.Found())
            break;
    }
    return cheapest.cell;
}

bool CWorldMap::FootprintFree(const Unit& unit, WORD cell) const {
    return FootprintFreeIn(m_static.data(), cell & 0xFF, cell >> 8, unit.GetSize(),
                           unit.moveState.blockMask);
}

bool CWorldMap::FootprintFreeDynamic(const Unit& unit, WORD cell) const {
    return FootprintFreeIn(m_dynamic.data(), cell & 0xFF, cell >> 8, unit.GetSize(),
                           unit.moveState.blockMask);
}
