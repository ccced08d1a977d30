// The sample maps of the game folder: each parses back into exactly what its description
// says, the map choice reads each, and every truncation and every count raised past its block
// gives a result code without reading out of range.
#include <bit>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

#include "foundation/files/filesystem.h"
#include "host/mapfile/mapheader.h"
#include "tests/host/mapfile/mapbytes.h"
#include "tests/support/tempdir.h"

using namespace mapfile_test;

namespace {

// Ties a description text to the map the game opens under gameName. The text gives the expected
// values and the opened map the actual ones, so a test needs both names to compare them.
struct SampleMap {
    std::string source;   // the description
    std::string gameName; // the map's name in the game's file system
    std::string archive;  // the archive that holds it, or empty for the game folder
};

// Walks data/scenario and data/disk and derives the map's names from where its description lies.
// It touches only the disk, not the game's file system, because the parameterised suite below
// calls it outside any fixture.
std::vector<SampleMap> SampleMaps() {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(testing_support::SourceDir()) / "data";
    std::vector<SampleMap> maps;
    for (const auto& [folder, archive] : {std::pair{"scenario", "scenario.res"}, {"disk", ""}}) {
        for (const auto& e : fs::recursive_directory_iterator(data / folder)) {
            const std::string rel = fs::relative(e.path(), data / folder).generic_string();
            // Directories and other files in the two folders are passed over; only names ending in
            // ".tvm.txt" count as descriptions.
            if (!e.is_regular_file() || !rel.ends_with(".tvm.txt"))
                continue;
            // Dropping the four characters of ".txt" leaves the map's own name: "1.tvm.txt"
            // becomes "1.tvm".
            std::string name = rel.substr(0, rel.size() - 4);
            // Game names use backslashes, while generic_string gives forward slashes for
            // subfolders.
            std::replace(name.begin(), name.end(), '/', '\\');
            // *archive looks at the first character, which is the terminating zero for the "disk"
            // pair. So "1.tvm" from the scenario folder becomes "Scenario\1.tvm", and "glade.tvm"
            // from disk stays as it is.
            maps.push_back({e.path().string(), *archive ? "Scenario\\" + name : name, archive});
        }
    }
    // Directory iteration has no fixed order; sorting gives the same order of maps and of test
    // parameters on each run and machine.
    std::sort(maps.begin(), maps.end(),
              [](const SampleMap& a, const SampleMap& b) { return a.gameName < b.gameName; });
    return maps;
}

// Reads the whole file in binary, so CR LF line ends arrive unchanged and the caller has to deal
// with them. A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs each test against a file system rooted in the game folder, with the scenario archive
// mounted, and puts the previous file system back afterwards. Tests can therefore open maps by
// their gameName alone.
class SampleMaps_ : public ::testing::Test {
protected:
    void SetUp() override {
        // The replaced file system is kept for TearDown. The swap comes before the archive is
        // mounted and before a test opens anything by game name.
        saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        maps = SampleMaps();
    }
    // Hands ownership of the earlier file system back, so later tests in the same process do not
    // see this one.
    void TearDown() override { ReplaceFileSystem(std::move(saved)); }

    // The bytes of a sample map as the file layer gives them.
    static std::vector<BYTE> Bytes(const SampleMap& m) {
        CResFile f;
        EXPECT_TRUE(f.Open(m.gameName.c_str(), CFile::modeRead)) << m.gameName;
        // The buffer is exactly as long as the file, which the truncation and count tests rely on
        // when they work out offsets and cuts.
        std::vector<BYTE> b(f.GetLength());
        f.Read(b.data(), static_cast<UINT>(b.size()));
        return b;
    }

    // The names by which descriptions refer to things, along with the static tables that the
    // placement and mission tests look rows up in.
    const MapNames* names = &SampleMapNames();
    std::unique_ptr<CFileSystem> saved;
    std::vector<SampleMap> maps;
};

// Uses only EXPECT checks, so one run shows all the fields in which two players differ.
void ExpectSamePlayer(const CPlayer& a, const CPlayer& b) {
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.gold, b.gold);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_STREQ(a.Name(), b.Name());
    // The file holds the first 16 words.
    EXPECT_TRUE(std::equal(a.relations.begin(), a.relations.begin() + 16, b.relations.begin()));
}

