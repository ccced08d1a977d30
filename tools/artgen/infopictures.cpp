// The information window's pictures (graphics\infowindow\<name>.bmp, 160 x 240): one for each
// "InfoPicture" of the unit catalogue and each "Picture" of the structure catalogue, a figure
// or a building on a sky-and-ground background, tinted by the name so that each differs.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/registry.h"
#include "tools/artgen/artgen.h"
#include "tools/artgen/canvas.h"

namespace artgen {

namespace {

constexpr int kW = 160;
constexpr int kH = 240;

// Hashes the name with 32-bit FNV-1a, so a name gets the same colour on every run. Each channel is
// 60 plus a remainder below 150, giving 60..209: neither near black nor near white, which leaves
// room for the lighter and darker shades derived from it.
Rgb TintOf(const std::string& name) {
    unsigned h = 2166136261u;
    // The cast below keeps characters above 127 from being sign-extended and flipping the upper
    // bits of the hash.
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return {BYTE(60 + h % 150), BYTE(60 + (h >> 8) % 150), BYTE(60 + (h >> 16) % 150)};
}

// Paints one-pixel rows with the horizon at row 170. The divisors 169.0 and 69.0 make each
// gradient reach its end colour exactly on its last row (169 and 239), and being doubles they
// avoid integer division.
Canvas24 Background() {
    Canvas24 c(kW, kH);
    for (int y = 0; y < kH; ++y)
        c.Rect(0, y, kW, y + 1,
               y < 170 ? Mix({70, 100, 150}, {170, 190, 210}, y / 169.0)
                       : Mix({70, 110, 50}, {40, 70, 30}, (y - 170) / 69.0));
    return c;
}

Canvas24 Creature(const std::string& name) {
    Canvas24 c = Background();
    const Rgb tint = TintOf(name);
    // Later shapes cover earlier ones, so the shadow comes first and the eyes last.
    c.Ellipse(80, 205, 50, 10, {30, 50, 25});    // shadow
    c.Ellipse(80, 140, 34, 56, tint);            // body
    c.Ellipse(80, 66, 22, 24, Scale(tint, 1.2)); // head
    // The legs start at row 185, inside the body, which reaches down to 196, so no gap shows.
    c.Line(62, 185, 58, 225, 10, Scale(tint, 0.7));
    c.Line(98, 185, 102, 225, 10, Scale(tint, 0.7));
    c.Ellipse(72, 62, 3, 3, {20, 20, 20});
    c.Ellipse(88, 62, 3, 3, {20, 20, 20});
    return c;
}

Canvas24 Building(const std::string& name) {
    Canvas24 c = Background();
    // An exact match on the name; this picture has fixed colours and returns before any tint is
    // computed.
    if (name == "campfire") {
        // Stones round two crossed logs and the flames over them.
        c.Ellipse(80, 200, 52, 13, {95, 95, 90});
        c.Ellipse(80, 198, 42, 8, {45, 35, 25});
        c.Line(42, 206, 118, 188, 10, {110, 70, 40});
        c.Line(42, 188, 118, 206, 10, {95, 60, 35});
        c.Polygon({50, 196, 110, 196, 80, 86}, {225, 110, 30});
        c.Polygon({62, 196, 98, 196, 80, 128}, {250, 205, 80});
        return c;
    }
    const Rgb tint = TintOf(name);
    c.Rect(30, 100, 130, 200, tint);
    // The roof's base sits on the wall top at row 100 and overhangs the walls by 10 pixels on each
    // side.
    c.Polygon({20, 100, 80, 45, 140, 100}, Scale(tint, 0.6));
    c.Rect(68, 150, 92, 200, {60, 40, 25});
    c.Rect(42, 115, 60, 133, {230, 220, 150});
    c.Rect(100, 115, 118, 133, {230, 220, 150});
    return c;
}

} // namespace

void GenerateInfoPictures(const std::string& data, const std::string& out) {
    // Shared by both loops: a picture name used by several entries is drawn once, and a structure
    // naming a picture already written for a unit keeps the creature.
    std::set<std::string> written;
    CRegistry units;
    units.CompileText(ReadTextFile(data + "/units/units.reg.txt"));
    std::vector<std::unique_ptr<CUnitSpriteFile>> files;
    std::vector<std::unique_ptr<CUnitDesc>> descs;
    ReadUnitEntries(units, "units.reg", files, descs);
    for (const auto& d : descs)
        if (d && !d->infoPicture.empty() && written.insert(d->infoPicture).second)
            WriteBmp24(out, "infowindow/" + d->infoPicture + ".bmp", Creature(d->infoPicture));

    CRegistry structures;
    structures.CompileText(ReadTextFile(data + "/structures/structures.reg.txt"));
    std::vector<std::unique_ptr<CStructureSpriteFile>> buildings;
    ReadStructureEntries(structures, "structures.reg", buildings);
    for (const auto& b : buildings)
        if (b && !b->picture.empty() && written.insert(b->picture).second)
            WriteBmp24(out, "infowindow/" + b->picture + ".bmp", Building(b->picture));
}

} // namespace artgen
