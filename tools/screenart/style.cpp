/*
 * Turns shapes into painted picture files. Regions are built from shape tests and combined as
 * sets, then plates, shading and captions are painted onto a canvas through them. Compose lays the
 * controls in their normal look over a backdrop, and PictureOf repaints one control on a copy of
 * that result and crops it, so a cut-out shares its pixels' positions with the whole screen.
 * Failed checks end in artgen::Fail, and the code after such a check relies on that call not
 * returning.
 */
#include "tools/screenart/style.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace screenart {

const std::string& Fonts::Line(size_t n) const {
    // An empty line counts as missing too, so a blank caption can't slip into a picture.
    if (n >= mainText.size() || mainText[n].empty())
        artgen::Fail("main text line " + std::to_string(n) + " is missing");
    return mainText[n];
}

std::vector<std::string> ReadLines(const std::string& path) {
    // Binary mode keeps CR LF as it stands; Windows text mode would reduce it to LF and the search
    // below would find no line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        artgen::Fail("can't read " + path);
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept, so line numbers stay true: "a", CR LF, CR LF, "b" gives three lines. A
    // lone LF stays inside its line.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Takes a last line that has no CR LF. A file that ends in CR LF gets no extra empty line, and
    // an empty file gives no lines.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// --- Regions

Region Region::Of(int w, int h, const std::function<bool(double, double)>& inside) {
    Region r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (inside(x + 0.5, y + 0.5))
                r.Set(x, y);
    return r;
}

// The right and bottom bounds are exclusive. Bounds outside the area are cut off, and reversed
// ones give an empty region.
Region Region::Rect(int w, int h, int x0, int y0, int x1, int y1) {
    Region r(w, h);
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
            r.Set(x, y);
    return r;
}

Region Region::Rounded(int w, int h, int x0, int y0, int x1, int y1, double rad) {
    return Of(w, h, [=](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return false;
        // The nearest point of the rectangle shrunk by rad; only in the corners does it differ
        // from the pixel in both directions. With x0 = y0 = 0 and rad = 4, the centre (0.5, 0.5)
        // clamps to (4, 4), and 24.5 > 16 leaves it out, while (1.5, 1.5) gives 12.5 and stays.
        // Both sides must be at least 2 * rad long, as std::clamp needs its bounds in order.
        const double cx = std::clamp(x, x0 + rad, x1 - rad), cy = std::clamp(y, y0 + rad, y1 - rad);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
    });
}

// Pixels are paired by index, here and in the two operators below, so both regions must have the
// same width and height.
Region Region::operator&(const Region& o) const {
    Region r(w, h);
    for (size_t i = 0; i < in.size(); ++i)
        r.in[i] = in[i] && o.in[i];
    return r;
}

Region Region::operator|(const Region& o) const {
    Region r(w, h);
    for (size_t i = 0; i < in.size(); ++i)
        r.in[i] = in[i] || o.in[i];
    return r;
}

Region Region::operator-(const Region& o) const {
    Region r(w, h);
    for (size_t i = 0; i < in.size(); ++i)
        r.in[i] = in[i] && !o.in[i];
    return r;
}

int Region::Count() const {
    return int(std::count(in.begin(), in.end(), BYTE{1}));
}

// The mean may lie outside the region, as with a ring. An empty region gives (0, 0).
void Region::Centre(double* cx, double* cy) const {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Has(x, y)) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    *cx = n ? sx / n : 0;
    *cy = n ? sy / n : 0;
}

// --- Painting

