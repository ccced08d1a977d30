// CMissionLoader: the world host's mission loader. It keeps the mission description's sections
// (LoadDescription) and fills the world from a map file (LoadMap): the host's flags, the
// players, the world map, the buildings and shops, the AI controller with the map's relations,
// the units and humans with their groups, and on multiplayer maps the computer groups' outposts.
//
// A mission loads whole or not at all: the map is parsed and its grid checked before anything
// is made, and nothing made afterwards can fail the load (a record that can't be used is left
// out with a warning). Warnings of the map's records go through MissionWarning: "WARNING! : "
// and the text on the server console in a multiplayer game, to every player as a text
// otherwise.
//
// After the map the host has the description's objects placed: outposts, the computer players
// with their groups and standing orders, the items listed for the map and, in multiplayer
// games, random item sacks (placement.cpp).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/hostmissionloader.h"
#include "host/mission/missionsections.h"
#include "platform/wintypes.h"

class CHostAi;
class Building;
class Item;
class CGameServer;
class CLocation;
class CMapFile;
struct CMapData;
class Player;
class Unit;
class UnitGroup;
class World;
struct MapItemSet;
struct MapLogicRecord;
struct MapMagicRecord;
struct MapNumbers;
struct MapStructure;
struct ScriptRefs;
class Building;
struct MapUnit;

class CMissionLoader final : public CHostMissionLoader {
public:
    // For the host; NPCs of the map come from the host's catalogue.
    explicit CMissionLoader(CGameServer& host);
    ~CMissionLoader() override;

    // --- The description (description.cpp)

    // Forgets the sections held, then reads the file's: "Mission description loaded from " and
    // the path on the console, and the campaign-shop flag set to the opposite of the
    // multiplayer flag. A file that can't be read, or that opens no section, leaves none and
    // says nothing.
    void LoadDescription(const std::string& path) override;
    const MissionSections& Sections() const { return m_sections; }
    const MissionSection* FindSection(std::string_view name) const;
    // MissionSection::Lookup in the named section; "" without the section.
    std::string LookupSectionValue(std::string_view section, std::string_view key) const;
    // Appends the section's data lines as rows; 1 when the section is missing, else 0.
    int ReadMissionTable(std::string_view section, std::vector<MissionTableLine>& rows) const;
    // Names and equips the hero from section "Humans.Hero<n>": "Name" names it; "Armor",
    // "Weapon", "Shield" and "Item" (each may follow "Bag.") make the item of the value's
    // name, worn (what it displaces goes into the bag) or, after "Bag.", carried. Unknown keys
    // and unknown items are said on the console and left out.
    void LoadHeroBag(Unit& hero, int n) override;
    // The rows of the description's "Humans" table: name, count, x, y and radius from each
    // data line's name and four fields, the count held to 0..kMaxRowCount as every row's is;
    // false without the section.
    bool ReadArrivingHumans(std::vector<ArrivingHumansRow>& rows) const override;
    // The group's waypoints from a patrol section of "x;y" lines (each 8 to 135, else "Error in
    // patrol point [<name>] line <i>"); with any, every unit of the group patrols them.
    void LoadPatrolPaths(UnitGroup& group, std::string_view section);

    // --- The map (missionloader.cpp, mapobjects.cpp)

    void SetMissionNumber(int number) override { m_missionNumber = number; }
    int MissionNumber() const { return m_missionNumber; }
    // 0 loaded; 1 when the map can't be read or its grid can't be built ("Map error :" + the
    // reason + ", in " + the name on the console; the world and the host are left as they
    // were).
    int LoadMap(const std::string& mapName) override;
    // A saved game's map and, once the world is read, its rules (savedmission.cpp).
    int ReloadMap(const std::string& mapName) override;
    void RebuildScripts() override;
    // --- The placement from the description (placement.cpp). Cells outside the map's
    // playable rectangle are warned about and used for nothing; counts of a row are held to
    // kMaxRowCount, group sections of a player to kMaxGroupSections.

