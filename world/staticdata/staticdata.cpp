/*
 * Fills the static tables at start and answers lookups in them. LoadOrRebuild first tries
 * Data.bin, on disk and then in the world archive; if there is none, it parses the .csv files and
 * writes a new Data.bin for the next start. Serialize fixes the order of tables for both reading
 * and writing, and TablesFit checks row counts on both routes. The lookups run on the filled
 * tables and give back row numbers, with a fixed fallback row when nothing matches.
 */
#include "world/staticdata/staticdata.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "foundation/files/filesystem.h"
#include "platform/archive.h"
#include "platform/diskpath.h"

namespace {

// The world archive and the place of Data.bin inside it.
constexpr const char* WorldArchive = "World.res";
constexpr const char* WorldArchiveRoot = "world";
constexpr const char* ArchivedDataBin = "World\\Data\\Data.bin";
// A "goto" line of Units.csv continues at this row.
constexpr int GotoRow = 26;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The lines of a text file, without their CR LF or LF ends.
std::vector<std::string> SplitLines(const std::string& text) {
    // Blank lines inside the text are kept, so index + 1 is the line number in the file:
    // "a\r\n\nb" gives "a", "" and "b". A line end at the very end adds no extra line.
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = end;
        if (stop > pos && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(pos, stop - pos));
        pos = end + 1;
    }
    return lines;
}

// There is one more name than there are semicolons: "Name;Price;" gives "Name", "Price" and an
// empty name, and an empty header gives one empty name.
std::vector<std::string> SplitColumnNames(std::string_view header) {
    std::vector<std::string> names;
    size_t pos = 0;
    for (;;) {
        const size_t semi = header.find(';', pos);
        const size_t end = semi == std::string_view::npos ? header.size() : semi;
        names.emplace_back(TrimBlanks(header.substr(pos, end - pos)));
        if (semi == std::string_view::npos)
            break;
        pos = semi + 1;
    }
    return names;
}

bool IsArchiveMounted(std::string_view root) {
    CFileSystem& fs = TheFileSystem();
    for (size_t i = 0; i < fs.ArchiveCount(); ++i)
        if (platform::EqualsNoCase(fs.Archive(i).RootName(), root))
            return true;
    return false;
}

template <class Row>
void StoreTable(CArchive& ar, StaticTable<Row>& table, int firstRow) {
    // The count includes the rows before firstRow, although they are not written: 16 rows with
    // firstRow 1 store the number 16 and then 15 rows. LoadTable must be given the same firstRow.
    ar << static_cast<DWORD>(table.Count());
    for (int i = firstRow; i < table.Count(); ++i)
        table[i].Serialize(ar);
}

template <class Row>
void LoadTable(CArchive& ar, StaticTable<Row>& table, int firstRow) {
    DWORD count;
    ar >> count;
    table.Clear();
    if (count == 0)
        return;
    // Puts back the unwritten row 0 as a blank row, so that the loaded rows keep their numbers.
    if (firstRow == 1)
        table.Append();
    // Rows are added as they arrive, so a count that the file can't back allocates little.
    for (DWORD i = static_cast<DWORD>(firstRow); i < count; ++i)
        table.Append().Serialize(ar);
}

// Only the split names are stored; the raw header line is not.
void StoreOrLoadNames(CArchive& ar, ColumnNames& columns) {
    if (ar.IsStoring())
        StoreStrings(ar, columns.names);
    else
        LoadStrings(ar, columns.names);
}

} // namespace

CStaticData::CStaticData() = default;

CStaticData& TheStaticData() {
    static CStaticData data;
    return data;
}

