// Saved games: the host's game written to a file and read back from one.
#include <exception>
#include <utility>

#include "host/gameserver.h"
#include "host/savegame/savefile.h"
#include "platform/file.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/save/worldarchive.h"

int CGameServer::SaveGame(const std::string& name) {
    m_console.Post("Saving to:" + name);
    PlayerListIter players;
    for (Player* p = players.First(m_world.Players()); p; p = players.Next()) {
        if (p->IsComputer())
            continue;
        GroupListIter groups;
        for (UnitGroup* g = groups.First(p->groups); g; g = groups.Next()) {
            if (g->IsEmpty())
                p->groups.RemoveAndDelete(g);
        }
    }

    // The image goes to the file as it is made, packed a piece at a time.
    std::string error;
    savefile::GameFileWriter file;
    if (file.Create(name, &error)) {
        try {
            CWorldArchive ar(&file, CArchive::store, m_world);
            SerializeScenario(ar);
            ar.Close();
            if (file.Finish(m_world.multiplayerMission, &error))
                return 0;
        } catch (const std::exception& e) {
            error = file.Failure().empty() ? e.what() : file.Failure();
        }
    }
    m_console.Post("The game was not saved to " + name + ": " + error);
    return 1;
}

int CGameServer::LoadGame(const std::string& name) {
    m_console.Post("Loading from:" + name);
    std::vector<BYTE> file;
    std::string error;
    if (!savefile::ReadWhole(name, file, &error)) {
        m_console.Post("Can't read " + name + ": " + error);
        return 1;
    }
    std::vector<BYTE> image;
    switch (savefile::Parse(file, image)) {
    case savefile::ReadResult::ok:
        break;
    case savefile::ReadResult::outdated:
        m_console.Post("Outdated save file.");
        return 1;
    case savefile::ReadResult::badMagic:
    case savefile::ReadResult::damaged:
        m_console.Post("Invalid save file.");
        return 1;
    }
    file.clear();

    // The game as it stands, to go back to when the file's can't be read whole.
    std::vector<BYTE> before = ScenarioImage();
    const CWorldRandom generator = m_world.Rng();
    if (ReadScenarioImage(std::move(image), &error)) {
        m_timing = {};
        return 0;
    }
    m_console.Post("Invalid save file.");
    std::string restoreError;
    if (!ReadScenarioImage(std::move(before), &restoreError))
        m_console.Post("The game before the load could not be restored: " + restoreError);
    m_world.Rng() = generator;
    return 1;
}

bool CGameServer::ReadScenarioImage(std::vector<BYTE> image, std::string* failure) {
    ClearGame();
    try {
        CMemFile file(std::move(image));
        CWorldArchive ar(&file, CArchive::load, m_world);
        SerializeScenario(ar);
        return true;
    } catch (const CArchiveException& e) {
        *failure = e.what();
    } catch (const CFileException& e) {
        *failure = e.what();
    } catch (const std::exception& e) {
        // Whatever else a damaged stream makes the world's readers throw.
        *failure = e.what();
    }
    ClearGame();
    return false;
}
