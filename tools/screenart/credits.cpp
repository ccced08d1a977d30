// The credits' two company logos (drawn in the flow of the credits over black) and the logo
// screen's ten full-screen 8-bit pictures: the publishers' and the developer's logos, the game's
// title, the intro and web pages and four splash pictures.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
const Rgb kBlack = {0, 0, 0};
const Rgb kSteel = {150, 170, 196};
const Rgb kEmber = {214, 96, 40};

// A soft glow of colour c round (cx, cy) added to the canvas.
void Glow(Canvas24& c, double cx, double cy, double radius, Rgb colour, double strength) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            if (d >= 1.0)
                continue;
            const double t = strength * (1.0 - d) * (1.0 - d);
            c.Put(x, y, Mix(c.At(x, y), colour, t));
        }
}

// Orvenn: a raven's head in a gold ring over the name.
Canvas24 OrvennLogo(const Fonts& fonts, int w, int h, double scale) {
    Canvas24 c(w, h, kBlack);
    const double cx = w / 2.0, cy = h * 0.36, r = h * 0.28;
    Glow(c, cx, cy, r * 1.8, {60, 48, 20}, 0.8);
    c.Ellipse(cx, cy, r, r, kGold);
    c.Ellipse(cx, cy, r * 0.86, r * 0.86, kNight);
    // The raven: head, beak and eye.
    c.Ellipse(cx - r * 0.08, cy, r * 0.5, r * 0.46, {34, 36, 52});
    c.Polygon({cx + r * 0.3, cy - r * 0.16, cx + r * 0.78, cy + r * 0.06, cx + r * 0.3, cy + r * 0.16},
              Scale(kGold, 0.9));
    c.Ellipse(cx + r * 0.1, cy - r * 0.1, r * 0.08, r * 0.08, kLitText);
    c.Polygon({cx - r * 0.55, cy + r * 0.3, cx - r * 0.2, cy + r * 0.1, cx - r * 0.1, cy + r * 0.6},
              {28, 30, 44});
    fonts.caption.DrawCentred(c, cx, h * 0.78, "O R V E N N", kGoldText, {40, 30, 10}, scale);
    fonts.small.DrawCentred(c, cx, h * 0.93, "interactive", Scale(kGoldText, 0.8), kBlack, 1.0);
    return c;
}

// Drasta: a steel diamond with a flame over the name.
Canvas24 DrastaLogo(const Fonts& fonts, int w, int h, double scale) {
    Canvas24 c(w, h, kBlack);
    const double cx = w / 2.0, cy = h * 0.36, r = h * 0.3;
    Glow(c, cx, cy, r * 1.8, {60, 24, 10}, 0.8);
    c.Polygon({cx, cy - r, cx + r, cy, cx, cy + r, cx - r, cy}, kSteel);
    c.Polygon({cx, cy - r * 0.8, cx + r * 0.8, cy, cx, cy + r * 0.8, cx - r * 0.8, cy},
              {40, 46, 60});
    c.Polygon({cx, cy - r * 0.62, cx + r * 0.28, cy + r * 0.1, cx, cy + r * 0.5,
               cx - r * 0.28, cy + r * 0.1},
              kEmber);
    c.Polygon({cx, cy - r * 0.2, cx + r * 0.14, cy + r * 0.18, cx, cy + r * 0.4,
               cx - r * 0.14, cy + r * 0.18},
              {250, 200, 90});
    fonts.caption.DrawCentred(c, cx, h * 0.78, "D R A S T A", Mix(kSteel, {255, 255, 255}, 0.3),
                              {20, 24, 34}, scale);
    fonts.small.DrawCentred(c, cx, h * 0.93, "studios", kSteel, kBlack, 1.0);
    return c;
}

// The nearest of the palette's colours.
BYTE Nearest(const artgen::Palette& palette, int count, Rgb c) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const Rgb p = palette[size_t(i)];
        const long d = long(p.r - c.r) * (p.r - c.r) + long(p.g - c.g) * (p.g - c.g) +
                       long(p.b - c.b) * (p.b - c.b);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return BYTE(best);
}

// An 8-bit BMP of the canvas: its 256 most used colours (at 5 bits a channel), every pixel the
// nearest of them.
void WritePicture8(const std::string& stage, const std::string& relative, const Canvas24& c) {
    auto key = [](Rgb p) { return (p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3); };
    std::map<int, long> uses;
    for (const Rgb& p : c.px)
        ++uses[key(p)];
    std::vector<std::pair<long, int>> order;
    for (const auto& [k, n] : uses)
        order.emplace_back(-n, k);
    std::sort(order.begin(), order.end());
    artgen::Palette palette{};
    const int count = int(std::min<size_t>(order.size(), 256));
    for (int i = 0; i < count; ++i) {
        const int k = order[size_t(i)].second;
        palette[size_t(i)] = {BYTE(((k >> 10) & 31) * 255 / 31), BYTE(((k >> 5) & 31) * 255 / 31),
                              BYTE((k & 31) * 255 / 31)};
    }
    std::map<int, BYTE> mapped;
    std::vector<BYTE> indices(c.px.size());
    for (size_t i = 0; i < c.px.size(); ++i) {
        const int k = key(c.px[i]);
        auto it = mapped.find(k);
        if (it == mapped.end())
            it = mapped.emplace(k, Nearest(palette, count, c.px[i])).first;
        indices[i] = it->second;
    }
    artgen::WriteBmp8(stage, relative, c.w, c.h, indices, palette);
}