// Compares a parsed map with the one its description builds, field by field, so that a failure
// names the field. An ASSERT in here leaves only this function; the calling test goes on.
void ExpectSameMap(const CMapFile& got, const CMapFile& want) {
    EXPECT_EQ(got.resultCode, MapParseOk);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.tilesHeaderWord, want.tilesHeaderWord);
    EXPECT_EQ(got.tiles, want.tiles);
    EXPECT_EQ(got.obstacles, want.obstacles);
    EXPECT_EQ(got.altitudes, want.altitudes);
    // Compares the bits of the angle rather than its value: 0.0 and -0.0 count as different, and a
    // NaN equals the same NaN.
    EXPECT_EQ(std::bit_cast<DWORD>(got.sunAngle), std::bit_cast<DWORD>(want.sunAngle));
    EXPECT_EQ(got.displayWord2, want.displayWord2);
    EXPECT_EQ(got.darkness, want.darkness);
    EXPECT_EQ(got.contrast, want.contrast);
    // The sizes must agree before the loop, since it indexes both lists with one counter. The same
    // holds for structures and units below.
    ASSERT_EQ(got.players.size(), want.players.size());
    for (size_t i = 0; i < got.players.size(); ++i)
        ExpectSamePlayer(*got.players[i], *want.players[i]);
    EXPECT_EQ(got.instants, want.instants);
    EXPECT_EQ(got.checks, want.checks);
    EXPECT_EQ(got.patterns, want.patterns);
    EXPECT_EQ(got.highestGroup, want.highestGroup);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.slots, want.slots);
    EXPECT_EQ(got.slots2, want.slots2);
    EXPECT_EQ(got.description, want.description);
    EXPECT_EQ(got.itemSets, want.itemSets);
    EXPECT_EQ(got.magic, want.magic);
    ASSERT_EQ(got.structures.size(), want.structures.size());
    // The list holds pointers, so the elements are dereferenced; comparing the lists themselves
    // would compare addresses.
    for (size_t i = 0; i < got.structures.size(); ++i)
        EXPECT_EQ(*got.structures[i], *want.structures[i]) << "structure " << i;
    ASSERT_EQ(got.units.size(), want.units.size());
    for (size_t i = 0; i < got.units.size(); ++i)
        EXPECT_EQ(*got.units[i], *want.units[i]) << "unit " << i;
}

TEST_F(SampleMaps_, TheDataSetHoldsTheMapsTheGameOpens) {
    std::vector<std::string> gameNames;
    for (const SampleMap& m : maps)
        gameNames.push_back(m.gameName);
    // The single-player host opens "Scenario\<mission>.tvm"; the map choice lists the maps of
    // the game folder.
    for (const char* name :
         {"Scenario\\1.tvm", "Scenario\\2.tvm", "Scenario\\3.tvm", "fords.tvm", "glade.tvm"})
        EXPECT_NE(std::find(gameNames.begin(), gameNames.end(), name), gameNames.end()) << name;
}

// Takes each map along two roads, the description through ReadMapDescription and the built file
// through ParseMapFile, and expects the same CMapFile from both.
TEST_F(SampleMaps_, EachParsesBackIntoItsDescription) {
    for (const SampleMap& m : maps) {
        SCOPED_TRACE(m.gameName);
        std::string error;
        const std::optional<MapDescription> d =
            ReadMapDescription(ReadText(m.source), *names, &error);
        ASSERT_TRUE(d) << error;
        const std::unique_ptr<CMapFile> map = ParseMapFile(m.gameName.c_str());
        ASSERT_TRUE(map->IsValid()) << MapResultText(map->resultCode);
        ExpectSameMap(*map, *d->map);
        // The version is the description's.
        const std::vector<BYTE> bytes = Bytes(m);
        // The version is the four bytes at offsets 16 to 19, so at least 20 bytes must be there
        // before it is read.
        ASSERT_GE(bytes.size(), 20u);
        EXPECT_EQ(GetLE32(bytes.data() + 16), d->options.version);
    }
}

