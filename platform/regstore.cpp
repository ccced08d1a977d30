/*
 * Answers registry-style calls from one text file. A call takes the process-wide mutex, turns its
 * handle into a path and looks that path up, case folded, in the store that Load gives. Load reads
 * the file again when its identity has changed. Calls that change something also take the lock
 * file, copy the store, edit the copy and give it to Save, which replaces the file first and the
 * cache after it. Handles stand for paths, not for entries of the store, so reading the file again
 * does not upset them.
 */
#include "platform/regstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/diskpath.h"
#include "platform/regtext.h"

namespace {

using platform::regtext::Key;
using platform::regtext::Store;
using platform::regtext::Value;

// Guards the handles, the cache and g_moveAside. It is not recursive: PathOf, NewHandle, Load and
// Save run with it already held and must not take it.
std::mutex g_lock;
std::map<std::uintptr_t, std::string> g_handles; // open key handles to their paths
std::uintptr_t g_nextHandle = 0x1000;

const char* RootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    return nullptr;
}

// A path without a backslash is a root's name alone, such as HKEY_CURRENT_USER. An empty path
// passes too, so callers sort that out as a bad handle.
bool IsRootPath(const std::string& path) {
    return path.find('\\') == std::string::npos;
}

// The path of an open key or root; empty for an unknown handle.
std::string PathOf(HKEY key) {
    if (const char* root = RootName(key))
        return root;
    const auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(key));
    return it == g_handles.end() ? std::string() : it->second;
}

// A key name must fit on its line of the text form.
bool IsStorableKeyName(const char* subKey) {
    // Format writes key paths without escapes, so a line break in one would split its line. The
    // cast matters where char is signed: bytes from 0x80 up would be negative and count as control
    // characters.
    for (const char* p = subKey ? subKey : ""; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F)
            return false;
    return true;
}

HKEY NewHandle(const std::string& path) {
    const std::uintptr_t id = g_nextHandle;
    g_nextHandle += 0x10;
    g_handles[id] = path;
    return reinterpret_cast<HKEY>(id);
}

void Log(const std::string& line) {
    std::fprintf(stderr, "Settings: %s\n", line.c_str());
}

// --- The file

std::string ConfigDir() {
    if (const char* dir = std::getenv("TARVEL_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/tarvel";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/tarvel";
}

// For "/a/b" this tries "/a" at the second slash and "/a/b" at the end. The result of mkdir is not
// looked at, as a folder that already exists fails too.
void MakeDirs(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!partial.empty())
                ::mkdir(partial.c_str(), 0700);
        }
        if (i < dir.size())
            partial += dir[i];
    }
}

