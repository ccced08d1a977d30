// Terrain tile sheets, the burnt-ground overlay and the minimap's terrain colour sheet; and the
// same tiles as the textures of the three-dimensional terrain view.
//
// Eight terrain types, each of four groups of four sheets: group g is type g / 4 + 1 and sheet
// k of it is "tile<type>-<v>.bmp", v = (g mod 4) x 4 + k, two digits. A sheet is 32 x 512: its
// 16 tiles of 32 x 32 stacked top to bottom, the tile number of a map cell's tile word. Water
// (type 3, groups 8..11) animates through its four groups, so those draw the same waves a
// quarter period apart. Every sheet carries the one terrain palette (the game draws all
// tiles through the first loaded sheet's colours): index 0 black, type t at 1 + 31 t .. 31 +
// 31 t from dark to light, the scorch colours at 249..255. Terrain colours are drawn at about
// twice their palette value in daylight (96 levels of mode 3), so the palette is dim.
//
// The view's textures (terrain.3d) are 256 x 256 pictures of 8 x 8 tiles, one per terrain type t
// (0 to 15, the classes 2t and 2t + 1) and variant v (0, 1), "tile<t>-<v>.bmp": column c holds
// class 2t + c / 4, sheet c mod 4, and row r its tile 8v + r, as a tile word names them to the
// view. They carry the palette at its daylight brightness (twice the values), since the view
// lights them by modulation; dirt.bmp holds the four burnt tiles in 2 x 2.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/artgen/artgen.h"
#include "tools/artgen/canvas.h"

namespace artgen {

namespace {

constexpr int kTypes = 8;
constexpr int kShades = 31;
constexpr int kScorch = 249;

// The look of each type in daylight.
const Rgb kTypeColour[kTypes] = {
    {70, 140, 50},   // 1 grass
    {140, 105, 70},  // 2 earth
    {40, 90, 160},   // 3 water
    {205, 185, 125}, // 4 sand
    {120, 115, 110}, // 5 rock
    {225, 230, 240}, // 6 snow
    {75, 95, 55},    // 7 swamp
    {150, 135, 110}, // 8 road
};

Palette TerrainPalette() {
    Palette p{};
    for (int t = 0; t < kTypes; ++t)
        for (int s = 0; s < kShades; ++s)
            p[size_t(1 + t * kShades + s)] = Scale(kTypeColour[t], 0.5 * (0.55 + 0.9 * s / 30.0));
    for (int i = 0; i < 7; ++i)
        p[size_t(kScorch + i)] = Scale({70, 45, 25}, 0.15 + 0.1 * i);
    return p;
}

// Smooth noise: bilinear between hashed corners of cells of the given size.
double Smooth(int seed, double x, double y, double cell) {
    const double fx = x / cell, fy = y / cell;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    auto corner = [&](int i, int j) { return Noise(seed, x0 + i, y0 + j); };
    const double a = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    const double b = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return a + (b - a) * ty;
}

// Shade (0..30) of pixel (x, y) of tile n of variant v of a type; frame animates the water.
double TileShade(int type, int v, int n, int frame, int x, int y) {
    const int seed = type * 1000 + v * 37 + n * 7;
    const double fine = Noise(seed, x, y);
    double s = 15;
    switch (type) {
    case 0: // grass: patches and darker tufts
        s = 10 + 10 * Smooth(seed, x, y, 8) + 6 * fine;
        if (Noise(seed + 1, x, y / 2) > 0.93)
            s -= 7;
        break;
    case 1: // earth with pebbles
        s = 9 + 8 * Smooth(seed, x, y, 6) + 5 * fine;
        if (Noise(seed + 2, x / 2, y / 2) > 0.96)
            s += 9;
        break;
    case 2: { // water: waves a quarter period apart per group
        const double w = std::sin((x + y * 0.5) * 0.39 + frame * kPi / 2 + n * 0.4) +
                         0.5 * std::sin((x * 0.8 - y) * 0.27 - frame * kPi / 2);
        s = 14 + 5 * w + 3 * fine;
        break;
    }
    case 3: // sand with ripples
        s = 15 + 4 * std::sin((y + 3 * Smooth(seed, x, y, 10)) * 0.8) + 4 * fine;
        break;
    case 4: // rock: blocks and cracks
        s = 8 + 14 * Smooth(seed, x, y, 5) + 4 * fine;
        if (std::abs(Smooth(seed + 3, x, y, 12) - 0.5) < 0.03)
            s = 3;
        break;
    case 5: // snow
        s = 20 + 6 * Smooth(seed, x, y, 9) + 3 * fine;
        break;
    case 6: // swamp: moss and dark pools
        s = 9 + 9 * Smooth(seed, x, y, 7) + 4 * fine;
        if (Smooth(seed + 4, x, y, 9) > 0.7)
            s = 4 + 2 * fine;
        break;
    default: { // road: cobbles
        const int row = y / 8, col = (x + (row % 2) * 4) / 8;
        const bool joint = y % 8 == 0 || (x + (row % 2) * 4) % 8 == 0;
        s = joint ? 5 : 12 + 10 * Noise(seed, row, col) + 3 * fine;
        break;
    }
    }
    return std::clamp(s + (v % 4) * 0.8 - 1.2, 0.0, 30.0);
}

} // namespace

void GenerateTerrain(const std::string& out) {
    const Palette palette = TerrainPalette();
    // Average daylight colour of every tile: the minimap's colour sheet, column class x 4 +
    // sheet, row tile (512 columns: every class a tile word can name).
    Canvas24 minimap(512, 16, {60, 60, 60});
    std::vector<std::vector<BYTE>> sheets(32 * 4);
    for (int g = 0; g < 32; ++g) {
        const int type = g / 4;
        for (int k = 0; k < 4; ++k) {
            const int v = (g % 4) * 4 + k;
            std::vector<BYTE> sheet(32 * 512);
            for (int n = 0; n < 16; ++n) {
                long sum[3] = {0, 0, 0};
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) {
                        const int frame = type == 2 ? g % 4 : 0;
                        const int shade = int(TileShade(type, type == 2 ? k : v, n, frame, x, y));
                        const int index = 1 + type * kShades + shade;
                        sheet[size_t(n * 1024 + y * 32 + x)] = BYTE(index);
                        sum[0] += palette[size_t(index)].r;
                        sum[1] += palette[size_t(index)].g;
                        sum[2] += palette[size_t(index)].b;
                    }
                minimap.Put(g * 4 + k, n,
                            {BYTE(std::min(255L, sum[0] * 2 / 1024)),
                             BYTE(std::min(255L, sum[1] * 2 / 1024)),
                             BYTE(std::min(255L, sum[2] * 2 / 1024))});
            }
            char name[32];
            std::snprintf(name, sizeof name, "terrain/tile%d-%02d.bmp", type + 1, v);
            WriteBmp8(out, name, 32, 512, sheet, palette);
            sheets[size_t(g * 4 + k)] = std::move(sheet);
        }
    }
    WriteBmp24(out, "interface/MiniMapData.bmp", minimap);

