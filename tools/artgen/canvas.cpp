/*
 * Rasterises simple shapes into two kinds of pixel buffer and turns the results into files. Shapes
 * on either canvas reach the pixels through its Put, which drops points outside the canvas and
 * overwrites instead of blending, so drawing order decides what shows. Palette-index canvases
 * leave through ToFrame and WriteSet, colour canvases through WriteBmp24. The writers build their
 * bytes in memory first and hand them to WriteFile, and a failure at either step ends the program
 * through Fail.
 */
#include "tools/artgen/canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace artgen {

// Order matters: each argument is folded into the running value in turn, so swapping two
// coordinates gives another result. Unsigned wraparound keeps it identical from run to run, which
// the seeded textures rely on.
unsigned Hash(int a, int b, int c, int d) {
    unsigned h = 2166136261u;
    for (int v : {a, b, c, d}) {
        h ^= unsigned(v);
        h *= 16777619u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
    }
    return h & 0xFFFF;
}

// --- Canvas8

void Canvas8::Put(int x, int y, int c, int a) {
    // Zero opacity leaves the old pixel standing; it doesn't erase it.
    if (!Inside(x, y) || a <= 0)
        return;
    index[Off(x, y)] = BYTE(std::clamp(c, 0, 255));
    alpha[Off(x, y)] = BYTE(std::min(a, 16));
}

void Canvas8::Rect(int x0, int y0, int x1, int y1, int c, int a) {
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
            Put(x, y, c, a);
}

void Canvas8::Ellipse(double cx, double cy, double rx, double ry, int c, int shade, int a) {
    if (rx <= 0 || ry <= 0)
        return;
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y)
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
            // Distances are measured from the pixel's centre, in units of the radii, so the rim
            // lies at 1.
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy > 1.0)
                continue;
            int colour = c;
            // The darkening grows along the diagonal: with shade 4 the upper left loses nothing,
            // the centre 1 step and the lower-right rim 3.
            if (shade > 0)
                colour = c - int(std::lround(std::clamp((dx + dy + 1.0) / 3.0, 0.0, 1.0) * shade));
            Put(x, y, colour, a);
        }
}

void Canvas8::Line(double x0, double y0, double x1, double y1, double width, int c, int a) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    // Two samples per pixel of length keep neighbouring samples less than a pixel apart, so the
    // stroke has no gaps. The minimum of 1 avoids dividing by zero and makes a zero-length line a
    // dot.
    const int steps = std::max(1, int(len * 2));
    const double r = width / 2;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        // A disc this small can slip between pixel centres: at a pixel corner the nearest centre
        // is about 0.71 away. Plotting the pixel directly keeps thin lines unbroken.
        if (r <= 0.6)
            Put(int(std::floor(x)), int(std::floor(y)), c, a);
        else
            Ellipse(x, y, r, r, c, 0, a);
    }
}

namespace {
// Even-odd scanline fill shared by both canvases. Rows are limited to the canvas height here, but
// columns are not, so put must do its own bounds check.
template <class PutFn>
void FillPolygon(const std::vector<double>& xy, int h, PutFn put) {
    const size_t n = xy.size() / 2;
    if (n < 3)
        return;
    for (int y = 0; y < h; ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < n; ++i) {
            const double ax = xy[2 * i], ay = xy[2 * i + 1];
            const double bx = xy[2 * ((i + 1) % n)], by = xy[2 * ((i + 1) % n) + 1];
            // Each edge includes its upper end and excludes its lower one, so a vertex lying on
            // the scanline isn't counted twice. Horizontal edges never pass, which also keeps the
            // division below from hitting zero.
            if ((ay <= sy && by > sy) || (by <= sy && ay > sy))
                xs.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as entry and exit. A span from 2.0 to 5.0 fills pixels 2, 3 and
        // 4, so shapes sharing an edge neither overlap there nor leave a gap.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x < int(std::ceil(xs[i + 1] - 0.5)); ++x)
                put(x, y);
    }
}
} // namespace

void Canvas8::Polygon(const std::vector<double>& xy, int c, int a) {
    FillPolygon(xy, h, [&](int x, int y) { Put(x, y, c, a); });
}

Canvas8 Canvas8::Outline(int c) const {
    Canvas8 out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (AlphaAt(x, y) == 0)
                continue;
            // AlphaAt returns 0 outside the canvas, so a shape cut off by the border gets an
            // outline there too. Diagonal neighbours don't count.
            if (AlphaAt(x - 1, y) == 0 || AlphaAt(x + 1, y) == 0 || AlphaAt(x, y - 1) == 0 ||
                AlphaAt(x, y + 1) == 0)
                out.Put(x, y, c);
        }
    return out;
}

Canvas8 Canvas8::Mirrored() const {
    Canvas8 out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.Put(w - 1 - x, y, At(x, y), AlphaAt(x, y));
    return out;
}

spritec::Frame Canvas8::ToFrame() const {
    spritec::Frame f(w, h);
    f.index = index;
    f.opacity = alpha;
    return f;
}

// --- Canvas24

void Canvas24::Put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h)
        px[size_t(y) * size_t(w) + size_t(x)] = c;
}

Rgb Canvas24::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h)
        return {};
    return px[size_t(y) * size_t(w) + size_t(x)];
}

void Canvas24::Rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
            Put(x, y, c);
}

