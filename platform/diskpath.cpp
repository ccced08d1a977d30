/*
 * Finds the disk entry that a program path means and asks the system about it. ToDiskPath turns
 * separators into "/" and walks the components from left to right, calling FindNoCase on the
 * directory reached so far for each one that does not exist as written. GetDiskPathKind and
 * SetCurrentDirectoryPath send their argument through it before the system call, while
 * IsSafeRelativePath judges the text alone. Nothing is remembered between calls, so a lookup sees
 * the directories as they are at that moment.
 */
#include "platform/diskpath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {

std::string FoldCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = FoldChar(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i]))
            return false;
    return true;
}

static bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || IsSeparator(path.front()))
        return false;
    if (path.size() >= 2 && path[1] == ':')
        return false;
    size_t start = 0;
    // Whole components are compared, so "a\..\b" is refused but "a..b" passes. The <= lets a
    // trailing separator end in one empty component, which is harmless.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

static bool Exists(const std::string& p) {
    struct stat st;
    // lstat doesn't follow links, so a link whose target is gone still counts as an existing name.
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals want ignoring case; the smallest such name when several do.
static bool FindNoCase(const std::string& dir, const std::string& want, std::string* found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        // readdir gives entries in no fixed order; keeping the smallest name makes the choice
        // repeatable.
        if (EqualsNoCase(name, want) && (!any || name < *found)) {
            *found = std::string(name);
            any = true;
        }
    }
    ::closedir(d);
    return any;
}

std::string ToDiskPath(std::string_view programPath) {
    std::string path(programPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || Exists(path))
        return path;

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }

    std::string result = path.front() == '/' ? "/" : "";
    bool matching = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty())
            continue;
        std::string dir = result;
        std::string candidate = dir + part;
        // After the first component without a match nothing deeper can exist, so the search stops:
        // with only "data" on disk, "Data\New\X.txt" becomes "data/New/X.txt".
        if (matching && !Exists(candidate) && part != "." && part != "..") {
            std::string found;
            if (FindNoCase(dir, part, &found))
                candidate = dir + found;
            else
                matching = false;
        }
        result = candidate;
        if (i + 1 < parts.size())
            result += '/';
    }
    return result;
}

PathKind GetDiskPathKind(std::string_view programPath) {
    if (programPath.empty() || IsSeparator(programPath.back()))
        return PathKind::absent;
    struct stat st;
    if (::stat(ToDiskPath(programPath).c_str(), &st) != 0)
        return PathKind::absent;
    return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
}

std::string GetCurrentDirectoryPath() {
    std::vector<char> buf(4096);
    // Any failure doubles the buffer, and "." is the answer once a buffer above 1 MiB has failed
    // too.
    while (!::getcwd(buf.data(), buf.size())) {
        if (buf.size() > (1u << 20))
            return ".";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool SetCurrentDirectoryPath(std::string_view programPath) {
    return ::chdir(ToDiskPath(programPath).c_str()) == 0;
}

std::string GetLogicalDriveLetters() {
    return {};
}

} // namespace platform
