// The static data: the eleven tables of game rules that do not change during play, loaded
// once by the world host from "Data.bin" in its data folder (else from the world archive), or
// rebuilt from the eleven semicolon-separated .csv files there and written back.
//
// Row numbers are identities (unit type rows, item codes, spell ids): a row's place in its
// file matters. Materials, Shapes and Magic start at row 0; in the others row 0 is an empty
// row that stands for "none" and that no name look-up returns.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"
#include "world/staticdata/rows.h"
#include "world/staticdata/tableline.h"

class CArchive;

// The header line of a row class's .csv file and the column names split from it. Tables that
// share a row class share them (the last file read wins); Data.bin keeps only the names.
struct ColumnNames {
    std::string header;
    std::vector<std::string> names;
};

// Item codes keep an equipment row in 5 bits and a magic item row in 8.
inline constexpr int MaxEquipmentRows = 32;
inline constexpr int MaxMagicItemRows = 256;

class CStaticData {
public:
    // Where the console lines go; stderr until one is set.
    using ConsoleSink = std::function<void(const std::string& line)>;

    CStaticData();

    // dir ends with a separator. 0 ready (also when loaded before), 1 a .csv file missing or
    // unusable, 2 Data.bin there but unreadable (it is never replaced by itself).
    int LoadOrRebuild(const std::string& dir);
    // 0 loaded, 1 no Data.bin on disk nor in the world archive, 2 unreadable.
    int Load(const std::string& dir);
    // 0, or 1 when a file is missing (the tables read before it stay filled) or a table is
    // too large for the item codes.
    int ParseCsv(const std::string& dir);
    // Writes dir + "Data.bin"; a failure is reported on the console and leaves no file.
    void WriteBin(const std::string& dir);
    // Stores or loads every table; throws CArchiveException on a short or bad stream.
    void Serialize(CArchive& ar);

    void SetConsole(ConsoleSink sink) { m_console = std::move(sink); }
    bool IsLoaded() const { return loaded != 0; }

    // The highest Shapes row (from the last down to 0) whose name occurs in text; when rest
    // is given it gets text with that occurrence cut out (unchanged without a match; the
    // blanks around the cut stay). 0 when none.
    int FindRowsByName(std::string_view text, std::string* rest = nullptr) const;
    // The same on Materials; 15 when none.
    int FindRowsByName2(std::string_view text, std::string* rest = nullptr) const;
    // The row of a map's unit kind: for type codes 64 and above, 26 and 27 the first named
    // Units row with that type code and sub code; for others the first named Humans row of
    // that type code. 0 when none.
    int FindUnitRow(int typeCode, int subCode) const;
    // The highest Humans row (down to 1) whose kind number is kind; 0 when none.
    int FindHumanRowByKind(int kind) const;
    // An item's base name as the tables spell it for its material: "Soft " before it for
    // leather, "Wooden " for wood (leading blanks dropped first), else unchanged.
    std::string MaterialPrefix(int material, std::string_view name) const;
    // Makes Magic columns 5 to 28 running totals from row 1 down (negative values count 0);
    // row 0 and rows no line filled become rows of zeros.
    void AccumulateMagic();

    StaticTable<MaterialLine> materials;
    StaticTable<MaterialLine> shapes;
    StaticTable<ItemLine> shields;
    StaticTable<ItemLine> armors;
    StaticTable<ItemLine> weapons;
    StaticTable<MagicItemLine> magicItems;
    StaticTable<MagicLine> magic;
    StaticTable<UnitLine> units;
    StaticTable<HumanLine> humans;
    StaticTable<BuildingLine> buildings;
    StaticTable<SpellLine> spells;
    DWORD loaded = 0;

    ColumnNames materialColumns; // Materials and Shapes
    ColumnNames itemColumns;     // Armors, Shields and Weapons
    ColumnNames magicItemColumns;
    ColumnNames magicColumns;
    ColumnNames unitColumns;
    ColumnNames humanColumns;
    ColumnNames buildingColumns;
    ColumnNames spellColumns;

private:
    template <class Row>
    int ParseFile(const std::string& dir, const char* file, StaticTable<Row>& table,
                  ColumnNames& columns, int initialRows, int firstRow, bool remLines,
                  bool gotoLines);
    bool TablesFit(const char* source);
    void Post(const std::string& line) const;

    ConsoleSink m_console;
};

// The one store of the program.
CStaticData& TheStaticData();

// Splits an item text "name {effects}": name = the text before the first "{" without its
// trailing blanks, effects = the text between it and the next "}" (to the end without one).
// Without "{" the name is the whole text and the effects are empty.
void SplitBraceSuffix(std::string_view text, std::string& name, std::string& effects);
