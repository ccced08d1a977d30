/*
 * Turns a CMapFile into the bytes of a map file. WriteMapBytes is the top: the Encode functions
 * each make the contents of one block, MapFileBuilder sets a block header before each and strings
 * them together, and Bytes puts the file header in front. Record layouts come from the Transfer
 * functions, which are run over a MapFieldWriter that fills a local byte vector. Null slots of the
 * map are dropped on the way, and GeneralOf counts by the same test, so the counts in the general
 * block agree with the records written. The builder and the versioned encoders must be given one
 * version.
 */
#include "tools/mapwriter/mapwriter.h"

#include <algorithm>

#include "platform/endian.h"

// The size is taken from the data, so header and contents always agree; AddRaw is the way to make
// them differ.
MapFileBuilder& MapFileBuilder::Add(DWORD kind, const std::vector<BYTE>& data, DWORD word0) {
    MapBlockHeader header;
    header.word0 = word0;
    header.dataSize = static_cast<DWORD>(data.size());
    header.kind = kind;
    return AddRaw(header, data);
}

// The block count goes up by one whatever the header says, even when its data size doesn't match
// the data.
MapFileBuilder& MapFileBuilder::AddRaw(const MapBlockHeader& header,
                                       const std::vector<BYTE>& data) {
    AppendBlockHeader(m_body, header);
    m_body.insert(m_body.end(), data.begin(), data.end());
    ++m_blocks;
    return *this;
}

std::vector<BYTE> MapFileBuilder::Bytes() const {
    // Header bytes that nothing below sets stay zero. The builder isn't changed, so more blocks
    // can be added after a call.
    std::vector<BYTE> out(MapHeaderSize, 0);
    std::copy(std::begin(MapMagic), std::end(MapMagic), out.begin());
    PutLE32(out.data() + 4, MapHeaderSize);
    // A count given through SetBlockCount wins over the real one, even when it is 0; that is why a
    // separate flag records it.
    PutLE32(out.data() + MapFileBlockCountOffset, m_countSet ? m_count : m_blocks);
    PutLE32(out.data() + MapFileVersionOffset, m_version);
    out.insert(out.end(), m_body.begin(), m_body.end());
    return out;
}

std::vector<BYTE> EncodeGeneral(const MapGeneral& general) {
    std::vector<BYTE> out;
    MapFieldWriter w(out);
    // The field list gets a copy it may modify, which leaves the caller's record as it was.
    MapGeneral g = general;
    TransferGeneral(w, g);
    return out;
}

std::vector<BYTE> EncodeTiles(const std::vector<WORD>& tiles) {
    // Two bytes a tile, low byte first: tile 3 with value 0x1234 fills bytes 6 and 7 with 34 12.
    std::vector<BYTE> out(tiles.size() * 2);
    for (size_t i = 0; i < tiles.size(); ++i)
        PutLE16(out.data() + 2 * i, tiles[i]);
    return out;
}

namespace {

// The records one after the other, each through its field list.
template <class Record, class Transfer>
std::vector<BYTE> EncodeEach(const std::vector<Record>& records, Transfer transfer) {
    std::vector<BYTE> out;
    MapFieldWriter w(out);
    // Each record is copied because the transfer functions take it by non-const reference. No
    // record count is written; for structures, players and units the counts stand in the general
    // block.
    for (Record r : records)
        transfer(w, r);
    return out;
}

} // namespace

std::vector<BYTE> EncodeStructures(const std::vector<MapStructure>& structures) {
    return EncodeEach(structures,
                      [](MapFieldWriter& w, MapStructure& s) { TransferStructure(w, s); });
}

std::vector<BYTE> EncodePlayers(const std::vector<MapPlayerRecord>& players) {
    return EncodeEach(players, [](MapFieldWriter& w, MapPlayerRecord& p) { TransferPlayer(w, p); });
}

std::vector<BYTE> EncodeUnits(const std::vector<MapUnit>& units, DWORD version) {
    return EncodeEach(units,
                      [version](MapFieldWriter& w, MapUnit& u) { TransferUnit(w, u, version); });
}

// Three lists in a fixed order, instants, checks and patterns, each led by its own count. An empty
// list still writes its count of 0, so the lists after it stay findable.
std::vector<BYTE> EncodeLogic(const std::vector<MapLogicRecord>& instants,
                              const std::vector<MapLogicRecord>& checks,
                              const std::vector<MapPattern>& patterns) {
    std::vector<BYTE> out;
    MapFieldWriter w(out);
    for (const std::vector<MapLogicRecord>* list : {&instants, &checks}) {
        DWORD count = static_cast<DWORD>(list->size());
        w.U32(count);
        for (MapLogicRecord r : *list)
            TransferLogic(w, r);
    }
    DWORD count = static_cast<DWORD>(patterns.size());
    w.U32(count);
    for (MapPattern p : patterns)
        TransferPattern(w, p);
    return out;
}

