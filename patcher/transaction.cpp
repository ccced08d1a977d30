#include "patcher/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "patcher/replacefile.h"
#include "patcher/sha256.h"
#include "patcher/system.h"

namespace {

constexpr int MaxChunks = 1000;
constexpr int MaxNameAttempts = 100;

// Closes a descriptor when it goes out of scope.
struct CDescriptor {
    int fd = -1;
    ~CDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Fills the buffer unless the file ends first: the bytes read, or -1.
long ReadChunk(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

std::string Reason(int error) {
    return " (" + ErrorText(error) + ")";
}

// A second name beside the path that is not taken ("<path>.<tag><pid>-<n>"), made by `make`;
// 0 or the errno value of the failure.
int MakeUniqueName(const std::string& path, const char* tag, std::string* made,
                   const std::function<int(const std::string&)>& make) {
    const std::string base = path + "." + tag + std::to_string(::getpid()) + "-";
    int error = EEXIST;
    for (int n = 0; n < MaxNameAttempts && error == EEXIST; ++n) {
        *made = base + std::to_string(n);
        error = make(*made);
    }
    if (error)
        made->clear();
    return error;
}

} // namespace

CPatchTransaction::CPatchTransaction(CPatchSystem& system, std::size_t chunkSize)
    : m_system(system), m_chunkSize(chunkSize ? chunkSize : 1) {}

CPatchTransaction::~CPatchTransaction() {
    for (const File& f : m_files)
        if (!f.staged.empty())
            m_system.Remove(f.staged);
}

bool CPatchTransaction::Stage(const std::string& name, const std::string& source,
                              const std::string& target, const std::string& digest,
                              std::string* message) {
    File f;
    f.name = name;
    f.source = source;
    f.target = target;
    const int error = MakeUniqueName(target, "new", &f.staged, [&](const std::string& staged) {
        return m_system.Link(source, staged);
    });
    // One file system: the new name is the move, and the source goes once all is installed.
    // Another one: a copy, and the patch keeps its files. Where links can't be made (a file
    // system without them), a copy stands for the move.
    f.moved = error != EXDEV;
    if (error && !Copy(f, digest, message))
        return false;
    m_files.push_back(std::move(f));
    return true;
}

bool CPatchTransaction::Copy(File& f, const std::string& digest, std::string* message) {
    const CDescriptor in{::open(f.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = in.fd < 0 ? errno : EINVAL;
        *message = "Cannot open " + f.name + " for reading" + Reason(error) + ". Aborting..\n";
        return false;
    }
    CReplacementFile file(m_system, f.target, st.st_mode & 0777);
    if (!file.IsOpen()) {
        *message =
            "Cannot open " + f.target + " for writing" + Reason(file.Error()) + ". Aborting..\n";
        return false;
    }
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[m_chunkSize]);
    if (!buffer) {
        *message = "Not enough memory to copy " + f.name + ". Aborting..\n";
        return false;
    }
    CSha256 sha;
    for (int chunks = 1;; ++chunks) {
        const long got = ReadChunk(in.fd, buffer.get(), m_chunkSize);
        if (got < 0) {
            *message = "Cannot read " + f.name + Reason(errno) + ". Aborting..\n";
            return false;
        }
        sha.Update(buffer.get(), static_cast<size_t>(got));
        if (!file.Write(buffer.get(), static_cast<size_t>(got))) {
            *message = "Cannot write " + f.target + Reason(file.Error()) + ". Aborting..\n";
            return false;
        }
        // A file that fills the last allowed read needs one more to see its end.
        if (chunks > MaxChunks) {
            *message = "Too large files. Aborting..\n";
            return false;
        }
        if (static_cast<size_t>(got) < m_chunkSize)
            break;
    }
    if (CSha256::Hex(sha.Final()) != digest) {
        *message = f.name + " changed while it was copied; the patch is damaged. Aborting..\n";
        return false;
    }
    f.staged = file.Keep();
    if (f.staged.empty()) {
        *message = "Cannot write " + f.target + Reason(file.Error()) + ". Aborting..\n";
        return false;
    }
    return true;
}

bool CPatchTransaction::KeepOld(File& f) {
    struct stat st;
    if (::lstat(f.target.c_str(), &st) != 0)
        return errno == ENOENT; // nothing there to keep
    // A second name keeps the old file where it is until the new one replaces it.
    int error = MakeUniqueName(f.target, "old", &f.backup, [&](const std::string& backup) {
        return m_system.Link(f.target, backup);
    });
    if (error && error != EEXIST) {
        // Without links the old file moves aside for the moment.
        error = MakeUniqueName(f.target, "old", &f.backup, [&](const std::string& backup) {
            struct stat taken;
            if (::lstat(backup.c_str(), &taken) == 0)
                return EEXIST;
            return m_system.Rename(f.target, backup);
        });
        f.backupRenamed = error == 0;
    }
    errno = error;
    return error == 0;
}

bool CPatchTransaction::Commit(const std::function<void(const File&)>& done, std::string* message) {
    for (size_t i = 0; i < m_files.size(); ++i) {
        File& f = m_files[i];
        if (!KeepOld(f)) {
            *message = "Cannot keep the old " + f.target + " aside" + Reason(errno) +
                       ". Aborting..\n" + Undo(i);
            return false;
        }
        if (const int error = m_system.Rename(f.staged, f.target)) {
            *message = "Cannot move " + f.name + " to " + f.target + Reason(error) +
                       ". Aborting..\n" + Undo(i);
            return false;
        }
        f.staged.clear();
        f.installed = true;
        done(f);
    }
    message->clear();
    for (File& f : m_files) {
        if (f.backup.empty())
            continue;
        if (const int error = m_system.Remove(f.backup))
            *message += "Cannot remove the old " + f.backup + Reason(error) + ".\n";
        f.backup.clear();
    }
    return true;
}

std::string CPatchTransaction::Undo(size_t failed) {
    std::string out;
    const auto putBack = [&](File& f) {
        if (const int error = m_system.Rename(f.backup, f.target)) {
            out += "Cannot put the old " + f.target + " back" + Reason(error) + "; it is kept as " +
                   f.backup + ".\n";
            return;
        }
        f.backup.clear();
        f.backupRenamed = false;
    };
    // The file that failed still has its old one in place, unless that was moved aside.
    File& f = m_files[failed];
    if (!f.backup.empty()) {
        if (f.backupRenamed)
            putBack(f);
        else if (m_system.Remove(f.backup) == 0)
            f.backup.clear();
    }
    for (size_t i = failed; i-- > 0;) {
        File& g = m_files[i];
        if (!g.backup.empty()) {
            putBack(g);
        } else if (const int error = m_system.Remove(g.target)) {
            out += "Cannot remove the new " + g.target + Reason(error) + ".\n";
            continue;
        }
        g.installed = false;
    }
    return out.empty() ? "Nothing was installed; the game is as it was.\n" : out;
}

std::vector<std::string> CPatchTransaction::RemoveMovedSources() {
    std::vector<std::string> left;
    for (const File& f : m_files) {
        if (!f.moved || !f.installed)
            continue;
        if (const int error = m_system.Remove(f.source))
            left.push_back("Cannot remove " + f.name + " from the patch folder" + Reason(error) +
                           ".");
    }
    return left;
}
