// The world map from arbitrary data: a width and a height (signed 16-bit each), a byte that
// says whether the three arrays take width x height entries (filled round from the rest of
// the input) or sizes of their own, then the array bytes. Refused data build nothing; a map
// that is built keeps its border, its layers and its marks consistent. One map is loaded again
// for every input (building one costs far more than checking it), so a load must also leave
// nothing of the map before.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "world/map/worldmap.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const int width = static_cast<int16_t>(data[0] | data[1] << 8);
    const int height = static_cast<int16_t>(data[2] | data[3] << 8);
    const bool exact = data[4] & 1;
    const uint8_t* rest = data + 5;
    const size_t restSize = size - 5;

    size_t counts[3];
    if (exact) {
        // Sizes beyond the grid are refused whatever the arrays hold; keep them small.
        const size_t cells = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
        counts[0] = counts[1] = counts[2] = std::min<size_t>(cells, kGridCells + 1);
    } else {
        counts[0] = restSize / 4; // two bytes a tile
        counts[1] = restSize / 4;
        counts[2] = restSize - 3 * (restSize / 4);
    }
    auto byteAt = [&](size_t i) { return restSize ? rest[i % restSize] : uint8_t{0}; };
    std::vector<WORD> tiles(counts[0]);
    std::vector<BYTE> objects(counts[1]);
    std::vector<BYTE> heights(counts[2]);
    size_t at = 0;
    for (WORD& t : tiles) {
        t = static_cast<WORD>(byteAt(at) | byteAt(at + 1) << 8);
        at += 2;
    }
    for (BYTE& o : objects)
        o = byteAt(at++) & 0x0F ? 0 : 1; // mostly open ground
    for (BYTE& h : heights)
        h = byteAt(at++);

    const CMapData mapData{width, height, tiles, objects, heights};
    const bool valid = CheckMapData(mapData).empty();
    static const std::unique_ptr<CWorldMap> map =
        std::make_unique<CWorldMap>(CMapParameters{}, nullptr);
    Check(valid == map->LoadMapContents(mapData));
    if (!valid)
        return 0;

    for (int y = 0; y < kGridSize; ++y) {
        for (int x = 0; x < kGridSize; ++x) {
            const WORD cell = PackCell(x, y);
            Check(map->StaticFlags(cell) == map->DynamicFlags(cell));
            const bool onMap = x < width && y < height;
            const bool edge = x < kMapBorder || y < kMapBorder || x >= width - kMapBorder ||
                              y >= height - kMapBorder;
            if (onMap && edge)
                Check(map->StaticFlags(cell) == kBorderFlags);
            if (onMap && !edge) {
                Check(map->IsInside(x, y));
                Check((map->StaticFlags(cell) & ~kObstacleFlags) == 0);
                const size_t i = static_cast<size_t>(x + y * width);
                Check(map->Height(cell) == static_cast<signed char>(heights[i]));
                if (objects[i])
                    Check(map->StaticFlags(cell) == kObstacleFlags);
            } else {
                Check(!map->IsInside(x, y));
            }
            if (!onMap)
                Check(map->Cost(cell) == 1 && map->Height(cell) == 0);
        }
    }
    std::vector<WORD> runs;
    map->EncodeMarks(runs);
    Check(runs.size() == 2 && runs[0] == 0);
    Check(runs[1] == (width - 2 * kMapBorder) * (height - 2 * kMapBorder));
    return 0;
}
