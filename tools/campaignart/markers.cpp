// The global map's small pictures: the hero's figure (hero.bmp), the ball of the trail the hero
// leaves (ballmap.bmp), the waving flag that marks the hero (flag\sprites.16a), the pennant over
// a site whose scroll is under the pointer (flag1\sprites.16a), the cross that marks where a walk
// leads (cross\sprites.16a), and the pieces of the mission scrolls (scroll01..03.bmp: top roll,
// middle strip, bottom roll) and of the home scroll (scrollp1.bmp top, scrollp3.bmp middle,
// scrollp2.bmp bottom). Black pixels of the balls and the scrolls are left out when the game
// draws them; the sprite sets carry their opacity.
#include <cmath>

#include "tools/artgen/canvas.h"
#include "tools/campaignart/campaignart.h"

namespace campaignart {

namespace {

using artgen::Canvas8;
using artgen::kPi;
using artgen::Mix;
using artgen::Noise;
using artgen::Scale;

// The marks' colours (opacity palette: each colour is drawn at the pixel's level).
enum : int {
    kPole = 1,
    kRed = 2,
    kRedDark = 3,
    kGoldMark = 4,
    kBlue = 5,
    kBlueDark = 6,
    kCrossRed = 7,
    kCrossDark = 8,
};

spritec::Palette MarkPalette() {
    spritec::Palette p{};
    p[kPole] = {96, 64, 36};
    p[kRed] = {200, 36, 30};
    p[kRedDark] = {120, 18, 16};
    p[kGoldMark] = {236, 196, 80};
    p[kBlue] = {60, 96, 210};
    p[kBlueDark] = {30, 48, 120};
    p[kCrossRed] = {220, 30, 24};
    p[kCrossDark] = {70, 10, 8};
    return p;
}

// A flag on a pole whose foot is at (footX, footY), its cloth waving with phase t (0..1).
Canvas8 FlagFrame(int w, int h, int footX, int footY, int poleHeight, int clothW, int clothH,
                  double t, int light, int dark) {
    Canvas8 c(w, h);
    c.Line(footX, footY, footX, footY - poleHeight, 1.6, kPole);
    c.Ellipse(footX, footY - poleHeight, 1.5, 1.5, kGoldMark);
    const int top = footY - poleHeight + 2;
    for (int x = 0; x < clothW; ++x) {
        const double wave =
            2.0 * std::sin(2 * kPi * (t - x / double(clothW) * 0.8)) * (x / double(clothW));
        const int y0 = top + int(std::lround(wave));
        const int height = clothH - x * clothH / (3 * clothW);
        for (int y = 0; y < height; ++y) {
            const bool shade = std::cos(2 * kPi * (t - x / double(clothW) * 0.8)) < -0.3;
            c.Put(footX + 1 + x, y0 + y, shade ? dark : light);
        }
    }
    return c;
}

// The cross where a walk leads, drawn in stroke by stroke over the frames.
Canvas8 CrossFrame(int frame, int frames) {
    Canvas8 c(20, 24);
    const double grow = std::min(1.0, (frame + 1) / double(frames - 2));
    const double cx = 10, cy = 12, r = 8 * grow;
    c.Line(cx - r + 1, cy - r + 1, cx + r + 1, cy + r + 1, 3.2, kCrossDark, 10);
    c.Line(cx + r + 1, cy - r + 1, cx - r + 1, cy + r + 1, 3.2, kCrossDark, 10);
    c.Line(cx - r, cy - r, cx + r, cy + r, 2.6, kCrossRed);
    c.Line(cx + r, cy - r, cx - r, cy + r, 2.6, kCrossRed);
    return c;
}

// A piece of a parchment scroll: a strip of paper, with a wooden roll across its top or its
// bottom for the end pieces. Outside the paper the piece is black (left out).
Canvas24 ScrollPiece(int w, int h, int piece, Rgb paper, int seed) {
    Canvas24 c(w, h, {0, 0, 0});
    const int margin = 6;
    for (int y = 0; y < h; ++y)
        for (int x = margin; x < w - margin; ++x) {
            const double edge = std::min(x - margin, w - margin - 1 - x) / 8.0;
            const double grain = 0.92 + 0.08 * Noise(seed, x / 3, y / 2);
            c.Put(x, y, Scale(paper, (0.8 + 0.2 * std::min(1.0, edge)) * grain));
        }
    if (piece == 1)
        return c;
    // The roll: a wooden rod and the paper wound round it.
    const int rollY = piece == 0 ? 8 : h - 9;
    for (int y = rollY - 7; y <= rollY + 7; ++y)
        for (int x = 0; x < w; ++x) {
            if (y < 0 || y >= h)
                continue;
            const double d = (y - rollY) / 7.5;
            const bool rod = x < margin || x >= w - margin;
            const double light = 0.55 + 0.45 * std::cos(d * kPi / 2);
            if (rod) {
                if (std::abs(y - rollY) <= 4)
                    c.Put(x, y, Scale({120, 78, 40}, light));
            } else {
                c.Put(x, y, Scale(Mix(paper, {150, 120, 80}, 0.25), light));
            }
        }
    for (const int x : {1, w - 2})
        c.Ellipse(x, rollY, 2.5, 5, Scale({150, 100, 50}, 0.9));
    return c;
}

} // namespace

void WriteMapMarks(const std::string& graphics) {
    const spritec::Palette palette = MarkPalette();
    const std::string dir = "global.map/";

    // The hero (10 x 20): a small figure in a blue cloak.
    Canvas24 hero(10, 20, {0, 0, 0});
    hero.Ellipse(5, 4, 2.5, 2.8, {226, 186, 150});
    hero.Polygon({1, 19, 9, 19, 7, 7, 3, 7}, {50, 80, 170});
    hero.Line(5, 8, 5, 18, 1, {30, 50, 110});
    artgen::WriteBmp24(graphics, dir + "hero.bmp", hero);

    // The trail ball (7 x 7): a red drop with a light.
    Canvas24 ball(7, 7, {0, 0, 0});
    ball.Ellipse(3, 3, 3.2, 3.2, {150, 24, 20});
    ball.Ellipse(3, 3, 2.2, 2.2, {210, 50, 40});
    ball.Put(2, 2, {255, 170, 150});
    artgen::WriteBmp24(graphics, dir + "ballmap.bmp", ball);

    // The hero's flag: 8 frames, 24 x 28, the pole's foot at (10, 24).
    std::vector<spritec::Frame> flag;
    for (int i = 0; i < 8; ++i)
        flag.push_back(FlagFrame(24, 28, 10, 24, 22, 12, 8, i / 8.0, kRed, kRedDark).ToFrame());
    artgen::WriteSet(graphics, dir + "flag/sprites.16a", spritec::SetKind::A16, flag, &palette);

    // The pennant over a site: 6 frames, 16 x 34, the pole's foot at (4, 32).
    std::vector<spritec::Frame> pennant;
    for (int i = 0; i < 6; ++i)
        pennant.push_back(FlagFrame(16, 34, 4, 32, 28, 10, 7, i / 6.0, kBlue, kBlueDark).ToFrame());
    artgen::WriteSet(graphics, dir + "flag1/sprites.16a", spritec::SetKind::A16, pennant, &palette);

    // The cross: 8 frames, 20 x 24, centred on (10, 12).
    std::vector<spritec::Frame> cross;
    for (int i = 0; i < 8; ++i)
        cross.push_back(CrossFrame(i, 8).ToFrame());
    artgen::WriteSet(graphics, dir + "cross/sprites.16a", spritec::SetKind::A16, cross, &palette);

    // The scrolls: mission scrolls 150 wide; the home scroll of a greener paper.
    const Rgb paper = {222, 204, 160}, home = {206, 214, 170};
    artgen::WriteBmp24(graphics, dir + "scroll01.bmp", ScrollPiece(150, 36, 0, paper, 601));
    artgen::WriteBmp24(graphics, dir + "scroll02.bmp", ScrollPiece(150, 20, 1, paper, 602));
    artgen::WriteBmp24(graphics, dir + "scroll03.bmp", ScrollPiece(150, 16, 2, paper, 603));
    artgen::WriteBmp24(graphics, dir + "scrollp1.bmp", ScrollPiece(150, 36, 0, home, 604));
    artgen::WriteBmp24(graphics, dir + "scrollp3.bmp", ScrollPiece(150, 20, 1, home, 605));
    artgen::WriteBmp24(graphics, dir + "scrollp2.bmp", ScrollPiece(150, 16, 2, home, 606));
}

} // namespace campaignart
