// ParseMapFile: reads a map file block by block. Every block is read from its own bytes, so
// that no record reaches past its block: a block too small for what the map says it holds is a
// bad block, a larger one keeps its tail unread; no count allocates more than its block holds.
#include <cstring>
#include <limits>

#include "foundation/files/filesystem.h"
#include "host/mapfile/mapfile.h"
#include "host/mapfile/mapformat.h"
#include "platform/file.h"

namespace {

// The kind must be below the bit width of unsigned. Run skips kinds from MapBlockKindCount (10) up
// before it asks for a bit.
constexpr unsigned Bit(DWORD kind) {
    return 1u << kind;
}

// The blocks that must come after a block of each kind: a block arriving when one of them was
// read already breaks the order. The general block gives the sizes and counts the layers and
// records are read by, the altitudes come before the objects, the magic records before the
// item sets whose members name them, the item sets before the units that name them.
constexpr unsigned MustPrecede(DWORD kind) {
    switch (kind) {
    // Logic and magic blocks are left out because they carry their own counts and need nothing
    // from the general block. No kind lists itself, so a repeated block passes: a second units
    // block, for example, appends unitCount more units.
    case MapBlockGeneral:
        return Bit(MapBlockTiles) | Bit(MapBlockAltitudes) | Bit(MapBlockObjects) |
               Bit(MapBlockStructures) | Bit(MapBlockPlayers) | Bit(MapBlockUnits) |
               Bit(MapBlockItemSets);
    case MapBlockAltitudes:
        return Bit(MapBlockObjects);
    case MapBlockMagic:
        return Bit(MapBlockItemSets);
    case MapBlockItemSets:
        return Bit(MapBlockUnits);
    default:
        return 0;
    }
}

// Holds the state one parse carries from block to block: the version picks the record layouts, the
// general block's counts tell the later readers how many records to expect, and the set of kinds
// seen enforces the order. One parser serves one file and one map, neither of which it owns.
class MapParser {
public:
    MapParser(CFile& file, CMapFile& map) : m_file(file), m_map(map) {}

    // The result code.
    int Run();

private:
    int ReadBlock(const MapBlockHeader& header, std::span<const BYTE> data);
    int ReadGeneral(MapFieldReader& r);
    int ReadLayer(MapFieldReader& r, std::vector<BYTE>& layer);
    int ReadTiles(MapFieldReader& r);
    int ReadStructures(MapFieldReader& r);
    int ReadPlayers(MapFieldReader& r);
    int ReadUnits(MapFieldReader& r);
    int ReadLogic(MapFieldReader& r);
    int ReadItemSets(MapFieldReader& r);
    int ReadMagic(MapFieldReader& r);
    // Without a general block the map keeps its default 16 x 16, so a layer has 256 cells.
    // ReadGeneral caps the sides at 256, so the count is at most 65536 and fits a DWORD.
    size_t CellCount() const { return size_t(m_map.width) * size_t(m_map.height); }

