/*
 * Builds the colour tables for units, projectiles and world objects, and supplies the player
 * colours. Each table starts from an empty palette, has sixteen-entry ramps laid into it by one
 * shared helper, and then gets a single dark entry written over one of those ramps. That last
 * write must follow the fills, or the ramp would replace it. Entries beyond the last ramp stay as
 * the empty palette made them.
 */
#include "tools/artgen/palettes.h"

namespace artgen {

namespace {

// Brightness climbs from 30 percent at entry 0 to the plain colour at entry 4, then blends up to
// 70 percent towards white at entry 15. The caller must keep base + 15 inside the palette.
void FillRamp(Palette& p, int base, Rgb colour) {
    for (int i = 0; i < 16; ++i) {
        Rgb c;
        if (i <= 4)
            c = Scale(colour, 0.3 + 0.7 * i / 4.0);
        else
            c = Mix(colour, {255, 255, 255}, 0.7 * (i - 4) / 11.0);
        p[size_t(base + i)] = c;
    }
}

} // namespace

Palette UnitPalette(Rgb body) {
    Palette p{};
    FillRamp(p, kSkin, {214, 160, 120});
    FillRamp(p, kHair, {110, 70, 35});
    FillRamp(p, kLeather, {130, 85, 45});
    FillRamp(p, kSteel, {150, 155, 165});
    FillRamp(p, kWood, {120, 80, 40});
    FillRamp(p, kBone, {225, 215, 185});
    FillRamp(p, kGold, {220, 180, 60});
    FillRamp(p, kCloth, {70, 70, 90});
    FillRamp(p, kLeaf, {60, 130, 50});
    FillRamp(p, kGlow, {255, 190, 60});
    FillRamp(p, kBody, body);
    FillRamp(p, kBlood, {150, 20, 20});
    FillRamp(p, kShade, {40, 40, 45});
    // kEdge is 193, the second entry of the kShade ramp, so this replaces a shade that was filled
    // just above.
    p[size_t(kEdge)] = {20, 20, 24};
    return p;
}

Rgb PlayerColour(int p) {
    static const Rgb kColours[16] = {
        {200, 30, 30},  {40, 70, 210},   {40, 160, 50},  {220, 200, 40},
        {140, 50, 180}, {40, 180, 190},  {230, 120, 20}, {235, 235, 235},
        {60, 60, 60},   {230, 110, 170}, {120, 75, 30},  {150, 220, 40},
        {20, 30, 110},  {20, 120, 110},  {120, 20, 40},  {150, 150, 150},
    };
    // The mask keeps the index inside the table for any p: 16 wraps to the first colour, red.
    return kColours[p & 15];
}

Palette ProjectilePalette(bool second) {
    Palette p{};
    FillRamp(p, 0, {60, 40, 20});                                    // wood, shafts
    FillRamp(p, 16, {160, 165, 175});                                // iron heads
    // The only ramp that depends on second; the two palettes agree everywhere else.
    FillRamp(p, 32, second ? Rgb{80, 160, 255} : Rgb{255, 120, 20}); // fire
    FillRamp(p, 48, {255, 230, 90});                                 // flame cores
    FillRamp(p, 64, {120, 200, 255});                                // ice
    FillRamp(p, 80, {190, 90, 255});                                 // magic
    FillRamp(p, 96, {90, 90, 95});                                   // smoke
    FillRamp(p, 112, {70, 140, 220});                                // water
    FillRamp(p, 128, {240, 240, 255});                               // lightning
    FillRamp(p, 144, {200, 60, 40});                                 // runes
    FillRamp(p, 160, {80, 200, 90});                                 // poison, traps
    FillRamp(p, 176, {255, 255, 200});                               // glow
    p[1] = {20, 15, 10};
    return p;
}

Palette WorldPalette() {
    Palette p{};
    FillRamp(p, 0, {90, 60, 30});      // bark
    FillRamp(p, 16, {50, 120, 40});    // oak leaves
    FillRamp(p, 32, {30, 90, 60});     // pine needles
    FillRamp(p, 48, {130, 125, 115});  // stone
    FillRamp(p, 64, {40, 35, 30});     // charcoal
    FillRamp(p, 80, {255, 140, 30});   // flames
    FillRamp(p, 96, {170, 60, 40});    // roof tiles
    FillRamp(p, 112, {200, 180, 140}); // plaster
    FillRamp(p, 128, {130, 90, 50});   // timber
    FillRamp(p, 144, {60, 80, 140});   // slate
    FillRamp(p, 160, {255, 230, 120}); // lit windows
    FillRamp(p, 176, {110, 110, 110}); // smoke
    FillRamp(p, 192, {70, 110, 40});   // bushes
    FillRamp(p, 208, {160, 40, 40});   // banners, berries
    p[1] = {15, 12, 10};
    return p;
}

} // namespace artgen
