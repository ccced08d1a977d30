// The saved game file: its header and server block, the checks of a file read back, and the
// writing that replaces an old file only once the new one is whole on the disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/savegame/savefile.h"
#include "host/savegame/wordpack.h"
#include "platform/archive.h"
#include "tests/support/tempdir.h"

namespace {

// Copies the bytes out, since a header field in a byte vector need not be aligned for a DWORD. The
// caller makes sure that four bytes are there from the offset on.
DWORD DwordAt(const std::vector<BYTE>& bytes, size_t at) {
    DWORD v = 0;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

// A fixed pattern that climbs unevenly (0, 1, 2, 4, 5, 7) and wraps to 0 at i = 183, where 183 * 7
// / 5 is 256. The same n gives the same image, so tests can build it again to compare.
std::vector<BYTE> Image(size_t n) {
    std::vector<BYTE> image(n);
    for (size_t i = 0; i < n; ++i)
        image[i] = static_cast<BYTE>(i * 7 / 5);
    return image;
}

// A file that can't be opened reads as empty, so a comparison with expected bytes fails instead of
// the test stopping here.
std::vector<BYTE> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(SaveFile, TheHeaderFramesThePackedImageAndAServerSaveEndsWithItsBlock) {
    // An even length, so the image comes back without a padding byte and can be compared whole.
    const std::vector<BYTE> image = Image(1000);
    for (const bool server : {false, true}) {
        const std::vector<BYTE> file = savefile::Build(image, server);
        ASSERT_GE(file.size(), 16u);
        EXPECT_EQ(std::memcmp(file.data(), "Tsg&", 4), 0);
        const DWORD packed = DwordAt(file, 12);
        // The word at 4 is the offset where the packed data ends. It leaves out the server block,
        // so the same sum holds for both kinds of file.
        EXPECT_EQ(DwordAt(file, 4), 16 + packed);
        EXPECT_EQ(DwordAt(file, 8), 0x0BAD0002u);
        // The server block adds 256 bytes: 16 + 256 = 272.
        EXPECT_EQ(file.size(), (server ? 272 : 16) + packed);
        if (server) {
            const char* text = "Server Multiplayer save file.";
            // One byte more than the text's 29 is compared, to take in its terminating zero.
            EXPECT_EQ(std::memcmp(&file[16 + packed], text, std::strlen(text) + 1), 0);
            // Starts at that terminating zero and runs to the end of the file, so the rest of the
            // block must be zero and not leftover memory.
            for (size_t i = 16 + packed + std::strlen(text); i < file.size(); ++i)
                ASSERT_EQ(file[i], 0) << i;
        }
        std::vector<BYTE> back;
        ASSERT_EQ(savefile::Parse(file, back), savefile::ReadResult::ok);
        EXPECT_EQ(back, image);
    }
}

TEST(SaveFile, AnOddImageIsPaddedWithTheLowByteOfItsEvenLength) {
    const std::vector<BYTE> image = Image(511);
    std::vector<BYTE> back;
    ASSERT_EQ(savefile::Parse(savefile::Build(image, false), back), savefile::ReadResult::ok);
    ASSERT_EQ(back.size(), 512u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
    EXPECT_EQ(back.back(), 0x00) << "512 & 0xFF";
    // The pad for 511 bytes is 0, which a plain zero fill would give too. Three bytes become four,
    // and a pad of 4 tells the two apart.
    ASSERT_EQ(savefile::Parse(savefile::Build(Image(3), false), back), savefile::ReadResult::ok);
    EXPECT_EQ(back.back(), 4);
}

TEST(SaveFile, TheReaderTellsOtherFilesOlderVersionsAndDamageApartAndReadsNewerVersions) {
    const std::vector<BYTE> good = savefile::Build(Image(300), false);
    // Overwrites one 4-byte header field in a copy: 4 is the end of the packed data, 8 the
    // version, 12 the packed size.
    const auto with = [&](size_t at, DWORD value) {
        std::vector<BYTE> file = good;
        std::memcpy(&file[at], &value, 4);
        return file;
    };
    const auto cut = [&](size_t n) { return std::vector<BYTE>(good.begin(), good.begin() + n); };
    struct Case {
        const char* what;
        std::vector<BYTE> file;
        savefile::ReadResult result;
    };
    std::vector<BYTE> badMagic = good;
    badMagic[3] = '%';
    // The magic is judged first, so an empty file is badMagic while the magic without the rest of
    // the header is damaged. A version below 0x0BAD0002 is outdated and a higher one is read. The
    // end-of-data word is not checked, but the packed size must fit the file and the packets
    // exactly: one byte more or less is damage.
    const std::vector<Case> cases{
        {"another magic", badMagic, savefile::ReadResult::badMagic},
        {"empty", {}, savefile::ReadResult::badMagic},
        {"the magic alone", cut(4), savefile::ReadResult::damaged},
        {"an older version", with(8, 0x0BAD0001), savefile::ReadResult::outdated},
        {"version 0", with(8, 0), savefile::ReadResult::outdated},
        {"a newer version", with(8, 0x0BAD0003), savefile::ReadResult::ok},
        {"any end-of-data word", with(4, 0xFFFFFFFF), savefile::ReadResult::ok},
        {"a packed size past the end", with(12, DwordAt(good, 12) + 1),
         savefile::ReadResult::damaged},
        {"a packed size short of the packets", with(12, DwordAt(good, 12) - 1),
         savefile::ReadResult::damaged},
        {"a cut file", cut(good.size() - 1), savefile::ReadResult::damaged},
        {"a packed size of 0", with(12, 0), savefile::ReadResult::damaged},
    };
    for (const Case& c : cases) {
        // Starts with bytes in it, so that an empty image afterwards shows Parse clearing its
        // output on a refusal.
        std::vector<BYTE> image{1, 2, 3};
        EXPECT_EQ(savefile::Parse(c.file, image), c.result) << c.what;
        if (c.result != savefile::ReadResult::ok) {
            EXPECT_TRUE(image.empty()) << c.what;
        }
    }
}

// A game file written as its image comes, in pieces of any size, is the file Build makes of the
// whole image, and reads back to it.
TEST(SaveFile, AGameWrittenAPieceAtATimeIsTheFileOfTheWholeImage) {
    testing_support::TempDir dir;
    const std::string path = dir / "game.sav";
    // The fixed seed makes the same images and pieces on each run, so a failure can be repeated.
    std::mt19937 generator(631);
    // Nothing at all, a single byte, and larger images of odd and even length; the odd ones need
    // the padding byte.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{5001}, size_t{300000}, size_t{300001}}) {
        std::vector<BYTE> image = Image(size);
        // Random bytes 1 to 40 apart break up the regular pattern, so the packer meets both
        // repeats and bytes it can't foresee.
        for (size_t i = 0; i < size; i += 1 + generator() % 40)
            image[i] = static_cast<BYTE>(generator());
        for (const bool server : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (server ? " server" : ""));
            savefile::GameFileWriter writer;
            std::string error;
            ASSERT_TRUE(writer.Create(path, &error)) << error;
            for (size_t at = 0; at < size;) {
                // Pieces run from 0 to 69999 bytes. An odd piece splits a 2-byte word between two
                // writes, and an empty one must change nothing; the loop then simply draws again.
                const size_t piece = std::min<size_t>(size - at, generator() % 70000);
                writer.Write(image.data() + at, static_cast<UINT>(piece));
                at += piece;
            }
            ASSERT_TRUE(writer.Finish(server, &error)) << error;
            const std::vector<BYTE> file = ReadFile(path);
            EXPECT_EQ(file, savefile::Build(image, server));
            std::vector<BYTE> back;
            ASSERT_EQ(savefile::Parse(file, back), savefile::ReadResult::ok);
            // Compares only the image's own length, because an odd image comes back one byte
            // longer: 5001 bytes as 5002.
            EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
            EXPECT_EQ(back.size(), size + size % 2);
        }
    }
    // Ten saves went to the same path, so a single entry in the folder means that no temporary
    // file stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A game file read a piece at a time, as an archive reads it: the image in bytes, or the kind
// of file it is not (a damaged packet anywhere found while reading or at the end).
savefile::ReadResult ReadInPieces(const std::string& path, std::mt19937& generator,
                                  std::vector<BYTE>& image) {
    image.clear();
    savefile::GameFileReader reader;
    savefile::ReadResult kind = savefile::ReadResult::damaged;
    std::string error;
    // OpenGame returns true for a file of the wrong kind as well and gives its verdict in kind;
    // false is for a file that can't be opened.
    EXPECT_TRUE(reader.OpenGame(path, kind, &error)) << error;
    if (kind != savefile::ReadResult::ok)
        return kind;
    try {
        for (;;) {
            // About a third of the reads ask for up to 8999 bytes, the others for at most 39, so
            // that both large blocks and single fields are covered.
            const size_t want = generator() % 3 == 0 ? generator() % 9000 : generator() % 40;
            const size_t at = image.size();
            // Room for the full request is made first and then cut back to what came, so the image
            // never keeps bytes the reader didn't deliver.
            image.resize(at + want);
            const UINT got = reader.Read(image.data() + at, static_cast<UINT>(want));
            image.resize(at + got);
            // A short read marks the end of the image. A request for 0 bytes is never short, so it
            // doesn't end the loop.
            if (got < want)
                break;
        }
    } catch (const CArchiveException&) {
        return savefile::ReadResult::damaged;
    }
    // Reaching the end of the image is not yet a good verdict: ReadToEnd has the last word on the
    // file. After damage the image may hold a part, so callers compare it only on ok.
    return reader.ReadToEnd() ? savefile::ReadResult::ok : savefile::ReadResult::damaged;
}

// The reader gives what Parse gives of the whole file: the same image, and the same verdict on
// files cut, with header fields changed, and with bytes changed anywhere.
TEST(SaveFile, AGameReadAPieceAtATimeIsTheWholeFilesImageAndDamageIsFoundTheSame) {
    testing_support::TempDir dir;
    const std::string path = dir / "game.sav";
    std::mt19937 generator(1022);
    std::vector<BYTE> expected;
    std::vector<BYTE> back;
    // Parse of the whole file is the measure here, so no case needs a verdict written down. An
    // ASSERT leaves only this lambda, and the test goes on with the next file.
    const auto same = [&](const std::vector<BYTE>& file, const std::string& what) {
        WriteFile(path, file);
        const savefile::ReadResult whole = savefile::Parse(file, expected);
        ASSERT_EQ(ReadInPieces(path, generator, back), whole) << what;
        if (whole == savefile::ReadResult::ok) {
            ASSERT_EQ(back, expected) << what;
        }
    };
    for (const size_t size : {size_t{0}, size_t{1}, size_t{5001}, size_t{300001}}) {
        std::vector<BYTE> image(size, 0);
        // Stretches of up to 59 bytes, about half of them one value from 0 to 3 and the rest
        // random, lie between zeros. This gives the packer long runs, short repeats and noise in
        // one image.
        for (size_t i = 0; i < size; i += 1 + generator() % 90) {
            const size_t n = std::min<size_t>(size - i, generator() % 60);
            const BYTE value = static_cast<BYTE>(generator() % 4);
            for (size_t j = 0; j < n; ++j)
                image[i + j] = generator() % 2 ? value : static_cast<BYTE>(generator());
        }
        for (const bool server : {false, true})
            same(savefile::Build(image, server), std::to_string(size) + " bytes");
    }
    // A file of many pieces, damaged.
    std::vector<BYTE> image = Image(300001);
    for (size_t i = 0; i < image.size(); i += 1 + generator() % 50)
        image[i] = static_cast<BYTE>(generator() % 3);
    const std::vector<BYTE> good = savefile::Build(image, false);
    const auto with = [&](size_t at, DWORD value) {
        std::vector<BYTE> file = good;
        std::memcpy(&file[at], &value, 4);
        return file;
    };
    // The cuts leave nothing, part of the magic, a header one byte short, a first packed DWORD one
    // byte short, a file broken off in its middle, and one lacking its last byte. The cut at 70000
    // needs the good file to be at least that long.
    for (const size_t n : {size_t{0}, size_t{3}, size_t{15}, size_t{19}, size_t{70000},
                           good.size() - 1})
        same(std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(n)),
             "cut at " + std::to_string(n));
    for (const DWORD shorter : {1u, 2u, 3u, 100u, 70000u})
        same(with(12, DwordAt(good, 12) - shorter), "packed size less " + std::to_string(shorter));
    // The packed data opens at offset 16 with its word count. One less, one more, none and the
    // largest value must get the same verdict from both readers.
    for (const DWORD count : {DwordAt(good, 16) - 1, DwordAt(good, 16) + 1, 0u, 0xFFFFFFFFu})
        same(with(16, count), "word count " + std::to_string(count));
    for (int i = 0; i < 300; ++i) {
        std::vector<BYTE> file = good;
        // The first 24 rounds go through bytes 0 to 23 in turn, which is the 16-byte header and
        // the start of the packed data; the rest fall anywhere.
        const size_t at = i < 24 ? static_cast<size_t>(i) : generator() % file.size();
        // The XOR value is 1 to 255 and never 0, so the byte really changes.
        file[at] = static_cast<BYTE>(file[at] ^ (1 + generator() % 255));
        same(file, "byte " + std::to_string(at));
    }
}

// Holds an old save and a much larger new one for the same path. Members are made in the order
// they stand, so dir must come before path. The tests that limit the file size need the new file
// to be over 4096 bytes, or the write would simply succeed.
class SaveFileWriting : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::string path = dir / "game.sav";
    std::vector<BYTE> old = savefile::Build(Image(100), false);
    std::vector<BYTE> next = savefile::Build(Image(200000), false);
};

