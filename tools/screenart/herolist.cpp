// The hero list screen (640 x 480): the preview column's upper panel (0, 0 to 160, 238; the
// statistics sheet below it is the creation screen's), the list panel (160, 0 to 480, 480) with
// its list area and arrows, the button bar (480, 0 to 640, 238) with the four pressed button
// pictures that the shop's menu shares, and the cube sprites.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

const std::string kLoader = "graphics/interface/chrgen/loader/";

Canvas24 PreviewPanel(const Fonts& fonts) {
    Canvas24 c = FramedPanel(160, 238, {60, 60, 74}, 401);
    fonts.caption.DrawCentred(c, 80, 24, "Hero", kGoldText, kInk);
    c.Rect(20, 38, 140, 39, Scale(kGold, 0.7));
    // The screen letters four labels at y = 53, 87, 121 and 155 and their values under them,
    // into these wells.
    for (int i = 0; i < 4; ++i) {
        const int y = 53 + 34 * i;
        Well(c, 36, y + 13, 136, y + 32, {30, 30, 38});
    }
    fonts.small.DrawCentred(c, 86, 214, "On this server", Scale(kGoldText, 0.75), kInk);
    return c;
}

// The list panel, in its own coordinates.
constexpr int kListW = 320;
constexpr int kListH = 480;

Canvas24 ListBackdrop(const Fonts& fonts) {
    Canvas24 c = FramedPanel(kListW, kListH, {52, 52, 64}, 402);
    // The list area: a dark sunken board with faint row lines.
    Well(c, 50, 50, 268, 298, {34, 30, 30});
    for (int y = 56; y < 292; ++y)
        for (int x = 53; x < 265; ++x)
            c.Put(x, y, Scale({46, 38, 34}, 0.85 + 0.25 * Noise(403, x / 4, y)));
    fonts.caption.DrawCentred(c, 160, 326, "Your heroes", kGoldText, kInk);
    fonts.small.DrawCentred(c, 160, 350, "The last row makes a new hero", Scale(kGoldText, 0.8),
                            kInk);
    c.Rect(60, 364, 260, 365, Scale(kGold, 0.6));
    return c;
}

// The up (or down) arrow: a plate with a gold arrowhead, inside its rectangle.
Control Arrow(bool up) {
    const int x = 120, y = up ? 0 : 392, w = 80, h = up ? 60 : 52;
    Region r = Region::Rounded(kListW, kListH, x + 8, y + (up ? 8 : 4), x + w - 8,
                               y + h - (up ? 6 : 6), 10);
    return {r, x, y, w, h, [r, up, y, h](Canvas24& c, Look look) {
                PaintPlate(c, r, {80, 76, 90}, look, up ? 404 : 405);
                const bool lit = look == Look::Lit || look == Look::PressedLit;
                const int d = look == Look::PressedLit || look == Look::Pressed;
                const double mx = 160.0 + d, my = y + h / 2.0 + (up ? 1 : -1) + d;
                const Rgb gold = lit ? Rgb{255, 226, 130} : kGold;
                if (up)
                    c.Polygon({mx, my - 12, mx + 16, my + 8, mx - 16, my + 8}, gold);
                else
                    c.Polygon({mx, my + 12, mx + 16, my - 8, mx - 16, my - 8}, gold);
            }};
}

// The bar's buttons (in the bar): the first with a tab above, the last with a tab below.
struct BarButton {
    int x, y, w, h;
    int tab; // -1 above, 1 below, 0 none
};
const BarButton kButtons[4] = {
    {14, 15, 120, 52, -1}, {3, 67, 140, 46, 0}, {3, 114, 140, 46, 0}, {14, 160, 120, 52, 1}};

