/*
 * Turns one line of a semicolon-separated table into a typed row, and moves rows to and from a
 * binary archive. Each ParseRow hands its column count to ParseLine and then picks up what is no
 * plain column value: masks, a closing effect text or an item list. The ParseField overrides read
 * the columns that hold keywords, letters, bit strings or spell names and pass the others to
 * TableLine::ParseField. Each Serialize serves both directions, so its storing and loading halves
 * must keep the same fields in the same order.
 */
#include "world/staticdata/rows.h"

#include <algorithm>

#include "platform/archive.h"
#include "platform/diskpath.h"

namespace {

// Field k of a line (0 the name); empty when the line has fewer fields.
std::string_view FieldAt(std::string_view line, int k) {
    // Skips k semicolons, then cuts at the next one or at the end of the line. For "Sword;1;0" and
    // k = 1, pos becomes 6 and the result is "1".
    size_t pos = 0;
    for (int i = 0; i < k; ++i) {
        const size_t semi = line.find(';', pos);
        if (semi == std::string_view::npos)
            return {};
        pos = semi + 1;
    }
    const size_t semi = line.find(';', pos);
    return line.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
}

void StoreOrLoad(CArchive& ar, std::string& s) {
    if (ar.IsStoring())
        ar << s;
    else
        ar >> s;
}

template <size_t N>
void StoreOrLoad(CArchive& ar, std::array<std::string, N>& strings) {
    // No element count is written, so N is part of the file format: changing it makes existing
    // files unreadable.
    for (std::string& s : strings)
        StoreOrLoad(ar, s);
}

// An upper-case letter at position i (from 1, at most 31) of a text of 20 or more
// characters, blanks removed, sets bit i.
int32_t SpellLetters(std::string_view text) {
    // This length still includes blanks, so a text that passes may leave fewer than 20 letters
    // below.
    if (text.size() < 20)
        return 0;
    std::string letters;
    for (char ch : TrimBlanks(text))
        if (ch != ' ' && ch != '\t')
            letters += ch;
    uint32_t bits = 0;
    // Bit 0 stays clear because positions count from 1. With upper-case letters only at positions
    // 1 and 3 the result is 2 + 8 = 10. The limit of 31 keeps the shift inside 32 bits.
    for (size_t i = 1; i <= letters.size() && i <= 31; ++i)
        if (letters[i - 1] >= 'A' && letters[i - 1] <= 'Z')
            bits |= uint32_t{1} << i;
    return static_cast<int32_t>(bits);
}

// The match is exact, case included; an empty or unknown word gives 0. The numbers jump from 5 to
// 11, so they can't be taken from the position in the list.
int32_t DamageKindWord(std::string_view text) {
    static const struct {
        std::string_view word;
        int32_t kind;
    } words[] = {{"blade", 1}, {"axe", 2},    {"crush", 3}, {"pike", 4},   {"shoot", 5},
                 {"fire", 11}, {"water", 12}, {"air", 13},  {"earth", 14}, {"astral", 15}};
    for (const auto& w : words)
        if (text == w.word)
            return w.kind;
    return 0;
}

// A later occurrence than at the very start.
bool OccursAfterStart(std::string_view text, std::string_view word) {
    const size_t at = text.find(word);
    return at != std::string_view::npos && at > 0;
}

} // namespace

// The result is a view into the caller's line, so callers that keep it make a std::string of it.
std::string_view LastField(std::string_view line) {
    const size_t semi = line.rfind(';');
    return semi == std::string_view::npos ? line : line.substr(semi + 1);
}

