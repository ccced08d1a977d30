// The client's fog of war and the light of a frame: the periodic fog renewal, the screen
// heights of the vertices, the fog and light of every vertex, the shade of each cell's objects
// and the frame's dirty rectangle.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "battle/battleview.h"
#include "foundation/core/gameglobals.h"

namespace {

// Side of a cell in pixels. It must stay a power of two: UpdateVisibility rounds to cell edges
// with & ~(kCell - 1).
constexpr int kCell = 32;
// The view tables reach 3 cells left, right and above the view and 7 below it.
constexpr int kAround = 3;
constexpr int kBelow = 7;
constexpr int kFogSeen = 0;
constexpr int kFogExplored = 8;
constexpr int kFogUnexplored = 16;
// Marks a vertex that no light has written. Lowered by kLightBias it becomes 223, which no other
// byte value can reach.
constexpr BYTE kNoLight = 255;
// A corner's light lowered by this much before it shades the cell's objects.
constexpr int kLightBias = 32;
// Cell marks: burning (a flickering light spot), lit and half lit cells.
constexpr DWORD kMarkBurning = 8;
constexpr DWORD kMarkLit = 0x1000;
constexpr DWORD kMarkHalfLit = 0x20000;
constexpr BYTE kHalfLitShade = 12;
// A flash's light for each two ticks of its age: it flickers and fades.
constexpr std::array<int, 11> kFlashLevels = {36, 24, 12, 0, 12, 0, 12, 0, 20, 28, 36};

RECT Box(int left, int top, int right, int bottom) {
    return RECT{left, top, right, bottom};
}

} // namespace

int CBattleView::FogValue(WORD tile) {
    // Every bit of TileSightBits must be set, hence the comparison instead of a non-zero test.
    if ((tile & TileSightBits) == TileSightBits)
        return kFogSeen;
    return (tile & TileExplored) ? kFogExplored : kFogUnexplored;
}

int CBattleView::FlashLevel(int age) {
    // Age 9 reads entry 4, which is 12; ages from 20 on stay at the last entry.
    return kFlashLevels[static_cast<size_t>(std::clamp(age >> 1, 0, 10))];
}

void CBattleView::RefreshFog() {
    if (!m_terrain)
        return;
    fogChanged = 1;
    forceFullDirty = 1;
    // Sight is wiped from all tiles before any object reveals, or a later wipe would undo an
    // earlier object's work. The explored bit stays, so ground once explored doesn't fall back to
    // unexplored.
    for (WORD& tile : m_terrain->tiles)
        tile &= static_cast<WORD>(~TileInSight);
    m_objects.ForEach([](WORD, std::unique_ptr<CGameObject>& object) { object->RevealAround(); });
}

void CBattleView::ComputeVertexGeometry() {
    if (!m_terrain)
        return;
    const int w = viewWidth, h = viewHeight;
    // The bounds are inclusive because a row of n cells has n + 1 vertices. Height lifts a vertex:
    // row 2 at height 10 gives 64 - 10 = 54.
    for (int vy = -kAround; vy <= h + kBelow; ++vy)
        for (int vx = -kAround; vx <= w + kAround; ++vx)
            vertexY[static_cast<size_t>(VertexIndex(vx, vy))] =
                kCell * vy - m_terrain->Height(originX + vx, originY + vy);
    auto vertex = [&](int x, int y) { return vertexY[static_cast<size_t>(VertexIndex(x, y))]; };
    for (int y = -kAround; y < h + kBelow; ++y)
        for (int x = -kAround; x < w + kAround; ++x) {
            const size_t i = static_cast<size_t>(CellIndex(x, y));
            cellTop[i] = std::min(vertex(x, y), vertex(x + 1, y));
            cellBottom[i] = std::max(vertex(x, y + 1), vertex(x + 1, y + 1));
        }
    // This table reaches one cell further on each side than the ones above. Rows without a vertex
    // row below them on the map are skipped and keep their old values.
    for (int y = -kAround - 1; y < h + kBelow + 1; ++y) {
        if (originY + y + 1 >= mapHeight)
            continue;
        for (int x = -kAround - 1; x < w + kAround + 1; ++x) {
            const int X = originX + x, Y = originY + y;
            const int sum = m_terrain->Height(X, Y) + m_terrain->Height(X + 1, Y) +
                            m_terrain->Height(X, Y + 1) + m_terrain->Height(X + 1, Y + 1);
            cellHeight[static_cast<size_t>(HeightIndex(x, y))] = sum / 4;
        }
    }
}

