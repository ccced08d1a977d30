/*
 * Gives files on disk and files in memory the same set of operations, the first through POSIX
 * descriptors and the second through a byte vector with its own position. Open maps the name with
 * ToDiskPath and reports failure by its result and the optional error object, whereas the later
 * operations throw CFileException. System errors pass through OsErrorToCause, which picks the
 * cause while the exception keeps the errno value as well. A CFile without an open file holds
 * hFileNull, and the operations that need a descriptor test for it first.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/diskpath.h"

CFileException::CFileException(int cause, LONG osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

const char* CFileException::CauseText(int cause) {
    switch (cause) {
    case none:
        return "No error occurred.";
    case fileNotFound:
        return "The file could not be located.";
    case badPath:
        return "All or part of the path is invalid.";
    case tooManyOpenFiles:
        return "The permitted number of open files was exceeded.";
    case accessDenied:
        return "The file could not be accessed.";
    case invalidFile:
        return "There was an attempt to use an invalid file handle.";
    case removeCurrentDir:
        return "The current working directory cannot be removed.";
    case directoryFull:
        return "There are no more directory entries.";
    case badSeek:
        return "There was an error trying to set the file pointer.";
    case hardIO:
        return "There was a hardware error.";
    case sharingViolation:
        return "SHARE.EXE was not loaded, or a shared region was locked.";
    case lockViolation:
        return "There was an attempt to lock a region that was already locked.";
    case diskFull:
        return "The disk is full.";
    case endOfFile:
        return "The end of file was reached.";
    default:
        return "An unspecified error occurred.";
    }
}

// Several errno values share one cause, so callers that need the exact reason must look at the OS
// error kept beside it. EISDIR, which Open also sets itself for directories, becomes accessDenied.
int CFileException::OsErrorToCause(int err) {
    switch (err) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case EIO:
        return hardIO;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    case EDEADLK:
    case ENOLCK:
        return lockViolation;
    default:
        return generic;
    }
}

void CFileException::ThrowOsError(int err, const std::string& fileName) {
    throw CFileException(OsErrorToCause(err), err, fileName);
}

CFile::CFile() = default;

// A constructor that throws gets no destructor call; that leaks nothing here, since a failed Open
// leaves no descriptor behind.
CFile::CFile(const char* fileName, UINT openFlags) {
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        throw error;
}

CFile::~CFile() {
    // With m_bCloseOnDelete off the descriptor stays open and outlives the object.
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Close();
}

void CFile::ThrowCause(int cause) const {
    // The -1 says that the cause was decided here and no errno value belongs to it.
    throw CFileException(cause, -1, m_strFileName);
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    // The file held before is closed first, so it is gone even when the new open fails.
    if (m_hFile != hFileNull)
        Close();
    m_strFileName = fileName ? fileName : "";

    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    int flags = O_CLOEXEC;
    // The two low bits choose the access; their fourth value is refused before the disk is
    // touched.
    switch (openFlags & 3) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        if (error)
            *error = CFileException(CFileException::generic, EINVAL, m_strFileName);
        return FALSE;
    }
    // modeCreate alone empties a file that exists; with modeNoTruncate the contents stay and a
    // file is made only when there is none.
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }

    int err = 0;
    int fd = -1;
    // A null name was stored as an empty one, and both are reported as not found.
    if (m_strFileName.empty()) {
        err = ENOENT;
    } else {
        const std::string disk = platform::ToDiskPath(m_strFileName);
        fd = ::open(disk.c_str(), flags, 0644);
        if (fd < 0) {
            err = errno;
        } else {
            // A directory is not a file to this class.
            struct stat st;
            // The system lets a directory be opened for reading, so the type has to be checked
            // after the open. Testing the descriptor rather than the path ensures that the thing
            // checked is the thing opened.
            if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                ::close(fd);
                fd = -1;
                err = EISDIR;
            }
        }
    }
    if (fd < 0) {
        if (error)
            *error = CFileException(CFileException::OsErrorToCause(err), err, m_strFileName);
        return FALSE;
    }
    m_hFile = fd;
    m_bCloseOnDelete = TRUE;
    // Success overwrites the error object too, so a cause from an earlier attempt doesn't linger.
    if (error)
        *error = CFileException(CFileException::none, 0, m_strFileName);
    return TRUE;
}

LONG CFile::Seek(LONG offset, UINT from) {
    if (m_hFile == hFileNull)
        ThrowCause(CFileException::invalidFile);
    if (from > end)
        ThrowCause(CFileException::badSeek);
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(m_hFile, offset, whence);
    if (pos < 0) {
        // lseek answers EINVAL for a position before the start of the file, which is the caller's
        // mistake; other errors keep their errno value.
        if (errno == EINVAL)
            ThrowCause(CFileException::badSeek);
        CFileException::ThrowOsError(errno, m_strFileName);
    }
    if (pos > std::numeric_limits<LONG>::max())
        ThrowCause(CFileException::badSeek);
    return static_cast<LONG>(pos);
}

DWORD CFile::GetLength() const {
    if (m_hFile == hFileNull)
        ThrowCause(CFileException::invalidFile);
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    return static_cast<DWORD>(st.st_size);
}

DWORD CFile::GetPosition() const {
    if (m_hFile == hFileNull)
        ThrowCause(CFileException::invalidFile);
    // A move of 0 from the current place reports the position without changing it.
    const off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    return static_cast<DWORD>(pos);
}

void CFile::SetLength(DWORD newLength) {
    if (m_hFile == hFileNull)
        ThrowCause(CFileException::invalidFile);
    // Growth reads back as zeros, and the file position stays where it was, even past a new,
    // shorter end.
    if (::ftruncate(m_hFile, static_cast<off_t>(newLength)) != 0)
        CFileException::ThrowOsError(errno, m_strFileName);
}

UINT CFile::Read(void* buffer, UINT count) {
    if (m_hFile == hFileNull)
        ThrowCause(CFileException::invalidFile);
    UINT done = 0;
    // One read may deliver less than asked, so it repeats until the count is reached or the file
    // ends. If 100 bytes are wanted and the calls give 60 and then 0, the result is 60; a short
    // result therefore means the end of the file, not an error.
    while (done < count) {
        const ssize_t n = ::read(m_hFile, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            // A signal interrupted the call before any byte arrived; the same request is made
            // again.
            if (errno == EINTR)
                continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    if (m_hFile == hFileNull)
        ThrowCause(CFileException::invalidFile);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_hFile, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        // Without this a write that makes no progress would keep the loop running for ever.
        if (n == 0)
            ThrowCause(CFileException::diskFull);
        done += static_cast<UINT>(n);
    }
}

void CFile::Flush() {
    if (m_hFile == hFileNull)
        return;
    // EINVAL and EROFS mean that this kind of file can't be synced, which isn't treated as a
    // failure to store data.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Close() {
    int err = 0;
    if (m_hFile != hFileNull && ::close(m_hFile) != 0)
        err = errno;
    // The handle is forgotten before any throw, so a failed close is not tried again on a number
    // the system may have given to another file. EINTR is ignored for the same reason.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (err != 0 && err != EINTR)
        CFileException::ThrowOsError(err, m_strFileName);
}

// Unlike Close it drops any error, so it can be used while another failure is being handled.
void CFile::Abort() {
    if (m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

void CFile::SetLock(int type, DWORD position, DWORD count) {
    if (m_hFile == hFileNull)
        ThrowCause(CFileException::invalidFile);
    struct flock fl{};
    fl.l_type = static_cast<short>(type);
    fl.l_whence = SEEK_SET;
    fl.l_start = position;
    fl.l_len = count;
    // F_SETLK returns at once instead of waiting for the range. Such locks belong to the process,
    // so two CFile objects in one process don't hold each other off.
    if (::fcntl(m_hFile, F_SETLK, &fl) != 0)
        ThrowCause(CFileException::lockViolation);
}

void CFile::LockRange(DWORD position, DWORD count) { SetLock(F_WRLCK, position, count); }

void CFile::UnlockRange(DWORD position, DWORD count) { SetLock(F_UNLCK, position, count); }

CFile* CFile::Duplicate() const {
    if (m_hFile == hFileNull)
        ThrowCause(CFileException::invalidFile);
    // The new descriptor is closed on its own but shares the file position with the old one: a
    // Seek or Read through either moves both. The caller owns the returned object.
    const int fd = ::fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    auto* copy = new CFile;
    copy->m_hFile = fd;
    copy->m_bCloseOnDelete = TRUE;
    copy->m_strFileName = m_strFileName;
    return copy;
}

std::string CFile::GetFileName() const {
    // Either separator counts, so "data\maps/a.bin" gives "a.bin", and a name ending in a
    // separator gives an empty string.
    const size_t slash = m_strFileName.find_last_of("\\/");
    return slash == std::string::npos ? m_strFileName : m_strFileName.substr(slash + 1);
}

// --- CMemFile

CMemFile::CMemFile(const void* data, size_t size)
    : m_data(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size) {}

// Contents come from the constructor or from Write; there is no name to open, so this refuses
// every call.
BOOL CMemFile::Open(const char*, UINT, CFileException* error) {
    if (error)
        *error = CFileException(CFileException::generic);
    return FALSE;
}

LONG CMemFile::Seek(LONG offset, UINT from) {
    if (from > end)
        ThrowCause(CFileException::badSeek);
    // The sum is made in 64 bits, so a large position plus a large offset is caught by the range
    // check instead of wrapping. A position past the end is accepted: Read then returns 0 and
    // Write fills the gap.
    const std::int64_t base = from == begin     ? 0
                              : from == current ? std::int64_t(m_pos)
                                                : std::int64_t(m_data.size());
    const std::int64_t pos = base + offset;
    if (pos < 0 || pos > std::numeric_limits<LONG>::max())
        ThrowCause(CFileException::badSeek);
    m_pos = static_cast<DWORD>(pos);
    return static_cast<LONG>(pos);
}

void CMemFile::SetLength(DWORD newLength) {
    m_data.resize(newLength);
    // Shortening pulls the position back to the new end, which the disk version doesn't do.
    if (m_pos > newLength)
        m_pos = newLength;
}

UINT CMemFile::Read(void* buffer, UINT count) {
    if (m_pos >= m_data.size() || count == 0)
        return 0;
    // With 10 bytes held, the position at 7 and 5 wanted, 3 are copied.
    const size_t n = std::min<size_t>(count, m_data.size() - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += static_cast<DWORD>(n);
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
    const size_t end = size_t(m_pos) + count;
    // The limit is checked before the data changes, so a refused write leaves contents and
    // position as they were.
    if (end > std::numeric_limits<LONG>::max())
        ThrowCause(CFileException::diskFull);
    const BYTE* bytes = static_cast<const BYTE*>(buffer);
    if (m_pos == m_data.size()) {
        // Appending: the vector grows without clearing what is written over at once.
        m_data.insert(m_data.end(), bytes, bytes + count);
    } else {
        // The resize fills any gap with zeros: 4 bytes held, position 10 and 2 written give 12
        // bytes, with 4 to 9 zero.
        if (end > m_data.size())
            m_data.resize(end);
        if (count)
            std::memcpy(m_data.data() + m_pos, bytes, count);
    }
    m_pos = static_cast<DWORD>(end);
}

CFile* CMemFile::Duplicate() const {
    auto* copy = new CMemFile(m_data);
    // The copy starts at the same place but then moves independently, unlike a duplicated disk
    // file.
    copy->m_pos = m_pos;
    return copy;
}
