/*
 * Rebuilds the colour tables of loaded art after the light changes, and sums the bytes that art
 * takes. Both functions walk the global catalogues and skip null entries; where an entry has a
 * loaded flag, they test it before touching its sprites. Unit tables are only dropped here, while
 * the other palettes are built at once.
 */
#include "foundation/graphics/artwork.h"

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/loadpump.h"

void ReconvertSpritePalettes() {
    for (auto& d : UnitDescs)
        if (d)
            d->DropPaletteTables();
    PumpLoading();
    RebuildHumanPalettes();
    PumpLoading();
    RebuildTerrainPalette();
    PumpLoading();
    for (auto& f : ObjectSpriteFiles)
        if (f && f->loaded)
            f->sprites->BuildPalette(16, CGamePalette::Bright, TRUE);
    for (auto& s : StructureDescs)
        if (s && s->loaded)
            s->sprites->BuildPalette(16, CGamePalette::Bright, TRUE);
    // A projectile without its own palette, or with a16 set, gets no BuildPalette call here.
    for (auto& p : ProjectileDescs)
        if (p && p->loaded && p->ownPalette && !p->a16)
            p->sprites->BuildPalette(16, CGamePalette::Bright, TRUE);
    if (InterfaceArt.backpackSprites)
        InterfaceArt.backpackSprites->BuildPalette(16, CGamePalette::Bright, TRUE);
}

long long EstimateArtMemory() {
    long long total = 0;
    for (auto& f : UnitSpriteFiles)
        if (f && f->loaded)
            total += f->sprites->DataSize() + 8192;
    total += 131072;
    for (auto& f : ObjectSpriteFiles)
        if (f && f->loaded)
            total += f->sprites->DataSize() + 8192;
    for (auto& s : StructureDescs)
        if (s && s->loaded)
            total += s->sprites->DataSize() + 8192;
    for (auto& sheet : TerrainTiles)
        if (sheet)
            total += sheet->DataSize();
    total += 49152;
    total += InterfaceArtDataSize() + 160000;
    // With nothing loaded the fixed parts still give 440224 plus InterfaceArtDataSize().
    return total + 100000;
}
