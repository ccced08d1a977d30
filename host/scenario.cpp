// The scenario stream of a saved game: the host's values around the world's part, and a
// running mission's map, AI controller and rules made again when it is read.
#include <algorithm>

#include "host/gameserver.h"
#include "platform/diskpath.h"
#include "platform/file.h"
#include "world/save/worldarchive.h"

namespace {

// Written after the world; a stream without it has no saved-game counter.
constexpr DWORD kScenarioMarker = 0xBADFACE1;

bool IsDifficulty(LONG value) {
    return value >= 1 && value <= 3;
}

} // namespace

bool CGameServer::IsMapName(const std::string& name) {
    constexpr size_t kLongest = 255;
    if (name.empty() || name.size() > kLongest || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

void CGameServer::ClearGame() {
    m_world.Clear();
    DeleteAi();
    m_world.SetMap(nullptr);
    m_world.LiveUnits().RemoveAll();
    m_world.Players().Clear();
    m_world.ObjectIds().Reset();
    m_world.gameOver = false;
    missionRunning = 0;
}

void CGameServer::SerializeScenario(CWorldArchive& ar) {
    World& world = m_world;
    if (ar.IsLoading())
        world.ObjectIds().Reset();
    ar.Io(world.subStepCounter);
    ar.Io(world.roundCounter);
    ar.Io(mapName);
    for (int* option : {&options.skipPlayers, &options.skipOutposts, &options.heroOptions[0],
                        &options.heroOptions[1], &options.heroOptions[2], &options.heroOptions[3],
                        &options.heroOptions[4], &options.waitingCompanion,
                        &options.waitingForHeroes, &options.savedOnly[1], &options.savedOnly[0]})
        ar.IoAs<LONG>(*option);
    ar.IoAs<LONG>(missionNumber);
    LONG storedDifficulty = difficulty;
    ar.Io(storedDifficulty);
    if (ar.IsLoading() && IsDifficulty(storedDifficulty))
        difficulty = storedDifficulty;

    if (ar.IsStoring()) {
        world.Serialize(ar);
    } else {
        bool mission = false;
        world.Serialize(ar, [&] {
            mission = true;
            PrepareSavedMission();
        });
        if (mission) {
            if (m_loader)
                m_loader->RebuildScripts();
            missionRunning = 1;
            campaignShop = world.multiplayerMission ? 0 : 1;
        } else {
            missionRunning = 0;
        }
    }

    DWORD marker = kScenarioMarker;
    ar.Io(marker);
    if (marker == kScenarioMarker)
        ar.IoAs<LONG>(savedGameCounter);
    for (DWORD& word : debugSwitches.words)
        ar.Io(word);
}

void CGameServer::PrepareSavedMission() {
    if (!IsMapName(mapName)) {
        m_console.Post("Invalid map name in the saved game.");
        throw CArchiveException(CArchiveException::generic);
    }
    if (!m_loader)
        throw CArchiveException(CArchiveException::generic);
    std::string base = std::to_string(missionNumber);
    if (missionNumber == 0) {
        const std::string lower = platform::FoldCase(mapName);
        base = lower.substr(0, lower.find(".tvm"));
    }
    m_loader->LoadDescription(m_baseDir + "World\\Mission\\" + base + ".ini");
    m_loader->SetMissionNumber(missionNumber);
    if (m_loader->ReloadMap(mapName) != 0)
        throw CArchiveException(CArchiveException::generic);
    CreateAi();
}

std::vector<BYTE> CGameServer::ScenarioImage() {
    CMemFile file;
    CWorldArchive ar(&file, CArchive::store, m_world);
    SerializeScenario(ar);
    ar.Close();
    return file.Data();
}
