// The terrain of the battle map: one cell drawn from its tile, relief and corner light, the
// four drawers over the view's cells, and the strips of the ring-shaped terrain cache that a
// scroll brings into view.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "battle/battleview.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"

namespace {

constexpr int kCell = 32;
// Rows of cells below the view that the drawers still cover: their relief may reach into it.
constexpr int kRowsBelow = 4;
constexpr int kWaterFirst = 8;
constexpr int kWaterLast = 11;
constexpr BYTE kNoLight = 255;

bool IsWater(int terrainClass) {
    return terrainClass >= kWaterFirst && terrainClass <= kWaterLast;
}

// A rectangle with its corners in order.
RECT Normalised(LONG x1, LONG y1, LONG x2, LONG y2) {
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

int Mod(int v, int m) {
    return m > 0 ? ((v % m) + m) % m : 0;
}

// How one drawer treats a cell.
enum class TerrainPass { All, Strip, Water, Lit };

struct CellPlace {
    int px;     // left edge
    int yShift; // added to the vertex heights
};

// Draws map cell (originX + x, originY + y) with its left edge at px.
void DrawTerrainCell(const CBattleView& view, const CTerrainMap& map, TerrainPass pass, int x,
                     int y, CellPlace place) {
    const int X = view.originX + x, Y = view.originY + y;
    const WORD word = map.Tile(X, Y);
    int terrainClass = TerrainClassOf(word);
    const bool water = IsWater(terrainClass);
    if (pass == TerrainPass::Water && (!water || view.FogClassAt(X, Y) != TileSightBits))
        return;
    if (water) {
        const int step = view.frameCounter / 4;
        const int mix = pass == TerrainPass::Water ? X * (Y + 1) : (X + 1) * Y;
        terrainClass = Animation ? kWaterFirst + ((terrainClass + mix + step) & 3) : kWaterFirst;
    }

    auto light = [&](int vx, int vy) {
        return int(view.lightTable[static_cast<size_t>(view.VertexIndex(vx, vy))]);
    };
    const int l00 = light(x, y), l10 = light(x + 1, y), l01 = light(x, y + 1),
              l11 = light(x + 1, y + 1);
    if (pass == TerrainPass::Lit && l00 == kNoLight && l10 == kNoLight && l01 == kNoLight &&
        l11 == kNoLight)
        return;

    const BYTE* pixels = TerrainTilePixels(terrainClass, (word >> 4) & 3, word & 15);
    const CGamePalette* palette = TerrainPalette;
    // A class whose sheets are not loaded is drawn as nothing.
    if (!pixels || !palette || !palette->Table())
        return;
    BYTE scratch[TerrainTileBytes];
    if ((word & TileBurnt) && !water && pass != TerrainPass::Water) {
        if (const BYTE* dirt = DirtTilePixels((X + 5 * Y) & 3)) {
            std::memcpy(scratch, pixels, sizeof scratch);
            CopyOpaqueBytes(scratch, dirt, sizeof scratch);
            pixels = scratch;
        }
    }

    int c00 = map.Shade(X, Y), c10 = map.Shade(X + 1, Y), c01 = map.Shade(X, Y + 1),
        c11 = map.Shade(X + 1, Y + 1);
    if (pass == TerrainPass::Lit) {
        auto lower = [](int& corner, int lit) {
            if (lit != kNoLight)
                corner = std::min(corner, lit);
        };
        lower(c00, l00);
        lower(c10, l10);
        lower(c01, l01);
        lower(c11, l11);
    }

    auto vertex = [&](int vx, int vy) {
        return view.vertexY[static_cast<size_t>(view.VertexIndex(vx, vy))] + place.yShift;
    };
    const int y00 = vertex(x, y), y10 = vertex(x + 1, y), y01 = vertex(x, y + 1),
              y11 = vertex(x + 1, y + 1);
    const WORD* table = palette->Table();
    const int rows = static_cast<int>(palette->Levels());
    if (y00 == y10 && y01 == y11 && y01 == y00 + kCell)
        DrawTerrainTile(place.px, y00, c00, c10, c01, c11, pixels, table, rows);
    else
        DrawTerrainTileSloped(place.px, place.px + kCell, y00, y10, y01, y11, c00, c10, c01, c11,
                              pixels, table, rows);
}

// Every view cell of the pass, right to left in rows top to bottom.
template <class Place>
void DrawTerrainCells(const CBattleView& view, const CTerrainMap* map, TerrainPass pass,
                      Place place) {
    if (!map || view.viewWidth <= 0)
        return;
    for (int y = 0; y < view.viewHeight + kRowsBelow; ++y)
        for (int x = view.viewWidth - 1; x >= 0; --x) {
            const CellPlace at = place(x);
            // A cell is drawn only where its columns lie wholly inside the clip rectangle.
            if (at.px < ClipRect.left || at.px + kCell > ClipRect.right)
                continue;
            DrawTerrainCell(view, *map, pass, x, y, at);
        }
}

} // namespace

void CBattleView::DrawTerrainAll() {
    DrawTerrainCells(*this, m_terrain.get(), TerrainPass::All, [](int x) {
        return CellPlace{kCell * x, 0};
    });
}

void CBattleView::DrawTerrainStrip(int rowShift) {
    const int shift = (ringY + rowShift) * kCell;
    DrawTerrainCells(*this, m_terrain.get(), TerrainPass::Strip, [&](int x) {
        return CellPlace{kCell * Mod(x + ringX, viewWidth), shift};
    });
}

void CBattleView::DrawWaterCells(int rowShift) {
    const int shift = (ringY + rowShift) * kCell;
    DrawTerrainCells(*this, m_terrain.get(), TerrainPass::Water, [&](int x) {
        return CellPlace{kCell * Mod(x + ringX, viewWidth), shift};
    });
}

void CBattleView::DrawLitCells() {
    DrawTerrainCells(*this, m_terrain.get(), TerrainPass::Lit, [](int x) {
        return CellPlace{kCell * x, 0};
    });
}

bool CBattleView::HasWaterInView() const {
    if (!m_terrain)
        return false;
    for (int y = 0; y < viewHeight + kRowsBelow; ++y)
        for (int x = 0; x < viewWidth; ++x)
            if (IsWater(TerrainClassOf(m_terrain->Tile(originX + x, originY + y))))
                return true;
    return false;
}

std::vector<CBattleView::TerrainStrip> CBattleView::ScrollStrips(int& ringX, int& ringY, int dx,
                                                                 int dy, int w, int h) {
    std::vector<TerrainStrip> strips;
    if (w <= 0 || h <= 0)
        return strips;
    auto add = [&](const RECT& r, int shift) {
        if (!IsEmpty(r))
            strips.push_back({r, shift, false});
    };
    const int oldX = ringX, oldY = ringY;
    ringX = Mod(ringX + dx, w);
    ringY = Mod(ringY + dy, h);
    const LONG W = kCell * w, H = kCell * h;
    if (dx != 0) {
        const RECT a = Normalised(kCell * oldX, 0, kCell * ringX, kCell * ringY);
        const RECT b = Normalised(kCell * oldX, kCell * ringY, kCell * ringX, H);
        if (std::abs(ringX - oldX) < w / 2) {
            add(a, -h);
            add(b, 0);
        } else {
            // The exposed columns wrap round the cache's edge: its two outer parts.
            add({0, a.top, a.left, a.bottom}, -h);
            add({a.right, a.top, W, a.bottom}, -h);
            add({0, b.top, b.left, b.bottom}, 0);
            add({b.right, b.top, W, b.bottom}, 0);
        }
    }
    if (dy != 0) {
        const RECT c = Normalised(0, kCell * oldY, W, kCell * ringY);
        if (std::abs(ringY - oldY) < h / 2) {
            add(c, dy < 0 ? 0 : -h);
        } else {
            add({0, 0, W, c.top}, -h);
            add({0, c.bottom, W, H}, 0);
        }
    }
    return strips;
}
