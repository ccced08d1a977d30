/*
 * Turns an effect id and a unit's width into sprite points, and builds lightning bolts, by plane
 * geometry. AddUnitEffectShape picks the builder and its sizes; the builders append to points,
 * except AddBolt, which empties it first. Rings and globe share circlePoints, which each
 * RasteriseCircle call overwrites, so its points must be copied out before the next call. A bolt
 * is first sampled as a level curve into sampleX and sampleY, then turned to its real direction.
 * Screen y grows downwards, so a height a appears as -a.
 */
#include "battle/effectshape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/crtrand.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// A bolt swings sideways at most this many units and strays at most this share of its length.
constexpr double kBoltSwing = 3.0;
constexpr double kBoltStray = 0.15;
constexpr double kBoltUnitShare = 0.03;
// The knots: the last starts at this share of the length; a swing needs more than 2 units and
// a gap of more than 0.15 of the length.
constexpr double kBoltKnotsUntil = 0.7;
constexpr double kBoltMinSwing = 2.0;
constexpr double kBoltMinGap = 0.15;
// Draws for the knots of one try before it is given up (a try takes a few dozen).
constexpr int kBoltDrawLimit = 10000;

// Cuts towards zero, so -3.7 becomes -3; the int in between keeps the fraction's removal apart
// from the narrowing.
short Short(double v) {
    return static_cast<short>(static_cast<int>(v));
}

CEffectPoint Point(int x, int y, int z, BYTE sprite, BYTE frame) {
    return CEffectPoint{static_cast<short>(x), static_cast<short>(y), static_cast<short>(z), sprite,
                        frame};
}

} // namespace

void SortPointsByY(CEffectPointArray& points) {
    std::sort(points.begin(), points.end(),
              [](const CEffectPoint& a, const CEffectPoint& b) { return a.y > b.y; });
}

// --- Markers

void CEffectShape::AddMarker(int a, BYTE effectId, BYTE frame) {
    int x = 0, y = -a;
    switch (effectId) {
    case 18:
        x = -6;
        break;
    case 28:
        x = 6;
        break;
    case 40:
        // A smaller y is higher: with a = 64, effect 40 sits at -70 and effect 52 at -58.
        y = -a - 6;
        break;
    case 52:
        y = 6 - a;
        break;
    default:
        break;
    }
    points.push_back(Point(x, y, 0, effectId, frame));
}

void CEffectShape::AddCentreMarker(int a, BYTE frame) {
    points.push_back(Point(0, -a, 0, SpriteCentreMarker, frame));
}

// --- Sparks

void CEffectShape::AddSparks(CEffectPointArray& previous, short rx, short rz, short a, WORD count,
                             BYTE sprite, int direction, short startY) {
    // Speed grows with height so that a spark's seven moves span about the whole of it: a = 32
    // gives 5 pixels a call, 35 in all.
    const int t = static_cast<int>(1 + a / 7.0);
    for (CEffectPoint& p : previous) {
        // previous may hold points of other effects, which are passed over. A spark already on
        // frame 7 isn't copied, and that ends it.
        if (p.sprite != sprite || p.frame >= SparkLastFrame)
            continue;
        // The spark is changed in place before it is copied, so a second call with the same
        // previous would move it twice.
        ++p.frame;
        p.y = static_cast<short>(p.y + direction * t);
        points.push_back(p);
    }
    // Only new sparks stop here; those carried on above finish. If count falls by one a call, a
    // spark born at 8 shows frame 7 at count 1.
    if (count < SparkMinCount)
        return;
    const int n = crt_rand() % 3 + 3;
    for (int i = 0; i < n; ++i) {
        const double angle = (crt_rand() % 360) * kDegree;
        points.push_back(CEffectPoint{Short(std::cos(angle) * rx), startY,
                                      Short(std::sin(angle) * rz), sprite, 0});
    }
}

void CEffectShape::AddRisingSparks(CEffectPointArray& previous, short rx, short rz, short a,
                                   WORD count) {
    AddSparks(previous, rx, rz, a, count, SpriteRisingSpark, -1, 0);
}

void CEffectShape::AddFallingSparks(CEffectPointArray& previous, short rx, short rz, short a,
                                    WORD count) {
    AddSparks(previous, rx, rz, a, count, SpriteFallingSpark, 1, static_cast<short>(-a));
}

// --- Swirls

