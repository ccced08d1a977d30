/*
 * Builds and copies maps in memory, measures the record sizes that depend on the file version, and
 * ties a parsed map's records together. The sizes come from walking the record field lists with a
 * counter, so they follow the lists when a field changes. The default map builds on the blank map,
 * which brings its own default player. Linking is the last step of a successful parse: the links
 * are list positions, so item sets, magic records and units must be in their final places.
 */
#include "host/mapfile/mapfile.h"

#include <bit>

#include "host/mapfile/mapformat.h"

namespace {

// The walk runs over throwaway records: MapFieldCounter adds up field widths and ignores the
// values.
template <class Walk>
size_t SizeOf(Walk walk) {
    MapFieldCounter counter;
    walk(counter);
    return counter.Size();
}

} // namespace

const char* MapResultText(int code) {
    switch (code) {
    case MapParseOk:
        return "No error";
    case MapFileNotFound:
        return "File not found";
    case MapNotMapFile:
        return "Not a map file";
    case MapWrongBlockNumber:
        return "Wrong block number";
    case MapVersionTooNew:
        return "Map version too new (update loader!)";
    case MapNoTiles:
        return "Tiles block not found";
    case MapNoAltitudes:
        return "Altitudes block not found";
    case MapTruncated:
        return "Map file ends before its last block";
    case MapBadBlock:
        return "Block too small for what the map holds";
    case MapBadBlockOrder:
        return "Blocks out of order";
    default:
        return "Unknown error";
    }
}

size_t MapUnitRecordSize(DWORD version) {
    return SizeOf([version](MapFieldCounter& c) {
        MapUnit u;
        TransferUnit(c, u, version);
    });
}

size_t MapItemSetHeadSize(DWORD version) {
    return SizeOf([version](MapFieldCounter& c) {
        MapItemSet s;
        DWORD n = 0;
        TransferItemSetHead(c, s, n, version);
    });
}

size_t MapMagicHeadSize(DWORD version) {
    return SizeOf([version](MapFieldCounter& c) {
        MapMagicRecord m;
        DWORD n = 0;
        TransferMagicHead(c, m, n, version);
    });
}

MapLogicRecord::MapLogicRecord(std::string name_, int type_,
                               const std::array<DWORD, ArgumentCount>& values_,
                               const std::array<std::string, ArgumentCount>& argumentNames_,
                               DWORD extra_)
    : name(std::move(name_)), type(type_), extra(extra_), values(values_),
      argumentNames(argumentNames_) {}

// The three vectors run in parallel, one entry per member, so they must grow together. Magic 0
// means no magic record, and LinkMapRecords passes over it.
void MapItemSet::AppendMember(DWORD code) {
    codes.push_back(code);
    worn.push_back(0);
    magic.push_back(0);
}

CMapFile::CMapFile() = default;

// The sides must not be negative, since their int product becomes the size of all three layers.
// The result code keeps its initial MapFileNotFound, so IsValid is what tells that the layers are
// there.
CMapFile::CMapFile(int width_, int height_, WORD tileWord, BYTE altitude)
    : width(width_), height(height_), tilesHeaderWord(5),
      tiles(static_cast<size_t>(width_ * height_), tileWord),
      obstacles(static_cast<size_t>(width_ * height_), 0),
      altitudes(static_cast<size_t>(width_ * height_), altitude),
      sunAngle(std::bit_cast<float>(DWORD{0x3F490FDA})), displayWord2(360), darkness(21),
      contrast(63) {
    players.push_back(MakeDefaultPlayer());
}

CMapFile::~CMapFile() = default;

std::unique_ptr<CMapFile> CMapFile::CopyOf(const CMapFile& other) {
    auto map = std::make_unique<CMapFile>();
    map->width = other.width;
    map->height = other.height;
    map->tilesHeaderWord = 7;
    map->tiles = other.tiles;
    map->obstacles = other.obstacles;
    map->altitudes = other.altitudes;
    map->sunAngle = other.sunAngle;
    map->displayWord2 = other.displayWord2;
    map->darkness = other.darkness;
    map->contrast = other.contrast;
    map->title = other.title;
    map->description = other.description;
    map->slots = other.slots;
    map->slots2 = other.slots2;
    // An empty slot is copied as an empty slot: an entry's index is its place + 1, so dropping it
    // would shift the players behind it.
    for (const auto& p : other.players)
        map->players.push_back(p ? std::make_unique<CPlayer>(*p) : nullptr);
    return map;
}

std::unique_ptr<CMapFile> CMapFile::DefaultMap() {
    auto map = std::make_unique<CMapFile>(16, 16, WORD{17}, BYTE{63});
    map->sunAngle = 0.0f;
    map->darkness = 32;
    map->contrast = 32;
    map->tilesHeaderWord = 0;
    // The constructor has already added the default player, so front() is there.
    map->players.front()->gold = 0;
    return map;
}

std::unique_ptr<CPlayer> CMapFile::MakeDefaultPlayer() {
    auto player = std::make_unique<CPlayer>(1, 1);
    player->gold = 5000;
    return player;
}

void LinkMapRecords(CMapFile& map) {
    for (size_t s = 0; s < map.itemSets.size(); ++s) {
        MapItemSet& set = map.itemSets[s];
        for (size_t k = 0; k < set.magic.size(); ++k) {
            // Record numbers count from 1: with 5 records, member 2 holding n = 5 writes firstWord
            // = 2 into magic[4], while n = 6 is reset to 0. When two members name one record, the
            // later one keeps the link.
            const DWORD n = set.magic[k];
            if (n == 0)
                continue;
            if (n > map.magic.size()) {
                set.magic[k] = 0;
                continue;
            }
            map.magic[n - 1].firstWord = static_cast<DWORD>(k);
            map.magic[n - 1].itemSet = static_cast<int>(s);
        }
    }
    for (const auto& unit : map.units) {
        if (!unit)
            continue;
        if (unit->group > map.highestGroup)
            map.highestGroup = unit->group;
        // A unit's set number counts from 0, so -1 stands for none. The sign is tested before the
        // cast, which would turn a negative number into a huge index. When units share a set, the
        // last one in the list becomes its carrier.
        if (unit->itemSet >= 0 && static_cast<size_t>(unit->itemSet) < map.itemSets.size())
            map.itemSets[static_cast<size_t>(unit->itemSet)].carrier = unit->number;
        else
            unit->itemSet = -1;
    }
}
