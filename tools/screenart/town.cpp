// The town (graphics\interface\town and graphics\interface\townbirds): a walled town at dusk
// with its gate and watch tower at the back, the shop in the middle, the inn on the left, the
// training school on the right and the road out between them; the mask that codes the five
// places (shop 144, inn 128, school 192, gate 160, exit 176); the lit shop, school and inn; the
// frames of the sign, the gate, the stars over the exit and the weathervane; the roof tops that
// stand in front of the birds; and the sprite sets of the birds, the guards, the old woman, the
// horse, the dervish, the tavern's figure, the teachers and the shopkeeper.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

using artgen::Canvas8;
using artgen::kPi;

constexpr int kW = 640;
constexpr int kH = 480;

// Mask indices of the places.
constexpr BYTE kShop = 144, kInn = 128, kSchool = 192, kGate = 160, kExit = 176;

// Where things stand (the game draws its pictures at these corners).
struct Box {
    int x, y, w, h;
};
constexpr Box kShopHouse{238, 244, 124, 106};
constexpr Box kInnHouse{92, 312, 152, 108};
constexpr Box kSchoolHouse{424, 282, 150, 104};
constexpr Box kWall{0, 150, 640, 84};
constexpr Box kGateBox{180, 148, 72, 84};
constexpr Box kExitRoad{334, 352, 96, 128};
constexpr Box kLitShop{264, 264, 84, 80};
constexpr Box kLitSchool{436, 300, 128, 80};
constexpr Box kLitInn{144, 332, 92, 80};
constexpr Box kSign{360, 232, 34, 30};
constexpr Box kStars{340, 288, 76, 44};
constexpr Box kVane{308, 64, 28, 40};

// Sprite colours (opacity palette).
enum : int {
    kSkin = 1,
    kCloth1 = 2,
    kCloth2 = 3,
    kCloth3 = 4,
    kDark = 5,
    kSteel = 6,
    kBird = 7,
    kHorse = 8,
    kHair = 9,
    kGoldSprite = 10,
    kWhite = 11,
    kRed = 12,
};

spritec::Palette TownPalette() {
    spritec::Palette p{};
    p[kSkin] = {214, 170, 130};
    p[kCloth1] = {60, 90, 150};
    p[kCloth2] = {140, 40, 36};
    p[kCloth3] = {90, 110, 60};
    p[kDark] = {36, 30, 28};
    p[kSteel] = {170, 176, 186};
    p[kBird] = {24, 22, 30};
    p[kHorse] = {120, 76, 40};
    p[kHair] = {200, 200, 196};
    p[kGoldSprite] = {230, 190, 80};
    p[kWhite] = {236, 230, 214};
    p[kRed] = {196, 40, 30};
    return p;
}

// A house: plastered walls with timber, a pitched roof, a door and lit windows.
void House(Canvas24& c, const Box& b, Rgb wall, Rgb roof, int seed) {
    const int roofH = b.h * 2 / 5;
    for (int y = b.y + roofH; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x)
            c.Put(x, y, Scale(wall, 0.8 + 0.2 * Noise(seed, x / 3, y / 3)));
    c.Polygon({b.x - 8.0, b.y + roofH + 2.0, b.x + b.w / 2.0, double(b.y), b.x + b.w + 8.0,
               b.y + roofH + 2.0},
              roof);
    for (int y = b.y; y < b.y + roofH + 2; y += 5)
        c.Line(b.x - 6, y + 1, b.x + b.w + 6, y + 1, 0.8, Scale(roof, 0.7));
    // Timber frame.
    const Rgb timber{70, 46, 30};
    c.Rect(b.x, b.y + roofH, b.x + b.w, b.y + roofH + 3, timber);
    c.Rect(b.x, b.y + b.h - 3, b.x + b.w, b.y + b.h, timber);
    for (int x = b.x; x < b.x + b.w; x += b.w / 4)
        c.Rect(x, b.y + roofH, x + 3, b.y + b.h, timber);
    // The door and two windows.
    const int dw = 18, dh = 30;
    const int dx = b.x + b.w / 2 - dw / 2;
    c.Rect(dx, b.y + b.h - dh, dx + dw, b.y + b.h, {60, 36, 22});
    c.Rect(dx + 2, b.y + b.h - dh + 2, dx + dw - 2, b.y + b.h, {96, 60, 34});
    for (const int wx : {b.x + b.w / 6, b.x + b.w * 4 / 6}) {
        c.Rect(wx, b.y + roofH + 12, wx + 16, b.y + roofH + 28, {40, 30, 20});
        c.Rect(wx + 2, b.y + roofH + 14, wx + 14, b.y + roofH + 26, {236, 190, 90});
        c.Rect(wx + 7, b.y + roofH + 14, wx + 9, b.y + roofH + 26, {40, 30, 20});
    }
}

