// The interface pictures that start-up loads (graphics\interface\, graphics\backpack\), at the
// sizes the screens draw them:
//
//   battle column (160 wide): CrystalR 160 x 158 (minimap frame; the map picture, at most
//     144 x 144, is centred on (72, 82)); CommandBarR, CommandEmpR, CommandDnR, HeadsR
//     160 x 80 (eight 34 x 34 buttons at (8 + 34 (i mod 4), 7 + 34 (i div 4))); HumanBackR,
//     TextBackR 160 x 242; extra800r 160 x 120 and extra1024r 160 x 46 (the panel below the
//     information window is 120 and 288 high; at 768 lines its lower 242 show texts);
//   the 16-pixel strip beside the column: CrystalL 16 x 158, CommandBarL and HeadsL 16 x 80,
//     HumanBackL and TextBackL 16 x 242, extra800l 16 x 120, extra1024l 16 x 46;
//   information window buttons: BookOpened 28 x 38, BookClosed 28 x 37, BackPackOp 32 x 31,
//     BackPackCl 28 x 30, HumanMode and TextMode 28 x 32, diskette and ar1..ar4 32 x 32 (ar3
//     and ar4: the arrows lit; no screen names a size, these match ar1 and ar2);
//   spell bar (90 high): SpellBook 480 x 90 (24 slots of 36 x 36 at (6 + 38 (i mod 12),
//     6 + 38 (i div 12))), SpellBack 36 x 36; side pieces spb800l, spb800r 96 x 90 and
//     spb1024l, spb1024r 208 x 90 (margin + 16);
//   backpack strip (90 high): InvFrame 480 x 90 (left part to column 272, an 80-pixel middle
//     tile at 192..272, then the rest), InvArrow1..4 32 x 88, backinv 80 x 80 (a cell),
//     inv1024l 32 x 90 and inv1024r 48 x 90 (the margins of 1024 x 768);
//   Ball 8 x 8 (its top-left 4 x 4 is the selection mark); server 24 x 16 (a list row mark;
//     chosen size); t_back 160 x 240 (portrait background) and t_border.256 one 88 x 108 frame;
//     heroback\backm.256 and backf.256 one 160 x 240 body each; money\money.16a one 80 x 80 cell
//     picture; test256.bmp 32 x 32;
//   toolkit sets: lm.256 (frames 0-8 the dialog frame: inner 96 x 64, corners 48 x 48, top and
//     bottom pieces 96 x 48, sides 48 x 64; frames 9-17 the small frame: inner 48 x 32, corners
//     and sides 32 x 32, top and bottom 48 x 32), scrlbars.256 (24 x 24 arrows, tracks and the
//     vertical thumb, frame 10 the 16 x 24 horizontal thumb, frames 24 and 25 the 20 x 20
//     drop-down button), radiob.256 (16 x 16: radio, check box, toggle; off and on);
//   graphics\backpack\sprites.256 and spritesb.256: sacks on the map, 6 frames of 24 x 24.
#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/artgen/artgen.h"
#include "tools/artgen/canvas.h"

