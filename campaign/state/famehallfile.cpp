/*
 * Turns the hall's entries into bytes and back, and puts a file's new contents in place in one
 * step. The writer and the parser mirror each other field by field, so a change to one needs the
 * same change in the other. The parser moves a single offset through the bytes and checks what is
 * left before each read. The file writer knows nothing of the hall's format and takes whatever
 * bytes it is given.
 */
#include "campaign/state/famehallfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/datadir.h"
#include "platform/endian.h"

namespace fs = std::filesystem;

// An empty hall gives just the four bytes of its count. The number of entries isn't limited here:
// the caller keeps it within kFameLimit, or ParseFameHall will refuse the result.
std::vector<BYTE> FameHallBytes(const std::vector<CFameEntry>& entries) {
    std::vector<BYTE> out;
    auto put = [&out](int v) {
        BYTE b[4];
        PutLE32(b, static_cast<DWORD>(v));
        out.insert(out.end(), b, b + 4);
    };
    put(static_cast<int>(entries.size()));
    for (const CFameEntry& e : entries) {
        // A name is kept to its limit; it can't hold a NUL of its own.
        const std::string name = e.name.substr(0, std::min(e.name.find('\0'), kFameNameLength));
        // The stored length includes the NUL. "Ann" is written as length 4, four bytes of text and
        // three integers, 4 + 4 + 12 = 20 bytes in all.
        put(static_cast<int>(name.size() + 1));
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        put(e.score);
        put(e.second);
        put(e.third);
    }
    return out;
}

bool ParseFameHall(std::span<const BYTE> bytes, std::vector<CFameEntry>* entries,
                   std::string* error) {
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    size_t at = 0;
    // The offset moves only after a check against this, so it never passes the end and the
    // unsigned subtraction can't wrap.
    auto left = [&] { return bytes.size() - at; };
    auto get = [&](int* v) {
        if (left() < 4)
            return false;
        *v = static_cast<int>(GetLE32(bytes.data() + at));
        at += 4;
        return true;
    };
    int count = 0;
    if (!get(&count))
        return fail("the file is too short for a hall of fame");
    if (count < 0 || count > kFameLimit)
        return fail("its count of heroes is out of range");
    // Entries are read into a list of their own and moved out only after the last check, which is
    // what leaves the caller's list untouched on failure.
    std::vector<CFameEntry> read(static_cast<size_t>(count));
    for (CFameEntry& e : read) {
        int length = 0;
        if (!get(&length))
            return fail("it ends inside a hero's entry");
        if (length < 1 || static_cast<size_t>(length) > kFameNameLength + 1)
            return fail("a hero's name length is out of range");
        if (left() < static_cast<size_t>(length))
            return fail("it ends inside a hero's name");
        const auto* name = reinterpret_cast<const char*>(bytes.data() + at);
        // The length is known to be at least 1 here, so this can't wrap. A length of 1 is an empty
        // name: n is 0, the first byte must be the NUL and the search covers nothing.
        const size_t n = static_cast<size_t>(length) - 1;
        if (name[n] != '\0' || std::memchr(name, '\0', n) != nullptr)
            return fail("a hero's name is not one text ended by its NUL");
        e.name.assign(name, n);
        at += static_cast<size_t>(length);
        if (!get(&e.score) || !get(&e.second) || !get(&e.third))
            return fail("it ends inside a hero's entry");
    }
    if (left() != 0)
        return fail("bytes follow its last hero");
    *entries = std::move(read);
    return true;
}

std::string FameHallPath() {
    return (fs::path(platform::UserDataDir()) / kFameHallFileName).string();
}

std::string InstalledFameHallPath() {
    return kFameHallFileName;
}

bool WriteFileReplacing(const std::string& path, std::span<const BYTE> bytes, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const fs::path target(path);
    // The result of making the folder isn't looked at; if the folder is still missing, the open
    // below fails and gives the reason.
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    // The new file stands in the target's own folder because a rename can't cross file systems.
    // The process id keeps two running games from writing into the same one.
    const std::string aside = path + ".new" + std::to_string(::getpid());
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(std::string("it can't be made: ") + std::strerror(errno));
    size_t done = 0;
    int err = 0;
    // A write may take only part of the bytes or be interrupted by a signal, so the loop goes on
    // from what has been done.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The contents must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file. From here on err keeps the first failure, and any failure prevents the
    // rename.
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(aside.c_str(), path.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(aside.c_str());
        return fail(std::string("it can't be written: ") + std::strerror(err));
    }
    // The rename itself reaches the disk with its folder.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    // The file is already replaced at this point, so a failure to open or sync the folder doesn't
    // change the result.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
