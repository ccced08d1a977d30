/*
 * Keeps a location's cell, packed cell and position within the cell in step, and measures
 * distances and directions. Setters and assignment compare the packed cell before and after, and
 * report a real change to CountCellChange, which feeds a counter for all threads and a ring for
 * the calling thread. Constructors and moves inside a cell count nothing.
 */
#include "world/map/location.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "world/map/worldmap.h"

namespace {

// Relaxed order is enough for a bare count; it does not publish the changed location to other
// threads.
std::atomic<std::uint64_t> g_cellChanges{0};

// The calling thread's changes, the last ones' locations in a ring.
struct ThreadChanges {
    // Also the number of the next change: change n lies in slot n % kRecentChanges.
    std::uint64_t count = 0;
    std::array<const CLocation*, CLocation::kRecentChanges> recent{};
};
thread_local ThreadChanges t_changes;

} // namespace

std::uint64_t CLocation::CellChanges() {
    return g_cellChanges.load(std::memory_order_relaxed);
}

std::uint64_t CLocation::ThreadCellChanges() {
    return t_changes.count;
}

const CLocation* CLocation::ChangedLocation(std::uint64_t change) {
    ThreadChanges& t = t_changes;
    // With a ring of 4 and 10 changes made, changes 6 to 9 can be read; 5 is overwritten and 10
    // has not happened.
    if (change >= t.count || t.count - change > kRecentChanges)
        return nullptr;
    return t.recent[change % kRecentChanges];
}

void CLocation::CountCellChange() const {
    ThreadChanges& t = t_changes;
    t.recent[t.count % kRecentChanges] = this;
    ++t.count;
    g_cellChanges.fetch_add(1, std::memory_order_relaxed);
}

CLocation::CLocation(int cx, int cy, CWorldMap* m) : map(m) {
    Place(cx, cy);
}

CLocation::CLocation(WORD cell, CWorldMap* m) : map(m) {
    Place(cell & 0xFF, cell >> 8);
}

CLocation& CLocation::operator=(const CLocation& other) {
    // Compared before packed is overwritten; a change of map alone is not counted.
    if (other.packed != packed)
        CountCellChange();
    x = other.x;
    y = other.y;
    packed = other.packed;
    subX = other.subX;
    subY = other.subY;
    map = other.map;
    return *this;
}

void CLocation::Place(int cx, int cy) {
    // Coordinates wrap to a byte, so 256 becomes 0; packed is built from the wrapped values and
    // always agrees with x and y.
    x = static_cast<BYTE>(cx);
    y = static_cast<BYTE>(cy);
    packed = PackCell(x, y);
    Centre();
}

void CLocation::Set(int cx, int cy, CWorldMap* m) {
    SetCell(cx, cy);
    map = m;
}

void CLocation::SetMap(CWorldMap* m) {
    map = m;
}

void CLocation::SetPacked(WORD p, CWorldMap* m) {
    Set(p & 0xFF, p >> 8, m);
}

void CLocation::SetCell(int cx, int cy) {
    const WORD before = packed;
    Place(cx, cy);
    if (packed != before)
        CountCellChange();
}

void CLocation::SetFine(WORD fineX, WORD fineY) {
    const WORD before = packed;
    // The high byte is the cell, the low byte the place in it: 3200 is cell 12, sub-position 128.
    x = static_cast<BYTE>(fineX / 256);
    subX = static_cast<BYTE>(fineX % 256);
    y = static_cast<BYTE>(fineY / 256);
    subY = static_cast<BYTE>(fineY % 256);
    packed = PackCell(x, y);
    if (packed != before)
        CountCellChange();
}

// Tells whether the cell was taken unchanged. For a width of 100 and a border of 8, x ends up in
// 8..91. Without a map nothing is clamped and the result is true.
bool CLocation::SetClamped(int cx, int cy) {
    int nx = cx;
    int ny = cy;
    if (const CWorldMap* m = map.Get()) {
        nx = std::clamp(cx, kMapBorder, m->GetWidth() - kMapBorder - 1);
        ny = std::clamp(cy, kMapBorder, m->GetHeight() - kMapBorder - 1);
    }
    SetCell(nx, ny);
    return nx == cx && ny == cy;
}

BYTE CLocation::Distance(const CLocation& other) const {
    return CellDistance(x, y, other.x, other.y);
}

double CLocation::EuclidCells(const CLocation& other) const {
    return std::hypot(static_cast<double>(x) - other.x, static_cast<double>(y) - other.y);
}

double CLocation::EuclidFine(const CLocation& other) const {
    return std::hypot(static_cast<double>(FineX()) - other.FineX(),
                      static_cast<double>(FineY()) - other.FineY());
}

BYTE CellDistance(int x1, int y1, int x2, int y2) {
    const int dx = std::abs((x1 & 0xFF) - (x2 & 0xFF));
    const int dy = std::abs((y1 & 0xFF) - (y2 & 0xFF));
    // The longer axis decides: from 3, 4 to 10, 6 is 7 cells.
    return static_cast<BYTE>(std::max(dx, dy));
}

BYTE PackedDistance(WORD a, WORD b) {
    return CellDistance(a & 0xFF, a >> 8, b & 0xFF, b >> 8);
}

int DirectionDelta(BYTE a, BYTE b) {
    const int d = std::abs(a - b);
    // Facings wrap at 256, so the shorter way round counts: 250 and 10 are 16 apart, and the
    // result is at most 128.
    return d > 128 ? 256 - d : d;
}

int Direction16(BYTE facing) {
    // Adding 8 centres each sector on its direction: 248..255 and 0..7 give 0, 8..23 give 1.
    return ((facing + 8) / 16) % 16;
}

// Negative dY is north. An offset of 3, -1 has a = 1 and b = 3 in the first quadrant, giving
// sector 3. Offsets straight along an axis fall in the last sector of the quadrant that ends
// there: north 15, east 3, south 7, west 11.
int DirectionSector(int dX, int dY) {
    const int e = std::abs(dX);
    const int f = std::abs(dY);
    // Within a quadrant, 0..3 from the axis it starts at (turning clockwise) to the next one:
    // a is the part along the starting axis, b the part along the next.
    auto inQuadrant = [](int a, int b) {
        // Ties go to the middle sectors: a = 4, b = 2 gives 1, and a = 2, b = 4 gives 2.
        if (a > 2 * b)
            return 0;
        if (b <= a)
            return 1;
        if (b <= 2 * a)
            return 2;
        return 3;
    };
    if (dX > 0 && dY <= 0)
        return inQuadrant(f, e); // north to east
    if (dX >= 0 && dY > 0)
        return 4 + inQuadrant(e, f); // east to south
    if (dX < 0 && dY >= 0)
        return 8 + inQuadrant(f, e); // south to west
    if (dX <= 0 && dY < 0)
        return 12 + inQuadrant(e, f); // west to north
    // Reached only when both offsets are 0.
    return 0;
}