namespace artgen {

namespace {

const Rgb kPanel = {58, 62, 78};
const Rgb kGold = {196, 158, 70};
const Rgb kDark = {22, 22, 28};
const Rgb kLight = {210, 210, 220};
const Rgb kParchment = {196, 180, 140};

// A panel of the column: textured face with a gold line inside its edge.
Canvas24 Panel(int w, int h, int seed, Rgb face = kPanel) {
    Canvas24 c(w, h, face);
    c.Stone(0, 0, w, h, face, seed);
    c.Grain(seed, 5);
    for (int i = 0; i < 2; ++i) {
        c.Rect(i, i, w - i, i + 1, i ? kGold : kDark);
        c.Rect(i, h - i - 1, w - i, h - i, i ? Scale(kGold, 0.6) : kDark);
        c.Rect(i, i, i + 1, h - i, i ? kGold : kDark);
        c.Rect(w - i - 1, i, w - i, h - i, i ? Scale(kGold, 0.6) : kDark);
    }
    return c;
}

// The 16-pixel strip: a bronze column with rivets.
Canvas24 Strip(int h, int seed) {
    Canvas24 c(16, h);
    for (int x = 0; x < 16; ++x)
        c.Rect(x, 0, x + 1, h, Scale(kGold, 0.45 + 0.5 * std::sin(kPi * (x + 0.5) / 16)));
    c.Grain(seed, 6);
    for (int y = 10; y < h; y += 40)
        c.Ellipse(8, y, 2.5, 2.5, Mix(kGold, kLight, 0.4));
    return c;
}

// Icons, drawn into a box.
using Icon = std::function<void(Canvas24&, int x, int y, int size)>;

void Arrow(Canvas24& c, int x, int y, int size, int dir, Rgb colour) {
    // dir: 0 left, 1 right, 2 up, 3 down
    const double m = size / 2.0, a = size * 0.3;
    std::vector<double> tri;
    switch (dir) {
    case 0:
        tri = {x + a, y + m, x + size - a, y + a, x + size - a, y + size - a};
        break;
    case 1:
        tri = {x + size - a, y + m, x + a, y + a, x + a, y + size - a};
        break;
    case 2:
        tri = {x + m, y + a, x + a, y + size - a, x + size - a, y + size - a};
        break;
    default:
        tri = {x + m, y + size - a, x + a, y + a, x + size - a, y + a};
        break;
    }
    c.Polygon(tri, colour);
}

const Icon kCommandIcons[8] = {
    // attack: a sword
    [](Canvas24& c, int x, int y, int s) {
        c.Line(x + s * 0.25, y + s * 0.75, x + s * 0.75, y + s * 0.25, 3, kLight);
        c.Line(x + s * 0.2, y + s * 0.55, x + s * 0.45, y + s * 0.8, 2.5, kGold);
    },
    // move: an arrow
    [](Canvas24& c, int x, int y, int s) {
        Arrow(c, x, y, s, 1, {120, 200, 120});
    },
    // hold: a flat hand (a bar)
    [](Canvas24& c, int x, int y, int s) {
        c.Rect(x + s / 4, y + s * 2 / 5, x + s * 3 / 4, y + s * 3 / 5, kLight);
    },
    // defend: a shield
    [](Canvas24& c, int x, int y, int s) {
        c.Polygon({x + s * 0.25, y + s * 0.25, x + s * 0.75, y + s * 0.25, x + s * 0.72,
                   y + s * 0.55, x + s * 0.5, y + s * 0.8, x + s * 0.28, y + s * 0.55},
                  {90, 120, 200});
    },
    // cast: a star
    [](Canvas24& c, int x, int y, int s) {
        std::vector<double> star;
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 ? 0.15 : 0.32) * s, a = kPi * i / 5 - kPi / 2;
            star.insert(star.end(), {x + s / 2.0 + std::cos(a) * r, y + s / 2.0 + std::sin(a) * r});
        }
        c.Polygon(star, {230, 200, 90});
    },
    // swarm: three dots
    [](Canvas24& c, int x, int y, int s) {
        for (int i = 0; i < 3; ++i)
            c.Ellipse(x + s * (0.3 + 0.2 * i), y + s * (0.6 - 0.15 * (i % 2)), s * 0.08, s * 0.08,
                      kLight);
    },
    // stop: a red square
    [](Canvas24& c, int x, int y, int s) {
        c.Rect(x + s / 3, y + s / 3, x + s * 2 / 3, y + s * 2 / 3, {200, 50, 50});
    },
    // group action: a banner
    [](Canvas24& c, int x, int y, int s) {
        c.Line(x + s * 0.3, y + s * 0.2, x + s * 0.3, y + s * 0.8, 2, kGold);
        c.Rect(int(x + s * 0.32), int(y + s * 0.22), int(x + s * 0.7), int(y + s * 0.45),
               {200, 50, 50});
    },
};

