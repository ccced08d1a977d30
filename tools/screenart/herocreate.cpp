// The hero creation screen (640 x 480): the statistics panel (0, 0 to 160, 238) and its plus and
// minus buttons, the statistics sheet (0, 238 to 160, 480), the button bar (480, 0 to 640, 238)
// that the inn shares, and the skill column (160, 0 to 480, 480) of each class with its mask and
// the three pictures of each skill, and the 16-pixel strips beside the column.
#include <cmath>
#include <vector>

#include "tools/screenart/screenart.h"

namespace screenart {

namespace {

// This is relative to the stage root, and its closing slash matters because file and folder names
// are appended straight to it.
const std::string kChrgen = "graphics/interface/chrgen/";

// --- The statistics panel

// Main text lines of the statistics' names, of the weapon and magic skills' names.
constexpr size_t kLineBody = 15;
constexpr size_t kLineWeaponSkill = 30;
constexpr size_t kLineMagicSkill = 36;

// Draws one row for each of the four statistics. The names step by 33 pixels and the wells by 32,
// so a row cannot be moved by changing one number: the last name is at y = 57 + 99 = 156, while
// its name-side well starts at 54 + 96 = 150.
Canvas24 StatisticsPanel(const Fonts& fonts) {
    Canvas24 c = FramedPanel(160, 238, {60, 60, 74}, 301);
    fonts.caption.DrawCentred(c, 80, 26, "Statistics", kGoldText, kInk);
    c.Rect(20, 40, 140, 41, Scale(kGold, 0.7));
    for (int i = 0; i < 4; ++i) {
        // The names stand where the panel's tooltips look for them.
        fonts.caption.DrawShadowed(c, 16, 57 + 33 * i, fonts.Line(kLineBody + size_t(i)), kGoldText,
                                   kInk);
        Well(c, 82, 54 + 32 * i, 102, 74 + 32 * i, {28, 28, 36});
        Well(c, 106, 53 + 32 * i, 153, 75 + 32 * i, {40, 40, 50});
    }
    Well(c, 46, 181, 123, 203, {28, 28, 36});
    fonts.small.DrawCentred(c, 84, 214, "Free points", kGoldText, kInk);
    return c;
}

// The plus (or minus) button, 20 x 20: pressed, under the pointer, normal or disabled.
Canvas24 StepButton(bool plus, Look look, bool disabled) {
    Canvas24 c(20, 20);
    const Region r = Region::Rounded(20, 20, 0, 0, 20, 20, 3);
    // The ground goes on before the plate, so the corner pixels outside the rounded region have a
    // colour of their own.
    c.Rect(0, 0, 20, 20, {40, 40, 50});
    PaintPlate(c, r, disabled ? Rgb{70, 70, 74} : kBronze, look, plus ? 311 : 312, 2);
    // Disabled is tested first and so overrides the look; otherwise every look but Normal gets the
    // reddish mark.
    const Rgb mark = disabled ? Rgb{104, 104, 108} : look == Look::Normal ? kInk : Rgb{60, 20, 10};
    // A pressed button moves its mark one pixel right and down. The condition takes in both
    // pressed looks, since ?: binds more loosely than ||.
    const int d = look == Look::Pressed || look == Look::PressedLit ? 1 : 0;
    c.Rect(5 + d, 9 + d, 15 + d, 11 + d, mark);
    if (plus)
        c.Rect(9 + d, 5 + d, 11 + d, 15 + d, mark);
    return c;
}

// --- The statistics sheet and the strips

Canvas24 SheetPanel() {
    // The height of 242 fills the screen's left column below the 238 rows of the statistics panel:
    // 238 + 242 = 480.
    Canvas24 c = FramedPanel(160, 242, {40, 44, 58}, 302);
    // Faint rules between the sheet's groups (its header, statistics, combat values, skills,
    // experience and sight), in the gaps between the rows the page draws (each row's glyphs and
    // their shadow take its second to twelfth pixel rows), so that no rule crosses a letter.
    for (int y : {41, 87, 111, 174, 199})
        for (int x = 14; x < 146; ++x)
            c.Put(x, y, Mix(c.At(x, y), kGold, 0.35));
    return c;
}

// --- The button bar (the inn's too)

struct BarButton {
    int x, y, w, h; // in the bar
};
// The buttons are 46 high at a step of 47, which leaves one free row between them (44 + 46 = 90,
// the next starts at 91). They run from y = 44 to 184, between the crest, which ends at 38, and
// the shield, which starts at 196.
const BarButton kInnButtons[3] = {{4, 44, 140, 46}, {4, 91, 140, 46}, {4, 138, 140, 46}};

Canvas24 BarBackdrop(int seed) {
    Canvas24 c = FramedPanel(160, 238, {56, 54, 66}, seed);
    // A crest above the buttons and a plain shield below them.
    c.Polygon({62, 8, 98, 8, 96, 26, 80, 38, 64, 26}, Scale(kGold, 0.8));
    // Each emblem is a large polygon with a smaller one painted over it, so what shows of the
    // first is its rim; swapping the two would hide the inner one.
    c.Polygon({66, 11, 94, 11, 92, 25, 80, 34, 68, 25}, {120, 40, 40});
    c.Line(80, 13, 80, 31, 2, Scale(kGold, 0.9));
    c.Polygon({56, 196, 104, 196, 101, 214, 80, 230, 59, 214}, Scale(kBronze, 0.7));
    c.Polygon({60, 199, 100, 199, 97, 213, 80, 226, 63, 213}, {48, 48, 62});
    return c;
}

// Builds each region in the coordinates of the whole 160 x 238 bar, not of the button, while the
// four numbers beside it give the button's rectangle in that bar.
std::vector<Control> BarControls(const BarButton* buttons, int count) {
    std::vector<Control> controls;
    for (int i = 0; i < count; ++i) {
        const BarButton& b = buttons[i];
        Region r = Region::Rounded(160, 238, b.x, b.y, b.x + b.w, b.y + b.h, 6);
        // The painter captures the region and index by value because it is called after this loop
        // has ended. The index also varies the plate's seed, 320 to 322 for three buttons.
        controls.push_back({r, b.x, b.y, b.w, b.h, [r, i](Canvas24& c, Look look) {
                                PaintPlate(c, r, {104, 84, 60}, look, 320 + i);
                            }});
    }
    return controls;
}

// --- The skill columns

struct Skill {
    const char* folder;
    int x, y, w, h; // on the screen
    // Written into the mask picture for each pixel of the skill's region. It must differ between
    // the skills of one class and must not be 0, which marks the ground.
    BYTE mask;
};

// The position in this table is the skill's slot: it also picks the plate, the weapon drawn, the
// text line and the seed. The rectangles overlap (the sword's ends at y = 140, the axe's starts at
// 126), which is why the painted plates are given separately.
const Skill kFighter[5] = {
    {"sword", 248, 93, 140, 47, 255}, {"axe", 252, 126, 132, 57, 191},
    {"mace", 248, 182, 140, 46, 152}, {"pike", 244, 225, 148, 28, 127},
    {"bow", 248, 250, 140, 40, 102},
};
// The slots here pick the stone's colour, label height and text line, and slot 4 is the hub that
// the backdrop's thin lines start from. The mask values are the fighter's five in another order,
// so a value means a skill only together with its class.
const Skill kMage[5] = {
    {"fire", 360, 150, 44, 52, 127},   {"water", 232, 165, 48, 36, 102},
    {"air", 292, 98, 48, 38, 255},     {"earth", 300, 228, 48, 38, 152},
    {"astral", 296, 158, 48, 45, 191},
};
// The fighter's plates keep out of the neighbours' rectangles (columns in the panel).
struct Plate {
    int x0, y0, x1, y1;
};
// For example, the sword's plate ends at y = 124, before the axe's rectangle starts at 126, and
// the axe's plate starts at 142, after the sword's rectangle ends at 140. A plate reaching into a
// neighbour's rectangle would show up in the pictures cut for that neighbour.
const Plate kFighterPlates[5] = {
    {92, 95, 226, 124},  {96, 142, 222, 181}, {90, 185, 226, 223},
    {86, 229, 230, 249}, {90, 254, 226, 288},
};
const Rgb kElements[5] = {
    {226, 92, 40}, {60, 120, 220}, {200, 226, 240}, {130, 150, 70}, {170, 90, 226}};

constexpr int kColumnW = 320;
constexpr int kColumnH = 480;
// Subtracted from a skill's screen x to get its column in the panel: the sword's 248 becomes 88.
// The panel starts at the top of the screen, so y needs no change.
constexpr int kPanelLeft = 160;

const Rgb kSteel = {190, 194, 204};
const Rgb kWood = {130, 88, 48};

// A weapon drawn into the box (x0, y0)-(x1, y1), bright by the look.
void WeaponIcon(Canvas24& c, int slot, int x0, int y0, int x1, int y1, double light) {
    // All three materials are scaled by the same light, so one factor brightens or dims the whole
    // weapon.
    const Rgb steel = Scale(kSteel, light), wood = Scale(kWood, light), gold = Scale(kGold, light);
    const double my = (y0 + y1) / 2.0, h = y1 - y0;
    switch (slot) {
    case 0: // a sword, point to the right
        c.Polygon({x0 + 18.0, my - 2.5, x1 - 6.0, my - 2.5, double(x1), my, x1 - 6.0, my + 2.5,
                   x0 + 18.0, my + 2.5},
                  steel);
        c.Rect(x0 + 14, int(my - h * 0.35), x0 + 18, int(my + h * 0.35), gold);
        c.Rect(x0 + 2, int(my - 1.5), x0 + 14, int(my + 2.5), wood);
        c.Ellipse(x0 + 2, my + 0.5, 2.5, 2.5, gold);
        break;
    case 1: // an axe
        // The handle is drawn first and runs under the head, which covers its end; the mace and
        // the pike are built the same way.
        c.Line(x0 + 2, my, x1 - 8, my, 4, wood);
        c.Polygon({x1 - 22.0, my - 2, x1 - 10.0, my - h * 0.45, x1 - 2.0, my - h * 0.4, x1 - 4.0,
                   my + h * 0.4, x1 - 10.0, my + h * 0.45, x1 - 22.0, my + 2},
                  steel);
        break;
    case 2: // a mace
        c.Line(x0 + 2, my, x1 - 14, my, 5, wood);
        c.Ellipse(x1 - 11, my, 9, h * 0.36, steel);
        for (int k = -1; k <= 1; ++k)
            c.Ellipse(x1 - 11 + 5 * k, my - h * 0.36 + 1, 1.5, 2, Scale(steel, 0.7));
        break;
    case 3: // a pike
        c.Line(x0 + 2, my, x1 - 12, my, 3, wood);
        c.Polygon({x1 - 14.0, my - 4, double(x1), my, x1 - 14.0, my + 4}, steel);
        break;
    default: { // a bow with its string
        // The bow is 21 overlapping dots along half a sine wave. At both ends the sine is 0 and
        // the dot lies on the string, at my + 0.34 h; in the middle it is 1 and the dot rises to
        // my - 0.26 h. In the 66-pixel box SkillControls passes, the dots are 2.9 pixels apart and
        // 4 wide, so no gaps show.
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0, x = x0 + 4 + t * (x1 - x0 - 8);
            const double y = my + h * 0.34 - std::sin(artgen::kPi * t) * h * 0.6;
            c.Ellipse(x, y, 2, 2, wood);
        }
        c.Line(x0 + 4, my + h * 0.34, x1 - 4, my + h * 0.34, 1, Scale({230, 220, 190}, light));
        break;
    }
    }
}

// Paints only what never changes with the look. The lines between the stones run from centre to
// centre, and the stones that WriteColumn composes on top afterwards cover their ends.
Canvas24 ColumnBackdrop(const Fonts& fonts, bool mage) {
    Canvas24 c = FramedPanel(kColumnW, kColumnH, {52, 52, 64}, mage ? 331 : 330);
    fonts.caption.DrawCentred(c, 160, 30, mage ? "School of magic" : "Weapon skill", kGoldText,
                              kInk);
    fonts.small.DrawCentred(
        c, 160, 54, mage ? "The magic your hero knows best" : "The weapon your hero knows best",
        Scale(kGoldText, 0.85), kInk);
    c.Rect(40, 66, 280, 67, Scale(kGold, 0.6));
    if (mage) {
        // A star between the five stones; each stone's name beside it.
        const int order[5] = {2, 0, 3, 1, 2};
        // Four lines join neighbouring entries of the order: air, fire, earth, water and back to
        // air. The repeated 2 closes the ring.
        for (int k = 0; k + 1 < 5; ++k) {
            const Skill& a = kMage[order[k]];
            const Skill& b = kMage[order[k + 1]];
            c.Line(a.x - kPanelLeft + a.w / 2.0, a.y + a.h / 2.0, b.x - kPanelLeft + b.w / 2.0,
                   b.y + b.h / 2.0, 2, Scale(kGold, 0.45));
        }
        for (int s = 0; s < 5; ++s) {
            const Skill& k = kMage[s];
            const Skill& a = kMage[4];
            if (s != 4)
                c.Line(a.x - kPanelLeft + a.w / 2.0, a.y + a.h / 2.0, k.x - kPanelLeft + k.w / 2.0,
                       k.y + k.h / 2.0, 1, Scale(kGold, 0.35));
        }
        // In slot order. Air's label stands above its stone (88, where the rectangle starts at
        // 98); the other four stand 8 to 10 pixels below their rectangles, as fire's at 210 under
        // a bottom edge of 202.
        const double labelY[5] = {210, 210, 88, 276, 212};
        for (int s = 0; s < 5; ++s) {
            const Skill& k = kMage[s];
            fonts.small.DrawCentred(c, k.x - kPanelLeft + k.w / 2.0, labelY[s],
                                    fonts.Line(kLineMagicSkill + size_t(s)), kGoldText, kInk);
        }
    }
    // The lower part, where the tips stand while they are on: a shield with crossed arms, or
    // a moon and a star.
    c.Polygon({120, 340, 200, 340, 196, 392, 160, 430, 124, 392}, Scale(kBronze, 0.6));
    c.Polygon({126, 346, 194, 346, 190, 390, 160, 422, 130, 390}, {44, 46, 60});
    if (mage) {
        c.Ellipse(152, 380, 20, 20, Scale({230, 220, 170}, 0.8));
        // This disc has the shield's inner colour and covers the upper right of the bright one,
        // leaving a crescent. If the shield's colour changes, this one must change with it.
        c.Ellipse(160, 374, 17, 18, {44, 46, 60});
        std::vector<double> star;
        for (int i = 0; i < 10; ++i) {
            // Even points lie on the radius 9 and odd ones on 3.5, 36 degrees apart, which makes
            // five tips. The start at -90 degrees puts the first tip straight up, at (172, 357),
            // as y grows downwards.
            const double r = i % 2 ? 3.5 : 9, a = artgen::kPi * i / 5 - artgen::kPi / 2;
            star.insert(star.end(), {172 + std::cos(a) * r, 366 + std::sin(a) * r});
        }
        c.Polygon(star, Scale({230, 220, 170}, 0.8));
    } else {
        c.Line(132, 352, 188, 414, 4, Scale(kSteel, 0.7));
        c.Line(188, 352, 132, 414, 4, Scale(kSteel, 0.7));
    }
    return c;
}

// Returns the controls in slot order, which WriteColumn relies on to match them with masks and
// folders. The fighter's painters keep a reference to the fonts, so the fonts must outlive the
// returned controls.
std::vector<Control> SkillControls(const Fonts& fonts, bool mage) {
    std::vector<Control> controls;
    for (int s = 0; s < 5; ++s) {
        const Skill& k = mage ? kMage[s] : kFighter[s];
        const int x = k.x - kPanelLeft, y = k.y;
        if (!mage) {
            const Plate& p = kFighterPlates[s];
            Region r = Region::Rounded(kColumnW, kColumnH, p.x0, p.y0, p.x1, p.y1, 5);
            const std::string name = fonts.Line(kLineWeaponSkill + size_t(s));
            controls.push_back({r, x, y, k.w, k.h, [r, p, s, name, &fonts](Canvas24& c, Look look) {
                                    PaintPlate(c, r, {84, 78, 70}, look, 340 + s, 2);
                                    const bool lit = look == Look::Lit || look == Look::PressedLit;
                                    const int d = look == Look::Pressed || look == Look::PressedLit;
                                    // The weapon takes the plate's left 70 pixels and the name is
                                    // centred in the rest: for the sword, between 162 and 226, at
                                    // x = 194. Both move by d, so a pressed plate shifts its whole
                                    // content.
                                    WeaponIcon(c, s, p.x0 + 4 + d, p.y0 + 3 + d, p.x0 + 70 + d,
                                               p.y1 - 3 + d, lit ? 1.15 : 0.95);
                                    fonts.small.DrawCentred(c, (p.x0 + 70 + p.x1) / 2.0 + d,
                                                            (p.y0 + p.y1) / 2.0 + d, name,
                                                            lit ? kLitText : kGoldText, kInk);
                                }});
        } else {
            const double cx = x + k.w / 2.0, cy = y + k.h / 2.0;
            // The stone stops 3 pixels short of its rectangle on every side; fire's 44 x 52 gives
            // radii of 19 and 23.
            const double rx = k.w / 2.0 - 3, ry = k.h / 2.0 - 3;
            Region r = Region::Of(kColumnW, kColumnH, [=](double px, double py) {
                const double u = (px - cx) / rx, v = (py - cy) / ry;
                return u * u + v * v <= 1;
            });
            const Rgb colour = kElements[s];
            controls.push_back(
                {r, x, y, k.w, k.h, [=](Canvas24& c, Look look) {
                     const bool lit = look == Look::Lit || look == Look::PressedLit;
                     const bool chosen = look == Look::Pressed || look == Look::PressedLit;
                     for (int py = 0; py < r.h; ++py)
                         for (int px = 0; px < r.w; ++px) {
                             if (!r.Has(px, py))
                                 continue;
                             const double u = (px + 0.5 - cx) / rx, v = (py + 0.5 - cy) / ry;
                             // This is 0 at the stone's centre and 1 on its edge whatever its
                             // proportions, so the shading and the rim below fit all five sizes.
                             const double d = std::sqrt(u * u + v * v);
                             // A cut stone: lighter towards its upper left.
                             const double f =
                                 (1.15 - 0.5 * d) * (1.0 - 0.25 * (u + v)) * (lit ? 1.25 : 0.7);
                             // At the centre the factor is 1.15 x 1.25 = 1.44 when lit and 1.15 x
                             // 0.7 = 0.81 when not. Halfway to the upper left (u = v = -0.5) the
                             // slope multiplies by 1.25, and at the opposite point by 0.75.
                             Rgb p = Scale(colour, f);
                             if (lit)
                                 p = Mix(p, {255, 255, 255}, 0.35 * (1 - d));
                             // The rim replaces the face colour, so the face shows the light and
                             // the rim shows the choice, and the four states stay distinct. On
                             // fire's 19-pixel radius it is about 3.4 pixels wide.
                             if (d > 0.82)
                                 p = chosen ? Mix(kGold, {255, 255, 255}, lit ? 0.4 : 0.1)
                                            : Scale(kBronze, 0.8);
                             c.Put(px, py, p);
                         }
                 }});
        }
    }
    return controls;
}

void WriteColumn(const std::string& stage, const Fonts& fonts, bool mage) {
    const std::string dir = kChrgen + (mage ? "mag/" : "fighter/");
    const std::vector<Control> controls = SkillControls(fonts, mage);
    // Every picture below is taken from this one composed column, so that its surroundings match
    // the column it is laid over.
    const Canvas24 column = Compose(ColumnBackdrop(fonts, mage), controls);
    WritePicture(stage, dir + "column.bmp", column);
    std::vector<BYTE> mask(size_t(kColumnW) * size_t(kColumnH), 0);
    for (int s = 0; s < 5; ++s)
        for (size_t p = 0; p < mask.size(); ++p)
            if (controls[size_t(s)].region.in[p])
                mask[p] = (mage ? kMage : kFighter)[s].mask;
    WriteMask(stage, dir + "mask.bmp", kColumnW, kColumnH, mask);
    for (int s = 0; s < 5; ++s) {
        const std::string folder = dir + (mage ? kMage : kFighter)[s].folder + "/";
        const Control& k = controls[size_t(s)];
        // These cover three of the four looks; Look::Normal gets no file of its own here, unlike
        // the inn's buttons, which have an "off" picture.
        WritePicture(stage, folder + "on.bmp", PictureOf(column, k, Look::Pressed));
        WritePicture(stage, folder + "shine_off.bmp", PictureOf(column, k, Look::Lit));
        WritePicture(stage, folder + "shine_on.bmp", PictureOf(column, k, Look::PressedLit));
    }
}

} // namespace

