/*
 * Finds the general block of a map file and turns it into a list entry without parsing the rest.
 * Scan hops from block header to block header; the function taking a name opens the file and hands
 * it to the one taking an open file, which turns a file exception into an empty result. It checks
 * less than a full parse does, the version for one, so a listed map may still fail to load.
 */
#include "host/mapfile/mapheader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/files/filesystem.h"
#include "host/mapfile/mapformat.h"
#include "host/mapfile/maprecords.h"
#include "platform/file.h"

namespace {

// A text of blanks alone passes, as the blank is in the range; bytes from 128 up don't count.
bool HasPrintable(const std::string& text) {
    // The C locale's printable characters: the blank through the tilde.
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

std::optional<MapInfo> Scan(CFile& file, const std::string& fileName,
                            const std::atomic<bool>* stop) {
    BYTE head[MapHeaderSize];
    file.Seek(0, CFile::begin);
    if (file.Read(head, MapHeaderSize) != MapHeaderSize ||
        std::memcmp(head, MapMagic, sizeof MapMagic) != 0 ||
        GetLE32(head + MapFileBlockCountOffset) < MapMinBlocksForList)
        return std::nullopt;
    const ULONGLONG length = file.GetLength();
    while (file.GetPosition() < length) {
        if (stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        BYTE bytes[MapHeaderSize];
        if (file.Read(bytes, MapHeaderSize) != MapHeaderSize)
            return std::nullopt;
        const MapBlockHeader header = DecodeBlockHeader(bytes);
        // A full header was just read, so the position is within the length and the subtraction
        // can't wrap.
        if (header.dataSize > length - file.GetPosition())
            return std::nullopt;
        if (header.kind != MapBlockGeneral) {
            const ULONGLONG next = file.GetPosition() + ULONGLONG(header.dataSize);
            // Seek takes a LONG, so an offset past its maximum is refused before the cast.
            if (next > ULONGLONG(std::numeric_limits<LONG>::max()))
                return std::nullopt;
            file.Seek(static_cast<LONG>(next), CFile::begin);
            continue;
        }
        if (header.dataSize < MapGeneralSize)
            return std::nullopt;
        // Just the leading MapGeneralSize bytes are read, even from a larger block, so the file's
        // dataSize doesn't set the size of the buffer.
        std::vector<BYTE> data(MapGeneralSize);
        if (file.Read(data.data(), MapGeneralSize) != MapGeneralSize)
            return std::nullopt;
        MapFieldReader r(data);
        MapGeneral g;
        TransferGeneral(r, g);
        MapInfo info;
        info.fileName = fileName;
        info.width = static_cast<int>(g.width);
        info.height = static_cast<int>(g.height);
        info.slots = static_cast<int>(g.slots);
        info.slots2 = static_cast<int>(g.slots2);
        info.title = HasPrintable(g.title) ? g.title : fileName;
        info.description = HasPrintable(g.description) ? g.description : std::string();
        std::replace(info.description.begin(), info.description.end(), '\n', '#');
        return info;
    }
    // The walk reached the end of the file without meeting a general block.
    return std::nullopt;
}

} // namespace

std::optional<MapInfo> ReadMapHeader(CFile& file, const std::string& fileName,
                                     const std::atomic<bool>* stop) {
    try {
        return Scan(file, fileName, stop);
    } catch (const CFileException&) {
        return std::nullopt;
    }
}

std::optional<MapInfo> ReadMapHeader(const char* name) {
    CResFile file;
    if (!file.Open(name, CFile::modeRead | CFile::shareDenyWrite))
        return std::nullopt;
    return ReadMapHeader(file, name);
}
