#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool CInstanceLock::TryAcquire(const char* name) {
    Release();
    const std::string dir = platform::RuntimeFolder();
    ::mkdir(dir.c_str(), 0700);
    const std::string path = dir + "/" + platform::RuntimeFileName("lock-", name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The lock belongs to this open file: a second open, in this process or another, fails.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CInstanceLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd); // gives the lock up; the file stays for the next holder
        m_fd = -1;
    }
}
