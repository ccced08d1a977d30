#include "foundation/graphics/draw.h"

#include <algorithm>
#include <cstring>

#include "foundation/graphics/display.h"

namespace {

constexpr int kCell = 32;

WORD* Row(int y) {
    return reinterpret_cast<WORD*>(static_cast<BYTE*>(SurfaceDesc.lpSurface) +
                                   std::ptrdiff_t(y) * SurfaceDesc.lPitch);
}

bool HasTarget() {
    return SurfaceDesc.lpSurface != nullptr;
}

bool Inside(int x, int y) {
    return x >= ClipRect.left && x < ClipRect.right && y >= ClipRect.top && y < ClipRect.bottom;
}

WORD Shade(WORD pixel, int level) {
    const DWORD index = LowMemoryMode ? pixel >> 3 : pixel;
    return ShadeTable[DWORD(level) * ShadeTableEntries + index];
}

// Calls body(row pointer, first column, column count) for every visible row of a rectangle.
template <typename Body>
void ForRect(int x1, int y1, int x2, int y2, Body body) {
    if (!HasTarget())
        return;
    const int left = std::max(x1, int(ClipRect.left));
    const int right = std::min(x2, int(ClipRect.right));
    if (left >= right)
        return;
    const int top = std::max(y1, int(ClipRect.top));
    const int bottom = std::min(y2, int(ClipRect.bottom));
    for (int y = top; y < bottom; ++y)
        body(Row(y) + left, right - left);
}

// How far an edge from a to b has moved at each of the 32 columns: it moves one row at each of
// |b - a| threshold columns.
struct Edge {
    int at[kCell];
};

int Threshold(int d, int k) {
    if (d < 128)
        return SpanScaleTable[d][k];
    return ((k + 1) * 64 / (d + 1) + 1) / 2; // the same rounding for steeper edges
}

Edge MakeEdge(int a, int b, bool isTop) {
    Edge e;
    const int d = std::abs(b - a);
    if (d == 0) {
        std::fill(std::begin(e.at), std::end(e.at), a);
        return e;
    }
    // Top edges going down and bottom edges going up use the table; the others mirror it.
    const bool direct = isTop == (b > a);
    int moves[kCell + 1] = {};
    for (int k = 0; k < d; ++k) {
        const int t = direct ? Threshold(d, k) : kCell - Threshold(d, k);
        moves[std::clamp(t, 0, kCell)]++;
    }
    const int dir = b > a ? 1 : -1;
    int moved = 0;
    for (int j = 0; j < kCell; ++j) {
        moved += moves[j];
        e.at[j] = a + dir * moved;
    }
    return e;
}

bool SlopedCellVisible(int x0, int x1, int yTL, int yTR, int yBL, int yBR) {
    if (!HasTarget() || x0 < ClipRect.left || x1 > ClipRect.right || x1 - x0 < kCell)
        return false;
    if (yTL >= ClipRect.bottom && yTR >= ClipRect.bottom)
        return false;
    if (yBL < ClipRect.top && yBR < ClipRect.top)
        return false;
    return true;
}

// Light in 1/512 row at column i of an edge from left to right, plus half a row.
int ColumnLight(int left, int right, int i) {
    return (left << 9) + i * 16 * (right - left) + 256;
}

// Walks every pixel of a sloped cell, row by row: op(row, first, last, source, light) for the
// columns [first, last) a row covers, where source[i] is column i's source row in 16.16 and
// light[i] its light row in 1/512 (plus half a row). Each column runs from its top edge to its
// bottom edge, its light and source row stepping evenly down it. Both edges move one way only,
// so the columns a row covers are one unbroken run.
template <typename RowOp>
void WalkSlopedCell(int x0, int yTL, int yTR, int yBL, int yBR, int lTL, int lTR, int lBL, int lBR,
                    RowOp op) {
    const Edge top = MakeEdge(yTL, yTR, true);
    const Edge bottom = MakeEdge(yBL, yBR, false);
    const int clipTop = int(ClipRect.top), clipBottom = int(ClipRect.bottom);
    // Per column: its visible rows [start, end) and, counted from the first row drawn, its
    // source row and light with their steps per row. The sums wrap outside a column's own rows;
    // inside them they hold the exact values.
    int start[kCell], end[kCell];
    DWORD source[kCell], rowStep[kCell], light[kCell], step[kCell];
    int from = clipBottom, to = clipTop;
    for (int i = 0; i < kCell; ++i) {
        start[i] = std::max(top.at[i], clipTop);
        end[i] = std::min(bottom.at[i], clipBottom);
        if (start[i] < end[i]) {
            from = std::min(from, start[i]);
            to = std::max(to, end[i]);
        }
    }
    for (int i = 0; i < kCell; ++i) {
        const int y0 = top.at[i];
        const int h = bottom.at[i] - y0;
        source[i] = rowStep[i] = light[i] = step[i] = 0;
        if (start[i] >= end[i])
            continue;
        const int columnLight = ColumnLight(lTL, lTR, i);
        // Most columns are a cell high: a division by a constant.
        const int lightChange = ColumnLight(lBL, lBR, i) - columnLight;
        const int columnStep = h == kCell ? lightChange / kCell : lightChange / h;
        const int rows = h == kCell ? 65536 : (kCell * 65536) / h;
        const DWORD p = DWORD(from - y0);
        rowStep[i] = DWORD(rows);
        step[i] = DWORD(columnStep);
        source[i] = p * rowStep[i];
        light[i] = DWORD(columnLight) + p * step[i];
    }
    // Columns that have begun (start <= y) and not yet ended (end <= y), counted from the side
    // each edge's rows come in at.
    const bool topFallsRight = yTR >= yTL, bottomFallsRight = yBR >= yBL;
    int begun = 0, ended = 0;
    for (int y = from; y < to; ++y) {
        while (begun < kCell && start[topFallsRight ? begun : kCell - 1 - begun] <= y)
            ++begun;
        while (ended < kCell && end[bottomFallsRight ? ended : kCell - 1 - ended] <= y)
            ++ended;
        const int first = std::max(topFallsRight ? 0 : kCell - begun, bottomFallsRight ? ended : 0);
        const int last =
            std::min(topFallsRight ? begun : kCell, bottomFallsRight ? kCell : kCell - ended);
        if (first < last)
            op(Row(y) + x0, first, last, source, light);
        for (int i = 0; i < kCell; ++i) {
            source[i] += rowStep[i];
            light[i] += step[i];
        }
    }
}

void FillBand(int x0, int x1, int yTL, int yTR, int yBL, int yBR, bool black) {
    if (!SlopedCellVisible(x0, x1, yTL, yTR, yBL, yBR))
        return;
    const Edge top = MakeEdge(yTL, yTR, true);
    const Edge bottom = MakeEdge(yBL, yBR, false);
    // Row by row over the cell's 32 columns (inside the clip rectangle), each pixel changed
    // where its column covers the row.
    const int from = std::max(std::min(yTL, yTR), int(ClipRect.top));
    const int to = std::min(std::max(bottom.at[0], bottom.at[kCell - 1]), int(ClipRect.bottom));
    const WORD half = HalfMask;
    for (int y = from; y < to; ++y) {
        WORD* row = Row(y) + x0;
        for (int i = 0; i < kCell; ++i) {
            const WORD v = row[i];
            const WORD changed = black ? WORD(0) : WORD((v >> 1) & half);
            row[i] = (top.at[i] <= y && y < bottom.at[i]) ? changed : v;
        }
    }
}

void FillStrip(int x0, int yTop, int yBottom, bool black) {
    if (!HasTarget() || x0 < ClipRect.left || x0 + kCell > ClipRect.right)
        return;
    ForRect(x0, yTop, x0 + kCell, yBottom, [black](WORD* p, int n) {
        for (int i = 0; i < n; ++i)
            p[i] = black ? 0 : WORD((p[i] >> 1) & HalfMask);
    });
}

int ClampLight(int light, int rows) {
    return std::clamp(light, 0, std::max(rows - 1, 0));
}

} // namespace

