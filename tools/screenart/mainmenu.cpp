// The main menu: a carved medallion of eight buttons around the game's crest, 640 x 480. Each
// button is one eighth of the ring (a gutter between them); its area in the mask holds the
// button's index value. The button pictures are cut from the menu with that one button lit (at
// the normal position) or pressed (at the pressed position), so they cover the whole button and
// show the menu unchanged elsewhere.
#include <cmath>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

struct Box {
    int x, y, w, h;
};

struct Button {
    Box normal, pressed;
    BYTE mask;
    const char* caption;
};

// Positions as the menu screen draws the pictures, relative to the menu's top-left corner.
const Button kButtons[8] = {
    {{112, 64, 212, 136}, {116, 64, 208, 138}, 128, "Single player"},
    {{84, 88, 236, 148}, {88, 88, 236, 152}, 144, "Multiplayer"},
    {{84, 236, 236, 152}, {88, 236, 236, 152}, 160, "Cut-scenes"},
    {{112, 276, 212, 136}, {116, 272, 208, 140}, 176, "Credits"},
    {{320, 60, 212, 140}, {320, 64, 212, 140}, 192, "Load game"},
    {{324, 88, 236, 148}, {324, 88, 232, 152}, 208, "Server"},
    {{324, 236, 236, 152}, {324, 236, 236, 152}, 224, "Hall of fame"},
    {{324, 276, 208, 136}, {320, 272, 212, 140}, 240, "Exit"},
};

// The medallion: its centre, radii, the inner crest's share of the radius and the gutter.
constexpr double kCx = 322, kCy = 236, kRx = 230, kRy = 168;
constexpr double kInner = 0.42;
constexpr double kGutter = 3.0;
// Main text line of the game's name.
constexpr size_t kLineGameName = 150;
// The button of each eighth, counted anticlockwise from the right-hand axis.
constexpr int kButtonOfEighth[8] = {5, 4, 0, 1, 2, 3, 7, 6};

// Normalised radius and angle (degrees, anticlockwise from the right, y up) of a point.
void Polar(double x, double y, double* r, double* deg) {
    const double u = (x - kCx) / kRx, v = (kCy - y) / kRy;
    *r = std::sqrt(u * u + v * v);
    *deg = std::atan2(v, u) * 180 / artgen::kPi;
    if (*deg < 0)
        *deg += 360;
}

// The pixel distance of a point from the ray of the medallion at the angle.
double DistanceFromRay(double x, double y, double deg) {
    const double a = deg * artgen::kPi / 180;
    double dx = kRx * std::cos(a), dy = -kRy * std::sin(a);
    const double len = std::hypot(dx, dy);
    dx /= len;
    dy /= len;
    return std::abs((x - kCx) * dy - (y - kCy) * dx);
}

Region ButtonRegion(int i) {
    int eighth = 0;
    while (kButtonOfEighth[eighth] != i)
        ++eighth;
    const Button& b = kButtons[i];
    // Inside both pictures, a pixel short of their edges.
    const int x0 = std::max(b.normal.x, b.pressed.x) + 1,
              y0 = std::max(b.normal.y, b.pressed.y) + 1;
    const int x1 = std::min(b.normal.x + b.normal.w, b.pressed.x + b.pressed.w) - 1;
    const int y1 = std::min(b.normal.y + b.normal.h, b.pressed.y + b.pressed.h) - 1;
    return Region::Of(kW, kH, [=](double x, double y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        double r, deg;
        Polar(x, y, &r, &deg);
        if (r > 1.0 || r < kInner + 5.0 / kRy || int(deg / 45) != eighth)
            return false;
        return DistanceFromRay(x, y, 45.0 * eighth) >= kGutter &&
               DistanceFromRay(x, y, 45.0 * (eighth + 1)) >= kGutter;
    });
}

