// Path searches on arbitrary small maps. The input: the map's width and height (17 to 48
// each), two terrain costs, the two path-finding parameters that pick the next stretch's goal
// (signed), then bytes that shape the ground (kind, obstacle, a unit standing there), read
// round; what follows is a list of searches of 8 bytes each: size, move kind and mode, the
// start, the goal, and a followed unit's cell and size. Starts and goals may lie anywhere on
// the grid. A search from inside the playable rectangle to a goal inside it gives a path that
// steps from cell to next cell, only where the unit's footprint is free in the layer searched
// and inside the rectangle.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Pure terrain tiles: land, grass, flowers, sand, cracked, stones, savanna, road.
constexpr WORD kTiles[] = {0x14, 0x30, 0x1B0, 0xB0, 0x70, 0x130, 0xF0, 0x330};

bool Inside(const CWorldMap& map, int x, int y, int size) {
    return map.IsInside(x, y) && map.IsInside(x + size - 1, y + size - 1);
}

// The flags a search saw: the static layer, or the dynamic one without the unit's own
// reservation at its start.
BYTE SearchedFlags(const CWorldMap& map, const Unit& unit, bool staticMode, int x, int y) {
    const WORD cell = PackCell(x, y);
    if (staticMode)
        return map.StaticFlags(cell);
    BYTE flags = map.DynamicFlags(cell);
    const int dx = (x - unit.location.X()) & 0xFF;
    const int dy = (y - unit.location.Y()) & 0xFF;
    if (dx < unit.GetSize() && dy < unit.GetSize())
        flags &= static_cast<BYTE>(~(unit.GetMoveKind() == 3 ? kCellFlyerHere : kCellWalkerHere));
    return flags;
}

void CheckPath(const CWorldMap& map, const Unit& unit, bool staticMode, const CellPath& path) {
    const int size = unit.GetSize();
    WORD at = unit.location.Packed();
    for (const WORD c : path) {
        Check(PackedDistance(at, c) == 1);
        Check(Inside(map, c & 0xFF, c >> 8, size));
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                Check((SearchedFlags(map, unit, staticMode, (c & 0xFF) + i, (c >> 8) + j) &
                       unit.moveState.blockMask) == 0);
        at = c;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    const int width = 17 + data[0] % 32;
    const int height = 17 + data[1] % 32;
    CMapParameters params;
    params.cost[kTerrainSand] = data[2];
    params.cost[kTerrainStones] = data[3];
    params.dynamicByStaticLookup = static_cast<int8_t>(data[4]) % 12;
    params.staticIsntNeeded = static_cast<int8_t>(data[5]) % 12;
    const uint8_t* ground = data + 6;
    const size_t groundSize = std::min<size_t>(size - 6, static_cast<size_t>(width * height));
    const uint8_t* searches = ground + groundSize;
    const size_t searchCount = (size - 6 - groundSize) / 8;

    const size_t cells = static_cast<size_t>(width * height);
    std::vector<WORD> tiles(cells);
    std::vector<BYTE> objects(cells);
    std::vector<BYTE> heights(cells, 0);
    for (size_t i = 0; i < cells; ++i) {
        const uint8_t b = groundSize ? ground[i % groundSize] : 0;
        tiles[i] = kTiles[b & 7];
        objects[i] = (b & 0x18) == 0x18;
    }
    // Building a map costs far more than its searches: one map is loaded again for every input.
    static const std::unique_ptr<CWorldMap> map =
        std::make_unique<CWorldMap>(CMapParameters{}, nullptr);
    map->SetParameters(params);
    Check(map->LoadMapContents({width, height, tiles, objects, heights}));
    // Units standing about.
    Unit stander;
    for (size_t i = 0; i < cells; ++i) {
        if (groundSize && (ground[i % groundSize] & 0xE0) == 0xE0)
            map->MarkReservation(
                stander, PackCell(static_cast<int>(i % width), static_cast<int>(i / width)));
    }

    Player player;
    player.computerFlag = 0;
    for (size_t s = 0; s < searchCount; ++s) {
        const uint8_t* q = searches + 8 * s;
        Unit unit;
        unit.size = static_cast<BYTE>(1 + q[0] % 3);
        unit.SetMoveKind(static_cast<BYTE>((q[0] >> 2) % 4));
        const bool staticMode = q[0] & 0x10;
        if (q[0] & 0x80)
            unit.owner = &player;
        const int fx = q[1];
        const int fy = q[2];
        const int gx = q[3];
        const int gy = q[4];
        unit.location.Set(fx, fy, map.get());
        Unit target;
        target.size = static_cast<BYTE>(1 + q[7] % 3);
        target.location.Set(q[5], q[6], map.get());

        if (q[0] & 0x20) {
            // The next stretch along a static path made of the goal and the cells after it.
            for (int i = 0; i < q[7] % 9; ++i)
                unit.staticPath.push_back(PackCell(gx + i, gy));
            unit.moveState.destination = PackCell(gx, gy);
            map->PlanDynamicTarget(unit, q[0] & 0x40 ? &target : nullptr);
            map->UnmarkReservation(unit, unit.location.Packed());
            continue;
        }

        const bool own = map->IsInside(fx, fy) && Inside(*map, fx, fy, unit.GetSize());
        if (!staticMode) // standing there, as a moving unit does
            map->MarkReservation(unit, unit.location.Packed());
        map->FindPath(unit, fx, fy, gx, gy, staticMode, q[0] & 0x40 ? &target : nullptr);
        if (!staticMode)
            map->UnmarkReservation(unit, unit.location.Packed());
        const CellPath& path = staticMode ? unit.staticPath : unit.dynamicPath;
        if (own && map->IsInside(gx, gy) && unit.GetMoveKind() != 0) {
            CheckPath(*map, unit, staticMode, path);
            if (map->Distance(PackCell(gx, gy)) != kUnreached && !path.empty())
                Check(path.back() == PackCell(gx, gy));
        }
    }
    return 0;
}
