// Portrait pictures: the worn items drawn over the 160 x 240 body of the information window's
// picture, for the four sex and class folders, with the faces and the riders' horse. There is a
// picture for every item the static tables make (see data/graphics/equipment/equipment.reg.txt)
// in every folder of a class that may use it. Each picture is one frame of the whole portrait's
// size, clear where the item is not, so that the pictures stack in the portrait's layer order;
// a second picture of an item (amulets, boots, leg armour, a mage's body armour) is drawn later,
// over the armour.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/files/registry.h"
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
    std::string Folder() const {
        return std::string(female ? "f" : "m") + (mage ? "mage/" : "fighter/");
    }
};

// The ramp of a material and how much lighter (or darker) its pieces are drawn.
struct Shade {
    Ramp ramp;
    int lift;
};

Shade MaterialShade(int material) {
    switch (material) {
    case 0: // linen
        return {kBone, 0};
    case 1: // leather
    case 2: // studded leather
        return {kLeather, 0};
    case 3: // adamant
        return {kSteel, -2};
    case 4: // cloth
        return {kCloth, 1};
    case 5:  // wood
    case 13: // magic wood
        return {kWood, 0};
    case 6: // bone
        return {kBone, -1};
    case 7: // bronze
        return {kGold, -2};
    case 8: // iron
        return {kSteel, -1};
    case 10: // silver
        return {kSteel, 2};
    case 11: // gold
        return {kGold, 0};
    case 12: // mithril
        return {kSteel, 3};
    case 14: // dragon
        return {kLeaf, 0};
    default: // steel, plain
        return {kSteel, 0};
    }
}

