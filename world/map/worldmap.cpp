/*
 * Builds and reloads the grid's layers from map data, and keeps the ground marks. A load checks
 * the data before touching anything, resets every layer, fills the cells of the new map, stamps
 * the border over them, and only then copies the static flags into the dynamic layer. Loading
 * writes the layers directly, so it tells the path wave beforehand and empties the kept paths
 * itself; the mark setters go through WriteStatic and WriteDynamic, which do that per cell.
 */
#include "world/map/worldmap.h"

#include "world/lists/tokenmap.h"
#include "world/map/terrain.h"
#include "world/map/unitsbycell.h"

namespace {

constexpr int kSpecialTileSet = 2;

// On a square map, cells beyond its size are not border and stay open. On a 128 x 64 map, x 120 to
// 127 (for y below 64) and y 56 to 63 (for x below 128) are border, and so is (200, 0), by the
// whole grid's rim.
bool IsBorderCell(int x, int y, int width, int height) {
    if (width == height)
        return x < width && y < height &&
               (x < kMapBorder || y < kMapBorder || x >= width - kMapBorder ||
                y >= height - kMapBorder);
    // A map that is not square: the border of the whole grid, and its own right and bottom
    // edges.
    if (x < kMapBorder || y < kMapBorder || x >= kGridSize - kMapBorder ||
        y >= kGridSize - kMapBorder)
        return true;
    return (x >= width - kMapBorder && x < width && y < height) ||
           (y >= height - kMapBorder && y < height && x < width);
}

} // namespace

std::string CheckMapData(const CMapData& data) {
    if (data.width < kMinMapSize || data.width > kMaxMapSize || data.height < kMinMapSize ||
        data.height > kMaxMapSize)
        return "the map is " + std::to_string(data.width) + " x " + std::to_string(data.height) +
               " cells; each side must be " + std::to_string(kMinMapSize) + " to " +
               std::to_string(kMaxMapSize);
    // The sides are known to be in range here, so the product is at most 65536.
    const size_t cells = static_cast<size_t>(data.width) * static_cast<size_t>(data.height);
    const struct {
        const char* name;
        size_t size;
    } arrays[] = {
        {"tiles", data.tiles.size()},
        {"objects", data.objects.size()},
        {"heights", data.heights.size()},
    };
    for (const auto& a : arrays) {
        if (a.size != cells)
            return std::string("the map's ") + a.name + " hold " + std::to_string(a.size) +
                   " entries for " + std::to_string(cells) + " cells";
    }
    return {};
}

CWorldMap::CWorldMap(const CMapParameters& params, TokenMap* liveUnits)
    : m_params(params), m_liveUnits(liveUnits), m_scan(*this, params.scanShift),
      m_reservedBy(2 * kGridCells), m_foundUnits(std::make_unique<TokenMap>()),
      m_unitsByCell(std::make_unique<CUnitsByCell>()) {
    m_params.cost[kTerrainNone] = kImpassableCost;
    m_cost.fill(1);
    m_static.fill(0);
    m_dynamic.fill(0);
    m_heights.fill(0);
}

// The scan grid took its shift at construction, so the old shift is put back. The cost layer keeps
// its values until the next load.
void CWorldMap::SetParameters(const CMapParameters& params) {
    const int scanShift = m_params.scanShift;
    m_params = params;
    m_params.cost[kTerrainNone] = kImpassableCost;
    m_params.scanShift = scanShift;
}

CWorldMap::~CWorldMap() {
    DropReferences();
}

std::unique_ptr<CWorldMap> CWorldMap::Create(const CMapData& data, const CMapParameters& params,
                                             TokenMap* liveUnits, std::string* error) {
    auto map = std::make_unique<CWorldMap>(params, liveUnits);
    if (!map->LoadMapContents(data, error))
        return nullptr;
    return map;
}

