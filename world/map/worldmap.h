// The world map of a running mission: a fixed grid of 256 x 256 cells held as layers (terrain
// cost, static and dynamic blocking flags, heights), built from a map's tiles, obstacles and
// heights. A map of width x height cells uses the grid's top left corner and keeps a blocked
// border of 8 cells inside its size; the rest of the grid is never reached.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "world/core/ref.h"
#include "world/map/location.h"
#include "world/map/mapparams.h"
#include "world/map/pathwave.h"
#include "world/map/scangrid.h"
#include "world/objects/unitmovestate.h"

class CWorldAi;
class Token;
class TokenMap;
class Unit;

inline constexpr int kMapBorder = 8;
inline constexpr int kMinMapSize = 2 * kMapBorder + 1;
inline constexpr int kMaxMapSize = kGridSize;
// Width and height before a map is loaded.
inline constexpr int kUnloadedMapSize = 128;

// Bits of the static and dynamic flag layers.
enum CellFlag : BYTE {
    kCellBlocksWalkers = 0x01,  // move kind 1: terrain and obstacles
    kCellBlocksFlyers = 0x02,   // move kind 3: only the border
    kCellBlocksObstacle = 0x04, // move kind 2: obstacles, buildings, walls
    kCellBorder = 0x08,
    kCellMark = 0x10,       // the persistent mark left on the ground
    kCellHasEntry = 0x20,   // the cell has an entry in the cell-entry table
    kCellWalkerHere = 0x40, // dynamic layer: a walker stands on or has reserved it
    kCellFlyerHere = 0x80,  // dynamic layer: a flyer stands on or has reserved it
};
inline constexpr BYTE kBorderFlags = 0x1F;
inline constexpr BYTE kObstacleFlags = kCellBlocksWalkers | kCellBlocksObstacle;

// Bits of a map's tile code beyond the terrain code (bits 0-9).
inline constexpr WORD kTileBlocksWalkers = 0x2000;
inline constexpr WORD kTileTerrainMask = 0x3FF;

