// The boundary between the program's path names and the disk.
//
// Inside the program a path uses "\" (or "/") as separator and is compared without regard to
// case. On the way to the disk every separator becomes "/" and each component that does not
// exist as written is matched against the directory's entries ignoring ASCII case, so data
// written on any system opens here.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// ASCII-only case folding; other bytes are left alone.
inline char FoldChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
std::string FoldCase(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// True when the name names a file below some directory: not empty, not absolute
// (no leading separator, no drive letter), and with no ".." component.
bool IsSafeRelativePath(std::string_view path);

// Maps a program path (absolute host directories are allowed: they come from the program
// itself) to the path of an existing disk entry, matching components without regard to case.
// When some component has no match the remaining components are kept as written, so the
// result names a file that can be created there.
std::string ToDiskPath(std::string_view programPath);

enum class PathKind { absent = 0, file = 1, directory = 2 };
// What lies on disk at the program path; a trailing separator finds nothing.
PathKind GetDiskPathKind(std::string_view programPath);

// The process's current directory, as the host names it.
std::string GetCurrentDirectoryPath();
bool SetCurrentDirectoryPath(std::string_view programPath);

// Drive letters the system offers (lower case, one letter each); this platform has none.
std::string GetLogicalDriveLetters();

} // namespace platform
