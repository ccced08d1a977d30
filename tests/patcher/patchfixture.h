// Shared pieces of the patch installer's tests: reading a file back, environment variables set
// for one test, and a system whose calls can be made to fail one at a time.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "patcher/system.h"

namespace patch_testing {

// A whole file as text; empty when it can't be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets (or with null, removes) one environment variable until it goes out of scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Counts the calls of each kind from 1; the call whose number is set fails.
class CFaultySystem : public CPatchSystem {
public:
    int failCreateKey = 0;
    int failSetValue = 0;
    int failWrite = 0;
    // Renames whose source lies in this folder fail with renameError.
    std::string renameFolder;
    int renameError = 0;

    LSTATUS CreateKey(HKEY parent, const char* subKey, HKEY* result) override {
        if (++m_creates == failCreateKey)
            return ERROR_ACCESS_DENIED;
        return CPatchSystem::CreateKey(parent, subKey, result);
    }
    LSTATUS SetValue(HKEY key, const char* name, DWORD type, const BYTE* data,
                     DWORD size) override {
        if (++m_sets == failSetValue)
            return ERROR_ACCESS_DENIED;
        return CPatchSystem::SetValue(key, name, type, data, size);
    }
    int Rename(const std::string& from, const std::string& to) override {
        if (renameError && !renameFolder.empty() && from.rfind(renameFolder + "/", 0) == 0)
            return renameError;
        return CPatchSystem::Rename(from, to);
    }
    long Write(int fd, const void* data, std::size_t size) override {
        if (++m_writes == failWrite) {
            errno = ENOSPC;
            return -1;
        }
        return CPatchSystem::Write(fd, data, size);
    }

private:
    int m_creates = 0;
    int m_sets = 0;
    int m_writes = 0;
};

} // namespace patch_testing
