// A lock that one process of the user holds at a time: an exclusive lock (flock) on a file in
// the user's runtime folder (the folder of the named events), held while the object lives and
// given up when it goes or the process ends. Locks taken through two objects of one process
// exclude each other too.
#pragma once

#include <string>

class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock() { Release(); }
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock of the name (letters, digits, '-' and '_'; other characters become '_'),
    // giving up one held before. False when another holder has it or the file can't be made.
    bool TryAcquire(const char* name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

namespace platform {
// The user's runtime folder: $TARVEL_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tarvel, else
// /tmp/tarvel-<uid>.
std::string RuntimeFolder();
// A file name made of the name: letters, digits, '-' and '_' kept, anything else '_'.
std::string RuntimeFileName(const char* prefix, const char* name);
} // namespace platform
