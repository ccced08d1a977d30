// Unit sprite sets: every sprite file of the unit catalogue in the layout its entries declare,
// the composed hero figures of the armour folders, the unit palettes and the human palettes.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "foundation/catalogues/catalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/registry.h"
#include "tools/artgen/artgen.h"
#include "tools/artgen/palettes.h"

namespace artgen {

namespace {

// Weapon folders of the composed figures (every weapon of main\text\heropicture.txt, alone and
// with "_" for a second hand in use, and "mage") and the unit kind whose entry gives their
// layout. Every folder exists under both armour folders, whoever may end up in it.
const std::map<std::string, int> kWeaponKinds = {
    {"unarmed", 1},      {"unarmed_", 2},  {"swordsman", 3}, {"swordsman_", 4}, {"swordsman2h", 5},
    {"swordsman2h_", 5}, {"axeman", 7},    {"axeman_", 8},   {"axeman2h", 9},   {"axeman2h_", 9},
    {"clubman", 10},     {"clubman_", 11}, {"pikeman", 12},  {"pikeman_", 13},  {"archer", 14},
    {"archer_", 14},     {"bowman", 14},   {"bowman_", 14},  {"xbowman", 15},   {"xbowman_", 15},
    {"mage", 23},        {"mage_st", 24},  {"mage_st_", 24},
};

// Frame layout of a set for one catalogue entry.
struct Layout {
    // With Flip the stored views cover half a circle: 9 standing views 22.5 degrees apart, or 5
    // action views 45 degrees apart, both run from south through west to north. Without it, 16 and
    // 8 views go all the way round.
    int B = 9, n = 5; // standing frames and stored directions (Flip); 16 and 8 without
    int M = 0, MB = 0, A = 0, D = 0, I = 0, O = 0;
    int W = 0, H = 0, CX = 0, CY = 0;

