// The saved game file (.sav): a 16-byte header ("Tsg&", the offset where the packed data ends,
// the version, the packed size C), the scenario image packed with the word compression, and on
// a multiplayer host's save a 256-byte server block after it. All integers little-endian.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace savefile {

inline constexpr char kMagic[4] = {'T', 's', 'g', '&'};
inline constexpr DWORD kVersion = 0x0BAD0002;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kServerBlockSize = 256;
inline constexpr const char* kServerBlockText = "Server Multiplayer save file.";
// Files and images beyond these are refused when read.
inline constexpr std::size_t kMaxFileBytes = 256u << 20;
inline constexpr std::size_t kMaxImageWords = 256u << 20;

// The file for a scenario image (an odd image gets one padding byte first: the low byte of its
// new length).
std::vector<BYTE> Build(std::span<const BYTE> image, bool serverBlock);

enum class ReadResult {
    ok,
    badMagic, // not a saved game
    outdated, // a version before kVersion (later ones are read)
    damaged,  // the header or the packed data is broken
};
// Checks the file and unpacks its image (2 x the word count bytes, the padding included).
ReadResult Parse(std::span<const BYTE> file, std::vector<BYTE>& image);

// Writes the bytes to the program path beside it first, syncs them and renames them over the
// file, so that a failure at any point leaves the old file whole. False, with the reason,
// when the file was not replaced.
bool WriteReplacing(const std::string& programPath, std::span<const BYTE> bytes,
                    std::string* error);
// The same for a path on disk, as it stands.
bool WriteReplacingOnDisk(const std::string& diskPath, std::span<const BYTE> bytes,
                          std::string* error);
// The whole file at the program path, or false with the reason (also for a file beyond
// kMaxFileBytes).
bool ReadWhole(const std::string& programPath, std::vector<BYTE>& bytes, std::string* error);

} // namespace savefile
