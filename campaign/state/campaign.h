// The single-player campaign's memory between battles: which main mission the player is on and
// which mission (main or side) comes next, the side missions the inn, the shop and the training
// school offer, the missions taken, the mercenaries with their hire marks, the money a mission
// pays, the shop's price range, the documents received, the pictures the global map shows for
// taken missions, the NPC heroes waiting to join the party, the figures the hall of fame scores
// and the hall itself.
//
// Its content comes from the scenario files "Scenario\Scenario.reg" and, for map positions and
// pictures, "Scenario\GlobalMap.reg", read through the file layer. Main missions are the
// multiples of 10, the campaign starts at 10; every other mission is a side mission, on offer
// while its own main mission and the next one are current.
//
// There is one campaign for the run, TheCampaign(); the shell, the front end's hero screens and
// the battle client reach it through the hooks InstallCampaign fills, the campaign screens call
// it directly. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "campaign/state/campaignblock.h"
#include "campaign/state/famehallfile.h"
#include "platform/wintypes.h"

class CBattleView;
class CBmp64k;
class CFile;
class CSprite256;

inline constexpr int kFirstMainMission = 10;
inline constexpr int kMainMissionStep = 10;
inline constexpr const char* kScenarioFile = "Scenario\\Scenario.reg";
inline constexpr const char* kGlobalMapFile = "Scenario\\GlobalMap.reg";

// A multiple of 10.
inline bool IsMainMission(int n) {
    return n % kMainMissionStep == 0;
}

// What a mission is: its number, its object on the global map, its payment, the shop's price
// range (the campaign's own only), whether it was taken, the NPC heroes who join the party and
// the mercenary kinds its victory lets the inn hire.
struct CMissionData {
    int number = -1;
    int mapObject = -1;
    int payment = 0;
    int shopMinPrice = 0;
    int shopMaxPrice = 0;
    int taken = 0;
    // The campaign's own: the heroes of the main missions read so far that have not joined
    // yet; a record's: those of its side mission.
    std::vector<WORD> joiningHeroes;
    std::vector<WORD> enableList;
};

// A side mission on offer; age counts the main missions read since it was offered.
struct CMissionRecord : CMissionData {
    int age = 0;
};

// A document the player holds (the documents screen shows it): a text "main\text\Docs\<n>.txt"
// wrapped to its rectangle, or a picture "graphics\interface\Docs\<n>.bmp". The content is
// loaded while the screen shows it.
class CDocumentRecord {
public:
    static constexpr int kText = 1;
    static constexpr int kPicture = 0;
    static constexpr int kPageLines = 21;
    static constexpr RECT kTextRect = {92, 72, 548, 416};

    CDocumentRecord();
    CDocumentRecord(int number, int kind);
    CDocumentRecord(CDocumentRecord&&) noexcept;
    CDocumentRecord& operator=(CDocumentRecord&&) noexcept;
    ~CDocumentRecord();

    // Frees any content and loads it again from its file, at the first line. A file that
    // can't be read leaves the document empty (a blank sheet), said on the campaign's log.
    void LoadContent();
    void FreeContent();
    // A page of 21 lines down or up; 0 when there is none.
    int ScrollDown();
    int ScrollUp();
    // The page from the first line in font 4 within the rectangle moved by (x, y), or the
    // picture at the rectangle's corner moved so.
    void Draw(int x, int y) const;

    int number = -1;
    int kind = kText;
    std::unique_ptr<CBmp64k> picture;
    std::string text;
    std::vector<std::string> lines;
    RECT rect = {0, 0, 0, 0};
    int firstLine = 0;
};

// A picture the global map shows for a taken mission: a ".256" sprite set, drawn at the screen
// origin moved by its offsets.
class CMapPictureRecord {
public:
    CMapPictureRecord();
    CMapPictureRecord(CMapPictureRecord&&) noexcept;
    CMapPictureRecord& operator=(CMapPictureRecord&&) noexcept;
    ~CMapPictureRecord();