// Checks the short header reader against the full parser: both read the same file and must agree
// on what the map choice shows.
TEST_F(SampleMaps_, TheMapChoiceReadsEach) {
    for (const SampleMap& m : maps) {
        SCOPED_TRACE(m.gameName);
        const std::unique_ptr<CMapFile> map = ParseMapFile(m.gameName.c_str());
        const std::optional<MapInfo> info = ReadMapHeader(m.gameName.c_str());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->title, map->title);
        EXPECT_EQ(info->width, map->width);
        EXPECT_EQ(info->height, map->height);
        EXPECT_EQ(info->slots, static_cast<int>(map->slots));
        EXPECT_EQ(info->slots2, static_cast<int>(map->slots2));
        std::string description = map->description;
        // The header reader gives line breaks as '#', the parser as '\n'. "Hold\nthe ford" in the
        // parsed map is expected as "Hold#the ford".
        std::replace(description.begin(), description.end(), '\n', '#');
        EXPECT_EQ(info->description, description);
        // Campaign missions are single-player maps; the game folder's maps are listed.
        EXPECT_EQ(info->IsMultiplayer(), m.archive.empty());
    }
}

// A cell units, buildings, sacks and heroes can stand on: inside the blocked border the world
// keeps, on ground that is not water, free of map objects.
bool Standable(const CMapFile& map, int x, int y) {
    constexpr int border = 8;
    // On a map 64 cells wide, x may run from 8 to 55. The test also keeps the index below within
    // the map, so it has to come first.
    if (x < border || y < border || x >= map.width - border || y >= map.height - border)
        return false;
    const size_t i = map.CellIndex(x, y);
    const WORD tile = map.tiles[i];
    // Bits 8 and 9 of the tile hold the ground kind, of which 2 is water: 0x0200 gives 2 and is
    // refused, 0x0100 gives 1 and passes. The mask drops bit 0x2000, so that one is tested
    // separately.
    return ((tile >> 8) & 3) != 2 && !(tile & 0x2000) && map.obstacles[i] == 0;
}