// A signboard with a word, hung under the eaves.
void Board(Canvas24& c, const Fonts& fonts, int cx, int cy, const std::string& word) {
    const int w = fonts.small.Width(word) + 14;
    c.Bevel(cx - w / 2, cy - 9, cx + w / 2, cy + 9, {120, 84, 46}, 2);
    fonts.small.DrawCentred(c, cx, cy, word, kGoldText, kInk);
}

Canvas24 TownBackdrop(const Fonts& fonts) {
    Canvas24 c(kW, kH);
    // Dusk sky with a few stars and the distant hills.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double t = std::min(1.0, y / 200.0);
            c.Put(x, y, Mix({26, 30, 66}, {196, 120, 88}, t * t));
        }
    for (int k = 0; k < 40; ++k)
        c.Put(int(Noise(600, k) * kW), int(Noise(601, k) * 90), {230, 230, 210});
    for (int x = 0; x < kW; ++x) {
        const int top = 120 + int(18 * std::sin(x / 70.0) + 10 * std::sin(x / 23.0 + 1));
        for (int y = top; y < 160; ++y)
            c.Put(x, y, Scale({52, 60, 70}, 0.8 + 0.2 * Noise(602, x / 4, y / 4)));
    }
    // The town wall with its battlements, and the watch tower.
    c.Stone(kWall.x, kWall.y, kWall.x + kWall.w, kWall.y + kWall.h, {110, 104, 96}, 603);
    for (int x = 0; x < kW; x += 24)
        c.Stone(x, kWall.y - 12, x + 14, kWall.y, {110, 104, 96}, 604);
    c.Stone(286, 80, 346, 234, {120, 112, 100}, 605);
    for (int x = 286; x < 346; x += 15)
        c.Stone(x, 68, x + 9, 80, {120, 112, 100}, 606);
    c.Line(321, 68, 321, 104, 2, {60, 50, 40});
    // The gate's arch (the gate's own frames lie in it) with its torches.
    c.Rect(kGateBox.x - 10, kGateBox.y - 6, kGateBox.x + kGateBox.w + 10, kGateBox.y + kGateBox.h,
           {90, 84, 76});
    c.Ellipse(kGateBox.x + kGateBox.w / 2.0, kGateBox.y + 8, kGateBox.w / 2.0 + 2, 14,
              {30, 26, 24});
    c.Rect(kGateBox.x, kGateBox.y + 8, kGateBox.x + kGateBox.w, kGateBox.y + kGateBox.h,
           {30, 26, 24});
    for (const int tx : {kGateBox.x - 16, kGateBox.x + kGateBox.w + 8}) {
        c.Rect(tx, kGateBox.y + 30, tx + 8, kGateBox.y + 34, {60, 40, 24});
        c.Ellipse(tx + 4, kGateBox.y + 24, 4, 7, {255, 180, 60});
    }
    Board(c, fonts, kGateBox.x + kGateBox.w / 2, kGateBox.y - 14, "Gate");
    // The square: cobbles.
    for (int y = 234; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool joint = (x + (y / 8 % 2) * 6) % 12 == 0 || y % 8 == 0;
            c.Put(x, y, Scale({120, 108, 90}, (joint ? 0.6 : 0.85) + 0.15 * Noise(607, x / 2, y / 2)));
        }
    // The road out between the shop and the school, with its arch of stars.
    for (int y = kExitRoad.y; y < kH; ++y) {
        const int half = 20 + (y - kExitRoad.y) / 3;
        const int cx = kExitRoad.x + kExitRoad.w / 2;
        for (int x = cx - half; x < cx + half; ++x)
            c.Put(x, y, Scale({150, 126, 90}, 0.85 + 0.15 * Noise(608, x / 3, y / 3)));
    }
    c.Line(352, 352, 352, 300, 3, {80, 56, 34});
    c.Line(412, 352, 412, 300, 3, {80, 56, 34});
    c.Line(350, 300, 414, 300, 3, {80, 56, 34});
    Board(c, fonts, 382, 344, "Exit");
    // The houses.
    House(c, kInnHouse, {186, 160, 120}, {120, 60, 40}, 610);
    House(c, kShopHouse, {196, 176, 140}, {80, 70, 90}, 611);
    House(c, kSchoolHouse, {176, 170, 150}, {60, 80, 110}, 612);
    Board(c, fonts, kInnHouse.x + kInnHouse.w / 2, kInnHouse.y + 40, "Inn");
    Board(c, fonts, kShopHouse.x + kShopHouse.w / 2, kShopHouse.y + 38, "Shop");
    Board(c, fonts, kSchoolHouse.x + kSchoolHouse.w / 2, kSchoolHouse.y + 40, "School");
    // The sign's bracket.
    c.Line(kSign.x + kSign.w / 2.0, kSign.y - 6, kSign.x + kSign.w / 2.0, kSign.y, 2, {50, 40, 30});
    return c;
}

