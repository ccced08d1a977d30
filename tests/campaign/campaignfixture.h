// A small campaign of its own: "Scenario\Scenario.reg" and "Scenario\GlobalMap.reg" written to
// a scratch folder that is the whole file system while the test runs, and the campaign's log
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "campaign/state/campaign.h"
#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "tests/support/tempdir.h"

namespace campaign_test {

// Four main missions. Mission 10 offers side missions 15 (inn, NPC 7), 16 (shop) and 17
// (school) and main mission 20 at the inn (NPC 8); 20 goes on to 30 by itself; 40 is the last.
inline const char* const kScenario = R"([General]
ScenarioMissionCount=4
MercenaryCount=3,2,0,5

[Mission10]
Payment=100
ShopMinPrice=10
ShopMaxPrice=500
AddTextDocument=3
AddPictureDocument=4
Mercenaries=1,2
EnableMercenary=1,2
InnNPC=7,8
InnMission=15,20
ShopMission=16
TCMission=17
AddHero=21,5

[Mission15]
Payment=40
EnableMercenary=3,4
AddHero=6

[Mission16]
Payment=60
AddHero=7

[Mission17]
Payment=70

[Mission20]
AutoGetMission=30
AddTextDocument=3,9
AddHero=5,22
Payment=200
InnNPC=9
InnMission=25
ShopMission=30

[Mission25]
Payment=25

[Mission30]
Payment=300

[Mission40]
LastMission=1
)";

inline const char* const kGlobalMap = R"([MissionObjects]
Mission10=2
Mission15=3
Mission20=4
Mission30=5

[MapObject3]
Picture=scroll15

[MapObject4]
Picture=nothing here

[MapObject5]
PictureOffset=4,4
)";

class CampaignFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
        WriteRegistry("Scenario/Scenario.reg", kScenario);
        WriteRegistry("Scenario/GlobalMap.reg", kGlobalMap);
        SetCampaignLog([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        SetCampaignLog({});
        ReplaceFileSystem(std::move(m_saved));
    }
    void WriteRegistry(const std::string& rel, const std::string& text) {
        const std::string source = dir.Write(rel + ".txt", text);
        CRegistry reg;
        reg.ImportText(source.c_str(), (dir / rel).c_str());
    }

    testing_support::TempDir dir;
    std::vector<std::string> log;

private:
    std::unique_ptr<CFileSystem> m_saved;
};

inline std::vector<int> RecordNumbers(const CCampaign& c) {
    std::vector<int> numbers;
    for (const CMissionRecord& r : c.records)
        numbers.push_back(r.number);
    return numbers;
}

} // namespace campaign_test