// Goes through the records in the order of their references: units and buildings first fill the
// sets of known numbers, then item sets, magic, logic and patterns are looked up in them. Moving a
// later block up would test against sets still empty.
TEST_F(SampleMaps_, RecordsStandWhereTheWorldCanPlaceThem) {
    const CStaticData& tables = names->tables;
    for (const SampleMap& m : maps) {
        SCOPED_TRACE(m.gameName);
        const std::unique_ptr<CMapFile> map = ParseMapFile(m.gameName.c_str());
        ASSERT_TRUE(map->IsValid());
        const int players = static_cast<int>(map->players.size());
        // Units: on free cells, one a cell, numbers unique, owners and item sets there.
        std::set<std::pair<int, int>> taken;
        std::set<int> unitNumbers;
        std::set<std::pair<DWORD, DWORD>> groups;
        for (const auto& u : map->units) {
            // Unit positions carry a fraction of a cell in the low eight bits: 0x1480 is the
            // middle of cell 20 (0x14).
            const int x = static_cast<int>(u->x >> 8), y = static_cast<int>(u->y >> 8);
            SCOPED_TRACE("unit " + std::to_string(u->number));
            EXPECT_TRUE(Standable(*map, x, y)) << x << "," << y;
            // insert reports false for a value already in the set, so this one call both records
            // the cell and catches a second unit on it.
            EXPECT_TRUE(taken.insert({x, y}).second) << x << "," << y;
            EXPECT_TRUE(unitNumbers.insert(u->number).second);
            EXPECT_GE(u->owner, 1u);
            EXPECT_LE(u->owner, static_cast<DWORD>(players));
            // A row has to be above 0 to count as found; the table is searched with the low bytes
            // of type and subtype only.
            EXPECT_GT(tables.FindUnitRow(u->type & 0xFF, u->subtype & 0xFF), 0);
            // Keeps owner and group together, although the lookup in resolves compares the group
            // number alone.
            groups.insert({u->owner, u->group});
        }
        // Buildings: their footprint on the map, off the units; all but bridges on free cells.
        std::set<int> buildingNumbers;
        for (const auto& st : map->structures) {
            SCOPED_TRACE("building " + std::to_string(st->number));
            EXPECT_TRUE(buildingNumbers.insert(st->number).second);
            // Only the upper limit is checked, so a building may have owner 0, unlike a unit,
            // whose owner starts at 1.
            EXPECT_LE(st->owner, players);
            const BuildingLine* row = tables.buildings.At(st->kind);
            ASSERT_TRUE(row);
            const bool bridge = st->kind == MapStructureKindExtra;
            // A bridge carries its own size in the record; other kinds take theirs from the
            // building table. The footprint runs right and down from cellX, cellY, so a 3 by 2
            // building at 20,30 covers x 20 to 22 and y 30 to 31.
            const int w = bridge ? st->extra1 : row->Value(BuildingColumn::Width);
            const int h = bridge ? st->extra2 : row->Value(BuildingColumn::Height);
            for (int y = st->cellY; y < st->cellY + h; ++y)
                for (int x = st->cellX; x < st->cellX + w; ++x) {
                    EXPECT_FALSE(taken.contains({x, y})) << x << "," << y;
                    // A bridge lies over water, clear of map objects.
                    EXPECT_TRUE(bridge ? map->obstacles[map->CellIndex(x, y)] == 0
                                       : Standable(*map, x, y))
                        << x << "," << y;
                }
        }
        for (const MapItemSet& set : map->itemSets) {
            // Carrier 0 means the set lies on the ground at its own position, which has the same
            // eight fraction bits as a unit's. Any other carrier is a unit number.
            if (set.carrier == 0) {
                EXPECT_TRUE(
                    Standable(*map, static_cast<int>(set.x >> 8), static_cast<int>(set.y >> 8)));
            } else {
                EXPECT_TRUE(unitNumbers.contains(set.carrier));
            }
            EXPECT_GT(set.MemberCount(), 0u);
        }
        for (const MapMagicRecord& r : map->magic) {
            // Both coordinates at zero stand for a record without a cell.
            const bool onCell = r.cellX || r.cellY;
            // The checks here are implications written as "not A, or B": a record with a cell must
            // lie on a free one, or else its value must name a building, whose own footprint may
            // not be free ground.
            EXPECT_TRUE(!onCell ||
                        Standable(*map, static_cast<int>(r.cellX), static_cast<int>(r.cellY)) ||
                        buildingNumbers.contains(static_cast<int>(r.value)));
            // A building's caster names its building, a spellbook spell its unit.
            EXPECT_TRUE(!(r.selector & 4 && onCell) ||
                        buildingNumbers.contains(static_cast<int>(r.value)));
            // A negative itemSet means that no item set is named; only then must the value of a
            // record with selector bit 8 be a unit's number.
            EXPECT_TRUE(!(r.selector & 8 && r.itemSet < 0) ||
                        unitNumbers.contains(static_cast<int>(r.value)));
            EXPECT_TRUE(onCell || r.selector & 8 || r.itemSet >= 0)
                << "an enchantment no item names";
        }
        // Logic: drop cells free, every reference there, every pattern's records there.
        std::set<DWORD> instantNumbers, checkNumbers;
        int drops = 0;
        // Checks the arguments of one logic record by their kind: 2 is looked up among the groups,
        // 3 among the players, 4 among the units and 9 among the buildings. Other kinds pass
        // unchecked. It is shared by instants and checks.
        auto resolves = [&](const MapLogicRecord& r) {
            for (size_t a = 0; a < MapLogicRecord::ArgumentCount; ++a) {
                const DWORD v = r.values[a];
                switch (r.kinds[a]) {
                case 2:
                    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [v](const auto& g) {
                        return g.second == v;
                    })) << r.name;
                    break;
                case 3:
                    EXPECT_TRUE(v >= 1 && v <= static_cast<DWORD>(players)) << r.name;
                    break;
                case 4:
                    // Maps of the scenario archive may also use unit numbers above 10000, which no
                    // unit placed on the map has to carry.
                    EXPECT_TRUE(unitNumbers.contains(static_cast<int>(v)) ||
                                (v > 10000 && m.archive == "scenario.res"))
                        << r.name;
                    break;
                case 9:
                    EXPECT_TRUE(buildingNumbers.contains(static_cast<int>(v))) << r.name;
                    break;
                default:
                    break;
                }
            }
        };
        for (const MapLogicRecord& r : map->instants) {
            // Instants and checks are numbered apart: the same number may occur once in each list,
            // but not twice in one.
            EXPECT_TRUE(instantNumbers.insert(r.number).second) << r.name;
            resolves(r);
            // For this type the first two values are a drop cell in whole cells, so they are not
            // shifted as unit positions are.
            if (r.type == 65538) {
                ++drops;
                EXPECT_TRUE(
                    Standable(*map, static_cast<int>(r.values[0]), static_cast<int>(r.values[1])))
                    << r.name;
            }
        }
        for (const MapLogicRecord& r : map->checks) {
            EXPECT_TRUE(checkNumbers.insert(r.number).second) << r.name;
            resolves(r);
        }
        // There must be at least one drop cell for each of the map's slots.
        EXPECT_GE(drops, static_cast<int>(map->slots));
        for (const MapPattern& p : map->patterns) {
            // The words of a pattern from FirstCondition up to FirstInstant are check numbers, and
            // those from there up to FirstOperator are instant numbers. A 0 marks an unused place
            // in either range.
            for (size_t w = MapPattern::FirstCondition; w < MapPattern::FirstInstant; ++w)
                EXPECT_TRUE(p.words[w] == 0 || checkNumbers.contains(p.words[w]));
            for (size_t w = MapPattern::FirstInstant; w < MapPattern::FirstOperator; ++w)
                EXPECT_TRUE(p.words[w] == 0 || instantNumbers.contains(p.words[w]));
        }
        // Every map ends: a pattern runs the instant that completes the mission.
        EXPECT_TRUE(
            std::any_of(map->patterns.begin(), map->patterns.end(), [&](const MapPattern& p) {
                // An instant of type 4 is not enough on its own: its number must also stand among
                // the instant words of some pattern. std::find returns the end of that range when
                // it does not.
                return std::any_of(
                    map->instants.begin(), map->instants.end(), [&](const MapLogicRecord& r) {
                        return r.type == 4 &&
                               std::find(p.words.begin() + MapPattern::FirstInstant,
                                         p.words.begin() + MapPattern::FirstOperator,
                                         r.number) != p.words.begin() + MapPattern::FirstOperator;
                    });
            }));
    }
}

