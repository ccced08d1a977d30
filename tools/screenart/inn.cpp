// The inn (graphics\interface\Inn): the left panel's statistics area and figure frame, the bar
// behind the figure cells with its candle, cauldron and bartender (breathing and drinking), the
// two cell backgrounds, the edge strips, and a small figure set for each kind of row (the
// mercenaries 1 to 15, the sample campaign's guests and the heroes of both classes).
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

const std::string kInnDir = "graphics/interface/inn/";

Canvas24 DrawBar() {
    Canvas24 c = StoneBackdrop(320, 480, {64, 52, 44}, 601);
    // Wooden wall, a shelf of bottles, the counter.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if ((x / 40 + y / 80) % 2 == 0 || x % 40 == 0)
                c.Put(x, y, Mix(c.At(x, y), {90, 60, 36}, 0.5));
    c.Rect(20, 100, 300, 108, {80, 50, 28});
    for (int i = 0; i < 9; ++i) {
        const Rgb glass = i % 3 == 0   ? Rgb{40, 110, 60}
                          : i % 3 == 1 ? Rgb{120, 40, 30}
                                       : Rgb{150, 130, 60};
        c.Rect(40 + i * 28, 72, 52 + i * 28, 100, glass);
        c.Rect(44 + i * 28, 64, 48 + i * 28, 72, Scale(glass, 0.8));
    }
    c.Bevel(0, 232, 320, 256, {110, 74, 40}, 3);
    // The floor below the counter, where the cells stand.
    for (int y = 256; y < 480; ++y)
        for (int x = 0; x < 320; ++x)
            c.Put(x, y,
                  Scale(Mix({80, 56, 34}, {50, 34, 20}, (y - 256) / 224.0),
                        y % 20 == 0 ? 0.75 : 0.95 + 0.05 * Noise(x / 4, y / 4, 602)));
    return c;
}

const Canvas24& Bar() {
    static const Canvas24 bar = DrawBar();
    return bar;
}

Canvas24 Candle(int i) {
    Canvas24 c = Crop(Bar(), 0, 48, 40, 64);
    c.Rect(14, 30, 26, 60, {230, 220, 190});
    const double sway = std::sin(i * 0.7) * 2;
    c.Ellipse(20 + sway, 22, 4, 8, {255, 200, 60});
    c.Ellipse(20 + sway, 24, 2, 4, {255, 250, 200});
    return c;
}

Canvas24 Cauldron(int i) {
    Canvas24 c = Crop(Bar(), 260, 160, 60, 60);
    c.Ellipse(30, 42, 24, 16, {40, 40, 44});
    c.Ellipse(30, 30, 22, 5, {90, 140, 70});
    for (int k = 0; k < 3; ++k) {
        const double y = 24 - std::fmod(i * 1.3 + k * 7, 20);
        c.Ellipse(18 + k * 12, y, 4, 3, Mix({200, 200, 200}, c.At(18 + k * 12, int(y)), 0.4));
    }
    return c;
}

// The bartender behind the counter: breathing (his chest rises) or drinking (the mug rises).
Canvas24 Tender(double rise, double mug) {
    Canvas24 c = Crop(Bar(), 80, 152, 100, 100);
    c.Ellipse(50, 100 - 4 * rise, 34, 40, {150, 40, 40});
    c.Ellipse(50, 36 - 2 * rise, 16, 18, {214, 170, 130});
    c.Rect(36, 50 - int(2 * rise), 64, 56 - int(2 * rise), {90, 60, 40});
    const double mx = 78 - 30 * mug, my = 80 - 44 * mug;
    c.Line(70, 78, mx, my, 7, {150, 40, 40});
    c.Rect(int(mx) - 6, int(my) - 10, int(mx) + 6, int(my) + 6, {170, 130, 60});
    return c;
}

spritec::Palette FigurePalette() {
    spritec::Palette p{};
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = {BYTE(i / 36 * 51), BYTE(i / 6 % 6 * 51), BYTE(i % 6 * 51)};
    return p;
}