enum class ButtonLook { Up, Empty, Down };

Canvas24 CommandStrip(ButtonLook look) {
    Canvas24 c = Panel(160, 80, 11);
    for (int i = 0; i < 8; ++i) {
        const int x = 8 + 34 * (i % 4), y = 7 + 34 * (i / 4);
        if (look == ButtonLook::Empty) {
            c.Bevel(x, y, x + 34, y + 34, Scale(kPanel, 0.7), 2, true);
            continue;
        }
        const bool down = look == ButtonLook::Down;
        c.Bevel(x, y, x + 34, y + 34, down ? Mix(kPanel, kGold, 0.35) : Mix(kPanel, kLight, 0.2), 3,
                down);
        kCommandIcons[i](c, x + (down ? 2 : 1), y + (down ? 2 : 1), 32);
    }
    return c;
}

Canvas24 Heads() {
    Canvas24 c = Panel(160, 80, 12);
    for (int i = 0; i < 3; ++i) {
        const double x = 40 + 40 * i, y = 44;
        c.Ellipse(x, y + 14, 14, 12, Scale(kGold, 0.55 + 0.1 * i));
        c.Ellipse(x, y - 6, 10, 11, Mix({214, 160, 120}, kDark, 0.25 * i));
    }
    return c;
}

Canvas24 Parchment(int w, int h, int seed) {
    Canvas24 c(w, h, kParchment);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.Put(x, y, Scale(kParchment, 0.35 + 0.1 * Noise(seed, x / 3, y / 3)));
    c.Grain(seed, 4);
    for (int i = 0; i < 2; ++i) {
        c.Rect(i, i, w - i, i + 1, i ? kGold : kDark);
        c.Rect(i, h - i - 1, w - i, h - i, kDark);
    }
    return c;
}

Canvas24 IconBox(int w, int h, const Icon& icon, bool lit = false) {
    Canvas24 c(w, h);
    c.Bevel(0, 0, w, h, lit ? Mix(kPanel, kGold, 0.5) : Mix(kPanel, kLight, 0.15), 2);
    icon(c, 2, 2, std::min(w, h) - 4);
    return c;
}

void Book(Canvas24& c, int x, int y, int s, bool open) {
    if (open) {
        c.Polygon({x + s * 0.1, y + s * 0.3, x + s * 0.5, y + s * 0.4, x + s * 0.5, y + s * 0.85,
                   x + s * 0.1, y + s * 0.75},
                  kParchment);
        c.Polygon({x + s * 0.9, y + s * 0.3, x + s * 0.5, y + s * 0.4, x + s * 0.5, y + s * 0.85,
                   x + s * 0.9, y + s * 0.75},
                  Scale(kParchment, 0.9));
    } else {
        c.Rect(x + s / 5, y + s / 6, x + s * 4 / 5, y + s * 5 / 6, {120, 40, 40});
        c.Rect(x + s / 5, y + s / 6, x + s / 5 + 3, y + s * 5 / 6, kGold);
    }
}

void Bag(Canvas24& c, int x, int y, int s, bool open) {
    c.Ellipse(x + s / 2.0, y + s * 0.62, s * 0.36, s * 0.3, {130, 90, 50});
    if (open)
        c.Ellipse(x + s / 2.0, y + s * 0.4, s * 0.3, s * 0.12, {50, 30, 15});
    else
        c.Line(x + s * 0.4, y + s * 0.3, x + s * 0.6, y + s * 0.3, 3, kGold);
}