// The places of the mask.
std::vector<BYTE> TownMask() {
    std::vector<BYTE> m(size_t(kW) * kH, 0);
    auto box = [&m](const Box& b, BYTE v) {
        for (int y = std::max(0, b.y); y < std::min(kH, b.y + b.h); ++y)
            for (int x = std::max(0, b.x); x < std::min(kW, b.x + b.w); ++x)
                m[size_t(y) * kW + size_t(x)] = v;
    };
    box(kGateBox, kGate);
    box({kGateBox.x - 10, kGateBox.y - 24, kGateBox.w + 20, 24}, kGate);
    box(kExitRoad, kExit);
    box({340, 286, 80, 66}, kExit);
    box(kInnHouse, kInn);
    box(kShopHouse, kShop);
    box(kSchoolHouse, kSchool);
    return m;
}

Canvas24 Lit(const Canvas24& town, const Box& b) {
    Canvas24 c = Crop(town, b.x, b.y, b.w, b.h);
    for (Rgb& p : c.px)
        p = Mix(p, {255, 236, 170}, 0.28);
    return c;
}

// A person from the front: legs, a coat, arms, a head; frame f of a gentle sway or step.
Canvas8 Person(int w, int h, int coat, double step, bool hat, int extra = 0) {
    Canvas8 c(w, h);
    const double cx = w / 2.0;
    const double sway = 2 * std::sin(step);
    c.Line(cx - 3, h - 14, cx - 3 - sway, h - 1, 3, kDark);
    c.Line(cx + 3, h - 14, cx + 3 + sway, h - 1, 3, kDark);
    c.Polygon({cx - 7, h - 14.0, cx + 7, h - 14.0, cx + 5, h - 32.0, cx - 5, h - 32.0}, coat);
    c.Line(cx - 6, h - 30, cx - 9 + sway, h - 18, 2.4, coat);
    c.Line(cx + 6, h - 30, cx + 9 - sway, h - 18, 2.4, coat);
    c.Ellipse(cx, h - 37, 5, 5.5, kSkin);
    if (hat)
        c.Rect(int(cx) - 6, h - 44, int(cx) + 6, h - 40, kDark);
    if (extra)
        c.Line(cx + 9 - sway, h - 18, cx + 12 - sway, h - 40, 2, extra);
    return c;
}

std::vector<spritec::Frame> PersonFrames(int n, int w, int h, int coat, bool hat, int extra = 0,
                                         double amount = 1) {
    std::vector<spritec::Frame> frames;
    for (int f = 0; f < n; ++f)
        frames.push_back(Person(w, h, coat, amount * 2 * kPi * f / n, hat, extra).ToFrame());
    return frames;
}

// The guards before the gate: the last frame stands them in the gateway, the first out in
// front of it, apart.
std::vector<spritec::Frame> GuardFrames() {
    std::vector<spritec::Frame> frames;
    constexpr int n = 10;
    for (int k = 0; k < n; ++k) {
        const int f = n - 1 - k;
        Canvas8 c(64, 72);
        for (const int side : {-1, 1}) {
            const double x = 32 + side * (6 + 2.2 * f);
            const Canvas8 p = Person(20, 48, kCloth2, f * 0.9, true, kSteel);
            for (int y = 0; y < p.h; ++y)
                for (int px = 0; px < p.w; ++px)
                    if (p.AlphaAt(px, y))
                        c.Put(int(x) - 10 + px, 20 + y + f / 3, p.At(px, y));
        }
        frames.push_back(c.ToFrame());
    }
    return frames;
}

