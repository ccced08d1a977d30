// Field-by-field comparison of two stores: one parsed from .csv files, one loaded from the
// Data.bin written from it (which keeps no header lines and no integer values of material rows).
#pragma once

#include <gtest/gtest.h>

#include "world/staticdata/staticdata.h"

namespace tablecompare {

// Row classes without an overload of their own end up here through conversion to TableLine, so a
// field added to such a class goes uncompared until it gets an overload.
inline void ExpectSameRow(const TableLine& a, const TableLine& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.values, b.values);
}
// The order of arguments matters: a is the parsed row, whose integer values are filled, and only b
// must have none.
inline void ExpectSameRow(const MaterialLine& a, const MaterialLine& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.doubles, b.doubles);
    EXPECT_TRUE(b.values.empty()) << "Data.bin keeps only the factors";
}
inline void ExpectSameRow(const ItemLine& a, const ItemLine& b) {
    // Casting one argument is enough to select the TableLine overload. Without the cast this call
    // would pick the ItemLine overload again and recurse without end.
    ExpectSameRow(static_cast<const TableLine&>(a), b);
    EXPECT_EQ(a.masks, b.masks);
    EXPECT_EQ(a.strings, b.strings);
}
inline void ExpectSameRow(const MagicItemLine& a, const MagicItemLine& b) {
    ExpectSameRow(static_cast<const TableLine&>(a), b);
    // Just the low byte of the first mask survives the round trip: a parsed 0x380 has to come back
    // as 0x80. The other masks are not compared.
    EXPECT_EQ(a.masks[0] & 0xFF, b.masks[0]);
    EXPECT_EQ(a.text, b.text);
}
inline void ExpectSameRow(const UnitLine& a, const UnitLine& b) {
    ExpectSameRow(static_cast<const TableLine&>(a), b);
    EXPECT_EQ(a.items, b.items);
}
inline void ExpectSameRow(const HumanLine& a, const HumanLine& b) {
    ExpectSameRow(static_cast<const TableLine&>(a), b);
    EXPECT_EQ(a.items, b.items);
}
inline void ExpectSameRow(const SpellLine& a, const SpellLine& b) {
    ExpectSameRow(static_cast<const TableLine&>(a), b);
    EXPECT_EQ(a.text, b.text);
}

// firstRow is the lowest index whose row is compared: 1 where row 0 is the "none" row, 0 where row
// 0 holds data.
template <class Row>
inline void ExpectSameTable(const char* what, const StaticTable<Row>& parsed,
                            const StaticTable<Row>& loaded, int firstRow) {
    SCOPED_TRACE(what);
    // A fatal check, because the loop indexes both tables with one counter. It leaves only this
    // function, so the caller goes on to the next table.
    ASSERT_EQ(parsed.Count(), loaded.Count());
    for (int i = 0; i < parsed.Count(); ++i) {
        SCOPED_TRACE(i);
        if (i < firstRow) {
            // Not stored: the "none" row comes back empty.
            EXPECT_TRUE(loaded[i].name.empty());
            EXPECT_FALSE(loaded[i].HasValues());
            continue;
        }
        ExpectSameRow(parsed[i], loaded[i]);
    }
}

// The parsed store must come first, since the material and magic item comparisons are not
// symmetric.
inline void ExpectSameTables(const CStaticData& parsed, const CStaticData& loaded) {
    ExpectSameTable("materials", parsed.materials, loaded.materials, 0);
    ExpectSameTable("shapes", parsed.shapes, loaded.shapes, 0);
    ExpectSameTable("shields", parsed.shields, loaded.shields, 1);
    ExpectSameTable("armors", parsed.armors, loaded.armors, 1);
    ExpectSameTable("weapons", parsed.weapons, loaded.weapons, 1);
    ExpectSameTable("magic items", parsed.magicItems, loaded.magicItems, 1);
    ExpectSameTable("magic", parsed.magic, loaded.magic, 0);
    ExpectSameTable("units", parsed.units, loaded.units, 1);
    ExpectSameTable("humans", parsed.humans, loaded.humans, 1);
    ExpectSameTable("buildings", parsed.buildings, loaded.buildings, 1);
    ExpectSameTable("spells", parsed.spells, loaded.spells, 1);
    EXPECT_EQ(parsed.materialColumns.names, loaded.materialColumns.names);
    EXPECT_EQ(parsed.itemColumns.names, loaded.itemColumns.names);
    EXPECT_EQ(parsed.magicItemColumns.names, loaded.magicItemColumns.names);
    EXPECT_EQ(parsed.magicColumns.names, loaded.magicColumns.names);
    EXPECT_EQ(parsed.unitColumns.names, loaded.unitColumns.names);
    EXPECT_EQ(parsed.humanColumns.names, loaded.humanColumns.names);
    EXPECT_EQ(parsed.buildingColumns.names, loaded.buildingColumns.names);
    EXPECT_EQ(parsed.spellColumns.names, loaded.spellColumns.names);
}

} // namespace tablecompare
