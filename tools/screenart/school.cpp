// The training school (graphics\interface\training and movies\training): the hall, the teacher
// panel's area and buttons, the pillar's sixteen turning frames with the fighter's five rings
// and the mage's five symbols (their masks and pictures), the teacher's flash, and the two
// teachers' turn and idle films.
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

// Draws the school's pictures in code and writes them below stage. The hall is painted once and
// shared; the pillar, the flash and the teachers each start from a crop of it, so their pictures
// are opaque and carry the hall's own pixels around the figure. Pillar frames 0 and 15 get the
// fighter's rings or the mage's symbols on top, and the pictures and masks of those columns come
// from the same place tables, which keeps them aligned. The teacher panel alone has a backdrop of
// its own.
const std::string kTraining = "graphics/interface/training/";

// Screen places, as the school draws them.
constexpr int kPillarX = 168, kPillarY = 176, kPillarW = 128, kPillarH = 304;
// One column of a face: its picture folder, its value in the mask, and its rectangle with x1 and
// y1 exclusive. Drawing on the pillar subtracts kPillarX and kPillarY from these screen places, so
// the sword's x0 of 200 becomes 32.
struct ColumnPlace {
    const char* folder;
    int mask;
    int x0, y0, x1, y1; // on the screen
};
// The order is shared with kFighterBands and with the cases in Ring, so a change here must be made
// in both. These rectangles set the size of the cut pictures and may overlap: sword ends at row
// 228 while axe starts at 216.
const ColumnPlace kFighter[5] = {{"sword", 255, 200, 196, 280, 228},
                                 {"axe", 158, 200, 216, 280, 252},
                                 {"pike", 135, 200, 272, 280, 288},
                                 {"club", 210, 200, 248, 280, 276},
                                 {"bow", 55, 200, 288, 280, 308}};
// The rows each ring owns in the mask (the rectangles overlap).
const int kFighterBands[5][2] = {{196, 216}, {216, 248}, {272, 288}, {248, 272}, {288, 308}};
// These rectangles do not overlap, so no table of bands is needed. The five mask values are the
// fighter's, in another order.
const ColumnPlace kMage[5] = {{"fire", 135, 264, 232, 284, 260},
                              {"water", 55, 192, 240, 216, 260},
                              {"earth", 210, 228, 272, 256, 298},
                              {"air", 255, 224, 200, 252, 224},
                              {"astral", 158, 224, 236, 256, 262}};
// Indexed like kMage: fire, water, earth, air, astral.
const Rgb kElements[5] = {
    {220, 80, 40}, {60, 110, 220}, {120, 90, 50}, {200, 220, 240}, {170, 90, 210}};
// Left, top, right and bottom on the screen, the last two exclusive: this mask is 92 by 120
// pixels. It has to enclose the fighter's bands, as WriteColumns drops pixels outside it.
const int kFighterMaskRect[4] = {192, 192, 284, 312};
const int kMageMaskRect[4] = {188, 188, 288, 308};

Canvas24 DrawHall() {
    Canvas24 c = StoneBackdrop(640, 480, {70, 64, 60}, 501);
    // The floor, in boards, from row 330 down.
    for (int y = 330; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Runs from 0 at row 330 to just under 1 at row 479, darkening the boards towards the
            // viewer.
            const double t = (y - 330) / 150.0;
            Rgb wood = Mix({96, 66, 40}, {60, 40, 24}, t);
            // Integer division gives each 24-pixel board row its own shift of 37 pixels, so the
            // joints, 80 pixels apart, are staggered from row to row.
            if ((x + (y / 24) * 37) % 80 == 0 || y % 24 == 0)
                wood = Scale(wood, 0.7);
            c.Put(x, y, Scale(wood, 0.9 + 0.1 * Noise(x / 3, y / 3, 502)));
        }
    // Two tall windows and banners of the two schools.
    for (int wx : {60, 380}) {
        c.Rect(wx, 40, wx + 60, 170, {30, 34, 60});
        c.Ellipse(wx + 30, 40, 30, 24, {30, 34, 60});
        for (int y = 40; y < 170; y += 26)
            c.Rect(wx, y, wx + 60, y + 2, Scale(kBronze, 0.6));
        // Starts at row 20, above the window's rectangle, so that the upright bar runs up into the
        // arch.
        c.Rect(wx + 29, 20, wx + 31, 170, Scale(kBronze, 0.6));
    }
    c.Rect(150, 30, 190, 150, {110, 30, 30});
    c.Polygon({150, 150, 190, 150, 170, 170}, {110, 30, 30});
    c.Ellipse(170, 80, 12, 12, kGold);
    c.Rect(280, 30, 320, 150, {40, 50, 120});
    c.Polygon({280, 150, 320, 150, 300, 170}, {40, 50, 120});
    c.Polygon({300, 66, 312, 92, 288, 92}, kGold);
    return c;
}

