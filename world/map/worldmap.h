// The world map of a running mission: a fixed grid of 256 x 256 cells held as layers (terrain
// cost, static and dynamic blocking flags, heights), built from a map's tiles, obstacles and
// heights. A map of width x height cells uses the grid's top left corner and keeps a blocked
// border of 8 cells inside its size; the rest of the grid is never reached.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "world/core/ref.h"
#include "world/map/awareness.h"
#include "world/map/cellentry.h"
#include "world/map/location.h"
#include "world/map/mapparams.h"
#include "world/map/pathwave.h"
#include "world/map/repeatedsearches.h"
#include "world/map/scangrid.h"
#include "world/map/staticpaths.h"
#include "world/objects/unitmovestate.h"

class Building;
class CUnitsByCell;
class CWorldAi;
class CWorldArchive;
class Sack;
class SpellEffect;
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
inline constexpr BYTE kReservationFlags = kCellWalkerHere | kCellFlyerHere;

// The dynamic flag a unit of the move kind sets where it stands or has reserved: 0x40 for
// walkers (kinds 1 and 2), 0x80 for flyers (kind 3), none for other kinds.
inline constexpr BYTE UnitCellBit(int moveKind) {
    return moveKind == 1 || moveKind == 2 ? kCellWalkerHere : moveKind == 3 ? kCellFlyerHere : 0;
}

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
    // dynamic layer; nothing of a map loaded before stays (cells beyond the new size are as a
    // new map's, no entries, no reservations). Refused data (CheckMapData) change nothing:
    // false with the reason.
    bool LoadMapContents(const CMapData& data, std::string* error = nullptr);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const CMapParameters& Parameters() const { return m_params; }
    // The parameters of the maps loaded from now on (entry 0 of the costs stays impassable);
    // the scan shift stays the one the map was made with.
    void SetParameters(const CMapParameters& params);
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
    // The distance layer left by the last search that ran: summed step costs from its start
    // (only on the cheapest routes to its goal when it found its path without the wave, and
    // only those that can matter to its path when it reached its goal; see CPathWave::Run). A
    // search that could reach neither its goal nor any cell round it that it falls back to
    // runs no wave and leaves every cell unreached. A static search answered from the kept
    // paths runs nothing and leaves the layer as it was. A dynamic search whose wave was put
    // off (UseOutOfReachShortcut) runs it here, over the layers as they were when it searched.
    WORD Distance(WORD cell) const { return m_wave.Distance(cell); }
    // The answers of static searches, kept until a static flag that blocks one of their units
    // or (for units that pay terrain) a cost changes; a search that repeats one gets its path
    // (and its owner the same out-of-reach text) without a wave. On by default.
    CStaticPaths& StaticPaths() { return m_staticPaths; }
    const CStaticPaths& StaticPaths() const { return m_staticPaths; }
    // Whether a dynamic search whose start has no free cell round it takes the layer the wave
    // would leave (the start alone reached) without running it (the default); the path and
    // the fallback are the same either way.
    void UseHemmedInShortcut(bool use) { m_hemmedInShortcut = use; }
    // Whether a dynamic search without a target whose wave can reach no cell round its goal
    // nearer than its start (so that its path stays as it was) puts the wave off until its
    // distance layer is read (CPathWave::Defer; the default); the path is the same either way.
    void UseOutOfReachShortcut(bool use) { m_outOfReachShortcut = use; }
    // Whether a dynamic search that repeats one whose wave ran whole, over the cells that wave
    // read unchanged, takes its path from the earlier one and puts the wave off until its
    // distance layer is read (the default); the path is the same either way.
    void UseRepeatedSearches(bool use) { m_repeatShortcut = use; }
    const CRepeatedSearches& RepeatedSearches() const { return m_repeats; }

    // A unit's reservation in the dynamic layer (reservation.cpp): bit 0x40 for walkers, 0x80
    // for flyers, over the unit's footprint at the cell. Each reserved cell remembers its unit,
    // and only that unit gives it back: rewriting the cell from its entry keeps it. Marking
    // also records the cell as the unit's reserved cell; a cell another unit has reserved
    // stays that unit's (its bit is set all the same).
    void MarkReservation(Unit& unit, WORD cell);
    // Lifts the unit's bit for a search of its own: gives back its reservations there and
    // clears the bit even where the unit itself stands or another unit has reserved, until a
    // mark or a rewrite puts it back, but never where another unit stands.
    void UnmarkReservation(Unit& unit, WORD cell);
    // Gives back the unit's reservations over its footprint at the cell, except on the cells
    // its footprint covers where it stands; the bit stays where a unit stands or another unit
    // has reserved.
    void ClearReservation(Unit& unit, WORD cell);
    // The living unit that has reserved the cell for the bit (0x40 or 0x80); null when none.
    Unit* ReservedBy(WORD cell, BYTE bit) const;

    // Movement (movement.cpp). The AI makes one decision a sub-step for each unit it moves:
    // between cells the decision carries the step on; at a cell centre it plans (a static
    // search now and then, a dynamic search for the next stretch), turns toward the next cell
    // and starts a step into it. A step reserves its next cell over the unit's footprint,
    // runs stepsPerCell sub-steps, moves the unit's cells halfway (keeping a reservation on
    // the cells it left) and ends centred in the next cell, where its reservations go and a
    // teleport special takes the unit to its destination. A step starts only into cells that
    // no other unit stands on or has reserved, and a unit crosses into its next cells only
    // when no other unit holds them; otherwise it keeps to its own cells and the step ends
    // back at their centre.
    //
    // One decision toward the cell: stops within a range (Chebyshev) of it above 0, facing it;
    // a unit that stands on its destination is marked arrived.
    void MoveTowardCell(Unit& unit, WORD goal, BYTE range);
    // One decision toward the token: stops when DistanceBetween is at most the range, facing it.
    void MoveTowardUnit(Unit& unit, Token& target, BYTE range);
    // Carries the step on by a sub-step; at its end (centred) clears the step and its
    // reservations and applies a teleport special of the cell.
    void StepUnit(Unit& unit);
    // For the AI's own path following: the dynamic path anew from the step in progress; false
    // when the static path is empty.
    bool NextPathStep(Unit& unit);
    bool SeedStep(Unit& unit);
    // From a cell centre along the dynamic path: reserves its head, turns toward it, then
    // starts the step. With an empty path the unit only turns.
    void StepAlongPath(Unit& unit);
    // The step's speed and vector from the cell the unit leaves and the direction nearest to
    // the facing: walkers (move kind 1) go slower uphill and over dear ground.
    void StartStep(Unit& unit, WORD cell, BYTE facing);
    // One sub-step of the step: moves the fine position, moves the unit's cells when it
    // crosses into the next cell, and centres it once the step's sub-steps are done.
    void AdvanceSubCell(Unit& unit);
    // What entering the cell costs a walker's speed: the cost byte, a quarter of it while a
    // ground effect lies on the cell.
    int MoveCost(WORD cell) const;
    // Reserves the cell for the unit's step (as MarkReservation).
    void ReserveCell(Unit& unit, WORD cell) { MarkReservation(unit, cell); }
    // The unit's own cell when its reserved next cell is that cell (nothing changes); else the
    // reservation of the next cell goes, with the next cell, the reserved cell and the
    // destination, and 0 is returned.
    WORD ReleaseDestination(Unit& unit);
    // Gives back the unit's reservations on the cells it stands on (its presence stays) and
    // empties its dynamic path.
    void ClearPath(Unit& unit);

    // Turning (turning.cpp). A turn goes the shorter way by turnRate a turning step; a
    // turnRate of 0 makes every turn at once.
    //
    // Starts or carries on a turn to the facing: one of up to 32 is made at once, a larger one
    // step by step (the first step now), counting its steps in turnSteps.
    void TurnUnitTo(Unit& unit, BYTE facing);
    void TurnStep(Unit& unit);
    // Turns by at most turnRate toward the angle (at exactly half a turn, the way its direct
    // difference points); true once the facing is the angle.
    bool TurnToward(Unit& unit, BYTE angle);

    // Directions and distances (unitgeometry.cpp), as 256-step angles of the eight directions.
    //
    // From the unit's fine position to the cell's centre by the signs of the differences; at
    // the centre itself, the unit's facing.
    static BYTE DirectionToCell(const Unit& unit, WORD cell);
    // Between the footprints' centres: straight when the larger difference is over twice the
    // smaller, else diagonal; equal centres give 224 (north-west).
    static BYTE DirectionToUnit(const Token& unit, const Token& other);
    // The same rule on cells: the cell less the unit's cell.
    static BYTE DirectionToCellCoarse(const Token& unit, WORD cell);
    // The gap between the two footprints in cells, plus 1 (touching or overlapping give 1).
    static int DistanceBetween(const Token& a, const Token& b);
    // The same measures over footprints read once (FootprintOf), for searches that weigh many
    // pairs.
    static CentredFootprint FootprintOf(const Token& token);
    static int DistanceBetween(const CentredFootprint& a, const CentredFootprint& b);
    static BYTE DirectionBetween(const CentredFootprint& from, const CentredFootprint& to);
    // Whether a's footprint widened by a cell on every side overlaps b's.
    static bool AreAdjacent(const Token& a, const Token& b);
    static bool IsFacingWithinRange(const Unit& unit, const Token& other, int range);
    static bool IsFacingCellWithinRange(const Unit& unit, WORD cell, int range);
    // The cell n cells beyond the unit on the line from the point (fine x in the low 16 bits,
    // fine y in the high 16 bits) through the unit's fine position, held to the playable
    // rectangle.
    WORD CellAwayFrom(const Unit& unit, DWORD point, int n) const;

    // Cell entries (cellentries.cpp). A cell that holds a unit, a building, a sack, a ground
    // effect or a special has an entry, and bit 0x20 in its static flags; the entry is the
    // authority, and every change to it rewrites the cell's cost and flags (RefreshCell):
    // static = the flags the cell had when the entry was made, with 0x20; dynamic = static
    // with 0x40 for a walker and 0x80 for a flyer, and the reservations on the cell; a building's
    // blocked footprint cell gets 0x05 in both, an open one loses 0x05 and costs
    // `CostCracked`; each ground effect multiplies the cost by 4 (up to 255); an effect in
    // the wall layer (3) adds 0x05 to both. The mark (0x10) stays as it is. An entry left
    // empty is removed and the cell gets back its cost and static flags, which the dynamic
    // flags then equal with the reservations on it; the mark stays as it is.
    const MapCellEntry* FindEntry(WORD cell) const { return m_entries.Find(cell); }
    // The cell's entry, made when missing (it takes the cell's cost and static flags, and the
    // static flags get 0x20). Whoever changes it rewrites the cell (RefreshCell).
    MapCellEntry& GetOrCreateEntry(WORD cell);
    // Rewrites the cell's cost and flags from its entry; nothing without one.
    void RefreshCell(WORD cell);
    void RefreshAllCells();
    // The entries, in the order saved games list them.
    const CCellEntryTable& Entries() const { return m_entries; }

    // Saved games (mapsave.cpp). The map's changing state: the flag bytes of every cell from
    // 0x0807 to 0xEDED whose dynamic byte is above 15, the cell entries with their slots as
    // keys, and the map's own key. Terrain and costs come from the map file. Reading refuses
    // cells outside the map and more records or entries than cells.
    void Serialize(CWorldArchive& ar);
    // After every object is read: the entries' slots become the objects their keys stand
    // for (null, said on the console, for a key that stands for none).
    void RelinkCells(CWorldArchive& ar);
    // After a load: the unit's reservations are its own again where its move record says it
    // holds them (its next cell, the cell it reserved, and the cell a step under way left).
    void RestoreReservations(Unit& unit);

    // Units on cells (occupancy.cpp). A unit of move kind 1 or 2 stands in the walker slot of
    // every cell of its footprint (GetSize() x GetSize() cells from its location), one of kind
    // 3 in the flyer slot; a slot holds one unit. A slot is only ever cleared by its own unit:
    // removing a unit from a cell another unit holds changes nothing, returns false and posts
    // the mismatch on the console. A unit that leaves the map (RemoveUnit) or is teleported
    // takes its reservations along.
    //
    // Puts the unit into the slots of its footprint, rows top to bottom, each left to right,
    // and records where it entered (moveState.entered). When a cell refuses, the cells taken
    // before are given back and false is returned.
    bool AddUnit(Unit& unit);
    // One cell: a walker entering a cell with a trap fires it first, even when the slot turns
    // out to be taken (flyers never fire traps); false when the slot is taken, the move kind
    // has no slot or the cell lies off the grid.
    bool AddUnitToCell(Unit& unit, int x, int y);
    // Clears the unit's slot of the cell when it holds this unit, removes the entry when it is
    // left empty, records where the unit left (moveState.left); false otherwise.
    bool RemoveUnitFromCell(Unit& unit, int x, int y);
    // RemoveUnitFromCell over the whole footprint; false when any cell did not hold the unit.
    bool RemoveUnitCells(Unit& unit);
    // The unit leaves the map: RemoveUnitCells; when that succeeded, its reservations go too
    // (those on the cells it stood on, and ClearReservation at its next cell and at its
    // reserved cell, which together with the next cell and the destination is then 0 when it
    // was not the unit's own cell).
    bool RemoveUnit(Unit& unit);
    // Whether the unit's footprint at (x, y) lies wholly inside the playable rectangle and is
    // free for its blocking mask in both flag layers.
    bool CanTeleportTo(const Unit& unit, int x, int y) const;
    // When CanTeleportTo: the unit leaves its cells as with RemoveUnit, stands centred on
    // (x, y) and enters its cells there, the AI controller idles it there and every player
    // gets its update; true. Otherwise nothing changes: false.
    bool TeleportUnit(Unit& unit, int x, int y);
    // Whether the unit's footprint at its own cell is free for its mask in both flag layers.
    bool FootprintFreeBoth(const Unit& unit) const;
    // The walker of the cell (also CellUnits), the flyer over it; null when none.
    Unit* UnitAt(WORD cell) const;
    Unit* CellUnits(WORD cell) const { return UnitAt(cell); }
    // A count of the units put into walker slots (and of the entries' slots linked after a
    // load): whoever keeps where the walkers stand knows from it when to look again. Slots
    // emptied are not counted.
    std::uint64_t WalkerPlacements() const { return m_walkerPlacements; }
    Unit* UpperUnitAt(WORD cell) const;

    // Buildings. Every footprint cell whose cell-mask bit is set holds the building, rows top
    // to bottom, each left to right; false, with the cells taken before given back, when one
    // already holds a building.
    bool PlaceBuilding(Building& building);
    // One cell; false when it holds a building already.
    bool SetBuildingCell(Building& building, WORD cell);
    // Clears every cell of the footprint that holds the building; false when one did not.
    bool RemoveBuilding(Building& building);
    Building* BuildingAt(int x, int y) const;

    // Sacks. A sack may lie on a cell of the playable rectangle that is open for walkers in
    // the dynamic layer and holds no sack.
    bool CanPlaceSack(WORD cell) const;
    // Lays the sack on its location's cell; false when it can't lie there.
    bool PlaceSack(Sack& sack);
    // Takes the sack off its cell; false when the cell does not hold it.
    bool RemoveSack(Sack& sack);
    Sack* SackAt(const CLocation& location) const { return SackAtCell(location.Packed()); }
    Sack* SackAtXY(int x, int y) const { return SackAtCell(PackCell(x, y)); }
    Sack* SackAtCell(WORD cell) const;
    // Where a drop at the cell lies: the cell itself, else the nearest cell within the radius
    // that holds a sack or can take one, ring by ring (WalkSquareRings); none when no cell
    // will do.
    std::optional<WORD> SackDropCell(WORD centre, int radius) const;

    // Ground effects, one slot per map layer (SpellEffect::MapLayer). Adding replaces what
    // the layer's slot held; removing clears the slot only when it holds this effect.
    bool AddEffect(SpellEffect& effect, WORD cell);
    bool AddEffectAtXY(SpellEffect& effect, int x, int y) {
        return AddEffect(effect, PackCell(x, y));
    }
    bool AddEffectHere(SpellEffect& effect);
    bool RemoveEffect(SpellEffect& effect, WORD cell);
    bool RemoveEffectAtXY(SpellEffect& effect, int x, int y) {
        return RemoveEffect(effect, PackCell(x, y));
    }
    bool RemoveEffectHere(SpellEffect& effect);
    // What lies in the cell's slot of the effect's layer, or null.
    SpellEffect* EffectAt(const SpellEffect& effect, WORD cell) const;
    SpellEffect* EffectAtXY(const SpellEffect& effect, int x, int y) const {
        return EffectAt(effect, PackCell(x, y));
    }
    // The cell's six effect slots by layer; none without an entry.
    std::optional<std::array<SpellEffect*, kEffectLayers>> FirstEffectAt(WORD cell) const;

    // Gives the cell a special (kind and data 1..5) over whatever special it had. False, with
    // nothing changed, when the cell is blocked for walkers in the dynamic layer; false also
    // when it replaced a special; true when the cell had none.
    bool SetCellMagic(WORD cell, const CellSpecialRecord& special);

    // Queries (mapqueries.cpp). The collections are the map's scratch lists, emptied by the
    // next call of the same query: use them at once.
    //
    // The walkers on the cell and on the square rings of radius 1..n round it, the centre
    // first, then in the order of WalkSquareRings (a unit is listed once per cell it stands
    // on). Cells off the grid are left out.
    TokenMap& UnitsInSquare(WORD cell, int n);
    // The same units appended to out, in the same order.
    void CollectUnitsInSquare(WORD cell, int n, std::vector<Unit*>& out) const;
    // The cells holding a sack that the unit sees within its scan range: its own cell (when
    // it holds a sack), then ring by ring the sack cells on which its footprint would be free
    // in the dynamic layer; the list holds them in the reverse of that order. With firstOnly
    // the search stops once it has found any, checked after the own cell and after each group
    // of the ring walk.
    const std::vector<WORD>& CollectVisible(const Unit& unit, bool firstOnly);
    // Empties the list and adds, in the live units' order, each one whose cell lies within the
    // radius (Chebyshev) of the cell.
    void CollectUnitsNear(WORD cell, int radius, TokenMap& list) const;
    // Appends to out the live units whose cell is one of the cells (each given once), in the
    // live units' order: the units a walk of the live list would find on those cells, found
    // through the cells (unitsbycell.h). Nothing without a live list.
    void CollectUnitsOnCells(std::span<const WORD> cells, std::vector<Unit*>& out);
    // Appends to out the live units whose cell lies within the radius (Chebyshev) of the cell,
    // in the live units' order: through the cells of the square when they are fewer than the
    // live list's slots, else by a walk of the list. Nothing without a live list.
    void CollectLiveUnitsNear(WORD cell, int radius, std::vector<Unit*>& out);
    // The index of the live units by their cells, for tests and figures.
    const CUnitsByCell& UnitsByCell() const { return *m_unitsByCell; }
    // Recomputes the AI's awareness grid from the live units (awareness.h).
    void Refresh();
    const CAwarenessGrid& Awareness() const { return m_awareness; }