// The primary picture of one item look, or its secondary one.
Canvas8 DrawItem(const std::string& look, int material, bool secondary, const Figure& f) {
    Canvas8 c(kW, kH);
    const Shade s = MaterialShade(material);
    auto M = [&s](int i) { return R(s.ramp, i + s.lift); };
    const double t = f.torso();
    if (look == "dagger") {
        c.Line(132, 150, 137, 112, 4, M(10));
        c.Line(125, 148, 139, 146, 3, R(kGold, 6));
        c.Line(131, 150, 130, 160, 4, R(kLeather, 5));
    } else if (look == "sword" || look == "greatsword") {
        const double top = look == "sword" ? 70 : 30;
        c.Line(132, 150, 140, top, look == "sword" ? 6 : 8, M(10));
        c.Line(122, 146, 142, 142, 4, R(kGold, 5));
        c.Line(130, 150, 128, 166, 4, R(kWood, 5));
    } else if (look == "axe" || look == "greataxe") {
        const double top = look == "axe" ? 80 : 50;
        c.Line(130, 170, 138, top, 4, R(kWood, 6));
        c.Ellipse(147, top + 10, look == "axe" ? 12 : 16, look == "axe" ? 16 : 22, M(9), 3);
    } else if (look == "mace" || look == "club" || look == "hammer") {
        const Ramp shaft = look == "club" ? s.ramp : kWood;
        c.Line(130, 160, 136, 92, look == "club" ? 7 : 5, R(shaft, 5));
        if (look == "mace") {
            c.Ellipse(137, 86, 10, 11, M(9), 3);
            for (int k = -1; k <= 1; ++k)
                c.Ellipse(137 + 8 * k, 76 + 3 * (k * k), 2, 3, M(11));
        } else if (look == "hammer") {
            c.Rect(124, 78, 150, 94, M(9));
        } else {
            c.Ellipse(137, 86, 9, 12, M(7), 3);
        }
    } else if (look == "pike" || look == "spear") {
        const double top = look == "pike" ? 10 : 40;
        c.Line(128, 230, 140, top + 12, 4, R(kWood, 6));
        c.Polygon({134, top + 14, 146, top + 14, 141, top - 6}, M(10));
    } else if (look == "bow" || look == "longbow") {
        const double span = look == "bow" ? 70 : 100;
        for (int i = -10; i <= 10; ++i) {
            const double y = 150 + i * span / 10, x = 140 + (100 - i * i) * 0.12;
            c.Ellipse(x, y, 2.5, 4, M(6));
        }
        c.Line(140, 150 - span, 140, 150 + span, 1, R(kBone, 10));
    } else if (look == "crossbow") {
        c.Line(110, 150, 150, 120, 6, R(kWood, 5));
        c.Line(132, 112, 150, 150, 4, M(7));
    } else if (look == "staff" || look == "wand") {
        const double top = look == "staff" ? 20 : 110;
        c.Line(128, look == "staff" ? 235 : 165, 138, top, look == "staff" ? 5 : 3, M(6));
        c.Ellipse(138, top - 4, look == "staff" ? 8 : 5, look == "staff" ? 8 : 5, R(kGlow, 9), 4);
    } else if (look == "buckler" || look == "round") {
        const double r = look == "buckler" ? 15 : 26;
        c.Ellipse(30, 132, r, r * 1.1, M(7), 4);
        c.Ellipse(30, 132, r * 0.3, r * 0.3, R(kGold, 6));
    } else if (look == "kite" || look == "tower") {
        if (look == "kite")
            c.Polygon({6, 96, 54, 96, 50, 140, 30, 180, 10, 140}, M(7));
        else
            c.Rect(4, 88, 56, 190, M(7));
        c.Line(30, 100, 30, look == "kite" ? 170 : 184, 3, R(kGold, 6));
    } else if (look == "crown") {
        c.Rect(62, 18, 98, 26, M(8));
        for (int k = 0; k < 5; ++k)
            c.Polygon({63.0 + 8 * k, 19, 69.0 + 8 * k, 19, 66.0 + 8 * k, 8}, M(9));
    } else if (look == "ring") {
        c.Ellipse(128, 156, 3, 3, M(9));
    } else if (look == "amulet") {
        if (secondary) {
            c.Ellipse(80, 96, 6, 7, R(kGlow, 8), 2); // the pendant, over the armour
        } else {
            c.Line(64, 68, 80, 90, 2, M(8)); // the chain
            c.Line(96, 68, 80, 90, 2, M(8));
        }
    } else if (look == "bracelet") {
        c.Ellipse(31, 142, 8, 4, M(9), 2);
    } else if (look == "cap" || look == "helmet") {
        c.Ellipse(80, 25, 23, 14, M(8), 4);
        if (look == "helmet")
            c.Rect(78, 28, 82, 48, M(9)); // the nose guard
    } else if (look == "gloves" || look == "gauntlets") {
        const double r = look == "gloves" ? 9 : 11;
        c.Ellipse(30, 152, r, r + 1, M(6), 3);
        c.Ellipse(130, 152, r, r + 1, M(6), 3);
    } else if (look == "boots") {
        if (secondary) {
            c.Rect(52, 196, 74, 202, M(8)); // the cuffs
            c.Rect(86, 196, 108, 202, M(8));
        } else {
            c.Rect(54, 202, 72, 236, M(5));
            c.Rect(88, 202, 106, 236, M(5));
        }
    } else if (look == "greaves" || look == "leggings") {
        if (secondary) {
            c.Ellipse(66, 168, 9, 7, M(9), 2); // the knees
            c.Ellipse(94, 168, 9, 7, M(9), 2);
        } else {
            c.Rect(56, 146, 76, 204, M(look == "greaves" ? 7 : 5));
            c.Rect(84, 146, 104, 204, M(look == "greaves" ? 7 : 5));
        }
    } else if (look == "cloak") {
        c.Polygon({80 - t - 8, 66, 80 - t + 4, 66, 80 - t - 4, 224, 80 - t - 22, 224}, M(5));
        c.Polygon({80 + t - 4, 66, 80 + t + 8, 66, 80 + t + 22, 224, 80 + t + 4, 224}, M(5));
        c.Rect(60, 62, 100, 70, M(7));
    } else if (look == "belt") {
        c.Rect(int(80 - t + 6), 138, int(80 + t - 6), 146, M(4));
        c.Rect(76, 137, 84, 147, R(kGold, 7));
    } else if (look == "robe" || look == "tunic" || look == "jerkin" || look == "mail" ||
               look == "breastplate") {
        const bool robe = look == "robe";
        if (f.mage && secondary) {
            // Sleeves and collar, over everything.
            c.Line(46, 80, 30, 146, robe ? 16 : 13, M(6));
            c.Line(114, 80, 130, 146, robe ? 16 : 13, M(6));
            c.Rect(66, 64, 94, 72, M(8));
        } else {
            const double hem = robe ? 232 : look == "tunic" ? 176 : 150;
            c.Polygon({80 - t + 4, 68, 80 + t - 4, 68, 80 + t - 6, 120, 80 + t + (robe ? 14 : 4),
                       hem, 80 - t - (robe ? 14 : 4), hem, 80 - t + 6, 120},
                      M(7));
            c.Ellipse(80 - t + 8, 78, 12, 10, M(8), 2); // the shoulders
            c.Ellipse(80 + t - 8, 78, 12, 10, M(8), 2);
            if (look == "mail")
                for (int y = 74; y < hem; y += 5)
                    for (int x = int(80 - t + 6); x < 80 + t - 4; x += 6)
                        c.Put(x + (y / 5 % 2) * 3, y, M(10));
            if (look == "breastplate")
                c.Ellipse(72, 98, 12, 18, M(11));
            if (material == 2)
                for (int y = 80; y < hem; y += 12)
                    for (int x = int(80 - t + 8); x < 80 + t - 6; x += 12)
                        c.Ellipse(x, y, 1.5, 1.5, R(kGold, 8));
        }
    } else {
        Fail("equipment.reg: no look " + look);
    }
    return c;
}