// A mission description read by its grammar: sections of kept lines.
using Sections = std::map<std::string, std::vector<std::string>>;

// Splits the text into sections with a small reader of the test's own, so the descriptions are
// checked without the game's loader.
Sections ReadDescription(const std::string& text) {
    Sections sections;
    // Null until the first header, so lines before it are dropped. The pointer stays good while
    // more sections are added, because std::map does not move its elements.
    std::vector<std::string>* current = nullptr;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // ReadText keeps the bytes as they are, so the CR of a CR LF ending is removed here;
        // otherwise it would end up in names and values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line[0] == '[') {
            // Cuts off the first and last characters: "[Players]" gives "Players". The entry is
            // created even if no line follows, and a repeated header goes on filling the same
            // list.
            current = &sections[line.substr(1, line.size() - 2)];
            continue;
        }
        // Comments starting with ';' and lines shorter than two characters are left out.
        if (current && line.size() >= 2 && line[0] != ';')
            current->push_back(line);
    }
    return sections;
}

// The key matches the beginning of a line and the first match decides, so "Name" also finds
// "Names=Berin". The result is empty both when no line matches and when the matching line has no
// "=".
std::string Lookup(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& l : lines)
        if (l.rfind(key, 0) == 0) {
            // Blanks after the "=" are skipped: "Patrol=  North" gives "North".
            const size_t eq = l.find('=');
            return eq == std::string::npos ? "" : l.substr(l.find_first_not_of(' ', eq + 1));
        }
    return "";
}

// The data lines of a section: a name and its fields.
std::vector<std::pair<std::string, std::vector<int>>> Rows(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::vector<int>>> rows;
    for (const std::string& l : lines) {
        // Lines with "=" are keys, which Lookup reads, and are no data rows.
        if (l.find('=') != std::string::npos)
            continue;
        std::vector<int> fields;
        size_t pos = l.find(';');
        const std::string name = l.substr(0, pos);
        // "Orc;3;40" gives the name "Orc" and the fields 3 and 40. A ';' at the very end adds no
        // field, and a line without any ';' is a name with no fields.
        while (pos != std::string::npos && pos + 1 < l.size()) {
            // atoi stops at the next ';', so the field need not be cut out first. An empty field
            // reads as 0.
            fields.push_back(std::atoi(l.c_str() + pos + 1));
            pos = l.find(';', pos + 1);
        }
        rows.emplace_back(name, fields);
    }
    return rows;
}

