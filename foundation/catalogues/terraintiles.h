// The terrain tile table: 32 groups of 4 tile sheets. Group g is terrain type g / 4 + 1 (eight
// types; the four groups of a type are its variants, the water type's four groups the frames of
// its animation); sheet k of group g is "graphics\terrain\tile<type>-<v>.bmp" with v =
// (g mod 4) x 4 + k written with two digits (tile3-07.bmp, tile3-12.bmp).
//
// A sheet is an 8-bit BMP of 16 tiles of 32 x 32 pixels stacked top to bottom (32 x 512); a
// map tile word names its group (bits 6-12), its sheet in the group (bits 4-5) and its tile in
// the sheet (bits 0-3). All sheets are drawn through one colour table, that of the first
// loaded sheet (96 levels, mode 3, tinted). graphics\terrain\dirt.bmp holds the four burnt
// ground tiles (32 x 128) laid over burnt cells, index 0 transparent.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "foundation/graphics/d3dviewbase.h"
#include "foundation/graphics/gamebitmap.h"
#include "platform/wintypes.h"

inline constexpr int TerrainGroupCount = 32;
inline constexpr int TerrainSheetsPerGroup = 4;
inline constexpr int TerrainSheetCount = TerrainGroupCount * TerrainSheetsPerGroup;
inline constexpr int TerrainTileSide = 32;
inline constexpr int TerrainTileBytes = TerrainTileSide * TerrainTileSide;
inline constexpr int TerrainTilesPerSheet = 16;
inline constexpr int DirtTileCount = 4;
inline constexpr int TerrainPaletteLevels = 96;

// Entry g x 4 + k: sheet k of group g, or null.
extern std::unique_ptr<CBmp256> TerrainTiles[TerrainSheetCount];
extern std::unique_ptr<CBmp256> DirtPicture;
// The colour table of the first group whose first sheet is loaded; null with none loaded.
extern const CGamePalette* TerrainPalette;

// "graphics\terrain\tile<type>-<variant>.bmp" of sheet k of group g.
std::string TerrainTileName(int group, int k);

// Loads the groups whose bit is set in groupMask (and the dirt picture when the mask is not
// 0) and frees the others, then takes the terrain palette. A missing or bad file ends the
// program; a sheet of another size than 32 x 512 is logged (its tiles give null).
void LoadTerrainTiles(unsigned groupMask);
// LoadTerrainTiles(0), then the dirt picture goes too.
void FreeTerrainTiles();
// Forgets every sheet (start-up).
void ClearTerrainTileTable();
// With the three-dimensional terrain view selected (DisplayFlags), LoadTerrainTiles also makes its
// textures from graphics\terrain.3d\: "tile<type>-<variant>.bmp" for the types 0 to 15 whose
// terrain classes (2 type and 2 type + 1) the mask names, variants 0 and 1, each an 8-bit BMP
// of 256 x 256 (8 x 8 tiles: column c holds class 2 type + c / 4, sheet c mod 4, row r tile
// 8 variant + r), and "dirt.bmp" (64 x 64, the four burnt tiles). They become texture surfaces
// of the view's format (with one palette, the first image's, for an 8-bit palettised one),
// kept here until the view takes them (CD3DViewBase::LoadTerrainTextures). A file that can't
// be read is logged and leaves its entry empty.
extern D3DTerrainSurfaces TerrainTextureSurfaces;
extern std::shared_ptr<CDDSurface> TerrainDirtTexture;
std::string TerrainTextureName(int type, int variant);

// Builds the terrain palette again for the current light.
void RebuildTerrainPalette();

// The 1024 bytes of tile (0..15) of sheet k of group g, or null when that sheet is not loaded
// or doesn't hold the tile.
const BYTE* TerrainTilePixels(int group, int k, int tile);
// The 1024 bytes of dirt tile (0..3), or null.
const BYTE* DirtTilePixels(int tile);