void PaintPlate(Canvas24& c, const Region& r, Rgb face, Look look, int seed, int bevel) {
    // The rows the region really covers, so that the shading spans the plate and not the canvas.
    // An empty region leaves top below bottom and nothing is painted.
    int top = r.h, bottom = 0;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            if (r.Has(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const bool sunken = look == Look::Pressed || look == Look::PressedLit;
    const bool lit = look == Look::Lit || look == Look::PressedLit;
    const Rgb warm = {255, 226, 160};
    const Rgb rim = lit ? Rgb{250, 214, 120} : sunken ? Scale(kGold, 0.7) : kGold;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < r.w; ++x) {
            if (!r.Has(x, y))
                continue;
            const double t = bottom > top ? double(y - top) / (bottom - top) : 0.5;
            // Blotches of 3 x 3 pixels, a finer grain per pixel, and a fall from 1.12 at the top
            // row to 0.88 at the bottom.
            double f = (0.86 + 0.24 * Noise(seed, x / 3, y / 3)) *
                       (0.94 + 0.12 * Noise(seed + 1, x, y)) * (1.12 - 0.24 * t);
            Rgb p = Scale(face, f);
            if (sunken)
                p = Mix(Scale(p, 0.8), kGold, 0.16);
            if (lit)
                p = Mix(Scale(p, 1.08), warm, sunken ? 0.12 : 0.16);
            // The edges: light from the top left.
            int light = 0, dark = 0;
            // Counting d down lets the nearest outside pixel have the last word. With bevel 3, a
            // gap two pixels away gives strength 2 of 3, and one three pixels away gives 1.
            for (int d = bevel; d >= 1; --d) {
                if (!r.Has(x - d, y) || !r.Has(x, y - d) || !r.Has(x - d, y - d))
                    light = bevel + 1 - d;
                if (!r.Has(x + d, y) || !r.Has(x, y + d) || !r.Has(x + d, y + d))
                    dark = bevel + 1 - d;
            }
            // Has is false outside the area, so a plate that touches the border gets its rim there
            // too.
            const bool edge =
                !r.Has(x - 1, y) || !r.Has(x + 1, y) || !r.Has(x, y - 1) || !r.Has(x, y + 1);
            if (edge) {
                p = rim;
            } else {
                const double kl = double(light) / bevel, kd = double(dark) / bevel;
                // Sunken plates swap the sides: shadow at the top left, light at the bottom right.
                if (sunken) {
                    p = Scale(p, 1.0 - 0.5 * kl);
                    p = Mix(p, {255, 255, 255}, 0.3 * kd);
                } else {
                    p = Mix(p, {255, 255, 255}, 0.4 * kl);
                    p = Scale(p, 1.0 - 0.5 * kd);
                }
            }
            c.Put(x, y, p);
        }
}

void Well(Canvas24& c, int x0, int y0, int x1, int y1, Rgb face) {
    c.Bevel(x0, y0, x1, y1, face, 2, true);
}

Canvas24 StoneBackdrop(int w, int h, Rgb base, int seed) {
    Canvas24 c(w, h, base);
    c.Stone(0, 0, w, h, base, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
            // The first factor falls from about 1.08 at the top to 0.78 at the bottom; the second
            // is 1 in the middle and about 0.55 in the corners.
            const double f = (1.08 - 0.3 * (y + 0.5) / h) * (1.0 - 0.9 * (dx * dx + dy * dy));
            c.Put(x, y, Scale(c.At(x, y), f));
        }
    return c;
}

Canvas24 FramedPanel(int w, int h, Rgb face, int seed, int frame) {
    Canvas24 c = StoneBackdrop(w, h, face, seed);
    for (int i = 0; i < frame; ++i) {
        // Half a sine wave across the width makes the frame look rounded: with frame = 4 the rings
        // get about 0.72, 0.97, 0.97 and 0.72.
        const Rgb band = Scale(kBronze, 0.55 + 0.45 * std::sin(artgen::kPi * (i + 0.5) / frame));
        c.Rect(i, i, w - i, i + 1, band);
        c.Rect(i, h - i - 1, w - i, h - i, Scale(band, 0.8));
        c.Rect(i, i, i + 1, h - i, band);
        c.Rect(w - i - 1, i, w - i, h - i, Scale(band, 0.8));
    }
    // Drawn after the bands, so the ink replaces the outermost ring.
    c.Rect(0, 0, w, 1, kInk);
    c.Rect(0, h - 1, w, h, kInk);
    c.Rect(0, 0, 1, h, kInk);
    c.Rect(w - 1, 0, w, h, kInk);
    const int g = frame;
    c.Rect(g, g, w - g, g + 1, kGold);
    c.Rect(g, h - g - 1, w - g, h - g, Scale(kGold, 0.6));
    c.Rect(g, g, g + 1, h - g, kGold);
    c.Rect(w - g - 1, g, w - g, h - g, Scale(kGold, 0.6));
    return c;
}

Canvas24 Strip(int h, int seed) {
    Canvas24 c(16, h);
    for (int x = 0; x < 16; ++x)
        c.Rect(x, 0, x + 1, h, Scale(kBronze, 0.5 + 0.6 * std::sin(artgen::kPi * (x + 0.5) / 16)));
    c.Grain(seed, 6);
    // Rivets at rows 12, 52, 92 and so on, drawn after the grain so that it doesn't roughen them.
    for (int y = 12; y < h; y += 40) {
        c.Ellipse(8, y, 3, 3, Scale(kBronze, 0.45));
        c.Ellipse(7.5, y - 0.5, 2, 2, Mix(kGold, {255, 255, 255}, 0.35));
    }
    return c;
}

void Shade(Canvas24& c, const Region& r, double amount) {
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            if (r.Has(x, y))
                c.Put(x, y,
                      amount > 0 ? Mix(c.At(x, y), {255, 236, 190}, amount)
                                 : Scale(c.At(x, y), 1.0 + amount));
}

Canvas24 Crop(const Canvas24& c, int x, int y, int w, int h) {
    Canvas24 out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            out.Put(i, j, c.At(x + i, y + j));
    return out;
}

bool FitText(const Region& r, int tw, int th, int margin, double nearX, double nearY, double* cx,
             double* cy) {
    // Pixels of the region in [0, x) x [0, y).
    std::vector<int> sum(size_t(r.w + 1) * size_t(r.h + 1), 0);
    // The table has an extra row and column of zeros, so sums at the left and top borders need no
    // special case.
    auto S = [&](int x, int y) -> int& { return sum[size_t(y) * size_t(r.w + 1) + size_t(x)]; };
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            S(x + 1, y + 1) = S(x, y + 1) + S(x + 1, y) - S(x, y) + (r.Has(x, y) ? 1 : 0);
    const int bw = tw + 2 * margin, bh = th + 2 * margin;
    auto fits = [&](int left, int top) {
        if (left < 0 || top < 0 || left + bw > r.w || top + bh > r.h)
            return false;
        // Four lookups count the region's pixels in the box; it fits only if that count is its
        // whole area.
        return S(left + bw, top + bh) - S(left, top + bh) - S(left + bw, top) + S(left, top) ==
               bw * bh;
    };
    const int x0 = int(std::lround(nearX - bw / 2.0)), y0 = int(std::lround(nearY - bh / 2.0));
    // Searches square rings outwards and stops at the first with a fit, at most 80 pixels away in
    // either direction.
    for (int radius = 0; radius <= 80; ++radius) {
        int best = -1, bx = 0, by = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != radius || !fits(x0 + dx, y0 + dy))
                    continue;
                // Within a ring, vertical shifts weigh more: 3 pixels sideways cost 9, 2 pixels up
                // or down cost 16.
                const int d = dx * dx + 4 * dy * dy;
                if (best < 0 || d < best) {
                    best = d;
                    bx = x0 + dx;
                    by = y0 + dy;
                }
            }
        if (best >= 0) {
            *cx = bx + bw / 2.0;
            *cy = by + bh / 2.0;
            return true;
        }
    }
    return false;
}