// Holds the store's write lock (across processes) for a read-modify-write.
class WriteLock {
public:
    // The lock has a file of its own because Save puts a new registry.txt in place by renaming: a
    // lock on the old one would not hold back a process that opens the new one.
    WriteLock() {
        MakeDirs(ConfigDir());
        m_fd = ::open((ConfigDir() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~WriteLock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int m_fd = -1;
};

// What a file was when it was read: a changed file has another identity.
struct Identity {
    // False for an absent file, so that absence compares equal to itself and an empty store can be
    // cached for it.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Identity& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The store as last read from (or written to) the file, kept while the file stays the same.
struct Cache {
    std::string path;
    Identity identity;
    bool valid = false;
    // The file could be neither read nor moved aside (or must stay): nothing may replace it.
    bool blocked = false;
    std::string problem; // what is wrong with a blocked file
    Store store;
};
Cache g_cache;
// Whether a file that can't be used is moved aside (else it is left as it is).
bool g_moveAside = true;

// On failure *id is the identity of an absent file whatever the reason, so the caller has to look
// at *error to tell a missing file from one it can't reach.
bool Stat(const std::string& path, Identity* id, struct stat* st, int* error) {
    *id = Identity{};
    if (::stat(path.c_str(), st) != 0) {
        *error = errno;
        return false;
    }
    id->exists = true;
    id->device = st->st_dev;
    id->inode = st->st_ino;
    id->size = st->st_size;
    id->modified = st->st_mtim;
    id->changed = st->st_ctim;
    return true;
}

// The whole file, or false with the reason.
bool ReadWhole(const std::string& path, const struct stat& st, std::string* text,
               std::string* error) {
    // Checked before opening, because opening a named pipe for reading could wait without end for
    // a writer.
    if (!S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? "is a folder, not a settings file" : "is not a file";
        return false;
    }
    if (size_t(st.st_size) > platform::regtext::kMaxTextBytes) {
        *error = "is larger than " + std::to_string(platform::regtext::kMaxTextBytes) + " bytes";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("can't be opened (") + std::strerror(errno) + ")";
        return false;
    }
    text->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = std::string("can't be read (") + std::strerror(errno) + ")";
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text->append(buffer, size_t(n));
        // The file may have grown since stat, so the limit is held against the bytes really read
        // as well.
        if (text->size() > platform::regtext::kMaxTextBytes) {
            *error =
                "is larger than " + std::to_string(platform::regtext::kMaxTextBytes) + " bytes";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// Moves a file that can't be used out of the way, never over another file; the name it got.
bool SetAside(const std::string& path, std::string* kept, int* error) {
    for (int n = 1; n <= 100; ++n) {
        const std::string to = path + (n == 1 ? ".bad" : ".bad" + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            *kept = to;
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL || errno == ENOSYS) { // a file system without the flag
            // Here the test and the rename are two steps; the write lock, held on both ways here
            // from Load, keeps other writers of this store out in between. lstat also sees a
            // dangling link, which stat would call missing.
            struct stat st;
            if (::lstat(to.c_str(), &st) == 0)
                continue;
            if (::rename(path.c_str(), to.c_str()) == 0) {
                *kept = to;
                return true;
            }
        }
        *error = errno;
        return false;
    }
    *error = EEXIST;
    return false;
}

// The store in the file. A file that can't be read or parsed is moved aside with a message and
// the store is empty; one that can't even be moved aside blocks writing. `locked`: the caller
// holds the write lock.
const Store& Load(bool locked) {
    const std::string path = platform::SettingsStorePath();
    Identity id;
    struct stat st {};
    int statError = 0;
    const bool exists = Stat(path, &id, &st, &statError);
    // Blocked and empty stores are answered from the cache too, so a bad file is logged once and
    // not on each call.
    if (g_cache.valid && g_cache.path == path && g_cache.identity == id)
        return g_cache.store;

    g_cache = Cache{};
    g_cache.path = path;
    // Taken before the reading, so a change made during it shows as another identity at the next
    // Load.
    g_cache.identity = id;
    g_cache.valid = true;
    if (!exists) {
        // These two errors mean there is no file yet, and Save may make one. Any other could hide
        // settings that exist, so writing is blocked.
        if (statError != ENOENT && statError != ENOTDIR) {
            Log(path + " can't be read (" + std::strerror(statError) +
                "); the game goes on with default settings and doesn't write them");
            g_cache.blocked = true;
            g_cache.problem = std::string("can't be read (") + std::strerror(statError) + ")";
        }
        return g_cache.store;
    }
    std::string text, error;
    if (ReadWhole(path, st, &text, &error) &&
        platform::regtext::Parse(text, &g_cache.store, &error))
        return g_cache.store;

    g_cache.store.clear();
    if (!g_moveAside) {
        Log(path + " " + error + "; it is left as it is and nothing is written to it");
        g_cache.blocked = true;
        g_cache.problem = error;
        return g_cache.store;
    }
    // Not usable: keep it for the player under another name, and start afresh.
    std::string kept;
    int moveError = 0;
    bool moved = false;
    // flock belongs to the open file, so a second WriteLock in a thread that already has one would
    // wait for itself without end. Hence a caller that holds it must pass true.
    if (locked) {
        moved = SetAside(path, &kept, &moveError);
    } else {
        WriteLock lock;
        Identity now;
        struct stat again {};
        int e = 0;
        // Another process may have replaced it meanwhile; only the file that was read goes.
        if (Stat(path, &now, &again, &e) && now == id)
            moved = SetAside(path, &kept, &moveError);
        else {
            // The file is a different one now. The second Load reads it afresh and, being told
            // that the lock is held, can't come back here.
            g_cache.valid = false;
            return Load(true);
        }
    }
    if (moved) {
        Log(path + " " + error + "; it was kept as " + kept +
            " and the game goes on with default settings");
        // The path now normally has no file. Keeping that identity lets the next Load return the
        // empty store, and Save may write, since blocked stays false.
        Stat(path, &g_cache.identity, &st, &statError);
    } else {
        Log(path + " " + error + " and can't be moved aside (" + std::strerror(moveError) +
            "); the game goes on with default settings and doesn't write them");
        g_cache.blocked = true;
        g_cache.problem = error;
    }
    return g_cache.store;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A rename changes the folder, so syncing the file alone does not make the new name survive a
// power cut.
bool SyncFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Writes the store aside, syncs it, renames it into place and syncs the folder; the caller
// holds the write lock. On success the cache holds the new file.
bool Save(const Store& store) {
    // Relies on the caller having just called Load(true), which sets this for the file as it is
    // now.
    if (g_cache.blocked) {
        Log("the settings are not written: " + g_cache.path + " could not be read");
        return false;
    }
    const std::string path = platform::SettingsStorePath();
    // In the same folder because rename can't cross file systems. One fixed name will do, as the
    // write lock lets in one writer at a time, and O_TRUNC empties a leftover from an interrupted
    // run.
    const std::string temp = path + ".tmp";
    const std::string text = platform::regtext::Format(store);
    // Used only before the rename has succeeded, so the old settings file is untouched whenever
    // this runs.
    auto fail = [&](const char* what, int error) {
        Log(path + ": " + what + " (" + std::strerror(error) + ")");
        ::unlink(temp.c_str());
        return false;
    };
    if (text.size() > platform::regtext::kMaxTextBytes)
        return fail("the settings would be too large to read back", EFBIG);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("can't be written", errno);
    // Synced before the rename, or a crash could leave the final name on a file whose contents
    // never reached the disk.
    if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("can't be written", error);
    }
    if (::close(fd) != 0)
        return fail("can't be written", errno);
    // Shows that the folder can be synced while the old file is still in place and failing costs
    // nothing.
    if (!SyncFolder(ConfigDir()))
        return fail("can't be written", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("can't be replaced", errno);
    // The new file is already in place, so this is logged and not returned as a failure, which
    // would tell the caller that nothing changed.
    if (!SyncFolder(ConfigDir()))
        Log(path + ": the folder could not be synced (" + std::strerror(errno) + ")");
    struct stat st {};
    int error = 0;
    g_cache.store = store;
    g_cache.path = path;
    g_cache.valid = Stat(path, &g_cache.identity, &st, &error);
    return true;
}

} // namespace

std::string platform::SettingsStorePath() {
    return ConfigDir() + "/registry.txt";
}

void platform::SetUnreadableSettingsMovedAside(bool moveAside) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_moveAside = moveAside;
    g_cache.valid = false; // read again under the new rule
}

std::string platform::SettingsFileProblem() {
    std::lock_guard<std::mutex> guard(g_lock);
    // Brings blocked up to date. It can itself move a bad file aside, and then there is no problem
    // left to report.
    Load(false);
    return g_cache.blocked ? g_cache.problem : std::string();
}

bool platform::CheckSettingsText(const std::string& text, size_t* keys, std::string* error) {
    Store store;
    if (!regtext::Parse(text, &store, error))
        return false;
    // What reads back is what writes out.
    Store again;
    std::string why;
    if (!regtext::Parse(regtext::Format(store), &again, &why) || !regtext::SameStore(store, again))
        std::abort();
    if (keys)
        *keys = store.size();
    return true;
}

LSTATUS RegOpenKeyEx(HKEY parent, const char* subKey, DWORD, DWORD, HKEY* result) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!result)
        return ERROR_INVALID_PARAMETER;
    const std::string base = PathOf(parent);
    if (base.empty())
        return ERROR_INVALID_HANDLE;
    const std::string path = platform::regtext::JoinPath(base, subKey);
    // A null or empty subKey leaves the parent's path, so a root opens even with no settings file.
    // Other keys must exist already.
    if (!IsRootPath(path) && !Load(false).count(platform::FoldCase(path)))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY parent, const char* subKey, HKEY* result, DWORD* disposition) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!result)
        return ERROR_INVALID_PARAMETER;
    const std::string base = PathOf(parent);
    if (base.empty())
        return ERROR_INVALID_HANDLE;
    if (!IsStorableKeyName(subKey))
        return ERROR_INVALID_PARAMETER;
    const std::string path = platform::regtext::JoinPath(base, subKey);
    bool created = false;
    if (!IsRootPath(path)) {
        // Locked before loading: otherwise another process could save between the read and our
        // Save, and its change would be lost.
        WriteLock lock;
        Store store = Load(true);
        // Every key on the way is made too (the root is no key of the file).
        for (size_t end = path.find('\\', path.find('\\') + 1);; end = path.find('\\', end + 1)) {
            // With HKEY_CURRENT_USER\A\B, end is first the second backslash, giving
            // HKEY_CURRENT_USER\A, and then npos, giving the whole path. The break comes before
            // the step because npos + 1 wraps to 0.
            const std::string prefix = path.substr(0, end);
            Key& key = store[platform::FoldCase(prefix)];
            // A key just made by operator[] has an empty path. An existing one keeps the spelling
            // it has.
            if (key.path.empty()) {
                key.path = prefix;
                created = true;
            }
            if (end == std::string::npos)
                break;
        }
        if (created && !Save(store))
            return ERROR_ACCESS_DENIED;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Roots are constants without an entry in g_handles, so closing one changes nothing.
    if (RootName(key))
        return ERROR_SUCCESS;
    return g_handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                                  : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string path = PathOf(key);
    if (path.empty())
        return ERROR_INVALID_HANDLE;
    // The reference points into the cache and holds until the next Load or Save; g_lock keeps
    // those away.
    const Store& store = Load(false);
    const auto it = store.find(platform::FoldCase(path));
    if (it == store.end())
        return ERROR_FILE_NOT_FOUND;
    const auto found = it->second.values.find(platform::FoldCase(name ? name : ""));
    if (found == it->second.values.end())
        return ERROR_FILE_NOT_FOUND;
    const Value& v = found->second;
    std::string bytes = v.bytes;
    // Text is stored without its NUL, so "abc" asks for 4 bytes.
    if (v.type == REG_SZ)
        bytes += '\0';
    if (type)
        *type = v.type;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (!size)
        return ERROR_INVALID_PARAMETER;
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string path = PathOf(key);
    if (path.empty() || IsRootPath(path))
        return path.empty() ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && size != 4)
        return ERROR_INVALID_PARAMETER;
    WriteLock lock;
    Store store = Load(true);
    const auto it = store.find(platform::FoldCase(path));
    if (it == store.end())
        return ERROR_FILE_NOT_FOUND; // the key was deleted meanwhile
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // Cuts at the first NUL: "abc" given with size 4 is stored as 3 bytes, and RegQueryValueEx
    // adds the NUL back.
    if (type == REG_SZ)
        bytes.resize(strnlen(bytes.c_str(), bytes.size()));
    const std::string valueName = name ? name : "";
    it->second.values[platform::FoldCase(valueName)] = Value{valueName, type, bytes};
    return Save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegDeleteValue(HKEY key, const char* name) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string path = PathOf(key);
    if (path.empty())
        return ERROR_INVALID_HANDLE;
    WriteLock lock;
    Store store = Load(true);
    const auto it = store.find(platform::FoldCase(path));
    // A missing key and a missing value give the same error, and nothing is written then.
    if (it == store.end() || !it->second.values.erase(platform::FoldCase(name ? name : "")))
        return ERROR_FILE_NOT_FOUND;
    return Save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegDeleteKey(HKEY parent, const char* subKey) {
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string base = PathOf(parent);
    if (base.empty())
        return ERROR_INVALID_HANDLE;
    const std::string path = platform::regtext::JoinPath(base, subKey);
    if (IsRootPath(path))
        return ERROR_ACCESS_DENIED;
    WriteLock lock;
    Store store = Load(true);
    const std::string folded = platform::FoldCase(path);
    if (!store.count(folded))
        return ERROR_FILE_NOT_FOUND;
    // Sub-keys sort together from this point on, so one look is enough. With R\A, R\A\B and R\AB,
    // deleting R\A finds R\A\B and is refused; without the backslash R\AB would count as a sub-key
    // too.
    const auto next = store.lower_bound(folded + "\\");
    if (next != store.end() && next->first.rfind(folded + "\\", 0) == 0)
        return ERROR_ACCESS_DENIED; // it has sub-keys
    // Open handles to the key keep its path, and value calls through them get ERROR_FILE_NOT_FOUND
    // until it is made again.
    store.erase(folded);
    return Save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}
