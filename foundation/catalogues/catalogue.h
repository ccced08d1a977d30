// Pieces shared by the graphics catalogues (units and objects, projectiles and structures,
// terrain tiles, interface artwork): the log for entries that are skipped, frame sequences,
// array keys that fall back to a parent section, and palette files.
//
// A catalogue entry that can't be used (an ID out of range, a bad "Palette", a "Parent" that is
// not loaded, a text longer than its field, a key of the wrong type) is skipped with one line in
// the catalogue log; the rest of the catalogue still loads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/registry.h"
#include "platform/wintypes.h"

// Lines about skipped or cut entries. The default writes them to stderr.
using CatalogueLogHook = std::function<void(const char* line)>;
// An empty hook restores the default; returns the hook it replaced.
CatalogueLogHook SetCatalogueLogHook(CatalogueLogHook hook);
void CatalogueLog(const std::string& line);

// IDs of units, projectiles and structures index arrays: larger ones are refused.
inline constexpr int MaxCatalogueId = 4095;
// Most sprite files and entries a catalogue may declare; larger counts are cut to it.
inline constexpr int MaxCatalogueCount = 4096;
// Longest frame sequence; longer ones are cut.
inline constexpr size_t MaxFrameSequence = 4096;

// Frame sequence from a time array and a frame array: for each pair (t, f) in order, frame f is
// appended t times; when one array runs out the rest of the other is ignored. A sequence longer
// than MaxFrameSequence is cut there; returns false when it was cut.
bool BuildFrameSequence(const std::vector<DWORD>& times, const std::vector<DWORD>& frames,
                        std::vector<DWORD>& sequence);

// The integer array of key in section; when that is missing or empty and fallback is not null,
// the array of key in the fallback section. Empty when neither has one.
std::vector<DWORD> ReadArrayOrParent(const CRegistry& reg, const char* section,
                                     const char* fallback, const char* key);

// The folder part of a "\"-separated path ("" when it has none).
std::string PathFolder(const std::string& path);

// Source palettes stored in palette files: 1024 bytes (256 x blue, green, red, 0) at offset.
inline constexpr DWORD PaletteFileOffset = 54;
// Reads count bytes at offset of a game file. A missing file or one too short raises
// CFileException (fileNotFound, endOfFile) naming the file.
void ReadGameFileBytes(const char* name, DWORD offset, BYTE* out, size_t count);

// --- Reading entries

// Thrown while an entry is read: the entry can't be used, for this reason.
struct CatalogueBadEntry {
    std::string reason;
};

// A count of section [Global], held to 0..limit (with a log line when it is not).
int ReadCatalogueCount(const CRegistry& reg, const char* logName, const char* key, int limit);
// The text of a key; CatalogueBadEntry when it is longer than max characters.
std::string ReadCatalogueText(const CRegistry& reg, const char* section, const char* key,
                              const char* def, size_t max);
// An ID that indexes an array: CatalogueBadEntry when missing (-1) or outside 0..MaxCatalogueId.
void CheckCatalogueId(int id);

// Runs read(); an entry it refuses (CatalogueBadEntry, or CRegException from a key of the wrong
// type) is logged as skipped and gives null.
template <class Read>
auto ReadCatalogueEntry(const char* logName, const std::string& section, Read read)
    -> decltype(read()) {
    try {
        return read();
    } catch (const CatalogueBadEntry& bad) {
        CatalogueLog(std::string(logName) + ": [" + section + "] " + bad.reason +
                     "; entry skipped");
    } catch (const CRegException& e) {
        CatalogueLog(std::string(logName) + ": [" + section + "] " + e.Message() +
                     "; entry skipped");
    }
    return nullptr;
}

// Stores an entry read from section at its ID, growing the array; a second entry with the same
// ID replaces the first, with a log line.
template <class T>
void StoreCatalogueEntry(const char* logName, const std::string& section, int id,
                         std::unique_ptr<T> entry, std::vector<std::unique_ptr<T>>& array) {
    const size_t i = size_t(id);
    if (array.size() <= i)
        array.resize(i + 1);
    else if (array[i])
        CatalogueLog(std::string(logName) + ": [" + section + "] ID " + std::to_string(id) +
                     " replaces an earlier entry");
    array[i] = std::move(entry);
}