// --- Rectangles

void FillRect(int x1, int y1, int x2, int y2, WORD colour) {
    ForRect(x1, y1, x2, y2, [colour](WORD* p, int n) { std::fill_n(p, n, colour); });
}

void AddRect(int x1, int y1, int x2, int y2, WORD value) {
    const DWORD pair = DWORD(value) * 0x10001u;
    ForRect(x1, y1, x2, y2, [pair, value](WORD* p, int n) {
        int i = 0;
        for (; i + 1 < n; i += 2) {
            DWORD two;
            std::memcpy(&two, p + i, 4);
            two += pair;
            std::memcpy(p + i, &two, 4);
        }
        if (i < n)
            p[i] = WORD(p[i] + value);
    });
}

void ShadeRect(int x1, int y1, int x2, int y2, int level) {
    if (!ShadeTable)
        return;
    level = std::clamp(level, 0, 16);
    ForRect(x1, y1, x2, y2, [level](WORD* p, int n) {
        for (int i = 0; i < n; ++i)
            p[i] = Shade(p[i], level);
    });
}

void BlendRectGrey(int x1, int y1, int x2, int y2, int level) {
    if (!ShadeTable)
        return;
    level = std::clamp(level, 0, 16);
    const int g = std::max(level * 16 - 1, 0);
    const WORD grey = PixelFormat.MakePixel(g, g, g);
    ForRect(x1, y1, x2, y2, [level, grey](WORD* p, int n) {
        for (int i = 0; i < n; ++i)
            p[i] = WORD(Shade(p[i], level) + grey);
    });
}