// Without a console the messages go to stderr, so errors during an early start are not lost.
void CStaticData::Post(const std::string& line) const {
    if (m_console)
        m_console(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

int CStaticData::LoadOrRebuild(const std::string& dir) {
    if (loaded)
        return 0;
    const int result = Load(dir);
    if (result == 0) {
        loaded = 1;
        return 0;
    }
    // A bad Data.bin stops the start instead of being silently replaced; Load has already posted
    // the reason.
    if (result == 2)
        return 2;
    Post("StaticData files not found");
    Post("Parsing .csv files");
    if (ParseCsv(dir) != 0) {
        Post("Error loading .csv files");
        return 1;
    }
    Post("Writing new .bin file");
    // A failed write is only posted. The parsed tables in memory are complete, so loading still
    // counts as a success.
    WriteBin(dir);
    loaded = 1;
    return 0;
}

// Returns 0 on success, 1 when no Data.bin is found, which lets the caller rebuild, and 2 when one
// is there but unusable. The file name is appended to dir as it is, so dir must end with a
// separator.
int CStaticData::Load(const std::string& dir) {
    const std::string diskPath = dir + "Data.bin";
    const UINT flags = CFile::modeRead | CFile::shareDenyWrite;
    std::unique_ptr<CFile> file = std::make_unique<CFile>();
    bool fromDisk = true;
    CFileException error;
    if (!file->Open(diskPath.c_str(), flags, &error)) {
        // Only a missing file or path leads on to the archive copy. Another failure, such as a
        // file locked by another program, means that a disk copy may exist, and it must not be
        // passed over.
        if (error.m_cause != CFileException::fileNotFound &&
            error.m_cause != CFileException::badPath) {
            Post("Invalid or outdated " + diskPath);
            Post(std::string("It can't be opened: ") + error.what());
            return 2;
        }
        fromDisk = false;
        if (!IsArchiveMounted(WorldArchiveRoot)) {
            try {
                MountArchive(WorldArchive);
            } catch (const CFileException&) {
                return 1;
            }
        }
        file = std::make_unique<CResFile>();
        if (!file->Open(ArchivedDataBin, flags, nullptr))
            return 1;
    }

    Post("Loading static data.");
    // Reads into a separate object, so a file that breaks off halfway leaves the current tables
    // untouched. It gets the console first, because TablesFit posts through it and the move below
    // would otherwise lose it.
    auto fresh = std::make_unique<CStaticData>();
    fresh->m_console = m_console;
    std::string reason;
    try {
        CArchive ar(file.get(), CArchive::load, CArchive::DefaultBufferSize);
        fresh->Serialize(ar);
        ar.Close();
    } catch (const CArchiveException& e) {
        reason = e.what();
    } catch (const CFileException& e) {
        reason = e.what();
    }
    file->Close();
    // Checked only after a complete read; a file can be well formed and still hold more rows than
    // an item code can name.
    if (reason.empty() && !fresh->TablesFit(diskPath.c_str()))
        reason = "Its tables do not fit the item codes.";
    if (!reason.empty()) {
        Post("Invalid or outdated " + diskPath);
        Post(fromDisk ? reason + " Deleting the file makes the game rebuild it from the .csv files."
                      : reason + " (the copy in " + WorldArchive + ")");
        return 2;
    }

    // The move replaces every member, so the present flag is carried over; setting it is left to
    // LoadOrRebuild.
    fresh->loaded = loaded;
    *this = std::move(*fresh);
    return 0;
}

template <class Row>
int CStaticData::ParseFile(const std::string& dir, const char* fileName, StaticTable<Row>& table,
                           ColumnNames& columns, int initialRows, int firstRow, bool remLines,
                           bool gotoLines) {
    const std::string path = dir + fileName;
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeText,
                   nullptr)) {
        Post("Error - file " + path + " not found");
        return 1;
    }
    std::string text;
    try {
        text.resize(file.GetLength());
        // Read may deliver fewer bytes than the file length, and the second resize drops the
        // unused tail.
        text.resize(file.Read(text.data(), static_cast<UINT>(text.size())));
    } catch (const CFileException& e) {
        Post("Error - file " + path + " can't be read: " + e.what());
        return 1;
    }
    const std::vector<std::string> lines = SplitLines(text);

    columns.header = lines.empty() ? std::string() : lines[0];
    table.Clear();
    // The table has at least initialRows rows even when the file gives fewer; those left over stay
    // blank.
    table.Resize(initialRows);
    columns.names = SplitColumnNames(columns.header);

    const LineContext context{&spells};
    // Marks rows that a line has filled, which the table can't tell by its size because it also
    // holds blank rows.
    std::vector<bool> filled;
    int row = firstRow;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Such lines use up no row number, unlike "rem" lines.
        if (line.size() < 2 || line[0] == ';')
            continue;
        // A "rem" line leaves its row blank, so the rows after it keep their numbers. The test is
        // on the prefix alone: a row whose name starts with "rem" would also be skipped.
        if (remLines && StartsWith(line, "rem")) {
            ++row;
            continue;
        }
        // Units start at row 64, and lines after the "goto" go to 26, 27 and so on. The 39th of
        // them would come to row 64 and meet the check below.
        if (gotoLines && StartsWith(line, "goto")) {
            row = GotoRow;
            continue;
        }
        const size_t at = static_cast<size_t>(row);
        if (at < filled.size() && filled[at]) {
            // Only a "goto" leads back over rows: keep the row the file gave first.
            Post("WARNING! : " + path + ", line " + std::to_string(i + 1) + ": row " +
                 std::to_string(row) + " is filled already; the line is skipped");
            ++row;
            continue;
        }
        // Units begin with 64 rows, 0 to 63, so their first line, for row 64, already grows the
        // table to 65.
        if (row + 1 > table.Count())
            table.Resize(row + 1);
        table[row].ParseRow(line, context);
        if (filled.size() <= at)
            filled.resize(at + 1);
        filled[at] = true;
        ++row;
    }
    return 0;
}

