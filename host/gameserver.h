// CGameServer: the world host of one game. It owns the world of the running game (its players,
// units, buildings, map), the notifier that tells the clients of it, the spell prototypes, the
// mission loader and the AI controller of the running mission; every client, the local
// player's included, talks to it through the host's network driver.
//
// Life: made, Init with the server kind, one or more StartMission ... EndMission, destroyed
// (the clients hear that the server shuts down). The shell steps it from its idle loop: Tick
// once per sub-step while a battle runs, ProcessAndFlush on every idle pass outside one. Main
// thread only; nothing else steps the world (there is no world thread).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ai/debugswitches.h"
#include "ai/hostai.h"
#include "host/hostmissionloader.h"
#include "host/notify/hostnotifier.h"
#include "host/passwords/loginchecks.h"
#include "host/requestbudget.h"
#include "host/statefilewriter.h"
#include "net/netmsg.h"
#include "platform/instancelock.h"
#include "platform/wintypes.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/world.h"

class CBufferManager;
class CFile;
class CHLDriver;
class CNpcCatalogue;
class CPasswordList;
class CWorldArchive;
class CStaticData;
class Shop;
class Spell;
class Tavern;
class Unit;
class UnitGroup;

using AiMaker = std::function<std::unique_ptr<CHostAi>(CGameServer&)>;
using AiPartsMaker = std::function<std::unique_ptr<CHostAiParts>(CGameServer&)>;

// What a host is made with. Fields left empty take the program's: its host driver, its static
// data store, and a console that writes to stderr.
struct HostSetup {
    CHLDriver* driver = nullptr;
    CWorldConsole* console = nullptr;
    CStaticData* tables = nullptr;
    // Without a loader StartMission reads no map (result 5).
    MissionLoaderMaker missionLoader;
    // The game's AI parts (made with the host; they make each mission's controller), or
    // else a maker of the controller alone. With neither a mission runs without an AI
    // controller.
    AiPartsMaker aiParts;
    AiMaker ai;
    // The list that logins are checked against: the program's unless given.
    CPasswordList* passwords = nullptr;
    // How logins are checked: the queue's bound, the delays after failures.
    LoginCheckSettings loginChecks;
    // The NPC catalogue (not owned); without one the program's, read when first needed.
    const CNpcCatalogue* npcs = nullptr;
    // The folder of the server's own files (the folder of characters "chr", the server state
    // file, "Stats.lst"): the base folder unless given.
    std::filesystem::path serverFolder;
};

// The kinds of server Init makes.
enum ServerKind : int {
    kServerNetwork = 0,        // a dedicated or internet server, no local player
    kServerNetworkPlaying = 1, // a network server whose user plays
    kServerSinglePlayer = 2,
};

// Results of Init and StartMission.
enum HostResult : int {
    kHostOk = 0,
    kHostAnotherServer = 1, // Init: another network server runs on this machine
    kHostNoStaticData = 2,  // Init: the static data did not load
    kHostNoMapName = 3,     // StartMission: no ".tvm" in the name and no mission number
    kHostMapUnreadable = 5, // StartMission: the map could not be read
};

// The round: 16 sub-steps; the AI turn on the sub-step that starts at 6 (counter modulo 16
// before the sub-step), the slow upkeep at 12, the end of round after the one that leaves 15.
inline constexpr DWORD kSubStepsPerRound = 16;
inline constexpr DWORD kAiSubStep = 6;
inline constexpr DWORD kUpkeepSubStep = 12;
inline constexpr DWORD kLastSubStep = 15;

// Spell prototypes exist for spell ids 1 to 28.
inline constexpr int kSpellPrototypes = 28;

// The colour number the clients show a player in: the map's, else one by its id.
BYTE ShownColour(const Player& player);

// Options of the running mission: the map loader sets skipItems, a saved game all of them.
struct MissionOptions {
    // Read by StartMission.
    int skipPlayers = 0;
    int skipItems = 0;
    int skipOutposts = 0;
    // Read by hero creation and placement.
    std::array<int, 5> heroOptions{};
    // Read by the end of round with waitingForHeroes.
    int waitingCompanion = 0;
    // Kept in saved games only.
    std::array<int, 2> savedOnly{};
    int waitingForHeroes = 0;
};

