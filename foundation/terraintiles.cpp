/*
 * Keeps the terrain tile sheets and the dirt picture in global tables and hands out pointers to
 * the pixels of single tiles. LoadTerrainTiles brings the sheet table in line with a mask of
 * groups, then RebuildTerrainPalette picks the shared palette from the sheets now present. Pixel
 * and palette pointers point into the loaded pictures, so they end when a sheet is replaced or
 * freed.
 */
#include "foundation/terraintiles.h"

#include <cstdio>

#include "foundation/catalogue.h"
#include "foundation/loadpump.h"

std::unique_ptr<CBmp256> TerrainTiles[TerrainSheetCount];
std::unique_ptr<CBmp256> DirtPicture;
const CGamePalette* TerrainPalette = nullptr;

namespace {

const char kDirt[] = "graphics\\terrain\\dirt.bmp";

// The bytes of tile n of a picture of 32-pixel rows of tiles, or null.
const BYTE* TileOf(const CBmp256* picture, int n) {
    // Tile n needs (n + 1) tile heights: tile 3 of 32-pixel tiles needs 128 rows. A picture that
    // is too short still serves the tiles it holds whole.
    if (!picture || n < 0 || picture->GetWidth(0) != TerrainTileSide ||
        picture->GetHeight(0) < (n + 1) * TerrainTileSide)
        return nullptr;
    return picture->Pixels() + size_t(n) * TerrainTileBytes;
}

// Only logs a wrong size; the picture stays loaded, and TileOf decides tile by tile what can be
// used.
void CheckSize(const CBmp256& picture, const std::string& name, int tiles) {
    const LONG w = picture.GetWidth(0), h = picture.GetHeight(0);
    if (w != TerrainTileSide || h != tiles * TerrainTileSide)
        CatalogueLog(name + " is " + std::to_string(w) + " x " + std::to_string(h) +
                     "; it should hold " + std::to_string(tiles) + " tiles of 32 x 32, " +
                     std::to_string(TerrainTileSide) + " x " +
                     std::to_string(tiles * TerrainTileSide));
}

} // namespace

std::string TerrainTileName(int group, int k) {
    char name[64];
    // Four groups share one file number: group 5, k 2 gives tile2-06.bmp.
    std::snprintf(name, sizeof name, "graphics\\terrain\\tile%d-%02d.bmp", group / 4 + 1,
                  (group % 4) * 4 + k);
    return name;
}

void LoadTerrainTiles(unsigned groupMask) {
    if (groupMask != 0) {
        DirtPicture = std::make_unique<CBmp256>(kDirt);
        CheckSize(*DirtPicture, kDirt, DirtTileCount);
    }
    // The palette lives inside a sheet that the loop may replace, so the pointer is dropped first.
    TerrainPalette = nullptr;
    for (int g = 0; g < TerrainGroupCount; ++g) {
        for (int k = 0; k < TerrainSheetsPerGroup; ++k) {
            std::unique_ptr<CBmp256>& sheet = TerrainTiles[g * TerrainSheetsPerGroup + k];
            if (groupMask & (1u << g)) {
                const std::string name = TerrainTileName(g, k);
                sheet = std::make_unique<CBmp256>(name.c_str());
                CheckSize(*sheet, name, TerrainTilesPerSheet);
                PumpLoading();
            } else {
                sheet.reset();
            }
        }
    }
    RebuildTerrainPalette();
}

void FreeTerrainTiles() {
    // An empty mask resets the sheets but leaves the dirt picture, which is why that is freed
    // separately.
    LoadTerrainTiles(0);
    DirtPicture.reset();
}

void ClearTerrainTileTable() {
    for (auto& sheet : TerrainTiles)
        sheet.reset();
    TerrainPalette = nullptr;
}

void RebuildTerrainPalette() {
    TerrainPalette = nullptr;
    for (int g = 0; g < TerrainGroupCount; ++g) {
        // Only sheet 0 of a group is looked at; the lowest loaded group supplies the palette.
        CBmp256* first = TerrainTiles[g * TerrainSheetsPerGroup].get();
        if (first) {
            first->BuildPalette(TerrainPaletteLevels, CGamePalette::Dark, TRUE);
            TerrainPalette = &first->Palette();
            return;
        }
    }
}

const BYTE* TerrainTilePixels(int group, int k, int tile) {
    if (group < 0 || group >= TerrainGroupCount || k < 0 || k >= TerrainSheetsPerGroup ||
        tile < 0 || tile >= TerrainTilesPerSheet)
        return nullptr;
    return TileOf(TerrainTiles[group * TerrainSheetsPerGroup + k].get(), tile);
}

const BYTE* DirtTilePixels(int tile) {
    if (tile < 0 || tile >= DirtTileCount)
        return nullptr;
    return TileOf(DirtPicture.get(), tile);
}