// A flock of birds crossing the sky: frame f of n, flock k.
std::vector<spritec::Frame> BirdFrames(int k) {
    std::vector<spritec::Frame> frames;
    constexpr int n = 40;
    const bool leftward = k % 2 == 1;
    const double y0 = 30 + 22 * (k % 3) + 8 * (k / 3);
    for (int f = 0; f < n; ++f) {
        Canvas8 c(kW, 140);
        const double progress = f / double(n - 1);
        const double x0 = leftward ? 660 - progress * 700 : -40 + progress * 700;
        for (int b = 0; b < 4 + k % 3; ++b) {
            const double bx = x0 + (leftward ? 1 : -1) * 14 * b, by = y0 + 6 * (b % 2) + 2 * b;
            const double flap = 3 * std::sin(f * 1.3 + b);
            c.Line(bx - 5, by - flap, bx, by, 1.4, kBird);
            c.Line(bx, by, bx + 5, by - flap, 1.4, kBird);
        }
        frames.push_back(c.ToFrame());
    }
    return frames;
}

// A horse walking across: frame f of n.
std::vector<spritec::Frame> HorseFrames(int set) {
    std::vector<spritec::Frame> frames;
    constexpr int n = 20;
    for (int f = 0; f < n; ++f) {
        Canvas8 c(80, 48);
        const double dx = set == 1 ? -0.8 * f : 0.8 * f;
        const double cx = 40 + dx * 0.5;
        const double leg = 4 * std::sin(f * 0.9);
        c.Ellipse(cx, 24, 18, 8, kHorse, 0);
        c.Ellipse(cx + 19, 16, 6, 4, kHorse);
        c.Line(cx + 14, 20, cx + 18, 14, 4, kHorse);
        for (const double lx : {cx - 12, cx - 8, cx + 8, cx + 12})
            c.Line(lx, 28, lx + (int(lx) % 2 ? leg : -leg), 44, 2.2, kHorse);
        c.Line(cx - 18, 22, cx - 24, 32, 1.6, kDark);
        if (set == 2)
            c.Rect(int(cx) - 6, 12, int(cx) + 4, 18, kCloth2);
        frames.push_back(c.ToFrame());
    }
    return frames;
}

// The dervish spinning.
std::vector<spritec::Frame> DervishFrames() {
    std::vector<spritec::Frame> frames;
    constexpr int n = 12;
    for (int f = 0; f < n; ++f) {
        Canvas8 c(32, 56);
        const double a = 2 * kPi * f / n;
        c.Polygon({16 - 10 * std::cos(a), 54.0, 16 + 10 * std::cos(a), 54.0, 20, 22, 12, 22},
                  kWhite);
        c.Line(16, 24, 16 + 11 * std::cos(a), 18 + 3 * std::sin(a), 2, kWhite);
        c.Line(16, 24, 16 - 11 * std::cos(a), 18 - 3 * std::sin(a), 2, kWhite);
        c.Ellipse(16, 16, 4.5, 5, kSkin);
        c.Rect(12, 6, 20, 12, kRed);
        frames.push_back(c.ToFrame());
    }
    return frames;
}

void WriteA16(const std::string& stage, const std::string& relative,
              const std::vector<spritec::Frame>& frames) {
    const spritec::Palette palette = TownPalette();
    artgen::WriteSet(stage + "/graphics", "interface/" + relative, spritec::SetKind::A16, frames,
                     &palette);
}

} // namespace

