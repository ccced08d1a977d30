// Portrait pictures: the worn items of equipment.reg drawn over the 160 x 240 body of the
// information window's picture, for the four sex and class folders, with the faces and the
// riders' horse. Each picture is one frame of the whole portrait's size, clear where the item
// is not, so that the pictures stack in the portrait's layer order.
#include <cstdio>
#include <string>

#include "foundation/registry.h"
#include "tools/artgen/artgen.h"
#include "tools/artgen/palettes.h"

namespace artgen {

namespace {

constexpr int kW = 160;
constexpr int kH = 240;

struct Figure {
    bool female;
    bool mage;
    // Half the torso's width.
    double torso() const { return female ? 34 : 40; }
};

Ramp MaterialRamp(int material) {
    switch (material) {
    case 1:
        return kLeather;
    case 4:
        return kCloth;
    case 5:
        return kWood;
    case 7:
    case 11:
        return kGold;
    default:
        return kSteel;
    }
}

// The primary (in front) or secondary (behind) picture of one item look.
Canvas8 DrawItem(const std::string& look, int material, bool secondary, const Figure& f) {
    Canvas8 c(kW, kH);
    const Ramp m = MaterialRamp(material);
    const double t = f.torso();
    if (look == "sword" || look == "greatsword") {
        const double top = look == "sword" ? 70 : 40;
        c.Line(132, 150, 140, top, 6, R(kSteel, 10));
        c.Line(122, 146, 142, 142, 4, R(kGold, 5));
        c.Line(130, 150, 128, 164, 4, R(kWood, 5));
    } else if (look == "axe" || look == "greataxe") {
        c.Line(130, 170, 138, look == "axe" ? 80 : 50, 4, R(kWood, 6));
        c.Ellipse(146, look == "axe" ? 90 : 60, 12, 16, R(kSteel, 9), 3);
    } else if (look == "club") {
        c.Line(130, 160, 136, 90, 6, R(kWood, 5));
        c.Ellipse(137, 86, 9, 11, R(kWood, 7), 3);
    } else if (look == "pike") {
        c.Line(128, 230, 140, 10, 4, R(kWood, 6));
        c.Polygon({134, 22, 146, 22, 141, 2}, R(kSteel, 10));
    } else if (look == "bow") {
        for (int i = -10; i <= 10; ++i) {
            const double y = 150 + i * 7, x = 140 + (100 - i * i) * 0.12;
            c.Ellipse(x, y, 2.5, 4, R(kWood, 6));
        }
        c.Line(140, 80, 140, 220, 1, R(kBone, 10));
    } else if (look == "crossbow") {
        c.Line(110, 150, 150, 120, 6, R(kWood, 5));
        c.Line(132, 112, 150, 150, 4, R(kSteel, 7));
    } else if (look == "staff") {
        c.Line(128, 235, 138, 20, 5, R(kWood, 6));
        c.Ellipse(138, 16, 8, 8, R(kGlow, 9), 4);
    } else if (look == "shield") {
        c.Ellipse(30, 130, 26, 34, R(m, 7), 4);
        c.Ellipse(30, 130, 7, 7, R(kGold, 6));
    } else if (look == "amulet") {
        c.Line(66, 70, 80, 92, 2, R(kGold, 8));
        c.Line(94, 70, 80, 92, 2, R(kGold, 8));
        c.Ellipse(80, 96, 5, 6, R(kGlow, 8), 2);
    } else if (look == "helmet" || look == "cap") {
        if (secondary)
            c.Polygon({70, 20, 90, 20, 84, 0, 76, 0}, R(kBlood, 8)); // the plume
        else
            c.Ellipse(80, 30, 23, 17, R(look == "cap" ? kLeather : m, 8), 4);
    } else if (look == "gloves") {
        c.Ellipse(30, 152, 9, 10, R(m, 6), 3);
        c.Ellipse(130, 152, 9, 10, R(m, 6), 3);
    } else if (look == "boots") {
        c.Rect(52, 200, 72, 236, R(m, 5));
        c.Rect(88, 200, 108, 236, R(m, 5));
    } else if (look == "belt") {
        c.Rect(int(80 - t + 6), 138, int(80 + t - 6), 146, R(kLeather, 4));
        c.Rect(76, 137, 84, 147, R(kGold, 7));
    } else if (look == "armour") {
        if (secondary) {
            c.Ellipse(80, 110, t + 8, 48, R(m, 4), 2); // the back of it
        } else {
            c.Ellipse(80, 106, t + 2, 40, R(m, 8), 4);
            for (int y = 80; y < 140; y += 8)
                c.Line(80 - t + 10, y, 80 + t - 10, y, 1, R(m, 5));
        }
    } else if (look == "robe") {
        if (secondary) {
            c.Line(44, 80, 28, 152, 16, R(kCloth, 6)); // the sleeves
            c.Line(116, 80, 132, 152, 16, R(kCloth, 6));
        } else {
            c.Polygon({80 - t + 4, 72, 80 + t - 4, 72, 80 + t + 14, 232, 80 - t - 14, 232},
                      R(kCloth, 7));
        }
    } else if (look == "cloak") {
        if (secondary)
            c.Polygon({80 - t - 6, 66, 80 + t + 6, 66, 80 + t + 20, 226, 80 - t - 20, 226},
                      R(kBlood, 5));
        else
            c.Rect(60, 64, 100, 72, R(kBlood, 7));
    } else if (look == "greaves") {
        if (secondary) {
            c.Rect(60, 150, 76, 200, R(m, 4));
            c.Rect(84, 150, 100, 200, R(m, 4));
        } else {
            c.Rect(58, 170, 74, 204, R(m, 8));
            c.Rect(86, 170, 102, 204, R(m, 8));
        }
    } else if (look == "ring") {
        c.Ellipse(128, 156, 3, 3, R(kGold, 9));
    } else if (look == "cape") {
        c.Polygon({50, 66, 110, 66, 118, 96, 42, 96}, R(kCloth, 8));
    } else {
        Fail("equipment.reg: no look " + look);
    }
    return c;
}

// A face over the body's head: skin, hair and eyes by the face number.
Canvas8 DrawFace(int n, const Figure& f) {
    Canvas8 c(kW, kH);
    const Ramp hair = n % 2 ? kHair : kLeather;
    c.Ellipse(80, 42, 19, 23, R(kSkin, 7 + n % 3), 3);
    c.Ellipse(80, 26, 20, 12 + (f.female ? 6 : 0), R(hair, 5 + n % 4), 2);
    if (f.female)
        c.Rect(60, 26, 66, 70, R(hair, 5 + n % 4));
    c.Ellipse(72, 42, 2.5, 2, R(kShade, 1));
    c.Ellipse(88, 42, 2.5, 2, R(kShade, 1));
    c.Line(74, 56, 86, 56, 1.5, R(kBlood, 6));
    if (f.mage && !f.female)
        c.Polygon({66, 54, 94, 54, 80, 80}, R(kBone, 12)); // a beard
    return c;
}

} // namespace

void GenerateEquipment(const std::string& data, const std::string& out) {
    CRegistry reg;
    reg.CompileText(ReadTextFile(data + "/equipment/equipment.reg.txt"));
    const int faces = reg.GetInt("Global", "Faces", 0);
    const int count = reg.GetInt("Global", "Count", 0);
    const Palette palette = UnitPalette(PlayerColour(0));
    const Figure figures[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Figure& f : figures) {
        const std::string folder =
            std::string("equipment/") + (f.female ? "f" : "m") + (f.mage ? "mage/" : "fighter/");
        for (int n = 1; n <= faces; ++n)
            WriteSet(out, folder + std::to_string(n) + ".256", spritec::SetKind::Sprite256,
                     {DrawFace(n, f).ToFrame()}, &palette);
        for (int i = 0; i < count; ++i) {
            const std::string s = "Picture" + std::to_string(i);
            const int material = reg.GetInt(s.c_str(), "Material", 0);
            char name[16];
            std::snprintf(name, sizeof name, "%02d%02d%1d%02d", material,
                          reg.GetInt(s.c_str(), "Kind", 0), reg.GetInt(s.c_str(), "Shape", 0),
                          reg.GetInt(s.c_str(), "Row", 0));
            const std::string look = reg.GetString(s.c_str(), "Look", "");
            WriteSet(out, folder + "primary/" + name + ".256", spritec::SetKind::Sprite256,
                     {DrawItem(look, material, false, f).ToFrame()}, &palette);
            if (reg.GetInt(s.c_str(), "Secondary", 0))
                WriteSet(out, folder + "secondary/" + name + ".256", spritec::SetKind::Sprite256,
                         {DrawItem(look, material, true, f).ToFrame()}, &palette);
        }
    }
    // The riders' horse, under the whole figure.
    Canvas24 horse(kW, kH, {0, 0, 0});
    const Rgb brown{120, 80, 45};
    horse.Ellipse(80, 190, 70, 32, brown);
    horse.Line(30, 200, 24, 238, 10, brown);
    horse.Line(130, 200, 136, 238, 10, brown);
    horse.Ellipse(150, 160, 12, 22, brown);
    WriteBmp24(out, "infowindow/horse.bmp", horse);
}

} // namespace artgen
