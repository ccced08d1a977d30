// The server state file of an internet server and the session statistics in "Stats.lst", in a
// temporary server folder.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/host/joinfixture.h"
#include "world/lists/playerlist.h"
#include "world/objects/humanoid.h"

using namespace host_test;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that line ends compare byte for byte. A file that can't be opened gives an
// empty string, not an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ServerStateTest : public JoinTest {
protected:
    // Replaces the fixture's host, so a test can call it again after ending the previous game. An
    // empty stateFile is accepted too and leaves the host without a state file.
    CGameServer& Make(int kind, const std::string& stateFile) {
        HostSetup setup = Parts(tables);
        setup.serverFolder = dir / "server";
        // The folder has to exist even when nothing is written to it, because the directory
        // iterator in FolderFiles throws on a missing one. An existing folder is no error here.
        fs::create_directories(dir / "server");
        host = std::make_unique<CGameServer>(setup);
        EXPECT_EQ(host->Init(kind), kHostOk);
        EXPECT_TRUE(host->SetServerStateFile(stateFile));
        host->description = "Title";
        return *host;
    }
    fs::path Folder() const { return dir / "server"; }
    // The iteration order is unspecified, so compare the result directly only when at most one
    // file is expected.
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder()))
            names.push_back(e.path().filename().string());
        return names;
    }
};

} // namespace

TEST_F(ServerStateTest, OnlyAnInternetServerPublishesItsTitleAndHumanCount) {
    // Single player and a plain network game: no name, no file.
    for (int kind : {kServerSinglePlayer, kServerNetwork}) {
        CGameServer& h = Make(kind, "");
        // Set before StartMission, which runs it to fill the world.
        loader.build = [this](CGameServer&) { AddClient(16, "Anna"); };
        ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
        // A client joining after the start must not bring a file about either.
        Join(Connect(2), "Bert");
        EXPECT_TRUE(FolderFiles().empty()) << kind;
        EndGame();
    }

    // An internet server: three humans and a computer side give "Title\n3\n".
    CGameServer& h = Make(kServerNetwork, "default.srv");
    loader.build = [this](CGameServer&) {
        AddClient(16, "Anna");
        AddClient(17, "Bert");
        AddPlayer(3, 1, "Monsters");
    };
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    h.FlushServerState();
    // Anna and Bert make 2; the Monsters side is not counted.
    EXPECT_EQ(ReadText(Folder() / "default.srv"), "Title\n2\n");
    Join(Connect(3), "Cara");
    h.FlushServerState();
    EXPECT_EQ(ReadText(Folder() / "default.srv"), "Title\n3\n");
    // The exact list also shows that rewriting the state left no second file behind.
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"default.srv"});
    // It goes with the host.
    host.reset();
    EXPECT_FALSE(fs::exists(Folder() / "default.srv"));
}

TEST_F(ServerStateTest, OnlyPlainSrvNamesAreTaken) {
    CGameServer& h = Make(kServerNetwork, "");
    // Folder parts with either slash, an absolute path, a bare extension, another extension, a
    // line end and a space.
    for (const char* bad : {"../x.srv", "a/b.srv", "a\\b.srv", "/tmp/x.srv", ".srv", "x.txt",
                            "x.srv\n", "x y.srv"}) {
        EXPECT_FALSE(h.SetServerStateFile(bad)) << bad;
        EXPECT_EQ(h.ServerStateFile(), "") << bad;
    }
    // The extension matches in any case, and the name keeps its spelling.
    EXPECT_TRUE(h.SetServerStateFile("Server-2.SRV"));
    EXPECT_EQ(h.ServerStateFile(), "Server-2.SRV");
}

TEST_F(ServerStateTest, SessionStatisticsMatchTheGoldenFile) {
    CGameServer& h = Make(kServerNetwork, "");
    Player* anna = nullptr;
    Player* bert = nullptr;
    loader.build = [&](CGameServer&) {
        anna = &AddClient(16, "Anna");
        bert = &AddClient(17, "Bert");
        AddPlayer(3, 1, "Monsters");
        auto& hero = AddUnit<Humanoid>(*anna, 33, 20, 20);
        anna->hero = &hero;
        hero.maxHitPoints = 120;
        hero.damage.attack = 44;
        hero.defence.defence = 12;
        hero.killCount = 9;
        hero.value = 315;
        hero.skillExperience = {0, 1000, 200, 0, 0, 30};
        AddUnit(*bert, 40, 30, 30);
        AddUnit(*bert, 40, 31, 30);
    };
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    anna->nonHumanKills = 7;
    bert->nonHumanKills = 11;
    // Kind 65 comes twice, so the corpses include a repeated kind as well as single ones.
    for (int kind : {65, 65, 70, 12}) {
        auto corpse = std::make_unique<Unit>(world(), CLocation(0, 0, nullptr), "");
        corpse->kind = static_cast<BYTE>(kind);
        world().Corpses().Add(std::move(corpse));
    }
    const fs::path stats = Folder() / "Stats.lst";

    // A game shorter than 1800 rounds leaves nothing.
    world().roundCounter = 1799;
    // One round short of the limit still returns true: having nothing to write is not a failure.
    EXPECT_TRUE(h.WriteSessionStats());
    EXPECT_FALSE(fs::exists(stats));

    world().roundCounter = 3725;
    EXPECT_TRUE(h.WriteSessionStats());
    // Bert leaves; a second summary counts the kills again and still ranks him.
    world().Players().Purge(*bert);
    anna->nonHumanKills = 8;
    EXPECT_TRUE(h.WriteSessionStats());
    const fs::path goldenFile =
        fs::path(testing_support::SourceDir()) / "tests/host/data/sessionstats.lst";
    // With the variable set, the fresh output becomes the golden file before it is read, so the
    // comparison below then proves nothing. Check the new file by hand.
    if (std::getenv("TARVEL_WRITE_GOLDEN"))
        fs::copy_file(stats, goldenFile, fs::copy_options::overwrite_existing);
    const std::string golden = ReadText(goldenFile);
    // A missing golden file reads as empty and stops the test here.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadText(stats), golden);
    // Two summaries still leave two records: the second adds none, and the purge removes none.
    ASSERT_EQ(h.Stats().Records().size(), 2u);
}
