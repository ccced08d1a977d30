// The world host as the main window holds it: one object while a game runs, stepped by the
// main loop and driven by the session starts. The host itself implements it and installs its
// maker with SetWorldHostFactory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// One row of the dedicated server's console: a connected client's player and its traffic.
struct CConsoleClient {
    int playerId = 0;
    std::string name;
    // The colour number the clients show the player in.
    int colour = 0;
    // Seconds since the client connected, by the clock (not by rounds).
    ULONGLONG connectedSeconds = 0;
    // Bytes sent to it: in the last round, on average a round, at most in one round.
    LONG lastRound = 0;
    LONG averageRound = 0;
    LONG largestRound = 0;
    // The player's two kill counters (creatures, heroes).
    int kills = 0;
    int heroKills = 0;
};

// The console's status line: the world's counts and the host's busy time a round.
struct CConsoleStatus {
    int players = 0;
    int liveUnits = 0;
    int objects = 0;
    int corpses = 0;
    int sacks = 0;
    ULONGLONG lastRoundMs = 0;
    ULONGLONG averageRoundMs = 0;
};

class CWorldHost {
public:
    // Its destructor sends the clients the shutdown notice and a last tick and stops the host;
    // the caller disconnects the transport afterwards.
    virtual ~CWorldHost() = default;

    // mode: the session mode. 0 ok, 1 another server runs on this machine, 2 the static data
    // did not load.
    virtual int Init(int mode) = 0;
    // One world sub-step.
    virtual void Tick() = 0;
    // Takes and dispatches every message of the host's driver.
    virtual void ProcessMessages() = 0;
    // Outside battles: answers the clients and sends the queued output.
    virtual void ProcessAndFlush() = 0;
    // Ends the mission and keeps the local player for the next one.
    virtual void PrepareLocalGame() = 0;
    // Whether a mission runs: from its start (or a running game's load) to its end.
    virtual bool MissionRunning() const { return false; }
    virtual void StartMission(const char* mapName) = 0;
    // 0 once the game is written to the file, 1 when it could not be.
    virtual int SaveGame(const char* fileName) = 0;
    // 0 on success, 1 when the file can't be used.
    virtual int LoadGame(const char* fileName) = 0;
    // An internet server admits players by the passwords of the file from now on.
    virtual void OpenPasswordList(const char* fileName) { (void)fileName; }
    // After Init: the server state file an internet server publishes ("" for none), and
    // whether the server keeps its players' characters in its own files.
    virtual void SetServerFiles(const char* stateFile, bool keepCharacters) {
        (void)stateFile;
        (void)keepCharacters;
    }

    // --- The dedicated server's console
    // The clients to show, in the traffic records' order: at most count of them, passing over
    // the records whose client has no connection or no player yet.
    virtual std::vector<CConsoleClient> ConsoleClients(size_t count) const {
        (void)count;
        return {};
    }
    // False while no world is loaded.
    virtual bool ConsoleStatus(CConsoleStatus* status) const {
        (void)status;
        return false;
    }
    // The operator's commands. False (nothing done) when the player or its connection does
    // not exist, or the player has no hero.
    virtual bool DisconnectPlayer(int playerId) {
        (void)playerId;
        return false;
    }
    virtual bool CursePlayer(int playerId) {
        (void)playerId;
        return false;
    }
    // A chat line of the operator to every client.
    virtual void OperatorChat(const std::string& text) { (void)text; }
    // The operator's choice of map in the lobby (its title) to every client.
    virtual void OperatorRelay(const std::string& text) { (void)text; }
    // Whether the server keeps its players' characters in its own files.
    virtual bool SavesCharacters() const { return false; }
    virtual void SetSavesCharacters(bool on) { (void)on; }

    // Grows at the end of every round of 16 sub-steps.
    DWORD RoundCounter = 0;
    // Grows at every sub-step.
    DWORD SubStepCounter = 0;
    // Moves whenever ConsoleClients may have changed (a player admitted, a player's connection
    // gone, players purged); the traffic figures change without it.
    DWORD ClientListChanges = 0;
    // The main window's level plus 1, set before a mission starts.
    int CampaignValue = 0;
    // Cleared before StartMission, set by LoadGame.
    int LoadedGame = 0;
    // Set on a dedicated server before the battle starts.
    int DedicatedBattle = 0;
};

// The one host while a game runs; null otherwise. The main window owns it.
extern CWorldHost* WorldHost;

using WorldHostFactory = std::function<std::unique_ptr<CWorldHost>()>;
// The maker of the host; returns the one it replaced.
WorldHostFactory SetWorldHostFactory(WorldHostFactory factory);
// A new, empty host; null when no maker is installed.
std::unique_ptr<CWorldHost> MakeWorldHost();
