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
    CMapData Data() const { return {width, height, tiles, objects, heights}; }
    std::unique_ptr<CWorldMap> Build(const CMapParameters& params = {}) const {
        return CWorldMap::Create(Data(), params, nullptr);
    }
};

} // namespace world_test