// A full-screen picture: the canvas centred on black.
Canvas24 OnScreen(const Canvas24& logo) {
    Canvas24 c(kW, kH, kBlack);
    const int x0 = (kW - logo.w) / 2, y0 = (kH - logo.h) / 2;
    for (int y = 0; y < logo.h; ++y)
        for (int x = 0; x < logo.w; ++x)
            c.Put(x0 + x, y0 + y, logo.At(x, y));
    return c;
}

// Lumo: a sun over the sea.
Canvas24 LumoScreen(const Fonts& fonts) {
    Canvas24 c(kW, kH, kBlack);
    Glow(c, kW / 2.0, 200, 200, {120, 70, 20}, 0.7);
    c.Ellipse(kW / 2.0, 200, 70, 70, {250, 190, 70});
    for (int y = 230; y < 300; y += 8)
        c.Rect(kW / 2 - 120 + (y - 230), y, kW / 2 + 120 - (y - 230), y + 3, {60, 90, 140});
    fonts.caption.DrawCentred(c, kW / 2.0, 340, "L U M O", {250, 210, 130}, {40, 20, 0}, 2.0);
    fonts.small.DrawCentred(c, kW / 2.0, 380, "publishing", Scale(kGoldText, 0.8), kBlack);
    return c;
}

// The game's title over the stone of the main menu.
Canvas24 TitleScreen(const Fonts& fonts, const std::string& name, const std::string& line,
                     int seed) {
    Canvas24 c = StoneBackdrop(kW, kH, {46, 46, 58}, seed);
    Glow(c, kW / 2.0, kH / 2.0, 300, kNight, 0.8);
    const Region plate = Region::Rounded(kW, kH, 120, 150, 520, 330, 24);
    PaintPlate(c, plate, {96, 70, 40}, Look::Normal, seed + 1, 4);
    fonts.caption.DrawCentred(c, kW / 2.0, 225, name, kGoldText, kInk, 2.6);
    fonts.small.DrawCentred(c, kW / 2.0, 290, line, kGoldText, kInk);
    return c;
}

// A splash: a night landscape of hills under a moon, with a line of text.
Canvas24 SplashScreen(const Fonts& fonts, int n, const std::string& text) {
    Canvas24 c(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            c.Put(x, y, Mix({14, 16, 40}, {70, 60, 90}, double(y) / kH));
    const double moonX = 120 + 130 * n;
    Glow(c, moonX, 110, 120, {140, 140, 160}, 0.5);
    c.Ellipse(moonX, 110, 34, 34, {230, 226, 200});
    for (int layer = 0; layer < 3; ++layer) {
        const Rgb hill = Scale({40, 54, 44}, 0.5 + 0.25 * layer);
        for (int x = 0; x < kW; ++x) {
            const double top = 300 + 50 * layer +
                               40 * std::sin((x + 97 * n + 53 * layer) / (90.0 + 30 * layer));
            for (int y = int(top); y < kH; ++y)
                c.Put(x, y, Scale(hill, 0.9 + 0.1 * Noise(n, layer, x / 3, y / 3)));
        }
    }
    fonts.caption.DrawCentred(c, kW / 2.0, 440, text, kGoldText, kInk, 1.2);
    return c;
}

} // namespace

void GenerateCredits(const std::string& stage, const Fonts& fonts) {
    const std::string dir = "graphics/interface/logo/";
    // The credits' logos: drawn opaque over the black credits, so their ground is black too.
    artgen::WriteBmp24(stage, dir + "orvenn.bmp", OrvennLogo(fonts, 320, 150, 1.6));
    artgen::WriteBmp24(stage, dir + "drasta.bmp", DrastaLogo(fonts, 320, 150, 1.6));

    const std::string& name = fonts.Line(150);
    WritePicture8(stage, dir + "lumo256.bmp", LumoScreen(fonts));
    WritePicture8(stage, dir + "drasta256.bmp", OnScreen(DrastaLogo(fonts, 480, 260, 2.4)));
    WritePicture8(stage, dir + "orvenn256.bmp", OnScreen(OrvennLogo(fonts, 480, 260, 2.4)));
    WritePicture8(stage, dir + "tarvel.bmp", TitleScreen(fonts, name, "A tale of the marches", 301));
    WritePicture8(stage, dir + "intro.bmp",
                  TitleScreen(fonts, name, "Click or press a key to begin", 302));
    WritePicture8(stage, dir + "web.bmp",
                  TitleScreen(fonts, name, "News and patches: www.orvenn.example", 303));
    const char* const splash[4] = {"The marches are restless", "The old roads are watched",
                                   "Wolves gather by the pond", "A hero sets out"};
    for (int n = 0; n < 4; ++n)
        WritePicture8(stage, dir + "splash" + std::to_string(n + 1) + ".bmp",
                      SplashScreen(fonts, n, splash[n]));
}

} // namespace screenart
