// The campaign's pictures: the country of the global map, the site pictures and the sketches of
// the picture documents.
#include <algorithm>
#include <cmath>

#include "tools/campaignart/campaignart.h"

namespace campaignart {

namespace {

using artgen::Mix;
using artgen::Noise;
using artgen::Scale;

const Rgb kLand = {152, 166, 104};
const Rgb kMeadow = {178, 176, 118};
const Rgb kWater = {72, 112, 158};
const Rgb kRoadEdge = {104, 72, 40};
const Rgb kRoadFace = {196, 160, 104};
const Rgb kTree = {46, 82, 44};
const Rgb kHill = {122, 96, 62};
// Ink and paper are also the dark and light ends of the sketches' tones, so a change here alters
// the picture documents as well as the map.
const Rgb kInk = {40, 28, 18};
const Rgb kPaper = {226, 210, 168};

// The river, from the hills in the north down past the ford to the southern edge.
const std::vector<Pixel> kRiver = {{372, 0}, {352, 110}, {372, 230}, {360, 330}, {330, 420},
                                   {300, 479}};

// Projects the point on the line through a and b and clamps t to 0..1, so that past an end the
// distance is to that end. From (0, 0) to (10, 0), the point (13, 4) gives t = 1.3, cut to 1, and
// the distance 5. Equal ends would divide by zero, so t is 0 there and the distance is to a.
double SegmentDistance(double px, double py, Pixel a, Pixel b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = dx * dx + dy * dy;
    double t = len == 0 ? 0 : ((px - a.x) * dx + (py - a.y) * dy) / len;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

double RiverDistance(double x, double y) {
    double best = 1e9;
    for (size_t i = 0; i + 1 < kRiver.size(); ++i)
        best = std::min(best, SegmentDistance(x, y, kRiver[i], kRiver[i + 1]));
    return best;
}

// Measures to chords of four road steps instead of to each pixel, which keeps the many calls
// cheap; the last chord is cut short at the road's end. A road of 10 pixels gives the chords 0-4,
// 4-8 and 8-9.
double RoadDistance(const Campaign& c, double x, double y) {
    double best = 1e9;
    for (const auto& road : c.roads)
        for (size_t i = 0; i + 1 < road.size(); i += 4)
            best = std::min(best, SegmentDistance(x, y, road[i],
                                                  road[std::min(i + 4, road.size() - 1)]));
    // A map point counts as a disc of radius 10, so the result is negative inside it. A caller
    // that asks for more than 9 thus stays more than 19 pixels from the point itself.
    for (const MapObject& o : c.objects)
        best = std::min(best, std::hypot(x - o.point.x, y - o.point.y) - 10);
    return best;
}

// The seed changes only the shade of the leaves, not the shape. The lighter upper crown is painted
// second because it overlaps the lower one.
void Tree(Canvas24& c, double x, double y, int seed) {
    const Rgb leaf = Scale(kTree, 0.85 + 0.3 * Noise(seed));
    c.Line(x, y + 2, x, y + 6, 1, {70, 50, 30});
    c.Polygon({x, y - 7, x + 5, y + 3, x - 5, y + 3}, leaf);
    c.Polygon({x, y - 10, x + 3.5, y - 2, x - 3.5, y - 2}, Mix(leaf, {120, 160, 90}, 0.3));
}

// (x, y) is the middle of the foot and size the reach to either side. Size 10 puts the peak 8
// pixels up and 2 to the left. The darker second polygon covers part of the first to give the
// right-hand slope its shade, so their order matters.
void Hill(Canvas24& c, double x, double y, double size) {
    c.Polygon({x - size, y, x - size * 0.2, y - size * 0.8, x + size, y}, Scale(kHill, 1.1));
    c.Polygon({x - size * 0.2, y - size * 0.8, x + size, y, x + size * 0.2, y},
              Scale(kHill, 0.75));
    c.Line(x - size, y, x + size, y, 1, Scale(kHill, 0.5));
}

void House(Canvas24& c, double x, double y, double size) {
    c.Rect(int(x - size), int(y - size * 0.6), int(x + size), int(y + size * 0.6),
           {214, 196, 160});
    c.Polygon({x - size - 1, y - size * 0.6, x, y - size * 1.5, x + size + 1, y - size * 0.6},
              {150, 56, 40});
    c.Rect(int(x - 1), int(y), int(x + 1), int(y + size * 0.6), kInk);
}

// The y axis runs downwards, so y - 30 is the north point; it alone is in ink.
void Compass(Canvas24& c, const screenart::Fonts& fonts, double x, double y) {
    c.Ellipse(x, y, 22, 22, Scale(kPaper, 0.9));
    c.Polygon({x, y - 30, x + 5, y, x - 5, y}, kInk);
    c.Polygon({x, y + 30, x + 5, y, x - 5, y}, Scale(kPaper, 0.6));
    c.Polygon({x - 30, y, x, y - 5, x, y + 5}, Scale(kPaper, 0.6));
    c.Polygon({x + 30, y, x, y - 5, x, y + 5}, Scale(kPaper, 0.6));
    fonts.small.DrawCentred(c, x, y - 40, "N", kInk, Scale(kPaper, 0.8));
}

// The emblem of a site picture, drawn with its foot at (x, y).
void Emblem(Canvas24& c, const std::string& name, double x, double y) {
    // The names are the Picture values of the map objects and must match exactly.
    if (name == "mill") {
        c.Rect(int(x - 5), int(y - 16), int(x + 5), int(y), {200, 184, 150});
        c.Polygon({x - 6, y - 16, x, y - 22, x + 6, y - 16}, {120, 60, 40});
        // Four sails a quarter turn apart; the 0.4 radians tilt them off the upright cross.
        for (int i = 0; i < 4; ++i) {
            const double a = i * artgen::kPi / 2 + 0.4;
            c.Line(x, y - 18, x + 14 * std::cos(a), y - 18 + 14 * std::sin(a), 2.5, kInk);
        }
    } else if (name == "camp") {
        c.Polygon({x - 14, y, x - 7, y - 14, x, y}, {170, 120, 70});
        c.Polygon({x - 2, y, x + 6, y - 16, x + 14, y}, {150, 100, 60});
        c.Ellipse(x + 2, y + 3, 3, 2, {230, 120, 30});
    } else if (name == "forest") {
        Tree(c, x - 8, y - 6, 7);
        Tree(c, x + 8, y - 6, 8);
        // The middle tree stands higher but is painted last, so it overlaps the two beside it.
        Tree(c, x, y - 12, 9);
        c.Rect(int(x - 4), int(y - 4), int(x + 4), int(y + 2), {140, 130, 120});
    } else if (name == "ford") {
        for (int i = 0; i < 3; ++i)
            c.Line(x - 12, y - 4 - 5 * i, x + 12, y - 4 - 5 * i, 2, {230, 240, 250});
        for (int i = -1; i <= 1; ++i)
            c.Ellipse(x + 7 * i, y - 9, 2.5, 2, {130, 126, 120});
    } else if (name == "tower") {
        c.Rect(int(x - 6), int(y - 26), int(x + 6), int(y), {150, 146, 140});
        // Battlements three pixels wide with gaps of two, starting at x - 7, x - 2 and x + 3.
        for (int i = 0; i < 3; ++i)
            c.Rect(int(x - 7 + 5 * i), int(y - 30), int(x - 4 + 5 * i), int(y - 26),
                   {150, 146, 140});
        c.Rect(int(x - 2), int(y - 8), int(x + 2), int(y), kInk);
        c.Line(x - 6, y - 14, x + 6, y - 10, 1, {80, 76, 70});
    } else if (name == "caves") {
        Hill(c, x, y, 16);
        c.Ellipse(x, y - 3, 5, 5, {24, 20, 18});
        c.Rect(int(x - 5), int(y - 3), int(x + 5), int(y), {24, 20, 18});
    } else {
        // Any other picture name still gets a mark, a plain disc.
        c.Ellipse(x, y - 8, 8, 8, {150, 56, 40});
    }
}

// Where the emblem of object k stands: beside its point, away from the map's edges.
void EmblemPlace(const MapObject& o, double* x, double* y) {
    *x = o.point.x + (o.point.x > kMapW - 80 ? -26 : 26);
    *y = o.point.y - 8;
}

} // namespace

// Paints from back to front, each layer covering the ones before it, so moving a step changes what
// stays visible. The campaign must hold at least one object, because the first is taken as home.
Canvas24 GlobalMap(const Campaign& camp, const screenart::Fonts& fonts) {
    Canvas24 c(kMapW, kMapH);
    // Land: meadow and grass in patches, water where the river runs and in the lake.
    for (int y = 0; y < kMapH; ++y)
        for (int x = 0; x < kMapW; ++x) {
            // The integer divisions give a whole cell of pixels the same noise value: x from 24 to
            // 47 all become 1. Cells of 24 pixels make the broad patches and cells of 7 break them
            // up.
            const double patch = Noise(501, x / 24, y / 24) * 0.6 + Noise(502, x / 7, y / 7) * 0.4;
            Rgb p = Mix(kLand, kMeadow, patch);
            p = Scale(p, 0.94 + 0.1 * Noise(503, x, y));
            const double river = RiverDistance(x, y);
            // Distance from the lake's centre in units of its half axes, so 1.0 is the shore:
            // (604, 410) gives 44 / 44 = 1. The band just outside river and lake gets a darkened
            // bank.
            const double lake = std::hypot((x - 560) / 44.0, (y - 410) / 26.0);
            if (river < 4.5 || lake < 1.0)
                p = Scale(kWater, 0.95 + 0.1 * Noise(504, x / 3, y));
            else if (river < 6 || lake < 1.1)
                p = Mix(p, Scale(kWater, 0.7), 0.6);
            c.Put(x, y, p);
        }
    // Woods round the forest site and in the north-west; hills by the tower and the caves.
    for (int i = 0; i < 900; ++i) {
        // Fixed noise seeds scatter the candidates, so each run plants the same trees.
        const double x = 20 + Noise(511, i) * 600, y = 20 + Noise(512, i) * 440;
        const double forest = std::hypot(x - 130, y - 330) / 90;
        const double north = std::hypot(x - 90, y - 120) / 70;
        // Within either wood a candidate needs only to keep clear of roads and river; elsewhere
        // the noise test must pass as well. The distances come last in the condition, so they are
        // worked out only for candidates that got this far.
        if ((forest < 1 || north < 1 || Noise(513, i) < 0.04) && RoadDistance(camp, x, y) > 9 &&
            RiverDistance(x, y) > 10)
            Tree(c, x, y, 514 + i);
    }
    for (int i = 0; i < 160; ++i) {
        const double x = 440 + Noise(521, i) * 180, y = 90 + Noise(522, i) * 200;
        // The clearance is wider than for trees because a hill reaches its full size to either
        // side, while a tree reaches 5 pixels.
        if (RoadDistance(camp, x, y) > 14 && RiverDistance(x, y) > 14)
            Hill(c, x, y, 6 + 5 * Noise(523, i));
    }
    // The roads over the river (bridges and the ford).
    for (const auto& road : camp.roads)
        for (const Pixel& p : road)
            c.Ellipse(p.x + 0.5, p.y + 0.5, 2.6, 2.6, kRoadEdge);
    // The faces need a second pass after all the edges. Drawn together, the dark disc of each next
    // pixel would cover most of the bright face just painted, and roads meeting at a point would
    // cut across each other.
    for (const auto& road : camp.roads)
        for (const Pixel& p : road)
            c.Ellipse(p.x + 0.5, p.y + 0.5, 1.4, 1.4, kRoadFace);

    // The town at home, with its name; the mission points with their letters.
    const MapObject& home = camp.objects.front();
    // Steps of 0.9 radians run from 0.3 to 5.7, less than a full turn, so the seventh house
    // doesn't land on the first.
    for (int i = 0; i < 7; ++i) {
        const double a = i * 0.9 + 0.3;
        House(c, home.point.x + 15 * std::cos(a) - 4, home.point.y + 12 * std::sin(a) - 6, 4);
    }
    fonts.caption.DrawCentred(c, home.point.x, home.point.y + 30, home.site, kInk, kPaper);
    for (const MapObject& o : camp.objects) {
        // Home has letter 0 and is marked by the town instead.
        if (!o.letter)
            continue;
        c.Ellipse(o.point.x + 0.5, o.point.y + 0.5, 5, 5, kInk);
        c.Ellipse(o.point.x + 0.5, o.point.y + 0.5, 3, 3, {200, 40, 30});
        const double lx = o.point.x - 14, ly = o.point.y - 14;
        c.Ellipse(lx, ly, 8, 8, kInk);
        c.Ellipse(lx, ly, 7, 7, kPaper);
        fonts.small.DrawCentred(c, lx, ly, std::string(1, o.letter), kInk, kPaper);
    }
    Compass(c, fonts, 70, 400);
    // A dark frame and darker corners, as on an old sheet.
    for (int y = 0; y < kMapH; ++y)
        for (int x = 0; x < kMapW; ++x) {
            // dx and dy run from -1 to 1 across the map. The middle keeps its colour because v is
            // 0 there; the middle of the left edge gets v = 0.4 and factor 0.9, the top left
            // corner v = 1.4 and factor 0.65.
            const double dx = (x - kMapW / 2.0) / (kMapW / 2.0), dy = (y - kMapH / 2.0) / (kMapH / 2.0);
            const double v = std::max(0.0, dx * dx + dy * dy - 0.6);
            c.Put(x, y, Scale(c.At(x, y), 1.0 - 0.25 * v));
        }
    // Four nested outlines one pixel thick, drawn after the shading so that the frame stays in
    // plain ink.
    for (int i = 0; i < 4; ++i) {
        c.Rect(i, i, kMapW - i, i + 1, kInk);
        c.Rect(i, kMapH - i - 1, kMapW - i, kMapH - i, kInk);
        c.Rect(i, i, i + 1, kMapH - i, kInk);
        c.Rect(kMapW - i - 1, i, kMapW - i, kMapH - i, kInk);
    }
    return c;
}

Canvas24 WithSitePicture(const Canvas24& map, const Campaign& camp, size_t k,
                         const screenart::Fonts& fonts) {
    // Draws on a copy: the site picture's frame is later made by comparing this result with the
    // untouched map, pixel by pixel.
    Canvas24 c = map;
    const MapObject& o = camp.objects[k];
    double x = 0, y = 0;
    EmblemPlace(o, &x, &y);
    Emblem(c, o.picture, x, y);
    fonts.small.DrawCentred(c, x, y + 10, o.site, {250, 236, 200}, kInk);
    return c;
}

Canvas24 SketchDocument(const Canvas24& map, const Campaign& camp, size_t k,
                        const screenart::Fonts& fonts) {
    constexpr int kW = 456, kH = 344;
    const MapObject& o = camp.objects[k];
    Canvas24 c(kW, kH);
    // The country round the site at twice the map's scale, in ink on the paper.
    const int left = std::clamp(o.point.x - kW / 4, 0, kMapW - kW / 2);
    // The window of 228 x 172 map pixels is clamped to lie wholly on the map, so a site near an
    // edge moves off the sketch's centre. For a site at (600, 100), left is 486 cut to 412 and top
    // is 24. The 10 added here raises the site 20 sketch pixels above the middle, as the name
    // strip takes the bottom 40.
    const int top = std::clamp(o.point.y - kH / 4 + 10, 0, kMapH - kH / 2);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Halving the coordinates makes each map pixel a 2 x 2 block.
            const Rgb m = map.At(left + x / 2, top + y / 2);
            // The weights add up to 1, so light lies in 0..1. The stretch below turns anything
            // under about 0.07 into pure ink and anything over about 0.73 into pure paper.
            const double light = (0.3 * m.r + 0.55 * m.g + 0.15 * m.b) / 255.0;
            Rgb p = Mix(kInk, kPaper, std::clamp(light * 1.5 - 0.1, 0.0, 1.0));
            c.Put(x, y, Scale(p, 0.95 + 0.08 * Noise(531, x, y)));
        }
    // The site marked with a red ring, its name below.
    const double sx = (o.point.x - left) * 2.0, sy = (o.point.y - top) * 2.0;
    // Half-pixel radii and one-degree steps, about a third of a pixel at this size, leave no holes
    // in the ring.
    for (double r = 16; r < 19; r += 0.5)
        for (int a = 0; a < 360; ++a)
            c.Put(int(sx + r * std::cos(a * artgen::kPi / 180)),
                  int(sy + r * std::sin(a * artgen::kPi / 180)), {170, 30, 24});
    // The strip comes after the country and the ring, so neither shows through behind the name.
    c.Rect(0, kH - 40, kW, kH, Scale(kPaper, 0.92));
    fonts.caption.DrawCentred(c, kW / 2.0, kH - 20, o.site, kInk, Scale(kPaper, 0.8));
    // The frame is drawn last because the strip reaches the sheet's edges.
    for (int i = 0; i < 3; ++i) {
        c.Rect(i, i, kW - i, i + 1, kInk);
        c.Rect(i, kH - i - 1, kW - i, kH - i, kInk);
        c.Rect(i, i, i + 1, kH - i, kInk);
        c.Rect(kW - i - 1, i, kW - i, kH - i, kInk);
    }
    return c;
}

} // namespace campaignart