// Spells come first because Units look up spell names in that table. Materials and Shapes start at
// row 0, since the item masks count their rows from bit 0; the other tables keep row 0 free.
// Tables that share a ColumnNames object overwrite it, so the file parsed last supplies the names.
// The first failure ends the chain.
int CStaticData::ParseCsv(const std::string& dir) {
    if (ParseFile(dir, "Spells.csv", spells, spellColumns, 25, 1, true, false) ||
        ParseFile(dir, "Armors.csv", armors, itemColumns, 15, 1, false, false) ||
        ParseFile(dir, "Materials.csv", materials, materialColumns, 16, 0, false, false) ||
        ParseFile(dir, "Shapes.csv", shapes, materialColumns, 5, 0, false, false) ||
        ParseFile(dir, "Magic.csv", magic, magicColumns, 24, 1, false, false))
        return 1;
    // Must run exactly once per parse: a second pass would add up totals again. Load doesn't call
    // it, because Data.bin already holds the totals.
    AccumulateMagic();
    if (ParseFile(dir, "Weapons.csv", weapons, itemColumns, 20, 1, false, false) ||
        ParseFile(dir, "Shields.csv", shields, itemColumns, 4, 1, false, false) ||
        ParseFile(dir, "Magic Items.csv", magicItems, magicItemColumns, 10, 1, false, false) ||
        ParseFile(dir, "Units.csv", units, unitColumns, 64, 64, true, true) ||
        ParseFile(dir, "Humans.csv", humans, humanColumns, 5, 1, true, false) ||
        ParseFile(dir, "Buildings.csv", buildings, buildingColumns, 20, 1, false, false))
        return 1;
    return TablesFit((dir + "*.csv").c_str()) ? 0 : 1;
}

// Goes through all four tables even after a failure, so that one run reports each table that is
// too long. The row counts include row 0.
bool CStaticData::TablesFit(const char* source) {
    const struct {
        const char* name;
        int rows;
        int max;
    } tables[] = {{"Armors", armors.Count(), MaxEquipmentRows},
                  {"Shields", shields.Count(), MaxEquipmentRows},
                  {"Weapons", weapons.Count(), MaxEquipmentRows},
                  {"Magic Items", magicItems.Count(), MaxMagicItemRows}};
    bool fit = true;
    for (const auto& t : tables) {
        if (t.rows <= t.max)
            continue;
        Post(std::string("Error - ") + source + ": the " + t.name + " table has " +
             std::to_string(t.rows) + " rows; item codes hold at most " + std::to_string(t.max));
        fit = false;
    }
    return fit;
}

void CStaticData::WriteBin(const std::string& dir) {
    const std::string path = dir + "Data.bin";
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive,
                   &error)) {
        Post("Can't write " + path + ": " + error.what());
        return;
    }
    std::string failure;
    try {
        CArchive ar(&file, CArchive::store, CArchive::DefaultBufferSize);
        Serialize(ar);
        // Both closes stay inside the try block, since buffered data may reach the disk only here
        // and a full disk would show up only now.
        ar.Close();
        file.Close();
    } catch (const CFileException& e) {
        failure = e.what();
    } catch (const CArchiveException& e) {
        failure = e.what();
    }
    if (failure.empty())
        return;
    // A partial file would be refused at every start and never rebuilt.
    file.Abort();
    // Runs after Abort, so the file is no longer held open when it is deleted.
    std::remove(platform::ToDiskPath(path).c_str());
    Post("Can't write " + path + ": " + failure);
}

// The order of these calls is the file format, and no tag marks where a table begins. Moving,
// adding or dropping a call, or changing a firstRow, makes an existing Data.bin misread.
void CStaticData::Serialize(CArchive& ar) {
    const bool store = ar.IsStoring();
    auto table = [&](auto& t, int firstRow) {
        if (store)
            StoreTable(ar, t, firstRow);
        else
            LoadTable(ar, t, firstRow);
    };
    StoreOrLoadNames(ar, materialColumns);
    table(shapes, 0);
    table(materials, 0);
    StoreOrLoadNames(ar, magicColumns);
    // Stored from row 0, although parsing starts at 1, because AccumulateMagic gives row 0 its
    // zeros.
    table(magic, 0);
    StoreOrLoadNames(ar, itemColumns);
    table(armors, 1);
    table(shields, 1);
    table(weapons, 1);
    StoreOrLoadNames(ar, magicItemColumns);
    table(magicItems, 1);
    StoreOrLoadNames(ar, unitColumns);
    table(units, 1);
    StoreOrLoadNames(ar, humanColumns);
    table(humans, 1);
    StoreOrLoadNames(ar, buildingColumns);
    table(buildings, 1);
    StoreOrLoadNames(ar, spellColumns);
    table(spells, 1);
}

