// The map header scan of the map choice: what a network game's map list shows of a map file,
// read from its general block alone.
#pragma once

#include <atomic>
#include <optional>
#include <string>

class CFile;

struct MapInfo {
    std::string fileName;
    std::string title;
    // Line feeds turned into '#'.
    std::string description;
    // Player slots and the second slot word.
    int slots = 0;
    int slots2 = 0;
    int width = 0;
    int height = 0;

    // More than one slot: played as a multiplayer map.
    bool IsMultiplayer() const { return slots > 1; }
};

// Reads the header of an open map file: the magic and at least two blocks, then block headers
// until the general block, skipping the others by their data size. Nothing for a file that is
// not a map, has fewer blocks, has no general block or ends early. A title without a printable
// character becomes the file name; a description without one becomes empty. With a stop flag
// the walk gives up (nothing) as soon as the flag is set, checked before every block: a file of
// millions of empty blocks can't hold up whoever asked it to stop.
std::optional<MapInfo> ReadMapHeader(CFile& file, const std::string& fileName,
                                     const std::atomic<bool>* stop = nullptr);
// The same for a map file opened by name through the file layer.
std::optional<MapInfo> ReadMapHeader(const char* name);