void CEffectShape::AddSwirlArms(int a, float radius, BYTE phase, BYTE sprite, bool trailing) {
    for (int k = 0; k <= 4; ++k) {
        // Five phases of 18 degrees make a quarter turn, after which the four arms fall on each
        // other's places, so phase can wrap at 5. At phase 0 the plain form puts frames 0 to 4 at
        // 89, 71, 53, 35 and 17 degrees; the trailing form puts frames 4 to 0 at 0, 18, 36, 54 and
        // 72.
        const int degrees = trailing ? 18 * phase + 18 * k : 18 * phase + 89 - 18 * k;
        const double angle = degrees * kDegree;
        const int X = static_cast<int>(std::cos(angle) * radius);
        const int Z = static_cast<int>(std::sin(angle) * radius);
        const BYTE frame = static_cast<BYTE>(trailing ? 4 - k : k);
        // The other three arms are quarter turns of the same rounded X and Z, made by swapping and
        // negating, so the arms match to the pixel.
        points.push_back(Point(X, -a, Z, sprite, frame));
        points.push_back(Point(Z, -a, -X, sprite, frame));
        points.push_back(Point(-X, -a, -Z, sprite, frame));
        points.push_back(Point(-Z, -a, X, sprite, frame));
    }
}

void CEffectShape::AddSwirl(int a, float radius, BYTE phase) {
    AddSwirlArms(a, radius, phase, SpriteSwirl, false);
}

void CEffectShape::AddSwirlTrailing(int a, float radius, BYTE phase) {
    AddSwirlArms(a, radius, phase, SpriteSwirlTrailing, true);
}

// --- Circles, rings and the globe

void CEffectShape::RasteriseCircle(int cx, int cy, int r, int every) {
    circlePoints.clear();
    // Walks one quadrant from (0, r) down to the axis. delta is the squared distance of the
    // diagonal neighbour (x + 1, y - 1) minus r squared, which starts at 2 - 2r. Starting i at
    // every keeps the first step. For r = 2 and every = 1 the steps are (0, 2), (1, 2) and (2, 1).
    int x = 0, y = r, delta = 2 - 2 * r, i = every;
    // Stops before y reaches 0, so the two points on the horizontal axis are never made, while
    // those at x = 0 come out twice.
    while (y > 0) {
        if (i >= every) {
            circlePoints.push_back({cx + x, cy + y});
            circlePoints.push_back({cx - x, cy + y});
            circlePoints.push_back({cx + x, cy - y});
            circlePoints.push_back({cx - x, cy - y});
            i = 0;
        }
        ++i;
        // The sign of delta tells whether the diagonal neighbour lies inside or outside the
        // circle; the second test decides between the diagonal and a straight step. Each branch
        // updates delta for the new x and y, so the order of the lines matters.
        if (delta < 0 && 2 * delta + 2 * y - 1 <= 0) {
            ++x;
            delta += 2 * x + 1;
        } else if (delta > 0 && 2 * delta - 2 * x - 1 > 0) {
            --y;
            delta -= 2 * y - 1;
        } else {
            ++x;
            --y;
            delta += 2 * x - 2 * y + 2;
        }
    }
}

void CEffectShape::AddRings(short z0, float verticalRadius, float horizontalRadius, int angle) {
    // The ellipses are scaled by vr / hr and their frames by |l| / vr; a circle of a radius
    // below 1 has no points.
    if (!(verticalRadius > 0.0f) || !(horizontalRadius >= 1.0f))
        return;
    RasteriseCircle(0, 0, static_cast<int>(horizontalRadius), 4);
    const double theta = angle * kDegree;
    const double c = std::cos(theta), s = std::sin(theta);
    // q stretches the circle upright. With radii 28 and 16 a point at l = 16 lands at y = -28 and
    // takes frame 2, one at l = 3 takes frame 4. The outer abs keeps the frame from going negative
    // when l reaches the vertical radius.
    const double q = double(verticalRadius) / horizontalRadius;
    for (const CirclePoint& p : circlePoints) {
        const double h = p.x, l = p.y;
        const BYTE frame =
            static_cast<BYTE>(std::abs(4 - static_cast<int>(std::abs(l) * 5 / verticalRadius)));
        const int y = -static_cast<int>(l * q);
        points.push_back(
            Point(static_cast<int>(h * c), y, z0 + static_cast<int>(h * s), SpriteGlobe, frame));
        points.push_back(
            Point(-static_cast<int>(h * s), y, z0 + static_cast<int>(h * c), SpriteGlobe, frame));
    }
}

