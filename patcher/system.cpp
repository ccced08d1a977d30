#include "patcher/system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

long CPatchSystem::Write(int fd, const void* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}