const Canvas24& Hall() {
    // Painted on the first call and kept, so that each crop shows identical pixels. Callers get a
    // const reference and draw on copies made by Crop.
    static const Canvas24 hall = DrawHall();
    return hall;
}

// The pillar at position k (0 the fighter's face, 15 the mage's): a stone drum whose face turns.
Canvas24 Pillar(int k) {
    Canvas24 c = Crop(Hall(), kPillarX, kPillarY, kPillarW, kPillarH);
    // Drives both the stone's tint and the grooves. The drum is 96 pixels wide with grooves 16
    // pixels apart; each step of k adds 0.2 to the groove phase, moving them 3.2 pixels left. At k
    // = 15 the phase has grown by 3 whole spacings, so the grooves stand where they did at k = 0.
    const double turn = k / 15.0;
    for (int y = 0; y < kPillarH; ++y)
        for (int x = 16; x < kPillarW - 16; ++x) {
            const double u = (x - 16) / double(kPillarW - 32); // 0..1 across the drum
            const double light = 0.55 + 0.45 * std::sin(u * artgen::kPi);
            // Grooves that travel round the drum as it turns.
            const double groove = std::fmod(u * 6 + turn * 3, 1.0) < 0.08 ? 0.8 : 1.0;
            Rgb stone = Mix({120, 112, 104}, {96, 100, 124}, turn);
            c.Put(x, y, Scale(stone, light * groove * (0.92 + 0.08 * Noise(x, y, 503))));
        }
    // Capital and base.
    c.Bevel(8, 0, kPillarW - 8, 14, Scale(kBronze, 0.9), 3);
    c.Bevel(8, kPillarH - 16, kPillarW - 8, kPillarH, Scale(kBronze, 0.9), 3);
    return c;
}

// A ring of the fighter's face around the drum, in a look.
void Ring(Canvas24& c, int column, Look look) {
    const ColumnPlace& p = kFighter[column];
    // Takes the rows from the bands, not from the rectangle, so that neighbouring rings don't
    // paint over each other. The sword's band of 196 to 216 becomes rows 20 to 40 of the pillar.
    const int y0 = kFighterBands[column][0] - kPillarY, y1 = kFighterBands[column][1] - kPillarY;
    const bool lit = look == Look::Lit || look == Look::PressedLit;
    const bool chosen = look == Look::Pressed || look == Look::PressedLit;
    // Leaves the band's first and last row as bare stone, which gives a two-row gap between
    // adjoining rings.
    for (int y = y0 + 1; y < y1 - 1; ++y)
        for (int x = p.x0 - kPillarX; x < p.x1 - kPillarX; ++x) {
            const double u = (x - (p.x0 - kPillarX)) / double(p.x1 - p.x0);
            const double v = (y - y0) / double(y1 - y0);
            Rgb metal = chosen ? kGold : Scale(kBronze, 0.85);
            metal = Scale(metal, (0.6 + 0.5 * std::sin(u * artgen::kPi)) * (0.85 + 0.3 * (1 - v)));
            // Blended in after the shading, so the highlight also lifts the dark ends of the ring.
            if (lit)
                metal = Mix(metal, {255, 250, 220}, 0.35);
            c.Put(x, y, metal);
        }
    // A small mark of the weapon in the ring's middle.
    const double cx = (p.x0 + p.x1) / 2.0 - kPillarX, cy = (y0 + y1) / 2.0;
    const Rgb ink = chosen ? Rgb{80, 20, 10} : kInk;
    switch (column) {
    case 0:
        c.Line(cx - 14, cy, cx + 14, cy, 2, ink);
        c.Line(cx - 8, cy - 4, cx - 8, cy + 4, 2, ink);
        break;
    case 1:
        c.Line(cx - 12, cy, cx + 10, cy, 2, ink);
        c.Ellipse(cx + 10, cy, 4, 5, ink);
        break;
    case 2:
        c.Line(cx - 16, cy, cx + 16, cy, 1.5, ink);
        c.Polygon({cx + 16, cy - 3, cx + 22, cy, cx + 16, cy + 3}, ink);
        break;
    case 3:
        c.Line(cx - 12, cy, cx + 8, cy, 3, ink);
        c.Ellipse(cx + 10, cy, 5, 5, ink);
        break;
    default:
        c.Line(cx - 14, cy, cx + 14, cy, 1, ink);
        c.Line(cx - 6, cy - 6, cx - 6, cy + 6, 2, ink);
        break;
    }
}