bool CWorldMap::LoadMapContents(const CMapData& data, std::string* error) {
    std::string why = CheckMapData(data);
    if (!why.empty()) {
        if (error)
            *error = std::move(why);
        return false;
    }
    // Nothing of a map loaded before stays, beyond the new one's size either.
    m_wave.BeforeRewrite();
    // BeforeRewrite has to come before these fills: a search put off still needs the layers as
    // they were when it searched.
    m_cost.fill(1);
    m_static.fill(0);
    m_dynamic.fill(0);
    m_heights.fill(0);
    m_width = data.width;
    m_height = data.height;
    m_minX = kMapBorder;
    m_minY = kMapBorder;
    // The byte holds even the largest map: width 256 gives 247. The smallest, 17, gives 8, equal
    // to m_minX, which leaves one playable column.
    m_maxX = static_cast<BYTE>(m_width - kMapBorder - 1);
    m_maxY = static_cast<BYTE>(m_height - kMapBorder - 1);
    // A tile's cost and whether its terrain blocks walkers follow from its terrain bits
    // alone: worked out once for each of their values, not for every cell.
    std::array<BYTE, kTileTerrainMask + 1> tileCost;
    std::array<bool, kTileTerrainMask + 1> tileBlocks;
    for (WORD code = 0; code <= kTileTerrainMask; ++code) {
        const TileTerrainResult terrain = TileTerrain(code, m_params.cost);
        tileCost[code] = terrain.kind < 13 ? terrain.cost : m_params.cost[kTerrainNone];
        tileBlocks[code] =
            terrain.kind == kTerrainMountain || ((code >> 8) & 3) == kSpecialTileSet;
    }
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const size_t i = static_cast<size_t>(x + y * m_width);
            const WORD tile = data.tiles[i];
            const WORD terrain = tile & kTileTerrainMask;
            const WORD cell = PackCell(x, y);
            BYTE flags = 0;
            if ((tile & kTileBlocksWalkers) || tileBlocks[terrain])
                flags = kCellBlocksWalkers;
            m_cost[cell] = tileCost[terrain];
            // Replacing the flags loses nothing, since the obstacle flags include the walker bit.
            if (data.objects[i] != 0)
                flags = kObstacleFlags;
            m_static[cell] = flags;
            m_heights[cell] = static_cast<signed char>(data.heights[i]);
        }
    }
    // Must follow the cell loop, which would overwrite the border flags, and precede the copy into
    // the dynamic layer. The border value 0x1F contains the mark bit, so border cells read as
    // marked.
    MarkBorder();
    m_dynamic = m_static;
    m_staticPaths.Clear();
    m_entries.Clear();
    std::fill(m_reservedBy.begin(), m_reservedBy.end(), nullptr);
    return true;
}

void CWorldMap::MarkBorder() {
    for (int y = 0; y < kGridSize; ++y) {
        for (int x = 0; x < kGridSize; ++x) {
            if (IsBorderCell(x, y, m_width, m_height))
                m_static[PackCell(x, y)] = kBorderFlags;
        }
    }
}

void CWorldMap::SetMark(int x, int y) {
    const WORD cell = PackCell(x, y);
    WriteStatic(cell, static_cast<BYTE>(m_static[cell] | kCellMark));
    WriteDynamic(cell, m_dynamic[cell] | kCellMark);
}

void CWorldMap::ClearMark(int x, int y) {
    const WORD cell = PackCell(x, y);
    WriteStatic(cell, m_static[cell] & static_cast<BYTE>(~kCellMark));
    WriteDynamic(cell, m_dynamic[cell] & static_cast<BYTE>(~kCellMark));
}

// Runs carry on from one row to the next. Cells clear, clear, marked, marked, marked, clear give
// 0, 2, 3, 1. The lengths add up to the playable cells, at most 240 x 240 = 57600, which fits a
// WORD.
void CWorldMap::EncodeMarks(std::vector<WORD>& out) const {
    out.clear();
    BYTE state = m_static[PackCell(m_minX, m_minY)] & kCellMark;
    out.push_back(state);
    WORD run = 0;
    for (int y = m_minY; y <= m_maxY; ++y) {
        for (int x = m_minX; x <= m_maxX; ++x) {
            const BYTE s = m_static[PackCell(x, y)] & kCellMark;
            if (s != state) {
                out.push_back(run);
                state = s;
                run = 0;
            }
            ++run;
        }
    }
    // The last run has no change of state after it to write it out.
    out.push_back(run);
}
