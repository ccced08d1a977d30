// Directions and distances between units and cells, as the AI and movement measure them.
#include <algorithm>
#include <cstdlib>

#include "world/map/worldmap.h"
#include "world/objects/unit.h"

namespace {

// The direction (x 32) of the signs of a difference: [sign x + 1][sign y + 1].
constexpr BYTE kBySigns[3][3] = {{224, 192, 160}, {0, 0, 128}, {32, 64, 96}};

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Straight when the larger part is over twice the smaller, else diagonal; the east side is
// dX > 0, the south side dY > 0.
BYTE EightWay(int dX, int dY) {
    const int e = std::abs(dX);
    const int f = std::abs(dY);
    // (5, 2) is straight, since 5 > 4, and gives 64; (4, 2) is diagonal and gives 96. A difference
    // of (0, 0) fails the test as well and ends at 224.
    if (std::max(e, f) > 2 * std::min(e, f)) {
        if (e > f)
            return dX > 0 ? 64 : 192;
        return dY > 0 ? 128 : 0;
    }
    if (dX > 0)
        return dY > 0 ? 96 : 32;
    return dY > 0 ? 160 : 224;
}

} // namespace

// Goes by the signs alone, so the slightest offset on the second axis makes the direction
// diagonal: (1000, 1) gives 96, where EightWay would give 64. A unit exactly on the cell's centre
// keeps its facing.
BYTE CWorldMap::DirectionToCell(const Unit& unit, WORD cell) {
    const int dX = (cell & 0xFF) * 256 + kCellCentre - unit.location.FineX();
    const int dY = (cell >> 8) * 256 + kCellCentre - unit.location.FineY();
    if (dX == 0 && dY == 0)
        return unit.moveState.facing;
    return kBySigns[Sign(dX) + 1][Sign(dY) + 1];
}

BYTE CWorldMap::DirectionToUnit(const Token& unit, const Token& other) {
    return DirectionBetween(FootprintOf(unit), FootprintOf(other));
}

CentredFootprint CWorldMap::FootprintOf(const Token& token) {
    return {token.CentreFineX(), token.CentreFineY(), token.GetSize()};
}

BYTE CWorldMap::DirectionBetween(const CentredFootprint& from, const CentredFootprint& to) {
    return EightWay(to.x - from.x, to.y - from.y);
}

int CWorldMap::DistanceBetween(const CentredFootprint& a, const CentredFootprint& b) {
    // Half of each footprint, at 256 fine units a cell. Two units of size 1 whose centres are 512
    // apart have a gap of 512 - 256 = 256 and so a distance of 2; touching or overlapping ones
    // have 1, never 0.
    const int reach = (a.size + b.size) * 128;
    const int gapX = std::max(0, std::abs(a.x - b.x) - reach);
    const int gapY = std::max(0, std::abs(a.y - b.y) - reach);
    return std::max(gapX, gapY) / 256 + 1;
}

// Compares whole cells from the unit's location, not from the centre of its footprint, so a larger
// unit can get another direction here than from DirectionToUnit.
BYTE CWorldMap::DirectionToCellCoarse(const Token& unit, WORD cell) {
    return EightWay((cell & 0xFF) - unit.location.X(), (cell >> 8) - unit.location.Y());
}

int CWorldMap::DistanceBetween(const Token& a, const Token& b) {
    return DistanceBetween(FootprintOf(a), FootprintOf(b));
}

bool CWorldMap::AreAdjacent(const Token& a, const Token& b) {
    const int ax = a.location.X();
    const int ay = a.location.Y();
    const int bx = b.location.X();
    const int by = b.location.Y();
    const int sa = a.GetSize();
    const int sb = b.GetSize();
    // Footprints run from the location's cell toward greater x and y. With a at 5 and size 1, b
    // may start at 6 but not at 7; touching corners and overlaps count too.
    return ax - 1 < bx + sb && bx <= ax + sa && ay - 1 < by + sb && by <= ay + sa;
}

// The facing must equal one of the eight directions exactly, so a unit part way through a turn, at
// 70 say, does not pass.
bool CWorldMap::IsFacingWithinRange(const Unit& unit, const Token& other, int range) {
    return DirectionToUnit(unit, other) == unit.moveState.facing &&
           DistanceBetween(unit, other) <= range;
}

bool CWorldMap::IsFacingCellWithinRange(const Unit& unit, WORD cell, int range) {
    return DirectionToCellCoarse(unit, cell) == unit.moveState.facing &&
           PackedDistance(unit.location.Packed(), cell) <= range;
}

WORD CWorldMap::CellAwayFrom(const Unit& unit, DWORD point, int n) const {
    const int ux = unit.location.FineX();
    const int uy = unit.location.FineY();
    int dX = ux - static_cast<int>(point & 0xFFFF);
    int dY = uy - static_cast<int>(point >> 16);
    // A unit right on the point would otherwise divide by zero below; with both parts set to 1 it
    // is sent diagonally toward greater x and y.
    if (dX == 0)
        dX = 1;
    if (dY == 0)
        dY = 1;
    double x;
    double y;
    // The longer axis moves n whole cells and the other in proportion: for (512, 256) and n = 2
    // the target lies 512 and 256 fine units further on.
    if (std::abs(dX) > std::abs(dY)) {
        x = ux + (dX > 0 ? 256.0 : -256.0) * n;
        y = uy + (x - ux) * dY / dX;
    } else {
        y = uy + (dY > 0 ? 256.0 : -256.0) * n;
        x = ux + (y - uy) * dX / dY;
    }
    // Fine positions off the grid count as its first or last column or row.
    const auto cellOf = [](double fine, int lo, int hi) {
        // Held to the fine range before the conversion to int, then to the map's rectangle, so the
        // result lies inside it however large n is.
        return std::clamp(static_cast<int>(std::clamp(fine, 0.0, 65535.0)) / 256, lo, hi);
    };
    const int cx = cellOf(x, m_minX, m_maxX);
    const int cy = cellOf(y, m_minY, m_maxY);
    return PackCell(cx, cy);
}
