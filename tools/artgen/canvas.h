// Drawing helpers of the sample-art generator: 8-bit canvases (palette indices with an opacity,
// made into sprite frames) and 24-bit canvases (made into BMP files), a few shapes, a
// repeatable noise, and writing files below the output folder.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "tools/spritec/spritewriter.h"

namespace artgen {

using spritec::Palette;
using spritec::Rgb;

inline constexpr double kPi = 3.14159265358979323846;

// A repeatable hash of integers into 0..65535.
unsigned Hash(int a, int b = 0, int c = 0, int d = 0);
// 0..1 from the hash.
inline double Noise(int a, int b = 0, int c = 0, int d = 0) {
    return Hash(a, b, c, d) / 65535.0;
}

// Palette indices with an opacity (0 clear .. 16 solid).
class Canvas8 {
public:
    Canvas8(int w, int h) : w(w), h(h), index(size_t(w) * size_t(h), 0), alpha(index.size(), 0) {}

    void Put(int x, int y, int c, int a = 16);
    BYTE At(int x, int y) const { return Inside(x, y) ? index[Off(x, y)] : 0; }
    BYTE AlphaAt(int x, int y) const { return Inside(x, y) ? alpha[Off(x, y)] : 0; }
    void Rect(int x0, int y0, int x1, int y1, int c, int a = 16); // [x0, x1) x [y0, y1)
    // An ellipse centred on (cx, cy); shade > 0 darkens towards the lower right by up to shade
    // steps of a ramp (c is then the ramp's lightest index, darker ones follow it downward).
    void Ellipse(double cx, double cy, double rx, double ry, int c, int shade = 0, int a = 16);
    void Line(double x0, double y0, double x1, double y1, double width, int c, int a = 16);
    void Polygon(const std::vector<double>& xy, int c, int a = 16);
    // The opaque pixels that touch a clear one, in colour c (the "b" set of a body frame).
    Canvas8 Outline(int c) const;
    // Left-right mirror.
    Canvas8 Mirrored() const;
    spritec::Frame ToFrame() const;

    int w, h;
    std::vector<BYTE> index, alpha;

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    size_t Off(int x, int y) const { return size_t(y) * size_t(w) + size_t(x); }
};

class Canvas24 {
public:
    Canvas24(int w, int h, Rgb fill = {}) : w(w), h(h), px(size_t(w) * size_t(h), fill) {}

    void Put(int x, int y, Rgb c);
    Rgb At(int x, int y) const;
    void Rect(int x0, int y0, int x1, int y1, Rgb c);
    // A raised (or sunken) box: light top and left edges, dark bottom and right, of width edge.
    void Bevel(int x0, int y0, int x1, int y1, Rgb face, int edge, bool sunken = false);
    void Ellipse(double cx, double cy, double rx, double ry, Rgb c);
    void Line(double x0, double y0, double x1, double y1, double width, Rgb c);
    void Polygon(const std::vector<double>& xy, Rgb c);
    // Adds noise of up to amount to every channel (seeded).
    void Grain(int seed, int amount);
    // A stone-like texture over a rectangle.
    void Stone(int x0, int y0, int x1, int y1, Rgb base, int seed);

    int w, h;
    std::vector<Rgb> px;
};

Rgb Mix(Rgb a, Rgb b, double t);
Rgb Scale(Rgb c, double f);

// Writes bytes to out/<relative path> ("/"-separated), making folders; exits on failure.
void WriteFile(const std::string& out, const std::string& relative, const std::vector<BYTE>& bytes);
void WriteSet(const std::string& out, const std::string& relative, spritec::SetKind kind,
              const std::vector<spritec::Frame>& frames, const Palette* palette);
void WriteBmp24(const std::string& out, const std::string& relative, const Canvas24& c);
void WriteBmp8(const std::string& out, const std::string& relative, int w, int h,
               const std::vector<BYTE>& indices, const Palette& palette);
// A palette file: a 54-byte header, then 256 entries of blue, green, red, 0.
void WritePaletteFile(const std::string& out, const std::string& relative, const Palette& p);

// Stops the generator with a message.
[[noreturn]] void Fail(const std::string& message);

} // namespace artgen
