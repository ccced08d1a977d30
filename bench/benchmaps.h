// What the world's benchmarks share: 256 x 256 maps of open mixed terrain, plain land or a
// maze, and a textbook A* with a binary heap over the same step costs and footprint rules as
// the map's path finder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "world/map/worldmap.h"

namespace bench {

constexpr int kSide = 256;

enum class Ground { Open, Plain, Maze };

inline const char* GroundName(Ground g) {
    return g == Ground::Open ? "open" : g == Ground::Plain ? "plain" : "maze";
}

// Tile codes of one terrain kind each (land, grass, flowers, sand, cracked, stones, savanna,
// road).
constexpr WORD kKindTiles[] = {0x14, 0x30, 0x1B0, 0xB0, 0x70, 0x130, 0xF0, 0x330};

// Open: patches of mixed terrain (costs 6 to 14) with clumps of trees and rocks. Plain: all
// land (cost 8) with the same clumps. Maze: corridors three cells wide between walls of one
// cell, on land. The map keeps the live units given (none by default).
inline std::unique_ptr<CWorldMap> MakeMap(Ground ground, TokenMap* liveUnits = nullptr) {
    std::mt19937 rng(7);
    const size_t cells = kSide * kSide;
    std::vector<WORD> tiles(cells, 0x14);
    std::vector<BYTE> objects(cells, 0);
    std::vector<BYTE> heights(cells, 0);
    auto at = [](int x, int y) { return static_cast<size_t>(x + y * kSide); };
    if (ground == Ground::Maze) {
        // A perfect maze over rooms of 4 x 4 cells (3 open, 1 wall), carved depth first.
        constexpr int kRooms = (kSide - 16) / 4;
        for (int y = 8; y < kSide - 8; ++y)
            for (int x = 8; x < kSide - 8; ++x)
                objects[at(x, y)] = (x - 8) % 4 == 3 || (y - 8) % 4 == 3;
        std::vector<bool> seen(kRooms * kRooms, false);
        std::vector<int> stack{0};
        seen[0] = true;
        while (!stack.empty()) {
            const int room = stack.back();
            const int rx = room % kRooms;
            const int ry = room / kRooms;
            int next[4];
            int n = 0;
            const int dx[4] = {1, -1, 0, 0};
            const int dy[4] = {0, 0, 1, -1};
            for (int d = 0; d < 4; ++d) {
                const int nx = rx + dx[d];
                const int ny = ry + dy[d];
                if (nx >= 0 && ny >= 0 && nx < kRooms && ny < kRooms && !seen[ny * kRooms + nx])
                    next[n++] = d;
            }
            if (n == 0) {
                stack.pop_back();
                continue;
            }
            const int d = next[rng() % n];
            const int nx = rx + dx[d];
            const int ny = ry + dy[d];
            // Open the wall between the two rooms.
            for (int i = 0; i < 3; ++i) {
                const int wx = 8 + (dx[d] ? std::max(rx, nx) * 4 - 1 : rx * 4 + i);
                const int wy = 8 + (dy[d] ? std::max(ry, ny) * 4 - 1 : ry * 4 + i);
                objects[at(wx, wy)] = 0;
            }
            seen[ny * kRooms + nx] = true;
            stack.push_back(ny * kRooms + nx);
        }
    } else {
        if (ground == Ground::Open) {
            for (int py = 0; py < kSide; py += 8)
                for (int px = 0; px < kSide; px += 8) {
                    const WORD tile = kKindTiles[rng() % std::size(kKindTiles)];
                    for (int y = py; y < py + 8; ++y)
                        for (int x = px; x < px + 8; ++x)
                            tiles[at(x, y)] = tile;
                }
        }
        for (int clump = 0; clump < 900; ++clump) {
            const int cx = static_cast<int>(rng() % kSide);
            const int cy = static_cast<int>(rng() % kSide);
            const int w = 1 + static_cast<int>(rng() % 5);
            const int h = 1 + static_cast<int>(rng() % 5);
            for (int y = cy; y < std::min(cy + h, kSide); ++y)
                for (int x = cx; x < std::min(cx + w, kSide); ++x)
                    objects[at(x, y)] = 1;
        }
    }
    return CWorldMap::Create({kSide, kSide, tiles, objects, heights}, {}, liveUnits);
}

inline BYTE FlagsAt(const CWorldMap& map, bool dynamicLayer, WORD cell) {
    return dynamicLayer ? map.DynamicFlags(cell) : map.StaticFlags(cell);
}

// The textbook A*: open set in a binary heap ordered by f = g + h, lazy deletion, g and the
// parent links per cell. The heuristic is the octile distance at the map's lowest step cost,
// so it never overestimates. Arrays are reset through the list of cells touched, and the heap
// keeps its storage from one search to the next, as the map keeps its lists.
class AStar {
public:
    AStar() : m_g(kGridCells, UINT32_MAX), m_parent(kGridCells, 0), m_closed(kGridCells, 0) {}