void CBattleView::UpdateVisibility() {
    dirtyRect = RECT{0, 0, 0, 0};
    // The layers hold plain pointers and are refilled each frame; clearing them before the terrain
    // test leaves none behind from the last frame.
    for (std::vector<CGameObject*>& layer : layers)
        std::fill(layer.begin(), layer.end(), nullptr);
    // Must come before any AddLight call, since spots only write their own vertices and rely on
    // the rest reading as unlit.
    std::fill(lightTable.begin(), lightTable.end(), kNoLight);
    lightWrites = 0;
    if (!m_terrain)
        return;
    const int w = viewWidth, h = viewHeight;

    m_objects.ForEach([](WORD, std::unique_ptr<CGameObject>& object) {
        object->ComputeScreenPos();
        object->pictureChanged = object->IsUnit() && object->dirty;
        object->RegisterInLayers();
        object->AddLight();
    });

    for (int vy = -kAround; vy <= h + kBelow; ++vy)
        for (int vx = -kAround; vx <= w + kAround; ++vx) {
            const int fog = FogValue(m_terrain->Tile(originX + vx, originY + vy));
            fogTable[static_cast<size_t>(VertexIndex(vx, vy))] = fog;
            if (fog != kFogSeen)
                continue;
            // There is one more vertex than cells each way, so the last vertex borrows the last
            // cell's entry to stay inside the tables.
            const size_t c = static_cast<size_t>(
                CellIndex(std::min(vx, w + kAround - 1), std::min(vy, h + kBelow - 1)));
            // With Animation on, seen ground is redrawn every frame and by a wider box: vertex 2
            // covers x from -32 to 160, against 32 to 128 after a fog change.
            if (Animation)
                MergeDirty(
                    Box(kCell * (vx - 3), cellTop[c] - 96, kCell * (vx + 3), cellBottom[c] + 96));
            else if (fogChanged)
                MergeDirty(
                    Box(kCell * (vx - 1), cellTop[c] - 96, kCell * (vx + 2), cellBottom[c] + 96));
        }
    previousFog = fogTable;

    m_projectiles.ForEach([](WORD, std::unique_ptr<CGameObject>& projectile) {
        projectile->ComputeScreenPos();
        projectile->AddLight();
    });

    // Flashes follow the object and projectile lights because AddLightSpot overwrites: a flash
    // replaces an earlier spot at shared vertices. The key packs x in the low byte and y in the
    // high one, so 0x0503 is cell (3, 5).
    flashCells.ForEach([&](WORD key, const int& age) {
        const int x = key & 0xFF, y = key >> 8;
        AddLightSpot(x, y, 1, FlashLevel(age));
        if (!Animation) {
            const int rx = x - originX, ry = y - originY;
            MergeDirty(Box(kCell * (rx - 1), kCell * (ry - 2), kCell * (rx + 2), kCell * (ry + 2)));
        }
    });

    cellMarks.ForEach([&](WORD key, const DWORD& flags) {
        const int rx = (key & 0xFF) - originX, ry = (key >> 8) - originY;
        // These limits are the last column and row of the cell tables, w + kAround - 1 and h +
        // kBelow - 1.
        if (!flags || rx < -kAround || rx > w + 2 || ry < -kAround || ry > h + 6)
            return;
        // A burning cell's spot writes vertices rx - 1 to rx + 2 and so touches cells rx - 2 to rx
        // + 2; the wider box takes these in.
        if (Lighting)
            MergeDirty(Box(kCell * (rx - 3), kCell * (ry - 3), kCell * (rx + 4), kCell * (ry + 4)));
        else
            MergeDirty(Box(kCell * (rx - 1), kCell * (ry - 3), kCell * (rx + 2), kCell * (ry + 2)));
    });

    for (const CDamageNumber& number : damageNumbers) {
        const CGameObject* unit = ObjectAt(number.unitId);
        if (!unit)
            continue;
        const int x = number.offsetX + unit->centreScreenX;
        const int y = number.offsetY + unit->centreScreenY - unit->groundHeight;
        // The sides are widened to cell edges: x = 100 gives 32 to 160.
        MergeDirty(Box((x - 48) & ~(kCell - 1), y - 48, ((x + 48) & ~(kCell - 1)) + kCell, y + 48));
    }

    // Runs after the lights above, since it reads the light table they filled.
    ComputeCellShade();
}

