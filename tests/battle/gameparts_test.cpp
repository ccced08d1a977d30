// The game's parts as the program installs them (InstallGameParts), seen from the client: the
// level line of a spell item's tooltip comes from the item that the world's item factory makes
// from the item's code on the rule tables of the host in this process.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "battle/clientitem.h"
#include "foundation/text/texttable.h"
#include "host/shellhost.h"
#include "program/gameparts.h"
#include "program/hostgame.h"
#include "shell/appservices.h"
#include "shell/worldhost.h"
#include "tests/battle/clientfixture.h"
#include "tests/host/hostfixture.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"

namespace battle_test {
namespace {

// Codes: a weapon of the sample tables (kind 1, row 2, shape 1, material 1), and one whose row
// no line fills.
constexpr WORD kSword = 0x1122;
constexpr WORD kNoRow = 0x013F;
// Cast spell 1 at power 60.
const std::vector<BYTE> kCast = {41, 1, 50, 60};

class GamePartsTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        host_test::SetBaseDir(testing_support::GameDir());
        m_services = AppServices();
        m_factory = SetWorldHostFactory(nullptr);
        InstallGameParts();
        MountArchive("main.res");
        MountArchive("patch.res");
        LoadGameTexts();
        m_names.swap(ItemNames);
        ItemNames[kSword] = "Sword";
        ItemNames[kNoRow] = "Nothing";
    }
    void TearDown() override {
        WorldHost = nullptr;
        server.reset();
        ItemNames.swap(m_names);
        FreeGameTexts();
        ItemLevelSource() = nullptr;
        SetWorldHostFactory(std::move(m_factory));
        AppServices() = m_services;
        ::unsetenv("TARVEL_RUNTIME_DIR");
        ClientTest::TearDown();
    }

    // The world host as the sessions make it with the installed parts, on its own tables.
    void StartHost() {
        HostSetup setup;
        setup.tables = &tables;
        setup.console = &console;
        server = std::make_unique<CGameServerHost>(GameHostSetup(setup));
        ASSERT_EQ(server->Init(SessionSinglePlayer), kHostOk);
        WorldHost = server.get();
    }

    static std::string Tooltip(WORD code) {
        CClientItem item;
        item.type = code;
        item.properties = kCast;
        item.propertyBytes = static_cast<BYTE>(kCast.size());
        item.propertyCount = 2;
        return item.FormatTooltip();
    }
    static std::string LevelLine(int level) {
        return std::string("#") + TextLine(123) + ": " + std::to_string(level);
    }

    CStaticData tables;
    world_test::RecordingConsole console;
    std::unique_ptr<CGameServerHost> server;

private:
    CAppServices m_services;
    WorldHostFactory m_factory;
    std::map<WORD, const char*> m_names;
};

TEST_F(GamePartsTest, ASpellItemsLevelLineComesFromTheItemTheHostsFactoryMakes) {
    // Without a host in this process there is no item to ask: no line.
    EXPECT_EQ(Tooltip(kSword).find(TextLine(123)), std::string::npos);

    StartHost();
    const std::unique_ptr<Item> made = MakeItemFromCode(server->Server().GetWorld(), kSword);
    ASSERT_NE(made, nullptr);
    const std::string tooltip = Tooltip(kSword);
    EXPECT_NE(tooltip.find(LevelLine(made->spare)), std::string::npos) << tooltip;
    ASSERT_TRUE(ItemLevelSource());
    EXPECT_EQ(ItemLevelSource()(kSword), std::optional<int>(made->spare));

    // A code the factory makes nothing of has no level.
    ASSERT_EQ(MakeItemFromCode(server->Server().GetWorld(), kNoRow), nullptr);
    EXPECT_EQ(ItemLevelSource()(kNoRow), std::nullopt);
    EXPECT_EQ(Tooltip(kNoRow).find(TextLine(123)), std::string::npos);
}

} // namespace
} // namespace battle_test