// The toolkit's frames: a fill with border lines on the sides that are outer edges.
spritec::Frame FramePiece(int w, int h, bool left, bool top, bool right, bool bottom, int border,
                          int seed) {
    Canvas8 c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.Put(x, y, 4 + int(Noise(seed, x / 2, y / 2) * 3)); // panel ramp
    auto edge = [&](int d, int x, int y) {
        const int colour = d == 0 ? 1 : d < border / 3 ? 18 + d : d == border / 2 ? 20 : 2;
        c.Put(x, y, colour);
    };
    for (int d = 0; d < border; ++d) {
        for (int x = 0; x < w; ++x) {
            if (top && x >= (left ? d : 0) && x < w - (right ? d : 0))
                edge(d, x, d);
            if (bottom && x >= (left ? d : 0) && x < w - (right ? d : 0))
                edge(d, x, h - 1 - d);
        }
        for (int y = 0; y < h; ++y) {
            if (left && y >= (top ? d : 0) && y < h - (bottom ? d : 0))
                edge(d, d, y);
            if (right && y >= (top ? d : 0) && y < h - (bottom ? d : 0))
                edge(d, w - 1 - d, y);
        }
    }
    return c.ToFrame();
}

Palette UiPalette() {
    Palette p{};
    auto ramp = [&](int base, Rgb colour) {
        for (int i = 0; i < 16; ++i)
            p[size_t(base + i)] = i <= 4 ? Scale(colour, 0.3 + 0.7 * i / 4.0)
                                         : Mix(colour, {255, 255, 255}, 0.6 * (i - 4) / 11.0);
    };
    ramp(0, kPanel);           // 0..15: panel (4 the face)
    ramp(16, kGold);           // 16..31: gold
    ramp(32, {214, 160, 120}); // skin
    ramp(48, {90, 90, 110});   // cloth
    ramp(64, {130, 85, 45});   // leather, sacks
    ramp(80, {200, 50, 50});   // red marks
    ramp(96, {220, 190, 60});  // coins
    p[1] = kDark;
    p[2] = Scale(kPanel, 0.5);
    return p;
}

spritec::Frame ScrollPiece(int w, int h, int kind, bool lit) {
    // kind: 0 left, 1 right, 2 up, 3 down arrow; 4 track; 5 thumb
    Canvas8 c(w, h);
    c.Rect(0, 0, w, h, kind == 4 ? 2 : lit ? 22 : 6);
    if (kind != 4) {
        c.Rect(0, 0, w, 1, lit ? 26 : 9);
        c.Rect(0, 0, 1, h, lit ? 26 : 9);
        c.Rect(0, h - 1, w, h, 1);
        c.Rect(w - 1, 0, w, h, 1);
    }
    if (kind < 4) {
        const double m = w / 2.0, a = w * 0.28;
        std::vector<double> tri;
        switch (kind) {
        case 0:
            tri = {a, m, w - a, a, w - a, h - a};
            break;
        case 1:
            tri = {w - a, m, a, a, a, h - a};
            break;
        case 2:
            tri = {m, a, a, h - a, w - a, h - a};
            break;
        default:
            tri = {m, h - a, a, a, w - a, a};
            break;
        }
        c.Polygon(tri, lit ? 31 : 20);
    }
    if (kind == 5)
        c.Rect(w / 2 - 1, 4, w / 2 + 1, h - 4, 18);
    return c.ToFrame();
}

spritec::Frame OptionPiece(int kind, bool on) {
    Canvas8 c(16, 16);
    if (kind == 0) {
        c.Ellipse(8, 8, 7, 7, 1);
        c.Ellipse(8, 8, 6, 6, 6);
        if (on)
            c.Ellipse(8, 8, 3, 3, 28);
    } else if (kind == 1) {
        c.Rect(1, 1, 15, 15, 1);
        c.Rect(2, 2, 14, 14, 6);
        if (on) {
            c.Line(4, 8, 7, 12, 2, 28);
            c.Line(7, 12, 12, 4, 2, 28);
        }
    } else {
        c.Rect(1, 4, 15, 12, 1);
        c.Rect(2, 5, 14, 11, on ? 22 : 3);
        c.Ellipse(on ? 11 : 5, 8, 3, 3, on ? 30 : 9);
    }
    return c.ToFrame();
}