// A face over the body's head, told from its neighbours in a hero's list at a glance: the hair's
// colour (six), its cut (three), the skin's tone (four) and, for men, a clean chin, a moustache
// or a beard.
Canvas8 DrawFace(int n, const Figure& f) {
    struct HairColour {
        Ramp ramp;
        int light;
    };
    // Black, brown, blond, red, grey and white.
    static const HairColour kHairColours[6] = {{kShade, 6}, {kHair, 5}, {kGold, 5},
                                               {kBlood, 6}, {kSteel, 6}, {kBone, 6}};
    static const int kSkinTones[4] = {7, 4, 9, 3};
    const int k = std::max(n, 1) - 1;
    const HairColour colour = kHairColours[k % 6];
    const int hair = R(colour.ramp, colour.light), dark = R(colour.ramp, colour.light - 2);
    const int cut = k / 6 % 3;
    const int chin = k / 3 % 3;
    Canvas8 c(kW, kH);
    // Long hair falls behind the head and the shoulders.
    if (cut == 1)
        c.Rect(f.female ? 56 : 59, 28, f.female ? 104 : 101, f.female ? 78 : 66, dark);
    c.Ellipse(80, 42, 19, 23, R(kSkin, kSkinTones[(k + k / 4) % 4]), 3);
    // The cut: short, long, or worn high (a crest for men, a bun for women).
    c.Ellipse(80, 26, 20, cut == 2 && !f.female ? 9 : 12 + (f.female ? 6 : 0), hair, 2);
    if (cut == 2)
        c.Ellipse(80, f.female ? 12 : 20, f.female ? 9 : 12, f.female ? 8 : 9, hair, 2);
    if (f.female && cut == 0) {
        c.Rect(60, 26, 66, 58, hair);
        c.Rect(94, 26, 100, 58, hair);
    }
    // Brows in the hair's colour over the eyes.
    c.Line(68, 37, 76, 36, 1.5, dark);
    c.Line(84, 36, 92, 37, 1.5, dark);
    c.Ellipse(72, 42, 2.5, 2, R(kShade, 1));
    c.Ellipse(88, 42, 2.5, 2, R(kShade, 1));
    c.Line(74, 56, 86, 56, 1.5, R(kBlood, 6));
    if (!f.female && chin == 1)
        c.Polygon({70, 52, 90, 52, 92, 56, 86, 54, 74, 54, 68, 56}, hair);
    if (!f.female && chin == 2)
        c.Polygon({63, 50, 97, 50, 92, 66, 80, 76, 68, 66}, hair);
    if (!f.female && chin == 2)
        c.Line(74, 57, 86, 57, 1.5, R(kBlood, 5));
    return c;
}

// One row of an item table.
struct ItemRow {
    int itemClass;
    int row;
    std::string look;
    unsigned shapes;    // bit s: made in shape s
    unsigned materials; // bit m: made in material m
    int users;          // bit 0 fighters, bit 1 mages
};

constexpr int kPlainMaterial = 15;

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == sep) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

unsigned Bits(const std::string& text) {
    unsigned bits = 0;
    for (size_t i = 0; i < text.size() && i < 32; ++i)
        if (text[i] == '1')
            bits |= 1u << i;
    return bits;
}

// The rows of Weapons.csv, Shields.csv or Armors.csv (columns: name, shapes, materials, ...,
// body part at 5, users at 16), with their looks from the section of equipment.reg.
void ReadTable(const std::string& path, int itemClass, const CRegistry& looks, const char* section,
               std::vector<ItemRow>& rows) {
    const std::vector<std::string> lines = Lines(ReadTextFile(path));
    int row = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        ++row;
        const std::vector<std::string> f = Split(lines[i], ';');
        if (f.size() < 17)
            Fail(path + ": row " + std::to_string(row) + " has too few columns");
        const std::string key = "Look" + std::to_string(row);
        const std::string look = looks.GetString(section, key.c_str(), "");
        if (look.empty())
            Fail("equipment.reg: [" + std::string(section) + "] has no " + key);
        rows.push_back({itemClass ? itemClass : std::atoi(f[5].c_str()), row, look, Bits(f[1]),
                        Bits(f[2]), std::atoi(f[16].c_str())});
    }
}

// The worn items' codes of main\text\itemname.bin.
std::vector<int> NamedWornItems(const std::string& data) {
    std::vector<int> codes;
    for (const std::string& line : Lines(ReadTextFile(data + "/../main/text/itemname.bin.u16"))) {
        if (line.empty() || line[0] == '#')
            continue;
        const int code = std::atoi(line.c_str());
        const int itemClass = (code >> 8) & 15;
        if (itemClass >= 1 && itemClass <= 12)
            codes.push_back(code);
    }
    return codes;
}