Canvas24 Backdrop(const Fonts& fonts) {
    Canvas24 c = StoneBackdrop(kW, kH, {46, 46, 58}, 101);
    // The medallion's bronze rim and the dark ground the buttons are set in.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double r, deg;
            Polar(x + 0.5, y + 0.5, &r, &deg);
            if (r <= 1.0)
                c.Put(x, y, Scale(kNight, 0.8 + 0.3 * Noise(7, x / 2, y / 2)));
            else if (r <= 1.07)
                c.Put(x, y,
                      Scale(kBronze,
                            0.6 + 0.5 * std::sin(artgen::kPi * (r - 1.0) / 0.07) *
                                      (0.7 + 0.3 * std::cos((deg - 120) * artgen::kPi / 180))));
            else if (r <= 1.085)
                c.Put(x, y, kInk);
        }
    // Rivets round the rim.
    for (int k = 0; k < 32; ++k) {
        const double a = (k + 0.5) * artgen::kPi / 16;
        const double x = kCx + 1.035 * kRx * std::cos(a), y = kCy - 1.035 * kRy * std::sin(a);
        c.Ellipse(x, y, 2.6, 2.6, Scale(kBronze, 0.4));
        c.Ellipse(x - 0.5, y - 0.5, 1.6, 1.6, Mix(kGold, {255, 255, 255}, 0.4));
    }
    // The crest in the middle: a raised boss with the game's name.
    const Region crest = Region::Of(kW, kH, [](double x, double y) {
        double r, deg;
        Polar(x, y, &r, &deg);
        return r <= kInner;
    });
    PaintPlate(c, crest, {96, 70, 40}, Look::Normal, 11, 4);
    const Region inner = Region::Of(kW, kH, [](double x, double y) {
        double r, deg;
        Polar(x, y, &r, &deg);
        return r <= kInner - 0.07 && r >= kInner - 0.085;
    });
    Shade(c, inner, 0.35);
    fonts.caption.DrawCentred(c, kCx, kCy, fonts.Line(kLineGameName), kGoldText, kInk, 2.0);
    return c;
}

// Paints button i in a look over the menu.
void PaintButton(Canvas24& c, const Region& region, const Fonts& fonts, int i, Look look) {
    PaintPlate(c, region, {92, 90, 104}, look, 200 + i);
    const bool down = look == Look::Pressed;
    Caption(c, region, fonts.caption, kButtons[i].caption,
            look == Look::Lit ? kLitText
            : down            ? Scale(kGoldText, 0.85)
                              : kGoldText,
            down ? 1 : 0, down ? 1 : 0);
}

} // namespace

void GenerateMainMenu(const std::string& stage, const Fonts& fonts) {
    const std::string dir = "main/graphics/mainmenu/";
    std::vector<Region> regions;
    std::vector<BYTE> mask(size_t(kW) * size_t(kH), 0);
    for (int i = 0; i < 8; ++i) {
        regions.push_back(ButtonRegion(i));
        for (size_t p = 0; p < mask.size(); ++p)
            if (regions.back().in[p])
                mask[p] = kButtons[i].mask;
    }
    Canvas24 menu = Backdrop(fonts);
    for (int i = 0; i < 8; ++i)
        PaintButton(menu, regions[size_t(i)], fonts, i, Look::Normal);
    WritePicture(stage, dir + "menu_.bmp", menu);
    WriteMask(stage, dir + "menumask.bmp", kW, kH, mask);
    for (int i = 0; i < 8; ++i) {
        const Button& b = kButtons[i];
        const std::string n = std::to_string(i + 1);
        Canvas24 lit = menu, pressed = menu;
        PaintButton(lit, regions[size_t(i)], fonts, i, Look::Lit);
        PaintButton(pressed, regions[size_t(i)], fonts, i, Look::Pressed);
        WritePicture(stage, dir + "button" + n + ".bmp",
                     Crop(lit, b.normal.x, b.normal.y, b.normal.w, b.normal.h));
        WritePicture(stage, dir + "button" + n + "p.bmp",
                     Crop(pressed, b.pressed.x, b.pressed.y, b.pressed.w, b.pressed.h));
    }
}

} // namespace screenart
