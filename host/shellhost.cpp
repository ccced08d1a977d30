#include "host/shellhost.h"

#include <cstdio>
#include <string>

#include "host/passwords/passwordlist.h"
#include "shell/messagelog.h"

void CGameServerHost::ShellConsole::Post(const std::string& line) {
    ConsolePost(line);
}

CGameServerHost::CGameServerHost(HostSetup setup) {
    if (!setup.console)
        setup.console = &m_shellConsole;
    m_server = std::make_unique<CGameServer>(std::move(setup));
}

int CGameServerHost::Init(int mode) {
    const int result = m_server->Init(mode);
    Sync();
    return result;
}

void CGameServerHost::Tick() {
    m_server->Tick();
    Sync();
}

void CGameServerHost::ProcessMessages() {
    m_server->ProcessMessages();
    Sync();
}

void CGameServerHost::ProcessAndFlush() {
    m_server->ProcessAndFlush();
    Sync();
}

void CGameServerHost::PrepareLocalGame() {
    m_server->PrepareLocalGame();
    Sync();
}

void CGameServerHost::StartMission(const char* mapName) {
    if (CampaignValue >= 1 && CampaignValue <= 3)
        m_server->difficulty = CampaignValue;
    m_server->dedicatedServer = DedicatedBattle;
    const std::string name = mapName ? mapName : "";
    const int result = m_server->StartMission(name);
    if (result != kHostOk && DedicatedBattle) {
        // Nobody can play here: the operator hears it on the console and in the log, and
        // every client that comes is told.
        const std::string line =
            "No map loaded" + (name.empty() ? std::string(" (no -map switch)") : ": " + name) +
            ". Every login is refused. Start the server with -map and a map's name, as in "
            "-map fords.tvm.";
        m_server->Console().Post(line);
        std::fprintf(stderr, "%s\n", line.c_str());
        m_server->RefuseLogins("This server has no map loaded. Try later.");
    }
    Sync();
}

int CGameServerHost::SaveGame(const char* fileName) {
    return m_server->SaveGame(fileName ? fileName : "");
}

int CGameServerHost::LoadGame(const char* fileName) {
    const int result = m_server->LoadGame(fileName ? fileName : "");
    if (result == 0)
        LoadedGame = 1;
    Sync();
    return result;
}

void CGameServerHost::OpenPasswordList(const char* fileName) {
    m_server->Passwords().Open(fileName ? fileName : "");
}

void CGameServerHost::SetServerFiles(const char* stateFile, bool keepCharacters) {
    m_server->SetServerStateFile(stateFile ? stateFile : "");
    if (keepCharacters)
        m_server->charactersWithClients = 0;
}

void CGameServerHost::Sync() {
    RoundCounter = m_server->GetWorld().roundCounter;
    SubStepCounter = m_server->GetWorld().subStepCounter;
}

WorldHostFactory GameServerFactory(HostSetup setup) {
    return [setup]() -> std::unique_ptr<CWorldHost> {
        return std::make_unique<CGameServerHost>(setup);
    };
}
