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
    // Each of these: 0, or the errno value of the failure.
    virtual int Rename(const std::string& from, const std::string& to);
    // A second name for a file (a hard link); never replaces anything.
    virtual int Link(const std::string& from, const std::string& to);
    virtual int Remove(const std::string& path);
    // Makes and removes a file of its own in the folder: whether files can be written there.
    virtual int Probe(const std::string& folder);
    // As write(2): the bytes written, or -1 with errno set.
    virtual long Write(int fd, const void* data, std::size_t size);
};

// Makes a folder and the ones above it that are missing (new ones with mode 0700): 0, or the
// errno value of the failure (ENOTDIR when a file is in the way).
int MakeFolders(const std::string& path);
// The system's text for an errno value.
std::string ErrorText(int error);
