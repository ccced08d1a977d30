// The lobby's scan of the map files: a folder of valid, damaged and hostile files, read by the
// worker thread with its own file streams; the stop within bounded time; the records handed
// over to the main thread.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontend/mapscan.h"
#include "host/mapfile/mapformat.h"
#include "tests/support/tempdir.h"

namespace {

using testing_support::TempDir;

struct General {
    DWORD width = 80;
    DWORD height = 80;
    std::string title = "Forest";
    DWORD slots = 4;
    DWORD slots2 = 2;
    std::string description = "Trees\nand more trees";
};

void Put32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutText(std::vector<BYTE>& out, const std::string& text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out.push_back(i < text.size() ? static_cast<BYTE>(text[i]) : 0);
}

std::vector<BYTE> GeneralData(const General& g) {
    std::vector<BYTE> d;
    Put32(d, g.width);
    Put32(d, g.height);
    d.insert(d.end(), 40, 0);
    PutText(d, g.title, 64);
    Put32(d, g.slots);
    Put32(d, g.slots2);
    PutText(d, g.description, 512);
    return d;
}

struct Block {
    DWORD kind;
    std::vector<BYTE> data;
    // The size the header claims; the data's own when 0xFFFFFFFF.
    DWORD claimed = 0xFFFFFFFF;
};

std::vector<BYTE> MapBytes(const std::vector<Block>& blocks, long count = -1,
                           const char* magic = "M7R") {
    std::vector<BYTE> out;
    PutText(out, magic, 4);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, count < 0 ? static_cast<DWORD>(blocks.size()) : static_cast<DWORD>(count));
    Put32(out, MapNewestVersion);
    for (const Block& b : blocks) {
        Put32(out, 0);
        Put32(out, MapHeaderSize);
        Put32(out, b.claimed == 0xFFFFFFFF ? static_cast<DWORD>(b.data.size()) : b.claimed);
        Put32(out, b.kind);
        Put32(out, 0);
        out.insert(out.end(), b.data.begin(), b.data.end());
    }
    return out;
}

std::vector<BYTE> MapOf(const General& g) {
    return MapBytes({{MapBlockTiles, std::vector<BYTE>(64, 7)}, {MapBlockGeneral, GeneralData(g)}});
}

// Runs a scanner over the folder to its end; the titles it handed over, in its order.
std::vector<MapInfo> ScanAll(const std::string& folder, int* notices = nullptr) {
    std::atomic<int> count{0};
    CMapScanner scanner(folder, [&count] { ++count; });
    std::vector<MapInfo> all;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!scanner.Finished() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(scanner.Finished());
    for (MapInfo& info : scanner.Take())
        all.push_back(std::move(info));
    if (notices)
        *notices = count.load();
    return all;
}

std::vector<std::string> Titles(const std::vector<MapInfo>& maps) {
    std::vector<std::string> titles;
    for (const MapInfo& m : maps)
        titles.push_back(m.title);
    return titles;
}

