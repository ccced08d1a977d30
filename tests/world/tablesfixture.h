// Static tables for the world's tests: the sample game's, or small ones a test fills itself.
#pragma once

#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/world/worldfakes.h"
#include "world/staticdata/staticdata.h"

namespace world_test {

// Tables that outlive the world reading them.
struct Tables {
    CStaticData tables;
};

// A world on tables the test fills.
struct TablesWorld : Tables, WorldFixture {
    TablesWorld() {
        world.SetTables(tables);
        world.Rng().Seed(1);
    }
};

// A world on the sample game's tables (the build writes them); loaded is false when they
// can't be read.
struct SampleWorld : TablesWorld {
    SampleWorld() {
        tables.SetConsole([](const std::string&) {});
        loaded = tables.Load(testing_support::GameDir() + "/World/Data/") == 0;
    }
    bool loaded = false;
};

// A row of the given values in columns 1 to n (-1 for those not listed).
template <class Row>
Row& SetRow(StaticTable<Row>& table, int index, const std::string& name, int columns) {
    if (table.Count() <= index)
        table.Resize(index + 1);
    Row& row = table[index];
    row.name = name;
    row.values.assign(static_cast<size_t>(columns), -1);
    return row;
}

template <class Row>
void SetValue(Row& row, int column, int value) {
    row.values[static_cast<size_t>(column - 1)] = value;
}

} // namespace world_test
