/*
 * Writes a new file under a temporary name and puts it in the target's place at the end. The order
 * is constructor, Write as often as needed, then Commit or Keep; after either, Write fails. While
 * m_temp is not empty this object owns that file, and Discard, which the destructor also runs,
 * deletes it.
 */
#include "patcher/replacefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "patcher/system.h"

CReplacementFile::CReplacementFile(CPatchSystem& system, std::string target, mode_t mode)
    : m_system(system), m_target(std::move(target)) {
    // A name of its own: a left-over from an earlier run is never reused.
    const std::string base = m_target + ".tmp" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = base + std::to_string(attempt);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_error = errno;
        m_temp.clear();
    }
}

CReplacementFile::~CReplacementFile() {
    Discard();
}

void CReplacementFile::Discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

bool CReplacementFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0 || m_failed)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long n = m_system.Write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno and could repeat forever, so it counts as a full
            // disk.
            m_error = n < 0 ? errno : ENOSPC;
            m_failed = true;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CReplacementFile::Commit() {
    const std::string temp = Keep();
    if (temp.empty())
        return false;
    if (const int error = m_system.Rename(temp, m_target)) {
        m_error = error;
        // Keep gave the name away; taking it back lets Discard delete the file.
        m_temp = temp;
        Discard();
        return false;
    }
    return true;
}

std::string CReplacementFile::Keep() {
    if (m_fd < 0 || m_failed)
        return {};
    const bool synced = ::fsync(m_fd) == 0;
    // Saved here because close may overwrite errno.
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    // Cleared even if close failed, so that Discard won't close a number that may be in use again.
    m_fd = -1;
    if (!synced || !closed) {
        m_error = !synced ? syncError : errno;
        Discard();
        return {};
    }
    return std::exchange(m_temp, {});
}
