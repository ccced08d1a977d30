// Movement speed: one world sub-step of 1000 units moving over a 256 x 256 map of open mixed
// terrain, each making its decision toward a goal 10 to 40 cells away (carrying its step on,
// crossing into cells, planning the next stretch at each cell and the long route as it falls
// due, a new goal once it has arrived), reported as a share of the 31 ms a sub-step has at the
// top game speed. The reference moves the same crowd the textbook way in the same run: an
// occupancy grid for the cells units stand on and have reserved, A* with a binary heap for the
// long route and for the next stretch among the other units, the same step speeds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/benchmaps.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

using bench::AStar;
using bench::Ground;
using bench::kSide;
using bench::MakeMap;

constexpr int kUnits = 1000;
// A sub-step at the top game speed (32 a second).
constexpr double kSubStepSeconds = 0.031;
// Sub-steps run before measuring, so that the units are at every point of their steps.
constexpr int kWarmUp = 400;
constexpr int kGoalReach = 40;
constexpr int kMinGoal = 10;
// The reference's planning: the route again after this many stretches, a stretch aims this
// many cells along it, and searches give up after closing this many cells.
constexpr int kRouteAgain = 16;
constexpr size_t kLookAhead = 3;
constexpr size_t kRouteLimit = 4000;
constexpr size_t kStretchLimit = 200;

// What each unit is: every 20th is 2 x 2, every 20th another one flies, every 10th belongs to
// a connected player (whose long routes may search the whole map); speeds 8 to 16.
struct UnitKind {
    int size;
    int moveKind;
    int speed;
    bool connected;
};

UnitKind KindOf(int n) {
    return {n % 20 == 0 ? 2 : 1, n % 20 == 10 ? 3 : 1, 8 + n % 9, n % 10 == 5};
}

BYTE MaskOf(int moveKind) {
    return moveKind == 3 ? kFlyerBlockMask : kWalkerBlockMask;
}

// Start cells (no two units of a layer on one cell) and goals, the same for both crowds.
class Places {
public:
    explicit Places(const CWorldMap& map) : m_map(map) {
        m_taken[0].assign(kGridCells, false);
        m_taken[1].assign(kGridCells, false);
    }

    WORD Start(int size, int moveKind) {
        for (;;) {
            const int x = kMapBorder + static_cast<int>(m_rng() % (kSide - 2 * kMapBorder - size));
            const int y = kMapBorder + static_cast<int>(m_rng() % (kSide - 2 * kMapBorder - size));
            if (!Free(x, y, size, moveKind))
                continue;
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i)
                    m_taken[moveKind == 3][PackCell(x + i, y + j)] = true;
            return PackCell(x, y);
        }
    }
    WORD GoalFrom(WORD from, int size) {
        const auto pick = [&](int c) {
            const int d = kMinGoal + static_cast<int>(m_rng() % (kGoalReach - kMinGoal + 1));
            const int v = c + (m_rng() % 2 ? d : -d);
            return std::clamp(v, kMapBorder, kSide - kMapBorder - size);
        };
        return PackCell(pick(from & 0xFF), pick(from >> 8));
    }

private:
    bool Free(int x, int y, int size, int moveKind) const {
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                if ((m_map.StaticFlags(PackCell(x + i, y + j)) & MaskOf(moveKind)) ||
                    m_taken[moveKind == 3][PackCell(x + i, y + j)])
                    return false;
        return true;
    }

    const CWorldMap& m_map;
    std::vector<bool> m_taken[2]; // walkers, flyers
    std::mt19937 m_rng{3};
};

// The map's movement: each unit asks MoveTowardCell once a sub-step.
class MapCrowd {
public:
    MapCrowd() : m_map(MakeMap(Ground::Open)), m_places(*m_map) {
        m_computer.computerFlag = 1;
        m_player.computerFlag = 0;
        for (int n = 0; n < kUnits; ++n) {
            const UnitKind k = KindOf(n);
            auto unit = std::make_unique<Unit>();
            unit->owner = k.connected ? &m_player : &m_computer;
            unit->size = static_cast<BYTE>(k.size);
            unit->SetMoveKind(static_cast<BYTE>(k.moveKind));
            unit->speed = static_cast<short>(k.speed);
            const WORD at = m_places.Start(k.size, k.moveKind);
            unit->location = CLocation(at, m_map.get());
            m_map->AddUnit(*unit);
            m_goals.push_back(m_places.GoalFrom(at, k.size));
            m_units.push_back(std::move(unit));
        }
        for (int i = 0; i < kWarmUp; ++i)
            SubStep();
    }

