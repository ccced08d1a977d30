/*
 * Keeps the terrain sheets of the chosen groups in a fixed table, picks the terrain palette from
 * them and, when the 3D view is in use, makes texture surfaces from separate pictures. Bit g of
 * the group mask selects group g; a load reads the selected groups anew and frees the others.
 * TerrainPalette points into one of the sheets, so code that replaces or frees sheets must also
 * reset or rebuild it. Tile lookups return pointers into the sheets, which end with the sheet.
 */
#include "foundation/catalogues/terraintiles.h"

#include <cstdio>

#include <cstring>

#include "foundation/catalogues/catalogue.h"
#include "foundation/core/loadpump.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "platform/d3d/raster.h"

std::unique_ptr<CBmp256> TerrainTiles[TerrainSheetCount];
std::unique_ptr<CBmp256> DirtPicture;
const CGamePalette* TerrainPalette = nullptr;
D3DTerrainSurfaces TerrainTextureSurfaces;
std::shared_ptr<CDDSurface> TerrainDirtTexture;

namespace {

const char kDirt[] = "graphics\\terrain\\dirt.bmp";

// The bytes of tile n of a picture of 32-pixel rows of tiles, or null.
const BYTE* TileOf(const CBmp256* picture, int n) {
    // Sheets of a wrong size are only logged when loaded, so the size is tested again here to keep
    // the pointer inside the picture. Tile 3 needs a height of at least 4 * TerrainTileSide and
    // starts 3 * TerrainTileBytes into the pixels.
    if (!picture || n < 0 || picture->GetWidth(0) != TerrainTileSide ||
        picture->GetHeight(0) < (n + 1) * TerrainTileSide)
        return nullptr;
    return picture->Pixels() + size_t(n) * TerrainTileBytes;
}

void CheckSize(const CBmp256& picture, const std::string& name, int tiles) {
    const LONG w = picture.GetWidth(0), h = picture.GetHeight(0);
    if (w != TerrainTileSide || h != tiles * TerrainTileSide)
        CatalogueLog(name + " is " + std::to_string(w) + " x " + std::to_string(h) +
                     "; it should hold " + std::to_string(tiles) + " tiles of 32 x 32, " +
                     std::to_string(TerrainTileSide) + " x " +
                     std::to_string(tiles * TerrainTileSide));
}

// An 8-bit picture through the file layer; null (logged) when it can't be read.
std::unique_ptr<CBmp256> ReadPicture(const std::string& name) {
    CResFile file;
    // Stays the reason when Open fails, because the reader that could replace it is then not
    // called.
    std::string error = "not found";
    std::unique_ptr<CBmp256> picture;
    if (file.Open(name.c_str(), CFile::modeRead))
        picture = CBmp256::Read(file, &error);
    if (!picture)
        D3DViewLog((name + " can't be read: " + error).c_str());
    return picture;
}

// A texture surface of the view holding the picture: its indexes for a palettised format
// (with the palette), else its colours through its own palette.
std::shared_ptr<CDDSurface> MakeTexture(const CBmp256& picture, int indexBits,
                                        const std::shared_ptr<CDDPalette>& palette) {
    // Gives null when the surface can't be created or locked. Pixels are written as 8-bit indexes,
    // as 4-bit indexes or as packed colours, depending on indexBits and the surface's own format.
    const LONG w = picture.GetWidth(0), h = picture.GetHeight(0);
    std::shared_ptr<CDDSurface> surface = D3DView->CreateTextureSurface(DWORD(w), DWORD(h));
    if (!surface)
        return nullptr;
    if (indexBits > 0 && palette)
        surface->SetPalette(palette);
    DDSURFACEDESC d;
    if (surface->Lock(nullptr, &d, DDLOCK_WAIT) != DD_OK)
        return nullptr;
    const BYTE* source = picture.SourcePalette();
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    const size_t bytes = f.dwRGBBitCount / 8;
    for (LONG y = 0; y < h; ++y) {
        const BYTE* in = picture.Pixels() + size_t(y) * size_t(w);
        // Rows of the surface are lPitch bytes apart, which may be more than the picture's width
        // needs.
        BYTE* out = static_cast<BYTE*>(d.lpSurface) + ptrdiff_t(y) * d.lPitch;
        for (LONG x = 0; x < w; ++x) {
            if (indexBits == 8) {
                out[x] = in[x];
            } else if (indexBits == 4) {
                // Two pixels share a byte, the left one in the low half. The even pixel sets the
                // whole byte and the odd one adds its half, so x must run upwards: indexes 0x13
                // and 0x25 give 0x03, then 0x53.
                out[x / 2] = BYTE(x % 2 == 0 ? in[x] & 0x0F : out[x / 2] | (in[x] & 0x0F) << 4);
            } else if (bytes > 0) {
                // Palette entries are stored blue, green, red, so red is e[2]. A picture without a
                // palette comes out with all three colours 0.
                const BYTE* e = source ? source + 4 * size_t(in[x]) : nullptr;
                const DWORD p = PackPixel(f, e ? e[2] : 0, e ? e[1] : 0, e ? e[0] : 0);
                // Copies only the pixel's own bytes, which are the low ones of the DWORD on a
                // little-endian machine.
                std::memcpy(out + size_t(x) * bytes, &p, bytes);
            }
        }
    }
    surface->Unlock(d.lpSurface);
    return surface;
}

void MakeTerrainTextures(unsigned groupMask) {
    // Everything is dropped first, so after an early return, or for a picture that can't be read,
    // the slot is null and not an old texture.
    for (auto& s : TerrainTextureSurfaces)
        s.reset();
    TerrainDirtTexture.reset();
    if (groupMask == 0 || !D3DView)
        return;
    const int indexBits = D3DView->TextureIndexBits();
    if (indexBits < 0)
        return;
    if (auto dirt = ReadPicture("graphics\\terrain.3d\\dirt.bmp"))
        TerrainDirtTexture = MakeTexture(*dirt, indexBits, nullptr);
    std::shared_ptr<CDDPalette> palette;
    bool first = true;
    for (int type = 0; type < D3DTerrainTypes; ++type) {
        // Each type owns two neighbouring bits of the mask: type 1 is tested with 3 << 2, bits 2
        // and 3. Either bit is enough to load both variants.
        if (!(groupMask & (3u << (2 * type))))
            continue;
        for (int variant = 0; variant < 2; ++variant) {
            const std::string name = TerrainTextureName(type, variant);
            std::unique_ptr<CBmp256> picture = ReadPicture(name);
            if (!picture)
                continue;
            // Only the first picture that can be read may supply the palette. Later ones keep
            // their own indexes but are shown through it, so their palettes have to agree with the
            // first.
            if (first && indexBits == 8 && picture->SourcePalette()) {
                // One palette for every tile: the first image's colours.
                PALETTEENTRY entries[256];
                const BYTE* p = picture->SourcePalette();
                // Swaps the file's blue, green, red order into the red, green, blue of
                // PALETTEENTRY.
                for (int i = 0; i < 256; ++i)
                    entries[i] = {p[4 * i + 2], p[4 * i + 1], p[4 * i], 0};
                palette = D3DView->CreatePalette(entries, 256);
            }
            first = false;
            // Type 2, variant 1 goes to slot 5.
            TerrainTextureSurfaces[size_t(2 * type + variant)] =
                MakeTexture(*picture, indexBits, palette);
            PumpLoading();
        }
    }
}

} // namespace

