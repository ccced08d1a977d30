// The saved game file (.sav): a 16-byte header ("Tsg&", the offset where the packed data ends,
// the version, the packed size C), the scenario image packed with the word compression, and on
// a multiplayer host's save a 256-byte server block after it. All integers little-endian.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "host/savegame/wordpack.h"
#include "platform/file.h"
#include "platform/wintypes.h"

namespace savefile {

inline constexpr char kMagic[4] = {'T', 's', 'g', '&'};
inline constexpr DWORD kVersion = 0x0BAD0002;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kServerBlockSize = 256;
inline constexpr const char* kServerBlockText = "Server Multiplayer save file.";
// Files and images beyond these are refused when read.
inline constexpr std::size_t kMaxFileBytes = 256u << 20;
inline constexpr std::size_t kMaxImageWords = 256u << 20;

// The file for a scenario image (an odd image gets one padding byte first: the low byte of its
// new length).
std::vector<BYTE> Build(std::span<const BYTE> image, bool serverBlock);

enum class ReadResult {
    ok,
    badMagic, // not a saved game
    outdated, // a version before kVersion (later ones are read)
    damaged,  // the header or the packed data is broken
};
// Checks the file and unpacks its image (2 x the word count bytes, the padding included).
ReadResult Parse(std::span<const BYTE> file, std::vector<BYTE>& image);

// A file that takes the place of the one at a program path once it is whole: written beside it
// (the name with ".tmp"), synced, renamed over it, and its folder synced. Dropped before Commit
// (or after a failure) it leaves the old file as it was and nothing beside it.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Each false has the reason in error.
    bool Create(const std::string& programPath, std::string* error);
    // The same for a path on disk.
    bool CreateOnDisk(const std::string& diskPath, std::string* error);
    bool Write(std::span<const BYTE> bytes, std::string* error);
    // Over bytes written before, at offset.
    bool WriteAt(std::size_t offset, std::span<const BYTE> bytes, std::string* error);
    bool Commit(std::string* error);

private:
    bool Failed(const std::string& what, int code, std::string* error);
    void Drop();

    int m_fd = -1;
    std::string m_target;
    std::string m_temp;
};

// A saved game written while its scenario image is made: an archive stores the image into it
// (it packs the words as they come and writes the packets out a piece at a time), and Finish
// pads and packs the end, frames it and puts the file in place. The file's bytes are those of
// Build of the whole image; the image is never held whole.
class GameFileWriter final : public CFile {
public:
    GameFileWriter();
    ~GameFileWriter() override;

    // Creates the file beside the program path's (ReplacingFile).
    bool Create(const std::string& programPath, std::string* error);
    // Image bytes; a disk error raises CFileException (Failure tells it).
    void Write(const void* buffer, UINT count) override;
    // The end of the image, the server block when asked for, the header; then the file takes
    // the old one's place. False with the reason when it does not.
    bool Finish(bool serverBlock, std::string* error);
    // Why the last write failed ("" when none did).
    const std::string& Failure() const { return m_failure; }

private:
    void WriteOut();

    ReplacingFile m_file;
    std::vector<BYTE> m_packed;
    WordPacker m_packer{m_packed};
    std::uint64_t m_imageBytes = 0;
    std::uint64_t m_fileBytes = 0;
    std::string m_failure;
};

// A saved game read as its scenario image is needed: OpenGame checks the header and the word
// count, an archive then loads the image through Read, which reads and unpacks the packets a
// piece at a time (the file and the image are never held whole), and ReadToEnd checks the
// packets the archive left. A damaged packet raises CArchiveException where it is met.
class GameFileReader final : public CFile {
public:
    GameFileReader();
    ~GameFileReader() override;

    // False with the reason when the file can't be opened or read, or is beyond kMaxFileBytes;
    // otherwise the file's kind (Parse's results).
    bool OpenGame(const std::string& programPath, ReadResult& result, std::string* error);
    // Image bytes; fewer than count only at the end of the image.
    UINT Read(void* buffer, UINT count) override;
    // The image's length in bytes (its words'), what Read gives in all.
    DWORD GetLength() const override { return static_cast<DWORD>(2 * m_words); }
    // Unpacks what is left: false when the packets are damaged anywhere.
    bool ReadToEnd();

private:
    void Unpack();
    [[noreturn]] void Damaged();

    CFile m_disk;
    std::uint64_t m_packedLeft = 0; // packed bytes still on disk
    std::vector<BYTE> m_in;         // packed bytes read, from m_inPos on not yet unpacked
    std::size_t m_inPos = 0;
    std::size_t m_inEnd = 0;
    std::vector<BYTE> m_out; // image bytes unpacked, from m_outPos on not yet read
    std::size_t m_outPos = 0;
    std::size_t m_outEnd = 0;
    std::size_t m_words = 0;  // the image's word count
    std::size_t m_filled = 0; // words unpacked so far
    bool m_done = false;      // every packet unpacked and checked
    bool m_damaged = false;
};

// Writes the bytes to the program path beside it first, syncs them and renames them over the
// file, so that a failure at any point leaves the old file whole. False, with the reason,
// when the file was not replaced.
bool WriteReplacing(const std::string& programPath, std::span<const BYTE> bytes,
                    std::string* error);
// The same for a path on disk, as it stands.
bool WriteReplacingOnDisk(const std::string& diskPath, std::span<const BYTE> bytes,
                          std::string* error);
} // namespace savefile