    CFile& m_file;
    CMapFile& m_map;
    DWORD m_version = 0;
    MapGeneral m_general;
    // One bit for each block kind read so far, set after the block was read without error.
    unsigned m_seen = 0;
};

// Reads exactly n bytes or reports a short file.
bool ReadExactly(CFile& file, void* buffer, size_t n) {
    return file.Read(buffer, static_cast<UINT>(n)) == n;
}

// Whether count records of the given size can lie in what is left of the block; a count the
// block can't hold fails the reader before anything is allocated for it.
bool Holds(MapFieldReader& r, DWORD count, size_t size) {
    // The product is taken in 64 bits, so a huge count can't wrap to a small size. A failed reader
    // has 0 bytes left and a count of 0 would still pass, which is why callers that read the count
    // from the block test Ok first.
    if (static_cast<ULONGLONG>(count) * size <= r.Left())
        return true;
    // Asking for one byte more than is left always fails the reader.
    r.Need(r.Left() + 1);
    return false;
}

int MapParser::Run() {
    BYTE head[MapHeaderSize] = {};
    const UINT got = m_file.Read(head, MapHeaderSize);
    // A file too short for the magic is no map at all, while one that has the magic but not the
    // whole header counts as cut off: 10 bytes starting with the magic give MapTruncated.
    if (got < sizeof MapMagic || std::memcmp(head, MapMagic, sizeof MapMagic) != 0)
        return MapNotMapFile;
    if (got < MapHeaderSize)
        return MapTruncated;
    const DWORD blocks = GetLE32(head + MapFileBlockCountOffset);
    m_version = GetLE32(head + MapFileVersionOffset);
    if (blocks < MapMinBlocks)
        return MapWrongBlockNumber;
    if (m_version > MapNewestVersion)
        return MapVersionTooNew;

    const ULONGLONG length = m_file.GetLength();
    std::vector<BYTE> data;
    for (DWORD i = 0; i < blocks; ++i) {
        BYTE bytes[MapHeaderSize];
        if (!ReadExactly(m_file, bytes, MapHeaderSize))
            return MapTruncated;
        const MapBlockHeader header = DecodeBlockHeader(bytes);
        // Checked before the buffer grows, so a block can't ask for more memory than the file has
        // bytes left. The position is within the length after a full header, so the subtraction
        // can't wrap.
        if (header.dataSize > length - m_file.GetPosition())
            return MapTruncated;
        // An unknown kind is skipped, yet it uses up one of the blocks the file header announced.
        if (header.kind >= MapBlockKindCount) {
            const ULONGLONG next = m_file.GetPosition() + ULONGLONG(header.dataSize);
            if (next > ULONGLONG(std::numeric_limits<LONG>::max()))
                return MapTruncated;
            m_file.Seek(static_cast<LONG>(next), CFile::begin);
            continue;
        }
        // For example, after a units block m_seen holds bit 6 (64); an item sets block then finds
        // 64 in its mask and the parse ends.
        if (MustPrecede(header.kind) & m_seen)
            return MapBadBlockOrder;
        // The mask above catches altitudes that come after the objects; this catches objects with
        // no altitudes before them.
        if (header.kind == MapBlockObjects && !(m_seen & Bit(MapBlockAltitudes)))
            return MapBadBlockOrder;
        data.resize(header.dataSize);
        if (!ReadExactly(m_file, data.data(), data.size()))
            return MapTruncated;
        if (header.kind == MapBlockTiles)
            m_map.tilesHeaderWord = header.word0;
        // MapFileNotFound means "carry on" here; any other code ends the parse at once, leaving
        // what earlier blocks put into the map.
        if (const int code = ReadBlock(header, data); code != MapFileNotFound)
            return code;
        m_seen |= Bit(header.kind);
    }

    if (m_map.tiles.empty())
        return MapNoTiles;
    if (m_map.altitudes.empty())
        return MapNoAltitudes;
    // The objects block is optional. Its layer is filled with 0, no decoration, to the size of the
    // altitudes, so that CellIndex works on it too.
    if (m_map.obstacles.empty())
        m_map.obstacles.assign(m_map.altitudes.size(), 0);
    // Reached when there was no players block or it held no players.
    if (!m_map.FirstPlayer()) {
        m_map.players.clear();
        m_map.players.push_back(CMapFile::MakeDefaultPlayer());
    }
    // Has to wait for the last block, since a repeated block can still add records that a link
    // names.
    LinkMapRecords(m_map);
    return MapParseOk;
}

// MapFileNotFound (the code while parsing) when the block was read.
int MapParser::ReadBlock(const MapBlockHeader& header, std::span<const BYTE> data) {
    MapFieldReader r(data);
    switch (header.kind) {
    case MapBlockGeneral:
        return ReadGeneral(r);
    case MapBlockTiles:
        return ReadTiles(r);
    case MapBlockAltitudes:
        return ReadLayer(r, m_map.altitudes);
    case MapBlockObjects:
        return ReadLayer(r, m_map.obstacles);
    case MapBlockStructures:
        return ReadStructures(r);
    case MapBlockPlayers:
        return ReadPlayers(r);
    case MapBlockUnits:
        return ReadUnits(r);
    case MapBlockLogic:
        return ReadLogic(r);
    case MapBlockItemSets:
        return ReadItemSets(r);
    // Just the magic kind is left, because Run has skipped the kinds past the known ones.
    default:
        return ReadMagic(r);
    }
}

int MapParser::ReadGeneral(MapFieldReader& r) {
    MapGeneral g;
    TransferGeneral(r, g);
    // The sides are unsigned, so a negative number in the file shows up as a huge one and is
    // refused as well. Nothing reaches the map or m_general until the whole block has passed.
    if (!r.Ok() || g.width < 1 || g.width > MapMaxSide || g.height < 1 || g.height > MapMaxSide)
        return MapBadBlock;
    m_general = g;
    m_map.width = static_cast<int>(g.width);
    m_map.height = static_cast<int>(g.height);
    m_map.sunAngle = g.sunAngle;
    m_map.displayWord2 = g.displayWord2;
    m_map.darkness = g.darkness;
    m_map.contrast = g.contrast;
    m_map.title = g.title;
    m_map.slots = g.slots;
    m_map.slots2 = g.slots2;
    m_map.description = g.description;
    return MapFileNotFound;
}

int MapParser::ReadTiles(MapFieldReader& r) {
    const size_t cells = CellCount();
    // Two bytes a cell: a 16 x 16 map needs 512.
    if (!Holds(r, static_cast<DWORD>(cells), 2))
        return MapBadBlock;
    std::vector<WORD> tiles(cells);
    for (WORD& w : tiles)
        r.U16(w);
    m_map.tiles = std::move(tiles);
    return MapFileNotFound;
}

int MapParser::ReadLayer(MapFieldReader& r, std::vector<BYTE>& layer) {
    const std::span<const BYTE> bytes = r.Bytes(CellCount());
    // On a short block Bytes returns an empty span and fails the reader, so Ok must be tested
    // before the layer is replaced.
    if (!r.Ok())
        return MapBadBlock;
    layer.assign(bytes.begin(), bytes.end());
    return MapFileNotFound;
}

int MapParser::ReadStructures(MapFieldReader& r) {
    if (!Holds(r, m_general.structureCount, MapStructureSize))
        return MapBadBlock;
    // The records wait in a local list until the reader is known to be Ok, because Holds has
    // vouched for no more than MapStructureSize bytes each. The map gets all of the block's
    // structures or none.
    std::vector<std::unique_ptr<MapStructure>> records;
    records.reserve(m_general.structureCount);
    for (DWORD i = 0; i < m_general.structureCount; ++i) {
        auto s = std::make_unique<MapStructure>();
        TransferStructure(r, *s);
        records.push_back(std::move(s));
    }
    if (!r.Ok())
        return MapBadBlock;
    for (auto& s : records)
        m_map.structures.push_back(std::move(s));
    return MapFileNotFound;
}

int MapParser::ReadPlayers(MapFieldReader& r) {
    if (!Holds(r, m_general.playerCount, MapPlayerSize))
        return MapBadBlock;
    for (DWORD i = 0; i < m_general.playerCount; ++i) {
        MapPlayerRecord record;
        TransferPlayer(r, record);
        auto player = std::make_unique<CPlayer>();
        // The index follows from the place in the whole list, not in this block: with two players
        // already there, the next gets 3.
        player->index = static_cast<int>(m_map.players.size()) + 1;
        player->colour = static_cast<int>(record.colour);
        // The word as it stands: 2, a side friendly to the humans, is not 1.
        player->flags = static_cast<int>(record.computer);
        player->gold = static_cast<int>(record.gold);
        player->SetName(record.name);
        std::copy(record.relations.begin(), record.relations.end(), player->relations.begin());
        m_map.players.push_back(std::move(player));
    }
    return MapFileNotFound;
}

int MapParser::ReadUnits(MapFieldReader& r) {
    // The size is measured with the same TransferUnit that reads the records below, so both follow
    // the file's version.
    if (!Holds(r, m_general.unitCount, MapUnitRecordSize(m_version)))
        return MapBadBlock;
    m_map.units.reserve(m_map.units.size() + m_general.unitCount);
    for (DWORD i = 0; i < m_general.unitCount; ++i) {
        auto u = std::make_unique<MapUnit>();
        TransferUnit(r, *u, m_version);
        m_map.units.push_back(std::move(u));
    }
    return MapFileNotFound;
}

// The block holds three lists one after another, each behind its own count: instants, checks,
// patterns. A list may be empty, but its count must be there, so the smallest logic block is 12
// bytes of zero counts. Each count is held against what the lists before it left over.
int MapParser::ReadLogic(MapFieldReader& r) {
    std::vector<MapLogicRecord>* lists[2] = {&m_map.instants, &m_map.checks};
    for (std::vector<MapLogicRecord>* list : lists) {
        DWORD count = 0;
        r.U32(count);
        if (!r.Ok() || !Holds(r, count, MapLogicSize))
            return MapBadBlock;
        list->reserve(list->size() + count);
        for (DWORD i = 0; i < count; ++i) {
            MapLogicRecord record;
            TransferLogic(r, record);
            list->push_back(std::move(record));
        }
    }
    DWORD count = 0;
    r.U32(count);
    if (!r.Ok() || !Holds(r, count, MapPatternSize))
        return MapBadBlock;
    m_map.patterns.reserve(m_map.patterns.size() + count);
    for (DWORD i = 0; i < count; ++i) {
        MapPattern pattern;
        TransferPattern(r, pattern);
        m_map.patterns.push_back(pattern);
    }
    return MapFileNotFound;
}

int MapParser::ReadItemSets(MapFieldReader& r) {
    // A first bound that counts the heads alone; the members vary from set to set and are checked
    // after each head.
    if (!Holds(r, m_general.itemSetCount, MapItemSetHeadSize(m_version)))
        return MapBadBlock;
    for (DWORD i = 0; i < m_general.itemSetCount; ++i) {
        MapItemSet set;
        DWORD members = 0;
        TransferItemSetHead(r, set, members, m_version);
        if (!r.Ok() || !Holds(r, members, MapItemMemberSize))
            return MapBadBlock;
        // All three vectors get the same length, since a member is one place across them and
        // LinkMapRecords relies on that.
        set.codes.resize(members);
        set.worn.resize(members);
        set.magic.resize(members);
        for (DWORD k = 0; k < members; ++k)
            TransferMember(r, set.codes[k], set.worn[k], set.magic[k]);
        m_map.itemSets.push_back(std::move(set));
    }
    return MapFileNotFound;
}

// Records are appended in file order, and that order is their identity: an item set member names a
// record by its place + 1. As with item sets, the heads are checked together and the entries
// record by record.
int MapParser::ReadMagic(MapFieldReader& r) {
    DWORD count = 0;
    r.U32(count);
    if (!r.Ok() || !Holds(r, count, MapMagicHeadSize(m_version)))
        return MapBadBlock;
    for (DWORD i = 0; i < count; ++i) {
        MapMagicRecord record;
        DWORD entries = 0;
        TransferMagicHead(r, record, entries, m_version);
        if (!r.Ok() || !Holds(r, entries, MapMagicEntrySize))
            return MapBadBlock;
        record.entries.resize(entries);
        for (MapMagicEntry& e : record.entries)
            TransferMagicEntry(r, e);
        m_map.magic.push_back(std::move(record));
    }
    return MapFileNotFound;
}

} // namespace

std::unique_ptr<CMapFile> ParseMapFile(CFile& file) {
    auto map = std::make_unique<CMapFile>();
    int code;
    try {
        file.Seek(0, CFile::begin);
        code = MapParser(file, *map).Run();
    } catch (const CFileException&) {
        // A file exception during the seek or the parse is reported like a file that ends early.
        code = MapTruncated;
    }
    map->resultCode = code;
    // Holds for MapTruncated, MapBadBlock and MapBadBlockOrder, the codes from 7 up. With the
    // layers gone IsValid is false, though records read before the failure stay in the map, so
    // callers should test IsValid or the result code before using them.
    if (code >= MapTruncated) {
        // A file that breaks the format gives no map to play.
        map->tiles.clear();
        map->altitudes.clear();
        map->obstacles.clear();
    }
    return map;
}

std::unique_ptr<CMapFile> ParseMapFile(const char* name) {
    CResFile file;
    // A file that can't be opened still gives a map: an empty one, whose initial result code is
    // MapFileNotFound.
    if (!file.Open(name, CFile::modeRead | CFile::shareDenyWrite))
        return std::make_unique<CMapFile>();
    return ParseMapFile(file);
}