bool HasSecondary(int itemClass, bool mage) {
    return itemClass == 4 || itemClass == 9 || itemClass == 10 || (mage && itemClass == 8);
}

} // namespace

std::set<int> FighterArmourMaterials(const std::string& data) {
    // Every material (and the plain one) of each body-armour row of Armors.csv that fighters
    // wear (Users bit 0), made in some shape; and those of the named worn items.
    const std::vector<std::string> lines =
        Lines(ReadTextFile(data + "/../disk/World/Data/Armors.csv"));
    std::vector<int> users(1, 0);
    std::set<int> materials;
    for (size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].empty()) {
            const std::vector<std::string> f = Split(lines[i], ';');
            const int rowUsers = f.size() > 16 ? std::atoi(f[16].c_str()) : 0;
            users.push_back(rowUsers);
            if (f.size() <= 5 || std::atoi(f[5].c_str()) != 8 || !(rowUsers & 1) ||
                Bits(f[1]) == 0)
                continue;
            const unsigned made = Bits(f[2]);
            for (int m = 0; m < 16; ++m)
                if ((made >> m & 1) || m == kPlainMaterial)
                    materials.insert(m);
        }
    for (int code : NamedWornItems(data))
        if (((code >> 8) & 15) == 8 && size_t(code & 31) < users.size() && (users[code & 31] & 1))
            materials.insert(code >> 12);
    return materials;
}

void GenerateEquipment(const std::string& data, const std::string& out) {
    CRegistry reg;
    reg.CompileText(ReadTextFile(data + "/equipment/equipment.reg.txt"));
    const int faces = reg.GetInt("Global", "Faces", 0);
    // The tables lie beside the catalogues in the data folder.
    const std::string tables = data + "/../disk/World/Data/";
    std::vector<ItemRow> rows;
    ReadTable(tables + "Weapons.csv", 1, reg, "Weapons", rows);
    ReadTable(tables + "Shields.csv", 2, reg, "Shields", rows);
    ReadTable(tables + "Armors.csv", 0, reg, "Armors", rows);

    // Item codes: every material and shape of each row, and the named worn items.
    std::map<int, std::set<int>> codesOfRow; // row index -> codes
    auto rowOf = [&](int itemClass, int row) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].itemClass == itemClass && rows[i].row == row)
                return int(i);
        return -1;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const ItemRow& r = rows[i];
        for (int m = 0; m < 16; ++m) {
            if (!(r.materials >> m & 1) && m != kPlainMaterial)
                continue;
            for (int s = 0; s < 8; ++s)
                if (r.shapes >> s & 1)
                    codesOfRow[int(i)].insert((m << 12) | (r.itemClass << 8) | (s << 5) | r.row);
        }
    }
    for (int code : NamedWornItems(data)) {
        const int i = rowOf((code >> 8) & 15, code & 31);
        if (i < 0)
            Fail("itemname.bin: item " + std::to_string(code) + " is no row of the tables");
        codesOfRow[i].insert(code);
    }

    const Palette palette = UnitPalette(PlayerColour(0));
    const Figure figures[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Figure& f : figures) {
        const std::string folder = "equipment/" + f.Folder();
        for (int n = 1; n <= faces; ++n)
            WriteSet(out, folder + std::to_string(n) + ".256", spritec::SetKind::Sprite256,
                     {DrawFace(n, f).ToFrame()}, &palette);
        for (const auto& [i, codes] : codesOfRow) {
            const ItemRow& r = rows[size_t(i)];
            if (!(r.users >> (f.mage ? 1 : 0) & 1))
                continue;
            // The pictures differ by material only; each is drawn once.
            std::map<std::pair<int, bool>, std::vector<BYTE>> drawn;
            for (int code : codes) {
                char name[16];
                std::snprintf(name, sizeof name, "%02d%02d%1d%02d", code >> 12, (code >> 8) & 15,
                              (code >> 5) & 7, code & 31);
                for (bool secondary : {false, true}) {
                    if (secondary && !HasSecondary(r.itemClass, f.mage))
                        continue;
                    auto& bytes = drawn[{code >> 12, secondary}];
                    if (bytes.empty()) {
                        std::string error;
                        if (!spritec::BuildSpriteSet(
                                spritec::SetKind::Sprite256,
                                {DrawItem(r.look, code >> 12, secondary, f).ToFrame()}, &palette,
                                &bytes, &error))
                            Fail(std::string(name) + ": " + error);
                    }
                    WriteFile(out, folder + (secondary ? "secondary/" : "primary/") + name + ".256",
                              bytes);
                }
            }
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
