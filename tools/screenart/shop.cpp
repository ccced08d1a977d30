// The shop screen's art (graphics.res: graphics\interface; movies.res: movies\shopanim): the deal
// panel with its four plates (the pressed plates are the hero list's ShopButton pictures), the
// stock's panel and arrows, the table, the cell backgrounds and the price tags, the shopkeeper's
// frame and room with its four shelves, each shelf's eleven frames of light, and the
// shopkeeper standing, turning about, nodding and shaking his head.
#include <cmath>
#include <string>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

const std::string kInterface = "graphics/interface/";
const std::string kAnim = "graphics/interface/shopanim/";
const std::string kKeeper = "movies/shopanim/";

constexpr Rgb kWood = {96, 62, 34};
constexpr Rgb kDarkWood = {58, 38, 22};

// The shelves in the room (relative to the room's corner) and their sizes: shelf 0 right,
// 1 left, 2 top right, 3 top left.
struct ShelfPlace {
    int x, y, w, h;
};
constexpr ShelfPlace kShelves[4] = {
    {184, 100, 80, 112}, {28, 100, 80, 112}, {144, 12, 132, 88}, {32, 12, 112, 88}};
constexpr int kRoomW = 306, kRoomH = 290;
// The shopkeeper's picture and where he stands in the room.
constexpr int kKeeperW = 80, kKeeperH = 170;

Canvas24 Planks(int w, int h, Rgb base, int seed) {
    Canvas24 c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double grain = 0.82 + 0.18 * std::sin(x / 5.0 + 4 * Noise(seed, y / 3));
            const double seam = (y % 22 == 0) ? 0.6 : 1.0;
            c.Put(x, y, Scale(base, grain * seam * (0.9 + 0.1 * Noise(seed + 1, x / 2, y))));
        }
    return c;
}

void Paste(Canvas24& c, const Canvas24& part, int x0, int y0) {
    for (int y = 0; y < part.h; ++y)
        for (int x = 0; x < part.w; ++x)
            c.Put(x0 + x, y0 + y, part.At(x, y));
}

// A shelf full of wares: boards with things on them; lit, the wares glow gold.
Canvas24 Shelf(int shelf, double light) {
    const ShelfPlace& p = kShelves[shelf];
    Canvas24 c = Planks(p.w, p.h, Scale(kDarkWood, 0.9 + 0.4 * light), 700 + shelf);
    c.Bevel(0, 0, p.w, p.h, Scale(kWood, 1 + 0.3 * light), 3);
    const int boards = p.h > 100 ? 3 : 2;
    for (int b = 1; b <= boards; ++b) {
        const int y = p.h * b / (boards + 1);
        c.Rect(4, y, p.w - 4, y + 4, Scale(kWood, 1.1 + 0.3 * light));
        for (int k = 0; k < 4; ++k) {
            const double x = 12 + (p.w - 24) * k / 3.0;
            const Rgb ware = shelf == 0   ? Rgb{150, 150, 160}
                             : shelf == 1 ? Rgb{180, 180, 190}
                             : shelf == 2 ? Rgb{150, 90, 190}
                                          : Rgb{170, 60, 50};
            const Rgb lit = Mix(ware, {255, 220, 120}, 0.5 * light);
            if (shelf == 1)
                c.Line(x, y - 2, x + 4, y - 22, 2.5, lit); // blades
            else if (shelf == 3)
                c.Ellipse(x, y - 7, 5, 7, lit); // flasks
            else
                c.Ellipse(x, y - 8, 7, 8, lit);
        }
    }
    return c;
}

Canvas24 Room() {
    Canvas24 c = StoneBackdrop(kRoomW, kRoomH, {70, 58, 50}, 710);
    // The floor and the counter.
    Paste(c, Planks(kRoomW, 70, kWood, 711), 0, kRoomH - 70);
    c.Bevel(100, 160, 206, 200, kWood, 3);
    for (int s = 0; s < 4; ++s)
        Paste(c, Shelf(s, 0), kShelves[s].x, kShelves[s].y);
    return c;
}

// The shopkeeper: a round man in an apron. turn (0 to 1) turns him about, nod and shake move
// his head down or sideways (pixels).
Canvas24 Keeper(const Canvas24& room, double turn, double nod, double shake) {
    // Over the room's own pixels where he stands, so the picture needs no transparency.
    const int x0 = 108, y0 = 104;
    Canvas24 c = Crop(room, x0, y0, kKeeperW, kKeeperH);
    const double face = std::cos(turn * artgen::kPi);
    const double cx = 40, body = 110;
    c.Ellipse(cx, body, 26, 42, {90, 60, 110}); // coat
    c.Ellipse(cx + 6 * std::sin(turn * 2 * artgen::kPi), body + 6, 17 * std::abs(face) + 3, 34,
              {200, 190, 170});                               // apron
    c.Ellipse(cx + shake, 52 + nod, 15, 17, {226, 184, 150}); // head
    c.Ellipse(cx + shake, 40 + nod, 15, 7, {80, 50, 30});     // hair
    if (face > 0) {
        c.Ellipse(cx + shake - 5, 51 + nod, 2, 2, kInk);
        c.Ellipse(cx + shake + 5, 51 + nod, 2, 2, kInk);
        c.Line(cx + shake - 5, 60 + nod, cx + shake + 5, 60 + nod, 1.5, {140, 70, 60});
    }
    c.Rect(int(cx) - 16, 150, int(cx) - 6, kKeeperH, {50, 40, 40}); // legs
    c.Rect(int(cx) + 6, 150, int(cx) + 16, kKeeperH, {50, 40, 40});
    return c;
}