// A symbol of the mage's face: a cut stone of its element's colour.
void Symbol(Canvas24& c, int column, Look look) {
    const ColumnPlace& p = kMage[column];
    const bool lit = look == Look::Lit || look == Look::PressedLit;
    const bool chosen = look == Look::Pressed || look == Look::PressedLit;
    const double cx = (p.x0 + p.x1) / 2.0 - kPillarX, cy = (p.y0 + p.y1) / 2.0 - kPillarY;
    // The radii are one pixel short of the rectangle's half size; fire, 20 by 28, gets 9 and 13.
    // WriteColumns repeats this ellipse for the mask, so both must change together.
    const double rx = (p.x1 - p.x0) / 2.0 - 1, ry = (p.y1 - p.y0) / 2.0 - 1;
    for (int y = p.y0 - kPillarY; y < p.y1 - kPillarY; ++y)
        for (int x = p.x0 - kPillarX; x < p.x1 - kPillarX; ++x) {
            const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            const double d = std::sqrt(u * u + v * v);
            // The corners outside the ellipse keep the pillar's stone.
            if (d > 1)
                continue;
            Rgb s = Scale(kElements[column], (1.15 - 0.5 * d) * (lit ? 1.25 : 0.75));
            // The outer fifth is the setting: gold shows a chosen symbol, bronze one that isn't.
            // Without being chosen, a lit symbol differs in the stone alone.
            if (d > 0.8)
                s = chosen ? Mix(kGold, {255, 255, 255}, lit ? 0.4 : 0.1) : Scale(kBronze, 0.8);
            c.Put(x, y, s);
        }
}

// Frames 1 to 14 stay bare. A chosenColumn of -1 matches no column, leaving the whole face in the
// normal look.
Canvas24 PillarWithFace(int k, int chosenColumn, Look look) {
    Canvas24 c = Pillar(k);
    if (k == 0)
        for (int i = 0; i < 5; ++i)
            Ring(c, i, i == chosenColumn ? look : Look::Normal);
    if (k == 15)
        for (int i = 0; i < 5; ++i)
            Symbol(c, i, i == chosenColumn ? look : Look::Normal);
    return c;
}