private:
    void MarkBorder();
    // Calls found(unit) for each unit UnitsInSquare lists, in its order.
    template <class Found>
    void ForEachUnitInSquare(WORD cell, int n, Found found) const;
    int TraceBack(const Unit& unit, CellPath& path, int fromX, int fromY, int toX, int toY);
    // Calls visit(cell, bit) for each cell of the unit's footprint at the cell (leaving out
    // those its footprint covers where it stands, when told), with its reservation bit.
    template <class Visit>
    void ForReservationCells(const Unit& unit, WORD cell, bool keepOwnCells, Visit visit);
    // Clears the unit's bit over its footprint at the cell as UnmarkReservation does, and
    // leaves who reserved each cell: a MarkReservation at the same cell after it leaves the
    // map as UnmarkReservation and MarkReservation would (the search round a unit's own).
    void LiftReservation(const Unit& unit, WORD cell);
    // Forgets the unit's reservation of the cell for the bit, and one whose unit is gone.
    void ForgetReservation(const Unit& unit, WORD cell, BYTE bit);
    // The slot of m_reservedBy that holds the cell's reservation for the bit.
    static size_t ReservationSlot(WORD cell, BYTE bit) {
        return size_t{cell} * 2 + (bit == kCellFlyerHere);
    }
    // ClearReservation, or over the whole footprint; each bit then tells whether a unit stands
    // there or has it reserved.
    void GiveBackReservation(Unit& unit, WORD cell, bool keepOwnCells);
    // The reservation bits that living units hold on the cell.
    BYTE ReservedBits(WORD cell) const;
    // The unit in the cell's slot of the reservation bit (walker or flyer); null when none.
    const Unit* StandingUnit(WORD cell, BYTE bit) const;
    // After the unit has left its cells: gives back its reservations there, at its next cell
    // and at its reserved cell (the latter two when set and not its own cell; a reserved cell
    // given back takes the next cell and the destination to 0 with it).
    void DropReservations(Unit& unit);
    // Removes the cell's entry when it is empty, giving the cell back its cost and flags.
    void RemoveEntryIfEmpty(WORD cell);
    // Clears the slot of the cell's entry when it holds the token (and rewrites the cell);
    // false when it holds nothing, and when it holds another, which is posted on the console.
    template <class T>
    bool TakeOffCell(WORD cell, Ref<T> MapCellEntry::*slot, T& token, const char* what);
    // TakeOffCell with the unit's slot of its move kind.
    bool ClearUnitSlot(Unit& unit, int x, int y);
    void FireTrap(Unit& unit, WORD cell);
    // Every write of one cell's static flags or cost goes through these, so that the static
    // paths kept are dropped when what they read changes.
    void WriteStatic(WORD cell, BYTE flags) {
        m_staticPaths.StaticChanged(m_static[cell], flags);
        m_static[cell] = flags;
    }
    void WriteCost(WORD cell, BYTE cost) {
        if (m_cost[cell] != cost)
            m_staticPaths.CostChanged();
        m_wave.BeforeWrite(m_cost.data(), cell);
        m_cost[cell] = cost;
    }
    // Every write of one cell's dynamic flags goes through this, so that a search put off
    // keeps the flags it was made over (CPathWave::Defer).
    void WriteDynamic(WORD cell, BYTE flags) {
        m_wave.BeforeWrite(m_dynamic.data(), cell);
        m_dynamic[cell] = flags;
    }
    // The static search's answer: kept, or found by the wave and then kept.
    void FindStaticPath(Unit& unit, const CStaticPaths::Key& key, int toX, int toY);
    // The owner of the unit hears that its goal is out of reach.
    static void TellOutOfReach(Unit& unit);
    // Movement's parts (movement.cpp).
    void PlanStaticDestination(Unit& unit);
    bool WaitsForBlockedCell(Unit& unit);
    bool CellsOpenForStep(const Unit& unit, WORD cell) const;
    bool CanCrossInto(const Unit& unit, int x, int y) const;
    void CrossInto(Unit& unit, WORD fineX, WORD fineY);
    void EndStep(Unit& unit);

    std::array<BYTE, kGridCells> m_cost;
    std::array<BYTE, kGridCells> m_static;
    std::array<BYTE, kGridCells> m_dynamic;
    std::array<signed char, kGridCells> m_heights;
    // The path finder's work area with the distance layer.
    CPathWave m_wave;
    CStaticPaths m_staticPaths;
    bool m_hemmedInShortcut = true;
    bool m_outOfReachShortcut = true;
    CRepeatedSearches m_repeats;
    bool m_repeatShortcut = true;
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
    CCellEntryTable m_entries;
    std::uint64_t m_walkerPlacements = 0;
    // Who reserved which cell, two per cell: the walker's reservation, then the flyer's.
    std::vector<Ref<Unit>> m_reservedBy;
    CAwarenessGrid m_awareness;
    // The scratch lists of the queries.
    std::unique_ptr<TokenMap> m_foundUnits;
    // The live units by their cells, and the cells of a square to look them up.
    std::unique_ptr<CUnitsByCell> m_unitsByCell;
    std::vector<WORD> m_squareCells;
    std::vector<WORD> m_foundCells;
};