// Looks up the names, cells and section references of the mission descriptions in the static
// tables, the parsed map and the description itself, so that a misspelt name or a cell off the map
// shows up here.
TEST_F(SampleMaps_, MissionDescriptionsNameWhatTheGameHas) {
    const CStaticData& tables = names->tables;
    // A template may come from the units or the humans table; a row above 0 counts as found.
    auto isTemplate = [&](const std::string& n) {
        return tables.units.FindByName(n) > 0 || tables.humans.FindByName(n) > 0;
    };
    for (const SampleMap& m : maps) {
        SCOPED_TRACE(m.gameName);
        const std::unique_ptr<CMapFile> map = ParseMapFile(m.gameName.c_str());
        // "Scenario\1.tvm" gives "1.tvm". Without a backslash rfind returns npos, and npos + 1
        // wraps to 0, so "glade.tvm" is kept whole.
        std::string base = m.gameName.substr(m.gameName.rfind('\\') + 1);
        base = base.substr(0, base.size() - 4);
        const std::string path = testing_support::GameDir() + "/World/Mission/" + base + ".ini";
        if (!testing_support::Exists(path)) {
            // Every campaign mission has its description.
            EXPECT_TRUE(m.archive.empty()) << path;
            continue;
        }
        const Sections ini = ReadDescription(ReadText(path));
        EXPECT_FALSE(ini.empty());
        // Tests only that the cell lies within the border of 8, not that its ground is free as
        // Standable does.
        auto inside = [&](int x, int y) {
            return x >= 8 && y >= 8 && x < map->width - 8 && y < map->height - 8;
        };
        // Returns a reference, so a name that is not there needs a list that outlives the call:
        // the static empty one. The failure is reported here and callers can go on looping.
        auto section = [&](const std::string& name) -> const std::vector<std::string>& {
            static const std::vector<std::string> none;
            const auto it = ini.find(name);
            EXPECT_NE(it, ini.end()) << "no section [" << name << "]";
            return it == ini.end() ? none : it->second;
        };
        // Checks one group: each row names a template, starts with a number of at least 1 and
        // gives a cell in its second and third fields, where -1 stands for no cell. An ASSERT ends
        // only this group's check.
        auto checkGroup = [&](const std::string& name) {
            const std::vector<std::string>& lines = section(name);
            const auto rows = Rows(lines);
            EXPECT_FALSE(rows.empty()) << name;
            for (const auto& [t, f] : rows) {
                EXPECT_TRUE(isTemplate(t)) << t;
                ASSERT_GE(f.size(), 4u) << t;
                EXPECT_GE(f[0], 1) << t;
                EXPECT_TRUE(f[1] == -1 || inside(f[1], f[2])) << t;
            }
            // The value of Patrol is the name of another section, whose lines are points such as
            // "40;50".
            if (const std::string patrol = Lookup(lines, "Patrol"); !patrol.empty())
                for (const std::string& l : section(patrol)) {
                    const int x = std::atoi(l.c_str()), y = std::atoi(l.c_str() + l.find(';') + 1);
                    // The mission loader takes patrol coordinates from 8 to 135 and reports others
                    // as errors, so a point can lie inside a large map and still be refused.
                    EXPECT_TRUE(inside(x, y) && x <= 135 && y <= 135) << l;
                }
        };
        if (ini.contains("Players")) {
            std::string list = Lookup(ini.at("Players"), "Mission");
            // Walks a list separated by ';'. For "A;B" the names are taken at 0 and 2, then start
            // becomes 4, past the size of 3, and the loop ends. An empty list still runs once,
            // with an empty name, and section then reports it.
            for (size_t start = 0; start <= list.size();) {
                const size_t end = std::min(list.find(';', start), list.size());
                const std::string player = list.substr(start, end - start);
                start = end + 1;
                // A player without "Groups" is a single group, described in its own section. With
                // "Groups=2" the groups are in "<player>.Group1" and "<player>.Group2". For the
                // empty value atoi gives 0, so the loop below does not run.
                const std::string groups = Lookup(section(player), "Groups");
                if (groups.empty())
                    checkGroup(player);
                for (int g = 1; g <= std::atoi(groups.c_str()); ++g)
                    checkGroup(player + ".Group" + std::to_string(g));
            }
        }
        if (ini.contains("Outposts"))
            for (const auto& [t, f] : Rows(ini.at("Outposts"))) {
                EXPECT_TRUE(isTemplate(t)) << t;
                ASSERT_EQ(f.size(), 4u);
                EXPECT_TRUE(inside(f[1], f[2])) << t;
            }
        if (ini.contains("Items"))
            for (const auto& [name, f] : Rows(ini.at("Items"))) {
                EXPECT_GT(tables.magicItems.FindByName(name), 0) << name;
                ASSERT_GE(f.size(), 3u);
                // Items are held to the stricter test: their cell must be free ground, not merely
                // inside the border.
                EXPECT_TRUE(Standable(*map, f[1], f[2])) << name;
            }
        if (ini.contains("Humans"))
            for (const auto& [t, f] : Rows(ini.at("Humans"))) {
                // "Militia#1" names the template before the '#' and, after it, the hero section
                // "Humans.Hero1". Without a '#' the whole name is the template and there is no
                // section to check.
                const size_t hash = t.find('#');
                EXPECT_GT(tables.humans.FindByName(t.substr(0, hash)), 0) << t;
                if (hash == std::string::npos)
                    continue;
                const std::vector<std::string>& bag = section("Humans.Hero" + t.substr(hash + 1));
                EXPECT_FALSE(Lookup(bag, "Name").empty());
                for (const std::string& l : bag) {
                    // "Bag." marks a piece as carried instead of worn and is dropped before the
                    // key is compared: "Bag.Armor=Helmet" is checked as "Armor=Helmet".
                    const std::string key = l.substr(l.rfind("Bag.", 0) == 0 ? 4 : 0);
                    // The "=" is part of the comparison, so a key such as "Names" is refused here
                    // although Lookup would match it for "Name".
                    EXPECT_TRUE(key.starts_with("Name=") || key.starts_with("Armor=") ||
                                key.starts_with("Weapon=") || key.starts_with("Shield=") ||
                                key.starts_with("Item="))
                        << l;
                }
            }
    }
}

