/*
 * Packs a game's image into a save file and unpacks it again, whole in memory (Build, Parse) or as
 * a stream under an archive (GameFileWriter, GameFileReader). Both ways share one header layout
 * and its checks. New files grow under a temporary name and are renamed over the target only once
 * synced, so a failed save leaves the older file. The writer runs Create, Write, Finish; it learns
 * the sizes last, so it holds the header's place open until then. The reader needs OpenGame to
 * give ok before Read or ReadToEnd.
 */
#include "host/savegame/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <optional>

#include "host/savegame/wordpack.h"
#include "platform/archive.h"
#include "platform/diskpath.h"
#include "platform/file.h"

namespace savefile {

namespace {

void PutDword(BYTE* at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(v >> (8 * i));
}

DWORD GetDword(const BYTE* at) {
    // The last byte is widened before its shift, since 128 or more moved up by 24 would run into
    // the sign bit of an int.
    return static_cast<DWORD>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<DWORD>(at[3]) << 24;
}

// The code comes in as a value because close and unlink calls on the way here may change errno.
bool Fail(std::string* error, const std::string& what, int code) {
    if (error)
        *error = what + " (" + std::strerror(code) + ")";
    return false;
}

// One write may take only part of the bytes, or be interrupted by a signal before taking any; the
// loop goes on from what is done.
bool WriteAll(int fd, std::span<const BYTE> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, yet the callers report errno, so one is
            // supplied.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A rename changes the folder, not the file, so the folder is synced too for the new name to
// outlast a crash. Failures are passed over, as the file is already in place. The slash is kept:
// "/a.sav" gives "/", and "a.sav" gives ".".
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
    // Where the packed data ends in the file; a server block comes after this point and is not
    // counted.
    PutDword(at + 4, static_cast<DWORD>(kHeaderSize + packedBytes));
    PutDword(at + 8, kVersion);
    PutDword(at + 12, static_cast<DWORD>(packedBytes));
    PutDword(at + 16, static_cast<DWORD>(words));
}

// The bytes whose values are known only after packing. The word count belongs to the packed data,
// which is why it is counted in packedBytes though it is written along with the header.
constexpr std::size_t kFront = kHeaderSize + 4;

// An odd image's padding: the low byte of its new, even length.
void PadAndFinish(WordPacker& packer, std::uint64_t imageBytes) {
    // An image of 5 bytes gets a 6 behind it; one of 255 gets a 0, the low byte of 256.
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
    // Half the bytes plus one covers the padded word of an odd image: 5 bytes make 5 / 2 + 1 = 3
    // words.
    file.reserve(kHeaderSize + CompressedBound(image.size() / 2 + 1) + kServerBlockSize);
    WordPacker packer(file);
    packer.PutBytes(image);
    PadAndFinish(packer, image.size());
    // Runs after the packer has finished, when the count is final, and before the server block,
    // which would otherwise be counted as packed data.
    PutHeader(file.data(), file.size() - kHeaderSize, packer.Count());
    if (serverBlock)
        PutServerBlock(file);
    return file;
}

namespace {
// The file's kind by its first bytes (the header, fewer only when the file is shorter) and its
// length: magic, version, and packed data that the file holds.
ReadResult CheckHeader(std::span<const BYTE> front, std::size_t length) {
    if (front.size() < 4 || std::memcmp(front.data(), kMagic, 4) != 0)
        return ReadResult::badMagic;
    if (front.size() < kHeaderSize)
        return ReadResult::damaged;
    // The end-of-data word at 4 is not needed to read the file.
    if (GetDword(&front[8]) < kVersion)
        return ReadResult::outdated;
    // The whole header was there, so length is at least kHeaderSize and the difference can't wrap.
    // Only a size too large is refused: bytes behind the packed data, such as the server block,
    // are allowed.
    if (GetDword(&front[12]) > length - kHeaderSize)
        return ReadResult::damaged;
    return ReadResult::ok;
}
} // namespace

ReadResult Parse(std::span<const BYTE> file, std::vector<BYTE>& image) {
    image.clear();
    if (const ReadResult kind = CheckHeader(file, file.size()); kind != ReadResult::ok)
        return kind;
    const DWORD packedSize = GetDword(&file[12]);
    if (!DecompressWordBytes(file.subspan(kHeaderSize, packedSize), kMaxImageWords, image))
        return ReadResult::damaged;
    return ReadResult::ok;
}

ReplacingFile::~ReplacingFile() {
    Drop();
}

// An open descriptor means the temporary file is still unfinished. Commit gives the descriptor up
// first, so the destructor leaves a committed file alone.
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
    // A second create on the same object gives up the file begun before.
    Drop();
    if (target.empty())
        return Fail(error, "no file name", ENOENT);
    m_target = target;
    // Beside the target, so both are in one folder and the rename can replace the older file in a
    // single step.
    m_temp = m_target + ".tmp";
    m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return Fail(error, "can't be created", errno);
    return true;
}

// A failed write drops the temporary file, so later calls end here with EBADF instead of
// continuing a file with a gap.
bool ReplacingFile::Write(std::span<const BYTE> bytes, std::string* error) {
    if (m_fd < 0)
        return Fail(error, "can't be written", EBADF);
    if (!WriteAll(m_fd, bytes))
        return Failed("can't be written", errno, error);
    return true;
}

// Leaves the file position behind the bytes it wrote, so a plain Write after it would overwrite
// what follows them. Finish therefore calls it last before Commit.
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
    // The data must be on the disk before the rename; otherwise a crash could leave the save's
    // name on an incomplete file.
    if (::fsync(m_fd) != 0)
        return Failed("can't be written", errno, error);
    // Given up before the close, so that Drop can't close the number a second time. From here on
    // the failing branches remove the temporary file themselves.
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
    // Zeros hold the place of the header and word count until Finish fills them in; the packets
    // gather behind them.
    m_packed.assign(kFront, 0);
    m_imageBytes = 0;
    m_fileBytes = 0;
    m_failure.clear();
    return m_file.Create(programPath, error);
}

