// Drawing primitives and the terrain cell rasterisers, on the current drawing target of the
// display layer, clipped to ClipRect. Colours are 16-bit pixels of the screen's format.
#pragma once

#include "platform/wintypes.h"

// Rectangles cover x1 <= x < x2, y1 <= y < y2.
void FillRect(int x1, int y1, int x2, int y2, WORD colour);
// Adds value to every pixel, two pixels as one 32-bit addition: a carry out of the left pixel
// of a pair runs into the right one.
void AddRect(int x1, int y1, int x2, int y2, WORD value);
// Every pixel through shade row level (0 unchanged .. 16 black).
void ShadeRect(int x1, int y1, int x2, int y2, int level);
// Shade row level plus the grey of level x 16 - 1: level 8 is half mid grey, 16 is white.
void BlendRectGrey(int x1, int y1, int x2, int y2, int level);

// Both end points included.
void DrawLine(int x1, int y1, int x2, int y2, WORD colour);
void DrawFrameRect(int x1, int y1, int x2, int y2, WORD colour);
void PutPixel(int x, int y, WORD colour);
// Each channel becomes v (255 - alpha) / 255 + c alpha / 255; alpha is taken in 0..255.
void BlendPixel(int x, int y, int red, int green, int blue, int alpha);
void DrawGlowSpot(int x, int y, int red, int green, int blue, int strength);
// Copies n bytes, leaving the destination wherever the source byte is 0.
void CopyOpaqueBytes(BYTE* dst, const BYTE* src, size_t n);

// Terrain cells: 32 x 32 pixels, tile = 32 rows of 32 colour indices. The four corner lights
// are palette rows (rows of 256 pixels, rowCount of them) for the tile functions and shade rows
// for the others; they are interpolated over the cell and taken to the nearest row. A cell is
// drawn only when its columns lie wholly inside the clip rectangle.
void DrawTerrainTile(int x0, int y0, int lightTL, int lightTR, int lightBL, int lightBR,
                     const BYTE* tile, const WORD* palette, int rowCount);
// A cell whose top edge runs from yTL to yTR and bottom edge from yBL to yBR (x1 = x0 + 32).
void DrawTerrainTileSloped(int x0, int x1, int yTL, int yTR, int yBL, int yBR, int lightTL,
                           int lightTR, int lightBL, int lightBR, const BYTE* tile,
                           const WORD* palette, int rowCount);
void ShadeCell(int x0, int y0, int lightTL, int lightTR, int lightBL, int lightBR);
void ShadeSlopedCell(int x0, int x1, int yTL, int yTR, int yBL, int yBR, int lightTL, int lightTR,
                     int lightBL, int lightBR);
void FillCellBlack(int x0, int yTop, int yBottom);
void FillSlopedCellBlack(int x0, int x1, int yTL, int yTR, int yBL, int yBR);
// Halves every channel: pixel = (pixel >> 1) & HalfMask.
void HalveCell(int x0, int yTop, int yBottom);
void HalveSlopedCell(int x0, int x1, int yTL, int yTR, int yBL, int yBR);

// The battle view's choice for a lit cell: all four lights 0 draws nothing, all 16 paints
// black, all 8 halves, anything else shades.
void LightCell(int x0, int y0, int lightTL, int lightTR, int lightBL, int lightBR);
void LightSlopedCell(int x0, int x1, int yTL, int yTR, int yBL, int yBR, int lightTL, int lightTR,
                     int lightBL, int lightBR);
