// CHeroList: the player's current hero (its record) and the hero files of the server played
// on. So far it holds what the sessions need of it: a new hero from the command line, and the
// wait until the host has accepted the hero. The main window's join hero (its name, identity
// and flags) follows the record.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Record flags.
inline constexpr DWORD HeroRecordShort = 0x1;
inline constexpr DWORD HeroRecordCompleted = 0x4;

class CHeroList {
public:
    static constexpr size_t NameLength = 31;
    static constexpr int DefaultStatistic = 25;
    static constexpr int DefaultSkill = 1;
    // The host's hero must arrive this soon after the wait began.
    static constexpr DWORD ServerWaitLimit = 15000;

    // Starts a new hero. With a name: the name (cut to 31 characters), the second text and
    // the flags. Without: flags from "-female" (0x80) and "-mage" (0x40) of the main window's
    // command line, the name right after "-name" cut at its first blank (else "Unnamed").
    // A short record of statistics 25 and skill 1, listed under the lowest file number free.
    // No file is written.
    void SetHeroFromCommandLine(DWORD flags, const char* name, const char* text);
    // Announces the hero to the host and waits until the battle view has the hero's unit:
    // 1 then; 0 with ClientErrorCode 4104 after ServerWaitLimit ms, 0 on WM_QUIT (posted
    // again) and when the host's messages can't be applied.
    int WaitForServer();

    // The lowest file number in neither list.
    DWORD NewFileNumber() const;

    ULONGLONG creationStamp = 0;
    std::string name = "Self";
    std::string secondText;
    DWORD recordFlags = 0;
    DWORD heroFlags = 0;
    int body = DefaultStatistic;
    int reaction = DefaultStatistic;
    int mind = DefaultStatistic;
    int spirit = DefaultStatistic;
    int skill = DefaultSkill;
    int face = 0;
    DWORD serverId = 0;
    std::vector<WORD> hostData;
    // The listed hero files (names may end with the row that stands for a new hero).
    std::vector<std::string> names;
    std::vector<DWORD> numbers;
    std::vector<DWORD> otherNumbers;
    int selected = -1;
};

// The main window's hero list.
CHeroList& TheHeroList();
// Installs the hero list's parts of the sessions in the shell's services.
void InstallHeroList();