    explicit Layout(const CUnitDesc& d) {
        // A negative phase count becomes zero, so that action adds no frames instead of taking
        // some away from the total.
        auto z = [](int v) { return std::max(v, 0); };
        if (!d.flip)
            B = 16, n = 8;
        MB = z(d.moveBeginPhases);
        // M counts the begin phases too: they are stored ahead of the walking phases within each
        // direction, and PoseOf separates them again with MB.
        M = z(d.movePhases) + MB;
        A = z(d.attackPhases);
        D = z(d.dyingPhases);
        I = z(d.idlePhases);
        O = z(d.bonePhases);
        W = d.width, H = d.height, CX = d.centerX, CY = d.centerY;
    }
    // Must agree with the blocks that PoseOf walks through. Idle and bone phases share the last
    // block, hence the maximum. With Flip, M = 10, A = 4, D = 5, I = 0 and O = 1 the set has 9 + 5
    // x 19 + 5 = 109 frames.
    int Frames() const { return B + n * (M + A + D) + n * std::max(I, O); }
    // Compares every field, so units that share a sprite file must agree on frame size and centre
    // as well as on phase counts.
    bool operator==(const Layout&) const = default;
};

enum class Action { Stand, Move, Attack, Fall, Idle, Remains };

struct Pose {
    Action action = Action::Stand;
    double angle = 0; // radians from south, turning through west
    int k = 0;        // frame of the action
    int count = 1;    // frames of the action
    bool beginStep = false;
};

// Turns a frame number back into action, direction and phase. The order is standing, move, attack,
// fall, then idle or remains; inside a block all phases of one direction come before the next
// direction. With Flip, M = 10 and A = 4, frame 64 leaves r = 55, passes the 50 move frames with 5
// over, and becomes attack phase 1 at 45 degrees.
Pose PoseOf(const Layout& l, int f) {
    Pose p;
    if (f < l.B) {
        p.angle = f * kPi / 8;
        return p;
    }
    int r = f - l.B;
    // A block that doesn't contain the frame takes its size off r, so the calls below must keep
    // the order in which the sets are stored, and each block may be tried only once. A block with
    // no phases takes off nothing.
    auto block = [&](int per, Action a) {
        if (per > 0 && r < l.n * per) {
            p.action = a;
            p.angle = (r / per) * kPi / 4;
            p.k = r % per;
            p.count = per;
            return true;
        }
        r -= l.n * per;
        return false;
    };
    // Phases after the begin steps are renumbered from zero, with the count reduced to match, so
    // that the walk cycle spans a full period. With MB = 2 and M = 10, phase 5 becomes 3 of 8.
    if (block(l.M, Action::Move)) {
        p.beginStep = p.k < l.MB;
        if (!p.beginStep) {
            p.k -= l.MB;
            p.count -= l.MB;
        }
        return p;
    }
    if (block(l.A, Action::Attack) || block(l.D, Action::Fall))
        return p;
    // Idle phases win over bone phases when an entry has both, since the two share one place in
    // the layout.
    if (block(l.I > 0 ? l.I : l.O, l.I > 0 ? Action::Idle : Action::Remains))
        return p;
    return p;
}

// What DrawHumanoid needs besides the pose. Ramps are stored instead of colours, so one set of
// pixels serves every palette; whatever uses kBody changes colour with the palette. A chest left
// at kBody also means that there is no separate armour colour.
struct Gear {
    std::string weapon = "unarmed"; // the weapon folder without a trailing "_"
    bool shield = false;
    bool mage = false;
    Ramp chest = kBody; // armour colour
    Ramp skin = kSkin;
    Ramp legs = kCloth;
    double scale = 1.0;
    bool bones = false; // a skeleton
};

// Screen direction of a facing, and the figure's right hand side.
struct Facing {
    // Screen y grows downwards, so angle 0 gives (0, 1), towards the viewer, and a quarter turn
    // gives (-1, 0), to the left. The right hand of a figure that faces the viewer is therefore on
    // the left of the screen, with rx = -1.
    double dx, dy, rx, ry;
    explicit Facing(double a)
        : dx(-std::sin(a)), dy(std::cos(a)), rx(-std::cos(a)), ry(-std::sin(a)) {}
};

// A figure's body point: horizontal offset from the feet and height above them; a falling
// figure leans back by phi.
struct Body {
    // At phi = 0 a point stays straight above the feet. As phi grows its height shrinks with the
    // cosine while it slides sideways with the sine, by at most the share backX of its height; the
    // sign of backX picks the side.
    double cx, feet, phi, backX;
    double X(double hx, double height) const { return cx + hx + backX * height * std::sin(phi); }
    double Y(double height) const { return feet - height * std::cos(phi); }
};

// Only the sign of the facing counts: it puts the skull on the left or the right. The blood goes
// first so that the bones lie on top of it, and callers that pass true for bones get none.
void DrawRemains(Canvas8& c, double cx, double feet, double s, const Facing& f, bool bones) {
    if (!bones)
        c.Ellipse(cx + 2, feet - 1, 11 * s, 4 * s, R(kBlood, 2), 0);
    c.Line(cx - 8 * s, feet - 2, cx + 6 * s, feet + 1, 2.2 * s, R(kBone, 6));
    c.Line(cx - 4 * s, feet + 2, cx + 9 * s, feet - 3, 2 * s, R(kBone, 5));
    c.Ellipse(cx + 10 * s * (f.dx >= 0 ? 1 : -1), feet - 3, 3.5 * s, 3 * s, R(kBone, 8), 3);
    c.Put(int(cx + 10 * s * (f.dx >= 0 ? 1 : -1)) - 1, int(feet - 3), R(kShade, 0));
}

// A weapon held at the hand, pointing along (wx, wy).
void DrawWeapon(Canvas8& c, const std::string& weapon, double hx, double hy, double wx, double wy,
                double s) {
    // The direction is used at the length it comes in, not normalised, so a weapon pointing partly
    // towards or away from the viewer is drawn shorter. Lengths are given for scale 1.
    auto along = [&](double len, double& x, double& y) {
        x = hx + wx * len * s;
        y = hy + wy * len * s;
    };
    double ex, ey;
    if (weapon == "swordsman" || weapon == "swordsman2h") {
        const double len = weapon == "swordsman2h" ? 17 : 12;
        along(len, ex, ey);
        c.Line(hx, hy, ex, ey, 2 * s, R(kSteel, 9));
        // (-wy, wx) is the weapon's direction turned by a quarter, which lays the guard across the
        // blade at the hand. The axe head, the bow and the crossbow's arms use the same turn.
        c.Line(hx - wy * 3 * s, hy + wx * 3 * s, hx + wy * 3 * s, hy - wx * 3 * s, 1.5 * s,
               R(kGold, 4));
    } else if (weapon == "axeman" || weapon == "axeman2h") {
        const double len = weapon == "axeman2h" ? 17 : 12;
        along(len, ex, ey);
        c.Line(hx, hy, ex, ey, 1.6 * s, R(kWood, 5));
        c.Ellipse(ex - wy * 2.5 * s, ey + wx * 2.5 * s, 3.5 * s, 3.5 * s, R(kSteel, 8), 3);
    } else if (weapon == "clubman") {
        along(11, ex, ey);
        c.Line(hx, hy, ex, ey, 2 * s, R(kWood, 5));
        c.Ellipse(ex, ey, 3 * s, 3 * s, R(kWood, 7), 3);
    } else if (weapon == "pikeman") {
        double bx, by;
        along(-6, bx, by);
        along(22, ex, ey);
        c.Line(bx, by, ex, ey, 1.4 * s, R(kWood, 6));
        c.Line(ex, ey, ex + wx * 4 * s, ey + wy * 4 * s, 2 * s, R(kSteel, 10));
    } else if (weapon == "archer" || weapon == "bowman") {
        // A bow across the facing: an arc and its string.
        for (int i = -4; i <= 4; ++i) {
            // t runs from -1 to 1 in nine dots. The spread is 9 t across the aim and the bulge 3
            // (1 - t x t) along it, which is zero at both tips, so the string drawn between the
            // tips meets the arc.
            const double t = i / 4.0;
            const double bx = hx + (-wy * t * 9 + wx * (1 - t * t) * 3) * s;
            const double by = hy + (wx * t * 9 + wy * (1 - t * t) * 3) * s;
            c.Ellipse(bx, by, 1.1 * s, 1.1 * s, R(kWood, 6));
        }
        c.Line(hx - wy * 9 * s, hy + wx * 9 * s, hx + wy * 9 * s, hy - wx * 9 * s, 0.5,
               R(kBone, 10));
    } else if (weapon == "xbowman") {
        along(9, ex, ey);
        c.Line(hx, hy, ex, ey, 2.2 * s, R(kWood, 5));
        c.Line(ex - wy * 5 * s, ey + wx * 5 * s, ex + wy * 5 * s, ey - wx * 5 * s, 1.4 * s,
               R(kSteel, 7));
    } else if (weapon == "mage_st") {
        // The staff stays nearly upright whatever the swing: only wx leans its top, by up to 3
        // pixels at scale 1, and wy is ignored.
        c.Line(hx, hy + 9 * s, hx + wx * 3 * s, hy - 16 * s, 1.6 * s, R(kWood, 6));
        c.Ellipse(hx + wx * 3 * s, hy - 17 * s, 2.5 * s, 2.5 * s, R(kGlow, 9), 4);
    } else if (weapon == "mage") {
        c.Ellipse(hx + wx * 2 * s, hy + wy * 2 * s, 2.6 * s, 2.6 * s, R(kGlow, 10), 4);
    }
}

// A humanoid standing on (cx, feet) of the canvas.
void DrawHumanoid(Canvas8& c, double cx, double feet, const Pose& p, const Gear& g) {
    const double s = g.scale;
    const Facing f(p.angle);
    if (p.action == Action::Remains) {
        DrawRemains(c, cx, feet, s, f, g.bones);
        return;
    }
    Body b{cx, feet, 0, 0};
    if (p.action == Action::Fall) {
        // The fraction is above zero in the first frame and below one in the last, so the fall
        // starts at once and never gets quite flat. With five frames phi goes from about 0.26 to
        // 1.32 radians.
        b.phi = (p.k + 1.0) / (p.count + 0.5) * 1.45;
        // The body tips away from where it faces: to the left when it looks right, and to the
        // right when it looks left.
        b.backX = f.dx >= 0 ? -0.6 : 0.6;
    }
    double step = 0;
    if (p.action == Action::Move)
        step = p.beginStep ? 0.5 : std::sin(2 * kPi * p.k / std::max(p.count, 1));
    // The weapon: raised before the blow, then swung down along the facing.
    double swing = 0.9;
    // A larger swing points the weapon higher. Five frames give 1.5, 1.0, 0.5, 0 and -0.5; the max
    // guards the division when the attack has a single frame, which then stays raised.
    if (p.action == Action::Attack)
        swing = 1.5 - 2.0 * p.k / std::max(p.count - 1, 1);
    if (p.action == Action::Fall)
        swing = -0.6;
    // The direction in plan is shortened by the cosine of the swing, and its vertical part
    // flattened by 0.7 for the tilted view. Subtracting the sine lifts the tip, as up is negative
    // y.
    const double wx = f.dx * std::cos(swing), wy = f.dy * std::cos(swing) * 0.7 - std::sin(swing);
    const double handH = 18 * s, shoulder = 6 * s;
    // The hands go through Body, so in a fall they lean and sink with the torso, and whatever they
    // hold follows.
    const double hx = b.X(f.rx * shoulder + f.dx * 3 * s, handH);
    const double hy = b.Y(handH) + f.ry * 2 * s + f.dy * 2 * s;
    const double ox = b.X(-f.rx * shoulder + f.dx * 2 * s, handH);
    const double oy = b.Y(handH) - f.ry * 2 * s + f.dy * 2 * s;
    const bool behind = f.dy < -0.2; // facing away: held things are behind the body

    // Runs once per figure: before the body when it faces away, so that the torso covers shield
    // and weapon, otherwise at the end so that they cover the torso.
    auto held = [&] {
        if (g.shield) {
            // The shield is wooden for an unarmed figure and steel with any weapon.
            const Ramp ramp = g.weapon == "unarmed" ? kWood : kSteel;
            c.Ellipse(ox, oy, 5 * s, 6 * s, R(ramp, 7), 4);
            c.Ellipse(ox, oy, 1.5 * s, 1.5 * s, R(kGold, 6));
        }
        DrawWeapon(c, g.weapon, hx, hy, wx, wy, s);
    };
    if (behind)
        held();

    // Legs, or the hem of a robe.
    if (g.mage) {
        const double top = b.Y(22 * s), bottom = b.Y(0);
        c.Polygon({b.X(-5 * s, 22 * s), top, b.X(5 * s, 22 * s), top, b.X(8 * s, 0), bottom,
                   b.X(-8 * s, 0), bottom},
                  R(kBody, 3));
    } else {
        for (int side = -1; side <= 1; side += 2) {
            // The sign of step picks the leg that swings. At step = 1 and scale 1 the foot of side
            // 1 is lifted 3 pixels and set 2.5 forward, while the other stays on the ground 2.5
            // behind.
            const double lift = std::max(0.0, side * step) * 3 * s;
            const double fwd = side * step * 2.5 * s;
            const double x = b.X(side * 3 * s + f.dx * fwd, 0);
            c.Line(b.X(side * 3 * s, 13 * s), b.Y(13 * s), x, b.Y(lift), 3.2 * s,
                   R(g.bones ? kBody : g.legs, 5));
            c.Ellipse(x, b.Y(lift) - 0.5, 2.2 * s, 1.4 * s, R(g.bones ? kBody : kLeather, 2));
        }
    }
    // Body and belt.
    c.Ellipse(b.X(0, 20 * s), b.Y(20 * s), 6.5 * s, 8 * s, R(g.chest, 7), 4);
    // Armour ramps don't change with the player, so a patch of the body ramp keeps the owner
    // recognisable on an armoured chest.
    if (g.chest != kBody && !g.bones)
        c.Ellipse(b.X(0, 22 * s), b.Y(22 * s), 3 * s, 4 * s, R(kBody, 6), 3); // the owner's colour
    if (g.bones) {
        for (int i = 0; i < 3; ++i)
            c.Line(b.X(-5 * s, (17 + 3 * i) * s), b.Y((17 + 3 * i) * s),
                   b.X(5 * s, (17 + 3 * i) * s), b.Y((17 + 3 * i) * s), 1, R(kShade, 2));
    } else {
        c.Line(b.X(-6 * s, 14 * s), b.Y(14 * s), b.X(6 * s, 14 * s), b.Y(14 * s), 1.6 * s,
               R(kLeather, 3));
    }
    // Arms to the hands.
    c.Line(b.X(f.rx * shoulder, 25 * s), b.Y(25 * s), hx, hy, 2.6 * s, R(g.chest, 5));
    c.Line(b.X(-f.rx * shoulder, 25 * s), b.Y(25 * s), ox, oy, 2.6 * s, R(g.chest, 5));
    c.Ellipse(hx, hy, 1.6 * s, 1.6 * s, R(g.skin, 7));
    c.Ellipse(ox, oy, 1.6 * s, 1.6 * s, R(g.skin, 7));
    // The head, with the face towards the facing: hair covers the back of it.
    const double headX = b.X(0, 32 * s), headY = b.Y(32 * s);
    c.Ellipse(headX, headY, 5 * s, 5 * s, R(g.skin, 8), 3);
    if (!g.bones) {
        const Ramp hair = g.mage ? kBody : kHair;
        // The hair is shifted against the facing and drawn over the head. Facing the viewer it
        // sits 3.1 pixels above the head's centre at scale 1 and leaves the face free; facing away
        // the shift nearly cancels to 0.1 and it covers the head.
        c.Ellipse(headX - f.dx * 2.2 * s, headY - 1.5 * s - f.dy * 1.6 * s, 4.6 * s, 4 * s,
                  R(hair, 6), 3);
        if (g.mage) // a pointed hood
            c.Polygon({headX - 4 * s, headY - 2 * s, headX + 4 * s, headY - 2 * s,
                       headX - f.dx * 2 * s, headY - 10 * s},
                      R(kBody, 5));
    }
    // True up to about 117 degrees from south, so the face still shows at 112.5 degrees, although
    // held things are already drawn behind the body there.
    if (f.dy > -0.45) {
        // Eyes and nose: the facing mark.
        const double ex = headX + f.dx * 3 * s, ey = headY + f.dy * 1.5 * s + 0.5 * s;
        const int eye = g.bones ? R(kShade, 0) : R(kShade, 1);
        // floor rounds the same way on both sides of zero, where a plain cast would pull negative
        // coordinates towards it and shift the eyes against each other.
        c.Put(int(std::floor(ex - f.rx * 1.6 * s)), int(std::floor(ey)), eye);
        c.Put(int(std::floor(ex + f.rx * 1.6 * s)), int(std::floor(ey)), eye);
        c.Put(int(std::floor(headX + f.dx * 4.6 * s)), int(std::floor(ey + 1.5 * s)), R(g.skin, 3));
    }
    if (!behind)
        held();
}

// A four-legged creature (wolf, spider) or the dragon, oriented along the facing.
void DrawBeast(Canvas8& c, double cx, double feet, const Pose& p, const std::string& kind,
               double s) {
    const Facing f(p.angle);
    if (p.action == Action::Remains) {
        DrawRemains(c, cx, feet, s, f, true);
        return;
    }
    const double ax = f.dx, ay = f.dy * 0.6; // along the body, foreshortened
    const double sx = f.rx, sy = f.ry * 0.6; // across it
    double lie = 0;
    if (p.action == Action::Fall)
        lie = (p.k + 1.0) / (p.count + 0.5);
    // A fall lowers the body by up to 70 percent: in the last of five frames lie is about 0.91,
    // and a wolf's body height drops from 12 to about 4.4 pixels.
    const double bodyH = (kind == "spider" ? 9 : 12) * s * (1 - 0.7 * lie);
    const double by = feet - bodyH;
    double step = p.action == Action::Move ? std::sin(2 * kPi * p.k / std::max(p.count, 1)) : 0;
    // The head pulls back one pixel in the first attack frame, thrusts 4 forward in the second and
    // 2 in the third, then draws back again; all of it grows with the scale.
    double lunge = p.action == Action::Attack ? (p.k == 1 ? 4 : p.k == 2 ? 2 : -1) * s : 0;

    if (kind == "spider") {
        for (int side = -1; side <= 1; side += 2)
            for (int leg = 0; leg < 4; ++leg) {
                // Four legs a side, attached at -6, -2, 2 and 6 along the body; neighbouring legs
                // kick in opposite directions.
                const double along = (leg - 1.5) * 4 * s;
                const double kick = ((leg % 2) ? step : -step) * 2 * s;
                const double kx = cx + ax * along + sx * side * 4 * s;
                const double ky = by + ay * along + sy * side * 4 * s;
                const double fx = cx + ax * (along * 1.6 + kick) + sx * side * 15 * s;
                const double fy = feet + ay * (along * 1.2) + sy * side * 6 * s;
                // The knee is halfway to the foot and 5 pixels above the hip. The arch flattens as
                // lie grows, so a dying spider's legs collapse with it.
                c.Line(kx, ky, (kx + fx) / 2, ky - 5 * s * (1 - lie), 1.3 * s, R(kBody, 2));
                c.Line((kx + fx) / 2, ky - 5 * s * (1 - lie), fx, fy, 1.2 * s, R(kBody, 2));
            }
        c.Ellipse(cx - ax * 5 * s, by - ay * 5 * s, 8 * s, 7 * s, R(kBody, 6), 4);
        const double hx = cx + ax * (6 * s + lunge), hy = by + ay * (6 * s + lunge);
        c.Ellipse(hx, hy, 4.5 * s, 4 * s, R(kBody, 5), 3);
        if (f.dy > -0.45)
            for (int e = -1; e <= 1; e += 2)
                c.Put(int(hx + ax * 2 * s + sx * e * 1.5 * s), int(hy + ay * 2 * s), R(kBlood, 10));
        return;
    }
    // Legs.
    for (int pair = 0; pair < 2; ++pair)
        for (int side = -1; side <= 1; side += 2) {
            const double along = (pair ? 6 : -6) * s;
            // pair is compared with 0 or 1 from the side test, so the front leg of one side moves
            // together with the hind leg of the other, as in a trot.
            const double kick = (pair == (side > 0) ? step : -step) * 3 * s;
            const double lx = cx + ax * along + sx * side * 3.5 * s;
            const double ly = by + ay * along + sy * side * 3.5 * s;
            c.Line(lx, ly, lx + ax * kick, feet + ay * (along + kick) * 0.5 + sy * side * 2,
                   2.6 * s, R(kBody, 3));
        }
    // Tail, body, head.
    c.Line(cx - ax * 10 * s, by - ay * 10 * s, cx - ax * 16 * s, by - ay * 16 * s - 3 * s, 2.5 * s,
           R(kBody, 4));
    if (kind == "dragon") {
        // Wings, beating while it moves.
        const double beat =
            p.action == Action::Move ? std::cos(2 * kPi * p.k / std::max(p.count, 1)) : 0.3;
        // The wings are drawn before the body, which then covers their roots. At scale 1 the tips
        // move between 24 and 4 pixels above the body's centre, and rest at 17 when the dragon
        // isn't moving.
        for (int side = -1; side <= 1; side += 2)
            c.Polygon({cx + sx * side * 4 * s, by - 4 * s, cx + sx * side * 26 * s - ax * 6 * s,
                       by - (14 + 10 * beat) * s, cx + sx * side * 18 * s - ax * 12 * s,
                       by - 2 * s},
                      R(kBody, 2));
    }
    c.Ellipse(cx, by, 10 * s, 6.5 * s, R(kBody, 7), 4);
    const double hx = cx + ax * (11 * s + lunge), hy = by + ay * (11 * s + lunge) - 4 * s;
    c.Ellipse(hx, hy, 5 * s, 4.2 * s, R(kBody, 6), 3);
    c.Ellipse(hx + ax * 4 * s, hy + ay * 4 * s + 1 * s, 2.6 * s, 2.2 * s, R(kBody, 4)); // snout
    for (int e = -1; e <= 1; e += 2) // ears or horns
        c.Line(hx + sx * e * 2.5 * s, hy - 2 * s, hx + sx * e * 3 * s - ax * 2 * s, hy - 7 * s,
               1.5 * s, R(kind == "dragon" ? kBone : kBody, 5));
    if (f.dy > -0.45)
        for (int e = -1; e <= 1; e += 2)
            c.Put(int(hx + ax * 2 * s + sx * e * 1.8 * s), int(hy + ay * 2 * s - 1),
                  kind == "dragon" ? R(kGlow, 10) : R(kShade, 0));
    // The breath shows only in the third attack frame, when the head is already coming back from
    // its furthest thrust.
    if (kind == "dragon" && p.action == Action::Attack && p.k == 2)
        c.Ellipse(hx + ax * 10 * s, hy + ay * 10 * s, 4 * s, 3 * s, R(kGlow, 8), 4);
}

// The bat hangs around the given centre point instead of standing on it, and only its eyes show
// the facing. A higher beat raises the wing tips: 1 puts them 12 pixels above the centre, -1 level
// with it.
void DrawBat(Canvas8& c, double cx, double cy, const Pose& p) {
    const Facing f(p.angle);
    if (p.action == Action::Remains) {
        DrawRemains(c, cx, cy + 6, 0.6, f, true);
        return;
    }
    double beat = p.action == Action::Move ? std::cos(2 * kPi * p.k / std::max(p.count, 1)) : 0.5;
    double drop = 0;
    // Each frame of the fall drops the bat 3 pixels further, with its wings held almost level.
    if (p.action == Action::Fall)
        drop = (p.k + 1.0) * 3, beat = -0.8;
    if (p.action == Action::Attack)
        beat = p.k ? -1 : 1;
    for (int side = -1; side <= 1; side += 2)
        c.Polygon({cx + side * 2.0, cy - 1 + drop, cx + side * 14.0, cy - 6 - beat * 6 + drop,
                   cx + side * 11.0, cy + 2 + drop, cx + side * 6.0, cy + 1 + drop},
                  R(kBody, 3));
    c.Ellipse(cx, cy + drop, 3.5, 4.5, R(kBody, 6), 3);
    c.Line(cx - 2, cy - 3 + drop, cx - 3, cy - 7 + drop, 1, R(kBody, 5));
    c.Line(cx + 2, cy - 3 + drop, cx + 3, cy - 7 + drop, 1, R(kBody, 5));
    if (f.dy > -0.45) {
        c.Put(int(cx - 1.5 + f.dx * 1.5), int(cy - 1 + drop), R(kBlood, 12));
        c.Put(int(cx + 1.5 + f.dx * 1.5), int(cy - 1 + drop), R(kBlood, 12));
    }
}

void DrawGhost(Canvas8& c, double cx, double feet, const Pose& p) {
    const Facing f(p.angle);
    double bob = 0;
    if (p.action == Action::Idle || p.action == Action::Move)
        bob = std::sin(2 * kPi * p.k / std::max(p.count, 1)) * 2;
    const double top = feet - 36 + bob;
    std::vector<double> sheet = {cx - 5, top + 4, cx + 5, top + 4, cx + 9, feet - 6 + bob};
    // Nine hem points from right to left continue the outline after the right side, so the polygon
    // doesn't cross itself. Every other point is 4 pixels higher, and adding p.k swaps them each
    // frame, which makes the hem ripple. A negative odd sum gives -1, which still counts as true.
    for (int i = 4; i >= -4; --i)
        sheet.insert(sheet.end(), {cx + i * 2.0, feet - 2 + bob - ((i + p.k) % 2 ? 0 : 4)});
    sheet.insert(sheet.end(), {cx - 9, feet - 6 + bob});
    c.Polygon(sheet, R(kBody, 6));
    c.Ellipse(cx, top + 6, 7, 8, R(kBody, 8), 3);
    if (p.action == Action::Attack) {
        // The arm grows from 4 pixels by 4 more with every attack frame.
        const double reach = 4 + 4 * p.k;
        c.Line(cx + f.rx * 6, top + 14, cx + f.rx * 6 + f.dx * reach, top + 14 + f.dy * reach, 2.5,
               R(kBody, 9));
    }
    if (f.dy > -0.45) {
        const double ex = cx + f.dx * 3, ey = top + 6 + f.dy;
        c.Ellipse(ex - f.rx * 2.4, ey, 1.3, 1.8, R(kShade, 0));
        c.Ellipse(ex + f.rx * 2.4, ey, 1.3, 1.8, R(kShade, 0));
    }
}

struct SetStyle {
    std::string kind; // "human" or the creature
    Gear gear;
};

Ramp ArmourRamp(const std::string& material) {
    static const std::map<std::string, Ramp> kRamps = {
        {"leather", kLeather}, {"chain", kSteel},  {"plate", kSteel}, {"cloth", kCloth},
        {"wood", kWood},       {"bone", kBone},    {"bronze", kGold}, {"iron", kSteel},
        {"steel", kSteel},     {"silver", kSteel}, {"gold", kGold},   {"mithril", kSteel},
        {"crystal", kGlow},    {"dragon", kLeaf},  {"magic", kGlow},
    };
    auto it = kRamps.find(material);
    // An unknown armour folder falls back to kBody, and the figure is then drawn like one without
    // armour.
    return it == kRamps.end() ? kBody : it->second;
}

SetStyle StyleOf(const std::string& path) {
    // path: "<folder>\<folder>\sprites"
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs one step past the end so that the last part is stored too, as no separator
    // follows it.
    for (size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '\\') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    SetStyle st;
    if (parts.size() >= 2 && parts[0] == "monsters") {
        st.kind = parts[1];
        // Goblins and skeletons borrow the humanoid figure with their skin on the body ramp, so
        // the creature's palettes tint it. Other creatures keep their own name, which
        // DrawUnitFrame uses to choose a drawing function.
        if (st.kind == "goblin") {
            st.kind = "human";
            st.gear.weapon = "clubman";
            st.gear.skin = kBody;
            st.gear.chest = kLeather;
            st.gear.legs = kLeather;
            st.gear.scale = 0.78;
        } else if (st.kind == "skeleton") {
            st.kind = "human";
            st.gear.weapon = "swordsman";
            st.gear.bones = true;
            st.gear.skin = kBody;
            st.gear.chest = kBody;
        }
        return st;
    }
    st.kind = "human";
    if (parts.size() < 2)
        Fail("a human sprite file without an armour and a weapon folder: " + path);
    std::string weapon = parts[1];
    // A trailing underscore stands for the second hand in use: "swordsman_" becomes the weapon
    // "swordsman" plus a shield. It must come off first, as DrawWeapon compares whole names.
    if (!weapon.empty() && weapon.back() == '_') {
        st.gear.shield = true;
        weapon.pop_back();
    }
    st.gear.weapon = weapon;
    // "mage" wears the robe under every armour folder, but a staff bearer under heroes_l is a
    // fighter and gets legs instead.
    st.gear.mage = weapon == "mage" || (weapon == "mage_st" && parts[0] != "heroes_l");
    if (parts[0] != "heroes" && parts[0] != "heroes_l")
        st.gear.chest = ArmourRamp(parts[0]);
    return st;
}

Canvas8 DrawUnitFrame(const SetStyle& st, const Layout& l, int f) {
    Canvas8 c(l.W, l.H);
    const Pose p = PoseOf(l, f);
    const double cx = l.CX, feet = l.CY;
    if (st.kind == "human")
        DrawHumanoid(c, cx, feet, p, st.gear);
    else if (st.kind == "bat")
        DrawBat(c, cx, feet, p);
    else if (st.kind == "ghost")
        DrawGhost(c, cx, feet, p);
    else
        DrawBeast(c, cx, feet, p, st.kind, st.kind == "dragon" ? 2.4 : 1.0);
    return c;
}

void WriteUnitSet(const std::string& out, const std::string& path, const SetStyle& st,
                  const Layout& l, const Palette& palette) {
    if (l.W <= 0 || l.H <= 0)
        Fail(path + ": the entry has no frame size");
    std::vector<spritec::Frame> body, overlay;
    // Body and outline are made from the same canvas, so frame f of the "b" set always fits frame
    // f of the main one.
    for (int f = 0; f < l.Frames(); ++f) {
        const Canvas8 c = DrawUnitFrame(st, l, f);
        body.push_back(c.ToFrame());
        overlay.push_back(c.Outline(kEdge).ToFrame());
    }
    std::string rel = "units/" + path;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    WriteSet(out, rel + ".256", spritec::SetKind::Sprite256, body, &palette);
    WriteSet(out, rel + "b.256", spritec::SetKind::Sprite256, overlay, &palette);
}

// Body colours of a creature's palettes (palette.pal, palette2.pal, ..).
Rgb CreatureColour(const std::string& kind, int k) {
    static const std::map<std::string, std::vector<Rgb>> kColours = {
        {"wolf", {{120, 120, 125}, {125, 90, 55}}},
        {"goblin", {{90, 150, 60}, {140, 150, 60}}},
        {"skeleton", {{225, 215, 185}}},
        {"ghost", {{170, 200, 230}}},
        {"spider", {{60, 55, 60}, {150, 40, 30}}},
        {"bat", {{90, 70, 60}}},
        {"dragon", {{50, 140, 60}, {170, 50, 40}}},
    };
    auto it = kColours.find(kind);
    if (it == kColours.end())
        return {128, 128, 128};
    // The index wraps, so a set that asks for more palettes than there are colours repeats them: a
    // third wolf palette is grey again.
    return it->second[size_t(k) % it->second.size()];
}

// "wolf" of "monsters\wolf\sprites"; "" for other sets.
std::string CreatureName(const std::string& path) {
    const std::string prefix = "monsters\\";
    if (path.rfind(prefix, 0) != 0)
        return "";
    // In "monsters\wolf\sprites" the prefix takes 9 characters and the next separator is at 13,
    // which leaves the four letters of the name.
    return path.substr(prefix.size(), path.find('\\', prefix.size()) - prefix.size());
}

} // namespace

// Writes the sets in order of precedence: first those the catalogue names, then the composed
// figures, then the armoured fighters, and finally the human palettes. written holds the paths
// already done, so a later pass skips them and a catalogue entry's own layout is kept.
void GenerateUnits(const std::string& data, const std::string& out) {
    CRegistry reg;
    reg.CompileText(ReadTextFile(data + "/units/units.reg.txt"));
    std::vector<std::unique_ptr<CUnitSpriteFile>> files;
    std::vector<std::unique_ptr<CUnitDesc>> descs;
    ReadUnitEntries(reg, "units.reg", files, descs);

    CRegistry materials;
    materials.CompileText(ReadTextFile(data + "/units/material.reg.txt"));
    const std::string mageArmour = materials.GetString("Material0", "Path", "heroes");

    std::set<std::string> written;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = files[i]->path.substr(std::string("graphics\\units\\").size());
        const CUnitDesc* first = nullptr;
        int palettes = 0;
        for (const auto& d : descs) {
            // descs can hold empty places, so each pointer is tested before use. All units of a
            // file are visited, because each must match the first one's layout and the largest
            // palette count decides how many palettes are written.
            if (!d || d->file != int(i))
                continue;
            if (!first)
                first = d.get();
            else if (!(Layout(*d) == Layout(*first)))
                Fail("units.reg: units " + std::to_string(first->id) + " and " +
                     std::to_string(d->id) + " share " + path + " with other layouts");
            palettes = std::max(palettes, d->paletteCount);
        }
        if (!first)
            Fail("units.reg: no unit uses File" + std::to_string(i));
        const SetStyle st = StyleOf(path);
        std::string folder = PathFolder(path);
        std::replace(folder.begin(), folder.end(), '\\', '/');
        const std::string creature = CreatureName(path);
        // A palette count of zero marks a set in player colours; otherwise the set carries the
        // creature's first colour, the same as its palette.pal.
        const Palette own =
            UnitPalette(palettes == 0 ? PlayerColour(0) : CreatureColour(creature, 0));
        for (int k = 0; k < palettes; ++k) {
            WritePaletteFile(out,
                             "units/" + folder + "/palette" +
                                 (k == 0 ? std::string() : std::to_string(k + 1)) + ".pal",
                             UnitPalette(CreatureColour(creature, k)));
        }
        WriteUnitSet(out, path, st, Layout(*first), own);
        written.insert(path);
    }