TEST(MapScan, ListsTheValidMapsOfAFolderAndLeavesOutTheDamagedAndHostileOnes) {
    TempDir dir;
    General forest;
    dir.Write("a_forest.tvm", MapOf(forest));
    General blanks = forest;
    blanks.title = "   ";
    dir.Write("b_blanks.TVM", MapOf(blanks));
    General unnamed = forest;
    unnamed.title = "\x01\x02";
    unnamed.description = "\x03";
    dir.Write("c_unnamed.tvm", MapOf(unnamed));
    General full = forest;
    full.title = std::string(64, 'T');
    full.description = std::string(512, 'd');
    dir.Write("d_full.tvm", MapOf(full));

    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    General single = forest;
    single.slots = 1;
    const std::vector<BYTE> whole = MapOf(forest);
    const std::vector<Case> damaged = {
        {"e_magic.tvm", MapBytes({{MapBlockGeneral, GeneralData(forest)}, {1, {}}}, -1, "M7X")},
        {"f_oneblock.tvm", MapBytes({{MapBlockGeneral, GeneralData(forest)}}, 1)},
        {"g_single.tvm", MapOf(single)},
        {"h_nogeneral.tvm", MapBytes({{1, std::vector<BYTE>(10)}, {2, std::vector<BYTE>(10)}})},
        {"i_cut.tvm", std::vector<BYTE>(whole.begin(), whole.end() - 100)},
        {"j_header.tvm", std::vector<BYTE>(whole.begin(), whole.begin() + 10)},
        {"k_empty.tvm", {}},
        // A block that claims more than the file holds, and one whose size wraps the offset.
        {"l_toolong.tvm",
         MapBytes({{1, std::vector<BYTE>(8), 0x7FFFFFF0}, {MapBlockGeneral, GeneralData(forest)}})},
        {"m_wrap.tvm",
         MapBytes({{1, std::vector<BYTE>(8), 0xFFFFFFF0}, {MapBlockGeneral, GeneralData(forest)}})},
        // A general block shorter than its fields.
        {"n_short.tvm", MapBytes({{MapBlockGeneral, std::vector<BYTE>(100, 'x')}, {1, {}}})},
        {"o_zero.tvm", MapBytes({{MapBlockGeneral, GeneralData(forest)}, {1, {}}}, 0)},
    };
    for (const Case& c : damaged)
        dir.Write(c.name, c.bytes);
    // Hostile names: a folder, a pipe, a device and a link to one named like maps; a map under
    // another extension.
    dir.MakeDir("p_folder.tvm");
    ASSERT_EQ(::mkfifo((dir / "q_pipe.tvm").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "r_zero.tvm");
    dir.Write("s_other.map", whole);
    std::filesystem::create_symlink(dir / "a_forest.tvm", dir / "t_link.tvm");

    int notices = 0;
    const std::vector<MapInfo> maps = ScanAll(dir.Path(), &notices);
    EXPECT_EQ(Titles(maps), (std::vector<std::string>{"Forest", "   ", "c_unnamed.tvm",
                                                      std::string(63, 'T'), "Forest"}));
    EXPECT_GE(notices, 1);
    EXPECT_LE(notices, 5) << "at most one notice a record";
    ASSERT_EQ(maps.size(), 5u);
    EXPECT_EQ(maps[0].fileName, "a_forest.tvm");
    EXPECT_EQ(maps[0].width, 80);
    EXPECT_EQ(maps[0].slots, 4);
    EXPECT_EQ(maps[0].slots2, 2);
    EXPECT_EQ(maps[0].description, "Trees#and more trees");
    EXPECT_EQ(maps[1].fileName, "b_blanks.TVM");
    EXPECT_EQ(maps[2].description, "");
    EXPECT_EQ(maps[3].description, std::string(511, 'd'));
    EXPECT_EQ(maps[4].fileName, "t_link.tvm");
}

TEST(MapScan, TheSampleMultiplayerMapsAreListedFromTheGameFolder) {
    const std::vector<MapInfo> maps = ScanAll(testing_support::GameDir());
    std::vector<std::string> files;
    for (const MapInfo& m : maps)
        files.push_back(m.fileName);
    EXPECT_EQ(files, (std::vector<std::string>{"fords.tvm", "glade.tvm"}));
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[1].title, "The Glade");
    EXPECT_EQ(maps[1].width, 32);
}

// A file of 200,000 empty blocks before its general block: the worker is inside it when
// asked to stop, and ends at once rather than at the file's end.
TEST(MapScan, StopEndsTheWorkerInBoundedTimeEvenInsideAHugeFile) {
    TempDir dir;
    std::vector<Block> blocks(200000, Block{1, {}});
    blocks.push_back({MapBlockGeneral, GeneralData(General{})});
    for (const char* name : {"a.tvm", "b.tvm", "c.tvm"})
        dir.Write(name, MapBytes(blocks));

    // Unstopped, the worker goes through them (and lists them).
    const auto begin = std::chrono::steady_clock::now();
    std::atomic<bool> never{false};
    ASSERT_TRUE(ScanMapFile(dir / "a.tvm", &never));
    const auto whole = std::chrono::steady_clock::now() - begin;

    CMapScanner scanner(dir.Path(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto stopAt = std::chrono::steady_clock::now();
    scanner.Stop();
    const auto stopping = std::chrono::steady_clock::now() - stopAt;
    EXPECT_TRUE(scanner.Finished());
    EXPECT_TRUE(scanner.Take().empty()) << "nothing half read is handed over";
    // Far below the time one file takes to walk.
    EXPECT_LT(stopping * 10, whole)
        << "stopping took " << std::chrono::duration<double>(stopping).count() << " s";
}

TEST(MapScan, ATakeHandsOverEachRecordOnceWhileTheWorkerRuns) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) {
        General g;
        g.title = "Map " + std::to_string(100 + i);
        dir.Write("m" + std::to_string(100 + i) + ".tvm", MapOf(g));
    }
    CMapScanner scanner(dir.Path(), nullptr);
    std::vector<std::string> titles;
    for (int spins = 0; spins < 100000 && !(scanner.Finished() && titles.size() == 40); ++spins) {
        for (const MapInfo& m : scanner.Take())
            titles.push_back(m.title);
        std::this_thread::yield();
    }
    ASSERT_EQ(titles.size(), 40u);
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
    EXPECT_TRUE(scanner.Take().empty());
}

} // namespace
