#include "host/savegame/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <optional>

#include "host/savegame/wordpack.h"
#include "platform/diskpath.h"
#include "platform/file.h"

namespace savefile {

namespace {

void PutDword(BYTE* at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(v >> (8 * i));
}

DWORD GetDword(const BYTE* at) {
    return static_cast<DWORD>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<DWORD>(at[3]) << 24;
}

bool Fail(std::string* error, const std::string& what, int code) {
    if (error)
        *error = what + " (" + std::strerror(code) + ")";
    return false;
}

bool WriteAll(int fd, std::span<const BYTE> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolderOf(const std::string& diskPath) {
    const std::size_t slash = diskPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : diskPath.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The header and the word count in front of the packets, for packets of packedBytes bytes
// (the count included) of an image of words words.
void PutHeader(BYTE* at, std::size_t packedBytes, std::size_t words) {
    std::memcpy(at, kMagic, 4);
    PutDword(at + 4, static_cast<DWORD>(kHeaderSize + packedBytes));
    PutDword(at + 8, kVersion);
    PutDword(at + 12, static_cast<DWORD>(packedBytes));
    PutDword(at + 16, static_cast<DWORD>(words));
}

constexpr std::size_t kFront = kHeaderSize + 4;

// An odd image's padding: the low byte of its new, even length.
void PadAndFinish(WordPacker& packer, std::uint64_t imageBytes) {
    if (imageBytes % 2 != 0) {
        const BYTE pad = static_cast<BYTE>(imageBytes + 1);
        packer.PutBytes(std::span<const BYTE>(&pad, 1));
    }
    packer.Finish();
}

void PutServerBlock(std::vector<BYTE>& out) {
    const std::size_t at = out.size();
    out.resize(at + kServerBlockSize, 0);
    std::memcpy(&out[at], kServerBlockText, std::strlen(kServerBlockText) + 1);
}

} // namespace

std::vector<BYTE> Build(std::span<const BYTE> image, bool serverBlock) {
    std::vector<BYTE> file(kFront);
    file.reserve(kHeaderSize + CompressedBound(image.size() / 2 + 1) + kServerBlockSize);
    WordPacker packer(file);
    packer.PutBytes(image);
    PadAndFinish(packer, image.size());
    PutHeader(file.data(), file.size() - kHeaderSize, packer.Count());
    if (serverBlock)
        PutServerBlock(file);
    return file;
}

ReadResult Parse(std::span<const BYTE> file, std::vector<BYTE>& image) {
    image.clear();
    if (file.size() < 4 || std::memcmp(file.data(), kMagic, 4) != 0)
        return ReadResult::badMagic;
    if (file.size() < kHeaderSize)
        return ReadResult::damaged;
    // The end-of-data word at 4 is not needed to read the file.
    if (GetDword(&file[8]) < kVersion)
        return ReadResult::outdated;
    const DWORD packedSize = GetDword(&file[12]);
    if (packedSize > file.size() - kHeaderSize)
        return ReadResult::damaged;
    if (!DecompressWordBytes(file.subspan(kHeaderSize, packedSize), kMaxImageWords, image))
        return ReadResult::damaged;
    return ReadResult::ok;
}

ReplacingFile::~ReplacingFile() {
    Drop();
}

void ReplacingFile::Drop() {
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.c_str());
    }
    m_fd = -1;
}

bool ReplacingFile::Failed(const std::string& what, int code, std::string* error) {
    Drop();
    return Fail(error, what, code);
}

bool ReplacingFile::Create(const std::string& programPath, std::string* error) {
    if (programPath.empty())
        return Fail(error, "no file name", ENOENT);
    return CreateOnDisk(platform::ToDiskPath(programPath), error);
}

bool ReplacingFile::CreateOnDisk(const std::string& target, std::string* error) {
    Drop();
    if (target.empty())
        return Fail(error, "no file name", ENOENT);
    m_target = target;
    m_temp = m_target + ".tmp";
    m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return Fail(error, "can't be created", errno);
    return true;
}

bool ReplacingFile::Write(std::span<const BYTE> bytes, std::string* error) {
    if (m_fd < 0)
        return Fail(error, "can't be written", EBADF);
    if (!WriteAll(m_fd, bytes))
        return Failed("can't be written", errno, error);
    return true;
}

bool ReplacingFile::WriteAt(std::size_t offset, std::span<const BYTE> bytes, std::string* error) {
    if (m_fd < 0)
        return Fail(error, "can't be written", EBADF);
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0 || !WriteAll(m_fd, bytes))
        return Failed("can't be written", errno, error);
    return true;
}