    void SubStep() {
        for (size_t i = 0; i < m_units.size(); ++i) {
            Unit& u = *m_units[i];
            UnitMoveState& m = u.moveState;
            const bool there = u.location.IsCentred() && u.location.Packed() == m_goals[i];
            if (there || m.arrived || m.noPath) {
                m.noPath = 0;
                m_goals[i] = m_places.GoalFrom(u.location.Packed(), u.GetSize());
            }
            const WORD before = u.location.Packed();
            m_map->MoveTowardCell(u, m_goals[i], 0);
            entered += u.location.Packed() != before;
        }
    }

    // Cells entered since the crowd was made.
    int64_t entered = 0;

private:
    std::unique_ptr<CWorldMap> m_map;
    Places m_places;
    Player m_computer;
    Player m_player;
    std::vector<std::unique_ptr<Unit>> m_units;
    std::vector<WORD> m_goals;
};

// The textbook crowd on the same map's terrain: its own occupancy grids, A* routes.
class PlainCrowd {
public:
    PlainCrowd() : m_map(MakeMap(Ground::Open)), m_places(*m_map) {
        m_holder[0].assign(kGridCells, 0);
        m_holder[1].assign(kGridCells, 0);
        for (int c = 0; c < kGridCells; ++c)
            if (!(m_map->StaticFlags(static_cast<WORD>(c)) & kCellBlocksWalkers))
                m_lowestCost = std::min<int>(m_lowestCost, m_map->Cost(static_cast<WORD>(c)));
        for (int n = 0; n < kUnits; ++n) {
            const UnitKind k = KindOf(n);
            Walker w;
            w.kind = k;
            w.cell = m_places.Start(k.size, k.moveKind);
            w.fineX = (w.cell & 0xFF) * 256 + 128;
            w.fineY = (w.cell >> 8) * 256 + 128;
            w.goal = m_places.GoalFrom(w.cell, k.size);
            m_walkers.push_back(w);
            Hold(n, w.cell, true);
        }
        for (int i = 0; i < kWarmUp; ++i)
            SubStep();
    }

    void SubStep() {
        for (size_t i = 0; i < m_walkers.size(); ++i)
            Decide(static_cast<int>(i));
    }

    int64_t entered = 0;

private:
    struct Walker {
        UnitKind kind{};
        WORD cell = 0;
        int fineX = 0;
        int fineY = 0;
        WORD goal = 0;
        std::vector<WORD> route;
        size_t routeAt = 0;
        int stretches = kRouteAgain + 1;
        bool lost = false;
        WORD next = 0;
        int stepX = 0;
        int stepY = 0;
        int stepsLeft = 0;
    };

    std::vector<uint16_t>& Grid(const Walker& w) { return m_holder[w.kind.moveKind == 3]; }

    // Marks (or clears) the walker on its footprint at the cell.
    void Hold(int i, WORD cell, bool on) {
        Walker& w = m_walkers[static_cast<size_t>(i)];
        for (int j = 0; j < w.kind.size; ++j)
            for (int k = 0; k < w.kind.size; ++k) {
                uint16_t& h = Grid(w)[PackCell((cell & 0xFF) + k, (cell >> 8) + j)];
                if (on)
                    h = static_cast<uint16_t>(i + 1);
                else if (h == i + 1)
                    h = 0;
            }
    }

    bool Free(int i, int x, int y, bool others) {
        const Walker& w = m_walkers[static_cast<size_t>(i)];
        for (int j = 0; j < w.kind.size; ++j)
            for (int k = 0; k < w.kind.size; ++k) {
                const WORD c = PackCell(x + k, y + j);
                if (m_map->StaticFlags(c) & MaskOf(w.kind.moveKind))
                    return false;
                const uint16_t h = Grid(w)[c];
                if (others && h != 0 && h != i + 1)
                    return false;
            }
        return true;
    }