// A teacher: a figure 160 (mage) or 144 (fighter) wide, 280 high, turned by angle (0 facing
// the hall, pi facing away), one arm raised by lift (0..1).
Canvas24 Teacher(bool mage, double angle, double lift) {
    const int w = mage ? 160 : 144;
    // The crop reaches the hall's bottom edge, 200 + 280 = 480.
    Canvas24 c = Crop(Hall(), mage ? 0 : 320, 200, w, 280);
    const double cx = w / 2.0;
    // Narrows the figure to 0.35 of its width when side-on and never to nothing; at 0 and pi it
    // has full width, and the sign of the cosine tells front from back.
    const double squeeze = 0.35 + 0.65 * std::fabs(std::cos(angle));
    const bool back = std::cos(angle) < 0;
    const Rgb robe = mage ? Rgb{60, 50, 130} : Rgb{110, 100, 90};
    const Rgb trim = mage ? kGold : Rgb{160, 150, 140};
    // Body and head.
    c.Polygon({cx - 30 * squeeze, 270, cx + 30 * squeeze, 270, cx + 18 * squeeze, 120,
               cx - 18 * squeeze, 120},
              back ? Scale(robe, 0.7) : robe);
    c.Rect(int(cx - 30 * squeeze), 262, int(cx + 30 * squeeze), 270, trim);
    c.Ellipse(cx, 100, 16 * squeeze + 4, 20, back ? Rgb{70, 50, 40} : Rgb{214, 170, 130});
    if (mage)
        c.Polygon({cx - 20, 88, cx + 20, 88, cx, 40}, Scale(robe, 0.8));
    else
        c.Ellipse(cx, 86, 18 * squeeze + 4, 10, {150, 150, 160});
    // Arms: the raised one holds the staff or the sword.
    const double handX = cx + 34 * squeeze, handY = 200 - 80 * lift;
    c.Line(cx + 14 * squeeze, 140, handX, handY, 8, Scale(robe, 0.85));
    c.Line(cx - 14 * squeeze, 140, cx - 26 * squeeze, 210, 8, Scale(robe, 0.85));
    if (mage) {
        c.Line(handX, handY - 70, handX, handY + 70, 4, {110, 70, 30});
        c.Ellipse(handX, handY - 74, 7, 7, {120, 200, 255});
    } else {
        c.Line(handX, handY, handX + 10, handY - 80, 4, {200, 200, 210});
        c.Line(handX - 8, handY - 4, handX + 8, handY + 4, 4, kBronze);
    }
    return c;
}

Canvas24 Flash(int i) {
    Canvas24 c = Crop(Hall(), 200, 60, 64, 64);
    // Grows from 4 at i = 0 to 31.2 at i = 8. The distance below is the sum of both offsets, which
    // makes a diamond, and the largest one still stays a pixel inside the 64 by 64 picture.
    const double r = 4 + 3.4 * i;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double d = std::fabs(x - 31.5) + std::fabs(y - 31.5);
            if (d <= r)
                c.Put(x, y, Mix({255, 255, 255}, {120, 200, 255}, d / (r + 1)));
        }
    return c;
}

void WriteColumns(const std::string& stage, bool mage) {
    const std::string dir = kTraining + "column/" + (mage ? "mage/" : "fighter/");
    const int* mr = mage ? kMageMaskRect : kFighterMaskRect;
    const int mw = mr[2] - mr[0], mh = mr[3] - mr[1];
    std::vector<BYTE> mask(size_t(mw) * size_t(mh), 0);
    for (int i = 0; i < 5; ++i) {
        const ColumnPlace& p = (mage ? kMage : kFighter)[i];
        // Fighter columns fill their whole band, including the two rows Ring leaves bare, so the
        // mask has no gaps between rings.
        const int y0 = mage ? p.y0 : kFighterBands[i][0], y1 = mage ? p.y1 : kFighterBands[i][1];
        for (int y = y0; y < y1; ++y)
            for (int x = p.x0; x < p.x1; ++x) {
                const int u = x - mr[0], v = y - mr[1];
                if (u < 0 || v < 0 || u >= mw || v >= mh)
                    continue;
                if (mage) {
                    // The test from Symbol in screen coordinates, which limits the mask to the
                    // pixels the symbol covers.
                    const double a = (x + 0.5 - (p.x0 + p.x1) / 2.0) / ((p.x1 - p.x0) / 2.0 - 1);
                    const double b = (y + 0.5 - (p.y0 + p.y1) / 2.0) / ((p.y1 - p.y0) / 2.0 - 1);
                    if (a * a + b * b > 1)
                        continue;
                }
                // Pixels that no column claims keep the 0 the mask was filled with.
                mask[size_t(v) * size_t(mw) + size_t(u)] = BYTE(p.mask);
            }
        const int k = mage ? 15 : 0;
        const std::string folder = dir + p.folder + "/";
        // Cuts the full rectangle from a freshly drawn face. The sword's picture therefore also
        // holds the top twelve rows of the axe's band, in the normal look.
        auto cut = [&](Look look) {
            return Crop(PillarWithFace(k, i, look), p.x0 - kPillarX, p.y0 - kPillarY, p.x1 - p.x0,
                        p.y1 - p.y0);
        };
        // Pressed stands for chosen and Lit for highlighted. The normal look needs no picture
        // here, as pillar frames 0 and 15 show it.
        WritePicture(stage, folder + "on.bmp", cut(Look::Pressed));
        WritePicture(stage, folder + "shine.bmp", cut(Look::Lit));
        WritePicture(stage, folder + "shine_on.bmp", cut(Look::PressedLit));
    }
    WriteMask(stage, dir + "mask.bmp", mw, mh, mask);
}

} // namespace

