// A host made as the game makes it (the real AI controller and mission loader) on the sample
// static data, with a file system over a folder of its own where the tests write maps from map
// descriptions (the map writer's language), and a client on the host's driver that hears what
// the host sends to every player.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/aicontroller.h"
#include "foundation/files/filesystem.h"
#include "host/mission/missionloader.h"
#include "program/hostgame.h"
#include "tests/host/hostfixture.h"
#include "tests/host/mapfile/mapbytes.h"
#include "world/lists/unitgroup.h"
#include "world/npcs/npccatalogue.h"
#include "world/objects/building.h"
#include "world/objects/human.h"

namespace mission_test {

inline const std::string kWarningPrefix = "WARNING! : ";

// The start of a map description: size, one grass ground, version 1001.
inline std::string MapText(int size, int slots, const std::string& body) {
    return "version 1001\nsize " + std::to_string(size) + " " + std::to_string(size) + "\nslots " +
           std::to_string(slots) + " " + std::to_string(slots) + "\nground grass\n" + body;
}

class MissionTest : public host_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        std::filesystem::create_directories(dir / "maps");
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>((dir / "maps").c_str()));
    }
    void TearDown() override {
        HostTest::TearDown();
        ReplaceFileSystem(std::move(saved));
    }

    // A host of the kind with the game's parts (its mission loader too) and the test's NPC
    // catalogue.
    CGameServer& MakeGame(int kind = kServerSinglePlayer) {
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &tables;
        setup.npcs = &npcs;
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        EXPECT_EQ(host->Init(kind), kHostOk);
        return *host;
    }
    CMissionLoader& Loader() { return *dynamic_cast<CMissionLoader*>(host->Loader()); }
    CAiController& Ai() { return *dynamic_cast<CAiController*>(host->Ai()); }

    // The map of the description, or null (the test fails) when the description is refused.
    std::unique_ptr<CMapFile> Describe(const std::string& text) {
        std::string error;
        std::optional<MapDescription> d =
            ReadMapDescription(text, mapfile_test::SampleMapNames(), &error);
        EXPECT_TRUE(d.has_value()) << error;
        return d ? std::move(d->map) : nullptr;
    }
    // Writes the map as the file of the name in the test's folder.
    void WriteMap(const std::string& name, const CMapFile& map) {
        WriteBytes(name, WriteMapBytes(map));
    }
    void WriteBytes(const std::string& name, const std::vector<BYTE>& bytes) {
        std::ofstream out(dir / ("maps/" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Writes the description's map as "test.tvm" and loads it.
    int Load(const std::string& text) {
        std::unique_ptr<CMapFile> map = Describe(text);
        if (!map)
            return -1;
        WriteMap("test.tvm", *map);
        return Loader().LoadMap("test.tvm");
    }

    // The client that plays the single-player game ("Self", id 1), admitted on the driver.
    Player& Self() {
        Player& p = AddClient(1, "Self");
        return p;
    }
    // The texts the client of the id was sent since the last call.
    std::vector<std::string> Texts(WORD id) {
        std::vector<std::string> texts;
        for (const nettest::Bytes& m : Received(id))
            if (m[0] == MsgChat)
                texts.emplace_back(notify_test::Decode<CMsgText>(m)->Text());
        return texts;
    }
    // The texts the client of the id was sent since the last call, each without its
    // "WARNING! : ".
    std::vector<std::string> WarningTexts(WORD id) {
        std::vector<std::string> out;
        for (const std::string& t : Texts(id))
            out.push_back(t.rfind(kWarningPrefix, 0) == 0 ? t.substr(kWarningPrefix.size()) : t);
        return out;
    }
    std::vector<std::string> Warnings() const {
        std::vector<std::string> out;
        for (const std::string& line : console.lines)
            if (line.rfind("WARNING", 0) == 0 || line.rfind("Warning", 0) == 0)
                out.push_back(line);
        return out;
    }
    bool Posted(const std::string& line) const {
        return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
    }

    std::vector<Unit*> UnitsOf(Player& p) {
        std::vector<Unit*> out;
        TokenListIter it;
        for (Unit* u = it.First(p.units); u; u = it.Next())
            out.push_back(u);
        return out;
    }
    Unit* UnitNumbered(int number) {
        return world().LiveUnits().FindIf([number](const Unit& u) { return u.number == number; });
    }
    Building* BuildingNumbered(int number) {
        return world().Buildings().FindIf(
            [number](const Building& b) { return b.number == number; });
    }

    CNpcCatalogue npcs;
    std::unique_ptr<CFileSystem> saved;
};

} // namespace mission_test
