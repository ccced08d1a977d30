// The hero selection screen (640 x 480): the hall with the four premade heroes in their frames,
// the three level shields, the amulet (back) and the Begin plate, each a region of the mask with
// its own value, and the pictures of each in its looks ("on" chosen, "l" under the pointer, "lon"
// both; the amulet and the plate only lit), cut at the rectangles the screen draws them in.
// Regions keep out of the other controls' rectangles, so that a picture drawn over a neighbour
// shows only background there. Also the glint sprites that sparkle over the levels, the amulet
// and the plate.
#include <cmath>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

const std::string kDir = "graphics/interface/chrgen/precreate/";
constexpr int kW = 640;
constexpr int kH = 480;

// Main text lines of the level names.
constexpr size_t kLineLevel = 247;

struct Rect {
    int x0, y0, x1, y1;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

// The screen's rectangles.
const Rect kLevelRects[3] = {{60, 196, 120, 270}, {0, 110, 76, 222}, {48, 65, 148, 217}};
const Rect kHeroRects[4] = {
    {16, 273, 164, 424}, {124, 166, 260, 302}, {288, 130, 408, 259}, {416, 190, 548, 342}};
const Rect kAmuletRect = {528, 140, 640, 344};
const Rect kOkRect = {468, 373, 568, 429};
// Mask values.
const BYTE kLevelMask[3] = {20, 40, 60};
const BYTE kHeroMask[4] = {80, 100, 120, 140};
constexpr BYTE kAmuletMask = 160;
constexpr BYTE kOkMask = 180;
// Picture names of the heroes: male fighter, female fighter, female mage, male mage.
const char* const kHeroNames[4] = {"mf", "ff", "fm", "mm"};
// The frames inside the heroes' rectangles.
const Rect kFrames[4] = {
    {24, 305, 156, 421}, {152, 168, 256, 270}, {292, 136, 404, 255}, {420, 194, 524, 338}};

// The level shields: small, middle and tall.
Region LevelRegion(int level) {
    switch (level) {
    case 0:
        return Region::Of(kW, kH, [](double x, double y) {
            if (y < 219 || y > 267 || x < 78 || x > 118)
                return false;
            return y < 245 || std::abs(x - 98) <= 20 * (267 - y) / 22.0;
        });
    case 1:
        return Region::Of(kW, kH, [](double x, double y) {
            if (y < 138 || y > 204 || x < 4 || x > 46)
                return false;
            return y < 176 || std::abs(x - 25) <= 21 * (204 - y) / 28.0;
        });
    default:
        return Region::Of(kW, kH, [](double x, double y) {
            if (y >= 68 && y <= 106 && x >= 52 && x <= 144)
                return true;
            if (y > 106 && y <= 192 && x >= 78 && x <= 122)
                return y < 168 || std::abs(x - 100) <= 22 * (192 - y) / 24.0;
            return false;
        });
    }
}

const Rgb kLevelFaces[3] = {{150, 104, 60}, {160, 164, 176}, {190, 150, 64}};
const char* const kNumerals[3] = {"I", "II", "III"};

// A level's shield: dull, its metal darkened, until it is chosen; the chosen one shines in its
// own metal with a glowing rim, so that one glance tells which level is taken whatever the
// metals. Under the pointer a shield lights a little (more when chosen).
Control Level(int level, const Fonts& fonts) {
    Region r = LevelRegion(level);
    const Rect& k = kLevelRects[level];
    return {r, k.x0, k.y0, k.w(), k.h(), [r, level, &fonts](Canvas24& c, Look look) {
                const bool chosen = look == Look::Pressed || look == Look::PressedLit;
                const bool pointed = look == Look::Lit || look == Look::PressedLit;
                const Rgb metal = kLevelFaces[level];
                const Rgb dull = Mix(Scale(metal, 0.42), {46, 46, 54}, 0.35);
                const Rgb face = chosen    ? Scale(metal, pointed ? 1.2 : 1.1)
                                 : pointed ? Scale(metal, 0.62)
                                           : dull;
                PaintPlate(c, r, face, chosen || pointed ? Look::Lit : Look::Normal, 500 + level);
                double cx, cy;
                r.Centre(&cx, &cy);
                // Cut into the shield: dark, with a light lower edge.
                fonts.caption.DrawCentred(c, cx, level == 2 ? 88 : cy - 4, kNumerals[level],
                                          chosen ? Rgb{60, 30, 16} : Rgb{24, 22, 26},
                                          Mix(face, {255, 255, 255}, chosen ? 0.5 : 0.2), 1.4);
            }};
}

// A hero's bust inside the frame's inner box.
void Bust(Canvas24& c, int hero, int x0, int y0, int x1, int y1, double light) {
    const double w = x1 - x0, h = y1 - y0, cx = (x0 + x1) / 2.0;
    const double hy = y0 + h * 0.4, hr = std::min(w, h) * 0.17;
    auto S = [light](Rgb p) { return Scale(p, light); };
    const Rgb skin = S({214, 168, 128});
    const bool mage = hero >= 2;
    const Rgb robe = hero == 2 ? Rgb{110, 60, 150} : Rgb{50, 80, 160};
    const Rgb body = mage ? robe : hero == 0 ? Rgb{150, 154, 166} : Rgb{130, 86, 50};
    // Shoulders.
    c.Ellipse(cx, y1 + h * 0.05, w * 0.44, h * 0.36, S(body));
    if (!mage)
        c.Ellipse(cx, y1 - h * 0.2, w * 0.2, h * 0.08, S(Scale(body, 1.2)));
    // Hair behind the head.
    if (hero == 1)
        c.Ellipse(cx, hy + hr * 0.9, hr * 1.45, hr * 2.0, S({150, 70, 30}));
    if (hero == 2)
        c.Ellipse(cx, hy, hr * 1.6, hr * 1.6, S(Scale(robe, 0.8))); // the hood
    // Neck and head.
    c.Rect(int(cx - hr * 0.4), int(hy + hr * 0.6), int(cx + hr * 0.4), int(hy + hr * 1.6),
           S(Scale(skin, 0.85)));
    c.Ellipse(cx, hy, hr * 0.95, hr * 1.15, skin);
    c.Ellipse(cx - hr * 0.38, hy - hr * 0.1, hr * 0.12, hr * 0.1, S({30, 30, 40}));
    c.Ellipse(cx + hr * 0.38, hy - hr * 0.1, hr * 0.12, hr * 0.1, S({30, 30, 40}));
    c.Line(cx - hr * 0.3, hy + hr * 0.55, cx + hr * 0.3, hy + hr * 0.55, 1.5, S({150, 70, 60}));
    switch (hero) {
    case 0: // a helmet with a nose guard, and a beard
        c.Polygon({cx - hr * 1.05, hy - hr * 0.15, cx - hr * 0.9, hy - hr * 0.9, cx, hy - hr * 1.35,
                   cx + hr * 0.9, hy - hr * 0.9, cx + hr * 1.05, hy - hr * 0.15},
                  S({176, 180, 190}));
        c.Rect(int(cx - hr * 0.1), int(hy - hr * 0.3), int(cx + hr * 0.1), int(hy + hr * 0.3),
               S({176, 180, 190}));
        c.Polygon({cx - hr * 0.8, hy + hr * 0.5, cx + hr * 0.8, hy + hr * 0.5, cx, hy + hr * 1.4},
                  S({110, 70, 36}));
        break;
    case 1: // a fringe and a headband
        c.Ellipse(cx, hy - hr * 0.8, hr * 1.0, hr * 0.5, S({150, 70, 30}));
        c.Rect(int(cx - hr), int(hy - hr * 0.55), int(cx + hr), int(hy - hr * 0.4),
               S({200, 40, 40}));
        break;
    case 2: // the hood over the brow, a gem
        c.Ellipse(cx, hy - hr * 0.95, hr * 1.2, hr * 0.55, S(Scale(robe, 0.9)));
        c.Ellipse(cx, y1 - h * 0.2, 4, 4, S({120, 240, 200}));
        break;
    default: // a pointed hat and a long white beard
        c.Polygon({cx - hr * 1.5, hy - hr * 0.6, cx + hr * 1.5, hy - hr * 0.6, cx + hr * 0.2,
                   hy - hr * 3.0},
                  S(Scale(robe, 0.9)));
        c.Polygon({cx - hr * 0.85, hy + hr * 0.3, cx + hr * 0.85, hy + hr * 0.3, cx, hy + hr * 2.2},
                  S({226, 226, 220}));
        break;
    }
}

Control Hero(int hero, const Fonts& fonts) {
    const Rect& f = kFrames[hero];
    Region r = Region::Of(kW, kH, [f](double x, double y) {
        // An arched frame.
        if (x < f.x0 || x > f.x1 || y < f.y0 || y > f.y1)
            return false;
        const double rx = (f.x1 - f.x0) / 2.0, cx = f.x0 + rx, top = f.y0 + rx * 0.6;
        if (y >= top)
            return true;
        const double u = (x - cx) / rx, v = (y - top) / (rx * 0.6);
        return u * u + v * v <= 1;
    });
    const Rect& k = kHeroRects[hero];
    const std::string kind = hero >= 2 ? "Mage" : "Fighter";
    return {r, k.x0, k.y0, k.w(), k.h(), [r, f, hero, kind, &fonts](Canvas24& c, Look look) {
                const bool lit = look == Look::Lit || look == Look::PressedLit;
                const bool chosen = look == Look::Pressed || look == Look::PressedLit;
                PaintPlate(c, r, chosen ? Rgb{190, 150, 70} : Rgb{110, 84, 52}, look, 510 + hero);
                // The picture inside the frame.
                const Region inner = Region::Of(kW, kH, [&](double x, double y) {
                    if (!r.Has(int(x), int(y)))
                        return false;
                    for (int d : {6})
                        if (!r.Has(int(x) - d, int(y)) || !r.Has(int(x) + d, int(y)) ||
                            !r.Has(int(x), int(y) - d) || !r.Has(int(x), int(y) + d))
                            return false;
                    return true;
                });
                const double light = lit ? 1.1 : chosen ? 1.0 : 0.72;
                for (int y = f.y0; y <= f.y1; ++y)
                    for (int x = f.x0; x <= f.x1; ++x)
                        if (inner.Has(x, y))
                            c.Put(x, y,
                                  Scale(Mix({40, 48, 80}, {120, 100, 90},
                                            double(y - f.y0) / (f.y1 - f.y0)),
                                        light));
                Canvas24 bust(kW, kH);
                Bust(bust, hero, f.x0 + 6, f.y0 + 6, f.x1 - 6, f.y1 - 18, light);
                for (int y = f.y0; y <= f.y1; ++y)
                    for (int x = f.x0; x <= f.x1; ++x) {
                        const Rgb p = bust.At(x, y);
                        if (inner.Has(x, y) && !(p.r == 0 && p.g == 0 && p.b == 0))
                            c.Put(x, y, p);
                    }
                // The kind's name on a band at the bottom.
                for (int y = f.y1 - 18; y <= f.y1 - 6; ++y)
                    for (int x = f.x0; x <= f.x1; ++x)
                        if (inner.Has(x, y))
                            c.Put(x, y, Scale(c.At(x, y), 0.45));
                fonts.small.DrawCentred(c, (f.x0 + f.x1) / 2.0, f.y1 - 12.5, kind,
                                        lit ? kLitText : kGoldText, kInk);
            }};
}

Control Amulet(const Fonts& fonts) {
    const double cx = 594, cy = 264, rx = 38, ry = 64;
    Region r = Region::Of(kW, kH, [=](double x, double y) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1;
    });
    const Rect& k = kAmuletRect;
    return {r, k.x0, k.y0, k.w(), k.h(), [=, &fonts](Canvas24& c, Look look) {
                const bool lit = look != Look::Normal;
                PaintPlate(c, r, {170, 130, 60}, look, 520, 4);
                // The stone in its setting.
                const Region stone = Region::Of(kW, kH, [=](double x, double y) {
                    const double u = (x - cx) / (rx - 12), v = (y - cy + 12) / (ry - 30);
                    return u * u + v * v <= 1;
                });
                for (int y = int(cy - ry); y <= int(cy + ry); ++y)
                    for (int x = int(cx - rx); x <= int(cx + rx); ++x)
                        if (stone.Has(x, y)) {
                            const double u = (x + 0.5 - cx) / (rx - 12),
                                         v = (y + 0.5 - cy + 12) / (ry - 30);
                            const double f = (1.2 - 0.6 * std::sqrt(u * u + v * v)) *
                                             (1.0 - 0.3 * (u + v)) * (lit ? 1.3 : 0.8);
                            c.Put(x, y, Scale({60, 160, 120}, f));
                        }
                fonts.caption.DrawCentred(c, cx, cy + 40, "Back", lit ? kLitText : kGoldText, kInk);
            }};
}

