/*
 * Carries out the installer's changes to settings and files, with helpers for making folders and
 * wording errors. The CPatchSystem methods pass each call on to the settings store or the
 * operating system. Rename, Link, Remove and Probe return the errno value itself, while Write
 * leaves errno for its caller to read.
 */
#include "patcher/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

LSTATUS CPatchSystem::CreateKey(HKEY parent, const char* subKey, HKEY* result) {
    return RegCreateKeyEx(parent, subKey, result);
}

LSTATUS CPatchSystem::SetValue(HKEY key, const char* name, DWORD type, const BYTE* data,
                               DWORD size) {
    return RegSetValueEx(key, name, type, data, size);
}

int CPatchSystem::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int CPatchSystem::Link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int CPatchSystem::Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int CPatchSystem::Probe(const std::string& folder) {
    const std::string base = folder + "/.tarvel-probe" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = base + std::to_string(attempt);
        // O_EXCL makes the call fail on a name that exists, so the unlink below removes only a
        // file made here.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

long CPatchSystem::Write(int fd, const void* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

int MakeFolders(const std::string& path) {
    // Starting at 1 keeps a leading slash from giving an empty name. "/a/b" is handled as "/a" at
    // 2 and "/a/b" at 4; an empty path makes nothing and gives 0.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        struct stat st;
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
        } else if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            // EEXIST is passed over, as another process may make the folder between stat and
            // mkdir.
            return errno;
        }
    }
    return 0;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}