    // An outpost per row of "Outposts" (template;count;x;y;word), owned by the player
    // "Outposts" (made when missing), producing count units of the template (a Units row,
    // else a Humans row; neither: "Invalid outpost production!" and no production).
    void PlaceMissionOutposts() override;
    // The computer players named by key "Mission" of "Players" (";" between them; none:
    // "Monsters"), each that has a section: found by name or made, then its groups.
    void PlaceMissionPlayers() override;
    // The names of those players, in order, each with a section.
    std::vector<std::string> MissionPlayerNames() const;
    // The player's groups from its section: control word 1, or 2 with "HumanFriend=Yes" (and
    // the relation table told); without "Groups" one group of index 0 from the section's own
    // rows, else the groups of "<name>.Group1" up to "<name>.Group<Groups>", indices 1 up.
    void PlaceMissionGroups(Player& player, const MissionSection& section);
    // One group of the index from the section's rows (template;count;x;y;spread; an x of -1
    // places near the anchor, the first row's cell and spread whose x is not 0), with its
    // standing order: the "Patrol" path, "StandGround=Yes" stop, else hold. The group stays
    // with the player even without units.
    void PlaceGroupUnits(Player& player, const std::string& sectionName, int index);
    // A group's unit with a spellbook can cast lightning (spell 13); then its loot.
    void PrepareGroupUnit(Unit& unit);
    // A sack per row of "Items" (name;count;x;y): count items of the name (an empty count is
    // 1), no gold.
    void PlaceMissionItemsAlt() override;
    // count sacks (0: the larger of 10 and the map's area scale / 2) of 0 to 3 random items
    // priced up to 500, or 100 to 500 gold without items, at random cells 10 cells or more
    // inside the map's edges. A map of 20 cells or fewer a side gets none.
    void PlaceMissionItems(int count) override;

    static constexpr int kMaxRowCount = 100;
    static constexpr int kMaxGroupSections = 64;
    // Forgets the mission number and the drop cells; the sections stay.
    void EndMission() override;

    // Packed cells (y x 256 + x) where arriving heroes are placed (filled by the map's logic).
    const std::vector<WORD>& DropLocations() const override { return m_dropLocations; }

    // "WARNING! : " + text on the console in a multiplayer game, to every player otherwise.
    void MissionWarning(const std::string& text);

    // Texts of the map's warnings.
    static std::string UnitOwnerWarning(int owner, int unit);
    static std::string InvalidUnitWarning(int unit);
    static std::string UnitPlaceWarning(int unit, int x, int y);
    static std::string BuildingPlaceWarning(int building, int x, int y);
    static std::string InvalidBuildingWarning(int building, int kind);
    static constexpr const char* kBuildingOwnerWarning =
        "Warning - Building without owner have been loaded";
    static std::string SpellbookUnitWarning(int unit);
    static std::string CasterBuildingWarning(int building);
    static std::string MagicCellWarning(int record, int x, int y);
    static std::string MagicSpellWarning(int record, int spell);
    static std::string MagicModifierWarning(int record, int modifier);
    static std::string ItemSetPlaceWarning(int set, int x, int y);
    // A description row whose cell is off the map: its section, name and cell.
    static std::string RowPlaceWarning(const std::string& section, const std::string& name, int x,
                                       int y);
    static constexpr const char* kInvalidOutpostProduction = "Invalid outpost production!";
    // " on the tile(x, y)." of the warnings that name a cell.
    static std::string TileText(int x, int y);

private:
    // The players made or reused for the map's players, by map player number - 1 (null for
    // an empty slot).
    using MapPlayers = std::vector<Player*>;

    World& GetWorld();
    // The host's AI controller; null when the mission has none.
    CHostAi* Controller();