Control Ok(const Fonts& fonts) {
    Region r = Region::Rounded(kW, kH, 472, 377, 564, 425, 8);
    const Rect& k = kOkRect;
    return {r, k.x0, k.y0, k.w(), k.h(), [r, &fonts](Canvas24& c, Look look) {
                PaintPlate(c, r, {104, 84, 60}, look, 530);
                fonts.caption.DrawCentred(c, 518, 401, "Begin",
                                          look == Look::Normal ? kGoldText : kLitText, kInk);
            }};
}

Canvas24 Hall(const Fonts& fonts) {
    Canvas24 c = StoneBackdrop(kW, kH, {50, 48, 60}, 540);
    // A wooden floor under the heroes.
    for (int y = 430; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int plank = (x + (y / 12 % 2) * 40) / 80;
            const double g = 0.8 + 0.25 * Noise(541, plank, y / 12) + 0.08 * Noise(542, x, y / 2);
            c.Put(x, y, Scale({110, 76, 46}, g * ((x + (y / 12 % 2) * 40) % 80 == 0 ? 0.5 : 1.0)));
        }
    c.Rect(0, 428, kW, 430, Scale(kBronze, 0.6));
    fonts.caption.DrawCentred(c, 116, 24, "Choose your hero", kGoldText, kInk);
    c.Rect(16, 40, 216, 41, Scale(kGold, 0.6));
    // The level names by their shields.
    const double labels[3][2] = {{98, 277}, {25, 212}, {100, 55}};
    for (int l = 0; l < 3; ++l)
        fonts.small.DrawCentred(c, labels[l][0], labels[l][1], fonts.Line(kLineLevel + size_t(l)),
                                kGoldText, kInk);
    // The amulet's chain.
    c.Line(560, 142, 594, 200, 2, Scale(kGold, 0.8));
    c.Line(628, 142, 594, 200, 2, Scale(kGold, 0.8));
    // The name plate: the screen letters its label above it and the name into it.
    Well(c, 220, 308, 366, 339, {30, 28, 34});
    return c;
}

