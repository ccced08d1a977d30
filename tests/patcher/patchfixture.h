// Shared pieces of the patch installer's tests: reading a file back, environment variables set
// for one test, and a system whose calls can be made to fail one at a time.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// Counts the calls of each kind from 1; the call whose number is set fails. `fault` may fail any
// change to a file: it gets the operation ("rename", "link", "remove", "probe") and its paths
// (the second one empty for remove and probe) and returns the errno value to fail with, or 0.
class CFaultySystem : public CPatchSystem {
public:
    int failCreateKey = 0;
    int failSetValue = 0;
    int failWrite = 0;
    std::function<int(const std::string& op, const std::string& path, const std::string& to)> fault;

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
        if (const int error = Fault("rename", from, to))
            return error;
        return CPatchSystem::Rename(from, to);
    }
    int Link(const std::string& from, const std::string& to) override {
        if (const int error = Fault("link", from, to))
            return error;
        return CPatchSystem::Link(from, to);
    }
    int Remove(const std::string& path) override {
        if (const int error = Fault("remove", path, {}))
            return error;
        return CPatchSystem::Remove(path);
    }
    int Probe(const std::string& folder) override {
        if (const int error = Fault("probe", folder, {}))
            return error;
        return CPatchSystem::Probe(folder);
    }
    long Write(int fd, const void* data, std::size_t size) override {
        if (++m_writes == failWrite) {
            errno = ENOSPC;
            return -1;
        }
        return CPatchSystem::Write(fd, data, size);
    }

private:
    int Fault(const char* op, const std::string& path, const std::string& to) const {
        return fault ? fault(op, path, to) : 0;
    }
    int m_creates = 0;
    int m_sets = 0;
    int m_writes = 0;
};

} // namespace patch_testing