TEST_F(SaveFileWriting, ANewFileReplacesTheOldOneAndLeavesNothingBeside) {
    WriteFile(path, old);
    std::string error;
    ASSERT_TRUE(savefile::WriteReplacing(path, next, &error)) << error;
    EXPECT_EQ(ReadFile(path), next);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
    // The game reader takes the new file whole; a missing one is refused with its reason.
    savefile::GameFileReader reader;
    // Starts as damaged, so that the ok expected below can only come from OpenGame.
    savefile::ReadResult kind = savefile::ReadResult::damaged;
    ASSERT_TRUE(reader.OpenGame(path, kind, &error)) << error;
    EXPECT_EQ(kind, savefile::ReadResult::ok);
    // Called without a single Read before it, so the reader has to go through the entire packed
    // image by itself.
    EXPECT_TRUE(reader.ReadToEnd());
    savefile::GameFileReader missing;
    EXPECT_FALSE(missing.OpenGame(dir / "none.sav", kind, &error));
    EXPECT_FALSE(error.empty());
    // The missing folder is not created for the save; the write fails.
    EXPECT_FALSE(savefile::WriteReplacing(dir / "no folder/x.sav", next, &error));
}

// A file size limit of 4 KB stands for a full disk while it lives: writing past it fails (the
// signal it raises is ignored meanwhile).
class FullDisk {
public:
    // The signal is ignored before the limit drops; otherwise a write past 4096 bytes would kill
    // the test process instead of failing. Only the soft limit changes, so the destructor may
    // raise it again without privileges. Both settings hold for the whole process, so keep the
    // object's scope short.
    FullDisk() {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_saved), 0);
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = 4096;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_handler);
    }
    // A copy's destructor would lift the limit while the first object still counts on it.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_saved{};
    decltype(SIG_DFL) m_handler = SIG_DFL;
};