std::vector<Control> BarControls() {
    std::vector<Control> controls;
    for (int i = 0; i < 4; ++i) {
        const BarButton& b = kButtons[i];
        const int tabH = 20;
        Region body = Region::Rounded(160, 238, b.x + 1, b.y + (b.tab < 0 ? tabH : 1),
                                      b.x + b.w - 1, b.y + b.h - (b.tab > 0 ? tabH : 1), 6);
        if (b.tab != 0) {
            const int ty0 = b.tab < 0 ? b.y + 1 : b.y + b.h - tabH - 6;
            const int ty1 = b.tab < 0 ? b.y + tabH + 6 : b.y + b.h - 1;
            body = body | Region::Rounded(160, 238, b.x + 21, ty0, b.x + 96, ty1, 6);
        }
        Region r = body;
        controls.push_back({r, b.x, b.y, b.w, b.h, [r, i](Canvas24& c, Look look) {
                                PaintPlate(c, r, {104, 84, 60}, look, 410 + i);
                            }});
    }
    return controls;
}

// A cube turning about its upright axis, 12 frames.
void WriteCube(const std::string& stage) {
    artgen::Palette pal{};
    for (int i = 0; i < 32; ++i)
        pal[size_t(i)] = Mix(Scale(kBronze, 0.3), {255, 230, 150}, i / 31.0);
    std::vector<spritec::Frame> frames;
    for (int f = 0; f < 12; ++f) {
        artgen::Canvas8 c(48, 48);
        const double a = f * artgen::kPi / 24; // a quarter turn over the 12 frames
        // Two visible side faces and the top.
        const double s = 15;
        auto px = [&](double ang) { return 24 + s * std::sqrt(2.0) * std::cos(ang); };
        const double y0 = 18, y1 = 40, top = 10;
        for (int k = 0; k < 2; ++k) {
            const double a0 = a + artgen::kPi / 4 + k * artgen::kPi / 2;
            const double a1 = a0 + artgen::kPi / 2;
            const double xa = px(a0), xb = px(a1);
            if (xb >= xa)
                continue;
            const int shade = int(10 + 16 * std::abs(std::sin(a0 + artgen::kPi / 4)));
            c.Polygon({xa, y0 + 4 * std::sin(a0), xb, y0 + 4 * std::sin(a1), xb,
                       y1 + 4 * std::sin(a1), xa, y1 + 4 * std::sin(a0)},
                      shade);
        }
        std::vector<double> topFace;
        for (int k = 0; k < 4; ++k) {
            const double ang = a + artgen::kPi / 4 + k * artgen::kPi / 2;
            topFace.insert(topFace.end(), {px(ang), top + 8 + 4 * std::sin(ang)});
        }
        c.Polygon(topFace, 30);
        frames.push_back(c.ToFrame());
    }
    artgen::WriteSet(stage, "graphics/interface/chrgen/cube/sprites.16a", spritec::SetKind::A16,
                     frames, &pal);
}

} // namespace

void GenerateHeroList(const std::string& stage, const Fonts& fonts) {
    WritePicture(stage, kLoader + "leftup.bmp", PreviewPanel(fonts));

    const std::vector<Control> arrows = {Arrow(true), Arrow(false)};
    const Canvas24 list = Compose(ListBackdrop(fonts), arrows);
    WritePicture(stage, kLoader + "centerarea.bmp", list);
    WritePicture(stage, kLoader + "up/shine.bmp", PictureOf(list, arrows[0], Look::Lit));
    WritePicture(stage, kLoader + "up/shine_on.bmp", PictureOf(list, arrows[0], Look::PressedLit));
    WritePicture(stage, kLoader + "down/shine.bmp", PictureOf(list, arrows[1], Look::Lit));
    WritePicture(stage, kLoader + "down/shine_on.bmp",
                 PictureOf(list, arrows[1], Look::PressedLit));

    const std::vector<Control> bar = BarControls();
    Canvas24 backdrop = FramedPanel(160, 238, {56, 54, 66}, 406);
    const Canvas24 area = Compose(backdrop, bar);
    WritePicture(stage, "graphics/interface/chrgen/buttonsarea.bmp", area);
    for (int i = 0; i < 4; ++i)
        WritePicture(stage, "graphics/interface/shopbutton" + std::to_string(i + 1) + ".bmp",
                     PictureOf(area, bar[size_t(i)], Look::PressedLit));
    WriteCube(stage);
}

} // namespace screenart