// Always returns exactly max entries, with empty strings for those the list doesn't fill. An empty
// entry keeps its place: "a,,b" puts "b" at index 2, which matters where the position decides the
// item's role.
std::vector<std::string> SplitItemList(std::string_view list, size_t max) {
    std::vector<std::string> entries(max);
    std::string rest(list);
    // The added comma ends the last entry like the others, so the loop needs no special case for
    // it.
    rest += ',';
    rest = std::string(TrimBlanks(rest));
    for (size_t n = 0; n < max; ++n) {
        const size_t comma = rest.find(',');
        const size_t brace = rest.find('{');
        if (comma == std::string::npos && brace == std::string::npos)
            break;
        // Whichever comes first decides. In "Sword{x,y},Bow" the brace at 5 precedes the comma at
        // 7, so the entry runs to the "}" at 9; erasing 11 characters also takes the comma after
        // it and leaves "Bow,".
        if (comma != std::string::npos && (brace == std::string::npos || comma < brace)) {
            entries[n] = rest.substr(0, comma);
            rest.erase(0, comma + 1);
        } else {
            const size_t close = rest.find('}', brace);
            if (close == std::string::npos) {
                // An unclosed brace: the rest of the list, without the "," added above.
                entries[n] = rest.substr(0, rest.size() - (rest.back() == ',' ? 1 : 0));
                rest.clear();
            } else {
                entries[n] = rest.substr(0, close + 1);
                rest.erase(0, std::min(close + 2, rest.size()));
            }
        }
        rest = std::string(TrimLeadingBlanks(rest));
    }
    return entries;
}

void MaterialLine::ParseRow(std::string_view line, const LineContext& context) {
    ParseLine(line, MaterialColumn::Count, doubles.data(), context);
}

void MaterialLine::Serialize(CArchive& ar) {
    StoreOrLoad(ar, name);
    if (ar.IsStoring()) {
        for (double d : doubles)
            ar << d;
        return;
    }
    // Only the factors are in the archive, so a loaded row has no integer values; read it through
    // Factor.
    values.clear();
    for (double& d : doubles)
        ar >> d;
}

// The two mask texts are digits but not numbers, so 0 is stored for them and ParseRow reads them
// again from the line.
void ItemLine::ParseField(std::string_view text, int column, int32_t* value, double* number,
                          const LineContext& context) {
    if (value && (column == ItemColumn::Shapes || column == ItemColumn::Materials))
        *value = 0;
    else if (value && column == ItemColumn::WeaponClass)
        *value = DamageKindWord(text);
    else
        TableLine::ParseField(text, column, value, number, context);
}

void ItemLine::ParseRow(std::string_view line, const LineContext& context) {
    ParseLine(line, ItemColumn::Count, nullptr, context);
    // Field 0 is the name, so a column number serves directly as the field index.
    const uint32_t shapes = BitString(FieldAt(line, ItemColumn::Shapes));
    const auto materials = static_cast<uint16_t>(BitString(FieldAt(line, ItemColumn::Materials)));
    // Spreads one material mask over the chosen shapes: with shape bits 0 and 2 set and materials
    // 6, masks become 6, 0, 6, 0, 0.
    for (size_t s = 0; s < masks.size(); ++s)
        masks[s] = (shapes >> s & 1) ? materials : 0;
}

void ItemLine::Serialize(CArchive& ar) {
    TableLine::Serialize(ar);
    for (uint16_t& m : masks) {
        if (ar.IsStoring())
            ar << static_cast<WORD>(m);
        else
            ar >> m;
    }
    if (ar.IsStoring())
        StoreStrings(ar, strings);
    else
        LoadStrings(ar, strings);
}

// Goes past ItemLine::ParseField on purpose: columns 1 and 2 are the price and a spare here, and
// ItemLine would zero them as its mask columns.
void MagicItemLine::ParseField(std::string_view text, int column, int32_t* value, double* number,
                               const LineContext& context) {
    TableLine::ParseField(text, column, value, number, context);
}

void MagicItemLine::ParseRow(std::string_view line, const LineContext& context) {
    ParseLine(line, MagicItemColumn::Count, nullptr, context);
    text = std::string(LastField(line));
}

// Calls TableLine::Serialize, not ItemLine's, so neither the five full masks nor strings are part
// of this row's format.
void MagicItemLine::Serialize(CArchive& ar) {
    TableLine::Serialize(ar);
    // Only the first byte of the masks is kept.
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(masks[0]);
    } else {
        BYTE b;
        ar >> b;
        masks = {};
        masks[0] = b;
    }
    StoreOrLoad(ar, text);
}

// Stores the weights as the line gives them; CStaticData::AccumulateMagic turns them into running
// totals once the whole table is read.
void MagicLine::ParseRow(std::string_view line, const LineContext& context) {
    ParseLine(line, MagicColumn::Count, nullptr, context);
}

