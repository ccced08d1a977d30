// A position on the world map: cell x and y, the packed cell y x 256 + x, the position inside
// the cell in 256ths (128 is the centre) and the map it lies on. Fine coordinates are
// cell x 256 + sub-cell. y grows southward.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "world/core/ref.h"

class CWorldMap;

inline constexpr BYTE kCellCentre = 128;
// The grid: 256 x 256 cells, whatever the size of the map on it.
inline constexpr int kGridSize = 256;
inline constexpr int kGridCells = kGridSize * kGridSize;

// Whether a cell lies on the grid (columns and rows 0..255).
inline constexpr bool IsOnGrid(int x, int y) {
    return x >= 0 && y >= 0 && x < kGridSize && y < kGridSize;
}

inline constexpr WORD PackCell(int x, int y) {
    return static_cast<WORD>((y & 0xFF) * 256 + (x & 0xFF));
}

class CLocation {
public:
    // Cell (0, 0), centred, on no map.
    CLocation() = default;
    CLocation(int x, int y, CWorldMap* map);
    CLocation(WORD packed, CWorldMap* map);
    CLocation(const CLocation&) = default;
    // Counted among the cell changes when it changes the cell.
    CLocation& operator=(const CLocation& other);

    // A count of the changes of any location's cell in the program (a location made anew
    // changes none): whoever keeps units by their cells knows from it when to look again.
    static std::uint64_t CellChanges();
    // The changes made on the calling thread: their count, and for each of the last
    // kRecentChanges of them the location that changed, by address only (it may be gone
    // since: never read through it). Null for a change outside that window.
    static constexpr std::uint64_t kRecentChanges = 4096;
    static std::uint64_t ThreadCellChanges();
    static const CLocation* ChangedLocation(std::uint64_t change);

    void Set(int x, int y, CWorldMap* map);
    void SetPacked(WORD packed, CWorldMap* map);
    // The cell, centred; the map stays.
    void SetCell(int x, int y);
    void SetFine(WORD fineX, WORD fineY);
    // The cell held to the map's part inside its border ([8, width - 9] x [8, height - 9]),
    // centred; true when it was inside already. Without a map the cell is taken as given.
    bool SetClamped(int x, int y);
    void Centre() { subX = subY = kCellCentre; }
    bool IsCentred() const { return subX == kCellCentre && subY == kCellCentre; }

    BYTE X() const { return x; }
    BYTE Y() const { return y; }
    WORD Packed() const { return packed; }
    WORD FineX() const { return static_cast<WORD>(x * 256 + subX); }
    WORD FineY() const { return static_cast<WORD>(y * 256 + subY); }
    BYTE SubX() const { return subX; }
    BYTE SubY() const { return subY; }
    CWorldMap* Map() const { return map.Get(); }
    void SetMap(CWorldMap* m);

    // Chebyshev distance in cells.
    BYTE Distance(const CLocation& other) const;
    // Straight-line distance in cells, and in 256ths of a cell from the fine coordinates.
    double EuclidCells(const CLocation& other) const;
    double EuclidFine(const CLocation& other) const;

    // Same packed cell.
    friend bool operator==(const CLocation& a, const CLocation& b) { return a.packed == b.packed; }

private:
    // The cell, centred, without counting a change.
    void Place(int cx, int cy);
    void CountCellChange() const;

    BYTE x = 0;
    BYTE y = 0;
    WORD packed = 0;
    BYTE subX = kCellCentre;
    BYTE subY = kCellCentre;
    Ref<CWorldMap> map;
};

// Chebyshev distance between two cells.
BYTE CellDistance(int x1, int y1, int x2, int y2);
BYTE PackedDistance(WORD a, WORD b);
// The difference of two 256-step angles folded into 0..128.
int DirectionDelta(BYTE a, BYTE b);

// A token's footprint as the map's distances and directions between tokens read it: the centre
// (CentreFineX, CentreFineY) and the size (CWorldMap::FootprintOf).
struct CentredFootprint {
    int x = 0;
    int y = 0;
    int size = 1;
};

// The 16-sector index of a 256-step facing.
int Direction16(BYTE facing);
// The 16-sector direction (0 north, clockwise) of the difference dX, dY (y grows southward),
// with sector boundaries at slopes 1/2 and 2; no difference gives 0.
int DirectionSector(int dX, int dY);
