/*
 * Builds events shared between processes out of small files in a runtime folder. The file's first
 * byte holds the state, '1' for set, and a shared flock held by each open handle marks the event
 * as existing. Closing the handle or ending the process drops the lock, so a leftover file alone
 * does not count as an event. Handles are numbers looked up in a table under one lock.
 */
#include "platform/namedevent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/instancelock.h"

namespace {

struct Event {
    int fd = -1;
    std::string path;
};

std::mutex g_lock;
std::map<std::uintptr_t, Event> g_events;
std::uintptr_t g_next = 0x2000;

std::string RuntimeDir() {
    return platform::RuntimeFolder();
}

// The event's file.
std::string EventPath(const char* name) {
    return RuntimeDir() + "/" + platform::RuntimeFileName("event-", name);
}

bool HeldByOther(int fd) {
    // An exclusive lock succeeds only when nobody else holds one; it is then turned into the
    // shared lock that marks this handle. Locks belong to each open of the file, so a second
    // handle in the same process counts as another holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_SH);
        return false;
    }
    return true;
}

void WriteState(int fd, bool set) {
    const char c = set ? '1' : '0';
    // Writes at offset 0 whatever the file position is, so each change replaces the same byte.
    if (::pwrite(fd, &c, 1, 0) == 1)
        ::ftruncate(fd, 1);
}

} // namespace

HEVENT CreateEvent(bool, bool initialState, const char* name, bool* alreadyExists) {
    const std::string dir = RuntimeDir();
    ::mkdir(dir.c_str(), 0700);
    const std::string path = EventPath(name);
    // Without O_CLOEXEC a program started by exec would inherit the descriptor and keep the lock
    // held after this handle closes.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    const bool other = HeldByOther(fd);
    // Only the first holder writes the initial state: an event already set stays set when opened
    // again with false.
    if (!other) {
        WriteState(fd, initialState);
    } else {
        ::flock(fd, LOCK_SH);
    }
    if (alreadyExists)
        *alreadyExists = other;
    std::lock_guard<std::mutex> guard(g_lock);
    const std::uintptr_t id = g_next;
    g_next += 0x10;
    g_events[id] = Event{fd, path};
    return reinterpret_cast<HEVENT>(id);
}

namespace {

// The caller holds g_lock, and the pointer is good only until the entry is erased.
Event* Find(HEVENT event) {
    const auto it = g_events.find(reinterpret_cast<std::uintptr_t>(event));
    return it == g_events.end() ? nullptr : &it->second;
}

} // namespace

BOOL SetEvent(HEVENT event) {
    std::lock_guard<std::mutex> guard(g_lock);
    Event* e = Find(event);
    if (!e)
        return FALSE;
    WriteState(e->fd, true);
    return TRUE;
}

BOOL ResetEvent(HEVENT event) {
    std::lock_guard<std::mutex> guard(g_lock);
    Event* e = Find(event);
    if (!e)
        return FALSE;
    WriteState(e->fd, false);
    return TRUE;
}

bool IsEventSet(HEVENT event) {
    std::lock_guard<std::mutex> guard(g_lock);
    Event* e = Find(event);
    // Stays '0' when the read fails or the file is empty, which then counts as not set.
    char c = '0';
    return e && ::pread(e->fd, &c, 1, 0) == 1 && c == '1';
}

BOOL CloseHandle(HEVENT event) {
    std::lock_guard<std::mutex> guard(g_lock);
    Event* e = Find(event);
    if (!e)
        return FALSE;
    ::close(e->fd); // drops this process's lock
    // The file stays on disk. Once the last handle is closed, the next CreateEvent finds it
    // unlocked and writes its state anew.
    g_events.erase(reinterpret_cast<std::uintptr_t>(event));
    return TRUE;
}

bool NamedEventExists(const char* name) {
    // Opened without O_CREAT, so asking about an event never creates its file.
    const int fd = ::open(EventPath(name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Fails while any handle, this process's included, has its shared lock. If it succeeds, the
    // close below gives the lock back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

namespace platform {

std::string RuntimeFolder() {
    // A variable that is set but empty is treated as unset.
    if (const char* dir = std::getenv("TARVEL_RUNTIME_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        return std::string(xdg) + "/tarvel";
    return "/tmp/tarvel-" + std::to_string(::getuid());
}

std::string RuntimeFileName(const char* prefix, const char* name) {
    std::string file = prefix ? prefix : "";
    for (const char* p = name ? name : ""; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        // Replacing slashes keeps the name a single file in the folder: "event-" and "a/b.1" give
        // "event-a_b_1". The prefix is not filtered.
        file += plain ? c : '_';
    }
    return file;
}

} // namespace platform
