// The map writer: the one place that writes map files (.tvm). It turns a CMapFile into the
// bytes the parser reads, and assembles files block by block for the tests.
#pragma once

#include <vector>

#include "host/mapfile/mapfile.h"
#include "host/mapfile/mapformat.h"

struct MapWriteOptions {
    DWORD version = MapNewestVersion;
    // Kept by the client, used by nobody.
    DWORD displayWord5 = 0;
};

// A map file assembled from blocks in the order they are added. The file header counts the
// blocks unless a count is set.
class MapFileBuilder {
public:
    explicit MapFileBuilder(DWORD version = MapNewestVersion) : m_version(version) {}

    MapFileBuilder& Add(DWORD kind, const std::vector<BYTE>& data, DWORD word0 = 0);
    // A block header whose data size is given apart from the data that follows it.
    MapFileBuilder& AddRaw(const MapBlockHeader& header, const std::vector<BYTE>& data);
    MapFileBuilder& SetBlockCount(DWORD count) {
        m_count = count;
        m_countSet = true;
        return *this;
    }
    DWORD Version() const { return m_version; }
    std::vector<BYTE> Bytes() const;

private:
    DWORD m_version;
    DWORD m_count = 0;
    bool m_countSet = false;
    DWORD m_blocks = 0;
    std::vector<BYTE> m_body;
};

// Block contents.
std::vector<BYTE> EncodeGeneral(const MapGeneral& general);
std::vector<BYTE> EncodeTiles(const std::vector<WORD>& tiles);
std::vector<BYTE> EncodeStructures(const std::vector<MapStructure>& structures);
std::vector<BYTE> EncodePlayers(const std::vector<MapPlayerRecord>& players);
std::vector<BYTE> EncodeUnits(const std::vector<MapUnit>& units, DWORD version);
std::vector<BYTE> EncodeLogic(const std::vector<MapLogicRecord>& instants,
                              const std::vector<MapLogicRecord>& checks,
                              const std::vector<MapPattern>& patterns);
std::vector<BYTE> EncodeItemSets(const std::vector<MapItemSet>& sets, DWORD version);
std::vector<BYTE> EncodeMagic(const std::vector<MapMagicRecord>& records, DWORD version);

// The player record of an entry: its first 16 relation words, its computer flag as 0 or 1.
MapPlayerRecord PlayerRecordOf(const CPlayer& player);
// The general block of a map, with its record counts.
MapGeneral GeneralOf(const CMapFile& map, const MapWriteOptions& options);

// The whole file: general, tiles, altitudes, objects, structures, players, magic, item sets,
// units and logic, in that order. Empty record slots are left out.
std::vector<BYTE> WriteMapBytes(const CMapFile& map, const MapWriteOptions& options = {});