    // Burnt ground: four tiles of scorch, index 0 where the ground shows through.
    std::vector<BYTE> dirt(32 * 128, 0);
    for (int n = 0; n < 4; ++n)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double d = std::hypot(x - 15.5, y - 15.5) / 16;
                const double blot = Smooth(500 + n, x, y, 6) - d * 0.6;
                if (blot > 0.12)
                    dirt[size_t(n * 1024 + y * 32 + x)] =
                        BYTE(kScorch + std::clamp(int(blot * 14 + Noise(n, x, y) * 2), 0, 6));
            }
    WriteBmp8(out, "terrain/dirt.bmp", 32, 128, dirt, palette);

    // The view's textures.
    Palette daylight = palette;
    for (Rgb& c : daylight)
        c = Scale(c, 2.0);
    for (int t = 0; t < 16; ++t)
        for (int variant = 0; variant < 2; ++variant) {
            std::vector<BYTE> texture(256 * 256);
            for (int c = 0; c < 8; ++c)
                for (int r = 0; r < 8; ++r) {
                    const std::vector<BYTE>& sheet = sheets[size_t((2 * t + c / 4) * 4 + c % 4)];
                    const int n = 8 * variant + r;
                    for (int y = 0; y < 32; ++y)
                        for (int x = 0; x < 32; ++x)
                            texture[size_t((r * 32 + y) * 256 + c * 32 + x)] =
                                sheet[size_t(n * 1024 + y * 32 + x)];
                }
            char name[40];
            std::snprintf(name, sizeof name, "terrain.3d/tile%d-%d.bmp", t, variant);
            WriteBmp8(out, name, 256, 256, texture, daylight);
        }
    std::vector<BYTE> dirt3d(64 * 64, 0);
    for (int n = 0; n < 4; ++n)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                dirt3d[size_t(((n / 2) * 32 + y) * 64 + (n % 2) * 32 + x)] =
                    dirt[size_t(n * 1024 + y * 32 + x)];
    WriteBmp8(out, "terrain.3d/dirt.bmp", 64, 64, dirt3d, daylight);
}

} // namespace artgen
