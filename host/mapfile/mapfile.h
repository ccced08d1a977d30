// CMapFile: the parsed contents of a map file (.tvm), alive while a mission loads: terrain
// layers, general settings, players, structures, units, mission logic, item sets and magic
// records. ParseMapFile reads one through the file layer, so the map may lie in a mounted
// archive or on disk. The format is in mapformat.h and maprecords.h; nothing in the game
// writes it (tools/mapwriter does, for the sample maps and the tests).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/mapfile/maprecords.h"
#include "host/mapfile/playerentry.h"
#include "platform/wintypes.h"

class CFile;

// The parser's result codes. 1 is also the code while parsing; a parse that succeeds ends
// with MapParseOk. 7 to 9 are files that break the format.
enum MapResult : int {
    MapParseOk = 0,
    MapFileNotFound = 1,
    MapNotMapFile = 2,
    MapWrongBlockNumber = 3,
    MapVersionTooNew = 4,
    MapNoTiles = 5,
    MapNoAltitudes = 6,
    MapTruncated = 7,
    MapBadBlock = 8,
    MapBadBlockOrder = 9,
};

// The text of a result code ("Tiles block not found"); "Unknown error" for others.
const char* MapResultText(int code);

// Bytes of a unit record in a file of the version: 61, 65, 66 or 70.
size_t MapUnitRecordSize(DWORD version);
size_t MapItemSetHeadSize(DWORD version);
size_t MapMagicHeadSize(DWORD version);
inline constexpr size_t MapStructureSize = 20;
inline constexpr size_t MapStructureExtraSize = 28;
inline constexpr size_t MapPlayerSize = 76;
inline constexpr size_t MapLogicSize = 796;
inline constexpr size_t MapPatternSize = 184;

class CMapFile {
public:
    // Empty, for the parser: the defaults of a map without a general block, no layers, no
    // players, result code 1.
    CMapFile();
    // A blank map: every tile holds tileWord, every altitude the given byte; no objects, sun
    // angle 0.7853981, display word 2 360, darkness 21, contrast 63, tiles header word 5,
    // one default player.
    CMapFile(int width, int height, WORD tileWord, BYTE altitude);
    // A copy of the other's layers, light, texts, slots and players (tiles header word 7);
    // no records.
    static std::unique_ptr<CMapFile> CopyOf(const CMapFile& other);
    // The default map: 16 x 16, tile word 17, altitude 63, sun angle 0, display word 2 360,
    // darkness 32, contrast 32, tiles header word 0, one default player with gold 0.
    static std::unique_ptr<CMapFile> DefaultMap();

    CMapFile(const CMapFile&) = delete;
    CMapFile& operator=(const CMapFile&) = delete;
    ~CMapFile();

    // Both layers are there: the map can be played. The result code says why when not.
    bool IsValid() const { return !tiles.empty() && !altitudes.empty(); }
    // The tile word, altitude and object byte of cell (x, y); the caller keeps it inside.
    size_t CellIndex(int x, int y) const { return static_cast<size_t>(x + y * width); }
    // The map's first player (the first entry of the list), or null.
    CPlayer* FirstPlayer() const { return players.empty() ? nullptr : players.front().get(); }
    // The player entry the map parser adds when a map names none: index 1, colour 1, "NoName",
    // 5000 gold, played by a human.
    static std::unique_ptr<CPlayer> MakeDefaultPlayer();

    int width = 16;
    int height = 16;
    DWORD tilesHeaderWord = 0;
    std::vector<WORD> tiles;
    // The map objects block: 0 or the object catalogue index + 1 of each cell's decoration.
    std::vector<BYTE> obstacles;
    std::vector<BYTE> altitudes; // signed heights
    float sunAngle = 0.0f;
    DWORD displayWord2 = 0;
    DWORD darkness = 32;
    DWORD contrast = 32;
    // In file order; an entry's index is its place + 1. The loaders may empty a slot.
    std::vector<std::unique_ptr<CPlayer>> players;
    std::vector<MapLogicRecord> instants;
    std::vector<MapLogicRecord> checks;
    std::vector<MapPattern> patterns;
    int resultCode = MapFileNotFound;
    // The highest group number of any unit record (unsigned).
    DWORD highestGroup = 0;
    std::string title;
    DWORD slots = 1;
    DWORD slots2 = 1;
    std::string description;
    std::vector<MapItemSet> itemSets;
    std::vector<MapMagicRecord> magic;
    // The loaders take records out and leave empty slots.
    std::vector<std::unique_ptr<MapStructure>> structures;
    std::vector<std::unique_ptr<MapUnit>> units;
};

// Parses the named map file (opened through the file layer). Always a map; its result code
// and layers tell the outcome.
std::unique_ptr<CMapFile> ParseMapFile(const char* name);
// The same from an open file, read from its start.
std::unique_ptr<CMapFile> ParseMapFile(CFile& file);

// The links between records that the parser makes once every block is read: a unit's item
// set gets the unit as its carrier (a number that names no set becomes -1), a member's magic
// record gets the member's place as its first word and the set as its item set (a number that
// names no record becomes 0), and the highest group number is taken.
void LinkMapRecords(CMapFile& map);