// --- Lines and points

void PutPixel(int x, int y, WORD colour) {
    if (HasTarget() && Inside(x, y))
        Row(y)[x] = colour;
}

void DrawLine(int x1, int y1, int x2, int y2, WORD colour) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    int x = x1, y = y1;
    PutPixel(x, y, colour);
    if (dy >= dx) {
        int error = 2 * dx - dy;
        while (y != y2) {
            if (error >= 0) {
                x += sx;
                error += 2 * (dx - dy);
            } else {
                error += 2 * dx;
            }
            y += sy;
            PutPixel(x, y, colour);
        }
    } else {
        int error = 2 * dy - dx;
        while (x != x2) {
            x += sx;
            if (error >= 0) {
                y += sy;
                error += 2 * (dy - dx);
            } else {
                error += 2 * dy;
            }
            PutPixel(x, y, colour);
        }
    }
}

void DrawFrameRect(int x1, int y1, int x2, int y2, WORD colour) {
    DrawLine(x1, y1, x2, y1, colour);
    DrawLine(x1, y2, x2, y2, colour);
    DrawLine(x2, y1, x2, y2, colour);
    DrawLine(x1, y1, x1, y2, colour);
}

void BlendPixel(int x, int y, int red, int green, int blue, int alpha) {
    if (!HasTarget() || !Inside(x, y))
        return;
    alpha = std::clamp(alpha, 0, 255);
    const int colour[3] = {red, green, blue};
    WORD& p = Row(y)[x];
    unsigned out = 0;
    for (int k = 0; k < 3; ++k) {
        const int width = PixelFormat.width[k];
        if (width <= 0 || width > 8)
            continue;
        const int v = ((p & PixelFormat.mask[k]) >> PixelFormat.shift[k]) << (8 - width);
        const int c = std::clamp(colour[k], 0, 255);
        const int mixed = v * (255 - alpha) / 255 + c * alpha / 255;
        out |= unsigned(mixed >> (8 - width)) << PixelFormat.shift[k];
    }
    p = WORD(out);
}

void DrawGlowSpot(int x, int y, int red, int green, int blue, int strength) {
    BlendPixel(x, y, red, green, blue, strength);
    const int near = strength * 3 / 4, far = strength / 2, diagonal = strength / 4;
    for (int d : {-1, 1}) {
        BlendPixel(x + d, y, red, green, blue, near);
        BlendPixel(x, y + d, red, green, blue, near);
        BlendPixel(x + 2 * d, y, red, green, blue, far);
        BlendPixel(x, y + 2 * d, red, green, blue, far);
        BlendPixel(x + d, y - 1, red, green, blue, diagonal);
        BlendPixel(x + d, y + 1, red, green, blue, diagonal);
    }
}

void CopyOpaqueBytes(BYTE* dst, const BYTE* src, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (src[i] != 0)
            dst[i] = src[i];
}

// --- Terrain cells

void DrawTerrainTile(int x0, int y0, int lightTL, int lightTR, int lightBL, int lightBR,
                     const BYTE* tile, const WORD* palette, int rowCount) {
    if (!HasTarget() || !tile || !palette || rowCount <= 0)
        return;
    if (x0 < ClipRect.left || x0 + kCell > ClipRect.right)
        return;
    if (y0 >= ClipRect.bottom || y0 + kCell < ClipRect.top)
        return;
    lightTL = ClampLight(lightTL, rowCount);
    lightTR = ClampLight(lightTR, rowCount);
    lightBL = ClampLight(lightBL, rowCount);
    lightBR = ClampLight(lightBR, rowCount);
    // Each column's light steps evenly from its top to its bottom; drawn row by row, each row's
    // palette rows worked out first.
    const int first = std::max(0, int(ClipRect.top) - y0);
    const int last = std::min(kCell, int(ClipRect.bottom) - y0);
    int light[kCell], step[kCell], paletteRow[kCell];
    for (int i = 0; i < kCell; ++i) {
        const int top = (lightTL << 9) + i * 16 * (lightTR - lightTL);
        const int bottom = (lightBL << 9) + i * 16 * (lightBR - lightBL);
        step[i] = (bottom - top) / kCell;
        light[i] = top + 256 + first * step[i];
    }
    for (int j = first; j < last; ++j) {
        for (int i = 0; i < kCell; ++i) {
            paletteRow[i] = (light[i] >> 9) * 256;
            light[i] += step[i];
        }
        WORD* row = Row(y0 + j) + x0;
        const BYTE* source = tile + j * kCell;
        for (int i = 0; i < kCell; ++i)
            row[i] = palette[paletteRow[i] + source[i]];
    }
}