void WriteGlint(const std::string& stage) {
    artgen::Palette pal{};
    for (int i = 0; i < 256; ++i)
        pal[size_t(i)] = Mix({255, 214, 120}, {255, 255, 255}, i / 255.0);
    std::vector<spritec::Frame> frames;
    // Frame 0 is the screen's "no glint"; frames 1 to 7 grow and fade a four-pointed star.
    for (int f = 0; f < 8; ++f) {
        artgen::Canvas8 c(32, 32);
        const double size = f == 0 ? 0 : 14 * std::sin(artgen::kPi * f / 8);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double dx = std::abs(x + 0.5 - 16), dy = std::abs(y + 0.5 - 16);
                const double ray =
                    std::max(0.0, 1 - dx / std::max(size, 0.01)) * std::max(0.0, 1 - dy / 1.6) +
                    std::max(0.0, 1 - dy / std::max(size, 0.01)) * std::max(0.0, 1 - dx / 1.6);
                const double core = std::max(0.0, 1 - std::hypot(dx, dy) / (size * 0.35 + 0.01));
                const double a = std::min(1.0, ray + core);
                if (a > 0.05)
                    c.Put(x, y, int(255 * std::min(1.0, core + 0.3)), int(std::lround(a * 16)));
            }
        frames.push_back(c.ToFrame());
    }
    artgen::WriteSet(stage, kDir + "blind/sprites.16a", spritec::SetKind::A16, frames, &pal);
}

} // namespace