    // The composed figures: every weapon folder under the mages' (and armour class 0's) armour
    // folder, Material0 of material.reg, and under "heroes_l" (fighters without armour).
    for (const std::string& armour : {mageArmour, std::string("heroes_l")}) {
        for (const auto& [weapon, kind] : kWeaponKinds) {
            const std::string path = armour + "\\" + weapon + "\\sprites";
            if (written.count(path))
                continue;
            // The unit kind is a position in descs, so it must exist before its layout can be
            // borrowed.
            if (size_t(kind) >= descs.size() || !descs[size_t(kind)])
                Fail("units.reg: the composed folder " + weapon + " needs unit " +
                     std::to_string(kind));
            WriteUnitSet(out, path, StyleOf(path), Layout(*descs[size_t(kind)]),
                         UnitPalette(PlayerColour(0)));
            written.insert(path);
        }
    }

    // The armoured fighters: every fighter's weapon folder under the armour folder of each
    // material that fighters' body armour can be made in (material.reg's Path).
    for (int m : FighterArmourMaterials(data)) {
        const std::string section = "Material" + std::to_string(m);
        const std::string armour = materials.GetString(section.c_str(), "Path", "");
        if (armour.empty())
            Fail("material.reg: no Path for material " + std::to_string(m));
        for (const auto& [weapon, kind] : kWeaponKinds) {
            const std::string path = armour + "\\" + weapon + "\\sprites";
            // Skips every folder whose name starts with "mage", with or without a staff, since
            // this pass is for fighters.
            if (weapon.rfind("mage", 0) == 0 || written.count(path))
                continue;
            WriteUnitSet(out, path, StyleOf(path), Layout(*descs[size_t(kind)]),
                         UnitPalette(PlayerColour(0)));
            written.insert(path);
        }
    }

    // The sixteen human palettes.
    std::vector<BYTE> human;
    for (int p = 0; p < 16; ++p)
        for (const Rgb& c : UnitPalette(PlayerColour(p))) {
            // Four bytes an entry, in the order blue, green, red and zero, with the palettes one
            // after another from player 0 to 15.
            human.push_back(c.b);
            human.push_back(c.g);
            human.push_back(c.r);
            human.push_back(0);
        }
    WriteFile(out, "units/humans/human.pal", human);
}

} // namespace artgen