// A standing body for the paper-doll portraits, 160 x 240.
spritec::Frame BodyPicture(bool female) {
    Canvas8 c(160, 240);
    const int skin = 40, cloth = 52;
    c.Ellipse(80, 40, 20, 24, skin, 4);                 // head
    c.Rect(72, 60, 88, 74, skin - 1);                   // neck
    c.Ellipse(80, 110, female ? 34 : 40, 44, cloth, 3); // torso
    c.Line(44, 80, 30, 150, 13, skin);                  // arms
    c.Line(116, 80, 130, 150, 13, skin);
    c.Line(68, 140, 62, 228, 16, cloth - 2); // legs
    c.Line(92, 140, 98, 228, 16, cloth - 2);
    if (female)
        c.Ellipse(80, 34, 24, 20, 20, 0); // hair
    return c.ToFrame();
}

} // namespace

void GenerateInterface(const std::string& out) {
    const std::string i = "interface/";
    WriteBmp24(out, i + "CrystalR.bmp", [] {
        Canvas24 c = Panel(160, 158, 1);
        // The map area: a dark crystal where unexplored ground shows.
        for (int y = 10; y < 154; ++y)
            for (int x = 0; x < 144; ++x)
                c.Put(x, y,
                      Mix({18, 24, 40}, {40, 60, 90},
                          0.5 * Noise(9, x / 4, y / 4) + 0.2 * Noise(10, x, y)));
        c.Rect(144, 0, 146, 158, kGold);
        return c;
    }());
    WriteBmp24(out, i + "CrystalL.bmp", Strip(158, 2));
    WriteBmp24(out, i + "HeadsR.bmp", Heads());
    WriteBmp24(out, i + "HeadsL.bmp", Strip(80, 3));
    WriteBmp24(out, i + "CommandBarR.bmp", CommandStrip(ButtonLook::Up));
    WriteBmp24(out, i + "CommandEmpR.bmp", CommandStrip(ButtonLook::Empty));
    WriteBmp24(out, i + "CommandDnR.bmp", CommandStrip(ButtonLook::Down));
    WriteBmp24(out, i + "CommandBarL.bmp", Strip(80, 4));
    WriteBmp24(out, i + "HumanBackR.bmp", Panel(160, 242, 5, {40, 44, 58}));
    WriteBmp24(out, i + "TextBackR.bmp", Parchment(160, 242, 6));
    WriteBmp24(out, i + "HumanBackL.bmp", Strip(242, 7));
    WriteBmp24(out, i + "TextBackL.bmp", Strip(242, 8));
    WriteBmp24(
        out, i + "BookOpened.bmp",
        IconBox(
            28, 38, [](Canvas24& c, int x, int y, int s) { Book(c, x, y + 6, s, true); }, true));
    WriteBmp24(out, i + "BookClosed.bmp", IconBox(28, 37, [](Canvas24& c, int x, int y, int s) {
                   Book(c, x, y + 5, s, false);
               }));
    WriteBmp24(out, i + "BackPackOp.bmp",
               IconBox(
                   32, 31, [](Canvas24& c, int x, int y, int s) { Bag(c, x, y, s, true); }, true));
    WriteBmp24(out, i + "BackPackCl.bmp",
               IconBox(28, 30, [](Canvas24& c, int x, int y, int s) { Bag(c, x, y, s, false); }));
    WriteBmp24(out, i + "HumanMode.bmp", IconBox(28, 32, [](Canvas24& c, int x, int y, int s) {
                   c.Ellipse(x + s / 2.0, y + s * 0.3, s * 0.16, s * 0.16, {214, 160, 120});
                   c.Ellipse(x + s / 2.0, y + s * 0.7, s * 0.25, s * 0.22, {90, 120, 200});
               }));
    WriteBmp24(out, i + "TextMode.bmp", IconBox(28, 32, [](Canvas24& c, int x, int y, int s) {
                   for (int l = 0; l < 4; ++l)
                       c.Rect(x + 3, y + 5 + l * 5, x + s - 3 - (l % 2) * 5, y + 7 + l * 5, kLight);
               }));
    WriteBmp24(out, i + "diskette.bmp", IconBox(32, 32, [](Canvas24& c, int x, int y, int s) {
                   c.Rect(x + 3, y + 3, x + s - 3, y + s - 3, {40, 50, 90});
                   c.Rect(x + 8, y + 3, x + s - 8, y + 11, kLight);
                   c.Rect(x + 7, y + s - 12, x + s - 7, y + s - 3, {200, 200, 200});
               }));
    for (int a = 0; a < 4; ++a)
        WriteBmp24(out, i + "ar" + std::to_string(a + 1) + ".bmp",
                   IconBox(
                       32, 32,
                       [a](Canvas24& c, int x, int y, int s) {
                           Arrow(c, x, y, s, a % 2, a >= 2 ? Rgb{250, 230, 120} : kLight);
                       },
                       a >= 2));

    // Spell bar.
    {
        Canvas24 c = Panel(480, 90, 20);
        for (int s = 0; s < 24; ++s) {
            const int x = 6 + 38 * (s % 12), y = 6 + 38 * (s / 12);
            const Rgb school[5] = {
                {220, 90, 40}, {60, 120, 220}, {200, 220, 240}, {120, 90, 50}, {170, 80, 220}};
            c.Bevel(x, y, x + 36, y + 36, Scale(school[s % 5], 0.5), 2);
            // A rune of its own per slot.
            for (int k = 0; k < 3; ++k) {
                const double a0 = (s * 37 + k * 120) * kPi / 180, a1 = a0 + 2.2;
                c.Line(x + 18 + std::cos(a0) * 11, y + 18 + std::sin(a0) * 11,
                       x + 18 + std::cos(a1) * 11, y + 18 + std::sin(a1) * 11, 2, school[s % 5]);
            }
        }
        WriteBmp24(out, i + "SpellBook.bmp", c);
        Canvas24 back(36, 36);
        back.Bevel(0, 0, 36, 36, Scale(kPanel, 0.6), 2, true);
        WriteBmp24(out, i + "SpellBack.bmp", back);
    }
    WriteBmp24(out, i + "spb800l.bmp", Panel(96, 90, 21));
    WriteBmp24(out, i + "spb800r.bmp", Panel(96, 90, 22));
    WriteBmp24(out, i + "spb1024l.bmp", Panel(208, 90, 23));
    WriteBmp24(out, i + "spb1024r.bmp", Panel(208, 90, 24));
    WriteBmp24(out, i + "Ball.bmp", [] {
        Canvas24 c(8, 8, kDark);
        c.Rect(0, 0, 4, 4, {240, 220, 120});
        c.Put(0, 0, kDark);
        c.Put(3, 0, kDark);
        c.Put(0, 3, kDark);
        c.Put(3, 3, kDark);
        return c;
    }());

    // Backpack strip.
    {
        Canvas24 c = Panel(480, 90, 30);
        for (int cell = 0; cell < 5; ++cell)
            c.Bevel(32 + 80 * cell + 2, 8, 32 + 80 * cell + 78, 84, Scale(kPanel, 0.7), 2, true);
        WriteBmp24(out, i + "InvFrame.bmp", c);
        for (int a = 0; a < 4; ++a)
            WriteBmp24(
                out, i + "InvArrow" + std::to_string(a + 1) + ".bmp",
                IconBox(
                    32, 88,
                    [a](Canvas24& cv, int x, int y, int) {
                        Arrow(cv, x, y + 28, 28, a % 2, a >= 2 ? Rgb{250, 230, 120} : kLight);
                    },
                    a >= 2));
        Canvas24 cell(80, 80);
        cell.Bevel(0, 0, 80, 80, Scale(kPanel, 0.8), 2, true);
        cell.Grain(31, 4);
        WriteBmp24(out, i + "backinv.bmp", cell);
        WriteBmp24(out, i + "inv1024l.bmp", Panel(32, 90, 32));
        WriteBmp24(out, i + "inv1024r.bmp", Panel(48, 90, 33));
    }
    WriteBmp24(out, i + "extra800l.bmp", Strip(120, 40));
    WriteBmp24(out, i + "extra800r.bmp", [] {
        Canvas24 c = Panel(160, 120, 41);
        // A crest in the middle of the filling.
        c.Polygon({60, 30, 100, 30, 96, 70, 80, 92, 64, 70}, Scale(kGold, 0.8));
        c.Polygon({66, 36, 94, 36, 91, 66, 80, 83, 69, 66}, {120, 40, 40});
        return c;
    }());
    WriteBmp24(out, i + "extra1024l.bmp", Strip(46, 42));
    WriteBmp24(out, i + "extra1024r.bmp", Panel(160, 46, 43));
    WriteBmp24(out, i + "t_back.bmp", [] {
        Canvas24 c(160, 240);
        for (int y = 0; y < 240; ++y)
            c.Rect(0, y, 160, y + 1, Mix({90, 120, 170}, {200, 190, 150}, y / 239.0));
        return c;
    }());
    WriteBmp24(out, i + "server.bmp", [] {
        Canvas24 c(24, 16, kDark);
        c.Line(4, 2, 4, 14, 2, kGold);
        c.Polygon({5, 2, 20, 5, 5, 9}, {200, 50, 50});
        return c;
    }());
    {
        const Palette ui = UiPalette();
        std::vector<BYTE> px(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                px[size_t(y * 32 + x)] = BYTE(((x / 8 + y / 8) % 2) ? 20 : 4);
        WriteBmp8(out, i + "test256.bmp", 32, 32, px, ui);

        // The toolkit's frames.
        std::vector<spritec::Frame> lm = {
            FramePiece(96, 64, false, false, false, false, 10, 1),
            FramePiece(48, 48, true, true, false, false, 10, 2),
            FramePiece(96, 48, false, true, false, false, 10, 3),
            FramePiece(48, 48, false, true, true, false, 10, 4),
            FramePiece(48, 64, true, false, false, false, 10, 5),
            FramePiece(48, 64, false, false, true, false, 10, 6),
            FramePiece(48, 48, true, false, false, true, 10, 7),
            FramePiece(96, 48, false, false, false, true, 10, 8),
            FramePiece(48, 48, false, false, true, true, 10, 9),
            FramePiece(48, 32, false, false, false, false, 7, 10),
            FramePiece(32, 32, true, true, false, false, 7, 11),
            FramePiece(48, 32, false, true, false, false, 7, 12),
            FramePiece(32, 32, false, true, true, false, 7, 13),
            FramePiece(32, 32, true, false, false, false, 7, 14),
            FramePiece(32, 32, false, false, true, false, 7, 15),
            FramePiece(32, 32, true, false, false, true, 7, 16),
            FramePiece(48, 32, false, false, false, true, 7, 17),
            FramePiece(32, 32, false, false, true, true, 7, 18),
        };
        WriteSet(out, i + "lm.256", spritec::SetKind::Sprite256, lm, &ui);

        std::vector<spritec::Frame> bars;
        for (int f = 0; f < 26; ++f) {
            switch (f) {
            case 0:
            case 3:
                bars.push_back(ScrollPiece(24, 24, 0, f == 3));
                break;
            case 8:
            case 11:
                bars.push_back(ScrollPiece(24, 24, 1, f == 11));
                break;
            case 18:
            case 21:
                bars.push_back(ScrollPiece(24, 24, 2, f == 21));
                break;
            case 20:
            case 23:
                bars.push_back(ScrollPiece(24, 24, 3, f == 23));
                break;
            case 7:
            case 19:
                bars.push_back(ScrollPiece(24, 24, 4, false));
                break;
            case 10:
                bars.push_back(ScrollPiece(16, 24, 5, false));
                break;
            case 22:
                bars.push_back(ScrollPiece(24, 24, 5, false));
                break;
            case 24:
            case 25:
                bars.push_back(ScrollPiece(20, 20, 3, f == 25));
                break;
            default:
                bars.push_back(ScrollPiece(24, 24, 4, false));
                break;
            }
        }
        WriteSet(out, i + "scrlbars.256", spritec::SetKind::Sprite256, bars, &ui);

        WriteSet(out, i + "radiob.256", spritec::SetKind::Sprite256,
                 {OptionPiece(0, false), OptionPiece(0, true), OptionPiece(1, false),
                  OptionPiece(1, true), OptionPiece(2, false), OptionPiece(2, true)},
                 &ui);

        // The NPC portrait frame: a ring around the 72 x 92 picture at (8, 7).
        Canvas8 ring(88, 108);
        for (int y = 0; y < 108; ++y)
            for (int x = 0; x < 88; ++x) {
                if (x >= 8 && x < 80 && y >= 7 && y < 99)
                    continue; // the picture shows through
                const bool inner = x == 7 || x == 80 || y == 6 || y == 99;
                const bool outer = x < 2 || y < 2 || x >= 86 || y >= 106;
                ring.Put(x, y, outer ? 18 : inner ? 20 : 4 + int(Noise(5, x / 2, y / 2) * 3));
            }
        WriteSet(out, i + "t_border.256", spritec::SetKind::Sprite256, {ring.ToFrame()}, &ui);

        WriteSet(out, i + "heroback/backm.256", spritec::SetKind::Sprite256, {BodyPicture(false)},
                 &ui);
        WriteSet(out, i + "heroback/backf.256", spritec::SetKind::Sprite256, {BodyPicture(true)},
                 &ui);

        // Money: a pile of coins in a cell.
        Canvas8 money(80, 80);
        for (int k = 0; k < 9; ++k) {
            const double x = 26 + (k % 4) * 9 + (k / 4) * 4, y = 58 - (k / 4) * 7;
            money.Ellipse(x, y, 7, 4, 96 + 9, 4);
            money.Ellipse(x, y - 1, 5, 2.5, 96 + 12, 0);
        }
        WriteSet(out, i + "money/money.16a", spritec::SetKind::A16, {money.ToFrame()}, &ui);

        // Sacks on the map, by the worth of what they hold: a sack, a chest, a bag, a barrel,
        // a purse, a strongbox.
        std::vector<Canvas8> sacks;
        for (int kind = 0; kind < 6; ++kind) {
            Canvas8 s(24, 24);
            switch (kind) {
            case 0:
                s.Ellipse(12, 15, 8, 7, 64 + 7, 4);
                s.Line(9, 7, 15, 7, 2, 16 + 5);
                break;
            case 1:
                s.Rect(4, 9, 20, 21, 64 + 5);
                s.Rect(4, 9, 20, 12, 64 + 8);
                s.Rect(11, 12, 13, 15, 16 + 6);
                break;
            case 2:
                s.Ellipse(12, 16, 6, 6, 48 + 7, 3);
                s.Ellipse(12, 9, 3, 2, 48 + 5);
                break;
            case 3:
                s.Ellipse(12, 14, 7, 8, 64 + 6, 3);
                s.Rect(5, 9, 19, 10, 1);
                s.Rect(5, 18, 19, 19, 1);
                break;
            case 4:
                s.Ellipse(12, 17, 5, 4, 48 + 9, 3);
                s.Line(10, 12, 14, 12, 1, 16 + 5);
                break;
            default:
                s.Rect(3, 8, 21, 21, 16 + 4);
                s.Rect(3, 8, 21, 11, 16 + 7);
                s.Rect(3, 14, 21, 15, 1);
                s.Rect(11, 11, 13, 16, 96 + 9);
                break;
            }
            sacks.push_back(s);
        }
        std::vector<spritec::Frame> body, overlay;
        for (const Canvas8& s : sacks) {
            body.push_back(s.ToFrame());
            overlay.push_back(s.Outline(1).ToFrame());
        }
        WriteSet(out, "backpack/sprites.256", spritec::SetKind::Sprite256, body, &ui);
        WriteSet(out, "backpack/spritesb.256", spritec::SetKind::Sprite256, overlay, &ui);
    }
}

} // namespace artgen