std::string TerrainTextureName(int type, int variant) {
    char name[64];
    std::snprintf(name, sizeof name, "graphics\\terrain.3d\\tile%d-%d.bmp", type, variant);
    return name;
}

std::string TerrainTileName(int group, int k) {
    char name[64];
    // Four groups share the first number, and the second runs on through them: group 5 with k 2
    // gives 5 / 4 + 1 = 2 and 1 * 4 + 2 = 6, so "tile2-06.bmp".
    std::snprintf(name, sizeof name, "graphics\\terrain\\tile%d-%02d.bmp", group / 4 + 1,
                  (group % 4) * 4 + k);
    return name;
}

void LoadTerrainTiles(unsigned groupMask) {
    // With an empty mask the dirt picture is left alone; FreeTerrainTiles drops it itself.
    if (groupMask != 0) {
        DirtPicture = std::make_unique<CBmp256>(kDirt);
        CheckSize(*DirtPicture, kDirt, DirtTileCount);
    }
    // Cleared before the loop, which may destroy the sheet it points into.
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
    // Has to follow the loop, since it looks for the first group that is now loaded.
    RebuildTerrainPalette();
    if (DisplayFlags & DisplayFlagD3DView)
        MakeTerrainTextures(groupMask);
}

void FreeTerrainTiles() {
    // An empty mask selects no group, so the load frees each sheet and leaves TerrainPalette null.
    LoadTerrainTiles(0);
    DirtPicture.reset();
}

// Touches only the sheets and the palette pointer; the dirt picture and the textures stay.
void ClearTerrainTileTable() {
    for (auto& sheet : TerrainTiles)
        sheet.reset();
    TerrainPalette = nullptr;
}

void RebuildTerrainPalette() {
    TerrainPalette = nullptr;
    for (int g = 0; g < TerrainGroupCount; ++g) {
        CBmp256* first = TerrainTiles[g * TerrainSheetsPerGroup].get();
        if (first) {
            // The first sheet of the lowest loaded group supplies the colours for all terrain. The
            // pointer taken next is valid only as long as that sheet; with no group loaded it
            // stays null.
            first->BuildPalette(TerrainPaletteLevels, CGamePalette::Dark, TRUE);
            TerrainPalette = &first->Palette();
            return;
        }
    }
}

const BYTE* TerrainTilePixels(int group, int k, int tile) {
    // Each index is tested by itself, since a k that is too large would otherwise land in the next
    // group's sheets. A group that isn't loaded passes this test and gets null from TileOf.
    if (group < 0 || group >= TerrainGroupCount || k < 0 || k >= TerrainSheetsPerGroup ||
        tile < 0 || tile >= TerrainTilesPerSheet)
        return nullptr;
    return TileOf(TerrainTiles[group * TerrainSheetsPerGroup + k].get(), tile);
}

const BYTE* DirtTilePixels(int tile) {
    if (tile < 0 || tile >= DirtTileCount)
        return nullptr;
    // Null as well when no dirt picture is loaded or it is too short for this tile.
    return TileOf(DirtPicture.get(), tile);
}
