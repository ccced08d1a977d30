// A file written beside its target under a temporary name and renamed over the target only when
// all of it is written, synced and closed; until then, and after any failure, the target stays
// as it was and the temporary file is removed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

class CPatchSystem;

class CReplacementFile {
public:
    // Creates the temporary file with the mode (less the umask); IsOpen tells whether it worked.
    CReplacementFile(CPatchSystem& system, std::string target, mode_t mode);
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Writes all of the bytes or fails.
    bool Write(const void* data, std::size_t size);
    // Syncs, closes and renames over the target; false leaves the target untouched.
    bool Commit();
    // Syncs and closes, and hands the file over under its temporary name (the caller renames
    // or removes it); empty when that failed, the file removed.
    std::string Keep();
    // The errno value of the first failure (0: none).
    int Error() const { return m_error; }

private:
    void Discard();

    CPatchSystem& m_system;
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_failed = false;
    int m_error = 0;
};