void GenerateHeroSelection(const std::string& stage, const Fonts& fonts) {
    std::vector<Control> controls;
    std::vector<BYTE> values;
    for (int l = 0; l < 3; ++l) {
        controls.push_back(Level(l, fonts));
        values.push_back(kLevelMask[l]);
    }
    for (int h = 0; h < 4; ++h) {
        controls.push_back(Hero(h, fonts));
        values.push_back(kHeroMask[h]);
    }
    controls.push_back(Amulet(fonts));
    values.push_back(kAmuletMask);
    controls.push_back(Ok(fonts));
    values.push_back(kOkMask);

    const Canvas24 hall = Compose(Hall(fonts), controls);
    WritePicture(stage, kDir + "mainarea.bmp", hall);
    std::vector<BYTE> mask(size_t(kW) * size_t(kH), 0);
    for (size_t k = 0; k < controls.size(); ++k)
        for (size_t p = 0; p < mask.size(); ++p)
            if (controls[k].region.in[p])
                mask[p] = values[k];
    WriteMask(stage, kDir + "mask.bmp", kW, kH, mask);

    for (int l = 0; l < 3; ++l) {
        const std::string n = kDir + "levels/level" + std::to_string(l);
        const Control& k = controls[size_t(l)];
        WritePicture(stage, n + "on.bmp", PictureOf(hall, k, Look::Pressed));
        WritePicture(stage, n + "l.bmp", PictureOf(hall, k, Look::Lit));
        WritePicture(stage, n + "lon.bmp", PictureOf(hall, k, Look::PressedLit));
    }
    for (int h = 0; h < 4; ++h) {
        const std::string n = kDir + "heroes/" + kHeroNames[h];
        const Control& k = controls[size_t(3 + h)];
        WritePicture(stage, n + "on.bmp", PictureOf(hall, k, Look::Pressed));
        WritePicture(stage, n + "l.bmp", PictureOf(hall, k, Look::Lit));
        WritePicture(stage, n + "lon.bmp", PictureOf(hall, k, Look::PressedLit));
    }
    WritePicture(stage, kDir + "amulet.bmp", PictureOf(hall, controls[7], Look::Lit));
    WritePicture(stage, kDir + "buttonok.bmp", PictureOf(hall, controls[8], Look::Lit));
    WriteGlint(stage);
}

} // namespace screenart