void GenerateTown(const std::string& stage, const Fonts& fonts) {
    const std::string graphics = stage + "/graphics";
    const std::string town = "interface/town/";
    const Canvas24 backdrop = TownBackdrop(fonts);
    WritePicture(graphics, town + "townmain.bmp", backdrop);
    WriteMask(graphics, town + "townmask.bmp", kW, kH, TownMask());
    WritePicture(graphics, town + "shop_l.bmp", Lit(backdrop, kLitShop));
    WritePicture(graphics, town + "trener_l.bmp", Lit(backdrop, kLitSchool));
    WritePicture(graphics, town + "tavern_l.bmp", Lit(backdrop, kLitInn));

    // The roof tops in front of the birds; black is left out.
    Canvas24 overlay(kW, kH);
    for (int y = 68; y < 150; ++y)
        for (int x = 286; x < 346; ++x)
            overlay.Put(x, y, backdrop.At(x, y));
    artgen::WriteBmp24(graphics, town + "town_add.bmp", overlay);

    // The sign swinging, the gate from open (T00) to shut (T08), the stars, the weathervane.
    for (int f = 0; f < 10; ++f) {
        Canvas24 sign = Crop(backdrop, kSign.x, kSign.y, kSign.w, kSign.h);
        const double swing = 4 * std::sin(2 * kPi * f / 10);
        sign.Bevel(4 + int(swing), 4, kSign.w - 4 + int(swing), kSign.h - 4, {150, 40, 36}, 2);
        sign.Ellipse(kSign.w / 2.0 + swing, kSign.h / 2.0, 5, 5, {230, 190, 80});
        char name[64];
        std::snprintf(name, sizeof name, "sign/v%02d.bmp", f);
        WritePicture(graphics, town + name, sign);
    }
    for (int f = 0; f <= 8; ++f) {
        Canvas24 gate = Crop(backdrop, kGateBox.x, kGateBox.y, kGateBox.w, kGateBox.h);
        const int drop = (kGateBox.h - 8) * f / 8;
        for (int y = 8; y < 8 + drop; ++y)
            for (int x = 2; x < kGateBox.w - 2; ++x) {
                const bool bar = x % 10 < 3 || (y - 8 - drop) % 12 > 8;
                gate.Put(x, y, bar ? Rgb{70, 60, 52} : gate.At(x, y));
            }
        char name[64];
        std::snprintf(name, sizeof name, "door/t%02d.bmp", f);
        WritePicture(graphics, town + name, gate);
    }
    for (int f = 0; f < 9; ++f) {
        Canvas24 stars = Crop(backdrop, kStars.x, kStars.y, kStars.w, kStars.h);
        for (int k = 0; k < 5; ++k) {
            const double glow = std::sin(kPi * (f + k) / 9.0);
            const double x = 8 + k * 15, y = 10 + 10 * (k % 2);
            stars.Ellipse(x, y, 1 + 3 * glow, 1 + 3 * glow, Mix({200, 170, 80}, {255, 250, 200}, glow));
        }
        char name[64];
        std::snprintf(name, sizeof name, "stars/s%02d.bmp", f);
        WritePicture(graphics, town + name, stars);
    }
    for (int f = 0; f < 8; ++f) {
        Canvas24 vane = Crop(backdrop, kVane.x, kVane.y, kVane.w, kVane.h);
        const double a = 2 * kPi * f / 8;
        const double cx = kVane.w / 2.0;
        vane.Line(cx, 10, cx, kVane.h, 1.5, {60, 50, 40});
        vane.Line(cx - 11 * std::cos(a), 10, cx + 11 * std::cos(a), 10, 2.5, {200, 160, 72});
        vane.Polygon({cx + 11 * std::cos(a), 6.0, cx + 11 * std::cos(a), 14.0,
                      cx + 15 * std::cos(a), 10.0},
                     {200, 160, 72});
        char name[64];
        std::snprintf(name, sizeof name, "fluger/f%02d.bmp", f);
        WritePicture(graphics, town + name, vane);
    }

    const std::string birds = "townbirds/";
    for (int k = 0; k < 9; ++k)
        WriteA16(stage, birds + "birds" + std::to_string(k + 1) + "/sprites.16a", BirdFrames(k));
    WriteA16(stage, birds + "guards/sprites.16a", GuardFrames());
    for (int place = 1; place <= 4; ++place) {
        for (int set = 1; set <= 2; ++set)
            WriteA16(stage,
                     birds + "baba" + std::to_string(place) + "/a" + std::to_string(set) +
                         "/sprites.16a",
                     PersonFrames(16, 24, 48, set == 1 ? kCloth3 : kCloth1, false, 0, 2));
        WriteA16(stage, birds + "dervish" + std::to_string(place) + "/sprites.16a",
                 DervishFrames());
    }
    for (int place = 1; place <= 5; ++place)
        for (int set = 1; set <= 3; ++set)
            WriteA16(stage,
                     birds + "horse" + std::to_string(place) + "/a" + std::to_string(set) +
                         "/sprites.16a",
                     HorseFrames(set - 1));
    WriteA16(stage, birds + "tavern/sprites.16a", PersonFrames(12, 24, 48, kCloth2, false, kGoldSprite));
    WriteA16(stage, birds + "fighter/sprites.16a", PersonFrames(12, 24, 48, kCloth1, false, kSteel, 0.5));
    WriteA16(stage, birds + "mage/sprites.16a", PersonFrames(12, 24, 48, kCloth2, true, kGoldSprite, 0.5));
    WriteA16(stage, birds + "shopie/sprites.16a", PersonFrames(10, 24, 48, kCloth3, true));
}

} // namespace screenart