void GenerateSchool(const std::string& stage, const Fonts& fonts) {
    WritePicture(stage, kTraining + "trnhall.bmp", Hall());
    // The teacher panel: its area (drawn 16 pixels right of the panel) and two buttons.
    struct Button {
        int x, y, w, h;
    };
    const Button buttons[2] = {{4, 71, 140, 46}, {4, 117, 140, 46}};
    std::vector<Control> controls;
    for (int i = 0; i < 2; ++i) {
        const Button& b = buttons[i];
        Region r = Region::Rounded(160, 238, b.x, b.y, b.x + b.w, b.y + b.h, 6);
        // The region and index are captured by value because the painter is run after this loop
        // iteration has ended.
        controls.push_back({r, b.x, b.y, b.w, b.h, [r, i](Canvas24& c, Look look) {
                                PaintPlate(c, r, {96, 80, 64}, look, 520 + i);
                            }});
    }
    Canvas24 backdrop = FramedPanel(160, 238, {52, 50, 64}, 519);
    // Lettered before Compose, so the title belongs to the backdrop under the buttons.
    fonts.caption.DrawCentred(backdrop, 80, 34, fonts.Line(234), kGoldText, kInk);
    const Canvas24 area = Compose(backdrop, controls);
    WritePicture(stage, kTraining + "buttonsarea.bmp", area);
    for (int i = 0; i < 2; ++i) {
        const std::string n = kTraining + "buttons/b" + std::to_string(i + 1);
        WritePicture(stage, n + "on.bmp", PictureOf(area, controls[size_t(i)], Look::PressedLit));
        WritePicture(stage, n + "off.bmp", PictureOf(area, controls[size_t(i)], Look::Normal));
    }
    // Shared by the loops below; each name is used before the next one overwrites it.
    char name[96];
    for (int k = 0; k < 16; ++k) {
        std::snprintf(name, sizeof name, "column/rt%04d.bmp", k);
        WritePicture(stage, kTraining + name, PillarWithFace(k, -1, Look::Normal));
    }
    WriteColumns(stage, false);
    WriteColumns(stage, true);
    for (int i = 0; i < 9; ++i) {
        std::snprintf(name, sizeof name, "diamond/on%04d.bmp", i);
        WritePicture(stage, kTraining + name, Flash(i));
    }
    // The teachers' films: a turn towards the pillar and back, and an idle gesture.
    for (bool mage : {true, false}) {
        const int turns = mage ? 23 : 19, idles = mage ? 11 : 9;
        const std::string dir = std::string("movies/training/") + (mage ? "mage/" : "fighter/");
        for (int i = 0; i < turns; ++i) {
            std::snprintf(name, sizeof name, "tr%04d.bmp", i);
            // Dividing by turns stops the last frame one step short of the full circle, so a
            // repeat doesn't show the front twice. Of the mage's 23 frames, 6 to 17 show his back.
            const double angle = 2 * artgen::kPi * i / turns;
            WritePicture(stage, dir + name, Teacher(mage, angle, 0));
        }
        // Counts from 1, since a lift of 0 is already turn frame 0; the last frame has the arm
        // fully raised.
        for (int i = 1; i <= idles; ++i) {
            std::snprintf(name, sizeof name, "m%04d.bmp", i);
            WritePicture(stage, dir + name, Teacher(mage, 0, double(i) / idles));
        }
    }
}

} // namespace screenart
