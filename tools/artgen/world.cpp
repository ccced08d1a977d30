// Map objects, projectiles and structures: every sprite set their catalogues name, with as many
// frames as the entries use.
#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/registry.h"
#include "tools/artgen/artgen.h"
#include "tools/artgen/palettes.h"

namespace artgen {

namespace {

// World palette ramps (palettes.cpp).
enum WorldRamp : int {
    // Each value is the first palette index of a 16-shade ramp, hence the steps of 16. A drawing
    // colour is a ramp plus a shade from 0 to 15, which W builds.
    kBark = 0,
    kOakLeaf = 16,
    kPine = 32,
    kStone = 48,
    kCoal = 64,
    kFlame = 80,
    kRoof = 96,
    kPlaster = 112,
    kTimber = 128,
    kSlate = 144,
    kWindow = 160,
    kSmoke = 176,
    kBushLeaf = 192,
    kBanner = 208,
};
// Clamps the shade so that a computed one cannot spill into the neighbouring ramp: W(kStone, 20)
// gives 63, the last stone entry, and not 68, which belongs to kCoal.
int W(int ramp, int i) {
    return ramp + std::clamp(i, 0, 15);
}

// Projectile palette ramps.
enum ShotRamp : int {
    // Same layout of 16 shades per ramp, but indices into the projectile palette. The shot code
    // adds shades directly without W, so nothing clamps them and every offset has to stay below
    // 16.
    kShaft = 0,
    kIron = 16,
    kFire = 32,
    kCore = 48,
    kIce = 64,
    kMagic = 80,
    kSmokeP = 96,
    kWater = 112,
    kSpark = 128,
    kRune = 144,
    kPoison = 160,
    kLight = 176,
};

// Catalogue names may hold backslashes for subfolders; turning them all into forward slashes makes
// one relative output path.
std::string Rel(const std::string& folder, const std::string& name) {
    std::string r = folder + "/" + name;
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

// --- Objects

// A tree: trunk from the base up, a crown of leaves leaning by sway.
void DrawTree(Canvas8& c, double bx, double by, int leaf, double sway, bool pine, bool old,
              int seed) {
    // The trunk top moves only half the sway while the crown moves all of it, so the tree bends
    // from a fixed foot at (bx, by).
    c.Line(bx, by, bx + sway * 0.5, by - 20, old ? 6 : 4.5, W(kBark, 6));
    if (pine) {
        // Four stacked triangles, narrowing from a half width of 15 to 5.4. Each is 14 high but
        // starts only 9 above the last, so they overlap by 5 and leave no gap. The lean grows by
        // quarters to the full sway at the top tier. The seed plays no part here, and old only
        // thickens the trunk.
        for (int tier = 0; tier < 4; ++tier) {
            const double y = by - 12 - tier * 9, half = 15 - tier * 3.2,
                         lean = sway * (tier + 1) / 4;
            c.Polygon({bx - half + lean, y, bx + half + lean, y, bx + lean * 1.3, y - 14},
                      W(leaf, 5 + tier));
        }
        return;
    }
    const int blobs = old ? 5 : 8;
    for (int i = 0; i < blobs; ++i) {
        // The seed is added as an angle in radians, turning the ring of leaf clumps so that
        // different seeds give different crowns.
        const double a = 2 * kPi * i / blobs + seed;
        const double r = old ? 8 : 10;
        c.Ellipse(bx + std::cos(a) * r * 0.9 + sway, by - 30 + std::sin(a) * r * 0.7, 8, 7,
                  W(leaf, 7 - i % 3), 3);
    }
    c.Ellipse(bx + sway, by - 31, 10, 9, W(leaf, 8), 4);
    // With fewer clumps on a tighter ring, the old tree has room to show a bare branch.
    if (old)
        c.Line(bx + sway * 0.5, by - 20, bx + 11 + sway, by - 32, 2, W(kBark, 4));
}

// Picks the drawing by the sprite file's name and stands it on the ground point (cx, cy), which
// the catalogue gives as the centre. The frame number only matters to the branches that use it:
// burnt, rubble and stump come out the same for every frame.
Canvas8 ObjectFrame(const std::string& file, int frame, int w, int h, int cx, int cy) {
    Canvas8 c(w, h);
    const double sways[3] = {-1.5, 0, 1.5};
    if (file == "oak" || file == "pine") {
        // Frames 0 to 2 are the young tree swaying left, upright and right; from 3 on the same
        // three sways repeat for the old one. Frame 4, for example, is old and upright.
        DrawTree(c, cx, cy, file == "pine" ? kPine : kOakLeaf, sways[frame % 3], file == "pine",
                 frame >= 3, frame);
    } else if (file == "burning") {
        // The charred tree has a fixed sway and seed, so it stays still from frame to frame and
        // only the flames, whose noise is keyed by the frame, move.
        DrawTree(c, cx, cy, kCoal, 0, false, true, 1);
        for (int i = 0; i < 6; ++i) {
            const double x = cx - 10 + i * 4 + (Noise(frame, i) - 0.5) * 4;
            const double top = cy - 30 - 14 * Noise(frame, i, 1);
            c.Polygon(
                {x - 3.5, cy - 18.0, x + 3.5, cy - 18.0, x + (Noise(frame, i, 2) - 0.5) * 4, top},
                W(kFlame, 4 + (i + frame) % 5));
        }
    } else if (file == "burnt") {
        c.Line(cx, cy, cx, cy - 24, 5, W(kCoal, 4));
        c.Line(cx, cy - 16, cx - 8, cy - 26, 2, W(kCoal, 3));
        c.Line(cx, cy - 20, cx + 7, cy - 30, 2, W(kCoal, 3));
        c.Ellipse(cx, cy, 7, 2.5, W(kCoal, 1));
    } else if (file == "rock") {
        // Frame 0 is the small rock, any other frame the large one.
        const double r = frame == 0 ? 9 : 13;
        c.Ellipse(cx, cy - r * 0.55, r, r * 0.75, W(kStone, 8), 5);
        c.Ellipse(cx - r * 0.3, cy - r * 0.8, r * 0.35, r * 0.25, W(kStone, 11));
    } else if (file == "rubble") {
        for (int i = 0; i < 6; ++i)
            c.Ellipse(cx - 9 + 18 * Noise(i, 7), cy - 2 - 5 * Noise(i, 8), 3 + 2 * Noise(i, 9), 2.5,
                      W(kStone, 7), 3);
    } else if (file == "bush") {
        // The leaves shift by 1.6 pixels between frame 0 and the others, while the coloured dots
        // drawn after them stay put.
        for (int i = 0; i < 5; ++i)
            c.Ellipse(cx - 7 + i * 3.5 + (frame ? 0.8 : -0.8), cy - 6 - (i % 2) * 3, 5, 4.5,
                      W(kBushLeaf, 6 + i % 3), 3);
        for (int i = 0; i < 4; ++i)
            c.Put(int(cx - 6 + 4 * i), int(cy - 9 + (i % 2) * 3), W(kBanner, 6));
    } else if (file == "stump") {
        for (int i = 0; i < 4; ++i)
            c.Line(cx, cy, cx - 7 + i * 4.5, cy - 10 + (i % 2) * 3, 1.4, W(kCoal, 3));
        c.Ellipse(cx, cy, 6, 2, W(kCoal, 1));
    } else {
        // A name without a drawing of its own still gets a plain stone shape scaled to the frame,
        // its lower edge resting on cy, so a new catalogue entry yields a visible sprite.
        c.Ellipse(cx, cy - h / 4.0, w / 3.0, h / 4.0, W(kStone, 8), 4);
    }
    return c;
}

// --- Projectiles

// Direction of rotation step t of 16: from south through west.
void Heading(int t, double& dx, double& dy) {
    // Each step is 22.5 degrees with y pointing down: t = 0 gives (0, 1), south; t = 4 gives (-1,
    // 0), west; t = 8 gives (0, -1), north.
    const double a = t * kPi / 8;
    dx = -std::sin(a);
    dy = std::cos(a);
}

// Draws phase k of a projectile at rotation step t. Only arrow and bolt use the heading; the other
// shapes look the same at every step.
Canvas8 ShotFrame(const std::string& file, int t, int k, int phases, int w, int h) {
    Canvas8 c(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    double dx, dy;
    Heading(t, dx, dy);
    // Progress through the animation from 0 to 1. A single phase stays at 0, which also avoids
    // dividing by zero.
    const double glow = phases > 1 ? double(k) / (phases - 1) : 0;
    if (file == "arrow" || file == "bolt") {
        const double len = file == "arrow" ? 11 : 7;
        c.Line(cx - dx * len, cy - dy * len, cx + dx * len, cy + dy * len, 1.4, kShaft + 6);
        // The tip lies 4 pixels beyond the shaft's end; the two rear corners sit 2.5 pixels to
        // either side, along the perpendicular (-dy, dx).
        c.Polygon({cx + dx * (len + 4), cy + dy * (len + 4), cx + dx * len - dy * 2.5,
                   cy + dy * len + dx * 2.5, cx + dx * len + dy * 2.5, cy + dy * len - dx * 2.5},
                  kIron + 9);
        // Two feather strokes, one for each sign of s, run from the tail 3 pixels forward and 2.5
        // sideways.
        if (file == "arrow")
            for (int s = -1; s <= 1; s += 2)
                c.Line(cx - dx * len, cy - dy * len, cx - dx * (len - 3) + dy * s * 2.5,
                       cy - dy * (len - 3) - dx * s * 2.5, 1, kShaft + 11);
    } else if (file == "fireball" || file == "iceball") {
        const int ramp = file == "fireball" ? kFire : kIce;
        // The ball pulses between radius 7 on even phases and 8 on odd ones, while the four sparks
        // below circle it by 0.7 radians per phase.
        const double r = 7 + (k % 2);
        c.Ellipse(cx, cy, r + 2, r + 2, ramp + 3);
        c.Ellipse(cx, cy, r, r, ramp + 6, 3);
        c.Ellipse(cx - 1, cy - 1, r * 0.5, r * 0.5, file == "fireball" ? kCore + 8 : kIce + 12);
        for (int i = 0; i < 4; ++i) {
            const double a = (k * 0.7 + i * kPi / 2);
            c.Put(int(cx + std::cos(a) * (r + 3)), int(cy + std::sin(a) * (r + 3)), ramp + 10);
        }
    } else if (file == "explosion") {
        // Grows to full size, then thins out into smoke.
        const double r = 6 + 36 * std::min(1.0, glow * 1.6);
        const int ramp = glow < 0.6 ? kFire : kSmokeP;
        for (int i = 0; i < 14; ++i) {
            const double a = 2 * kPi * i / 14 + k;
            const double d = r * (0.5 + 0.5 * Noise(k, i));
            c.Ellipse(cx + std::cos(a) * d * 0.8, cy + std::sin(a) * d * 0.6, r * 0.3, r * 0.25,
                      ramp + 4 + i % 4, 3);
        }
        if (glow < 0.7)
            c.Ellipse(cx, cy, r * 0.45, r * 0.35, kCore + 8, 4);
    } else if (file == "fire") {
        for (int i = 0; i < 5; ++i) {
            const double x = cx - 10 + i * 5 + (Noise(k, i) - 0.5) * 3;
            const double top = h - 14 - 22 * Noise(k, i, 3);
            c.Polygon({x - 4, h - 4.0, x + 4, h - 4.0, x + (Noise(k, i, 4) - 0.5) * 5, top},
                      kFire + 4 + (i + k) % 5);
        }
        c.Ellipse(cx, h - 6, 9, 3, kCore + 7);
    } else if (file == "rune" || file == "trap") {
        const int ramp = file == "rune" ? kRune : kPoison;
        const double r = 9 + (k % 2);
        for (int i = 0; i < 5; ++i) {
            // Going 144 degrees on joins each of five points to the next but one, so the five
            // strokes close into a star. The factor 0.6 on y flattens it as if lying on the
            // ground, and k * 0.2 turns it slowly.
            const double a0 = 2 * kPi * i / 5 + k * 0.2, a1 = a0 + 4 * kPi / 5;
            c.Line(cx + std::cos(a0) * r, cy + std::sin(a0) * r * 0.6, cx + std::cos(a1) * r,
                   cy + std::sin(a1) * r * 0.6, 1.3, ramp + 6 + k % 3);
        }
    }
    // A name that matches no branch returns the canvas with nothing drawn on it, unlike GlowFrame,
    // which falls back to a plain blob.
    return c;
}

// .16a effects: opacity fades towards the edges.
Canvas8 GlowFrame(const std::string& file, int k, int phases, int w, int h) {
    Canvas8 c(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    const double t = phases > 1 ? double(k) / (phases - 1) : 0;
    // Adds a round spot whose opacity falls from the centre to nothing at radius r. Since r is a
    // divisor, callers must keep it above zero.
    auto blob = [&](double x0, double y0, double r, int ramp, double strength) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = std::hypot(x + 0.5 - x0, y + 0.5 - y0) / r;
                if (d >= 1)
                    continue;
                // Opacity runs from 0 to 16 for strengths up to 1, rounded to nearest: half way
                // out at strength 0.8 gives 6.
                const int a = int((1 - d) * 16 * strength + 0.5);
                // The more opaque value wins instead of adding up, so overlapping blobs merge
                // without bright seams and a faint one cannot erase a strong one.
                if (a > c.AlphaAt(x, y))
                    c.Put(x, y, ramp + 4 + int((1 - d) * 8), a);
            }
    };
    if (file == "splash") {
        // The ring of drops widens from 4 to 16 pixels as its strength drops from 1 to 0.2.
        const double r = 4 + 12 * t;
        for (int i = 0; i < 8; ++i) {
            const double a = 2 * kPi * i / 8;
            blob(cx + std::cos(a) * r, cy + std::sin(a) * r * 0.6, 3, kWater, 1 - t * 0.8);
        }
        // The middle drop shrinks and has faded out by the last phase; the added 1 keeps its
        // radius from reaching zero there.
        blob(cx, cy, 5 * (1 - t) + 1, kWater, 1 - t);
    } else if (file == "sparkle") {
        for (int i = 0; i < 6; ++i)
            blob(cx + (Noise(k, i) - 0.5) * (w - 6), h - 6 - Noise(k, i, 1) * (h - 12), 3.5, kMagic,
                 0.9);
    } else if (file == "lightning") {
        // The flare peaks at k = 2: over five frames the radius goes 5.4, 7.1, 8.8, 7.1, 5.4.
        blob(cx, cy, 2 + (4 - std::abs(k - 2)) * 1.7, kSpark, 1.0);
    } else if (file == "glow") {
        // Half a sine wave swells the radius from 6 to 14 and back, so the first and last phases
        // match and the animation can loop.
        blob(cx, cy, 6 + 8 * std::sin(t * kPi), kLight, 0.8);
    } else if (file == "chain") {
        // Seven colours of five frames each, flaring like the single lightning.
        static constexpr int kColours[7] = {kSpark, kMagic, kLight, kWater, kIce, kFire, kRune};
        // k splits into a colour, k / 5, and a step within its flare, k % 5. Frame 12 is colour 2,
        // kLight, at its brightest step.
        const int f = k % 5;
        blob(cx, cy, 2 + (4 - std::abs(f - 2)) * 1.7, kColours[(k / 5) % 7], 1.0);
    } else if (file == "star") {
        // Frame 8 is the star falling; frames 0 to 7 the burst where it lands.
        if (k == 8) {
            blob(cx, cy, 6, kLight, 1.0);
            blob(cx, cy - 8, 3, kSpark, 0.6);
        } else {
            // The burst spreads from radius 3 to 13.5 over frames 0 to 7 while its strength falls
            // from 1 to 0.3.
            for (int i = 0; i < 6; ++i) {
                const double a = 2 * kPi * i / 6, r = 3 + k * 1.5;
                blob(cx + std::cos(a) * r, cy + std::sin(a) * r * 0.6, 3, kLight, 1 - k / 10.0);
            }
        }
    } else if (file == "lens") {
        // The lens is drawn by bending the picture; its sprite is a faint rim.
        for (int i = 0; i < 16; ++i) {
            const double a = 2 * kPi * i / 16;
            blob(cx + std::cos(a) * (w / 2.0 - 3), cy + std::sin(a) * (h / 2.0 - 3), 2, kLight,
                 0.3);
        }
    } else {
        blob(cx, cy, std::min(w, h) / 2.0, kMagic, 1);
    }
    return c;
}

// --- Structures

// The whole picture of a building, W x F tiles; ruin draws what is left of it.
Canvas8 BuildingPicture(const std::string& file, int tw, int th, int fh, bool ruin, int phase) {
    const int w = tw * 32, h = fh * 32;
    Canvas8 c(w, h);
    // Rows above this line hold only what rises over the footprint. A building 2 tiles deep and 3
    // high has it at y = 32.
    const int groundTop = (fh - th) * 32; // the footprint's top row
    if (file == "bridge") {
        // One plank every 4 pixels in two alternating shades; in the ruin every third plank is
        // painted nearly black instead. The bridge handles its own ruin and returns, so it never
        // reaches the common rubble heap.
        for (int y = 0; y < h; y += 4)
            c.Rect(2, y, w - 2, y + 3, W(kTimber, ruin && (y / 4) % 3 == 1 ? 1 : 6 + (y / 4) % 2));
        for (int side : {0, w - 6}) {
            c.Rect(side, 0, side + 6, h, W(kTimber, 4));
            for (int y = 4; y < h; y += 24)
                c.Rect(side, y, side + 6, y + 5, W(kTimber, 2));
        }
        return c;
    }
    // Only the intact well is drawn here; its ruin falls through to the common heap further down.
    if (file == "well" && !ruin) {
        // A ring of stones round dark water, two posts and a little roof over it.
        const double cx = w / 2.0, cy = h - 9.0;
        c.Ellipse(cx, cy, w / 2.0 - 2, 7, W(kStone, 8), 4);
        c.Ellipse(cx, cy - 2, w / 2.0 - 6, 4, W(kWindow, 1));
        for (int side : {4, w - 7})
            c.Rect(side, h - 44, side + 3, int(cy), W(kTimber, 4));
        c.Polygon({1.0, double(h - 40), double(w - 1), double(h - 40), w / 2.0, double(h - 56)},
                  W(kRoof, 7));
        c.Line(cx, h - 40.0, cx, cy - 6, 1, W(kCoal, 4)); // the rope
        return c;
    }
    if (file == "campfire") {
        // A ring of stones round two crossed logs; the flames flicker from phase to phase, and
        // the ruin is the cold ashes.
        const double cx = w / 2.0, base = h - 9.0;
        for (int i = 0; i < 9; ++i) {
            const double a = 2 * kPi * i / 9;
            c.Ellipse(cx + std::cos(a) * 11, base + std::sin(a) * 4.5, 3, 2, W(kStone, 6 + i % 3),
                      2);
        }
        c.Line(cx - 9, base + 2, cx + 8, base - 3, 3, W(kTimber, 3));
        c.Line(cx - 8, base - 3, cx + 9, base + 2, 3, W(kTimber, 4));
        // The ruin returns before any flame is drawn, leaving stones, logs and ashes.
        if (ruin) {
            c.Ellipse(cx, base, 7, 2.5, W(kCoal, 2));
            return c;
        }
        for (int i = 0; i < 5; ++i) {
            const double x = cx - 6 + i * 3 + (Noise(phase, i) - 0.5) * 2;
            // The middle tongue, i = 2, is 6 pixels taller, giving the fire a peak.
            const double top = base - 12 - 10 * Noise(phase, i, 1) - (i == 2 ? 6 : 0);
            c.Polygon({x - 3, base - 1, x + 3, base - 1, x + (Noise(phase, i, 2) - 0.5) * 3, top},
                      W(kFlame, 4 + (i + phase) % 5));
        }
        c.Ellipse(cx, base - 3, 4, 2, W(kFlame, 9));
        return c;
    }
    // Common ruin for every building without its own: ten lumps per tile of width along the bottom
    // edge, one in three of them timber, and a leaning charred beam. This must stay ahead of the
    // tower and house drawings, which do not look at ruin.
    if (ruin) {
        for (int i = 0; i < tw * 10; ++i)
            c.Ellipse(6 + (w - 12) * Noise(i, 1), h - 4 - 18 * Noise(i, 2) * Noise(i, 3),
                      4 + 3 * Noise(i, 4), 3, W(i % 3 ? kStone : kTimber, 5 + i % 4), 3);
        c.Line(w * 0.3, h - 6, w * 0.45, h - 30, 3, W(kCoal, 3));
        return c;
    }
    if (file == "tower") {
        c.Rect(4, 10, w - 4, h - 2, W(kStone, 7));
        // Upright joints between the stones, shifted by half a stone in alternate courses: y = 12
        // gives an offset of 6, y = 20 gives 0.
        for (int y = 12; y < h - 2; y += 8)
            for (int x = 4 + (y / 8 % 2) * 6; x < w - 4; x += 12)
                c.Rect(x, y, x + 1, y + 7, W(kStone, 4));
        for (int x = 2; x < w - 2; x += 7)
            c.Rect(x, 4, x + 4, 12, W(kStone, 9));
        c.Rect(12, h - 18, 20, h - 2, W(kTimber, 3)); // door
        // Window and beacon are dark in phase 0 and lit in all later ones. Those phases are
        // exported only through the animation mask, so the mask has to mark the tiles they lie in
        // for the light to show.
        c.Rect(13, 40, 19, 50, phase ? W(kWindow, 8) : W(kCoal, 2));
        if (phase) // the beacon on top
            c.Ellipse(w / 2.0, 8, 7, 6, W(kFlame, 9), 4);
        return c;
    }
    // Houses: walls on the footprint's upper part, a roof above.
    const int wallTop = groundTop - 6, wallBottom = h - 2;
    c.Rect(2, wallTop, w - 2, wallBottom, W(kPlaster, 8));
    for (int x = 2; x < w - 2; x += 16)
        c.Rect(x, wallTop, x + 3, wallBottom, W(kTimber, 4));
    c.Rect(2, wallTop, w - 2, wallTop + 3, W(kTimber, 4));
    const int roofBase = wallTop + 4;
    const int roof = file == "shop" ? kSlate : kRoof;
    c.Polygon({0.0, double(roofBase), double(w), double(roofBase), w - 10.0, 6.0, 10.0, 6.0},
              W(roof, 7));
    for (int y = 10; y < roofBase; y += 5)
        c.Line(8 + (roofBase - y) * 0.0, y, w - 8.0, y, 1, W(roof, 4));
    // Door and windows.
    const int door = w / 2;
    c.Rect(door - 6, wallBottom - 20, door + 6, wallBottom, W(kTimber, 2));
    // Windows come every 28 pixels, except where the centre would lie within 12 pixels of the
    // door's. At w = 96 the centres are 16, 44 and 72 with the door at 48, so the middle one is
    // left out.
    for (int x = 10; x < w - 14; x += 28)
        if (std::abs(x + 6 - door) > 12) {
            c.Rect(x, wallTop + 12, x + 12, wallTop + 24, W(kWindow, 6));
            c.Rect(x + 5, wallTop + 12, x + 7, wallTop + 24, W(kTimber, 3));
        }
    if (file == "shop") {
        // An awning in stripes over the door.
        for (int i = 0; i < 6; ++i)
            c.Rect(door - 18 + i * 6, wallBottom - 30, door - 12 + i * 6, wallBottom - 24,
                   W(i % 2 ? kBanner : kPlaster, 7));
    }
    if (file == "tavern") {
        // A chimney in the top right tile, smoking in the later phases, and a sign.
        c.Rect(w - 26, 2, w - 16, 22, W(kStone, 6));
        // Phase 0 has no smoke. Later phases push the puffs one pixel to the right each time and
        // swap their heights.
        if (phase > 0)
            for (int i = 0; i < 3; ++i)
                c.Ellipse(w - 21 + i * 2 + phase, 1 + 2 * ((i + phase) % 2), 3.5 - i * 0.5, 2.5,
                          W(kSmoke, 8 + i), 2);
        c.Rect(door + 10, wallBottom - 34, door + 24, wallBottom - 24, W(kBanner, 6));
        c.Ellipse(door + 17, wallBottom - 29, 3, 3, W(kWindow, 9));
    }
    return c;
}

// Tile (col, row) of a picture.
Canvas8 Tile(const Canvas8& picture, int col, int row) {
    // Copies opacity along with colour. The caller must pass a column and row inside the picture.
    Canvas8 t(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            t.Put(x, y, picture.At(col * 32 + x, row * 32 + y),
                  picture.AlphaAt(col * 32 + x, row * 32 + y));
    return t;
}

// Writes each set twice, the pictures as rel.256 and their outlines as relb.256. Both lists are
// filled in the same loop, so frame n of one belongs to frame n of the other.
void WriteWithOverlay(const std::string& out, const std::string& rel,
                      const std::vector<Canvas8>& frames, const Palette& palette) {
    std::vector<spritec::Frame> body, overlay;
    for (const Canvas8& c : frames) {
        body.push_back(c.ToFrame());
        overlay.push_back(c.Outline(1).ToFrame());
    }
    WriteSet(out, rel + ".256", spritec::SetKind::Sprite256, body, &palette);
    WriteSet(out, rel + "b.256", spritec::SetKind::Sprite256, overlay, &palette);
}

} // namespace

void GenerateObjects(const std::string& data, const std::string& out) {
    CRegistry reg;
    reg.CompileText(ReadTextFile(data + "/objects/objects.reg.txt"));
    std::vector<std::unique_ptr<CObjectSpriteFile>> files;
    std::vector<std::unique_ptr<CObjectDesc>> descs;
    ReadObjectEntries(reg, "objects.reg", files, descs);
    const Palette palette = WorldPalette();
    for (size_t i = 0; i < files.size(); ++i) {
        // The prefix is cut off by length alone, so catalogue paths must begin with it; what
        // remains is the name ObjectFrame compares and the output path.
        const std::string name = files[i]->path.substr(std::string("graphics\\objects\\").size());
        int frames = 0, w = 0, h = 0, cx = 0, cy = 0;
        // Several objects may share one sprite file, so the frame count is the highest any of them
        // reaches. An object with firstFrame 3, one phase and sequence offsets up to 2 needs
        // frames 0 to 5, hence a count of 6.
        for (const auto& d : descs) {
            if (!d || d->file != int(i))
                continue;
            const int first = std::max(d->firstFrame, 0);
            frames = std::max(frames, first + std::max(d->phases, 1));
            for (DWORD offset : d->sequence)
                frames = std::max(frames, first + int(offset) + 1);
            // The last object using the file decides size and centre for the whole set.
            w = d->width, h = d->height, cx = d->centerX, cy = d->centerY;
        }
        // A file that no object refers to leaves frames at 0 and is reported here as well.
        if (frames == 0 || w <= 0 || h <= 0)
            Fail("objects.reg: no object with a size uses File" + std::to_string(i));
        std::vector<Canvas8> list;
        for (int f = 0; f < frames; ++f)
            list.push_back(ObjectFrame(name, f, w, h, cx, cy));
        WriteWithOverlay(out, Rel("objects", name), list, palette);
    }
}

void GenerateProjectiles(const std::string& data, const std::string& out) {
    CRegistry reg;
    reg.CompileText(ReadTextFile(data + "/projectiles/projectiles.reg.txt"));
    std::vector<std::unique_ptr<CProjectileSpriteFile>> descs;
    ReadProjectileEntries(reg, "projectiles.reg", descs);
    const Palette palette = ProjectilePalette(false);
    for (const auto& d : descs) {
        if (!d)
            continue;
        const int phases = std::max(d->phases, 1);
        // Any rotationPhases other than 1 means 16 directions. With flip only steps 0 to 8 are
        // drawn, south through west to north, since steps 9 to 15 are their mirror images.
        const int turns = d->rotationPhases == 1 ? 1 : d->flip ? 9 : 16;
        std::vector<Canvas8> list;
        // The phases of one direction stay together, so a frame's index is t * phases + k.
        // GlowFrame takes no direction, so a .16a set with several turns repeats the same phases
        // for each.
        for (int t = 0; t < turns; ++t)
            for (int k = 0; k < phases; ++k)
                list.push_back(d->a16 ? GlowFrame(d->fileName, k, phases, d->width, d->height)
                                      : ShotFrame(d->fileName, t, k, phases, d->width, d->height));
        const std::string rel = Rel("projectiles", d->fileName);
        if (d->a16) {
            std::vector<spritec::Frame> frames;
            for (const Canvas8& c : list)
                frames.push_back(c.ToFrame());
            // Soft-edged sets are written alone, without the outline set that goes with the .256
            // ones.
            WriteSet(out, rel + ".16a", spritec::SetKind::A16, frames, &palette);
        } else {
            WriteWithOverlay(out, rel, list, palette);
        }
    }
    WritePaletteFile(out, "projectiles/projectiles.pal", ProjectilePalette(false));
    WritePaletteFile(out, "projectiles/projectile_.pal", ProjectilePalette(true));
    // The two smoke trails: six puffs, oldest first, each fainter and larger.
    for (int s = 0; s < 2; ++s) {
        std::vector<spritec::Frame> frames;
        for (int k = 0; k < 6; ++k) {
            Canvas8 c(24, 24);
            // The radius grows from 4 to 11, which still fits the 12 pixels from the centre to the
            // edge of the canvas.
            const double r = 4 + k * 1.4;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    const double d = std::hypot(x + 0.5 - 12, y + 0.5 - 12) / r;
                    // Opacity falls off towards the rim and is scaled by 14 for the first puff
                    // down to 4 for the last. Set 0 takes the smoke ramp, set 1 the ice ramp.
                    if (d < 1)
                        c.Put(x, y, (s ? kIce : kSmokeP) + 5 + int((1 - d) * 6),
                              int((1 - d) * (14 - 2 * k)));
                }
            frames.push_back(c.ToFrame());
        }
        WriteSet(out, "projectiles/smoke" + std::to_string(s) + "/sprites.16a",
                 spritec::SetKind::A16, frames, &palette);
    }
}

void GenerateStructures(const std::string& data, const std::string& out) {
    CRegistry reg;
    reg.CompileText(ReadTextFile(data + "/structures/structures.reg.txt"));
    std::vector<std::unique_ptr<CStructureSpriteFile>> descs;
    ReadStructureEntries(reg, "structures.reg", descs);
    const Palette palette = WorldPalette();
    for (const auto& d : descs) {
        if (!d)
            continue;
        const int tw = d->tileWidth, th = d->tileHeight, fh = d->fullHeight;
        // A full height below the footprint's depth would put groundTop above the picture, so it
        // is refused along with empty sizes.
        if (tw <= 0 || th <= 0 || fh < th)
            Fail("structures.reg: structure " + std::to_string(d->id) + " has no usable size");
        std::vector<Canvas8> list;
        const std::string file = d->path.substr(std::string("graphics\\structures\\").size());
        // The set's order is fixed: all tiles of the intact picture row by row, then the animated
        // tiles of each later phase, then all tiles of the ruin. With 2 by 3 tiles, 3 phases and 2
        // animated tiles that makes 6 + 4 + 6 = 16 frames, the ruin starting at 10.
        const Canvas8 whole = BuildingPicture(file, tw, th, fh, false, 0);
        for (int r = 0; r < fh; ++r)
            for (int col = 0; col < tw; ++col)
                list.push_back(Tile(whole, col, r));
        // The animated tiles of each later phase, in mask order.
        for (int p = 1; p < std::max(d->phases, 1); ++p) {
            const Canvas8 phase = BuildingPicture(file, tw, th, fh, false, p);
            // Without a mask there are no animated tiles, so the ruin follows the intact picture
            // directly whatever the phase count.
            if (!d->animMask)
                break;
            // The mask holds one character per tile, row by row, with '-' for a still tile. At
            // width 2, index 5 is column 1, row 2. It must not be longer than tw * fh, or Tile
            // would read outside the picture.
            for (size_t i = 0; i < d->animMask->size(); ++i)
                if ((*d->animMask)[i] != '-')
                    list.push_back(Tile(phase, int(i) % tw, int(i) / tw));
        }
        const Canvas8 ruin = BuildingPicture(file, tw, th, fh, true, 0);
        for (int r = 0; r < fh; ++r)
            for (int col = 0; col < tw; ++col)
                list.push_back(Tile(ruin, col, r));
        WriteWithOverlay(out, Rel("structures", file), list, palette);
    }
}

} // namespace artgen