void CEffectShape::AddGlobe(short a, float verticalRadius, float horizontalRadius, BYTE phase) {
    AddRings(a, verticalRadius, horizontalRadius, 4 * phase);
    // AddRings returns without a result on bad radii, so the test is repeated here before g is
    // divided by verticalRadius.
    if (!(verticalRadius > 0.0f) || !(horizontalRadius >= 1.0f))
        return;
    // g falls from the full vertical radius at phase 0 to 0 at phase 45 and grows again, so the
    // two circles run from the poles to the equator and back.
    const int g = static_cast<int>(std::abs((phase / 45.0 - 1.0) * verticalRadius));
    // At phase 0 the formula gives frame -1, but then the circles have no radius.
    const int frame = std::max(0, 4 - std::abs(phase - 45) / 9);
    // The cosine of the angle at height g; its sine scales the horizontal radius to the globe's
    // cross-section there. At phase 15 with radii 28 and 16, g is 18, the circle's radius 12 and
    // the frame 1.
    const double ratio = std::clamp(g / double(verticalRadius), -1.0, 1.0);
    const int r2 = static_cast<int>(std::sin(std::acos(ratio)) * horizontalRadius);
    // The circle thins out towards the equator: frame 4 keeps every eighth step, frame 0 keeps
    // them all.
    RasteriseCircle(0, 0, r2, 2 * frame);
    for (const CirclePoint& p : circlePoints) {
        points.push_back(Point(p.x, -g - a, p.y, SpriteGlobe, static_cast<BYTE>(frame)));
        points.push_back(Point(p.x, g - a, p.y, SpriteGlobe, static_cast<BYTE>(frame)));
    }
}

// --- The lightning bolt

void CEffectShape::AddBolt(double x0, double y0, double x1, double y1, BYTE sprite) {
    points.clear();
    boltLength = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    // Written as a negated test so that NaN is caught too. The samples are cleared because those
    // of the previous bolt would otherwise remain.
    if (!(boltLength > 0.0) || !std::isfinite(boltLength)) {
        sampleX.clear();
        sampleY.clear();
        return;
    }
    const double L = boltLength;
    // The curve is built level, as its sideways offsets go onto y alone. TryBoltCurve empties
    // points as well, so points can be filled only after this call.
    BuildBoltCurve(x0, y0, x0 + L, y0);
    const double cs = (x1 - x0) / L, sn = (y1 - y0) / L;
    for (size_t i = 0; i < sampleX.size(); ++i) {
        // u runs along the bolt and v across it; (cs, sn) is its unit direction. For a bolt
        // straight down, u = 6 and v = 2 land at (-2, 6) from the start.
        const double u = sampleX[i] - sampleX[0], v = sampleY[i] - sampleY[0];
        points.push_back(Point(static_cast<int>(sampleX[0] + cs * u - sn * v),
                               static_cast<int>(sampleY[0] + sn * u + cs * v), 0, sprite, 0));
    }
}

void CEffectShape::BuildBoltCurve(double x0, double y0, double x1, double y1) {
    for (int attempt = 0; attempt < BoltTries; ++attempt)
        if (TryBoltCurve(x0, y0, x1, y1))
            return;
    // A bolt that keeps straying is drawn straight.
    sampleX.clear();
    sampleY.clear();
    boltTimes = {0.0, 1.0};
    boltOffsets = {0.0, 0.0};
    const double L = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    // The far end itself is not sampled: a length of 60 gives ten points, at 0 to 54.
    for (double d = 0; d < L; d += BoltSampleStep) {
        sampleX.push_back(x0 + d * (x1 - x0) / L);
        sampleY.push_back(y0 + d * (y1 - y0) / L);
    }
}

