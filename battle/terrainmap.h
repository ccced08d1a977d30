// CTerrainMap: the battle client's copy of a mission's terrain, read from the map file the host
// names (blocks 0 to 3 of the format in host/mapfile/mapformat.h): the tile word, height and
// decoration of every cell, and a shade plane worked out from the heights and the sun. The
// sight bits of the tile words are the client's fog of war.
//
// Tile word: bits 0-3 tile in its sheet, 4-5 sheet variant, 6-12 terrain class (8 to 11 water),
// 13 burnt, 14 in sight, 15 explored.
//
// The map file is outside input: Read refuses anything that is not a whole, well-formed terrain
// and never reads past a block. Every per-cell read of the client goes through the accessors,
// which answer for a cell outside the map as for an unexplored flat cell.
#pragma once

#include <memory>
#include <vector>

#include "platform/wintypes.h"

class CFile;

inline constexpr WORD TileBurnt = 0x2000;
inline constexpr WORD TileInSight = 0x4000;
inline constexpr WORD TileExplored = 0x8000;
inline constexpr WORD TileSightBits = TileInSight | TileExplored;

// The terrain class of a tile word (water: 8 to 11).
inline int TerrainClassOf(WORD tile) {
    return (tile & 0x1FFF) >> 6;
}

// Why a map file could not be read.
enum class TerrainMapResult {
    Ok,
    NotFound,      // no file of that name
    NotMapFile,    // "Incorrect map - not a map file"
    BlockCount,    // "Incorrect map - block counter incorrect"
    BadHeader,     // a file or block header whose size is not 20, or that ends early
    Truncated,     // a block larger than what is left of the file
    BadSize,       // width or height outside 1 to 256, or a general block under 28 bytes
    ShortBlock,    // a terrain block smaller than the map's cells
    BadOrder,      // a terrain block before the general block, or objects before heights
    MissingBlock,  // one of blocks 0 to 3 is not there
};

class CTerrainMap {
public:
    static constexpr int MaxSide = 256;
    // The shade plane's darkest value.
    static constexpr int MaxShade = 94;

    // Empty: no planes.
    CTerrainMap() = default;
    // Planes of the size, every byte and tile word 0.
    CTerrainMap(int width, int height);
    virtual ~CTerrainMap();

    // Reads a map file from its start. Null when it is not a whole terrain; the two faults of
    // the format's own checks are shown in a message box first. result tells why (may be null).
    static std::unique_ptr<CTerrainMap> Read(CFile& file, TerrainMapResult* result = nullptr);
    // The same for a file opened by name through the file layer (archives, then disk).
    static std::unique_ptr<CTerrainMap> Read(const char* name, TerrainMapResult* result = nullptr);

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    size_t Index(int x, int y) const { return static_cast<size_t>(x + y * width); }
    // 0 (unexplored) outside the map.
    WORD Tile(int x, int y) const { return Contains(x, y) ? tiles[Index(x, y)] : 0; }
    // 0 outside the map.
    int Height(int x, int y) const { return Contains(x, y) ? heights[Index(x, y)] : 0; }
    BYTE MapObject(int x, int y) const { return Contains(x, y) ? objects[Index(x, y)] : 0; }
    BYTE Shade(int x, int y) const { return Contains(x, y) ? shade[Index(x, y)] : 0; }
    // Nothing outside the map.
    void SetShade(int x, int y, BYTE value) {
        if (Contains(x, y))
            shade[Index(x, y)] = value;
    }

    // Takes the sun's angle, darkness and contrast from the time of day (foundation's light
    // state) and shades the cells x0 .. x0 + w - 1, y0 .. y0 + h - 1 from the heights; w = h = 0
    // is the whole map less its outer ring. Only cells of that inner area are shaded (a cell
    // reads its neighbours).
    void ShadeTerrain(int x0, int y0, int w, int h);
    // The skew of decoration shadows for the sun angle.
    double ShadowSlope() const;
    // The terrain groups the tile words use, as LoadTerrainTiles takes them: bit c for every
    // terrain class c below 32, and all four water groups when any cell is water (the water
    // animation draws from each of them).
    unsigned TerrainGroupMask() const;

    int width = 0;
    int height = 0;
    std::vector<WORD> tiles;
    std::vector<signed char> heights;
    // The decoration of each cell: object catalogue index + 1, 0 for none.
    std::vector<BYTE> objects;
    // The light of each cell's top-left vertex for terrain drawing: 0 brightest, 94 darkest.
    std::vector<BYTE> shade;
    BYTE darkness = 0;
    BYTE contrast = 0;
    double sunAngle = 0.0;
    // Kept from the file, used by nobody.
    DWORD displayWord5 = 0;
    DWORD displayWord2 = 0;
};