// Directions 0 north .. 7 north-west, clockwise; as a 256-step angle d x 32.
inline constexpr int kDirections = 8;
inline constexpr std::array<int, kDirections> kDirectionDx{0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr std::array<int, kDirections> kDirectionDy{-1, -1, 0, 1, 1, 1, 0, -1};

// What a map is built from: its size (border included) and width x height tile codes,
// obstacle bytes and height bytes, each indexed by x + y x width.
struct CMapData {
    int width = 0;
    int height = 0;
    std::span<const WORD> tiles;
    std::span<const BYTE> objects;
    std::span<const BYTE> heights;
};

// Empty when a map can be built from the data, else the reason it can't: each side must be
// 17..256 cells and each array hold exactly width x height entries.
std::string CheckMapData(const CMapData& data);

class CWorldMap : public Referable {
public:
    // An empty 128 x 128 grid (cost 1, no flags, height 0) with the given parameters, on the
    // world's list of live units (not owned).
    CWorldMap(const CMapParameters& params, TokenMap* liveUnits);
    ~CWorldMap();
    CWorldMap(const CWorldMap&) = delete;
    CWorldMap& operator=(const CWorldMap&) = delete;

    // A map built from the data; null, with the reason in *error, when the data are refused.
    static std::unique_ptr<CWorldMap> Create(const CMapData& data, const CMapParameters& params,
                                             TokenMap* liveUnits, std::string* error = nullptr);

    // Fills the layers from the data, marks the border and copies the static flags into the
    // dynamic layer. Refused data (CheckMapData) change nothing: false with the reason.
    bool LoadMapContents(const CMapData& data, std::string* error = nullptr);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const CMapParameters& Parameters() const { return m_params; }
    TokenMap* LiveUnits() const { return m_liveUnits; }

    // The playable rectangle: inside the border.
    int MinX() const { return m_minX; }
    int MinY() const { return m_minY; }
    int MaxX() const { return m_maxX; }
    int MaxY() const { return m_maxY; }
    WORD MinCell() const { return PackCell(m_minX, m_minY); }
    WORD MaxCell() const { return PackCell(m_maxX, m_maxY); }
    // True for a cell of the playable rectangle. Cells beyond the loaded size look open in
    // every layer: any cell that comes from outside the map's own searches (orders, scripts,
    // map records) is checked here first.
    bool IsInside(int x, int y) const {
        return x >= m_minX && x <= m_maxX && y >= m_minY && y <= m_maxY;
    }

    BYTE Cost(WORD cell) const { return m_cost[cell]; }
    BYTE StaticFlags(WORD cell) const { return m_static[cell]; }
    BYTE DynamicFlags(WORD cell) const { return m_dynamic[cell]; }
    signed char Height(WORD cell) const { return m_heights[cell]; }

    // The persistent mark, in both flag layers.
    void SetMark(int x, int y);
    void ClearMark(int x, int y);
    bool IsMarked(int x, int y) const { return (m_static[PackCell(x, y)] & kCellMark) != 0; }
    // The marks of the playable rectangle, row by row: the first cell's state (0 or the mark
    // bit), then the lengths of the runs of equal state.
    void EncodeMarks(std::vector<WORD>& out) const;

    // The AI controller that movement asks (not owned); null until set.
    void SetAiController(CWorldAi* controller) { m_ai = controller; }
    CWorldAi* AiController() const { return m_ai; }

    // What the sides see: the seen masks and one unit's visible marks (scangrid.h).
    CScanGrid& ScanGrid() { return m_scan; }
    const CScanGrid& ScanGrid() const { return m_scan; }
    std::span<const WORD, kGridCells> ScanBuffer() const { return m_scan.SeenMasks(); }

    // The packed offset of direction d: dx + 256 x dy.
    static int DirectionOffset(int d) { return kDirectionDx[d] + 256 * kDirectionDy[d]; }

    // Path finding (pathfinder.cpp). A search spreads a wave of summed step costs from the
    // start over the distance layer, one generation of steps at a time, until the goal is
    // reached or a bound on the generations runs out, then reads the path back from the goal
    // (or from the best reached cell near it). Static searches plan the long route against
    // the static flags into the unit's static path; dynamic searches plan the next stretch
    // against the dynamic flags (standing and reserving units included) into its dynamic
    // path. A dynamic search that can't reach its goal heads for the approach cell next to
    // the followed target, when one is given.
    void FindPath(Unit& unit, int fromX, int fromY, int toX, int toY, bool staticMode,
                  const Token* target = nullptr);
    // The goal of the next dynamic search from the static path, then that search.
    void PlanDynamicTarget(Unit& unit, const Token* target = nullptr);
    // Read the path from (toX, toY) back to (fromX, fromY) over the distance layer and put it
    // in front of the unit's static or dynamic path; the number of cells the path then holds
    // (0, with the path emptied, when the read-back does not arrive).
    int TraceBackStatic(Unit& unit, int fromX, int fromY, int toX, int toY);
    int TraceBackDynamic(Unit& unit, int fromX, int fromY, int toX, int toY);
    // The reached cell of lowest distance on the smallest square ring (radius 1 .. limit - 1)
    // around the centre that holds any (the first found of equal ones); 0 when none. Rings do
    // not wrap round the grid's edges.
    WORD NearestReachedCell(WORD centre, int limit) const;
    // The reached cell next to the target's footprint that is cheapest to reach, looked for
    // from the target's side that faces the unit, over at most 8 rings; 0 when none.
    WORD ApproachCell(const Unit& unit, const Token& target) const;
    // Whether the unit's footprint with its top-left cell at the cell is free for its
    // blocking mask in the static or the dynamic flag layer.
    bool FootprintFree(const Unit& unit, WORD cell) const;
    bool FootprintFreeDynamic(const Unit& unit, WORD cell) const;
    // The distance layer left by the last search: summed step costs from its start.
    WORD Distance(WORD cell) const { return m_wave.Distance(cell); }

    // A unit's reservation in the dynamic layer (reservation.cpp): bit 0x40 for walkers, 0x80
    // for flyers, over the unit's footprint at the cell. Marking also records the cell as the
    // unit's reserved cell.
    void MarkReservation(Unit& unit, WORD cell);
    void UnmarkReservation(Unit& unit, WORD cell);

private:
    void MarkBorder();
    int TraceBack(const Unit& unit, CellPath& path, int fromX, int fromY, int toX, int toY);
    void SetReservation(const Unit& unit, WORD cell, bool on);

    std::array<BYTE, kGridCells> m_cost;
    std::array<BYTE, kGridCells> m_static;
    std::array<BYTE, kGridCells> m_dynamic;
    std::array<signed char, kGridCells> m_heights;
    // The path finder's work area with the distance layer.
    CPathWave m_wave;
    int m_width = kUnloadedMapSize;
    int m_height = kUnloadedMapSize;
    BYTE m_minX = kMapBorder;
    BYTE m_minY = kMapBorder;
    BYTE m_maxX = kUnloadedMapSize - kMapBorder - 1;
    BYTE m_maxY = kUnloadedMapSize - kMapBorder - 1;
    CMapParameters m_params;
    TokenMap* m_liveUnits = nullptr;
    CWorldAi* m_ai = nullptr;
    CScanGrid m_scan;
};
