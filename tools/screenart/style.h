// The look shared by the front-end screens' art: carved stone and bronze, gold lettering.
// Shapes are regions (pixel sets); a region is painted as a raised plate in one of the states a
// screen shows it in, and the screens' pictures of a control are cut from whole-screen pictures
// that differ only in that control's state, so that they line up with the background and the
// mask pixel for pixel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "tools/artgen/canvas.h"
#include "tools/screenart/lettering.h"

namespace screenart {

using artgen::Mix;
using artgen::Noise;
using artgen::Scale;

inline const Rgb kInk = {18, 16, 20};
inline const Rgb kGoldText = {232, 200, 120};
inline const Rgb kLitText = {255, 244, 200};
inline const Rgb kStone = {74, 72, 80};
inline const Rgb kBronze = {150, 112, 58};
inline const Rgb kGold = {200, 160, 72};
inline const Rgb kNight = {20, 22, 34};
inline const Rgb kParchment = {206, 188, 146};
inline const Rgb kBrownText = {70, 44, 24};

// The generator's two fonts, font 4 (captions) and font 1 (small texts), and the main text
// table's lines (the captions that the screens also show as texts).
struct Fonts {
    Lettering caption;
    Lettering small;
    std::vector<std::string> mainText;
    // Main text line n; stops the generator when there is none.
    const std::string& Line(size_t n) const;
};

// A text file's lines, split at CR LF.
std::vector<std::string> ReadLines(const std::string& path);

// A set of pixels of a w x h area.
struct Region {
    Region(int w, int h) : w(w), h(h), in(size_t(w) * size_t(h), 0) {}
    bool Has(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && in[size_t(y) * size_t(w) + size_t(x)];
    }
    void Set(int x, int y, bool on = true) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            in[size_t(y) * size_t(w) + size_t(x)] = on ? 1 : 0;
    }
    // Every pixel whose centre passes the test.
    static Region Of(int w, int h, const std::function<bool(double x, double y)>& inside);
    static Region Rect(int w, int h, int x0, int y0, int x1, int y1);
    // A rectangle with corners rounded by radius r.
    static Region Rounded(int w, int h, int x0, int y0, int x1, int y1, double r);
    Region operator&(const Region& o) const;
    Region operator|(const Region& o) const;
    Region operator-(const Region& o) const;
    int Count() const;
    // The pixels' mean position.
    void Centre(double* x, double* y) const;

    int w, h;
    std::vector<BYTE> in;
};

enum class Look {
    Normal,
    Lit,        // under the pointer
    Pressed,    // held down, or chosen
    PressedLit, // chosen and under the pointer
};

// Paints the region as a plate of the face colour: a grained face, bevelled edges (raised, or
// sunken when pressed), a gold rim; lit plates are lighter and glow at their rim.
void PaintPlate(Canvas24& c, const Region& r, Rgb face, Look look, int seed, int bevel = 3);
// A sunken well (text boxes, value boxes) over a rectangle.
void Well(Canvas24& c, int x0, int y0, int x1, int y1, Rgb face);
// Dark stone with a soft light from the top and darker corners.
Canvas24 StoneBackdrop(int w, int h, Rgb base, int seed);
// A framed panel: stone face with a bronze frame of the given width and a gold line inside.
Canvas24 FramedPanel(int w, int h, Rgb face, int seed, int frame = 4);
// The 16-pixel bronze strip that stands beside a panel.
Canvas24 Strip(int h, int seed);
// Brightens (amount > 0) or darkens the region.
void Shade(Canvas24& c, const Region& r, double amount);
// The part [x, x + w) x [y, y + h) of a canvas.
Canvas24 Crop(const Canvas24& c, int x, int y, int w, int h);
// Where a line of text fits inside the region: the centre (cx, cy) of a box of the text's size
// plus the margin all round, as near to (nearX, nearY) as there is room; false when nowhere.
bool FitText(const Region& r, int textWidth, int textHeight, int margin, double nearX, double nearY,
             double* cx, double* cy);
// A caption centred in the region (one line, or two split at a space when one doesn't fit),
// in font 4 with a shadow; stops the generator when it doesn't fit.
void Caption(Canvas24& c, const Region& r, const Lettering& font, const std::string& text,
             Rgb colour, int dx = 0, int dy = 0);

// Writes a 24-bit BMP below out; no pixel is left black (pixel value 0 in 16 bits), which some
// screens leave out when they draw a picture.
void WritePicture(const std::string& out, const std::string& relative, Canvas24 c);
// An 8-bit mask: index values as they stand, a palette that shows the regions in greys.
void WriteMask(const std::string& out, const std::string& relative, int w, int h,
               const std::vector<BYTE>& values);

// A control of a screen painted over a backdrop: its region, the rectangle its pictures cover
// (the screen draws them there) and how it is painted in each look.
struct Control {
    Region region;
    int x, y, w, h;
    std::function<void(Canvas24&, Look)> paint;
};
// The backdrop with every control in its normal look.
Canvas24 Compose(const Canvas24& backdrop, const std::vector<Control>& controls);
// The picture of a control in a look: the composed screen with that control repainted, cut to
// the control's rectangle. Stops the generator when the control's region leaves its rectangle.
Canvas24 PictureOf(const Canvas24& composed, const Control& control, Look look);

} // namespace screenart
