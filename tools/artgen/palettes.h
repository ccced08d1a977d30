// The palettes of the sample art. Units: sixteen-entry ramps (entry base + 4 is the ramp's own
// colour, lower entries darker, higher ones paler); the body ramp at 160 is the colour that
// changes from palette to palette: the player's colour in the human palettes (entry 164 is what
// the game takes as the player's colour), the creature's colour in a monster's palettes.
#pragma once

#include "tools/artgen/canvas.h"

namespace artgen {

enum Ramp : int {
    kSkin = 0,
    kHair = 16,
    kLeather = 32,
    kSteel = 48,
    kWood = 64,
    kBone = 80,
    kGold = 96,
    kCloth = 112,
    kLeaf = 128,
    kGlow = 144,
    kBody = 160,
    kBlood = 176,
    kShade = 192,
};
// Entry i (0..15) of a ramp: 4 is its colour.
inline int R(Ramp ramp, int i) {
    return int(ramp) + (i < 0 ? 0 : i > 15 ? 15 : i);
}
// The overlay ("b") sets draw edges in this entry.
inline constexpr int kEdge = kShade + 1;

// The units' palette with the body ramp made from body.
Palette UnitPalette(Rgb body);
// The sixteen player colours of graphics\units\humans\human.pal; the last is grey.
Rgb PlayerColour(int p);

// Fire, ice, magic and stone colours of the projectiles (projectiles.pal and the sets with
// their own palette); projectile_.pal is the same with cooler fire.
Palette ProjectilePalette(bool second);
// Structures and map objects.
Palette WorldPalette();

} // namespace artgen
