// The hall of fame (main\graphics\famehall\hall.bmp: a dark board in a stone hall with its
// title and the OK button painted on it; the screen letters the entries into the board's rows)
// and the documents screen (graphics\interface\Docs: the sheet of parchment, the two arrows'
// pictures and the OK button's, which the hall shares).
#include <cmath>
#include <string>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
// The OK button's rectangle on both screens.
constexpr int kOkX = 560, kOkY = 416, kOkW = 44, kOkH = 32;
// The columns the hall's screen letters its entries into: places from x 145, names from 175,
// scores ending at 485; rows from y 145.
constexpr int kBoardX0 = 118, kBoardY0 = 64, kBoardX1 = 522, kBoardY1 = 430;

Control OkButton(const Fonts& fonts) {
    Region r = Region::Rect(kW, kH, kOkX, kOkY, kOkX + kOkW, kOkY + kOkH);
    return {r, kOkX, kOkY, kOkW, kOkH, [r, &fonts](Canvas24& c, Look look) {
                PaintPlate(c, r, {104, 84, 60}, look, 501, 2);
                const bool lit = look == Look::Lit || look == Look::PressedLit;
                const int d = look == Look::Pressed || look == Look::PressedLit;
                fonts.caption.DrawCentred(c, kOkX + kOkW / 2.0 + d, kOkY + kOkH / 2.0 + d, "OK",
                                          lit ? kLitText : kGoldText, kInk);
            }};
}

// A laurel sprig of leaves along an arc, mirrored for the right-hand one.
void Laurel(Canvas24& c, double cx, double cy, bool right) {
    const double s = right ? 1 : -1;
    for (int k = 0; k < 7; ++k) {
        const double a = (200 + 18 * k) * artgen::kPi / 180;
        const double x = cx + s * 30 * std::cos(a), y = cy - 26 * std::sin(a);
        c.Ellipse(x, y, 5.5, 3.2, Mix({70, 110, 50}, kGold, 0.35 + 0.05 * k));
        c.Ellipse(x + s * 1.5, y - 1, 2.2, 1.2, Mix({150, 180, 90}, kGold, 0.4));
    }
}

Canvas24 HallBackdrop(const Fonts& fonts) {
    Canvas24 c = StoneBackdrop(kW, kH, {50, 48, 58}, 510);
    // Two pillars beside the board.
    for (const int x0 : {30, 560})
        for (int y = 20; y < 460; ++y)
            for (int x = x0; x < x0 + 50; ++x) {
                const double t = double(x - x0) / 50;
                c.Put(x, y, Scale({120, 116, 110}, 0.45 + 0.6 * std::sin(artgen::kPi * t) *
                                                           (0.9 + 0.1 * Noise(511, x, y / 3))));
            }
    // The board: a bronze frame round a dark panel with faint rows.
    Canvas24 board = FramedPanel(kBoardX1 - kBoardX0, kBoardY1 - kBoardY0, {30, 28, 36}, 512, 6);
    for (int y = 0; y < board.h; ++y)
        for (int x = 0; x < board.w; ++x)
            c.Put(kBoardX0 + x, kBoardY0 + y, board.At(x, y));
    fonts.caption.DrawCentred(c, kW / 2.0, 98, "Hall of Fame", kGoldText, kInk, 1.6);
    Laurel(c, kW / 2.0 - 118, 100, false);
    Laurel(c, kW / 2.0 + 118, 100, true);
    c.Rect(140, 124, 500, 125, Scale(kGold, 0.7));
    fonts.small.DrawShadowed(c, 175, 128, "Hero", Scale(kGoldText, 0.75), kInk);
    fonts.small.DrawShadowed(c, 485 - fonts.small.Width("Score"), 128, "Score",
                             Scale(kGoldText, 0.75), kInk);
    c.Rect(140, 420, 500, 421, Scale(kGold, 0.5));
    return c;
}

// The documents' sheet: parchment on a dark desk.
constexpr int kSheetX0 = 70, kSheetY0 = 40, kSheetX1 = 558, kSheetY1 = 450;