// The host's busy time (the time spent in Tick, by the millisecond clock), in milliseconds and
// on 64 bits so that no total wraps.
struct HostTiming {
    ULONGLONG lastRound = 0;    // the busy time of the last whole round
    ULONGLONG runningRound = 0; // summed over the sub-steps of the round under way
    ULONGLONG total = 0;        // over every whole round since the mission started
    ULONGLONG rounds = 0;
    ULONGLONG longestRound = 0;
    // total / rounds; 0 before the first whole round.
    ULONGLONG AverageRound() const { return rounds ? total / rounds : 0; }
};

// A player's line in the session statistics, kept while the host lives.
struct SessionStatsRecord {
    std::string name;
    int kills = 0;
    int experience = 0;
    int rating = 0;
};

// The records of the session statistics, by player name, in the order they were made.
class SessionStats {
public:
    // A human player's record (made for a name not seen before): its kill counter added to
    // the kills; with a hero, the hero's worth the rating and the sum of its experience the
    // experience.
    void Update(const Player& player);
    // Called when a mission starts; the records stay.
    void Reset() {}
    std::vector<SessionStatsRecord>& Records() { return m_records; }

private:
    std::vector<SessionStatsRecord> m_records;
};

class CGameServer final : public CWorldHostServices {
public:
    explicit CGameServer(HostSetup setup = {});
    // Tells the clients that the server shuts down (type 175, then a tick of the sub-step
    // counter + 1, everything flushed) and frees the mission, the world and the players. The
    // caller disconnects the transport afterwards.
    ~CGameServer();
    CGameServer(const CGameServer&) = delete;
    CGameServer& operator=(const CGameServer&) = delete;

    // --- Life

    // kind: a ServerKind. A network server (0 or 1) first takes the machine's server lock
    // and gives kHostAnotherServer while another host holds it; then the base folder, the
    // flags, and the static data from base folder + "World\Data\" (kHostNoStaticData when
    // they don't load; the lock is given up again), the spell prototypes. kHostOk.
    int Init(int kind);
    // Init, then StartMission with the name; the first result that is not kHostOk.
    int InitAndStart(const std::string& mapName, int kind);
    // Starts the mission of the map name: the description file "World\Mission\<base>.ini"
    // below the base folder (base: the mission number, or the name in lower case before its
    // ".tvm", whose leading number becomes the mission number when it is 1 or more), the map
    // and the placements the options allow; the counters from 0, the mission running, signal
    // 183 to every client. kHostNoMapName, kHostMapUnreadable (the running flag unchanged).
    int StartMission(const std::string& mapName);
    // Ends the mission and keeps what the next mission needs: heroes leave their shops, the
    // world's lists are emptied, the AI controller and the map deleted, timed effects end on
    // the clients' units; computer players and the player named "Self" go, every other keeps
    // only its units of the human kinds, healed, their casts and targets forgotten. Signal 184
    // and a tick of 1 to every client.
    void EndMission();
    // EndMission, keeping the local player "Self" (as any client's player is kept) for the
    // next mission of a single-player or host-and-play game.
    void PrepareLocalGame();
    bool IsMissionRunning() const { return missionRunning != 0; }

    // --- Stepping (stepping.cpp)

