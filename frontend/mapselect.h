// The lobby of a network game: the maps found in the game's folder (scanned by a worker thread
// while the dialog is usable), the host's choice marked in every player's list, the players
// present, the newest chat lines and a chat input. Only the host (or a dedicated server's
// operator) chooses the map and confirms it; its choice reaches the clients as a relay, and a
// client's lobby closes by itself when the host starts the battle. A dedicated server has no
// client of its own: its lobby lists the host's players and relays through the host.
//
// The scan hands its records over through the scanner; the message that tells the dialog they
// wait carries the number of the scan, so a message that arrives after its lobby closed (or in
// the next lobby) is passed over, and records not taken go with the scanner. Main thread only
// (the scanner's worker excepted).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/mapfile/mapheader.h"
#include "shell/controls/editfield.h"
#include "shell/controls/listbox.h"
#include "shell/messagelog.h"
#include "shell/panel.h"

class CBattleViewBase;
class CMapScanner;
class CMessageLog;
class CTextButton;

// The message of the scan (wParam its number): records wait in the scanner.
inline constexpr UINT MessageMapScanned = 1121;
// The host started the battle; a chat line was added to the log; the players changed; the
// host's choice arrived (wParam its title, a text of the caller's).
inline constexpr UINT MessageHostStarted = 1118;
inline constexpr UINT MessageChatLine = MessageLogLineAdded;
inline constexpr UINT MessagePlayersChanged = 1120;
inline constexpr UINT MessageHostChoice = 1155;

// The map rows: four '#'-separated columns (title, size, the two slot values), the host's
// choice marked with the server picture. Its tooltip depends on the column under the pointer.
class CMapListBox : public CGameListBox {
public:
    CMapListBox(LONG id, const RECT& rect, const LONG* currentRow, const std::vector<MapInfo>* maps,
                LONG scrollBarId, const char* helpText);
    void DrawRow(LONG n, LONG x, LONG y, const WORD* colour) override;
    // The column's heading, or the description of the map under the pointer.
    const char* GetText() const override;
    using CVisualObject::GetText;
    // The tooltip at a screen point.
    std::string TooltipAt(LONG x, LONG y) const;

private:
    const LONG* m_currentRow;
    const std::vector<MapInfo>* m_maps;
    mutable std::string m_tooltip;
};

// Rows drawn each in its own colour ramp (the chat lines', the players').
class CRampListBox : public CGameListBox {
public:
    using CGameListBox::CGameListBox;
    void AddRow(const char* text, const WORD* ramp);
    void Clear();
    void DrawRow(LONG n, LONG x, LONG y, const WORD* colour) override;
    const WORD* RampOf(LONG n) const;

private:
    std::vector<const WORD*> m_ramps;
};

// Enter sends the line as chat and empties the field; on a dedicated server the operator says it
// to every player, as the console's command line does.
class CChatInput : public CEditField {
public:
    CChatInput(LONG id, const RECT& rect, CBattleViewBase* view, const char* helpText);
    LRESULT OnKeyDown(WPARAM key) override;

private:
    CBattleViewBase* m_view;
};

class CMapSelectDialog : public CDialogBase {
public:
    enum ChildId {
        MapListId = 1,
        ChatListId = 3,
        ChatInputId = 4,
        PlayerListId = 5,
        MapScrollId = 10,
        ChatScrollId = 11,
        PlayerScrollId = 12,
        OkId = 20,
        CancelId = 21,
    };
    // mapName receives the file name of the map confirmed. The maps are looked for in the
    // folder (the game's start folder when empty).
    CMapSelectDialog(LONG id, const RECT& rect, std::string* mapName, CBattleViewBase* view,
                     std::filesystem::path folder = {});
    ~CMapSelectDialog() override;

    void CreateChildren() override;
    // Stops the worker before the children go.
    void Cleanup() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(WPARAM key) override { return CDialogBase::OnKeyDown(key); }

    bool IsHost() const { return m_host; }
    LONG CurrentRow() const { return m_currentRow; }
    const std::vector<MapInfo>& Maps() const { return m_maps; }
    // The number the scan's messages carry.
    WPARAM ScanNumber() const { return m_scanNumber; }
    // The worker has gone through the folder (or was stopped).
    bool ScanFinished() const;
    CMapListBox* MapList() const { return m_mapList; }
    CRampListBox* ChatList() const { return m_chatList; }
    CRampListBox* PlayerList() const { return m_playerList; }

private:
    void AddMaps();
    void AddChatLine();
    void FillPlayers();
    // The host's choice moves to the row; the host tells the clients.
    void Choose(LONG row);
    // The client follows the host's choice when it has the map.
    void FollowHost();
    void UpdateOk();
    void StopWorker();
    void End(UINT result);

    std::string* m_mapName;
    std::vector<MapInfo> m_maps;
    std::unique_ptr<CMapScanner> m_scanner;
    std::filesystem::path m_folder;
    WPARAM m_scanNumber;
    LONG m_currentRow = 0;
    CMessageLog* m_log = nullptr;
    CBattleViewBase* m_view;
    bool m_host = false;
    // The title the host chose last, kept until the map is in the list.
    std::string m_hostChoice;
    // The host's count of changes to its clients when the list was filled (a dedicated
    // server's).
    DWORD m_clientListChanges = 0;
    CMapListBox* m_mapList = nullptr;
    CRampListBox* m_chatList = nullptr;
    CRampListBox* m_playerList = nullptr;
    CTextButton* m_ok = nullptr;
};
