// The row classes of the eleven static tables: what each adds to TableLine and which of its
// columns have their own reading (columns.h names them).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "world/staticdata/columns.h"
#include "world/staticdata/tableline.h"

// Materials and Shapes: nine factors read as doubles; Data.bin keeps only the factors.
class MaterialLine : public TableLine {
public:
    void ParseRow(std::string_view line, const LineContext& context) override;
    void Serialize(CArchive& ar) override;
    double Factor(int column) const { return doubles[static_cast<size_t>(column - 1)]; }

    std::array<double, MaterialColumn::Count> doubles{};
};

// Armors, Shields and Weapons. masks[s] has bit m set when the piece is made in shape row s
// of material row m; they come from the Shapes and Materials texts.
class ItemLine : public TableLine {
public:
    void ParseField(std::string_view text, int column, int32_t* value, double* number,
                    const LineContext& context) override;
    void ParseRow(std::string_view line, const LineContext& context) override;
    void Serialize(CArchive& ar) override;

    std::array<uint16_t, 5> masks{};
    std::vector<std::string> strings;
};

// Magic Items: two plain columns and the effect text after the last ";".
class MagicItemLine : public ItemLine {
public:
    void ParseField(std::string_view text, int column, int32_t* value, double* number,
                    const LineContext& context) override;
    void ParseRow(std::string_view line, const LineContext& context) override;
    void Serialize(CArchive& ar) override;

    std::string text;
};

// Magic: one row per modifier id; after a rebuild columns 5 to 28 hold running totals.
class MagicLine : public TableLine {
public:
    void ParseRow(std::string_view line, const LineContext& context) override;
};

// A row whose last field is a list of item texts (see SplitItemList).
template <int ColumnCount, size_t ItemCount>
class ItemListLine : public TableLine {
public:
    void ParseRow(std::string_view line, const LineContext& context) override;
    void Serialize(CArchive& ar) override;

    std::array<std::string, ItemCount> items;
};

// Units: the damage kind word, spell names, and two item texts.
class UnitLine : public ItemListLine<UnitColumn::Count, UnitColumn::ItemTexts> {
public:
    void ParseField(std::string_view text, int column, int32_t* value, double* number,
                    const LineContext& context) override;
};

// Humans: the known-spell letters and ten item texts.
class HumanLine : public ItemListLine<HumanColumn::Count, HumanColumn::ItemTexts> {
public:
    void ParseField(std::string_view text, int column, int32_t* value, double* number,
                    const LineContext& context) override;
};

// Buildings: two bit-string masks.
class BuildingLine : public TableLine {
public:
    void ParseField(std::string_view text, int column, int32_t* value, double* number,
                    const LineContext& context) override;
    void ParseRow(std::string_view line, const LineContext& context) override;
};

// Spells: keyword columns and the effect text after the last ";".
class SpellLine : public TableLine {
public:
    void ParseField(std::string_view text, int column, int32_t* value, double* number,
                    const LineContext& context) override;
    void ParseRow(std::string_view line, const LineContext& context) override;
    void Serialize(CArchive& ar) override;

    std::string text;
};

// The text after the last ";" of a line (the whole line without one).
std::string_view LastField(std::string_view line);
// Splits an item list into at most max entries: commas separate entries, a brace group runs
// to its "}" (commas inside it included) and the character after the "}" is dropped; an
// unclosed brace takes the rest of the list.
std::vector<std::string> SplitItemList(std::string_view list, size_t max);
