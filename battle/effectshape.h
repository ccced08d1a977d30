// CEffectShape: a spell effect as a list of sprite placements (effect points) around its owner:
// a marker over the head, rising or falling sparks, a turning four-armed swirl, a globe of
// turning rings, and the jagged lightning bolt of the lightning projectiles. Units build one
// shape per effect every tick; projectiles build one bolt after another and copy each out.
//
// Random choices draw from the program's run-time generator (crt_rand) and never seed it.
//
// Main thread only.
#pragma once

#include <vector>

#include "battle/gameobject.h"
#include "platform/wintypes.h"

// Sorts the points by y, largest first; equal y in no set order.
void SortPointsByY(CEffectPointArray& points);

class CEffectShape {
public:
    // Sprites (projectile catalogue entries) of the shapes.
    static constexpr BYTE SpriteRisingSpark = 20;
    static constexpr BYTE SpriteCentreMarker = 24;
    static constexpr BYTE SpriteFallingSpark = 30;
    static constexpr BYTE SpriteGlobe = 44;
    static constexpr BYTE SpriteSwirl = 54;
    static constexpr BYTE SpriteSwirlTrailing = 62;
    // A spark lives through frames 0 to this one.
    static constexpr int SparkLastFrame = 7;
    // New sparks start only while the effect has at least this many ticks left.
    static constexpr int SparkMinCount = 8;
    // A bolt that keeps straying is built this many times, then drawn straight.
    static constexpr int BoltTries = 50;
    // Samples of a bolt lie this many pixels apart along its length.
    static constexpr int BoltSampleStep = 6;

    struct CirclePoint {
        int x = 0;
        int y = 0;
        bool operator==(const CirclePoint&) const = default;
    };

    // Empties points, then fills it with a jagged bolt from (x0, y0) to (x1, y1); a bolt of no
    // length has no points.
    void AddBolt(double x0, double y0, double x1, double y1, BYTE sprite);
    // One point near the head at height a: effect 18 to the left, 28 to the right, 40 above,
    // 52 below; any other effect straight over the centre.
    void AddMarker(int a, BYTE effectId, BYTE frame);
    // The point (0, -a, 0) of sprite 24.
    void AddCentreMarker(int a, BYTE frame);
    // Carries the sprite-20 sparks of previous on (one frame on, t = 1 + a / 7 pixels up; the
    // change is made in previous too), drops those past their last frame, and while count is
    // at least 8 starts 3 to 5 new ones on an ellipse of radii rx, rz at the feet.
    void AddRisingSparks(CEffectPointArray& previous, short rx, short rz, short a, WORD count);
    // The same for sprite 30, falling, new sparks starting at height a.
    void AddFallingSparks(CEffectPointArray& previous, short rx, short rz, short a, WORD count);
    // 20 points of sprite 54: four arms a quarter turn apart on a level circle of the radius at
    // height a, each a head and four trailing points; phase 0 to 4 turns it 18 degrees a step.
    void AddSwirl(int a, float radius, BYTE phase);
    // The same with sprite 62, the head leading the other way.
    void AddSwirlTrailing(int a, float radius, BYTE phase);
    // The rings of AddRings turned 4 degrees a phase, and two level circles at heights +-g
    // around the globe's centre that meet at its equator at phase 45 (phase 0 to 89).
    void AddGlobe(short a, float verticalRadius, float horizontalRadius, BYTE phase);
    // Two crossed upright ellipses of sprite 44 around height z0, turned by the angle (degrees)
    // about the vertical axis. A horizontal radius below 1 or a vertical one of 0 gives none.
    void AddRings(short z0, float verticalRadius, float horizontalRadius, int angle);
    // Replaces circlePoints by a circle of radius r around (cx, cy), keeping every every-th
    // step of the quadrant walk (every step for every <= 1), mirrored four ways. A radius of 0
    // or less gives none.
    void RasteriseCircle(int cx, int cy, int r, int every);

    // The last operations' output.
    CEffectPointArray points;
    std::vector<CirclePoint> circlePoints;
    // The sampled bolt, in the bolt's own frame (lying along +x from its start).
    std::vector<double> sampleX;
    std::vector<double> sampleY;
    // The random knots of the bolt: fraction of its length and sideways offset in boltUnits.
    std::vector<double> boltTimes;
    std::vector<double> boltOffsets;
    double boltLength = 0.0;
    double boltUnit = 0.0;

private:
    // Samples a bolt lying from (x0, y0) to (x1, y1) that strays at most 0.15 of its length
    // from y0; after BoltTries strays a straight line.
    void BuildBoltCurve(double x0, double y0, double x1, double y1);
    // One try of the curve; false when a sample strays too far.
    bool TryBoltCurve(double x0, double y0, double x1, double y1);
    // Samples of the parabola through three points, every BoltSampleStep pixels from x1 up to
    // x3; nothing when the points don't make one.
    void SampleParabola(double x1, double y1, double x2, double y2, double x3, double y3);
    void AddSparks(CEffectPointArray& previous, short rx, short rz, short a, WORD count,
                   BYTE sprite, int direction, short startY);
    void AddSwirlArms(int a, float radius, BYTE phase, BYTE sprite, bool trailing);
};

// The shape of one of a unit's effects for the tick, with w the unit's width in cells and
// count the entry's tick count; previous holds the unit's current effect points (sparks carry
// on from them). Appends to shape.points; other effects add nothing.
void AddUnitEffectShape(CEffectShape& shape, int effectId, WORD count, int widthCells,
                        CEffectPointArray& previous);
