// cursorgen: the 28 cursor pictures of the sample data, drawn from simple shapes.
//   cursorgen <graphics stage folder>
// Writes every file of the cursor table (foundation/graphics/cursor.h) below the folder, e.g.
// cursors/default/sprites.16a and cursors/smove.256. Shapes are sampled 4 x 4 times a pixel:
// .16a frames keep the coverage as opacity, .256 frames draw the pixels covered at least half.
// Every picture puts its hot spot on the point that acts (an arrow's tip, a centre).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/graphics/cursor.h"
#include "tools/spritec/spritewriter.h"

namespace {

using namespace spritec;

// The number of half-turns in a circle's radian measure is needed as a double here, since the
// shapes' angles are written as fractions of it: kPi / 4 is one step of a scroll arrow, 2 * kPi a
// full turn.
constexpr double kPi = 3.14159265358979323846;

// Colours of the cursors' palette.
enum Colour : BYTE {
    // Numbering starts at 1 because these values are palette indices and entry 0 is kept apart
    // from the drawing colours. The order has to match the rows in MakePalette: Gold is 3, so it
    // takes the fourth entry there, {232, 190, 80}.
    Black = 1,
    White,
    Gold,
    DarkGold,
    Red,
    DarkRed,
    Green,
    DarkGreen,
    Blue,
    LightBlue,
    Grey,
    DarkGrey,
    Brown,
    Tan,
    Purple,
    Violet,
    Sand,
    Ivory,
};

// Fills the palette by position, so a colour added to the enum needs its entry at the same place
// in the list. There are 19 entries for the 18 named colours, the extra one being index 0. Entries
// past the list stay zero from the value initialisation.
Palette MakePalette() {
    Palette p{};
    const Rgb colours[] = {
        {0, 0, 0},       {12, 10, 8},     {250, 248, 236}, {232, 190, 80},  {140, 100, 30},
        {220, 40, 30},   {110, 16, 12},   {90, 210, 80},   {30, 100, 30},   {60, 110, 230},
        {150, 200, 255}, {170, 170, 165}, {80, 80, 78},    {120, 74, 36},   {200, 160, 110},
        {170, 80, 220},  {230, 180, 255}, {226, 196, 120}, {244, 236, 214},
    };
    for (size_t i = 0; i < std::size(colours); ++i)
        p[i] = colours[i];
    return p;
}

// A point in pixel units with y growing downwards. Pixel (x, y) covers the square from x to x + 1
// and y to y + 1, so its centre is at x + 0.5, y + 0.5; that is why many pictures are centred on
// values such as 15.5.
struct Pt {
    double x, y;
};
using Polygon = std::vector<Pt>;
// Polygons combined even-odd (a ring is an outer and an inner circle).
using Shape = std::vector<Polygon>;

// Two ways of combining meet here. Polygons inside one Shape cancel where they overlap, while the
// shapes of a layer simply add up. Strokes that overlap must therefore be separate shapes, or
// holes would open at their crossings.
struct Layer {
    std::vector<Shape> shapes; // union
    BYTE colour;
};

// Counts how many edges a ray from the point towards larger x crosses; an odd count means inside.
// The polygon closes itself, because j starts at the last point and then trails i by one. An empty
// polygon gives false, since the loop never runs.
bool Inside(const Polygon& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt& a = poly[i];
        const Pt& b = poly[j];
        // The strict comparison on one side puts a vertex lying exactly at height y with just one
        // of the two halves, so a ray through a corner isn't counted twice by a passing edge. It
        // also skips horizontal edges, which keeps b.y - a.y from being zero in the division.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// Flips once for each polygon that holds the point. In a ring, a point in the hole lies in both
// circles, flips twice and ends up outside.
bool Inside(const Shape& shape, double x, double y) {
    bool in = false;
    for (const Polygon& p : shape)
        if (Inside(p, x, y))
            in = !in;
    return in;
}

// A picture under construction: layers drawn in order, the last on top.
class Canvas {
public:
    // Wraps the single shape in a list of one, so Render treats both kinds of layer alike. The
    // order of the Add calls is the stacking order, which makes it part of each picture.
    void Add(BYTE colour, Shape shape) { m_layers.push_back({{std::move(shape)}, colour}); }
    void Add(BYTE colour, std::vector<Shape> shapes) {
        m_layers.push_back({std::move(shapes), colour});
    }

    // solidOnly: pixels covered at least half are solid, the others clear (.256).
    Frame Render(int width, int height, bool solidOnly) const {
        // Pixels that no sample reaches are never set, so they keep whatever a new Frame holds.
        // Parts of shapes beyond width and height are cut off, as samples are taken only inside
        // the frame.
        Frame f(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Votes for this pixel, indexed by palette colour; covered is their sum and runs
                // from 0 to 16.
                int count[256] = {};
                int covered = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        // The samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625
                        // and 0.875 of the pixel, so shapes with edges on whole pixels are not
                        // sampled right on the edge.
                        const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                        // Searches from the top layer down and stops at the first hit, so a sample
                        // votes once, for the colour that is visible there. Without the break,
                        // hidden layers would vote too and covered could pass 16.
                        for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
                            const bool hit =
                                std::any_of(it->shapes.begin(), it->shapes.end(),
                                            [&](const Shape& s) { return Inside(s, px, py); });
                            if (hit) {
                                ++count[it->colour];
                                ++covered;
                                break;
                            }
                        }
                    }
                }
                // Eight of the 16 samples is the half that a solid picture asks for; an opacity
                // picture keeps a pixel from one sample upwards.
                if (covered == 0 || (solidOnly && covered < 8))
                    continue;
                // A pixel has one colour, so the one with the most votes takes it and the opacity
                // comes from all votes together. With 6 samples Black, 5 Gold and 5 empty, the
                // pixel is Black at opacity 11. On a tie max_element returns the first, so the
                // lower palette index wins.
                const BYTE colour = BYTE(std::max_element(count, count + 256) - count);
                f.Set(x, y, colour, solidOnly ? Solid : BYTE(covered));
            }
        }
        return f;
    }