    // One sub-step with the round's schedule; nothing while no mission runs, but for a server
    // that refuses logins (RefuseLogins): it takes the clients' messages and answers them.
    void Tick();
    // The sub-step proper: the counter raised, the clients' messages, the hidden casters and
    // spell effects, every live unit, then the tick with the new counter to every client.
    void SubStep();
    // Applies the answers of the login checks (ApplyLoginAnswers), then takes the driver's
    // messages until none is left and dispatches each; the number taken.
    size_t ProcessMessages();
    // Outside a battle: ProcessMessages, a tick of the sub-step counter to the local link (to
    // every admitted client without one), every connection flushed. With the local client the
    // only connection, a pass that took no message and sent it nothing since its last tick,
    // whose counter is unchanged, sends no tick: it would close an empty batch.
    void ProcessAndFlush();
    // The end of the round, after its last sub-step (endofround.cpp): CheckAllPlayerResults,
    // then, in the waiting-for-heroes mode, RespawnWaitingHeroes.
    void EndOfRound();
    // CheckPlayerResult for every player, in list order.
    void CheckAllPlayerResults();
    // A human player that entered: a lost player's fallen hero comes back in a multiplayer
    // game once its hit points are below -53 (else it stays lost); a player whose hero is gone
    // or decaying loses (in single player told so with 180 once) and its units die; otherwise
    // its hero is saved 20 rounds after its tick stamp in a multiplayer game, and the scripts'
    // verdict is told once: failure (180, "Logic - Mission Failed") before success (181,
    // "Logic - Mission Complete").
    void CheckPlayerResult(Player& player);
    // Every fifth round, for the first human player: with units, its only unit loses its
    // absorption while the companion option is set; with none, two rounds of "...waiting for
    // new heroes..." and then its hero placed again and the world sent to it.
    void RespawnWaitingHeroes();
    const HostTiming& Timing() const { return m_timing; }

    // Client messages by type: the requests (sub-kind 0) and the unit orders (the sub-kinds
    // the driver gives order types) each have a handler per type. A message whose type has no
    // handler of its kind is ignored.
    // A request (not an order) of a network client's player is first charged to the player's
    // budget (RequestBudget: entering again, chat, everything else, each at its own rate); one
    // over the budget is dropped, and the player is told so (at most every few seconds).
    using MessageHandler = std::function<void(CNetMessage& message)>;
    void SetMessageHandler(BYTE type, MessageHandler handler);
    void SetOrderHandler(BYTE type, MessageHandler handler);
    void DispatchClientMessage(CNetMessage& message);
    // The budget of the player id's requests; null before its first charged request.
    const RequestBudget* BudgetOf(WORD playerId) const;

    // --- Clients

    // Refuses a client that has no player yet: its connection gets the player id 9999 and,
    // written straight into it, the text as a chat line (when not empty), the server error
    // (type 11) with the code, and a tick; then it is flushed and dropped.
    void RejectClient(CBufferManager& connection, int code, const std::string& text);
    // The same for a client that has a player, which is then marked as left.
    void RejectPlayer(Player& player, int code, const std::string& text);
    // A text of the type (a relay of the lobby's choice of map, the operator's chat line) to
    // every client, from nobody (value 0), flushed at once.
    void SendTextToAll(BYTE type, const std::string& text);
    // Moves whenever the clients a console lists may have changed: a player admitted, a
    // player's connection gone or refused, players purged, a mission started or ended.
    DWORD ClientListChanges() const { return m_clientListChanges; }

    // --- Joining (admission.cpp)

    // A client's join request, on the connection it came from, with the character id and the
    // player name it brought. Refused (RejectClient) with code 1 for an empty name; 2 for a
    // reserved name ("Self", "Computer", in any case; in single player "Self" takes the first
    // player over, or joins as itself before there is one); 3 for the name of a player with
    // another character id, another login, or a connection of its own; 12 for a second
    // player of one login; 6 in a multiplayer game for a new player when every client's player
    // id below 32 is taken by a player who still plays (a player who left makes way, see
    // MakeRoomForPlayer). Otherwise the connection is bound to the player of that name (it
    // returns) or to a new one (CreatePlayer), and every client hears of it.
    void AdmitClient(DWORD id1, DWORD id2, std::string name, CBufferManager& connection);
    // The player a new client plays: in single player the player "Self" when there is one,
    // else a new one in the player list; a human player, with 100 gold when it had none.
    Player* CreatePlayer(const std::string& name);
    // The player of the id; null after "Order error: no such Player <id>" on the console.
    Player* FindPlayer(WORD id);
    // The living unit of the id among the player's own units: null after "Order error: Player
    // <player> have no unit #<unit>" when the player has none of that id (or the player's line
    // when there is no such player), null without a line when the unit is dead.
    Unit* FindOwnUnit(WORD playerId, WORD unitId);
    CPasswordList& Passwords() { return m_passwords; }
    // Logins are checked on a worker thread as they arrive (the driver's login reader hands
    // them over); the answers are applied at the start of the next ProcessMessages: an accepted
    // login names the connection and is sent its first ticks, unless another connection is in
    // the game under the same login (refused with code 3, "This login is already in the
    // game."); a refused one gets code 0, "Incorrect password"; one that found the queue full
    // code 6, "Too many logins at once. Try again later.". Each refusal drops the connection.
    CLoginChecks& LoginChecks() { return *m_logins; }
    // Waits until no login waits for its check (or the time has passed) and applies the
    // answers; true when none waits (tests, fuzzing).
    bool FinishLoginChecks(DWORD ms);
    // A server that has no mission to offer (its map did not load): from now on, while no
    // mission runs, every login and join request is refused with the text (code 4, the
    // client's "The scenario could not be loaded."), and Tick takes the clients' messages so
    // that they hear it at once. A mission that starts ends it, and so does "".
    void RefuseLogins(std::string text) { m_loginRefusal = std::move(text); }
    const std::string& LoginRefusal() const { return m_loginRefusal; }