bool ReplacingFile::Commit(std::string* error) {
    if (m_fd < 0)
        return Fail(error, "can't be written", EBADF);
    if (::fsync(m_fd) != 0)
        return Failed("can't be written", errno, error);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(m_temp.c_str());
        return Fail(error, "can't be written", code);
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int code = errno;
        ::unlink(m_temp.c_str());
        return Fail(error, "can't be replaced", code);
    }
    SyncFolderOf(m_target);
    return true;
}

bool WriteReplacing(const std::string& programPath, std::span<const BYTE> bytes,
                    std::string* error) {
    ReplacingFile file;
    return file.Create(programPath, error) && file.Write(bytes, error) && file.Commit(error);
}

bool WriteReplacingOnDisk(const std::string& target, std::span<const BYTE> bytes,
                          std::string* error) {
    ReplacingFile file;
    return file.CreateOnDisk(target, error) && file.Write(bytes, error) && file.Commit(error);
}

namespace {
// The packets go to the disk in pieces of about this size.
constexpr std::size_t kWritePiece = 64 * 1024;
} // namespace

GameFileWriter::GameFileWriter() = default;

GameFileWriter::~GameFileWriter() = default;

bool GameFileWriter::Create(const std::string& programPath, std::string* error) {
    m_packed.assign(kFront, 0);
    m_imageBytes = 0;
    m_fileBytes = 0;
    m_failure.clear();
    return m_file.Create(programPath, error);
}

void GameFileWriter::WriteOut() {
    if (!m_file.Write(m_packed, &m_failure))
        throw CFileException(CFileException::hardIO, -1, m_strFileName);
    m_fileBytes += m_packed.size();
    m_packed.clear();
}

void GameFileWriter::Write(const void* buffer, UINT count) {
    if (!m_failure.empty())
        throw CFileException(CFileException::hardIO, -1, m_strFileName);
    m_packer.PutBytes(std::span<const BYTE>(static_cast<const BYTE*>(buffer), count));
    m_imageBytes += count;
    if (m_packed.size() >= kWritePiece)
        WriteOut();
}

bool GameFileWriter::Finish(bool serverBlock, std::string* error) {
    if (!m_failure.empty()) {
        if (error)
            *error = m_failure;
        return false;
    }
    PadAndFinish(m_packer, m_imageBytes);
    const std::uint64_t packedBytes = m_fileBytes + m_packed.size() - kHeaderSize;
    if (m_packer.Count() > kMaxImageWords || packedBytes > kMaxFileBytes)
        return Fail(error, "the game is too large", EFBIG);
    if (serverBlock)
        PutServerBlock(m_packed);
    BYTE front[kFront];
    PutHeader(front, packedBytes, m_packer.Count());
    if (m_fileBytes == 0) {
        std::memcpy(m_packed.data(), front, kFront);
        return m_file.Write(m_packed, error) && m_file.Commit(error);
    }
    return m_file.Write(m_packed, error) && m_file.WriteAt(0, front, error) &&
           m_file.Commit(error);
}

bool ReadWhole(const std::string& programPath, std::vector<BYTE>& bytes, std::string* error) {
    bytes.clear();
    CFile file;
    CFileException failure;
    if (!file.Open(programPath.c_str(), CFile::modeRead | CFile::shareDenyWrite, &failure)) {
        if (error)
            *error = failure.what();
        return false;
    }
    try {
        const DWORD length = file.GetLength();
        if (length > kMaxFileBytes) {
            if (error)
                *error = "too large";
            return false;
        }
        bytes.resize(length);
        if (file.Read(bytes.data(), length) != length) {
            if (error)
                *error = "the file ended early";
            return false;
        }
        file.Close();
    } catch (const CFileException& e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

} // namespace savefile
