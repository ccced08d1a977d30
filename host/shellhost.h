// The world host as the shell holds it: CGameServerHost makes a CGameServer the main window's
// CWorldHost, and GameServerFactory is the maker the program installs with
// SetWorldHostFactory. The shell's console shows the host's lines.
#pragma once

#include "host/gameserver.h"
#include "shell/worldhost.h"

class CGameServerHost final : public CWorldHost {
public:
    // Without a console in the setup, the host's lines go to the shell's console.
    explicit CGameServerHost(HostSetup setup = {});

    int Init(int mode) override;
    void Tick() override;
    void ProcessMessages() override;
    void ProcessAndFlush() override;
    void PrepareLocalGame() override;
    bool MissionRunning() const override { return m_server->IsMissionRunning(); }
    // The difficulty (CampaignValue, when set) and the dedicated-server flag go to the host
    // first. A dedicated server whose map does not start says so on the console and on
    // stderr (the log) and refuses every login with a text until a mission starts.
    void StartMission(const char* mapName) override;
    // The host's SaveGame and LoadGame; a game loaded sets LoadedGame.
    int SaveGame(const char* fileName) override;
    int LoadGame(const char* fileName) override;
    void OpenPasswordList(const char* fileName) override;
    // The state file's name (refused on the console unless it is a plain ".srv" name), and
    // the characters kept on a multiplayer server.
    void SetServerFiles(const char* stateFile, bool keepCharacters) override;

    // The dedicated server's console.
    std::vector<CConsoleClient> ConsoleClients(size_t count) const override;
    bool ConsoleStatus(CConsoleStatus* status) const override;
    bool DisconnectPlayer(int playerId) override;
    // The hero's experience gone, its own statistics 10, 10, 10 and 1; every client that sees
    // it is told, and its character is saved.
    bool CursePlayer(int playerId) override;
    void OperatorChat(const std::string& text) override;
    void OperatorRelay(const std::string& text) override;
    bool SavesCharacters() const override { return m_server->charactersWithClients == 0; }
    void SetSavesCharacters(bool on) override { m_server->charactersWithClients = on ? 0 : 1; }

    CGameServer& Server() { return *m_server; }

private:
    class ShellConsole : public CWorldConsole {
    public:
        void Post(const std::string& line) override;
    };
    // The shell's copies of the counters.
    void Sync();

    ShellConsole m_shellConsole;
    std::unique_ptr<CGameServer> m_server;
};

// A maker of hosts on the setup.
WorldHostFactory GameServerFactory(HostSetup setup = {});
