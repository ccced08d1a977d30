/*
 * Checks how the map's parameters are read from the registry file World/Data/map.reg and how they
 * reach a built map. The fixture points the global file system at a scratch folder, where a test
 * compiles registry text into the file before it calls LoadMapParameters. The last test leaves the
 * fixture out and reads the file in the game folder instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "tests/support/tempdir.h"
#include "tests/world/mapfixture.h"
#include "world/map/mapparams.h"

using testing_support::TempDir;

namespace {

// The file system on a scratch folder for one test, the old one put back afterwards.
class MapParametersTest : public ::testing::Test {
protected:
    // ReplaceFileSystem hands back the file system it replaces. It is kept in m_saved, because
    // later tests in the same process need it again.
    void SetUp() override {
        m_saved = ReplaceFileSystem(std::make_unique<CFileSystem>(m_dir.Path().c_str()));
    }
    void TearDown() override { ReplaceFileSystem(std::move(m_saved)); }

    // LoadMapParameters reads the compiled form, so the text goes through CRegistry first. The
    // folder is made before the file is created in it.
    void WriteRegistry(const std::string& text) {
        CRegistry reg;
        reg.SetRootName("map.reg");
        reg.CompileText(text);
        m_dir.MakeDir("World/Data");
        CFile file((m_dir / "World/Data/map.reg").c_str(), CFile::modeCreate | CFile::modeWrite);
        reg.Write(&file);
    }

    TempDir m_dir;
    std::unique_ptr<CFileSystem> m_saved;
};

} // namespace

TEST_F(MapParametersTest, ValuesComeFromTheFileAndDefaultsFillTheRest) {
    WriteRegistry("[Terrain]\r\nCostLand=3\r\nCostRoad=260\r\n"
                  "[Path Finding]\r\nSpeedMultiplier=12\r\nStaticIsntNeeded=9\r\n"
                  "[Scanning]\r\nScanShift=6\r\n");
    // Starts from the defaults, so the comparison also covers the keys that the text leaves out.
    CMapParameters want;
    want.cost[kTerrainLand] = 3;
    want.cost[kTerrainRoad] = 4; // a byte: 260 & 0xFF
    want.speedMultiplier = 12;
    want.staticIsntNeeded = 9;
    want.scanShift = 6;
    EXPECT_EQ(LoadMapParameters(), want);
}

TEST_F(MapParametersTest, AFileThatCantBeUsedGivesEveryDefault) {
    // The cases share one scratch folder, so "missing" has to come first, before another case has
    // written the file. In the last case the valid CostLand=3 is dropped too: one bad key discards
    // the whole file.
    struct Case {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"missing", [] {}},
        {"not a registry file",
         [this] { m_dir.Write("World/Data/map.reg", std::string(100, 'x')); }},
        {"a key of the wrong type",
         [this] { WriteRegistry("[Terrain]\r\nCostLand=3\r\nCostGrass=cheap\r\n"); }},
    };
    const CMapParameters defaults;
    // The defaults are pinned to literal numbers, since comparing loaded defaults with built ones
    // would pass whatever their values were.
    EXPECT_EQ(defaults.cost,
              (std::array<BYTE, kTerrainKinds>{255, 8, 8, 9, 14, 6, 12, 11, 16, 8, 6}));
    EXPECT_EQ(defaults.speedMultiplier, 8);
    EXPECT_EQ(defaults.dynamicRefreshRate, 32);
    for (const Case& c : cases) {
        c.write();
        EXPECT_EQ(LoadMapParameters(), defaults) << c.name;
    }
}

TEST_F(MapParametersTest, CostsFromTheFileShapeTheMap) {
    WriteRegistry("[Terrain]\r\nCostCracked=10\r\n");
    // This tile blends three parts of cracked ground with one part costing 8: (3 * 10 + 8) / 4 =
    // 38 / 4, cut to 9.
    world_test::MapSource src(32, 32, 0x045);
    const auto map = src.Build(LoadMapParameters());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Cost(PackCell(10, 10)), (3 * 10 + 8) / 4);
    EXPECT_EQ(map->Parameters().cost[kTerrainCracked], 10);
}

TEST(MapParametersSample, TheGameFolderHoldsEveryParameter) {
    CRegistry reg;
    CFile file((testing_support::GameDir() + "/World/Data/map.reg").c_str(), CFile::modeRead);
    reg.Read(&file);
    const char* const keys[][2] = {
        {"Terrain", "CostLand"},
        {"Terrain", "CostGrass"},
        {"Terrain", "CostFlowers"},
        {"Terrain", "CostSand"},
        {"Terrain", "CostCracked"},
        {"Terrain", "CostStones"},
        {"Terrain", "CostSavanna"},
        {"Terrain", "CostMountain"},
        {"Terrain", "CostWater"},
        {"Terrain", "CostRoad"},
        {"Path Finding", "SpeedMultiplier"},
        {"Path Finding", "StaticScanAhead"},
        {"Path Finding", "DynamicScanAhead"},
        {"Path Finding", "StaticRefreshRate"},
        {"Path Finding", "DynamicRefreshRate"},
        {"Path Finding", "DynamicByStaticLookup"},
        {"Path Finding", "StaticIsntNeeded"},
        {"Scanning", "ScanShift"},
    };
    // -1 is the fallback for a missing key, so any other answer shows that the file holds it as a
    // number.
    for (const auto& k : keys)
        EXPECT_NE(reg.GetInt(k[0], k[1], -1), -1) << k[0] << "/" << k[1];
    // The file's values must equal the built-in defaults, so that a game without the file plays
    // the same.
    EXPECT_EQ(ReadMapParameters(reg), CMapParameters());
}
