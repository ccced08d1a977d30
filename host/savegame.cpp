// Saved games: the host's game written to a file and read back from one.
#include <cstdio>
#include <exception>
#include <utility>

#include "host/gameserver.h"
#include "host/passwords/passwordlist.h"
#include "host/savegame/ownerfile.h"
#include "host/savegame/savefile.h"
#include "platform/diskpath.h"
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
            if (file.Finish(m_world.multiplayerMission, &error)) {
                WriteOwnerFile(name);
                return 0;
            }
        } catch (const std::exception& e) {
            error = file.Failure().empty() ? e.what() : file.Failure();
        }
    }
    m_console.Post("The game was not saved to " + name + ": " + error);
    return 1;
}

int CGameServer::LoadGame(const std::string& name) {
    m_console.Post("Loading from:" + name);
    savefile::GameFileReader file;
    savefile::ReadResult kind = savefile::ReadResult::damaged;
    std::string error;
    if (!file.OpenGame(name, kind, &error)) {
        m_console.Post("Can't read " + name + ": " + error);
        return 1;
    }
    switch (kind) {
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

    // The game as it stands, to go back to when the file's can't be read whole.
    std::vector<BYTE> before = ScenarioImage();
    const CWorldRandom generator = m_world.Rng();
    if (ReadScenario(file, &error) && file.ReadToEnd()) {
        m_timing = {};
        m_spareImage = std::move(before);
        BindLoadedOwners(name);
        return 0;
    }
    m_console.Post("Invalid save file.");
    std::string restoreError;
    if (!ReadScenarioImage(std::move(before), &restoreError))
        m_console.Post("The game before the load could not be restored: " + restoreError);
    m_world.Rng() = generator;
    return 1;
}

void CGameServer::WriteOwnerFile(const std::string& saveName) {
    std::vector<ownerfile::Owner> owners;
    PlayerListIter players;
    for (Player* p = players.First(m_world.Players()); p; p = players.Next())
        if (!p->IsComputer())
            owners.push_back({p->name, p->characterName, p->characterId});
    const std::string path = ownerfile::PathFor(saveName);
    std::vector<BYTE> bytes;
    std::string error;
    // A game without human players has no owners to bind on load: no file (the disk work of
    // a second synced file spared), and none of an older game of the name.
    if (owners.empty()) {
        const std::string disk = platform::ToDiskPath(path);
        if (!disk.empty())
            std::remove(disk.c_str());
        return;
    }
    if (ownerfile::Build(owners, bytes, &error) && savefile::WriteReplacing(path, bytes, &error))
        return;
    // An older owner file must not speak for this game.
    const std::string disk = platform::ToDiskPath(path);
    if (!disk.empty())
        std::remove(disk.c_str());
    m_console.Post("The players' logins were not saved to " + path + ": " + error);
}

void CGameServer::BindLoadedOwners(const std::string& saveName) {
    // Without passwords nobody has a login to check: the first claim takes a player.
    if (!m_passwords.Required())
        return;
    PlayerListIter players;
    bool anyUnclaimed = false;
    for (Player* p = players.First(m_world.Players()); p; p = players.Next())
        anyUnclaimed = anyUnclaimed || p->unclaimed;
    if (!anyUnclaimed)
        return;
    const std::string path = ownerfile::PathFor(saveName);
    std::vector<ownerfile::Owner> owners;
    std::string error;
    switch (ownerfile::Read(path, owners, &error)) {
    case ownerfile::ReadResult::ok:
        break;
    case ownerfile::ReadResult::missing:
        m_console.Post("No owner file " + path +
                       ": each loaded player goes to the first client that joins under its name.");
        return;
    case ownerfile::ReadResult::damaged:
        m_console.Post("The owner file " + path + " is damaged (" + error +
                       "): each loaded player goes to the first client that joins under its name.");
        return;
    }
    // Each player as it was saved: its login ("" for a side nobody played under one) and
    // character id, judged by the usual rule from now on.
    std::string unknown;
    for (Player* p = players.First(m_world.Players()); p; p = players.Next()) {
        if (!p->unclaimed)
            continue;
        for (const ownerfile::Owner& o : owners) {
            if (o.name == p->name) {
                p->characterName = o.login;
                p->characterId = o.characterId;
                p->unclaimed = false;
                break;
            }
        }
        if (p->unclaimed)
            unknown += (unknown.empty() ? "" : ", ") + p->name;
    }
    if (!unknown.empty())
        m_console.Post("The owner file " + path + " names no owner of " + unknown +
                       ": the first client that joins under such a name takes the player.");
}

bool CGameServer::ReadScenarioImage(std::vector<BYTE> image, std::string* failure) {
    CMemFile file(std::move(image));
    return ReadScenario(file, failure);
}

bool CGameServer::ReadScenario(CFile& file, std::string* failure) {
    ClearGame();
    try {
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