void DrawTerrainTileSloped(int x0, int x1, int yTL, int yTR, int yBL, int yBR, int lightTL,
                           int lightTR, int lightBL, int lightBR, const BYTE* tile,
                           const WORD* palette, int rowCount) {
    if (!tile || !palette || rowCount <= 0 || !SlopedCellVisible(x0, x1, yTL, yTR, yBL, yBR))
        return;
    WalkSlopedCell(x0, yTL, yTR, yBL, yBR, ClampLight(lightTL, rowCount),
                   ClampLight(lightTR, rowCount), ClampLight(lightBL, rowCount),
                   ClampLight(lightBR, rowCount),
                   [&](WORD* row, int first, int last, const DWORD* source, const DWORD* light) {
                       // The places in the tile and the palette rows first, then the look-ups.
                       int pixel[kCell], paletteRow[kCell];
                       for (int i = first; i < last; ++i) {
                           pixel[i] = (int(source[i]) >> 16) * kCell + i;
                           paletteRow[i] = (int(light[i]) >> 9) * 256;
                       }
                       for (int i = first; i < last; ++i)
                           row[i] = palette[paletteRow[i] + tile[pixel[i]]];
                   });
}

void ShadeCell(int x0, int y0, int lightTL, int lightTR, int lightBL, int lightBR) {
    ShadeSlopedCell(x0, x0 + kCell, y0, y0, y0 + kCell, y0 + kCell, lightTL, lightTR, lightBL,
                    lightBR);
}

void ShadeSlopedCell(int x0, int x1, int yTL, int yTR, int yBL, int yBR, int lightTL, int lightTR,
                     int lightBL, int lightBR) {
    if (!ShadeTable || !SlopedCellVisible(x0, x1, yTL, yTR, yBL, yBR))
        return;
    const int tl = ClampLight(lightTL, 17), tr = ClampLight(lightTR, 17),
              bl = ClampLight(lightBL, 17), br = ClampLight(lightBR, 17);
    if (LowMemoryMode) {
        WalkSlopedCell(x0, yTL, yTR, yBL, yBR, tl, tr, bl, br,
                       [](WORD* row, int first, int last, const DWORD*, const DWORD* light) {
                           for (int i = first; i < last; ++i)
                               row[i] = Shade(row[i], int(light[i]) >> 9);
                       });
        return;
    }
    // The full table's rows worked out in place: a gradient reads rows all over the table.
    const DWORD r = PixelFormat.mask[0], g = PixelFormat.mask[1], b = PixelFormat.mask[2];
    WalkSlopedCell(x0, yTL, yTR, yBL, yBR, tl, tr, bl, br,
                   [=](WORD* row, int first, int last, const DWORD*, const DWORD* light) {
                       for (int i = first; i < last; ++i) {
                           const DWORD v = row[i], f = DWORD(16 - (int(light[i]) >> 9));
                           row[i] = WORD((((v & r) * f >> 4) & r) | (((v & g) * f >> 4) & g) |
                                         (((v & b) * f >> 4) & b));
                       }
                   });
}

void FillCellBlack(int x0, int yTop, int yBottom) {
    FillStrip(x0, yTop, yBottom, true);
}

void HalveCell(int x0, int yTop, int yBottom) {
    FillStrip(x0, yTop, yBottom, false);
}

void FillSlopedCellBlack(int x0, int x1, int yTL, int yTR, int yBL, int yBR) {
    FillBand(x0, x1, yTL, yTR, yBL, yBR, true);
}

void HalveSlopedCell(int x0, int x1, int yTL, int yTR, int yBL, int yBR) {
    FillBand(x0, x1, yTL, yTR, yBL, yBR, false);
}

void LightCell(int x0, int y0, int lightTL, int lightTR, int lightBL, int lightBR) {
    LightSlopedCell(x0, x0 + kCell, y0, y0, y0 + kCell, y0 + kCell, lightTL, lightTR, lightBL,
                    lightBR);
}

void LightSlopedCell(int x0, int x1, int yTL, int yTR, int yBL, int yBR, int lightTL, int lightTR,
                     int lightBL, int lightBR) {
    const bool same = lightTL == lightTR && lightTL == lightBL && lightTL == lightBR;
    if (same && lightTL == 0)
        return;
    if (same && lightTL == 16)
        FillSlopedCellBlack(x0, x1, yTL, yTR, yBL, yBR);
    else if (same && lightTL == 8)
        HalveSlopedCell(x0, x1, yTL, yTR, yBL, yBR);
    else
        ShadeSlopedCell(x0, x1, yTL, yTR, yBL, yBR, lightTL, lightTR, lightBL, lightBR);
}
