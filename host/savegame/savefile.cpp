#include "host/savegame/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

} // namespace

std::vector<BYTE> Build(std::span<const BYTE> image, bool serverBlock) {
    std::vector<WORD> words((image.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < image.size(); i += 2)
        words[i / 2] = static_cast<WORD>(image[i] | image[i + 1] << 8);
    if (image.size() % 2 != 0)
        words.back() = static_cast<WORD>(image.back() | static_cast<BYTE>(image.size() + 1) << 8);
    const std::vector<BYTE> packed = CompressWords(words);

    std::vector<BYTE> file(kHeaderSize);
    std::memcpy(file.data(), kMagic, 4);
    PutDword(&file[4], static_cast<DWORD>(kHeaderSize + packed.size()));
    PutDword(&file[8], kVersion);
    PutDword(&file[12], static_cast<DWORD>(packed.size()));
    file.insert(file.end(), packed.begin(), packed.end());
    if (serverBlock) {
        const std::size_t at = file.size();
        file.resize(at + kServerBlockSize, 0);
        std::memcpy(&file[at], kServerBlockText, std::strlen(kServerBlockText) + 1);
    }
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
    const std::optional<std::vector<WORD>> words =
        DecompressWords(file.subspan(kHeaderSize, packedSize), kMaxImageWords);
    if (!words)
        return ReadResult::damaged;
    image.resize(words->size() * 2);
    for (std::size_t i = 0; i < words->size(); ++i) {
        image[2 * i] = static_cast<BYTE>((*words)[i]);
        image[2 * i + 1] = static_cast<BYTE>((*words)[i] >> 8);
    }
    return ReadResult::ok;
}

bool WriteReplacing(const std::string& programPath, std::span<const BYTE> bytes,
                    std::string* error) {
    if (programPath.empty())
        return Fail(error, "no file name", ENOENT);
    return WriteReplacingOnDisk(platform::ToDiskPath(programPath), bytes, error);
}

bool WriteReplacingOnDisk(const std::string& target, std::span<const BYTE> bytes,
                          std::string* error) {
    if (target.empty())
        return Fail(error, "no file name", ENOENT);
    const std::string temp = target + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(error, "can't be created", errno);
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(error, "can't be written", code);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return Fail(error, "can't be written", code);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return Fail(error, "can't be replaced", code);
    }
    SyncFolderOf(target);
    return true;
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