    MapPlayers CreatePlayers(const CMapFile& map);
    void SetRelations(const CMapFile& map);
    void MarkNeutralSides();
    void LoadBuildings(CMapFile& map, const MapPlayers& players);
    void LoadUnits(CMapFile& map, const MapPlayers& players);
    // The map's logic made into the AI's scripts (logicloader.cpp). With the flag, in a
    // single-player game, player 1's groups are first registered with the AI and every other
    // group holds. Records whose references don't resolve are left out with a warning.
    // Players and groups are named by the map's numbers: only those of the players made for
    // the map's players (a client's player is none of them, except the single player's human
    // as map player 1) are found.
    void LoadScripts(CMapFile& map, bool registerGroups, const MapPlayers& players);
    // The players of a saved game's world that stand for the map's players: the one of each
    // entry's number and name, and in a single-player game the human of number 1 for map
    // player 1 when none is named so (the human who joined keeps his name).
    MapPlayers SavedMapPlayers(const CMapFile& map);
    struct LogicLookups;
    bool FillLogic(const MapLogicRecord& r, const LogicLookups& at, ScriptRefs& refs,
                   std::array<int, 10>& params, bool instantOrder, bool noMarks);
    Unit* ResolveUnit(const LogicLookups& at, int value);
    // A unit value above 10000 in a single-player game: the first named unit, among the
    // player's own and then the living ones, that is member value - 10001 of the hero's party
    // (the catalogue's test beside the hero's looks as the map is loaded), or for values 11001
    // to 11008 that was made from a premade character's row. Null when none is.
    Unit* ResolveHero(int value);
    Player* ResolvePlayer(const LogicLookups& at, int value);
    UnitGroup* ResolveGroup(const LogicLookups& at, int value);
    Building* ResolveBuilding(const LogicLookups& at, int value);
    // An outpost at the record's cell producing what the group of its number held; the group
    // and its units leave the world.
    void MakeOutpostFromGroup(const MapLogicRecord& r, LogicLookups& at);
    // The map's magic records (cell specials, spellbook spells, building casters) and item sets
    // (carried, worn and on the ground, their members enchanted by the records that name no
    // cell) (magicitems.cpp).
    void LoadMagicAndItems(CMapFile& map);
    void ApplyMagicRecord(const MapMagicRecord& record, int number, const MapNumbers& numbers);
    void LoadItemSet(const CMapFile& map, const MapItemSet& set, int number,
                     const MapNumbers& numbers);
    // Adds the record's effects to a member's item; an effect of a modifier or spell the
    // tables lack is left out with a warning naming the record.
    void Enchant(Item& item, const MapMagicRecord& record, int number);
    // Whether the cell lies in the playable rectangle of the world's map.
    bool IsPlayable(int x, int y);
    void MakeGroupOutposts();
    void MakeGroupOutpost(UnitGroup& group);

    // The unit of a map record, made and with the record's values; null (after its warning)
    // when the record makes none.
    std::unique_ptr<Unit> MakeUnit(const MapUnit& record, int x, int y);
    std::unique_ptr<Unit> MakeNpc(const MapUnit& record, const CLocation& at);
    void ApplyOverrides(Unit& unit, const MapUnit& record);
    void ScaleByDifficulty(Unit& unit);

    // The map file of the mission, parsed and checked: null after "Map error :..." on the
    // console. data then shows the layers of the map returned.
    std::unique_ptr<CMapFile> ReadMap(const std::string& mapName, CMapData& data);

    CGameServer& m_host;
    MissionSections m_sections;
    // A saved game's map between ReloadMap and RebuildScripts.
    std::unique_ptr<CMapFile> m_savedMap;
    // Set while RebuildScripts makes the rules: the map's logic changes nothing of the world,
    // keeps every record in its place (objects gone since the mission started read null) and
    // warns of nothing.
    bool m_rulesOnly = false;
    int m_missionNumber = 0;
    std::vector<WORD> m_dropLocations;
};