// Writes everything for the screen under the stage folder. The two classes go to separate folders,
// so their order does not matter.
void GenerateHeroCreation(const std::string& stage, const Fonts& fonts) {
    WritePicture(stage, "main/graphics/chrgen/leftup.bmp", StatisticsPanel(fonts));
    const std::string buttons = kChrgen + "buttons/";
    for (bool plus : {true, false}) {
        const std::string p = plus ? "p" : "m";
        // The names combine sign, light and state: "plon" is the plus button lit and pressed,
        // "mnloff" the minus button in its normal look.
        WritePicture(stage, buttons + p + "lon.bmp", StepButton(plus, Look::PressedLit, false));
        WritePicture(stage, buttons + p + "loff.bmp", StepButton(plus, Look::Lit, false));
        WritePicture(stage, buttons + p + "nlon.bmp", StepButton(plus, Look::Pressed, false));
        WritePicture(stage, buttons + p + "nloff.bmp", StepButton(plus, Look::Normal, false));
        WritePicture(stage, buttons + p + "disable.bmp", StepButton(plus, Look::Normal, true));
    }
    WritePicture(stage, kChrgen + "fullstatsl.bmp", SheetPanel());
    // The strips' 238 and 242 repeat the heights of the statistics panel and the sheet, so a
    // change to either panel's height must be made here too.
    WritePicture(stage, kChrgen + "rollstatsr.bmp", Strip(238, 303));
    WritePicture(stage, kChrgen + "fullstatsr.bmp", Strip(242, 304));
    WritePicture(stage, "graphics/interface/inn/ruover.bmp", Strip(238, 305));

    const std::vector<Control> bar = BarControls(kInnButtons, 3);
    const Canvas24 area = Compose(BarBackdrop(306), bar);
    WritePicture(stage, "graphics/interface/inn/buttonsarea.bmp", area);
    for (int i = 0; i < 3; ++i) {
        const std::string n = "graphics/interface/inn/button" + std::to_string(i + 1);
        // The file numbers start at 1 while the controls start at 0, so bar[0] becomes
        // button1on.bmp and button1off.bmp.
        WritePicture(stage, n + "on.bmp", PictureOf(area, bar[size_t(i)], Look::PressedLit));
        WritePicture(stage, n + "off.bmp", PictureOf(area, bar[size_t(i)], Look::Normal));
    }

    WriteColumn(stage, fonts, false);
    WriteColumn(stage, fonts, true);
}

} // namespace screenart