// Where the blocks' data lie. The parser reads a block only once it knows the whole block is
// there, so every cut well inside a block's data takes the same road: only some are taken.
std::vector<std::pair<size_t, size_t>> BlockSpans(const std::vector<BYTE>& bytes) {
    // The file opens with 20 bytes, the block count at offset 12. Each block then has a 20-byte
    // head, with the size of its data at offset 8. A first block of 100 bytes gives the span 40 to
    // 140, and the next head starts at 140.
    std::vector<std::pair<size_t, size_t>> spans;
    const DWORD blocks = GetLE32(bytes.data() + 12);
    size_t pos = 20;
    // A block is entered only if its whole head is there, so the size is not read beyond the
    // buffer.
    for (DWORD i = 0; i < blocks && pos + 20 <= bytes.size(); ++i) {
        const DWORD size = GetLE32(bytes.data() + pos + 8);
        spans.emplace_back(pos + 20, pos + 20 + size);
        pos += 20 + size;
    }
    return spans;
}

// The long walks over one sample map each, so that they run side by side.
class EachSampleMap : public SampleMaps_, public ::testing::WithParamInterface<SampleMap> {};

// GoogleTest accepts only letters, digits and underscores in parameter names, so "Scenario\1.tvm"
// becomes "Scenario1tvm". Names must also stay distinct once the other characters are gone.
std::string TestName(const ::testing::TestParamInfo<SampleMap>& info) {
    std::string name;
    for (char c : info.param.gameName)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

// The list is made when the tests are registered, before any SetUp has run.
INSTANTIATE_TEST_SUITE_P(Sample, EachSampleMap, ::testing::ValuesIn(SampleMaps()), TestName);

TEST_P(EachSampleMap, EveryTruncationIsReported) {
    const SampleMap& m = GetParam();
    const std::vector<BYTE> bytes = Bytes(m);
    const auto spans = BlockSpans(bytes);
    CMemFile whole(bytes.data(), bytes.size());
    // The uncut file must read well first; otherwise the failures expected below would prove
    // nothing about the cuts.
    ASSERT_TRUE(ReadMapHeader(whole, "x"));
    size_t tried = 0;
    // cut is the number of bytes kept, from none up to one less than the whole file.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        bool deepInside = false;
        // Cuts within 24 bytes of either end of a block's data are all tried, and between them one
        // in 229. For a span of 40 to 1040 those are 269, 498, 727 and 956.
        for (const auto& [from, to] : spans)
            if (cut > from + 24 && cut + 24 < to && (cut - from) % 229 != 0)
                deepInside = true;
        if (deepInside)
            continue;
        ++tried;
        // Each cut in a buffer of its own size, so that AddressSanitizer sees any read past it.
        CMemFile head(bytes.data(), cut);
        const auto map = ParseMapFile(head);
        // With fewer than four bytes the file cannot be recognised as a map at all; from four on
        // it is known as one that ends too early.
        EXPECT_EQ(map->resultCode, cut < 4 ? MapNotMapFile : MapTruncated) << "cut at " << cut;
        EXPECT_FALSE(map->IsValid());
        // The header scan needs the general block, the first one written.
        EXPECT_EQ(ReadMapHeader(head, "x").has_value(), cut >= 20 + 20 + MapGeneralSize)
            << "cut at " << cut;
    }
    // Guards the skipping rule above: if it left out too many cuts, the test would pass while
    // trying little.
    EXPECT_GT(tried, 250u);
}