    // --- Mission entry (missionentry.cpp)

    // The player enters the running mission (arriving: it comes to the map, rather than asking
    // for the world again): the scenario to load; without a hero a refusal and nothing more;
    // else at the first arrival its hero and army are placed, and it is sent the players,
    // relations, its hero's cell, every object it may see, the spell areas, the map's flags,
    // its money and the start signal. Nothing without a running mission's map.
    void EnterMission(Player& player, bool arriving);

    // --- Heroes (heroes.cpp)

    // The player's hero from a client's choice: four statistics (body, reaction, mind,
    // spirit) within the point budget, the main skill (1..10) and the looks byte (face in
    // bits 0-5, 0x40 mage, 0x80 female). A fallen hero is revived; a living one is returned
    // unchanged. A choice out of range makes the default hero.
    Unit* CreatePremadeHero(Player& player, BYTE body, BYTE reaction, BYTE mind, BYTE spirit,
                            BYTE skill, BYTE looks);
    // Puts the player's hero and army on the map around its drop cell, and the mission's
    // extra humans with them.
    void PlaceArrivingHero(Player& player);
    // "Quest Documents" into the unit's bag in a single-player game.
    void GiveQuestDocuments(Unit& unit);

    // --- Hero data and character files (characters.cpp)

    // The hero of hero data (its words after the word count) for the player: the player's
    // money and counters from the data, the hero's name the player's, healed, with fresh
    // records, no target, spell or item in use, off no map and seen by nobody; id 0 and no
    // owner yet. None when the image is broken or not a hero this host takes (the reason on
    // the console).
    std::unique_ptr<Unit> LoadCharacter(std::span<const WORD> words, Player& player);
    // The player's character file while the host keeps characters: "chr\<login>\<id1>_<id2>.chr"
    // below the character root for a logged-in player, "chr\<id1>_<id2>.chr" for a player
    // without a login; empty for a login name that can't name a folder.
    std::filesystem::path CharacterFile(const Player& player) const;
    // The lock file of the player's character ("lockflag" in its login's folder); empty as
    // above.
    std::filesystem::path CharacterLock(const Player& player) const;
    // Whether this host keeps the heroes of a multiplayer game in its character files.
    bool KeepsCharacters() const;

    // --- The server state file and the session statistics (serverstate.cpp)

    // Names the server state file in the server folder that internet servers publish their
    // title and player count in; "" for none (every other kind of game). Only a plain file
    // name ending in ".srv" is taken: false, and none, for any other.
    bool SetServerStateFile(const std::string& name);
    const std::string& ServerStateFile() const { return m_serverStateFile; }
    // (WriteServerState, below, hands the file's text to a writer of its own thread, which
    // writes it at most once a second.) Writes what waits now and returns once it is written.
    void FlushServerState() { m_stateWriter.Flush(); }
    // The writes of the server state file made so far.
    unsigned long ServerStateWrites() const { return m_stateWriter.Writes(); }
    // Deletes the server state file (when one is named), after a write under way; a text not
    // yet written is dropped.
    void DeleteServerState();
    // Appends a summary of the game to "Stats.lst" in the server folder (made when missing):
    // its length, the monsters alive and dead, per player its kills and hero, and rankings of
    // the session's records. Nothing while the round counter is below 1800. False (said on
    // the console) when the file can't be written.
    bool WriteSessionStats();
    SessionStats& Stats() { return m_stats; }