    // Over the map's static or dynamic flags for a footprint of the size.
    void Find(const CWorldMap& map, bool dynamicLayer, BYTE mask, int size, bool terrain,
              int lowestCost, WORD from, WORD to, std::vector<WORD>& path) {
        const auto free = [&](int x, int y) {
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i)
                    if (FlagsAt(map, dynamicLayer, PackCell(x + i, y + j)) & mask)
                        return false;
            return true;
        };
        FindWith(map, free, terrain, lowestCost, from, to, path);
    }

    // With free(x, y) telling whether a cell may be stepped into; step costs from the map. A
    // search that has closed `limit` cells without reaching the goal gives up (empty path).
    template <class Free>
    void FindWith(const CWorldMap& map, const Free& free, bool terrain, int lowestCost, WORD from,
                  WORD to, std::vector<WORD>& path, size_t limit = SIZE_MAX) {
        for (const WORD c : m_touched) {
            m_g[c] = UINT32_MAX;
            m_closed[c] = 0;
        }
        m_touched.clear();
        m_open.clear();
        path.clear();
        const int straightLow = terrain ? lowestCost : 2;
        const int diagonalLow = terrain ? lowestCost + lowestCost / 2 : 3;
        const int gx = to & 0xFF;
        const int gy = to >> 8;
        auto heuristic = [&](int x, int y) {
            const int dx = std::abs(x - gx);
            const int dy = std::abs(y - gy);
            const int diagonal = std::min(dx, dy);
            return static_cast<uint32_t>(diagonal * diagonalLow +
                                         (std::max(dx, dy) - diagonal) * straightLow);
        };
        m_g[from] = 0;
        m_touched.push_back(from);
        auto push = [&](uint32_t f, WORD c) {
            m_open.push_back({f, c});
            std::push_heap(m_open.begin(), m_open.end(), std::greater<>());
        };
        push(heuristic(from & 0xFF, from >> 8), from);
        size_t closed = 0;
        while (!m_open.empty() && closed < limit) {
            std::pop_heap(m_open.begin(), m_open.end(), std::greater<>());
            const WORD c = m_open.back().second;
            m_open.pop_back();
            if (m_closed[c])
                continue;
            m_closed[c] = 1;
            ++closed;
            if (c == to)
                break;
            const int x = c & 0xFF;
            const int y = c >> 8;
            for (int d = 0; d < kDirections; ++d) {
                const int nx = x + kDirectionDx[d];
                const int ny = y + kDirectionDy[d];
                if (nx < 0 || ny < 0 || nx >= kGridSize || ny >= kGridSize || !free(nx, ny))
                    continue;
                const WORD n = PackCell(nx, ny);
                const bool diagonal = d % 2 == 1;
                const uint32_t cost = map.Cost(n);
                const uint32_t w =
                    terrain ? (diagonal ? cost + cost / 2 : cost) : (diagonal ? 3 : 2);
                const uint32_t g = m_g[c] + w;
                if (g < m_g[n]) {
                    if (m_g[n] == UINT32_MAX)
                        m_touched.push_back(n);
                    m_g[n] = g;
                    m_parent[n] = c;
                    push(g + heuristic(nx, ny), n);
                }
            }
        }
        if (!m_closed[to])
            return;
        for (WORD c = to; c != from; c = m_parent[c])
            path.push_back(c);
        std::reverse(path.begin(), path.end());
    }

private:
    using Entry = std::pair<uint32_t, WORD>;
    std::vector<uint32_t> m_g;
    std::vector<WORD> m_parent;
    std::vector<BYTE> m_closed;
    std::vector<WORD> m_touched;
    std::vector<Entry> m_open; // a binary heap, least f on top
};

} // namespace bench
