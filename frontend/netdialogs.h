// The dialogs that take the player from the network-game choice to a running connection over
// the session service: the protocol dialog chooses the connection kind (serial cable, modem, IPX,
// TCP/IP on the local network; the game's own TCP/IP is reached only through server-list files),
// the serial, modem and address dialogs collect what that kind needs, and the join dialog
// searches for sessions, lists them with their players and joins one, hosts one or goes back.
//
// Each dialog is a modeless panel the main window makes for its game command; it ends with a
// result and moves the player on by posting further game commands. The settings they edit (the
// last protocol row, the phone book, the COM settings, the last address, the session choice) are
// the main window's; the transport is the main window's one CLlDriver. What a dialog keeps of
// the transport's lists it copies: a later call of the transport replaces its arrays.
//
// A set-up that fails never leaves the player without a screen: the failure is said in a message
// box and the dialog that collected the data stays open or opens again. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "frontend/textdialog.h"
#include "net/lldriver.h"
#include "shell/controls/listbox.h"

class CEditField;
class CGameComboBox;
class CLlDriver;
class CMainWindow;
class CTextButton;
struct CComPortSettings;
struct CPhoneBook;
struct CSessionChoice;

// The dialogs' own notices (handed down the control tree by the main window).
inline constexpr UINT CommandDedicatedServerChoice = 1101;
inline constexpr UINT CommandHostChoice = 1102;
inline constexpr UINT CommandJoinChoice = 1103;
inline constexpr UINT CommandSearch = 1104;
inline constexpr UINT CommandShowSessions = 1136;
inline constexpr UINT CommandStopWaiting = 1147;
inline constexpr UINT CommandDial = 1148;
inline constexpr UINT CommandAnswer = 1149;
inline constexpr UINT CommandSerialConnect = 1151;
inline constexpr UINT CommandSerialHost = 1152;
inline constexpr UINT CommandSerialUndo = 1154;

// The most clients a serial or modem host takes (the other end of the line).
inline constexpr int LineHostClients = 2;

class CProtocolDialog : public CTextDialog {
public:
    static constexpr LONG ListId = BodyId;
    static constexpr LONG ScrollBarId = 10;

    // lastProtocol: the main window's row of the last choice.
    CProtocolDialog(LONG id, const RECT& rect, int* lastProtocol);

    void CreateChildren() override;
    // The rows offered, in order.
    const std::vector<CProtocolRecord>& Entries() const { return m_entries; }
    CGameListBox* List() const { return m_list; }
    // Selects row n when it is one.
    void Preselect(int n);

protected:
    CVisualObject* CreateBody(const RECT& rect) override;
    void OnCommand(UINT command) override;

private:
    std::vector<CProtocolRecord> m_entries;
    int* m_last;
    CGameListBox* m_list = nullptr;
};

class CAddressDialog : public CTextDialog {
public:
    static constexpr LONG EditId = BodyId;

    CAddressDialog(LONG id, const RECT& rect, std::string* address);
    CEditField* Edit() const { return m_edit; }

protected:
    CVisualObject* CreateBody(const RECT& rect) override;
    void OnCommand(UINT command) override;

private:
    std::string* m_address;
    CEditField* m_edit = nullptr;
};

class CSerialDialog : public CDialogBase {
public:
    enum ChildId {
        PortId = 1,
        SpeedId = 2,
        StopBitsId = 3,
        ParityId = 4,
        FlowId = 5,
        ConnectId = 10,
        HostId = 11,
        UndoId = 12,
        BackId = 13
    };
    static const std::vector<const char*>& SpeedRows();

    CSerialDialog(LONG id, const RECT& rect, CComPortSettings* settings);

    void CreateChildren() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The boxes' texts back into the settings; a text that matches none of its rows leaves its
    // setting as it was.
    void ReadBack();
    CGameComboBox* Box(LONG id) const;

private:
    CTargetRecord Entry() const;
    CComPortSettings* m_settings;
};

// The phone book's numbers, one row each; Delete takes the selected one out of the book.
class CPhoneListBox : public CGameListBox {
public:
    CPhoneListBox(LONG id, const RECT& rect, std::vector<std::string>* numbers, LONG scrollBarId,
                  const char* helpText);
    LRESULT OnKeyDown(WPARAM key) override;

private:
    std::vector<std::string>* m_numbers;
};

class CModemDialog : public CDialogBase {
public:
    enum ChildId {
        PhoneListId = 1,
        PhoneScrollId = 2,
        NumberId = 3,
        ModemListId = 7,
        DialId = 10,
        AnswerId = 11,
        BackId = 12
    };

    CModemDialog(LONG id, const RECT& rect, CPhoneBook* book);

    void CreateChildren() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Dial needs a number and a modem; answer a modem.
    void UpdateButtons();
    const std::vector<CTargetRecord>& Modems() const { return m_modems; }
    CEditField* Number() const { return m_number; }
    CPhoneListBox* Phones() const { return m_phones; }
    CGameListBox* ModemList() const { return m_modemList; }
    CTextButton* DialButton() const { return m_dial; }
    CTextButton* AnswerButton() const { return m_answer; }

private:
    const CTargetRecord* ChosenModem() const;

    CPhoneBook* m_book;
    std::vector<CTargetRecord> m_modems;
    CEditField* m_number = nullptr;
    CPhoneListBox* m_phones = nullptr;
    CGameListBox* m_modemList = nullptr;
    CTextButton* m_dial = nullptr;
    CTextButton* m_answer = nullptr;
};

class CJoinGameDialog : public CDialogBase {
public:
    enum ChildId {
        SessionListId = 1,
        SessionScrollId = 2,
        SessionLabelId = 4,
        PlayerLabelId = 6,
        PlayerListId = 7,
        PlayerScrollId = 8,
        HostId = 14,
        JoinId = 15,
        BackId = 16,
        RefreshId = 17,
        TitleId = 25
    };
    // A session whose name matches no other row's (the shown row is off the list).
    static constexpr const char* NoSession = "Over the hills and far away";

    CJoinGameDialog(LONG id, const RECT& rect, CSessionChoice* choice);

    void CreateChildren() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(WPARAM key) override;

    // The sessions in the order shown: "-<this computer>-" first, the others by their names'
    // bytes.
    static void SortSessions(std::vector<CSessionRecord>& sessions, const std::string& computer);
    // The search of the connection kind (ms; 0 the transport's own).
    static int SearchTime(int kind);

    int Kind() const { return m_kind; }
    int ShownRow() const { return m_shown; }
    bool IsSearching() const { return m_searching; }
    const std::vector<std::vector<std::string>>& PlayerLists() const { return m_players; }
    CGameListBox* Sessions() const;
    CGameListBox* Players() const;
    CTextButton* JoinButton() const;

private:
    void BuildWaitingBox();
    void BuildLists();
    void Search();
    void ShowSessions();
    void FillPlayers();
    void Choose(UINT result);
    void Back();

    RECT m_saved{};
    CSessionChoice* m_choice;
    int m_kind = 0;
    int m_shown = 0;
    std::vector<std::vector<std::string>> m_players;
    bool m_built = false;
    bool m_searching = false;
};

// The makers of the game commands 1105 to 1109 and what follows their ends; installed by the
// front end.
void OpenProtocolDialog(CMainWindow& w);
void OpenJoinDialog(CMainWindow& w);
void OpenAddressDialog(CMainWindow& w);
void OpenSerialDialog(CMainWindow& w);
void OpenModemDialog(CMainWindow& w);

// The computer's name as sessions are named by default.
std::string SessionComputerName();