    // --- Requests (requests.cpp, itemmoves.cpp)

    // The saved game writer: the host hands it the save name of a save request that passed
    // its checks (a plain name inside the save folder, see SaveFileName). Without one the
    // host saves the game itself (SaveGame).
    using SaveWriter = std::function<void(const std::string& fileName)>;
    void SetSaveWriter(SaveWriter writer) { m_saveWriter = std::move(writer); }
    // Whether the player's client (over a network connection) may have the host save; the
    // local link always may. No remote client may until the operator allows it.
    void AllowRemoteSaves(WORD playerId, bool allowed);
    // Set by a shutdown request of the local link; the shell ends the game on it.
    int stopRequested = 0;

    // --- Chat commands (chatcommands.cpp)

    // A chat text that begins with "#" from the player, in a single-player game: the cheat
    // commands. Nothing on a multiplayer host.
    void ChatCommand(Player& player, const std::string& text);
    // A unit of the unit template, else the human template (heroKind 1: of the hero kinds) of
    // the name, for the near unit's owner: placed within 3 cells of the near unit while the
    // mission runs (null when there is no room or no such template), in a group of its own.
    Unit* CreateUnitByName(const std::string& name, Unit& near, int heroKind);
    // The word after "#" that enables a single-player player's cheats.
    std::string cheatWord = "Lantern";

    // --- Units (ownerchange.cpp)

    // Hands the unit to another player (its present one too): out of its group and unit list,
    // into a new group of its own with the new owner, registered with the AI; both players'
    // scan bits cleared so that both are told of it afresh; its whole update to every client
    // that sees it.
    void ChangeTokenOwner(Unit& unit, Player& newOwner) override;
    // A hidden caster at (x, y) casting at the cell (tx, ty) (World::CreateCasterAtPlace).
    void CreateOrderEffect14(int x, int y, int targetX, int targetY, int spellId, int skill);

    // --- The mission's AI controller

    // Makes the controller with the host's AI parts or maker (replacing one made before) and
    // hands it to the world and its map; null without either.
    CHostAi* CreateAi();
    // Tells the AI parts that the controller goes, takes it from the world and the map and
    // deletes it.
    void DeleteAi();
    CHostAi* Ai() const { return m_ai.get(); }

    // --- Saved games (savegame.cpp, scenario.cpp)

    // "Saving to:" + the name on the console; the human players' groups without units go;
    // the scenario image packed into the file, with the server block on a multiplayer host,
    // written beside the file and renamed over it, and the owner file beside it. 0 written; 1
    // not (said on the console; a file of the name stays as it was).
    int SaveGame(const std::string& name);
    // "Loading from:" + the name on the console; the file's game in place of this host's.
    // 0 restored; 1 failed ("Invalid save file." for a file that is no saved game or is
    // damaged, "Outdated save file." for an older version, or why the file can't be read),
    // and the host's game is the one it had before. A server with passwords binds the loaded
    // human players to their logins from the owner file beside the save (WriteOwnerFile);
    // without one, a loaded player goes to the first client that joins under its name.
    int LoadGame(const std::string& name);
    // The whole game through the archive, by its direction: the host's counters, map name,
    // options, mission number and difficulty, the world (a running mission's map parsed again
    // through the loader, a new AI controller, the rules made again), the saved-game counter
    // and the debug switches. A load goes into an empty host (ClearGame) and throws the
    // archive's exceptions.
    void SerializeScenario(CWorldArchive& ar);
    // The scenario image of the game as it stands.
    std::vector<BYTE> ScenarioImage();
    // A scenario image read into the emptied host (false, with the reason, when it breaks off:
    // the host is then empty).
    bool ReadScenarioImage(std::vector<BYTE> image, std::string* failure);
    // Every player, unit and object of the game gone, the mission and its AI too, the loader
    // told the mission is over; nothing is sent to the clients.
    void ClearGame();
    // The names a map may have: a plain file name (no folder, no drive, not "." or "..").
    static bool IsMapName(const std::string& name);

