// The scenario stream of a saved game: the host's values around the world's part, and a
// running mission's map, AI controller and rules made again when it is read.
#include <algorithm>

#include "host/gameserver.h"
#include "platform/diskpath.h"
#include "platform/file.h"
#include "world/lists/unitgroup.h"
#include "world/objects/building.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/save/worldarchive.h"

namespace {

// Written after the world; a stream without it has no saved-game counter.
constexpr DWORD kScenarioMarker = 0xBADFACE1;
// Opens the map numbers of the units and buildings, after everything else of the stream.
constexpr DWORD kNumbersMarker = 0x4E4D554E; // "NUMN"

// Asked only when loading: a stored value outside 1 to 3, such as 0 or 4, leaves the host's
// difficulty as it was.
bool IsDifficulty(LONG value) {
    return value >= 1 && value <= 3;
}

} // namespace

// Takes a bare file name of 1 to 255 bytes. Without separators, a colon or the two dot names, it
// can't lead to another folder or drive.
bool CGameServer::IsMapName(const std::string& name) {
    constexpr size_t kLongest = 255;
    if (name.empty() || name.size() > kLongest || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // The cast keeps bytes from 0x80 up, negative where char is signed, from passing for
        // control characters.
        return c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

void CGameServer::ClearGame() {
    m_world.Clear();
    DeleteAi();
    m_world.SetMap(nullptr);
    m_world.LiveUnits().RemoveAll();
    m_world.Players().Clear();
    ++m_clientListChanges;
    m_world.ObjectIds().Reset();
    m_world.gameOver = false;
    missionRunning = 0;
    if (m_loader)
        m_loader->EndMission();
}

// One routine both writes and reads, so the order of the calls is the stream's layout. The map
// name and mission number must come before the world, whose reading calls PrepareSavedMission.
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
        // The callback makes the map again from inside the world's reading. If it is never called,
        // missionRunning becomes 0 and campaignShop keeps its value.
        world.Serialize(ar, [&] {
            mission = true;
            PrepareSavedMission();
        });
        missionRunning = mission ? 1 : 0;
        if (mission)
            campaignShop = world.multiplayerMission ? 0 : 1;
    }

    // Storing writes the constant, so the test below holds and the counter follows. Loading
    // overwrites it with the stream's value, and on a mismatch savedGameCounter keeps what it had.
    DWORD marker = kScenarioMarker;
    ar.Io(marker);
    if (marker == kScenarioMarker)
        ar.IoAs<LONG>(savedGameCounter);
    for (DWORD& word : debugSwitches.words)
        ar.Io(word);
    SerializeMapNumbers(ar);
    // The rules find their units and buildings by these numbers.
    if (ar.IsLoading() && missionRunning && m_loader)
        m_loader->RebuildScripts();
}

// Saves the non-zero map numbers as pairs of archive key and number. Loading finds the objects by
// those keys, so this has to come after the world's part.
void CGameServer::SerializeMapNumbers(CWorldArchive& ar) {
    if (ar.IsStoring()) {
        std::vector<std::pair<DWORD, LONG>> numbered;
        const auto note = [&](Token& t) {
            if (t.number != 0)
                numbered.emplace_back(ar.KeyOf(&t), t.number);
        };
        PlayerListIter players;
        for (Player* p = players.First(m_world.Players()); p; p = players.Next()) {
            TokenListIter units;
            for (Unit* u = units.First(p->units); u; u = units.Next())
                note(*u);
        }
        CorpseListIter corpses;
        for (Unit* u = corpses.First(m_world.Corpses()); u; u = corpses.Next())
            note(*u);
        BuildingList::Iter buildings;
        for (Building* b = buildings.First(m_world.Buildings()); b; b = buildings.Next())
            note(*b);
        DWORD marker = kNumbersMarker;
        ar.Io(marker);
        ar.IoCount(static_cast<DWORD>(numbered.size()));
        for (auto& [key, number] : numbered) {
            ar.Io(key);
            ar.Io(number);
        }
        return;
    }
    // A stream without the section (or any other bytes after the switches) leaves the
    // numbers 0.
    BYTE head[4] = {};
    // The stream may end here, so the marker is fetched with a plain Read, whose short count shows
    // the end.
    if (ar.Read(head, sizeof head) != sizeof head)
        return;
    // Low byte first: 4E 55 4D 4E gives 0x4E4D554E. The top byte is cast before its shift, so that
    // a value from 0x80 up doesn't run into the sign bit of an int.
    const DWORD marker = static_cast<DWORD>(head[0] | head[1] << 8 | head[2] << 16) |
                         static_cast<DWORD>(head[3]) << 24;
    if (marker != kNumbersMarker)
        return;
    const DWORD n = ar.IoCount(0, kMaxSavedCount * 2);
    for (DWORD i = 0; i < n; ++i) {
        DWORD key = 0;
        LONG number = 0;
        ar.Io(key);
        ar.Io(number);
        if (Token* token = ar.Find<Token>(key, "a map number's object"))
            token->number = number;
    }
}

// The map name comes from the stream, so it is checked before it is used. A bad name, no loader or
// a map that doesn't load throws out of the world's reading.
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
        // "fords.tvm" becomes "fords"; without ".tvm" find returns npos and the whole name is
        // kept. Any mission number but 0 is itself the base, as in "3.ini".
        base = lower.substr(0, lower.find(".tvm"));
    }
    m_loader->LoadDescription(m_baseDir + "World\\Mission\\" + base + ".ini");
    m_loader->SetMissionNumber(missionNumber);
    if (m_loader->ReloadMap(mapName) != 0)
        throw CArchiveException(CArchiveException::generic);
    CreateAi();
}

std::vector<BYTE> CGameServer::ScenarioImage() {
    m_spareImage.clear();
    // The spare vector is emptied but keeps its capacity, so the image can reuse that memory.
    CMemFile file(std::move(m_spareImage));
    m_spareImage = {};
    CWorldArchive ar(&file, CArchive::store, m_world);
    SerializeScenario(ar);
    // Closing flushes what the archive still buffers, so it must come before the data is taken.
    ar.Close();
    return file.TakeData();
}