    void Decide(int i) {
        Walker& w = m_walkers[static_cast<size_t>(i)];
        if (w.stepsLeft > 0) {
            Advance(i);
            return;
        }
        const bool terrain = w.kind.moveKind == 1;
        // A new goal once there, or when no route led to the last one; the route again
        // after 16 stretches.
        if (w.cell == w.goal || w.lost) {
            w.goal = m_places.GoalFrom(w.cell, w.kind.size);
            w.stretches = kRouteAgain + 1;
            w.lost = false;
        }
        if (w.stretches > kRouteAgain) {
            const bool open = Free(i, w.goal & 0xFF, w.goal >> 8, false);
            m_astar.FindWith(
                *m_map, [&](int x, int y) { return Free(i, x, y, false); }, terrain, m_lowestCost,
                w.cell, w.goal, w.route, w.kind.connected && open ? SIZE_MAX : kRouteLimit);
            w.routeAt = 0;
            w.stretches = 0;
            if (w.route.empty()) {
                w.lost = true;
                return;
            }
        }
        // The next stretch among the other units: toward the route's next cell, or the one
        // three further on once the next is near, which then counts as passed.
        WORD aim = w.route.back();
        if (w.routeAt < w.route.size()) {
            const bool near = PackedDistance(w.cell, w.route[w.routeAt]) <= kLookAhead;
            aim = near ? w.route[std::min(w.routeAt + kLookAhead, w.route.size() - 1)]
                       : w.route[w.routeAt];
            w.routeAt += near;
        }
        ++w.stretches;
        m_astar.FindWith(
            *m_map, [&](int x, int y) { return Free(i, x, y, true); }, terrain, m_lowestCost,
            w.cell, aim, m_stretch, kStretchLimit);
        if (m_stretch.empty())
            return;
        w.next = m_stretch.front();
        Hold(i, w.next, true);
        const int dx = (w.next & 0xFF) - (w.cell & 0xFF);
        const int dy = (w.next >> 8) - (w.cell >> 8);
        int speed = w.kind.speed;
        if (terrain)
            speed = speed * 8 / std::max<int>(m_map->Cost(w.next), 1);
        speed = std::clamp(speed, 1, 63);
        const int part = dx != 0 && dy != 0 ? std::max(speed * 707 / 1000, 1) : speed;
        w.stepX = part * dx;
        w.stepY = part * dy;
        w.stepsLeft = (256 + part - 1) / part;
        Advance(i);
    }

    void Advance(int i) {
        Walker& w = m_walkers[static_cast<size_t>(i)];
        w.fineX += w.stepX;
        w.fineY += w.stepY;
        const WORD now = PackCell(w.fineX / 256, w.fineY / 256);
        if (now != w.cell && now == w.next) {
            Hold(i, w.cell, false);
            Hold(i, now, true);
            w.cell = now;
            ++entered;
        }
        if (--w.stepsLeft == 0) {
            if (w.cell != w.next) // never crossed: give the next cell back
                Hold(i, w.next, false);
            w.fineX = (w.cell & 0xFF) * 256 + 128;
            w.fineY = (w.cell >> 8) * 256 + 128;
        }
    }

    std::unique_ptr<CWorldMap> m_map;
    Places m_places;
    std::vector<uint16_t> m_holder[2]; // walkers, flyers: unit index + 1
    std::vector<Walker> m_walkers;
    AStar m_astar;
    std::vector<WORD> m_stretch;
    int m_lowestCost = 255;
};

template <class Crowd>
void RunSubSteps(benchmark::State& state) {
    Crowd crowd;
    double seconds = 0;
    const int64_t enteredBefore = crowd.entered;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        crowd.SubStep();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["share_of_sub_step_percent"] =
        100.0 * seconds / static_cast<double>(state.iterations()) / kSubStepSeconds;
    // How far the crowd got: units that entered a new cell, per sub-step.
    state.counters["cells_entered_per_sub_step"] =
        static_cast<double>(crowd.entered - enteredBefore) /
        static_cast<double>(state.iterations());
}

BENCHMARK_TEMPLATE(RunSubSteps, MapCrowd)
    ->Name("Map/sub_step/1000_units")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(RunSubSteps, PlainCrowd)
    ->Name("AStar/sub_step/1000_units")
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