    // --- Parts

    World& GetWorld() { return m_world; }
    CHostNotifier& Notifier() { return m_notifier; }
    CHLDriver& Driver() { return m_driver; }
    CWorldConsole& Console() { return m_console; }
    CStaticData& Tables() { return m_tables; }
    // The mission loader, or null when the host has none.
    CHostMissionLoader* Loader() { return m_loader.get(); }
    // The NPC catalogue: the setup's, or else the program's, read the first time this host
    // asks (a catalogue that can't be read is said on the console and stays empty).
    const CNpcCatalogue& Npcs() const;
    // The prototype of spell id 1..28 (after Init), else null.
    Spell* SpellPrototype(int spellId) const;
    // The campaign's single shop and tavern (after Init).
    Shop* CampaignShop() const { return m_campaignShop.get(); }
    Tavern* CampaignTavern() const { return m_campaignTavern.get(); }
    // The data root ("" for the game folder, else ending with a separator), read by Init.
    const std::string& BaseDir() const { return m_baseDir; }

    // The shop that serves a unit at the location: the campaign's shop while the campaign-shop
    // flag is set; else the shop standing there, or null.
    Shop* FindShop(const CLocation& location);

    // --- CWorldHostServices
    Building* FindShopAt(const CLocation& location) override;
    bool DropPlayerConnection(const Player& player) override;
    void WriteServerState() override;
    std::filesystem::path CharacterFolder() const override;
    void PlaceMissionItems(int count) override;
    bool SaveCharacter(Unit& hero, CMsgWordArray& heroData) override;
    // Price A and price B of the catalogue's NPC; none for an NPC it lacks.
    NpcPrices NpcPricesOf(int npcIndex) const override;
    std::string NpcNameOf(int npcIndex) const override;
    void CreateOrderEffect13(int x, int y, Unit& target, int spellId, int skill) override;
    bool OverTcpIp() const override;

    // --- The host's values (the sub-step and round counters, the multiplayer flag are the
    // world's: World::subStepCounter, roundCounter, multiplayerMission)

    // The map name of the mission; "1.tvm" until one is started.
    std::string mapName = "1.tvm";
    // 0 for none; otherwise the number that names the mission's description file.
    int missionNumber = 0;
    // Set by StartMission (and a running saved game), cleared by EndMission.
    int missionRunning = 0;
    // 1 when the host's user plays (server kinds 1 and 2).
    int localPlayer = 0;
    // 1, 2 or 3; set by the shell before a mission starts.
    int difficulty = 2;
    MissionOptions options;
    // While set, every shop request is served by the campaign's shop.
    int campaignShop = 1;
    // Cleared while the server keeps the heroes in its character files.
    int charactersWithClients = 1;
    // Set by the shell when it starts a mission on a dedicated server.
    int dedicatedServer = 0;
    // The map's title, from the map loader.
    std::string description;
    // Kept in saved games; a player's entry into the mission sets it to 0.
    int savedGameCounter = 0;
    // 100 switches of the AI's debug keys, kept in saved games; the controller reads them.
    DebugSwitchBlock debugSwitches;

private:
    class StderrConsole : public CWorldConsole {
    public:
        void Post(const std::string& line) override;
    };

    void FinishMission(bool keepLocalPlayer);
    // Saved games: a loaded mission's description, map and AI controller, before the world's
    // mission is read (the archive's exception when the map can't be had).
    void PrepareSavedMission();
    // The map numbers of the units and buildings that have one (the rules find them by
    // these): after everything else of the stream, a marker, a count and (key, number) pairs;
    // a stream without them leaves the numbers 0.
    void SerializeMapNumbers(CWorldArchive& ar);
    // ReadScenarioImage from a file an archive reads the scenario stream from.
    bool ReadScenario(CFile& file, std::string* failure);
    // The owner file beside a saved game (host/savegame/ownerfile.h): written after the game
    // (an old one of the name removed when it can't be); read after a load, where the server
    // has passwords, to bind each loaded human player to the login and character id it had.
    void WriteOwnerFile(const std::string& saveName);
    void BindLoadedOwners(const std::string& saveName);
    // The slow upkeep of the round: the live units' round, the buildings and sacks, the
    // players who left, the traffic figures.
    void SlowUpkeep();
    // Writes the message straight into the connection, addressed to its player id.
    void WriteInto(CBufferManager& connection, CNetMessage& message);