// An arrow plate of the stock: up or down, lit or not.
Canvas24 StockArrow(bool up, bool lit) {
    Canvas24 c(72, 32, {40, 30, 24});
    Region r = Region::Rounded(72, 32, 2, 2, 70, 30, 6);
    PaintPlate(c, r, {104, 84, 60}, lit ? Look::Lit : Look::Normal, up ? 720 : 721, 2);
    const Rgb gold = lit ? Rgb{255, 226, 130} : kGold;
    if (up)
        c.Polygon({36, 7, 50, 24, 22, 24}, gold);
    else
        c.Polygon({36, 25, 50, 8, 22, 8}, gold);
    return c;
}

Canvas24 Cell(Rgb face, int seed) {
    Canvas24 c(80, 80, face);
    c.Grain(seed, 6);
    c.Bevel(0, 0, 80, 80, Scale(face, 1.2), 2, true);
    return c;
}

// A price tag for d digits: own (what the shop pays) green, the shop's red.
Canvas24 Tag(int digits, bool own) {
    const int w = 12 + 7 * digits, h = 14;
    Canvas24 c(w, h, own ? Rgb{40, 90, 50} : Rgb{110, 40, 36});
    c.Bevel(0, 0, w, h, own ? Rgb{70, 140, 80} : Rgb{170, 70, 60}, 1);
    c.Ellipse(4, h / 2.0, 1.6, 1.6, kGold);
    return c;
}

} // namespace

void GenerateShop(const std::string& stage, const Fonts& fonts) {
    // The deal panel: plates at the buttons' places (the game letters them).
    {
        Canvas24 c = FramedPanel(176, 238, {56, 54, 66}, 730);
        const RECT plates[4] = {
            {30, 15, 150, 67}, {19, 67, 159, 113}, {19, 114, 159, 160}, {30, 160, 150, 212}};
        for (size_t b = 0; b < 4; ++b) {
            const RECT& p = plates[b];
            Region r = Region::Rounded(176, 238, int(p.left) + 2, int(p.top) + 2, int(p.right) - 2,
                                       int(p.bottom) - 2, 8);
            PaintPlate(c, r, {90, 74, 56}, Look::Normal, 731 + int(b), 3);
        }
        fonts.small.DrawCentred(c, 88, 226, fonts.Line(61), Scale(kGoldText, 0.7), kInk);
        WritePicture(stage, kInterface + "shopmenu.bmp", c);
    }
    // The stock: its panel with six cells, and the arrows.
    {
        Canvas24 c = FramedPanel(164, 303, kDarkWood, 740);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 2; ++i)
                Well(c, 1 + 80 * i, 31 + 80 * j, 81 + 80 * i, 111 + 80 * j, {30, 24, 20});
        WritePicture(stage, kInterface + "shopinv.bmp", c);
        WritePicture(stage, kInterface + "shoparrow1.bmp", StockArrow(true, true));
        WritePicture(stage, kInterface + "shoparrow3.bmp", StockArrow(true, false));
        WritePicture(stage, kInterface + "shoparrow2.bmp", StockArrow(false, true));
        WritePicture(stage, kInterface + "shoparrow4.bmp", StockArrow(false, false));
    }
    // The table: a counter top with five places.
    {
        Canvas24 c = Planks(480, 87, kWood, 750);
        c.Bevel(0, 0, 480, 87, Scale(kWood, 1.2), 3);
        for (int i = 0; i < 5; ++i)
            Well(c, 32 + 80 * i, 2, 112 + 80 * i, 82, Scale(kDarkWood, 0.8));
        WritePicture(stage, kInterface + "shoptable.bmp", c);
    }
    WritePicture(stage, kInterface + "backinvg.bmp", Cell({44, 44, 48}, 760));
    WritePicture(stage, kInterface + "backinvs.bmp", Cell({88, 74, 40}, 761));
    for (int d = 1; d <= 7; ++d) {
        WritePicture(stage, kInterface + "costm" + std::to_string(d) + ".bmp", Tag(d, true));
        WritePicture(stage, kInterface + "costs" + std::to_string(d) + ".bmp", Tag(d, false));
    }
    // The shopkeeper's panel: the frame, the room, the shelves' light.
    WritePicture(stage, kInterface + "shopframe.bmp", FramedPanel(316, 303, {40, 34, 30}, 770, 5));
    const Canvas24 room = Room();
    WritePicture(stage, kAnim + "shopmain.bmp", room);
    for (int s = 0; s < 4; ++s)
        for (int f = 1; f <= 11; ++f) {
            // Frames 1 to 9 open (the light grows), 10 and 11 close.
            const double light =
                f <= 9 ? std::min(1.0, f / 4.0) * (0.8 + 0.2 * std::sin(f)) : (f == 10 ? 0.5 : 0.2);
            char dir[8];
            std::snprintf(dir, sizeof dir, "%.2d/", 4 - s);
            WritePicture(stage, kAnim + dir + std::to_string(f) + ".bmp", Shelf(s, light));
        }
    // The shopkeeper.
    for (int f = 1; f <= 30; ++f)
        WritePicture(stage, kKeeper + "pose2-3/" + std::to_string(f) + ".bmp",
                     Keeper(room, f <= 28 ? (f - 1) / 27.0 : 0, 0, 0));
    for (int f = 2; f <= 12; ++f) {
        const double a = std::sin((f - 1) * artgen::kPi / 5.5);
        WritePicture(stage, kKeeper + "yes/" + std::to_string(f) + ".bmp",
                     Keeper(room, 0, 4 * std::abs(a), 0));
        WritePicture(stage, kKeeper + "no/" + std::to_string(f) + ".bmp",
                     Keeper(room, 0, 0, 5 * a));
    }
}

} // namespace screenart
