// The path finder's wave written as plainly as it can be: the whole distance layer cleared for
// every search, two lists of cells swapped generation by generation, sums in 16 bits. The
// map's own search must leave exactly the same distance layer.
#pragma once

#include <algorithm>
#include <vector>

#include "world/map/worldmap.h"

namespace world_test {

struct PlainWave {
    std::vector<WORD> dist = std::vector<WORD>(kGridCells, kUnreached);
    // The most cells one generation appended.
    size_t largestGeneration = 0;

    // flags: the layer searched (256 x 256); cost: the map's cost layer.
    void Run(const std::vector<BYTE>& flags, const CWorldMap& map, BYTE mask, int size,
             bool terrain, int fromX, int fromY, int toX, int toY, int bound) {
        std::vector<BYTE> cost(kGridCells);
        for (int c = 0; c < kGridCells; ++c)
            cost[c] = map.Cost(static_cast<WORD>(c));
        Run(flags, cost, mask, size, terrain, fromX, fromY, toX, toY, bound);
    }

    // The same over a cost layer of 256 x 256 cells.
    void Run(const std::vector<BYTE>& flags, const std::vector<BYTE>& cost, BYTE mask, int size,
             bool terrain, int fromX, int fromY, int toX, int toY, int bound) {
        std::fill(dist.begin(), dist.end(), kUnreached);
        largestGeneration = 0;
        auto free = [&](int x, int y) {
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i)
                    if (flags[PackCell(x + i, y + j)] & mask)
                        return false;
            return true;
        };
        std::vector<WORD> a{PackCell(fromX, fromY)};
        std::vector<WORD> b;
        dist[a[0]] = 0;
        auto expand = [&](const std::vector<WORD>& from, std::vector<WORD>& into) {
            into.clear();
            for (const WORD c : from) {
                const int x = c & 0xFF;
                const int y = c >> 8;
                const int d = dist[c];
                auto tryStep = [&](int dx, int dy) {
                    // One cell steps on packed cells (16-bit sums); larger footprints in x
                    // and y (bytes). They part only at the grid's edges.
                    const WORD n =
                        size == 1 ? static_cast<WORD>(c + dx + 256 * dy) : PackCell(x + dx, y + dy);
                    const int nx = n & 0xFF;
                    const int ny = n >> 8;
                    if (!free(nx, ny))
                        return;
                    const bool diagonal = dx != 0 && dy != 0;
                    const int entered = cost[n];
                    const int w =
                        terrain ? (diagonal ? entered + entered / 2 : entered) : (diagonal ? 3 : 2);
                    // A sum past 16 bits never counts as shorter.
                    if (d + w < dist[n]) {
                        dist[n] = static_cast<WORD>(d + w);
                        into.push_back(n);
                    }
                };
                if (size == 1) {
                    const int order[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                             {0, -1},  {-1, 0}, {1, 0},  {0, 1}};
                    for (const auto& o : order)
                        tryStep(o[0], o[1]);
                } else {
                    for (int dx = -1; dx <= 1; ++dx)
                        for (int dy = -1; dy <= 1; ++dy)
                            tryStep(dx, dy);
                }
            }
            largestGeneration = std::max(largestGeneration, into.size());
        };
        const WORD goal = PackCell(toX, toY);
        int generation = 0;
        while (dist[goal] == kUnreached && !a.empty() && generation < bound) {
            expand(a, b);
            ++generation;
            expand(b, a);
            ++generation;
        }
    }
};

// The path read back from the goal over a distance layer, as the map reads it: from each cell
// to the neighbour of least distance plus the step into the cell (dx from -1 to 1, dy from -1
// to 1 within; straight neighbours and the cell itself win ties, diagonals must be lower).
// The cells after the start up to the goal; empty when the read-back takes over 1000 steps.
inline std::vector<WORD> PlainTraceBack(const std::vector<WORD>& dist,
                                        const std::vector<BYTE>& cost, bool terrain, WORD from,
                                        WORD to) {
    std::vector<WORD> backwards{to};
    int x = to & 0xFF;
    int y = to >> 8;
    while (PackCell(x, y) != from) {
        if (backwards.size() > 1000)
            return {};
        const int entered = cost[PackCell(x, y)];
        unsigned best = kUnreached;
        int stepX = 0;
        int stepY = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const WORD n = PackCell(x + dx, y + dy);
                if (dist[n] == kUnreached)
                    continue;
                const bool diagonal = dx != 0 && dy != 0;
                const int w =
                    terrain ? (diagonal ? entered + entered / 2 : entered) : (diagonal ? 3 : 2);
                const unsigned value = dist[n] + w;
                if (diagonal ? value < best : value <= best) {
                    best = value;
                    stepX = dx;
                    stepY = dy;
                }
            }
        }
        x = (x + stepX) & 0xFF;
        y = (y + stepY) & 0xFF;
        backwards.push_back(PackCell(x, y));
    }
    return {backwards.rbegin() + 1, backwards.rend()};
}

} // namespace world_test