// The old file stays whole on a full disk.
TEST_F(SaveFileWriting, AFullDiskLeavesTheOldFileWhole) {
    WriteFile(path, old);
    std::string error;
    // Starts as true, so that the false expected below must come from WriteReplacing.
    bool written = true;
    {
        // The checks wait until this block ends: the limit would also hit other files the process
        // writes, such as a redirected test log.
        FullDisk full;
        written = savefile::WriteReplacing(path, next, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The same for a game written as its image comes: the write that fails raises the file
// exception, and nothing after it writes or puts the file in place.
TEST_F(SaveFileWriting, AFullDiskWhileTheImageComesLeavesTheOldFileWhole) {
    WriteFile(path, old);
    const std::vector<BYTE> image = Image(400000);
    savefile::GameFileWriter writer;
    std::string error;
    // Each flag starts at the opposite of what is expected, so a step that never ran shows up as a
    // failure.
    bool created = false;
    bool raised = false;
    bool finished = true;
    {
        FullDisk full;
        created = writer.Create(path, &error);
        try {
            // 400000 bytes in pieces of 4000 come out even, so the last piece ends exactly at the
            // image's end. The first write that raises leaves the loop.
            for (size_t at = 0; at < image.size(); at += 4000)
                writer.Write(image.data() + at, 4000);
        } catch (const CFileException&) {
            raised = true;
        }
        // Called although a write has failed: Finish must return false and hand on the reason the
        // writer kept, which the checks below compare with Failure.
        finished = writer.Finish(false, &error);
    }
    EXPECT_TRUE(created);
    EXPECT_TRUE(raised);
    EXPECT_FALSE(writer.Failure().empty());
    EXPECT_FALSE(finished);
    EXPECT_EQ(error, writer.Failure());
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// A process killed in the middle of writing (by the size limit's signal) leaves the old file
// whole; the next save replaces it and its leftover.
TEST_F(SaveFileWriting, AKillDuringTheWriteLeavesTheOldFileWhole) {
    WriteFile(path, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework, or two processes would run the remaining
    // tests; it ends by the signal or by _exit.
    if (child == 0) {
        // The default action of SIGXFSZ also dumps core, so the core size is set to 0 first. The
        // signal's default is then set explicitly, since a child inherits an ignored signal.
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::signal(SIGXFSZ, SIG_DFL);
        // Both the soft and the hard limit drop here. The child has nothing to restore, and the
        // parent keeps its own limits.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        savefile::WriteReplacing(path, next, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the write come to its end, the child would have left through _exit(0) and this would
    // fail, so the test can't pass without a real interruption.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was killed";
    EXPECT_EQ(ReadFile(path), old);
    std::string error;
    // The killed child had no chance to tidy up, so this save must cope with whatever temporary
    // file it finds and leave none itself.
    ASSERT_TRUE(savefile::WriteReplacing(path, next, &error)) << error;
    EXPECT_EQ(ReadFile(path), next);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

} // namespace
