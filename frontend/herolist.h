// CHeroList: the player's current hero (its record) and the hero files of the server played on.
//
// A hero exists twice: as the record here (name, class and sex, statistics, skill, face, the
// host's data) and as its display unit, the battle view's hero unit that the hero screens draw.
// A new hero is a short record from which the display unit is rebuilt (a world Human made from
// the premade hero template of its class and sex, with the starting equipment of its skill); a
// hero that has played on a server is a full record with an image of its display unit and its
// equipment (frontend/herofile.h has the bytes).
//
// The files lie in the hero folder (HeroFolder), "game%04d.chr" each; the list holds those of
// the current server, newest first, and one more row standing for a new hero. The main window's
// join hero (name, identity, flags) follows the record.
//
// The record lives for the whole run (TheHeroList()); the hero screens read and change its
// fields and call the operations below. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "frontend/herofile.h"
#include "platform/wintypes.h"

class CUnit;

class CHeroList {
public:
    static constexpr size_t NameLength = HeroTextSize - 1;
    static constexpr int DefaultStatistic = 25;
    static constexpr int DefaultSkill = 1;
    static constexpr int DefaultFace = 1;
    // A new hero's main skill starts at this level.
    static constexpr int StartingLevel = 10;
    // The host's hero must arrive this soon after the wait began.
    static constexpr DWORD ServerWaitLimit = 15000;
    // The host values of a hero that has none: money, the two kill counters, the deaths.
    static constexpr std::array<LONG, 4> NoHostValues = {100, 0, 0, 0};
    // The main text line of the row that stands for a new hero.
    static constexpr int NewHeroLine = 120;

    // "game%04d.chr".
    static std::string GetFileName(DWORD number);

    // --- The hero files
    // Lists the hero files of the current server (the main window's server id) newest first,
    // keeps the numbers of the others, reads the first, and adds the new-hero row. Nothing is
    // listed in single player. A file that is not a whole hero file is left out with a message
    // (Problems); its number stays taken, unless it lacks the hero files' mark.
    void Enumerate();
    // Makes the display unit exist and selects the row; a listed hero's file is read into the
    // record and the display unit. A file that can no longer be read leaves the list with a
    // message (its number stays taken) and the row before it is read: false.
    bool ReadHero(int index);
    // Writes the selected hero's file (nothing in single player). With host data: the record
    // becomes a full one holding it, and the host values come from its first 16 bytes;
    // without, the host values are NoHostValues. The file is written beside it and renamed over
    // it, so a failure (false, LastError) leaves the old file whole.
    bool WriteHeroFile(const WORD* hostWords, size_t count);
    // Renames the selected hero (cut to NameLength characters): record, list row, display unit
    // and its file (header and unit name), the file replaced whole. False, with nothing
    // changed, when the file can't be rewritten.
    bool RenameHero(const char* newName);
    // Deletes the selected hero's file, takes it off the list and reads the row before it.
    bool DeleteHero();
    // Outside single player deletes the hero files of short records never completed, then
    // reads the first row.
    void PurgeIncomplete();
    // The lowest file number in neither list.
    DWORD NewFileNumber() const;

    // --- The current hero
    // Starts a new hero. With a name: the name (cut to 31 characters), the second text and
    // the flags. Without: flags from "-female" (0x80) and "-mage" (0x40) of the main window's
    // command line, the name right after "-name" cut at its first blank (else "Unnamed").
    // A short record of statistics 25 and skill 1 for the current server, listed under the
    // lowest file number free, its display unit rebuilt. No file is written.
    void SetHeroFromCommandLine(DWORD flags, const char* name, const char* text);
    // Stores the statistics, and the skill when it is not 0 (the display unit then marked
    // changed); rebuilds the display unit.
    void SetStatistics(int body, int reaction, int mind, int spirit, int skill);
    // The display unit's values and equipment from the record, when the view has a hero unit.
    void RebuildHeroUnit();
    // The class and sex defaults of "scenario\npc.reg" into the record (missing values, or a
    // file that can't be read, keep the defaults 1 and 25); then the display unit.
    void CreateNpcHero();
    // Announces the hero to the host and waits until the battle view has the hero's unit:
    // 1 then; 0 with ClientErrorCode 4104 after ServerWaitLimit ms, 0 on WM_QUIT (posted
    // again) and when the host's messages can't be applied. Game commands and close requests
    // wait until it is over.
    int WaitForServer();

    // What the last failed operation says.
    const std::string& LastError() const { return m_lastError; }
    // The files the last enumeration or read left out, each with its reason.
    const std::vector<std::string>& Problems() const { return m_problems; }

    // The record.
    ULONGLONG creationStamp = 0;
    std::string name = "Self";
    // Nothing in the game fills it; kept in the files as it is.
    std::array<char, HeroTextSize> secondText{};
    DWORD recordFlags = 0;
    // HeroFlagsMage, HeroFlagsFemale.
    DWORD heroFlags = 0;
    std::array<LONG, 4> hostValues{};
    // Byte k: the slot (0..24) of the quick-item bar's key k, 255 for none.
    DWORD quickKeys = 0xFFFFFFFF;
    int body = DefaultStatistic;
    int reaction = DefaultStatistic;
    int mind = DefaultStatistic;
    int spirit = DefaultStatistic;
    // The main skill slot + 1 (1..5).
    int skill = DefaultSkill;
    int face = 0;
    DWORD serverId = 0;
    std::array<BYTE, HeroReservedSize> reserved{};
    // A full record's value that nothing sets, kept as it is.
    DWORD spareValue = 0;
    // The host's character data (the hero-data message's words); opaque here.
    std::vector<WORD> hostData;

    // The list: the names of the listed files followed by the new-hero row, their numbers in
    // the same order, the numbers of the other servers' files, the selected row (-1 none).
    std::vector<std::string> names;
    std::vector<DWORD> numbers;
    std::vector<DWORD> otherNumbers;
    int selected = -1;

private:
    bool Fail(std::string text);
    void Problem(std::string text);
    void ApplyFile(const CHeroFile& file);
    CHeroFile ToFile() const;
    void DropRow(size_t row);

    std::string m_lastError;
    std::vector<std::string> m_problems;
};

// The main window's hero list.
CHeroList& TheHeroList();
// Puts the hero list's parts into the shell's services (the new hero from the command line, the
// wait for the host) and the battle client's hero-file writer.
void InstallHeroList();

// The folder of the hero files: the start directory (the game's folder, which also holds its
// saved games and hall of fame), "." when none was recorded.
std::string HeroFolder();
// The battle view's hero unit as a unit, null without one.
CUnit* HeroDisplayUnit();

// Where the hero list says what it left out or could not do (stderr until set); returns the
// one replaced.
using HeroListLog = std::function<void(const std::string& line)>;
HeroListLog SetHeroListLog(HeroListLog log);