template <int ColumnCount, size_t ItemCount>
void ItemListLine<ColumnCount, ItemCount>::ParseRow(std::string_view line,
                                                    const LineContext& context) {
    ParseLine(line, ColumnCount, nullptr, context);
    // The list has exactly ItemCount entries, so the copy fills items completely and clears
    // leftovers.
    const std::vector<std::string> list = SplitItemList(LastField(line), ItemCount);
    std::copy(list.begin(), list.end(), items.begin());
}

template <int ColumnCount, size_t ItemCount>
void ItemListLine<ColumnCount, ItemCount>::Serialize(CArchive& ar) {
    TableLine::Serialize(ar);
    StoreOrLoad(ar, items);
}

// The template's bodies are in this source file, so other files can link only to the combinations
// instantiated here. A new combination needs its own line.
template class ItemListLine<UnitColumn::Count, UnitColumn::ItemTexts>;
template class ItemListLine<HumanColumn::Count, HumanColumn::ItemTexts>;

// Spell names become row numbers through context.spells, so the Spells table must be filled before
// Units is parsed. Without a table the value is 0. The damage words must match in case.
void UnitLine::ParseField(std::string_view text, int column, int32_t* value, double* number,
                          const LineContext& context) {
    if (value && column == UnitColumn::DamageKind) {
        *value = text == "Poison" ? 1 : text == "Cold" ? 2 : text == "AP" ? 3 : 0;
    } else if (value && (column == UnitColumn::Spell1 || column == UnitColumn::Spell2 ||
                         column == UnitColumn::Spell3)) {
        *value = context.spells ? context.spells->FindByName(text) : 0;
    } else {
        TableLine::ParseField(text, column, value, number, context);
    }
}

void HumanLine::ParseField(std::string_view text, int column, int32_t* value, double* number,
                           const LineContext& context) {
    if (value && column == HumanColumn::SpellMask)
        *value = SpellLetters(text);
    else
        TableLine::ParseField(text, column, value, number, context);
}

void BuildingLine::ParseField(std::string_view text, int column, int32_t* value, double* number,
                              const LineContext& context) {
    // Stores the bit pattern: in a footprint 3 wide, row 1, column 2 is bit 5, which adds 32. Bit
    // 31 would make the value negative.
    if (value && (column == BuildingColumn::BlockMask || column == BuildingColumn::CellMask))
        *value = static_cast<int32_t>(BitString(text));
    else
        TableLine::ParseField(text, column, value, number, context);
}

void BuildingLine::ParseRow(std::string_view line, const LineContext& context) {
    ParseLine(line, BuildingColumn::Count, nullptr, context);
}

void SpellLine::ParseField(std::string_view text, int column, int32_t* value, double* number,
                           const LineContext& context) {
    // The keyword columns below write through value, so a call without it goes straight to the
    // base class.
    if (!value) {
        TableLine::ParseField(text, column, value, number, context);
        return;
    }
    switch (column) {
    case SpellColumn::School: {
        const std::string_view letters = "FWAGI";
        // The position in the letters plus 1 is the school: "Water" finds W at 1 and gives 2. The
        // empty test must come first, since text[0] needs a character.
        const size_t at = text.empty() ? std::string_view::npos : letters.find(text[0]);
        *value = at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
        break;
    }
    case SpellColumn::Targeting:
        *value = platform::EqualsNoCase(text, "Unit") ? 1 : 2;
        break;
    case SpellColumn::Delivery:
        *value = platform::EqualsNoCase(text, "Spell Effect") ? 2 : 1;
        break;
    // The first test that holds wins, so "Round" takes precedence over "Long". A text that begins
    // with "Round" does not count as round and falls to 2. Unlike the neighbouring columns, case
    // matters here.
    case SpellColumn::Shape:
        *value = text == "Point"                   ? 1
                 : OccursAfterStart(text, "Round") ? 3
                 : OccursAfterStart(text, "Long")  ? 4
                 : OccursAfterStart(text, "Phase") ? 5
                                                   : 2;
        break;
    case SpellColumn::Hangs:
        *value = platform::EqualsNoCase(text, "Hang On Unit") ? 2 : 1;
        break;
    default:
        TableLine::ParseField(text, column, value, number, context);
    }
}

void SpellLine::ParseRow(std::string_view line, const LineContext& context) {
    ParseLine(line, SpellColumn::Count, nullptr, context);
    text = std::string(LastField(line));
}

void SpellLine::Serialize(CArchive& ar) {
    TableLine::Serialize(ar);
    StoreOrLoad(ar, text);
}