    // admission.cpp: the handlers of the joining messages, and a client's leaving.
    void InstallJoinHandlers();
    void OnLogin(CNetMessage& message);
    void OnJoinRequest(CNetMessage& message);
    void OnEnterRequest(CNetMessage& message);
    void OnChooseHero(CNetMessage& message);
    void OnClientLeft(CBufferManager& connection);
    // The answers of the login checks made since the last call, and the password list's
    // reports, applied.
    void ApplyLoginAnswers();
    // Whether a connection other than the one given is in the game under the login (one whose
    // link has gone, though not taken out yet, is not).
    bool LoginInUse(const std::string& login, const CBufferManager& except) const;
    // Refuses the connection's login or join while the host refuses logins for want of a
    // mission; false when it does not.
    bool RefusesForNoMission(CBufferManager& connection);
    // The connection the message came from, when it is the driver's last and still open.
    CBufferManager* SourceOf(const CNetMessage& message) const;
    // Whether the message came from a connection that plays a player: a connection without one
    // sends under its serial, which may equal a player's id.
    bool PlaysAPlayer(const CNetMessage& message) const;
    // The player of such a message's connection; null for any other message.
    Player* PlayerOf(const CNetMessage& message);
    // Whether a connection other than the one given plays the player.
    bool IsConnected(const Player& player, const CBufferManager* except) const;
    void AnnounceAdmission(Player& player, bool isNew, CBufferManager& connection);
    // When every client's player id below 32 is taken: the player that left longest ago (in
    // the mission or not) goes for good, making way for a newcomer; false when every one of
    // them still plays.
    bool MakeRoomForPlayer();
    // requests.cpp, itemmoves.cpp, chatcommands.cpp: the clients' requests.
    void InstallRequestHandlers();
    // Charges the request to its player's budget; false when it is to be dropped.
    bool ChargeRequest(const CNetMessage& message);
    // The player of a message from a connection that plays one, looked up as FindPlayer
    // (with its console line); null for any other message.
    Player* FindSender(const CNetMessage& message);
    // The sender's own living unit of the id (FindOwnUnit); null for a message from a
    // connection that plays no player.
    Unit* SenderUnit(const CNetMessage& message, WORD unitId);
    void OnSaveRequest(CNetMessage& message);
    void OnShutdownRequest(CNetMessage& message);
    void OnItemMove(CNetMessage& message);
    void OnDropGold(CNetMessage& message);
    void OnShopRequest(CNetMessage& message);
    void OnTavernRequest(CNetMessage& message);
    void OnTraining(CNetMessage& message);
    void OnMoneyOrRestock(CNetMessage& message);
    void OnDiplomacy(CNetMessage& message);
    void OnSetParameter(CNetMessage& message);
    void OnHireNamed(CNetMessage& message);
    void OnChat(CNetMessage& message);
    void OnRelay(CNetMessage& message);
    void EnterShop(Unit& unit, Shop& shop);
    void LeaveShop(Unit& unit, Shop& shop);
    void SetParameter(Player& player, int parameter, int value);
    // A chat line of the player (its text printable, not empty) to whom it goes: its allies
    // for a text that begins with ':', the player id `to` (and the sender) when above 0, else
    // every client.
    void RouteChat(Player& player, const std::string& text, LONG to);
    // chatcommands.cpp: the commands that act on the hero, an army and other players.
    void CreateForHero(Player& player, std::string rest);
    void ModifyCommand(Player& player, std::string rest);
    void SummonCommand(Player& player, std::string rest);
    void KillCommand(Player& player, const std::string& rest, bool everyEnemy);
    void PickUpAllCommand(Player& player);
    // heroes.cpp: a fallen hero up again; the mission's extra humans placed with a player.
    void ReviveHero(Player& player, Unit& hero);
    // endofround.cpp: a lost multiplayer hero revived and placed again, its player given the
    // relations of the map's side "Self" and allied with it.
    void BringBackHero(Player& player, Unit& hero);
    // A new hero of the player: a new id, the player's hero, alone in a new group, waiting
    // on the parking cell; its whole update to the player.
    Unit* AdoptHero(Player& player, std::unique_ptr<Unit> hero);
    // characters.cpp: the hero-data request; the character folder of a login (made when
    // missing, none when it would lie outside the character root); the locks left by a host
    // that stopped without its players disconnecting.
    void OnHeroData(CNetMessage& message);
    void RefuseOutsideCharacter(Player& player, CBufferManager* connection);
    // Whether another human player of the game holds the character of a player without a
    // login (the same character id, no login either): what the lock file is to a login.
    bool CharacterHeldByAnother(const Player& player);
    std::filesystem::path CharacterRoot() const;
    // The server folder on disk.
    std::filesystem::path ServerFolder() const;
    std::filesystem::path MakeLoginFolder(const std::string& login) const;
    // The character root, made when missing; empty when it can't be.
    std::filesystem::path MakeCharacterRoot() const;
    void ClearStaleCharacterLocks();
    void PlaceExtraHumans(Player& player, UnitGroup& group, int dropX, int dropY);