// Write has no result to return, so a failure leaves as an exception. The reason stays in
// m_failure, which SaveGame prefers to the exception's own text.
void GameFileWriter::WriteOut() {
    if (!m_file.Write(m_packed, &m_failure))
        throw CFileException(CFileException::hardIO, -1, m_strFileName);
    m_fileBytes += m_packed.size();
    m_packed.clear();
}

void GameFileWriter::Write(const void* buffer, UINT count) {
    // After a failure the temporary file is gone, so further data is refused rather than gathered
    // in memory.
    if (!m_failure.empty())
        throw CFileException(CFileException::hardIO, -1, m_strFileName);
    m_packer.PutBytes(std::span<const BYTE>(static_cast<const BYTE*>(buffer), count));
    m_imageBytes += count;
    if (m_packed.size() >= kWritePiece)
        WriteOut();
}

// The archive must be closed first, as SaveGame does, so that its last bytes are packed before the
// padding is worked out.
bool GameFileWriter::Finish(bool serverBlock, std::string* error) {
    if (!m_failure.empty()) {
        if (error)
            *error = m_failure;
        return false;
    }
    PadAndFinish(m_packer, m_imageBytes);
    const std::uint64_t packedBytes = m_fileBytes + m_packed.size() - kHeaderSize;
    // Returning here leaves the file uncommitted: the older save stays, and the temporary file
    // goes with the writer.
    if (m_packer.Count() > kMaxImageWords || packedBytes > kMaxFileBytes)
        return Fail(error, "the game is too large", EFBIG);
    if (serverBlock)
        PutServerBlock(m_packed);
    BYTE front[kFront];
    PutHeader(front, packedBytes, m_packer.Count());
    // Nothing has gone to the disk yet, so the reserved front is still at the start of m_packed
    // and a single write does. Otherwise the zeros are already in the file, and the front is
    // written over them after the remaining packets are appended.
    if (m_fileBytes == 0) {
        std::memcpy(m_packed.data(), front, kFront);
        return m_file.Write(m_packed, error) && m_file.Commit(error);
    }
    return m_file.Write(m_packed, error) && m_file.WriteAt(0, front, error) &&
           m_file.Commit(error);
}

namespace {
// Packed bytes are read from the disk in pieces of this size, and unpacked into a window of
// this many words for the archive.
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr std::size_t kWindowWords = 32 * 1024;
// The most bytes one packet takes.
constexpr std::size_t kLongestPacket = 1 + 2 * 127;
} // namespace

GameFileReader::GameFileReader() = default;

GameFileReader::~GameFileReader() = default;