std::vector<BYTE> EncodeItemSets(const std::vector<MapItemSet>& sets, DWORD version) {
    std::vector<BYTE> out;
    MapFieldWriter w(out);
    // The number of sets isn't written here but goes to the general block; only the member count
    // of each set is stored with it.
    for (MapItemSet s : sets) {
        DWORD count = static_cast<DWORD>(s.codes.size());
        TransferItemSetHead(w, s, count, version);
        // Codes, worn and magic are parallel lists. The codes set the count, so the other two must
        // be at least as long.
        for (size_t k = 0; k < s.codes.size(); ++k)
            TransferMember(w, s.codes[k], s.worn[k], s.magic[k]);
    }
    return out;
}

std::vector<BYTE> EncodeMagic(const std::vector<MapMagicRecord>& records, DWORD version) {
    std::vector<BYTE> out;
    MapFieldWriter w(out);
    DWORD count = static_cast<DWORD>(records.size());
    // Unlike the item sets, the magic records carry their count at the head of their own block,
    // and GeneralOf has no field for it.
    w.U32(count);
    for (MapMagicRecord m : records) {
        DWORD entries = static_cast<DWORD>(m.entries.size());
        TransferMagicHead(w, m, entries, version);
        for (MapMagicEntry& e : m.entries)
            TransferMagicEntry(w, e);
    }
    return out;
}

MapPlayerRecord PlayerRecordOf(const CPlayer& player) {
    MapPlayerRecord r;
    r.colour = static_cast<DWORD>(player.colour);
    r.computer = static_cast<DWORD>(player.flags);
    r.gold = static_cast<DWORD>(player.gold);
    r.name = player.Name();
    for (size_t i = 0; i < r.relations.size(); ++i)
        r.relations[i] = player.RelationTo(i);
    return r;
}

namespace {

// Copies the filled slots in order and closes the gaps: slots A, null, B give A, B. A record's
// place in the file can therefore differ from its slot index.
template <class T>
std::vector<T> Present(const std::vector<std::unique_ptr<T>>& slots) {
    std::vector<T> out;
    for (const auto& p : slots)
        if (p)
            out.push_back(*p);
    return out;
}

} // namespace

MapGeneral GeneralOf(const CMapFile& map, const MapWriteOptions& options) {
    MapGeneral g;
    g.width = static_cast<DWORD>(map.width);
    g.height = static_cast<DWORD>(map.height);
    g.sunAngle = map.sunAngle;
    g.displayWord2 = map.displayWord2;
    g.darkness = map.darkness;
    g.contrast = map.contrast;
    g.displayWord5 = options.displayWord5;
    g.playerCount = static_cast<DWORD>(std::count_if(map.players.begin(), map.players.end(),
                                                     [](auto& p) { return p != nullptr; }));
    g.structureCount = static_cast<DWORD>(Present(map.structures).size());
    g.unitCount = static_cast<DWORD>(Present(map.units).size());
    // One sum for all three logic lists: 2 instants, 3 checks and 1 pattern give 6. The logic
    // block itself stores the three counts apart.
    g.logicCount =
        static_cast<DWORD>(map.instants.size() + map.checks.size() + map.patterns.size());
    g.itemSetCount = static_cast<DWORD>(map.itemSets.size());
    g.title = map.title;
    g.slots = map.slots;
    g.slots2 = map.slots2;
    g.description = map.description;
    return g;
}

std::vector<BYTE> WriteMapBytes(const CMapFile& map, const MapWriteOptions& options) {
    std::vector<MapPlayerRecord> players;
    for (const auto& p : map.players)
        if (p)
            players.push_back(PlayerRecordOf(*p));
    MapFileBuilder b(options.version);
    // The chain fixes the block order. Only the tile block passes a header word of its own; the
    // others get the default 0.
    b.Add(MapBlockGeneral, EncodeGeneral(GeneralOf(map, options)))
        .Add(MapBlockTiles, EncodeTiles(map.tiles), map.tilesHeaderWord)
        .Add(MapBlockAltitudes, map.altitudes)
        .Add(MapBlockObjects, map.obstacles)
        .Add(MapBlockStructures, EncodeStructures(Present(map.structures)))
        .Add(MapBlockPlayers, EncodePlayers(players))
        .Add(MapBlockMagic, EncodeMagic(map.magic, options.version))
        .Add(MapBlockItemSets, EncodeItemSets(map.itemSets, options.version))
        .Add(MapBlockUnits, EncodeUnits(Present(map.units), options.version))
        .Add(MapBlockLogic, EncodeLogic(map.instants, map.checks, map.patterns));
    return b.Bytes();
}