namespace {

// Finds a row whose name occurs anywhere in text, case included. The search runs from the last row
// down, so the highest row wins when several names occur. rest receives the text with the name cut
// out: "Iron Sword" without "Iron" leaves " Sword", blank included.
template <class Row>
int FindNameInText(const StaticTable<Row>& table, std::string_view text, std::string* rest,
                   int none) {
    for (int i = table.Count() - 1; i >= 0; --i) {
        const std::string& name = table[i].name;
        // An empty name would occur in every text.
        if (name.empty())
            continue;
        const size_t at = text.find(name);
        if (at == std::string_view::npos)
            continue;
        if (rest)
            *rest = std::string(text.substr(0, at)) + std::string(text.substr(at + name.size()));
        return i;
    }
    if (rest)
        *rest = std::string(text);
    return none;
}

} // namespace

int CStaticData::FindRowsByName(std::string_view text, std::string* rest) const {
    return FindNameInText(shapes, text, rest, 0);
}

// With no material in the text the answer is row 15, the last of the 16 rows that ParseCsv
// prepares.
int CStaticData::FindRowsByName2(std::string_view text, std::string* rest) const {
    return FindNameInText(materials, text, rest, 15);
}

// The result is a row of units for codes 26, 27 and 64 upward and a row of humans otherwise, so
// the caller must choose the table by the same test. Humans ignore subCode. 0 means not found, as
// the search starts at row 1.
int CStaticData::FindUnitRow(int typeCode, int subCode) const {
    if (typeCode >= 64 || typeCode == 26 || typeCode == 27) {
        for (int i = 1; i < units.Count(); ++i) {
            const UnitLine& row = units[i];
            if (!row.name.empty() && row.Value(UnitColumn::TypeCode) == typeCode &&
                row.Value(UnitColumn::SubCode) == subCode)
                return i;
        }
        return 0;
    }
    for (int i = 1; i < humans.Count(); ++i) {
        const HumanLine& row = humans[i];
        if (!row.name.empty() && row.Value(HumanColumn::TypeCode) == typeCode)
            return i;
    }
    return 0;
}

// Searches downward, so the last row with this kind wins; 0 means none.
int CStaticData::FindHumanRowByKind(int kind) const {
    for (int i = humans.Count() - 1; i >= 1; --i)
        if (humans[i].HasValues() && humans[i].Value(HumanColumn::Kind) == kind)
            return i;
    return 0;
}

// Leading blanks are trimmed only when a prefix is added: " Shield" in a wood row becomes "Wooden
// Shield". A material without a row, or of another kind, returns the name unchanged.
std::string CStaticData::MaterialPrefix(int material, std::string_view name) const {
    const MaterialLine* row = materials.At(material);
    if (row && row->name.find("Leather") != std::string::npos)
        return "Soft " + std::string(TrimLeadingBlanks(name));
    if (row && row->name.find("Wood") != std::string::npos)
        return "Wooden " + std::string(TrimLeadingBlanks(name));
    return std::string(name);
}

void CStaticData::AccumulateMagic() {
    if (magic.Count() == 0)
        return;
    // Row 0 becomes the zero from which each column's sum starts. Shorter rows are then padded, so
    // that the loop can index any weight column.
    magic[0].values.assign(MagicColumn::Count, 0);
    for (int r = 1; r < magic.Count(); ++r)
        if (magic[r].values.size() < MagicColumn::Count)
            magic[r].values.resize(MagicColumn::Count, 0);
    for (int c = MagicColumn::FirstWeight; c <= MagicColumn::LastWeight; ++c) {
        const size_t at = static_cast<size_t>(c - 1);
        for (int r = 1; r < magic.Count(); ++r) {
            // An empty column holds -1 and must count as 0: weights 5, -1, 3 become 5, 5, 8. The
            // sum is made in 64 bits and capped, so totals never fall from one row to the next.
            const int64_t own = std::max<int32_t>(magic[r].values[at], 0);
            const int64_t total = own + magic[r - 1].values[at];
            magic[r].values[at] =
                static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
        }
    }
}

// Splits "Ring {a=1} x" into "Ring" and "a=1"; what follows the "}" is dropped. Without a brace
// effects is cleared, and an unclosed brace gives everything after it. text must not view name or
// effects, because name is overwritten before effects is cut from text.
void SplitBraceSuffix(std::string_view text, std::string& name, std::string& effects) {
    const size_t brace = text.find('{');
    if (brace == std::string_view::npos) {
        name = std::string(text);
        effects.clear();
        return;
    }
    std::string_view before = text.substr(0, brace);
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t'))
        before.remove_suffix(1);
    name = std::string(before);
    const size_t close = text.find('}', brace + 1);
    effects = std::string(text.substr(
        brace + 1, close == std::string_view::npos ? std::string_view::npos : close - brace - 1));
}
