// Synthetic map data for the world map's tests.
#pragma once

#include <memory>
#include <vector>

#include "world/map/worldmap.h"

namespace world_test {

// A map of plain land (tile 0: kind 1, cost 8) unless changed.
struct MapSource {
    int width;
    int height;
    std::vector<WORD> tiles;
    std::vector<BYTE> objects;
    std::vector<BYTE> heights;

    MapSource(int w, int h, WORD tile = 0)
        : width(w), height(h), tiles(static_cast<size_t>(w * h), tile),
          objects(static_cast<size_t>(w * h), 0), heights(static_cast<size_t>(w * h), 0) {}

    size_t At(int x, int y) const { return static_cast<size_t>(x + y * width); }
    // The cell becomes plain ground of one terrain kind (1 to 8 or 10; no open tile is all
    // water), costing that kind's cost-table entry.
    void SetKind(int x, int y, int kind) {
        // Tile codes whose blend gives exactly one kind.
        static constexpr WORD kPure[] = {0,     0x14, 0x30,  0x1B0, 0xB0, 0x70,
                                         0x130, 0xF0, 0x1F0, 0,     0x330};
        tiles[At(x, y)] = kPure[kind];
    }
    // An obstacle on the cell: blocked for walkers and move kind 2, not for flyers.
    void Block(int x, int y) { objects[At(x, y)] = 1; }
    CMapData Data() const { return {width, height, tiles, objects, heights}; }
    std::unique_ptr<CWorldMap> Build(const CMapParameters& params = {}) const {
        return CWorldMap::Create(Data(), params, nullptr);
    }
};

} // namespace world_test
