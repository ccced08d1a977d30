// Lines of the static tables: any line parses into every row class, each row holds exactly its
// class's columns, and item lists keep their number of entries.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world/staticdata/rows.h"
#include "world/staticdata/staticdata.h"

namespace {

// Cuts the input at newlines and sends each line through eight row parsers, then through the item
// list and brace suffix splitters, aborting on the first broken rule. ParseAs makes a fresh row
// for each parse, so columns left from an earlier line can't satisfy the count. The parsers all
// share one spell table through the context.
template <class Row>
void ParseAs(std::string_view line, const LineContext& context, size_t columns) {
    Row row;
    row.ParseRow(line, context);
    if (row.values.size() != columns)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static because the context keeps a pointer to it; built on the first input only.
    static const StaticTable<SpellLine> spells = [] {
        StaticTable<SpellLine> t;
        t.Resize(3);
        t[1].name = "heal";
        t[2].name = "fire_arrow";
        return t;
    }();
    const LineContext context{&spells};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    // The test is <= so that empty input still gives one empty line, and "a\n" gives "a" and then
    // an empty line.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;

        ParseAs<MaterialLine>(line, context, MaterialColumn::Count);
        ParseAs<ItemLine>(line, context, ItemColumn::Count);
        ParseAs<MagicItemLine>(line, context, MagicItemColumn::Count);
        ParseAs<MagicLine>(line, context, MagicColumn::Count);
        ParseAs<UnitLine>(line, context, UnitColumn::Count);
        ParseAs<HumanLine>(line, context, HumanColumn::Count);
        ParseAs<BuildingLine>(line, context, BuildingColumn::Count);
        ParseAs<SpellLine>(line, context, SpellColumn::Count);
        if (SplitItemList(line, 10).size() != 10)
            std::abort();
        std::string name, effects;
        SplitBraceSuffix(line, name, effects);
        if (name.size() + effects.size() > line.size())
            std::abort();
    }
    return 0;
}