    StderrConsole m_ownConsole;
    CHLDriver& m_driver;
    CWorldConsole& m_console;
    CStaticData& m_tables;
    CPasswordList& m_passwords;
    // Shared with the driver's login reader, which the transport's threads call.
    std::shared_ptr<CLoginChecks> m_logins;
    // Answers that came before the main loop took their connection in; they wait for it.
    std::vector<LoginAnswer> m_earlyAnswers;
    AiMaker m_aiMaker;
    CHostNotifier m_notifier;
    World m_world;
    // After the world, so that they go before it.
    std::unique_ptr<CHostMissionLoader> m_loader;
    std::unique_ptr<CHostAiParts> m_aiParts;
    std::unique_ptr<CHostAi> m_ai;
    std::array<std::unique_ptr<Spell>, kSpellPrototypes + 1> m_spells;
    std::unique_ptr<Shop> m_campaignShop;
    std::unique_ptr<Tavern> m_campaignTavern;
    mutable const CNpcCatalogue* m_npcs = nullptr;
    CInstanceLock m_serverLock;
    std::string m_baseDir;
    std::filesystem::path m_serverFolder;
    std::string m_serverStateFile;
    CStateFileWriter m_stateWriter;
    SessionStats m_stats;
    // Said to every client that logs in or joins while no mission runs (RefuseLogins).
    std::string m_loginRefusal;
    // The waiting-for-heroes countdown.
    int m_respawnCountdown = 2;
    HostTiming m_timing;
    std::array<MessageHandler, 256> m_handlers;
    std::array<MessageHandler, 256> m_orderHandlers;
    // The request budgets of the players, by id (a new player under an id starts afresh).
    std::map<WORD, RequestBudget> m_budgets;
    SaveWriter m_saveWriter;
    std::vector<WORD> m_remoteSavers;
    // The memory of the last game kept through a load (LoadGame), emptied, for the next one's
    // image: a load in a running mission writes its image into memory already in use instead
    // of fresh memory grown a piece at a time.
    std::vector<BYTE> m_spareImage;
    DWORD m_clientListChanges = 0;
    // The host's own messages for what it writes straight into connections.
    CMsgText m_text;
    CMsgEvent m_event;
    CMsgInt m_tick;
    // The local link as its last tick outside a battle left it: the link (and when it was
    // made), its packets handed on after that tick's flush and the tick's counter.
    const CBufferManager* m_quietLink = nullptr;
    ULONGLONG m_quietLinkMade = 0;
    unsigned long m_quietLinkPackets = 0;
    LONG m_quietLinkTick = 0;
};
