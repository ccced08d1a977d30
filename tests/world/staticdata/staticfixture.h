// Eleven tiny static tables for tests, written into a scratch folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/tempdir.h"

namespace staticfixture {

// A row of `count` value fields "0" with some fields replaced: {column, text}.
inline std::string Row(const std::string& name, int count,
                       const std::vector<std::pair<int, std::string>>& fields,
                       const std::string& tail = {}, bool withTail = false) {
    std::vector<std::string> values(static_cast<size_t>(count), "0");
    // Columns count from 1, with the name in front of them, so {3, "Fire"} replaces values[2]. A
    // column must lie within 1 to count, as the index is not checked.
    for (const auto& [column, text] : fields)
        values[static_cast<size_t>(column - 1)] = text;
    std::string line = name;
    for (const std::string& v : values)
        line += ";" + v;
    // An empty tail still adds its semicolon and so one more, empty field. Without withTail the
    // tail is ignored.
    if (withTail)
        line += ";" + tail;
    return line;
}

struct File {
    // A plain pointer is enough because Files() fills it with string literals, which last as long
    // as the program.
    const char* name;
    std::string text;
};

// Spells: fire_arrow row 1, row 2 reserved, heal row 3. Units: Wolf row 64, a goto, Catapult
// row 26, row 27 reserved, Ballista row 28. Humans: row 1, row 2 reserved, row 3.
inline std::vector<File> Files() {
    // Units refers to these spells by name, so moving "heal" to another row changes the number
    // stored for Wolf.
    const std::string spells =
        "Name; Recovery ;;Mana\n" +
        Row("fire_arrow", 22,
            {{3, "Fire"},
             {5, "Unit"},
             {6, "Spell Effect"},
             {9, "Point"},
             {17, "3"},
             {18, "6"},
             {21, "30"},
             {22, "200"}},
            "", true) +
        "\nrem unused\n" +
        Row("heal", 22, {{2, "6"}, {3, "Water"}, {5, "unit"}, {14, "Hang On Unit"}}, "health=5",
            true) +
        "\n";
    // The lines ";a comment" and "x" fill no row and do not make the table longer, so it still
    // ends at row 64.
    const std::string units =
        "Name;Body\n" +
        Row("Wolf", 55,
            {{5, "25"},
             {12, "-4"},
             {13, "-8"},
             {14, "Cold"},
             {30, "64"},
             {31, "1"},
             {49, "heal"},
             {50, "30"},
             {51, "no_such_spell"}},
            "Iron Short Sword {tohit=2, body=1}, Wood Shield", true) +
        "\n;a comment\nx\ngoto 26\n" +
        Row("Catapult", 55, {{14, "AP"}, {30, "26"}, {31, "1"}, {32, "2"}}, "", true) + "\nrem\n" +
        Row("Ballista", 55, {{30, "27"}, {31, "1"}}, "", true) + "\n";
    // Has CR LF line ends, unlike the other tables. A reader that kept the CR would add it to the
    // last field, such as the item "Linen Robe".
    const std::string humans =
        "Name;Body\r\n" + Row("Man_Unarmed", 26, {{6, "0"}, {17, "1"}, {25, "1"}}, "", true) +
        "\r\nrem\r\n" +
        Row("Man_", 26,
            {{6, "20"}, {17, "33"}, {25, "7"}, {26, "Xoooo Xooooo oooooo ooooo oooooo"}},
            "Wood Staff {castSpell=Fire_Arrow:10},,Linen Robe", true) +
        "\r\n";
    // Rows count from 0 here, so Iron is 2. "Magic Wood" in row 3 contains the name of row 1,
    // which a lookup by name has to tell apart.
    const std::string materials = "Name;A;B;Price;Weight\n"
                                  "Leather;0;0;0.8;0.8\n"
                                  "Wood;0;0;0.6;0.7;;;;;80\n"
                                  "Iron;0;0;1.25;1.2;1;1;1.1;1.1;100\n"
                                  "Magic Wood;0;0;3;0.6;1.2;1.3;1;0.8;300\n";
    // Common is row 0 and Uncommon row 1, matching the first two characters of the shape field in
    // the item tables.
    const std::string shapes = "Name\n"
                               "Common;0;0;1;1;1;1;1;1;1\n"
                               "Uncommon;0;0;1.5;1;1.1;1.1;1.1;1.1;1.2\n";
    // The negative entries are skipped by the running totals rather than lowering them.
    const std::string magic = "Name;Worth\n"
                              "body;60;1;5;3;2;-1\n"
                              "mind;60;1;5;3;3;4\n"
                              "reaction;60;1;5;3;-7;1\n";
    // The first two fields pick shapes and materials by position: in "0010" the third character
    // stands for material 2, Iron.
    const std::string weapons =
        "Name;Shapes;Materials\n" +
        Row("Short Sword", 17,
            {{1, "11000"}, {2, "0010"}, {3, "60"}, {6, "blade"}, {7, "4"}, {8, "9"}}) +
        "\n" + Row("Wooden Staff", 17, {{1, "1"}, {2, "0101"}, {6, "fire"}, {15, "2"}}) + "\n";
    const std::string armors =
        "Name\n" + Row("Soft Cap", 17, {{1, "10000"}, {2, "1"}, {5, "6"}}) + "\n";
    const std::string shields =
        "Name\n" + Row("Wooden Round", 17, {{1, "11111"}, {2, "01"}, {10, "4"}}) + "\n";
    // The second line leaves its price empty, which is stored as -1 and not as 0.
    const std::string magicItems = "Name;Price;Spare;Effects\n"
                                   "Potion Big Healing;120;;health=200\n"
                                   "Quest Documents;;;\n";
    // "1011" reads differently from each end, so it shows which end is bit 0; "1111" could not.
    const std::string buildings = "Name;Width\n"
                                  "House;2;2;0;200;1011;1111\n"
                                  "Healing Well;1;1;;5;;1\n";
    // These names must match the ones the parser opens: a table that is not found ends the load
    // with result 1.
    return {{"Spells.csv", spells},          {"Units.csv", units},        {"Humans.csv", humans},
            {"Materials.csv", materials},    {"Shapes.csv", shapes},      {"Magic.csv", magic},
            {"Weapons.csv", weapons},        {"Armors.csv", armors},      {"Shields.csv", shields},
            {"Magic Items.csv", magicItems}, {"Buildings.csv", buildings}};
}

// Writes the tables into a folder below dir; returns the folder with its trailing "/".
inline std::string WriteTables(const testing_support::TempDir& dir,
                               const std::string& folder = "World/Data") {
    for (const File& f : Files())
        dir.Write(folder + "/" + f.name, f.text);
    // Callers append names such as "Data.bin" directly, so the slash has to be there.
    return dir / folder + "/";
}

} // namespace staticfixture