    // Loads the file again (its palette built with 1, 1, 0). A picture that can't be read is
    // not drawn, said on the campaign's log.
    void LoadPicture();
    void FreePicture();
    void Draw(int x, int y) const;

    int mission = -1;
    std::string fileName = "NOTHING";
    std::unique_ptr<CSprite256> picture;
    int xOffset = 0;
    int yOffset = 0;
};

// What the campaign asks of the screens that are built apart from it; each does nothing (or
// answers what the campaign keeps itself) until its screen installs it.
struct CCampaignScreens {
    // The global map's hero marker stands at home (map point 0).
    std::function<bool()> markerAtHome;
    // Puts the marker at home, or on the map point of the map object.
    std::function<void(bool home, int mapObject)> placeMarker;
    // After a won mission: walks the marker from where it stands home, or to the map point of
    // the map object; arriving starts what lies there.
    std::function<void(bool home, int mapObject)> walkMarker;
    // The training school's remarks may all be heard again.
    std::function<void()> resetSchoolRemarks;
};

class CCampaign : public CMissionData {
public:
    CCampaign();
    ~CCampaign();
    CCampaign(const CCampaign&) = delete;
    CCampaign& operator=(const CCampaign&) = delete;

    // --- Reading the scenario
    // Resets the campaign to main mission 10 (the documents and the fame entries stay; the
    // heroes waiting to join are those of mission 10).
    void ReadGeneral();
    // Makes main mission n current and active; -1 (or the current one) makes it active again.
    // 0, changing nothing, for n below the current one.
    int SetMission(int n);
    // Reads [Mission<n>]: 0, changing nothing, beyond the scenario's missions or when the
    // scenario can't be read.
    int ReadMission(int n);
    void AdvanceMainMission();
    // The mission's "AutoGetMission" made current and taken: 0 when there is none.
    int GoToNextMission();
    // The 0-based map object of the mission ("MissionObjects" of the global map's file minus 1;
    // 0 for a mission without one).
    static int ReadMissionObjects(int n);

    // --- Offers and taking
    void TakeMission(int n);
    void SelectMission(int n);
    int SelectSubMission(int n);
    void RemoveInnOffer(int n);
    void MarkTaken(int n);
    int IsTaken(int n) const;
    int FirstTaken();
    int NextTaken();
    int FindRecord(int n) const;
    int GetPayment(int n) const;

    // --- Winning
    void ApplyActiveMission();
    void ApplyEnableList();
    void CompleteActiveMission();

    // --- Mercenaries (kinds 1 to 15; others are ignored)
    void EnableMercenary(int kind);
    int IsMercenaryEnabled(int kind) const;
    int HireMercenary(int kind);
    int DismissMercenary(int kind);
    // Count times hired mark of each kind: the inn's order to the host.
    void FillScaledTable(std::vector<WORD>& order) const;
    std::array<WORD, kMercenaryKinds> ScaledTable() const;
    // After a battle, from the living mercenaries of the player's army in the view.
    void StorePartyFromWorld(const CBattleView* view);
    // The same from the living units of each kind (entry kind - 1).
    void StoreParty(const std::array<int, kMercenaryKinds>& living);
    void ClearHired();

    // --- Documents: 0 when one of that number and kind is held.
    int AddTextDocument(int n);
    int AddPictureDocument(int n);

    // --- Global-map pictures
    void AddMapPicture(int n);
    void LoadMapPictures();
    void FreeMapPictures();

    // --- Heroes joining: the join message for each NPC waiting to join (those of the main
    // missions read so far, the campaign's own list) and for each of a taken side mission's
    // record; every list sent is emptied (the town, each time it is shown).
    void SendAddHeroes(CBattleView* view);
    // The join message of NPC npc beside a hero of that class and sex: the unit kind row the
    // host makes and the new unit's name. False for an NPC the catalogue does not hold.
    static bool JoinMessage(int npc, bool heroMage, bool heroFemale, int* row, std::string* name);