private:
    std::vector<Layer> m_layers;
};

Shape Poly(Polygon p) {
    return Shape{std::move(p)};
}

// The points lie on the circle, so the straight edges between them run slightly inside it. At 48
// steps and radius 31, the largest used here, the gap is about 0.07 pixels, well below the sample
// spacing of 0.25.
Polygon CirclePoly(double cx, double cy, double r, int steps = 48) {
    Polygon p;
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * kPi * i / steps;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

Shape Circle(double cx, double cy, double r) {
    return Poly(CirclePoly(cx, cy, r));
}

// Relies on the even-odd rule of Shape: the second circle cuts the hole out of the first, and
// lower layers show through it.
Shape Ring(double cx, double cy, double outer, double inner) {
    return Shape{CirclePoly(cx, cy, outer), CirclePoly(cx, cy, inner)};
}

// Builds a rectangle around the segment by stepping half the width to each side along its normal.
// Line(8, 3, 8, 26, 3) gives nx = -1.5 and ny = 0, so it spans x from 6.5 to 9.5. The ends are
// flat and stop at the end points.
Shape Line(double x1, double y1, double x2, double y2, double width) {
    const double dx = x2 - x1, dy = y2 - y1;
    // The lower bound avoids a division by zero when both ends coincide; the normal is then zero
    // and the rectangle has no area, so nothing is drawn.
    const double len = std::max(1e-6, std::hypot(dx, dy));
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    return Poly({{x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}});
}

Shape Rect(double x1, double y1, double x2, double y2) {
    return Poly({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
}

// The edges of a polygon as lines of the width, with round joints.
std::vector<Shape> Outline(const Polygon& p, double width) {
    std::vector<Shape> shapes;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& a = p[i];
        // The modulo joins the last point back to the first, so p must not repeat its first point
        // at the end.
        const Pt& b = p[(i + 1) % p.size()];
        shapes.push_back(Line(a.x, a.y, b.x, b.y, width));
        // The flat line ends leave a notch on the outer side of a corner, which this disc fills.
        // Each point starts one edge, so each corner gets one disc.
        shapes.push_back(Circle(a.x, a.y, width / 2));
    }
    return shapes;
}

// A filled polygon with a dark rim.
void Outlined(Canvas& c, const Polygon& p, BYTE fill, BYTE rim = Black, double width = 1.4) {
    // The stroke is centred on the edge, and the fill added next hides its inner half. Doubling
    // the width therefore leaves a visible rim of the asked size outside the polygon: 1.4 becomes
    // a stroke of 2.8 with 1.4 showing. Pictures need that much room around the polygon.
    c.Add(rim, Outline(p, width * 2));
    c.Add(fill, Poly(p));
}

Polygon Moved(Polygon p, double dx, double dy) {
    for (Pt& q : p) {
        q.x += dx;
        q.y += dy;
    }
    return p;
}

// With y pointing down, a positive angle turns clockwise on the screen: (0, -1), which is up,
// turned by kPi / 2 about the origin becomes (1, 0), which is right.
Polygon Rotated(Polygon p, double cx, double cy, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (Pt& q : p) {
        // Both offsets are taken before q is overwritten, as each new coordinate needs both old
        // ones.
        const double x = q.x - cx, y = q.y - cy;
        q = {cx + x * c - y * s, cy + x * s + y * c};
    }
    return p;
}

// Scales about the origin, so a point at (0, 0) stays put. The pointer arrow depends on this:
// scale it first and move it afterwards, or its tip drifts with the factor.
Polygon Scaled(Polygon p, double factor) {
    for (Pt& q : p)
        q = {q.x * factor, q.y * factor};
    return p;
}

// The pointer arrow with its tip at (0, 0), 20 pixels long.
Polygon PointerArrow() {
    return {{0, 0}, {0, 19}, {4.5, 14.5}, {8, 22}, {11, 20.5}, {7.5, 13.5}, {13.5, 13.5}};
}

// A scroll arrow pointing along angle (0 = up, clockwise) with its tip at (tx, ty).
Polygon ScrollArrow(double tx, double ty, double angle) {
    // The tip is at the origin, so the turn leaves it in place and the move then sets it on (tx,
    // ty), whatever the angle.
    const Polygon up = {{0, 0}, {9, 10}, {3.5, 10}, {3.5, 19}, {-3.5, 19}, {-3.5, 10}, {-9, 10}};
    return Moved(Rotated(up, 0, 0, angle), tx, ty);
}

using Frames = std::vector<Frame>;

// --- The pictures

Frames Default() {
    Canvas c;
    // The offset decides where the tip lies, so it has to agree with the hot spot in the cursor
    // table. It also leaves room for the rim above and to the left. The gold streak below must use
    // the same offset.
    Outlined(c, Moved(PointerArrow(), 5, 5), Ivory);
    c.Add(Gold, Poly(Moved({{1.5, 4}, {1.5, 13}, {4, 10.5}}, 5, 5)));
    return {c.Render(32, 32, false)};
}

Frames SmallDefault() {
    Canvas c;
    // At 0.55 the arrow is 12.1 pixels high; with the offset of 2 and a rim of 1 it ends near
    // 15.1, just inside the 16-pixel frame.
    Outlined(c, Moved(Scaled(PointerArrow(), 0.55), 2, 2), Ivory, Black, 1.0);
    return {c.Render(16, 16, false)};
}

// Four chevrons closing in on the centre.
Frames Move() {
    Frames frames;
    for (int i = 0; i < 8; ++i) {
        Canvas c;
        // Distance of the chevrons from the centre: 13 in frame 0, 10.5 in frame 4, and back to
        // about 12 in frame 7, so the repeat to frame 0 has no jump.
        const double d = 13 - 2.5 * std::sin(kPi * i / 8);
        c.Add(DarkGreen, Ring(15.5, 15.5, 4, 2.2));
        for (int k = 0; k < 4; ++k) {
            const Polygon chevron = {{-4.5, -d - 4},  {0, -d + 0.5}, {4.5, -d - 4},
                                     {4.5, -d - 1.5}, {0, -d + 3},   {-4.5, -d - 1.5}};
            Outlined(c, Moved(Rotated(chevron, 0, 0, k * kPi / 2), 15.5, 15.5), Green, Black, 0.8);
        }
        frames.push_back(c.Render(31, 31, false));
    }
    return frames;
}

// Dots circling the centre.
Frames Swarm() {
    Frames frames;
    for (int i = 0; i < 8; ++i) {
        Canvas c;
        c.Add(DarkGreen, Ring(21.5, 21.5, 16, 14.5));
        for (int k = 0; k < 6; ++k) {
            // The six dots stand 60 degrees apart and move 7.5 degrees a frame. After 8 frames
            // each has reached the place of the next, so the loop closes without a visible step.
            const double a = 2 * kPi * k / 6 + kPi * i / 24;
            const double x = 21.5 + 15.2 * std::cos(a), y = 21.5 + 15.2 * std::sin(a);
            c.Add(Black, Circle(x, y, 3.6));
            c.Add(Green, Circle(x, y, 2.6));
        }
        c.Add(Black, Circle(21.5, 21.5, 2.5));
        c.Add(Green, Circle(21.5, 21.5, 1.6));
        frames.push_back(c.Render(43, 43, false));
    }
    return frames;
}

// A sword, point at the top left; a glint runs along the blade.
Frames Attack() {
    Frames frames;
    const Polygon blade = {{3, 3}, {7, 4.5}, {21, 18.5}, {18.5, 21}, {4.5, 7}};
    for (int i = 0; i < 6; ++i) {
        Canvas c;
        Outlined(c, blade, White, Black, 1.0);
        // The glint slides down the blade's diagonal, from 4 to 19. It is added before the
        // crossguard, so in the last frame the guard covers it.
        const double t = 4 + i * 3;
        c.Add(LightBlue, Line(t, t, t + 2.5, t + 2.5, 1.6));
        c.Add(Black, Line(16, 25, 25, 16, 4.2));
        c.Add(DarkGold, Line(16.5, 24.5, 24.5, 16.5, 2.6));
        c.Add(Black, Line(21, 21, 27.5, 27.5, 3.6));
        c.Add(Brown, Line(21, 21, 27.5, 27.5, 2.2));
        c.Add(Gold, Circle(28, 28, 2));
        frames.push_back(c.Render(32, 32, false));
    }
    return frames;
}

// A shield whose rim pulses.
Frames Defend() {
    Frames frames;
    const Polygon shield = {{3, 2},   {15, 0},  {27, 2}, {27, 12},
                            {24, 20}, {15, 27}, {6, 20}, {3, 12}};
    for (int i = 0; i < 6; ++i) {
        Canvas c;
        const BYTE rim = i < 3 ? Gold : DarkGold;
        // Outlined has a single rim colour, so the two-coloured rim is stacked by hand. Once the
        // blue fill hides the inner halves, 1.2 pixels of the pulsing colour and 0.9 of black
        // remain outside the shield.
        c.Add(Black, Outline(Moved(shield, 0.5, 0.5), 4.2));
        c.Add(rim, Outline(Moved(shield, 0.5, 0.5), 2.4));
        c.Add(Blue, Poly(Moved(shield, 0.5, 0.5)));
        c.Add(White, Line(15.5, 5, 15.5, 22, 2));
        c.Add(White, Line(8, 11, 23, 11, 2));
        frames.push_back(c.Render(31, 31, false));
    }
    return frames;
}

// A hand pointing up and left with a sparkle at the fingertip.
Frames Select() {
    Frames frames;
    const Polygon hand = {{3, 4},   {6, 2.5}, {15, 11}, {19, 10}, {23, 13},
                          {24, 20}, {19, 26}, {12, 25}, {9, 19},  {12, 14}};
    for (int i = 0; i < 4; ++i) {
        Canvas c;
        Outlined(c, hand, Tan, Black, 1.1);
        c.Add(Brown, Line(14, 15, 19, 20, 1));
        c.Add(Brown, Line(16, 13, 21, 18, 1));
        // Alternates between 1 and 2, giving sparkle arms of 2 and 3 pixels around the fingertip
        // at (3, 4). The longer arm just reaches the left edge of the frame.
        const double r = 1 + (i % 2);
        c.Add(White, Line(3 - r - 1, 4, 3 + r + 1, 4, 1));
        c.Add(White, Line(3, 4 - r - 1, 3, 4 + r + 1, 1));
        frames.push_back(c.Render(28, 28, false));
    }
    return frames;
}

// A waving flag on a pole whose foot is the hot spot.
Frames Patrol() {
    Frames frames;
    for (int i = 0; i < 8; ++i) {
        Canvas c;
        c.Add(Black, Line(8, 3, 8, 26, 3));
        c.Add(Tan, Line(8, 3.5, 8, 25.5, 1.5));
        Polygon flag;
        for (int k = 0; k <= 8; ++k) {
            const double x = 9 + 2.2 * k;
            // One whole wave spans the cloth, and each frame shifts it by an eighth, so 8 frames
            // carry it on by one wave and loop smoothly.
            flag.push_back({x, 4 + 1.5 * std::sin(2 * kPi * (k / 8.0 - i / 8.0))});
        }
        // The lower edge runs back from right to left so that the points go round the cloth in one
        // circuit; in the same direction as the upper edge, the outline would cross itself.
        // Sharing the phase keeps the cloth 9 pixels high throughout.
        for (int k = 8; k >= 0; --k) {
            const double x = 9 + 2.2 * k;
            flag.push_back({x, 13 + 1.5 * std::sin(2 * kPi * (k / 8.0 - i / 8.0))});
        }
        Outlined(c, flag, Red, Black, 0.8);
        c.Add(Gold, Circle(8, 2.5, 1.6));
        frames.push_back(c.Render(30, 28, false));
    }
    return frames;
}

// A turning star.
Frames Cast() {
    Frames frames;
    for (int i = 0; i < 8; ++i) {
        Canvas c;
        Polygon star;
        for (int k = 0; k < 10; ++k) {
            // Points are 36 degrees apart, alternating between spikes and notches, and - kPi / 2
            // starts with a spike at the top. Each frame turns the star 9 degrees, so 8 frames
            // make 72, the distance between two spikes, and the loop is seamless.
            const double a = kPi * k / 5 + kPi * i / 20 - kPi / 2;
            const double r = k % 2 ? 5 : 13;
            star.push_back({15.5 + r * std::cos(a), 15.5 + r * std::sin(a)});
        }
        c.Add(Violet, Ring(15.5, 15.5, 15, 13.8));
        Outlined(c, star, Purple, Black, 0.9);
        c.Add(White, Circle(15.5, 15.5, 2.2));
        frames.push_back(c.Render(31, 31, false));
    }
    return frames;
}

// A hand that opens and closes around the hot spot.
Frames Pickup() {
    Frames frames;
    for (int i = 0; i < 6; ++i) {
        Canvas c;
        // Runs 1, 2, about 2.7, 3, 2.7, 2 over the six frames. It both lengthens the fingers and
        // spreads them.
        const double open = 1 + 2 * std::sin(kPi * i / 6);
        c.Add(Black, Circle(12.5, 19, 7));
        c.Add(Tan, Circle(12.5, 19, 6));
        for (int k = 0; k < 4; ++k) {
            const double x = 6.5 + 4 * k;
            // The factor (1.5 - k) is positive for the two left fingers and negative for the two
            // right ones, so the tips lean away from the middle. At open = 3 the first tip moves
            // from x = 6.5 to 4.25 and the last from 18.5 to 20.75.
            c.Add(Black, Line(x, 17, x - (1.5 - k) * open * 0.5, 6 - open, 3.6));
            c.Add(Tan, Line(x, 17, x - (1.5 - k) * open * 0.5, 6 - open, 2.2));
        }
        c.Add(Black, Line(20, 21, 24, 14 + open, 3.6));
        c.Add(Tan, Line(20, 21, 24, 14 + open, 2.2));
        c.Add(Gold, Circle(12.5, 13.5, 1.2));
        frames.push_back(c.Render(27, 27, false));
    }
    return frames;
}

Frames Arrow(int direction, LONG hotX, LONG hotY) {
    Canvas c;
    // Direction counts eighths of a turn clockwise from up, so 2 points right. The added 0.5 puts
    // the tip at the centre of the hot pixel. The body trails 19 pixels behind the tip, so the hot
    // spot has to lie near the side the arrow points to.
    Outlined(c, ScrollArrow(hotX + 0.5, hotY + 0.5, direction * kPi / 4), Gold, Black, 1.2);
    return {c.Render(32, 32, false)};
}

// The sign of a forbidden drop: a red ring crossed out.
Frames CantPut() {
    Canvas c;
    c.Add(Black, Ring(38.5, 36.5, 31, 23));
    // One pixel narrower on both sides than the black ring beneath, which leaves a black border
    // inside and out. The bar comes after both rings so that it crosses over them.
    c.Add(Red, Ring(38.5, 36.5, 30, 24));
    c.Add(Black, Line(17, 15, 60, 58, 8));
    c.Add(Red, Line(17.5, 15.5, 59.5, 57.5, 6));
    return {c.Render(77, 73, false)};
}

// A tower with its door over the hot spot.
Frames Town() {
    Canvas c;
    const Polygon tower = {{7, 6},  {11, 6}, {11, 9}, {14, 9}, {14, 6},  {19, 6},
                           {19, 9}, {22, 9}, {22, 6}, {26, 6}, {26, 28}, {7, 28}};
    Outlined(c, tower, Grey, Black, 1.0);
    c.Add(DarkGrey, Rect(10, 13, 23, 14));
    c.Add(Brown, Poly({{14, 28}, {14, 17}, {16.5, 14.5}, {19, 17}, {19, 28}}));
    c.Add(Gold, Circle(16.5, 16.5, 1.2));
    return {c.Render(33, 33, false)};
}

// A die turning over.
Frames Dice() {
    Frames frames;
    for (int i = 0; i < 8; ++i) {
        Canvas c;
        // Turns 11.25 degrees a frame, so a ninth frame would reach 90 degrees, where the square
        // looks as it did at the start. Its corners reach 14.1 pixels from the centre, 15.3 with
        // the rim, which fits the 33-pixel frame at any angle.
        const double a = kPi / 2 * i / 8;
        const Polygon square = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
        Outlined(c, Moved(Rotated(square, 0, 0, a), 16.5, 16.5), Ivory, Black, 1.2);
        // Shows 1 to 6 and then 1 and 2 again over the 8 frames.
        const int face = 1 + i % 6;
        // Row n - 1 holds the pips of face n. Shorter rows are padded with (0, 0), so the loop
        // must stop at face, or extra pips would appear in the centre.
        const Pt pips[6][6] = {{{0, 0}},
                               {{-5, -5}, {5, 5}},
                               {{-5, -5}, {0, 0}, {5, 5}},
                               {{-5, -5}, {5, -5}, {-5, 5}, {5, 5}},
                               {{-5, -5}, {5, -5}, {0, 0}, {-5, 5}, {5, 5}},
                               {{-5, -5}, {5, -5}, {-5, 0}, {5, 0}, {-5, 5}, {5, 5}}};
        for (int k = 0; k < face; ++k) {
            // A polygon of one point, used just to turn the pip's centre along with the square.
            const Polygon pip = Rotated({pips[face - 1][k]}, 0, 0, a);
            c.Add(DarkRed, Circle(16.5 + pip[0].x, 16.5 + pip[0].y, 2));
        }
        frames.push_back(c.Render(33, 33, false));
    }
    return frames;
}

// An hourglass whose sand runs down.
Frames Wait() {
    Frames frames;
    const Polygon glass = {{8, 4},   {25, 4}, {25, 6}, {18, 16.5}, {25, 27},
                           {25, 29}, {8, 29}, {8, 27}, {15, 16.5}, {8, 6}};
    for (int i = 0; i < 8; ++i) {
        Canvas c;
        Outlined(c, glass, LightBlue, Black, 1.0);
        // Divided by 7, not 8, so that the last frame reaches exactly 1 and shows the upper heap
        // run out.
        const double t = i / 7.0;
        // The top heap shrinks towards the neck, the bottom one grows.
        const double top = 7 + 8.5 * t;
        c.Add(Sand,
              Poly({{9.5 + (top - 6) * 0.68, top}, {23.5 - (top - 6) * 0.68, top}, {16.5, 16}}));
        const double bottom = 27.5 - 9 * t;
        c.Add(Sand, Poly({{9, 28},
                          {24, 28},
                          {24, 27},
                          {16.5 + (27.5 - bottom), bottom},
                          {16.5 - (27.5 - bottom), bottom},
                          {9, 27}}));
        // The falling stream is left out of the last frame, when the upper heap is down to a
        // sliver.
        if (i < 7)
            c.Add(Sand, Line(16.5, 16, 16.5, 27, 1));
        c.Add(Brown, Rect(6, 2, 27, 4.5));
        c.Add(Brown, Rect(6, 28.5, 27, 31));
        frames.push_back(c.Render(33, 33, false));
    }
    return frames;
}

// A backpack with a glinting buckle.
Frames Backpack() {
    Frames frames;
    const Polygon bag = {{8, 10}, {12, 6}, {21, 6}, {25, 10}, {26, 28}, {7, 28}};
    for (int i = 0; i < 4; ++i) {
        Canvas c;
        // The handle goes in before the bag, which then hides the lower part of the ring.
        c.Add(Black, Ring(16.5, 7, 5, 2.8));
        c.Add(Brown, Ring(16.5, 7, 4.2, 3.4));
        Outlined(c, bag, Brown, Black, 1.0);
        Outlined(c, {{8, 12}, {25, 12}, {24, 19}, {9, 19}}, Tan, Black, 0.7);
        // The buckle flashes white in one frame of the four.
        c.Add(i == 1 ? White : Gold, Rect(15, 17, 18, 21));
        frames.push_back(c.Render(33, 33, false));
    }
    return frames;
}

// The small order cursors (.256, hot spot 0, 0): a small arrow and the order's sign.
Frames SmallSign(const std::function<void(Canvas&)>& sign) {
    // The sign goes in first so that the arrow lies over it where they meet. The arrow's tip stays
    // at (0, 0), so the rim beyond the top and left edges is cut off. Passing true to Render gives
    // the solid pixels a .256 file needs.
    Canvas c;
    sign(c);
    Outlined(c, Scaled(PointerArrow(), 0.5), Ivory, Black, 0.9);
    return {c.Render(24, 24, true)};
}

// Ties a cursor to the function that draws it. Drawing waits until draw is called, so the table
// can be checked before any picture is made.
struct Picture {
    CursorId id;
    std::function<Frames()> draw;
};

// Checks the frames, encodes them and only then touches the disk, so a bad hot spot or a failed
// encoding leaves no new folder or file. On its own failures it sets *error and returns false.
bool Write(const std::string& root, const CursorFile& file, const Frames& frames,
           const Palette& palette, std::string* error) {
    for (const Frame& f : frames) {
        // Tested against each frame, as the sizes belong to the frames while the hot spot is
        // shared by the file.
        if (file.hotX < 0 || file.hotY < 0 || file.hotX >= f.width || file.hotY >= f.height) {
            *error = std::string(file.file) + ": the hot spot lies outside a frame";
            return false;
        }
    }
    // "graphics\cursors\..." below the graphics folder.
    std::string relative = file.file;
    // Drops the first folder: "graphics\cursors\smove.256" becomes "cursors\smove.256". Without a
    // backslash, find gives npos, adding 1 wraps to 0 and the whole name stays. This has to come
    // before the replacement, which removes the backslashes it looks for.
    relative = relative.substr(relative.find('\\') + 1);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::filesystem::path path = std::filesystem::path(root) / relative;
    // The file's name picks the format, and it must agree with how the picture was rendered:
    // opacity frames for .16a, solid ones for .256.
    const bool a16 = relative.find("16a") != std::string::npos;
    std::vector<BYTE> bytes;
    if (!BuildSpriteSet(a16 ? SetKind::A16 : SetKind::Sprite256, frames, &palette, &bytes, error))
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The error code is tested rather than the return value, because create_directories also
    // returns false when the folder already exists.
    if (ec) {
        *error = "can't make " + path.parent_path().string();
        return false;
    }
    return SaveBytes(path.string(), bytes, error);
}

} // namespace

// Returns 2 for wrong arguments and 1 for a failed check or write. A failed write stops the run,
// and files written before it stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cursorgen <graphics stage folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    const Palette palette = MakePalette();
    auto arrow = [](CursorId id, int direction) {
        // Captures id and direction by value, since the drawing runs long after this lambda has
        // returned. The hot spot comes from the cursor table, so the tip follows a change made
        // there.
        return Picture{
            id, [=] { return Arrow(direction, CursorFiles[id].hotX, CursorFiles[id].hotY); }};
    };
    // The order of the rows doesn't matter, as files are looked up by id; what counts is one row
    // for each cursor.
    const Picture pictures[] = {
        {CursorDefault, Default},
        {CursorMove, Move},
        {CursorSwarm, Swarm},
        {CursorAttack, Attack},
        {CursorDefend, Defend},
        {CursorSelect, Select},
        {CursorPatrol, Patrol},
        {CursorCast, Cast},
        {CursorPickup, Pickup},
        arrow(CursorArrow0, 0),
        arrow(CursorArrow4, 4),
        arrow(CursorArrow6, 6),
        arrow(CursorArrow2, 2),
        arrow(CursorArrow7, 7),
        arrow(CursorArrow5, 5),
        arrow(CursorArrow1, 1),
        arrow(CursorArrow3, 3),
        {CursorSDefault, SmallDefault},
        {CursorSMove,
         [] {
             return SmallSign([](Canvas& c) {
                 Outlined(c, Moved({{0, -5}, {5, 0}, {0, 5}, {-5, 0}}, 16, 16), Green);
             });
         }},
        {CursorSAttack,
         [] {
             return SmallSign([](Canvas& c) {
                 c.Add(Black, Line(9, 9, 22, 22, 3.5));
                 c.Add(White, Line(9.5, 9.5, 21.5, 21.5, 2));
                 c.Add(DarkGold, Line(15, 22, 22, 15, 2.5));
             });
         }},
        {CursorSDefend,
         [] {
             return SmallSign([](Canvas& c) {
                 Outlined(c, {{10, 9}, {22, 9}, {22, 15}, {16, 22}, {10, 15}}, Blue);
             });
         }},
        {CursorSPatrol,
         [] {
             return SmallSign([](Canvas& c) {
                 c.Add(Black, Line(12, 8, 12, 23, 2.5));
                 Outlined(c, {{13, 8}, {22, 10}, {13, 14}}, Red);
             });
         }},
        {CursorSCast,
         [] {
             return SmallSign([](Canvas& c) {
                 Polygon star;
                 for (int k = 0; k < 10; ++k) {
                     // The same ten-point star as in Cast, smaller and without the turn, as this
                     // cursor has a single frame.
                     const double a = kPi * k / 5 - kPi / 2, r = k % 2 ? 3 : 7.5;
                     star.push_back({16 + r * std::cos(a), 15.5 + r * std::sin(a)});
                 }
                 Outlined(c, star, Purple);
             });
         }},
        {CursorCantPut, CantPut},
        {CursorTown, Town},
        {CursorDice, Dice},
        {CursorWait, Wait},
        {CursorBackpack, Backpack},
    };
    // Both tests are needed. The equal count alone would let a duplicate hide a missing cursor,
    // and the marks alone would let a duplicate pass. Together they prove that each id occurs
    // exactly once, before anything is written.
    bool drawn[CursorCount] = {};
    for (const Picture& p : pictures)
        drawn[p.id] = true;
    if (std::size(pictures) != CursorCount ||
        !std::all_of(drawn, drawn + CursorCount, [](bool b) { return b; })) {
        std::fprintf(stderr, "cursorgen: the pictures don't match the cursor table\n");
        return 1;
    }
    std::string error;
    for (const Picture& p : pictures) {
        if (!Write(root, CursorFiles[p.id], p.draw(), palette, &error)) {
            std::fprintf(stderr, "cursorgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