void Caption(Canvas24& c, const Region& r, const Lettering& font, const std::string& text,
             Rgb colour, int dx, int dy) {
    double nx, ny, cx, cy;
    r.Centre(&nx, &ny);
    const int lh = font.LineHeight();
    auto inkWidth = [&](const std::string& s) {
        const auto [a, b] = font.InkColumns(s);
        return b - a;
    };
    // The fit is sought without dx and dy, so a shifted caption starts from the same place as an
    // unshifted one.
    if (FitText(r, inkWidth(text), lh, 3, nx, ny, &cx, &cy)) {
        font.DrawCentred(c, cx + dx, cy + dy, text, colour, kInk);
        return;
    }
    // Spaces are tried from the left and the first split that fits wins, even if a later one would
    // be more even.
    for (size_t space = text.find(' '); space != std::string::npos;
         space = text.find(' ', space + 1)) {
        const std::string a = text.substr(0, space), b = text.substr(space + 1);
        if (FitText(r, std::max(inkWidth(a), inkWidth(b)), 2 * lh, 3, nx, ny, &cx, &cy)) {
            font.DrawCentred(c, cx + dx, cy - lh / 2.0 + dy, a, colour, kInk);
            font.DrawCentred(c, cx + dx, cy + lh / 2.0 + dy, b, colour, kInk);
            return;
        }
    }
    artgen::Fail("the caption \"" + text + "\" doesn't fit its button");
}

Canvas24 Compose(const Canvas24& backdrop, const std::vector<Control>& controls) {
    Canvas24 c = backdrop;
    // Later controls paint over earlier ones where they overlap.
    for (const Control& k : controls)
        k.paint(c, Look::Normal);
    return c;
}

Canvas24 PictureOf(const Canvas24& composed, const Control& k, Look look) {
    // Pixels outside the rectangle would be lost in the crop, so they are caught first.
    for (int y = 0; y < k.region.h; ++y)
        for (int x = 0; x < k.region.w; ++x)
            if (k.region.Has(x, y) && (x < k.x || y < k.y || x >= k.x + k.w || y >= k.y + k.h))
                artgen::Fail("a control's region leaves its rectangle at " + std::to_string(x) +
                             ", " + std::to_string(y));
    // The new look goes on top of the normal one; whatever paint doesn't cover still shows the
    // normal look.
    Canvas24 c = composed;
    k.paint(c, look);
    return Crop(c, k.x, k.y, k.w, k.h);
}

void WritePicture(const std::string& out, const std::string& relative, Canvas24 c) {
    // With 5 bits a channel, 7 becomes 0 but 8 becomes 1, so near-black pixels are raised as well
    // as black ones. The canvas is a copy, and the caller's stays unchanged.
    for (Rgb& p : c.px)
        if (p.r < 8 && p.g < 8 && p.b < 8)
            p = {8, 8, 8};
    artgen::WriteBmp24(out, relative, c);
}

void WriteMask(const std::string& out, const std::string& relative, int w, int h,
               const std::vector<BYTE>& values) {
    artgen::Palette grey{};
    // The counter is an int because a BYTE would wrap at 255 and never end the loop.
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = {BYTE(i), BYTE(i), BYTE(i)};
    artgen::WriteBmp8(out, relative, w, h, values, grey);
}

} // namespace screenart