// A small standing figure of a row's kind (48 x 64), in four frames of a breath.
std::vector<spritec::Frame> Figure(int kind, bool mage) {
    std::vector<spritec::Frame> frames;
    const int body = 36 * (1 + kind % 4) + 6 * (kind % 5) + (mage ? 2 : 1);
    const int head = 36 * 5 + 6 * 4 + 3;
    const int gear = 36 * (kind % 3 + 2) + 6 * (kind % 3 + 2) + (kind % 3 + 2);
    for (int f = 0; f < 4; ++f) {
        artgen::Canvas8 c(48, 64);
        const double lift = std::sin(f * artgen::kPi / 2) * 1.2;
        c.Polygon({14, 62, 34, 62, 30, 24 - lift, 18, 24 - lift}, body);
        c.Ellipse(24, 16 - lift, 7, 8, head);
        if (mage)
            c.Line(36, 60, 36, 8, 2, gear);
        else
            c.Line(34, 40, 40, 14, 2, gear);
        frames.push_back(c.ToFrame());
    }
    return frames;
}

} // namespace

void GenerateInn(const std::string& stage, const Fonts&) {
    Canvas24 stats = FramedPanel(160, 238, {46, 42, 52}, 611);
    WritePicture(stage, kInnDir + "leftstats.bmp", stats);
    Canvas24 picture = FramedPanel(160, 242, {38, 34, 42}, 612);
    Well(picture, 10, 8, 150, 234, {30, 26, 32});
    WritePicture(stage, kInnDir + "leftpicture.bmp", picture);
    WritePicture(stage, kInnDir + "centerarea.bmp", Bar());
    Canvas24 cell(48, 64);
    cell.Bevel(0, 0, 48, 64, {70, 54, 40}, 2, true);
    WritePicture(stage, kInnDir + "manback.bmp", cell);
    Canvas24 talk(48, 64);
    talk.Bevel(0, 0, 48, 64, {46, 56, 76}, 2, true);
    WritePicture(stage, kInnDir + "manbacktalk.bmp", talk);
    WritePicture(stage, kInnDir + "luover.bmp", Strip(238, 613));
    WritePicture(stage, kInnDir + "ldover.bmp", Strip(242, 614));
    char name[96];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "candle/t%04d.bmp", i);
        WritePicture(stage, kInnDir + name, Candle(i));
    }
    for (int i = 0; i < 21; ++i) {
        std::snprintf(name, sizeof name, "cauldron/t%04d.bmp", i);
        WritePicture(stage, kInnDir + name, Cauldron(i));
    }
    for (int i = 1; i <= 24; ++i) {
        std::snprintf(name, sizeof name, "tender/breath/br%04d.bmp", i);
        WritePicture(stage, kInnDir + name, Tender(std::sin((i - 1) * artgen::kPi / 23), 0));
    }
    for (int i = 1; i <= 40; ++i) {
        std::snprintf(name, sizeof name, "tender/drink/dr%04d.bmp", i);
        WritePicture(stage, kInnDir + name, Tender(0, (i - 1) / 39.0));
    }
    const spritec::Palette palette = FigurePalette();
    // The mercenary kinds and the inn's guests (NPCs 31 to 33).
    for (int kind = 1; kind <= 33; ++kind) {
        if (kind > 24 && kind < 31)
            continue;
        std::snprintf(name, sizeof name, "unit%d/sprites.16a", kind);
        artgen::WriteSet(stage, kInnDir + name, spritec::SetKind::A16, Figure(kind, kind % 4 == 0),
                         &palette);
    }
    artgen::WriteSet(stage, kInnDir + "heromage/sprites.16a", spritec::SetKind::A16,
                     Figure(30, true), &palette);
    artgen::WriteSet(stage, kInnDir + "herofighter/sprites.16a", spritec::SetKind::A16,
                     Figure(31, false), &palette);
}

} // namespace screenart