void Canvas24::Bevel(int x0, int y0, int x1, int y1, Rgb face, int edge, bool sunken) {
    const Rgb light = Mix(face, {255, 255, 255}, 0.45), dark = Scale(face, 0.45);
    Rect(x0, y0, x1, y1, face);
    for (int i = 0; i < edge; ++i) {
        // The bottom and right strips are drawn last, so they own the top-right and bottom-left
        // corner pixels of each ring.
        const Rgb tl = sunken ? dark : light, br = sunken ? light : dark;
        Rect(x0 + i, y0 + i, x1 - i, y0 + i + 1, tl);
        Rect(x0 + i, y0 + i, x0 + i + 1, y1 - i, tl);
        Rect(x0 + i, y1 - i - 1, x1 - i, y1 - i, br);
        Rect(x1 - i - 1, y0 + i, x1 - i, y1 - i, br);
    }
}

void Canvas24::Ellipse(double cx, double cy, double rx, double ry, Rgb c) {
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y)
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0)
                Put(x, y, c);
        }
}

void Canvas24::Line(double x0, double y0, double x1, double y1, double width, Rgb c) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, int(len * 2));
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        if (width <= 1.2)
            Put(int(std::floor(x)), int(std::floor(y)), c);
        else
            Ellipse(x, y, width / 2, width / 2, c);
    }
}

void Canvas24::Polygon(const std::vector<double>& xy, Rgb c) {
    FillPolygon(xy, h, [&](int x, int y) { Put(x, y, c); });
}

void Canvas24::Grain(int seed, int amount) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb& p = px[size_t(y) * size_t(w) + size_t(x)];
            // Gives -amount to amount: for amount 3 the remainder is 0 to 6, shifted to -3 to 3.
            // One offset serves all three channels, so brightness varies more than hue.
            const int d = int(Hash(seed, x, y) % unsigned(2 * amount + 1)) - amount;
            p = {BYTE(std::clamp(p.r + d, 0, 255)), BYTE(std::clamp(p.g + d, 0, 255)),
                 BYTE(std::clamp(p.b + d, 0, 255))};
        }
}

void Canvas24::Stone(int x0, int y0, int x1, int y1, Rgb base, int seed) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Blocks of 16 x 8 in a running bond, each of its own shade, with dark joints.
            const int row = (y - y0) / 8, col = (x - x0 + (row % 2) * 8) / 16;
            // Odd rows shift by half a block: in row 0 the first upright joint is 15 pixels from
            // x0, in row 1 it is 7.
            const bool joint = (y - y0) % 8 == 7 || (x - x0 + (row % 2) * 8) % 16 == 15;
            const double shade = 0.8 + 0.3 * Noise(seed, row, col);
            // The grain is keyed to single pixels and the shade above to whole blocks; the
            // different seed keeps the two patterns apart.
            const double grain = 0.92 + 0.16 * Noise(seed + 1, x, y);
            Put(x, y, joint ? Scale(base, 0.5) : Scale(base, shade * grain));
        }
}

// t = 0 gives a and t = 1 gives b; a channel of 100 mixed with 255 at 0.45 becomes 170.
Rgb Mix(Rgb a, Rgb b, double t) {
    auto m = [t](int x, int y) {
        return BYTE(std::clamp(int(std::lround(x + (y - x) * t)), 0, 255));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb Scale(Rgb c, double f) {
    auto s = [f](int x) { return BYTE(std::clamp(int(std::lround(x * f)), 0, 255)); };
    return {s(c.r), s(c.g), s(c.b)};
}

// --- Files

void Fail(const std::string& message) {
    std::fprintf(stderr, "artgen: %s\n", message.c_str());
    std::exit(1);
}

void WriteFile(const std::string& out, const std::string& relative,
               const std::vector<BYTE>& bytes) {
    const std::filesystem::path path = std::filesystem::path(out) / relative;
    std::error_code ec;
    // The error code keeps this call from throwing; if the folder can't be made, the save below
    // fails and reports it.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::string error;
    if (!spritec::SaveBytes(path.string(), bytes, &error))
        Fail(path.string() + ": " + error);
}

void WriteSet(const std::string& out, const std::string& relative, spritec::SetKind kind,
              const std::vector<spritec::Frame>& frames, const Palette* palette) {
    std::vector<BYTE> bytes;
    std::string error;
    if (!spritec::BuildSpriteSet(kind, frames, palette, &bytes, &error))
        Fail(relative + ": " + error);
    WriteFile(out, relative, bytes);
}

void WriteBmp24(const std::string& out, const std::string& relative, const Canvas24& c) {
    std::vector<BYTE> bytes;
    std::string error;
    if (!spritec::BuildBmp24(c.w, c.h, c.px, nullptr, &bytes, &error))
        Fail(relative + ": " + error);
    WriteFile(out, relative, bytes);
}

void WriteBmp8(const std::string& out, const std::string& relative, int w, int h,
               const std::vector<BYTE>& indices, const Palette& palette) {
    std::vector<BYTE> bytes;
    std::string error;
    if (!spritec::BuildBmp8(w, h, indices, palette, 256, &bytes, &error))
        Fail(relative + ": " + error);
    WriteFile(out, relative, bytes);
}

void WritePaletteFile(const std::string& out, const std::string& relative, const Palette& p) {
    std::vector<BYTE> bytes(54, BYTE{0});
    bytes[0] = 'P';
    bytes[1] = 'L';
    // Colour k starts at byte 54 + 4k, so colour 10 is at byte 94.
    for (const Rgb& c : p) {
        bytes.push_back(c.b);
        bytes.push_back(c.g);
        bytes.push_back(c.r);
        bytes.push_back(0);
    }
    WriteFile(out, relative, bytes);
}

} // namespace artgen