// Where the counts of a map file lie: the general block's record counts, the logic block's
// three, the magic block's, and every item set's and magic record's own. The general block's
// count one up is past its block too: the writer sizes record blocks exactly.
struct Count {
    // Offset of the four-byte count from the start of the file.
    size_t at;
    // Set for counts in the general block, which are also tried with a value just one too high.
    bool general;
};

// Walks an intact map and follows its own counts and sizes without checking them against the
// length, so it must not be given cut or altered bytes.
std::vector<Count> CountOffsets(const std::vector<BYTE>& bytes) {
    std::vector<Count> at;
    const DWORD version = GetLE32(bytes.data() + 16);
    const DWORD blocks = GetLE32(bytes.data() + 12);
    size_t pos = 20;
    // The item set block does not hold the number of its sets; that comes from the general block,
    // which therefore has to precede it.
    DWORD itemSets = 0;
    for (DWORD i = 0; i < blocks; ++i) {
        const DWORD size = GetLE32(bytes.data() + pos + 8);
        const DWORD kind = GetLE32(bytes.data() + pos + 12);
        const size_t data = pos + 20;
        switch (kind) {
        case MapBlockGeneral:
            for (size_t o : {28, 32, 36, 44})
                at.push_back({data + o, true});
            itemSets = GetLE32(bytes.data() + data + 44);
            break;
        case MapBlockLogic: {
            size_t p = data;
            // Three lists follow one another, each a count and then its records. The next count is
            // found by stepping over 4 bytes and the records, so the order of the sizes must match
            // the order of the lists.
            for (size_t size : {MapLogicSize, MapLogicSize, MapPatternSize}) {
                at.push_back({p, false});
                p += 4 + GetLE32(bytes.data() + p) * size;
            }
            break;
        }
        case MapBlockItemSets: {
            size_t p = data;
            for (DWORD s = 0; s < itemSets; ++s) {
                at.push_back({p, false});
                // A set begins with its member count, which is part of the head, so no extra 4 is
                // added. The size of the head depends on the version.
                p += MapItemSetHeadSize(version) + GetLE32(bytes.data() + p) * MapItemMemberSize;
            }
            break;
        }
        case MapBlockMagic: {
            at.push_back({data, false});
            size_t p = data + 4;
            for (DWORD r = 0; r < GetLE32(bytes.data() + data); ++r) {
                const size_t head = MapMagicHeadSize(version);
                // The entry count is the last four bytes of a record's head, and the entries
                // follow it directly.
                at.push_back({p + head - 4, false});
                p += head + GetLE32(bytes.data() + p + head - 4) * MapMagicEntrySize;
            }
            break;
        }
        default:
            break;
        }
        pos = data + size;
    }
    return at;
}

TEST_P(EachSampleMap, EveryCountRaisedPastItsBlockIsReported) {
    const SampleMap& m = GetParam();
    const std::vector<BYTE> bytes = Bytes(m);
    const std::vector<Count> counts = CountOffsets(bytes);
    // Four general counts, three of the logic block and that of the magic block make eight even on
    // a map without item sets or magic records.
    EXPECT_GE(counts.size(), 8u);
    for (const auto& [at, general] : counts) {
        const DWORD was = GetLE32(bytes.data() + at);
        // Large values test the size arithmetic: 0x10000000 records of 16 bytes come to exactly 0
        // in 32 bits, 0x7FFFFFFF is the largest signed number, and 0xFFFFFFFF reads as -1 when
        // signed.
        std::vector<DWORD> past = {0x10000000u, 0x7FFFFFFFu, 0xFFFFFFFFu};
        if (general)
            past.push_back(was + 1);
        for (DWORD raised : past) {
            // A fresh copy for each value, so only one count is wrong at a time and the result can
            // be put down to it.
            std::vector<BYTE> b = bytes;
            PutLE32(b.data() + at, raised);
            const auto map = Parse(b);
            // The expected code is MapBadBlock and not MapTruncated, since the file itself still
            // has its full length.
            EXPECT_EQ(map->resultCode, MapBadBlock) << "count at " << at << " = " << raised;
            EXPECT_FALSE(map->IsValid());
        }
    }
}

} // namespace