Canvas24 SheetBackdrop() {
    Canvas24 c(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double grain = 0.8 + 0.2 * std::sin(x / 7.0 + 3 * Noise(520, y / 4));
            c.Put(x, y, Scale({62, 40, 26}, grain * (0.85 + 0.15 * Noise(521, x / 2, y))));
        }
    for (int y = kSheetY0; y < kSheetY1; ++y)
        for (int x = kSheetX0; x < kSheetX1; ++x) {
            // Darker towards the edges, with blotches.
            const double ex = std::min(x - kSheetX0, kSheetX1 - 1 - x) / 30.0;
            const double ey = std::min(y - kSheetY0, kSheetY1 - 1 - y) / 30.0;
            const double edge = std::min(1.0, std::min(ex, ey));
            const double blot = 0.94 + 0.06 * Noise(522, x / 9, y / 9);
            c.Put(x, y, Scale(kParchment, (0.78 + 0.22 * edge) * blot));
        }
    // The sheet's shadow on the desk.
    for (int y = kSheetY0 + 6; y < kSheetY1 + 6 && y < kH; ++y)
        for (int x = kSheetX1; x < kSheetX1 + 6; ++x)
            c.Put(x, y, Scale(c.At(x, y), 0.5));
    for (int x = kSheetX0 + 6; x < kSheetX1 + 6; ++x)
        for (int y = kSheetY1; y < kSheetY1 + 6 && y < kH; ++y)
            c.Put(x, y, Scale(c.At(x, y), 0.5));
    return c;
}

// An arrow plate: left at (0, 200) 56 x 40, right at (576, 200) 60 x 40.
Control Arrow(bool left) {
    const int x = left ? 0 : 576, w = left ? 56 : 60;
    constexpr int y = 200, h = 40;
    Region r = Region::Rounded(kW, kH, x + 4, y + 3, x + w - 4, y + h - 3, 8);
    return {r, x, y, w, h, [r, left, x, w](Canvas24& c, Look look) {
                PaintPlate(c, r, {104, 84, 60}, look, left ? 530 : 531, 2);
                const bool lit = look == Look::Lit || look == Look::PressedLit;
                const int d = look == Look::Pressed || look == Look::PressedLit;
                const double mx = x + w / 2.0 + d, my = y + h / 2.0 + d;
                const Rgb gold = lit ? Rgb{255, 226, 130} : kGold;
                if (left)
                    c.Polygon({mx - 14, my, mx + 10, my - 11, mx + 10, my + 11}, gold);
                else
                    c.Polygon({mx + 14, my, mx - 10, my - 11, mx - 10, my + 11}, gold);
            }};
}

} // namespace

void GenerateCampaignScreens(const std::string& stage, const Fonts& fonts) {
    const Control ok = OkButton(fonts);
    const Canvas24 hall = Compose(HallBackdrop(fonts), {ok});
    WritePicture(stage, "main/graphics/famehall/hall.bmp", hall);

    const std::string docs = "graphics/interface/docs/";
    const Canvas24 sheet = SheetBackdrop();
    WritePicture(stage, docs + "sheet.bmp", sheet);
    const Canvas24 onSheet = Compose(sheet, {ok});
    WritePicture(stage, docs + "ok/ok_off.bmp", PictureOf(onSheet, ok, Look::Normal));
    WritePicture(stage, docs + "ok/ok_on.bmp", PictureOf(onSheet, ok, Look::Pressed));
    WritePicture(stage, docs + "ok/ok_l_off.bmp", PictureOf(onSheet, ok, Look::Lit));
    WritePicture(stage, docs + "ok/ok_l_on.bmp", PictureOf(onSheet, ok, Look::PressedLit));
    for (const bool left : {true, false}) {
        const Control arrow = Arrow(left);
        const Canvas24 composed = Compose(sheet, {arrow});
        const std::string side = left ? "_l.bmp" : "_r.bmp";
        WritePicture(stage, docs + "arrows/00" + side, PictureOf(composed, arrow, Look::Normal));
        WritePicture(stage, docs + "arrows/01" + side, PictureOf(composed, arrow, Look::Lit));
        WritePicture(stage, docs + "arrows/11" + side,
                     PictureOf(composed, arrow, Look::PressedLit));
    }
}

} // namespace screenart
