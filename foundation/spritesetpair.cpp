/*
 * Loads a pair of sprite sets from one path and frees them again; LoadSets must succeed before
 * BuildTintedTable, and refuses while loaded is set.
 */
#include "foundation/spritesetpair.h"

bool CSpriteSetPair::LoadSets() {
    if (loaded)
        return false;
    sprites = std::make_unique<CSprite256>((path + ".256").c_str());
    shadows = std::make_unique<CSprite256>((path + "b.256").c_str());
    loaded = TRUE;
    return true;
}

void CSpriteSetPair::BuildTintedTable() {
    sprites->BuildPalette(16, CGamePalette::Bright, TRUE);
}

void CSpriteSetPair::Unload() {
    sprites.reset();
    shadows.reset();
    loaded = FALSE;
}