bool CEffectShape::TryBoltCurve(double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double L = std::sqrt(dx * dx + dy * dy);
    const double maxDev = kBoltStray * L;
    sampleX.clear();
    sampleY.clear();
    points.clear();
    boltUnit = kBoltUnitShare * L;

    // The first side is random; the sign then flips after each accepted knot, which makes the
    // zigzag.
    double sign = (crt_rand() & 1) ? 1.0 : -1.0;
    boltTimes = {0.0};
    boltOffsets = {0.0};
    double cur = 0.0, tacc = 0.0;
    for (int draws = 0; tacc < kBoltKnotsUntil; ++draws) {
        if (draws >= kBoltDrawLimit)
            return false;
        const double step = (crt_rand() % 7) * sign;
        const double dt = (crt_rand() % 50) * 0.01;
        // Rejected draws use up random numbers but leave the sign and position alone. An accepted
        // step is 3 to 6 units before clamping: from 0, a step of 5 stops at 3, and a following -4
        // gives -1.
        if (std::abs(step) > kBoltMinSwing && dt > kBoltMinGap) {
            cur = std::clamp(cur + step, -kBoltSwing, kBoltSwing);
            boltOffsets.push_back(cur);
            tacc += dt;
            boltTimes.push_back(tacc);
            sign = -sign;
        }
    }
    // The last knot can pass the end, as 0.69 + 0.49 does, and is dropped to keep the times rising
    // to 1. No gap exceeds 0.49, so at least two knots were drawn and knot(1) still lies inside
    // the bolt.
    if (boltTimes.back() >= 1.0) {
        boltTimes.pop_back();
        boltOffsets.pop_back();
    }
    boltTimes.push_back(1.0);
    boltOffsets.push_back(0.0);

    // The control points: each parabola runs from a midpoint through one knot to the next
    // midpoint, the first from the start and the last to the end.
    struct P {
        double x, y;
    };
    auto knot = [&](size_t i) {
        return P{x0 + boltTimes[i] * dx, y0 + boltTimes[i] * dy + boltOffsets[i] * boltUnit};
    };
    const size_t last = boltTimes.size() - 1;
    std::vector<P> controls = {P{x0, y0}, knot(1)};
    // Three inner knots give seven control points and three parabolas, each starting where the one
    // before ended.
    for (size_t i = 2; i < last; ++i) {
        const P k = knot(i), prev = controls.back();
        controls.push_back(P{(prev.x + k.x) / 2, (prev.y + k.y) / 2});
        controls.push_back(k);
    }
    controls.push_back(P{x1, y1});
    for (size_t i = 0; i + 2 < controls.size(); i += 2)
        SampleParabola(controls[i].x, controls[i].y, controls[i + 1].x, controls[i + 1].y,
                       controls[i + 2].x, controls[i + 2].y);
    // Knots stay within 9% of the length (3 units of 3%), but a parabola can bulge past its knot,
    // so the samples are what is tested.
    return std::none_of(sampleY.begin(), sampleY.end(),
                        [&](double y) { return std::abs(y - y0) > maxDev; });
}

void CEffectShape::SampleParabola(double x1, double y1, double x2, double y2, double x3,
                                  double y3) {
    const double D = (x2 - x1) * x3 * x3 + (x1 - x3) * x2 * x2 + (x3 - x2) * x1 * x1;
    // D is 0 when two of the x values coincide, and no y = f(x) parabola passes through such
    // points.
    if (D == 0.0 || !std::isfinite(D))
        return;
    const double A = -(x3 * (y2 - y1) + x2 * (y1 - y3) + x1 * (y3 - y2)) / D;
    const double B = ((y2 - y1) * x3 * x3 + (y1 - y3) * x2 * x2 + (y3 - y2) * x1 * x1) / D;
    const double C = -(x2 * x2 * (x3 * y1 - x1 * y3) + x3 * x3 * (x1 * y2 - y1 * x2) +
                       x1 * x1 * (x2 * y3 - x3 * y2)) /
                     D;
    // x3 is left out because the next parabola starts there, so a joint isn't sampled twice.
    // Through (0, 0), (10, 5) and (20, 0) the samples lie at x = 0, 6, 12 and 18, with y = 4.2 at
    // 6.
    for (double x = x1; x < x3; x += BoltSampleStep) {
        sampleX.push_back(x);
        sampleY.push_back(A * x * x + B * x + C);
    }
}

// --- The effects of a unit

void AddUnitEffectShape(CEffectShape& shape, int effectId, WORD count, int widthCells,
                        CEffectPointArray& previous) {
    // All sizes but the swirls' radius of 20 scale with the width, at 32 pixels of height a cell.
    const int w = widthCells;
    const BYTE id = static_cast<BYTE>(effectId);
    switch (effectId) {
    case 18:
    case 28:
    case 40:
    case 52:
        shape.AddMarker(32 * w, id, static_cast<BYTE>(count % 6));
        break;
    case 24:
        shape.AddCentreMarker(32 * w, static_cast<BYTE>(count % 6));
        break;
    case 20:
        shape.AddRisingSparks(previous, static_cast<short>(16 * w), static_cast<short>(8 * w),
                              static_cast<short>(32 * w), count);
        break;
    case 30:
        shape.AddFallingSparks(previous, static_cast<short>(16 * w), static_cast<short>(8 * w),
                               static_cast<short>(32 * w), count);
        break;
    case 44:
        shape.AddGlobe(static_cast<short>(11 * w), static_cast<float>(28 * w),
                       static_cast<float>(16 * w), static_cast<BYTE>(count % 90));
        // 90 phases of 4 degrees make one full turn of the rings.
        break;
    case 54:
        shape.AddSwirl(32 * w, 20.0f, static_cast<BYTE>(count % 5));
        break;
    case 62:
        shape.AddSwirlTrailing(32 * w, 20.0f, static_cast<BYTE>(count % 5));
        break;
    default:
        break;
    }
}