    // --- The course of the campaign
    // A new campaign: reset, the marker on mission 10's point, level 1, mission 10 taken (the
    // global map shows its site's picture).
    void NewCampaign();
    // After a won mission that does not end the campaign: pays the active mission's payment
    // (the host's 62), applies its enable list and goes on: to the automatic next main
    // mission (the marker walks to its point; true), or else, the active mission completed,
    // home (the marker walks to point 0, the host gets the shop's price range as 63 and the
    // host in this process handles it at once; false).
    bool AfterWonMission(CBattleView* view);
    // The campaign has been played to its end: a won main mission that is the last one.
    bool Finished() const { return lastMission != 0 && IsMainMission(activeMission); }

    // --- The block of a saved game
    void Save(CFile& file) const;
    // Reads the block from the file's position to its end. False, with the reason and nothing
    // changed, when it can't be right (bytes after the block too); a file that ends where the
    // block would begin is a save made without one and leaves the campaign as it is.
    bool Load(CFile& file, std::string* error);
    CCampaignBlock Block() const;
    void ApplyBlock(const CCampaignBlock& block);

    // --- The hall of fame
    void InsertFameEntry(const CFameEntry& entry);
    // The view's own hero enters with its experience, the enemies killed and the time played.
    void AddToFameHall(const CBattleView* view);
    // The score of a campaign: E / (T x 10) x K, or E x 0.000002 x K without time, truncated
    // and kept within 32 bits.
    static int FameScore(int experience, int enemiesKilled, int timePlayed);
    void DefaultFameHall();
    void WriteFameHall(CFile& file) const;
    // False, with the reason and the hall as it was, for a file that can't be right.
    bool ReadFameHall(CFile& file, std::string* error);
    // At start-up: the hall of the player's data folder, else the installation's, else (none,
    // an empty file or one that can't be right, said on the log) the default hall.
    void LoadFameHall();
    // At exit: the hall written to the player's data folder beside the old file and renamed
    // over it; false, said on the log, when it could not be.
    bool KeepFameHall() const;

    // Why the scenario could not be read the last time it was (empty when it could).
    const std::string& ScenarioError() const { return m_scenarioError; }

    int recordIterator = 0;
    std::vector<CMissionRecord> records;
    std::array<WORD, kMercenaryKinds> mercenaryCounts{};
    std::array<WORD, kMercenaryKinds> mercenaryMaxima{};
    std::array<int, kMercenaryKinds> hired{};
    std::vector<WORD> innMercenaries;
    std::vector<WORD> enabledMercenaries;
    std::vector<WORD> innNpcs;
    std::vector<WORD> innMissions;
    std::vector<WORD> shopMissions;
    std::vector<WORD> schoolMissions;
    int autoNextMission = -1;
    int level = 0;
    int activeMission = -1;
    int lastMission = 0;
    int homeFlag = 0;
    int timePlayed = 0;
    int enemiesKilled = 0;
    int fameLimit = kFameLimit;
    std::vector<CFameEntry> fameEntries;
    std::vector<CDocumentRecord> documents;
    std::vector<CMapPictureRecord> mapPictures;

private:
    int AddDocument(int n, int kind);
    void ScenarioProblem(const std::string& why);

    std::string m_scenarioError;
};

// The run's campaign.
CCampaign& TheCampaign();
// Hands the shell and the battle client the campaign's answers (the scenario at start-up,
// the hall of fame at start-up and exit, the current mission, the party after a battle, the
// campaign's part of saved games, the level, the kills and the inn's order), and the hero
// screens the campaign's part of a new game (the level chosen, the first mission taken).
void InstallCampaign();
// The screens' answers to the campaign.
CCampaignScreens& CampaignScreens();
// Where the campaign says what it could not read (stderr by default; empty restores it).
void SetCampaignLog(std::function<void(const std::string&)> log);
void CampaignLog(const std::string& line);
