// The backpack's item pictures: graphics\inventory\<picture code>.16a, one 80 x 80 cell picture
// for each item that main\text\itemname.bin names (money has its own picture). The shape follows
// the item's kind (weapons by their row, shields, armour by body part, potions, books, scrolls,
// other gear and the documents, number 28), the colour its material.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/artgen/artgen.h"
#include "tools/artgen/canvas.h"

namespace artgen {

namespace {

// Ramps of the palette: 16 entries each, entry 4 the colour.
enum : int {
    // The bases lie 16 apart, so base + 0..15 stays inside one ramp and a shade is picked by
    // adding a small offset: kGold + 6 is entry 134, slightly paler than the gold itself.
    kMetal = 0,
    kWood = 16,
    kLeather = 32,
    kCloth = 48,
    kRed = 64,
    kBlue = 80,
    kGreen = 96,
    kPaper = 112,
    kGold = 128,
    kPurple = 144,
};

Palette InventoryPalette() {
    Palette p{};
    auto ramp = [&](int base, Rgb colour) {
        // Entry 0 is the colour at 30 percent, entry 4 the colour unchanged, entry 15 lies 60
        // percent of the way to white. For kRed the red value is 60 at entry 64 and the full 200
        // at entry 68.
        for (int i = 0; i < 16; ++i)
            p[size_t(base + i)] = i <= 4 ? Scale(colour, 0.3 + 0.7 * i / 4.0)
                                         : Mix(colour, {255, 255, 255}, 0.6 * (i - 4) / 11.0);
    };
    ramp(kMetal, {150, 156, 170});
    ramp(kWood, {128, 88, 50});
    ramp(kLeather, {110, 70, 40});
    ramp(kCloth, {100, 110, 150});
    ramp(kRed, {200, 40, 40});
    ramp(kBlue, {50, 80, 210});
    ramp(kGreen, {60, 170, 70});
    ramp(kPaper, {214, 200, 160});
    ramp(kGold, {210, 170, 60});
    ramp(kPurple, {150, 60, 170});
    return p;
}

// The ramp of a material (bits 12-15 of the code): wood, bronze, iron, steel and the rest.
int MaterialRamp(int code) {
    // For codes below 0xFFFF the shift leaves 0 to 15, and values without a case fall to metal:
    // 0x2105 gives 2 and wood, 0x3105 gives 3 and metal.
    switch (code >> 12) {
    case 2:
    case 4:
    case 13:
        return kWood;
    case 7:
        return kGold;
    case 0:
        return kLeather;
    default:
        return kMetal;
    }
}

void Weapon(Canvas8& c, int row, int ramp) {
    // Only wood changes the blade; a gold or leather ramp still gets a metal one.
    const int blade = ramp == kWood ? kWood : kMetal;
    if (row == 9 || row == 10 || row == 11 || row == 8) { // bows, crossbow and staves
        c.Line(24, 12, 56, 68, 4, kWood + 6);
        if (row != 11)
            c.Line(30, 10, 58, 62, 1, kPaper + 8);
        return;
    }
    if (row == 4 || row == 5) { // axes
        c.Line(28, 68, 48, 14, 4, kWood + 5);
        c.Polygon({44, 10, 64, 16, 58, 36, 42, 24}, blade + 6);
        return;
    }
    if (row == 6) { // mace
        c.Line(30, 68, 46, 22, 4, kWood + 5);
        c.Ellipse(48, 18, 10, 10, blade + 8, 4);
        return;
    }
    if (row == 7 || row == 16) { // pike, spear
        c.Line(20, 70, 56, 14, 3, kWood + 5);
        c.Polygon({52, 16, 62, 6, 60, 20}, blade + 8);
        return;
    }
    // Swords.
    c.Line(24, 64, 54, 14, 6, blade + 9);
    c.Line(20, 52, 36, 62, 4, kGold + 4);
    c.Line(18, 70, 26, 60, 4, kLeather + 4);
}

void Armour(Canvas8& c, int kind, int ramp) {
    const int r = ramp == kLeather ? kLeather : ramp == kWood ? kCloth : ramp;
    // GenerateInventory sends kinds 1 and 14 elsewhere; the remaining kinds without a case here,
    // such as 0 or 4, get the shirt.
    switch (kind) {
    case 2: // shields
        c.Ellipse(40, 40, 24, 28, r + 7, 4);
        c.Ellipse(40, 40, 6, 6, kGold + 6);
        break;
    case 3: // rings
        c.Ellipse(40, 40, 12, 12, kGold + 8, 3);
        // Painting index 0 over the middle of the gold disc opens the ring, so this must follow
        // the larger ellipse.
        c.Ellipse(40, 40, 7, 7, 0, 0, 0);
        break;
    case 5: // caps and helmets
        c.Ellipse(40, 42, 20, 18, r + 7, 4);
        // Index 0 wipes the lower half of the ellipse and leaves a dome; the brim has to come
        // after it, or it would be wiped too.
        c.Rect(20, 42, 60, 56, 0, 0);
        c.Rect(18, 50, 62, 54, r + 4);
        break;
    case 7: // gauntlets
        c.Rect(30, 24, 50, 56, r + 6);
        c.Rect(26, 52, 54, 60, r + 4);
        break;
    case 9: // boots
        c.Rect(28, 20, 42, 56, r + 6);
        c.Rect(28, 50, 56, 60, r + 5);
        break;
    default: // shirts, robes, tunics
        c.Polygon({24, 18, 56, 18, 64, 30, 56, 34, 56, 66, 24, 66, 24, 34, 16, 30}, r + 6);
        c.Line(40, 20, 40, 64, 1, r + 3);
        break;
    }
}

void Other(Canvas8& c, int number) {
    if (number >= 1 && number <= 13) { // potions
        // The range test keeps number - 1 within the thirteen entries: number 9 reads kGold and
        // fills the flask from entry 135.
        const int colours[] = {kRed,  kRed,  kRed,   kBlue,   kBlue,  kBlue, kRed,
                               kBlue, kGold, kGreen, kPurple, kPaper, kGreen};
        c.Ellipse(40, 50, 14, 14, colours[number - 1] + 7, 4);
        c.Rect(36, 24, 44, 38, kPaper + 9);
        c.Rect(35, 20, 45, 25, kWood + 5);
        return;
    }
    if (number >= 15 && number <= 19) { // books
        const int colours[] = {kRed, kBlue, kPaper, kGreen, kPurple};
        c.Rect(22, 20, 58, 62, colours[number - 15] + 5);
        c.Rect(26, 24, 56, 58, colours[number - 15] + 7);
        c.Rect(22, 58, 58, 62, kPaper + 10);
        return;
    }
    if (number >= 20 && number <= 24) { // scrolls
        const int colours[] = {kRed, kBlue, kPaper, kGreen, kPurple};
        c.Rect(24, 28, 56, 52, kPaper + 8);
        c.Ellipse(24, 40, 5, 13, kPaper + 5);
        c.Ellipse(56, 40, 5, 13, kPaper + 5);
        c.Rect(38, 36, 42, 44, colours[number - 20] + 5);
        return;
    }
    // Numbers outside the ranges above land here as well, among them 0, 14 and 25 to 27.
    if (number != 28) { // torch, rope, lantern, map case: a bundle
        c.Rect(26, 30, 54, 60, kLeather + 5);
        c.Line(26, 30, 54, 30, 2, kLeather + 8);
        c.Ellipse(40, 26, 8, 5, kGold + 5);
        return;
    }
    // Documents: a folded letter with a seal.
    c.Polygon({18, 24, 62, 24, 62, 58, 18, 58}, kPaper + 9);
    c.Line(18, 24, 40, 42, 1, kPaper + 4);
    c.Line(62, 24, 40, 42, 1, kPaper + 4);
    c.Ellipse(40, 44, 5, 5, kRed + 5);
}

// The lines of a text file.
std::vector<std::string> ItemCodeLines(const std::string& text) {
    // Dropping '\r' lets both line ending styles through, and the check after the loop keeps a
    // last line that has no newline. Blank lines inside the text are returned too; the caller
    // skips them.
    std::vector<std::string> lines;
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (ch != '\r') {
            line += ch;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

void GenerateInventory(const std::string& data, const std::string& out) {
    const Palette palette = InventoryPalette();
    for (const std::string& line :
         ItemCodeLines(ReadTextFile(data + "/../main/text/itemname.bin.u16"))) {
        if (line.empty() || line[0] == '#')
            continue;
        // atoi stops at the first character that is not a digit, so text after the number does no
        // harm. A line that starts with no number gives 0 and is dropped by the range test.
        const int code = std::atoi(line.c_str());
        if (code <= 0 || code >= 0xFFFF)
            continue;
        const int kind = (code >> 8) & 15;
        Canvas8 c(80, 80);
        char name[32];
        if (kind == 14) {
            // The low byte is one item number here, written as three digits: code 3612 (0x0E1C)
            // has kind 14 and number 28, the documents, and becomes inventory/0014028.16a.
            Other(c, code & 255);
            std::snprintf(name, sizeof name, "inventory/%02d%02d%03d.16a", code >> 12, kind,
                          code & 255);
        } else {
            if (kind == 1)
                Weapon(c, code & 31, MaterialRamp(code));
            else
                Armour(c, kind, MaterialRamp(code));
            // Here the low byte splits into three bits and a five-bit row, and only the row
            // affects the drawing. Code 8453 (0x2105) is a wooden axe, row 5, named
            // inventory/0201005.16a.
            std::snprintf(name, sizeof name, "inventory/%02d%02d%1d%02d.16a", code >> 12, kind,
                          (code >> 5) & 7, code & 31);
        }
        WriteSet(out, name, spritec::SetKind::A16, {c.ToFrame()}, &palette);
    }
}

} // namespace artgen
