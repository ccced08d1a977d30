// What the installer changes outside itself, one call per change, so that a test can make any one
// of them fail. The default does the real thing.
#pragma once

#include <cstddef>
#include <string>

#include "platform/regstore.h"

class CPatchSystem {
public:
    virtual ~CPatchSystem() = default;

    // The settings store (the stand-in for the system registry).
    virtual LSTATUS CreateKey(HKEY parent, const char* subKey, HKEY* result);
    virtual LSTATUS SetValue(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);
    // 0, or the errno value of the failure.
    virtual int Rename(const std::string& from, const std::string& to);
    // As write(2): the bytes written, or -1 with errno set.
    virtual long Write(int fd, const void* data, std::size_t size);
};
