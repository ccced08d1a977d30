/*
 * Reads a body set and its shadow set from one path when they are first needed and drops them
 * again, with the loaded flag deciding whether the files are read.
 */
#include "foundation/catalogues/spritesetpair.h"

void CSpriteSetPair::LoadSets(bool tintedTable) {
    if (loaded)
        return;
    sprites = std::make_unique<CSprite256>((path + ".256").c_str());
    shadows = std::make_unique<CSprite256>((path + "b.256").c_str());
    if (tintedTable)
        sprites->BuildPalette(16, CGamePalette::Bright, TRUE);
    loaded = TRUE;
}

void CSpriteSetPair::Unload() {
    sprites.reset();
    shadows.reset();
    loaded = FALSE;
}