void CBattleView::AddLightSpot(int x, int y, int r, int value) {
    const int rx = x - originX, ry = y - originY;
    if (!Animation)
        MergeDirty(Box(kCell * (rx - 1 - r), kCell * (ry - 1 - r), kCell * (rx + 2 + r),
                       kCell * (ry + 2 + r)));
    if (!Lighting)
        return;
    // r = 0 needs its own limit, as r * (r + 1) would be 0 and light nothing. It writes the cell's
    // four corners; r = 1 adds two vertices on each side, 12 in all.
    const int limit = r == 0 ? 1 : r * (r + 1);
    auto write = [&](int vx, int vy) {
        if (vx < 0 || vy < 0 || vx > viewWidth + 1 || vy > viewHeight + 5)
            return;
        const int i = VertexIndex(vx, vy);
        if (i < 0 || static_cast<size_t>(i) >= lightTable.size())
            return;
        // The last spot written wins, with no blending. Lower values are brighter, and 255 would
        // read as unlit.
        lightTable[static_cast<size_t>(i)] = static_cast<BYTE>(value);
        ++lightWrites;
    };
    for (int i = 0; i <= r; ++i)
        for (int j = 0; j <= r; ++j) {
            if (i * i + j * j >= limit)
                continue;
            write(rx + 1 + i, ry + 1 + j);
            write(rx + 1 + i, ry - j);
            write(rx - i, ry + 1 + j);
            write(rx - i, ry - j);
        }
}

void CBattleView::ComputeCellShade() {
    const int dark = LightLevelA;
    const BYTE plain = static_cast<BYTE>(dark >> 2);
    std::fill(cellShade.begin(), cellShade.end(), plain);
    const int w = viewWidth, h = viewHeight;
    const int none = kNoLight - kLightBias;
    for (int y = -kAround; y < h + kBelow; ++y)
        for (int x = -kAround; x < w + kAround; ++x) {
            std::array<int, 4> corner = {
                lightTable[static_cast<size_t>(VertexIndex(x, y))],
                lightTable[static_cast<size_t>(VertexIndex(x + 1, y))],
                lightTable[static_cast<size_t>(VertexIndex(x, y + 1))],
                lightTable[static_cast<size_t>(VertexIndex(x + 1, y + 1))]};
            int sum = 0;
            bool lit = false;
            for (int& c : corner) {
                // Lowers the corner in place, so the sum below uses the biased value.
                c = std::max(c - kLightBias, 0);
                lit = lit || c != none;
            }
            if (!lit)
                continue;
            // Unlit corners count as dark. The shift by 4 averages the four corners and brings
            // them to the scale of dark >> 2; with dark = 64, one corner of 36 gives (4 + 192) >>
            // 4 = 12 against a plain 16. The minimum keeps a light from darkening a cell.
            for (int c : corner)
                sum += c == none ? dark : c;
            cellShade[static_cast<size_t>(CellIndex(x, y))] =
                static_cast<BYTE>(std::min(sum >> 4, dark >> 2));
        }

    cellMarks.ForEach([&](WORD key, const DWORD& flags) {
        const int X = key & 0xFF, Y = key >> 8;
        const int rx = X - originX, ry = Y - originY;
        if (!flags || rx < -kAround || rx > w + 2 || ry < -kAround || ry > h + 6)
            return;
        BYTE& shade = cellShade[static_cast<size_t>(CellIndex(rx, ry))];
        if (flags & kMarkLit)
            shade = 0;
        // Tested after the lit mark, so a cell with both marks ends up half lit.
        if (flags & kMarkHalfLit)
            shade = kHalfLitShade;
        if (flags & kMarkBurning) {
            // X * Y puts cells out of step with one another. The level holds for two frames and
            // runs 0, 12, 0, 12, 0. The spot goes into lightTable after the loop above has read
            // it, so it doesn't alter this frame's cellShade.
            const int a = std::abs(frameCounter / 2 + X * Y);
            AddLightSpot(X, Y, 1, (a % 5) % 2 == 1 ? 12 : 0);
        }
    });
}
