// The map header scan of the map choice.
#include <gtest/gtest.h>

#include "foundation/files/filesystem.h"
#include "host/mapfile/mapheader.h"
#include "tests/host/mapfile/mapbytes.h"
#include "tests/support/tempdir.h"

using namespace mapfile_test;

namespace {

// Runs the header scan over bytes held in memory. The name opens nothing here: it comes back as
// fileName and takes the place of a title that cannot be printed.
std::optional<MapInfo> Scan(const std::vector<BYTE>& bytes, const std::string& name = "m.tvm") {
    CMemFile file(bytes.data(), bytes.size());
    return ReadMapHeader(file, name);
}

// Four slots make the map count as multiplayer, and the two line ends in the description show what
// the scan turns them into.
MapGeneral Described() {
    MapGeneral g = General(96, 80);
    g.title = "Four Fords";
    g.slots = 4;
    g.slots2 = 3;
    g.description = "Rivers cross.\nHold the fords.\n";
    return g;
}

TEST(MapHeader, ReadsTheGeneralBlockBehindOtherBlocks) {
    // Seven tiles are far fewer than the 7680 cells of a 96 by 80 map, yet the scan accepts the
    // file: it steps over the blocks before the general one without judging their content.
    MapFileBuilder b;
    b.Add(MapBlockTiles, Tiles(7))
        .Add(MapBlockLogic, Layer(31))
        .Add(MapBlockGeneral, EncodeGeneral(Described()));
    const std::optional<MapInfo> info = Scan(b.Bytes(), "fords.tvm");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileName, "fords.tvm");
    EXPECT_EQ(info->title, "Four Fords");
    EXPECT_EQ(info->width, 96);
    EXPECT_EQ(info->height, 80);
    EXPECT_EQ(info->slots, 4);
    EXPECT_EQ(info->slots2, 3);
    // Both line ends become '#', the trailing one included.
    EXPECT_EQ(info->description, "Rivers cross.#Hold the fords.#");
    EXPECT_TRUE(info->IsMultiplayer());
}

TEST(MapHeader, TwoBlocksAreEnough) {
    MapGeneral g = Described();
    g.slots = 1;
    MapFileBuilder b;
    b.Add(MapBlockGeneral, EncodeGeneral(g)).Add(MapBlockTiles, Tiles(16));
    const std::optional<MapInfo> info = Scan(b.Bytes());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->IsMultiplayer());
    // The parser wants three.
    EXPECT_EQ(Parse(b.Bytes())->resultCode, MapWrongBlockNumber);
}

TEST(MapHeader, FilesThatAreNoListedMapsArePassedOver) {
    const std::vector<BYTE> general = EncodeGeneral(Described());
    std::vector<BYTE> badMagic = MapFileBuilder().Add(0, general).Add(1, {}).Bytes();
    badMagic[0] = 'm';
    std::vector<BYTE> oneBlock = MapFileBuilder().Add(0, general).Add(1, {}).Bytes();
    // The word at offset 12 is the block count. Both blocks stay in the file, so it is the count
    // alone that gets the file passed over.
    PutLE32(oneBlock.data() + 12, 1);
    const std::vector<BYTE> noGeneral = MapFileBuilder().Add(1, Tiles(4)).Add(2, Layer(4)).Bytes();
    // The general block goes last, so that dropping the final byte of the file cuts into that
    // block and no other.
    const std::vector<BYTE> full = MapFileBuilder().Add(1, Tiles(4)).Add(0, general).Bytes();
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"bad magic", badMagic},
        {"one block", oneBlock},
        {"no general block", noGeneral},
        {"general block cut", std::vector<BYTE>(full.begin(), full.end() - 1)},
        {"header cut", std::vector<BYTE>(full.begin(), full.begin() + 19)},
        {"block header cut", std::vector<BYTE>(full.begin(), full.begin() + 30)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Scan(c.bytes));
    }
}

TEST(MapHeader, UnprintableTextsGiveWayToTheFileName) {
    MapGeneral g = General();
    g.title = "\x01\x02";
    g.description = "\n\t";
    std::optional<MapInfo> info =
        Scan(MapFileBuilder().Add(0, EncodeGeneral(g)).Add(1, {}).Bytes(), "odd.tvm");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "odd.tvm");
    EXPECT_EQ(info->description, "");
    // A space is printable, so this title stands and the file name is not used.
    g.title = " ";
    info = Scan(MapFileBuilder().Add(0, EncodeGeneral(g)).Add(1, {}).Bytes(), "odd.tvm");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, " ");
}

TEST(MapHeader, ReadsByNameThroughTheFileLayer) {
    testing_support::TempDir dir;
    dir.Write("fords.tvm", MapFileBuilder().Add(0, EncodeGeneral(Described())).Add(1, {}).Bytes());
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    const std::optional<MapInfo> info = ReadMapHeader("fords.tvm");
    const std::optional<MapInfo> none = ReadMapHeader("none.tvm");
    // The former file system goes back before the assertions, because a failing ASSERT_TRUE leaves
    // the test at once and would keep the temporary directory in place for later tests.
    ReplaceFileSystem(std::move(saved));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Four Fords");
    EXPECT_FALSE(none);
}

} // namespace