// False means the file could not be read, with the reason in error. True means only that its front
// was judged: the caller must still look at result, and may read on only when it is ok, since the
// buffers are sized just then.
bool GameFileReader::OpenGame(const std::string& programPath, ReadResult& result,
                          std::string* error) {
    CFileException failure;
    if (!m_disk.Open(programPath.c_str(), CFile::modeRead | CFile::shareDenyWrite, &failure)) {
        if (error)
            *error = failure.what();
        return false;
    }
    m_strFileName = programPath;
    BYTE front[kFront] = {};
    std::size_t have = 0;
    DWORD length = 0;
    try {
        length = m_disk.GetLength();
        if (length > kMaxFileBytes) {
            if (error)
                *error = "too large";
            return false;
        }
        have = m_disk.Read(front, static_cast<UINT>(std::min<std::size_t>(length, kFront)));
    } catch (const CFileException& e) {
        if (error)
            *error = e.what();
        return false;
    }
    // Parse's checks on the header and the file's length, then the count's.
    result = CheckHeader(std::span<const BYTE>(front, have), length);
    if (result != ReadResult::ok)
        return true;
    const DWORD packedSize = GetDword(&front[12]);
    // The word count is the first 4 packed bytes. With fewer, front[16] may not have come from the
    // file's packed data.
    if (packedSize < 4) {
        result = ReadResult::damaged;
        return true;
    }
    m_words = GetDword(&front[16]);
    // An upper bound on the words the packets can make: 127 for every 3 bytes, and 127 more for a
    // remainder. A packed size of 10 allows 6 / 3 x 127 + 127 = 381, so a higher count is refused
    // before unpacking.
    const std::size_t most = (packedSize - 4) / 3 * 127 + 127;
    if (m_words > kMaxImageWords || m_words > most) {
        result = ReadResult::damaged;
        return true;
    }
    m_packedLeft = packedSize - 4;
    // The extra room lets a full piece be read even behind the uncut part of the longest packet.
    m_in.resize(kReadPiece + kLongestPacket);
    m_out.resize(2 * kWindowWords);
    return true;
}

// Does not return, and the callers rely on that. The flag makes later Unpack calls throw again
// instead of going on from a half-read state.
void GameFileReader::Damaged() {
    m_damaged = true;
    throw CArchiveException(CArchiveException::generic, m_strFileName);
}

// Unpacks the next window of words, reading packed pieces from the disk as they are needed.
void GameFileReader::Unpack() {
    if (m_damaged)
        Damaged();
    m_outPos = 0;
    m_outEnd = 0;
    // The last window is cut to the words still due: an image of 40000 words takes one of 32768,
    // then one of 7232.
    const std::size_t room = std::min(kWindowWords, m_words - m_filled);
    std::size_t filled = 0;
    for (;;) {
        const UnpackStop stop = UnpackPackets(std::span<const BYTE>(m_in.data(), m_inEnd), m_inPos,
                                              m_out.data(), room, filled);
        if (stop == UnpackStop::room) {
            // A packet past the count, or past the window (for the next one).
            if (room == m_words - m_filled)
                Damaged();
            break;
        }
        if (m_packedLeft == 0) {
            // The data ends: inside a packet, or before the count.
            if (m_inPos != m_inEnd || m_filled + filled != m_words)
                Damaged();
            m_done = true;
            break;
        }
        // The next piece after the packet cut by the end of the last.
        const std::size_t rest = m_inEnd - m_inPos;
        // The regions may overlap, hence memmove. Moving the cut packet to the front lets its
        // missing bytes land right behind it.
        std::memmove(m_in.data(), m_in.data() + m_inPos, rest);
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(m_packedLeft, m_in.size() - rest));
        const UINT got = m_disk.Read(m_in.data() + rest, static_cast<UINT>(want));
        // The header's size was checked against the file's length, so a short read here means that
        // the data is not all there.
        if (got != want)
            Damaged();
        m_packedLeft -= want;
        m_inPos = 0;
        m_inEnd = rest + want;
    }
    m_filled += filled;
    // Follows the words really unpacked, as a window can end below its room when the next packet
    // doesn't fit.
    m_outEnd = 2 * filled;
}

// Gives fewer bytes than asked only at the image's end. m_done is looked at only once the window
// is empty, because Unpack sets it together with the last words. With 4 bytes left in the window,
// a read of 10 copies 4, unpacks, then copies 6.
UINT GameFileReader::Read(void* buffer, UINT count) {
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_outPos == m_outEnd) {
            if (m_done)
                break;
            Unpack();
            continue;
        }
        const std::size_t n = std::min<std::size_t>(count - done, m_outEnd - m_outPos);
        std::memcpy(out + done, m_out.data() + m_outPos, n);
        m_outPos += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

// The archive may stop before the image's end. Unpacking the rest, whose words are dropped, still
// checks every remaining packet and the word count, so LoadGame accepts a game only when its
// packed data holds together to the end.
bool GameFileReader::ReadToEnd() {
    try {
        while (!m_done)
            Unpack();
    } catch (const CArchiveException&) {
        return false;
    } catch (const CFileException&) {
        return false;
    }
    return !m_damaged;
}

} // namespace savefile
