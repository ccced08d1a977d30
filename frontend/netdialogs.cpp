/*
 * Leads the player from the choice of a protocol, through the settings that protocol needs, to the
 * list of sessions to join or host. The dialogs do not open one another: each step posts a command
 * to the main window, and failures post the command that brings the right dialog back. They share
 * the main window's transport, whose connection kind must be set by the protocol dialog before an
 * address, line or modem is prepared and before the join dialog picks its layout. Answers are
 * written through pointers into the main window's own fields, so they outlast the dialogs.
 */
#include "frontend/netdialogs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/core/gameglobals.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/music.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/herolist.h"
#include "net/transport.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/controls/combobox.h"
#include "shell/controls/editfield.h"
#include "shell/controls/slider.h"
#include "shell/gamecommands.h"
#include "shell/label.h"
#include "shell/mainwindow.h"
#include "shell/nestedwait.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

// Dialog texts.
constexpr int kBackText = 1;
constexpr int kProtocolLabel = 80;
constexpr int kProtocolTip = 81;
constexpr int kSessionTip = 82;
constexpr int kSessionsText = 83;
constexpr int kPlayersTip = 84;
constexpr int kPlayersText = 85;
constexpr int kHostText = 86;
constexpr int kJoinText = 87;
constexpr int kPhoneTip = 90;
constexpr int kNumberTip = 91;
constexpr int kNumbersText = 92;
constexpr int kModemsTip = 93;
constexpr int kParityTexts = 94;   // 94..97
constexpr int kStopBitTexts = 98;  // 98..100
constexpr int kSerialLabels = 106; // 106..110
// Five tips, 111 to 115, in the order of the boxes: port, speed, parity, flow control, stop bits.
// The labels from 106 follow the same order.
constexpr int kSerialBoxTips = 111;
constexpr int kAddressLabel = 116;
constexpr int kAddressTip = 117;
constexpr int kModemWaitText = 119;
constexpr int kDialText = 120;
constexpr int kAnswerText = 121;
constexpr int kConnectText = 122;
constexpr int kSerialHostText = 123;
constexpr int kNoGameText = 124;
constexpr int kDialTip = 126;
constexpr int kAnswerTip = 127;
constexpr int kConnectTip = 128;
constexpr int kSerialHostTip = 129;
constexpr int kUndoText = 130;
constexpr int kUndoTip = 131;
constexpr int kJoinTitle = 142;
constexpr int kProtocolHeader = 146;
constexpr int kModemTitle = 147;
constexpr int kSerialTitle = 148;
constexpr int kAddressHeader = 149;
constexpr int kNumbersLabel = 152;
constexpr int kSerialWaitText = 163;
// Main text lines: the set-up failed, the host could not start.
constexpr int kSetUpFailedLine = 152;
constexpr int kCouldNotConnectLine = 154;
const RECT kFailureRect = {100, 100, 540, 380};
// The flow control rows in their order, and the value each stands for.
constexpr int kFlowTexts[5] = {103, 104, 101, 102, 105};
// Both tables are indexed by the row and must keep the same length and order: row 2 shows text 101
// and stands for the value 2.
constexpr DWORD kFlowValues[5] = {0, 1, 2, 3, 4};
constexpr LONG kScrollBarWidth = 24;
// The longest part of a computer name a session's own name holds.
constexpr size_t kComputerNameLength = 16;
constexpr const char* kIpxAbsent = "IPX is not available on this system.";

const RECT kProtocolRect = {0, 0, 640, 350};
const RECT kJoinRect = {0, 30, 640, 450};
const RECT kAddressRect = {0, 100, 640, 300};
const RECT kSerialRect = {100, 0, 540, 480};
const RECT kModemRect = {0, 100, 640, 400};

CMainWindow* Window() {
    return GetMainWindow();
}

// Null while there is no main window, so the driver is tested before use.
CLlDriver* Transport() {
    CMainWindow* w = Window();
    return w ? &w->Transport() : nullptr;
}

std::string HeroName() {
    CMainWindow* w = Window();
    return w ? w->Hero.name : std::string();
}

// Posted commands wait in the queue until the running handler has returned, which lets a dialog
// finish its own closing before the next step begins.
void Post(UINT command, WPARAM wParam = 0, LPARAM lParam = 0) {
    PostToMainWindow(command, wParam, lParam);
}

// A failure said to the player in the message box, run modally.
void TellFailure(const std::string& text) {
    // The box is modal, so a command posted after this call is queued once the player has closed
    // it. Without a main window the failure passes silently.
    if (CMainWindow* w = Window())
        w->RunMessageDialog(kFailureRect, text.c_str(), 0, 0);
}

void Enable(CTextButton* button, bool on) {
    if (!button)
        return;
    // A button that is held down is released first, so that it is not left drawn as pressed after
    // it has been disabled.
    if (!on && button->IsPressed())
        button->SetPressed(FALSE);
    button->SetFlags(VoEnabled, on ? TRUE : FALSE);
    button->Redraw();
}

// A negative tip means no help text; the hot key is left at 0.
CTextButton* Button(LONG id, const RECT& rect, int text, UINT command, int tip = -1) {
    return new CTextButton(id, rect, DialogText(text), Font1, 0, command, 0,
                           tip >= 0 ? DialogText(tip) : nullptr);
}

// Gives null for a missing parent, a missing child and a child of another type alike. The join
// dialog counts on this, since its waiting box has no lists and no join button.
template <typename T>
T* Child(const CVisualObject* parent, LONG id) {
    return parent ? dynamic_cast<T*>(parent->FindChild(id)) : nullptr;
}

} // namespace

std::string SessionComputerName() {
    // The buffer starts zeroed and one byte is kept back from the call, so the name is terminated
    // even if it was cut short. A failed call or an empty name gives a fixed one instead, so a
    // session name built from this has a computer part.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "Tarvel";
    return name;
}

// --- The protocol dialog

CProtocolDialog::CProtocolDialog(LONG id, const RECT& rect, int* lastProtocol)
    : CTextDialog(id, rect, DialogText(kProtocolLabel), 1, DialogText(kProtocolHeader)),
      m_last(lastProtocol) {}

CVisualObject* CProtocolDialog::CreateBody(const RECT& rect) {
    CRect list(rect);
    // The width of the scroll bar is taken off here; CreateChildren puts the bar into that strip.
    list.right -= kScrollBarWidth;
    m_list = new CGameListBox(ListId, list, Font1, TextRampWhite, TextRampLightGrey, ScrollBarId,
                              DialogText(kProtocolTip));
    // m_entries is the filtered copy of the driver's list. A row number therefore means a place in
    // m_entries, not in the driver's list, and the two differ as soon as an entry has been
    // skipped.
    m_entries.clear();
    if (CLlDriver* transport = Transport()) {
        const CProtocolRecord* entries = nullptr;
        int count = 0;
        transport->EnumProtocols(entries, count);
        for (int i = 0; entries && i < count; ++i) {
            const CProtocolRecord& e = entries[i];
            // The game's own TCP/IP is the server-list files'; a dedicated server has nobody at
            // the other end of a line.
            if (e.kind == ConnKindTcp)
                continue;
            if (SessionMode == SessionDedicatedServer &&
                (e.kind == ConnKindSerial || e.kind == ConnKindModem))
                continue;
            m_entries.push_back(e);
        }
    }
    for (const CProtocolRecord& e : m_entries) {
        // The name is a fixed-size field that may fill its whole array without a terminator, so
        // its length is bounded by the array.
        std::string name(e.name, strnlen(e.name, sizeof e.name));
        for (char& c : name)
            c = ToCodePage866(c);
        m_list->AddString(name.c_str());
    }
    return m_list;
}

void CProtocolDialog::CreateChildren() {
    // The scroll bar shows whether the children were made before. It has to be looked for before
    // the base method runs, and a second call then leaves the selection as it is.
    const bool first = FindChild(ScrollBarId) == nullptr;
    CTextDialog::CreateChildren();
    if (!first || !m_list)
        return;
    // The bar takes its place from the list itself, so the list must exist by now.
    const CRect list = m_list->Rect();
    AddChild(new CSlider(ScrollBarId, list.right, list.top, list.right + kScrollBarWidth,
                         list.bottom));
    const int rows = static_cast<int>(m_entries.size());
    if (rows == 0) {
        m_list->Select(-1);
        return;
    }
    const int last = m_last ? *m_last : 0;
    // The remembered row may come from a run with more entries. With three rows a remembered 1 is
    // selected again, while a remembered 3 or a negative number selects row 2, the last.
    m_list->Select(last >= 0 && last < rows ? last : rows - 1);
}

// A number outside the list leaves the present selection alone.
void CProtocolDialog::Preselect(int n) {
    if (m_list && n >= 0 && n < static_cast<int>(m_entries.size()))
        m_list->Select(n);
}

void CProtocolDialog::OnCommand(UINT command) {
    if (command != CMD_OK)
        return; // the main window goes back to the hero list (or the main menu)
    const int row = m_list ? m_list->GetCurSel() : -1;
    CLlDriver* transport = Transport();
    if (row < 0 || row >= static_cast<int>(m_entries.size()) || !transport) {
        // Nothing to connect with: the dialog opens again rather than leaving no screen.
        Post(CommandNetworkSetUp);
        return;
    }
    // The row is remembered before the connection is tried, so that the dialog comes back on the
    // same row after a failure.
    if (m_last)
        *m_last = row;
    const int kind = m_entries[size_t(row)].kind;
    // The kind has to be set before the next dialog opens: PrepareForConnect is called there, and
    // the join dialog asks the driver for the kind to choose between its lists and its waiting
    // box.
    if (!transport->SetConnectionKind(kind)) {
        std::string text = TextLine(kSetUpFailedLine);
        if (kind == ConnKindIpx)
            text += std::string("\n") + kIpxAbsent;
        TellFailure(text);
        Post(CommandNetworkSetUp);
        return;
    }
    switch (kind) {
    case ConnKindDpTcp:
        Post(CommandAddress);
        break;
    case ConnKindSerial:
        Post(CommandSerial);
        break;
    case ConnKindModem:
        Post(CommandModem);
        break;
    case ConnKindIpx:
        // IPX has no settings to ask for, so an empty address and no target are prepared here and
        // the player goes straight on to joining or serving.
        transport->PrepareForConnect("", nullptr);
        Post(CommandJoinOrServe);
        break;
    default:
        break;
    }
}

// --- The address dialog

CAddressDialog::CAddressDialog(LONG id, const RECT& rect, std::string* address)
    : CTextDialog(id, rect, DialogText(kAddressLabel), 1, DialogText(kAddressHeader)),
      m_address(address) {}

CVisualObject* CAddressDialog::CreateBody(const RECT& rect) {
    m_edit = new CEditField(EditId, rect.left, rect.top, rect.right, rect.top + 24, Font1,
                            TextRampWhite, DialogText(kAddressTip));
    // The field starts with the address used last, which is also how a refused address comes back
    // for correction.
    m_edit->SetContents(m_address ? m_address->c_str() : "");
    return m_edit;
}

void CAddressDialog::OnCommand(UINT command) {
    CLlDriver* transport = Transport();
    // Leaving by anything but OK drops the connection chosen in the protocol dialog and returns
    // there.
    if (command != CMD_OK) {
        if (transport)
            transport->Disconnect();
        Post(CommandNetworkSetUp);
        return;
    }
    const std::string text = m_edit ? m_edit->Contents() : std::string();
    // Stored before it is tried: after a failure the dialog opens anew and fills its field from
    // here.
    if (m_address)
        *m_address = text;
    if (transport && transport->PrepareForConnect(text.c_str(), nullptr)) {
        Post(CommandJoinOrServe);
        return;
    }
    // The address can't be used: said, and the address asked again.
    TellFailure(TextLine(kSetUpFailedLine) + std::string("\n") + text);
    Post(CommandAddress);
}

// --- The serial dialog

const std::vector<const char*>& CSerialDialog::SpeedRows() {
    // CreateChildren fills the box from these rows and ReadBack compares the box's text with them.
    // They must stay plain decimal numbers, as both methods parse them with strtoul.
    static const std::vector<const char*> rows = {"14400", "19200", "38400",  "56000",
                                                  "57600", "115200", "128000", "256000"};
    return rows;
}

CSerialDialog::CSerialDialog(LONG id, const RECT& rect, CComPortSettings* settings)
    : CDialogBase(id, rect), m_settings(settings) {}

CGameComboBox* CSerialDialog::Box(LONG id) const {
    return Child<CGameComboBox>(this, id);
}

void CSerialDialog::CreateChildren() {
    const LONG w = m_rect.Width();
    // Without settings the boxes show the defaults of CComPortSettings, and ReadBack then stores
    // nothing.
    const CComPortSettings s = m_settings ? *m_settings : CComPortSettings();
    AddChild(new CLabel(-1, 40, 20, w - 40, 44, DialogText(kSerialTitle), Font1, TextRampWhite,
                        TextCentre));
    for (int i = 0; i < 5; ++i)
        AddChild(new CLabel(30 + i, 40, 56 + 40 * i, 208, 60 + 40 * i + 20,
                            DialogText(kSerialLabels + i), Font1, TextRampWhite, 0));
    struct BoxSpec {
        LONG id;
        LONG height;
    };
    // The height covers the opened list as well, so the boxes overlap: the port box reaches from
    // 56 to 176, although the speed box begins at 96.
    const BoxSpec specs[5] = {{PortId, 120}, {SpeedId, 192}, {ParityId, 120}, {FlowId, 120},
                              {StopBitsId, 72}};
    std::vector<CGameComboBox*> boxes;
    for (int i = 0; i < 5; ++i) {
        const LONG top = 56 + 40 * i;
        boxes.push_back(new CGameComboBox(specs[i].id, 228, top, w - 44, top + specs[i].height,
                                          DialogText(kSerialBoxTips + i)));
    }
    CGameComboBox* port = boxes[0];
    for (const char* row : {"COM1", "COM2", "COM3", "COM4"})
        port->AddString(row);
    // Port numbers count from 1 and rows from 0: port 3 selects row 2. A number outside 1 to 4
    // shows COM1.
    port->SetCurSel(s.portNumber >= 1 && s.portNumber <= 4 ? LONG(s.portNumber) - 1 : 0);
    CGameComboBox* speed = boxes[1];
    LONG speedRow = 0;
    for (size_t i = 0; i < SpeedRows().size(); ++i) {
        speed->AddString(SpeedRows()[i]);
        // A stored speed of 57600 selects row 4. A speed that is not among the rows leaves row 0,
        // 14400, on show, and ReadBack will then store that one.
        if (std::strtoul(SpeedRows()[i], nullptr, 10) == s.baudRate)
            speedRow = LONG(i);
    }
    speed->SetCurSel(speedRow);
    CGameComboBox* parity = boxes[2];
    for (int i = 0; i < 4; ++i)
        parity->AddString(DialogText(kParityTexts + i));
    // Here the row number is the stored value itself, as with the stop bits below; a value beyond
    // the rows falls back to row 0.
    parity->SetCurSel(s.parity <= 3 ? LONG(s.parity) : 0);
    CGameComboBox* flow = boxes[3];
    LONG flowRow = 0;
    for (int i = 0; i < 5; ++i) {
        flow->AddString(DialogText(kFlowTexts[i]));
        if (kFlowValues[i] == s.flowControl)
            flowRow = i;
    }
    flow->SetCurSel(flowRow);
    CGameComboBox* stop = boxes[4];
    for (int i = 0; i < 3; ++i)
        stop->AddString(DialogText(kStopBitTexts + i));
    stop->SetCurSel(s.stopBits <= 2 ? LONG(s.stopBits) : 0);
    // From the bottom up, so that an open list is drawn over the boxes below it.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        AddChild(*it);

    CTextButton* previous = nullptr;
    const struct {
        LONG id;
        int text;
        UINT command;
        int tip;
    } buttons[4] = {{ConnectId, kConnectText, CommandSerialConnect, kConnectTip},
                    {HostId, kSerialHostText, CommandSerialHost, kSerialHostTip},
                    {UndoId, kUndoText, CommandSerialUndo, kUndoTip},
                    {BackId, kBackText, CMD_CANCEL, -1}};
    for (int i = 0; i < 4; ++i) {
        const LONG top = 272 + 30 * i;
        CTextButton* b = Button(buttons[i].id, CRect(60, top, 321, top + 24), buttons[i].text,
                                buttons[i].command, buttons[i].tip);
        AddChild(b);
        // Each button is linked down from the one before it, so the order of the table is also the
        // order in which the keys walk.
        if (previous)
            previous->LinkDown(b);
        previous = b;
    }
}

// Takes the settings from the texts shown in the boxes, not from their row numbers. A text that
// matches no known row leaves its setting as it was. The settings belong to the caller and are
// changed even if the connection then fails.
void CSerialDialog::ReadBack() {
    if (!m_settings)
        return;
    auto text = [this](LONG id) -> std::string {
        CGameComboBox* box = Box(id);
        return box && box->Field() ? box->Field()->Contents() : std::string();
    };
    const std::string port = text(PortId);
    // "COM3" gives port 3; "COM" alone is too short and "COM9" is out of range, so neither changes
    // the port.
    if (port.size() > 3 && port.compare(0, 3, "COM") == 0) {
        const unsigned long n = std::strtoul(port.c_str() + 3, nullptr, 10);
        if (n >= 1 && n <= 4)
            m_settings->portNumber = static_cast<DWORD>(n);
    }
    const std::string speed = text(SpeedId);
    for (const char* row : SpeedRows())
        if (speed == row)
            m_settings->baudRate = static_cast<DWORD>(std::strtoul(row, nullptr, 10));
    const std::string stop = text(StopBitsId);
    for (int i = 0; i < 3; ++i)
        if (stop == DialogText(kStopBitTexts + i))
            m_settings->stopBits = static_cast<DWORD>(i);
    const std::string parity = text(ParityId);
    for (int i = 0; i < 4; ++i)
        if (parity == DialogText(kParityTexts + i))
            m_settings->parity = static_cast<DWORD>(i);
    const std::string flow = text(FlowId);
    for (int i = 0; i < 5; ++i)
        if (flow == DialogText(kFlowTexts[i]))
            m_settings->flowControl = kFlowValues[i];
}

// Packs the settings into the five serial slots that go to the driver. The order is port, speed,
// stop bits, parity, flow control, which is not the order of the boxes on the screen. The rest of
// the record is zeroed.
CTargetRecord CSerialDialog::Entry() const {
    CTargetRecord entry{};
    const CComPortSettings s = m_settings ? *m_settings : CComPortSettings();
    entry.serial[0] = s.portNumber;
    entry.serial[1] = s.baudRate;
    entry.serial[2] = s.stopBits;
    entry.serial[3] = s.parity;
    entry.serial[4] = s.flowControl;
    return entry;
}

LRESULT CSerialDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    CLlDriver* transport = Transport();
    switch (message) {
    case CommandSerialConnect: {
        if (!IsActive())
            return 0;
        // The boxes must be read back before Entry is called, because Entry packs the stored
        // settings and not what the screen shows.
        ReadBack();
        const CTargetRecord entry = Entry();
        if (transport && transport->PrepareForConnect("", &entry)) {
            Post(CommandJoinOrServe);
            Deactivate(CMD_OK);
            // The dialog travels as a number in wParam, which keeps no type. It is made a
            // CVisualObject pointer first, so that the receiver can turn it back through the same
            // type.
            Post(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)));
        } else {
            TellFailure(TextLine(kSetUpFailedLine));
        }
        return 1;
    }
    case CommandSerialHost: {
        if (!IsActive())
            return 0;
        ReadBack();
        const CTargetRecord entry = Entry();
        const std::string name = HeroName();
        // The dialog ends only if the server has started. After a failure it stays open with the
        // player's entries for another try.
        if (transport && transport->StartServer(LineHostClients, name.c_str(), &entry)) {
            Deactivate(CMD_OK);
            Post(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)));
            Post(CommandHostAndPlayFromList);
        } else {
            TellFailure(TextLine(kCouldNotConnectLine));
        }
        return 1;
    }
    case CommandSerialUndo:
        if (!IsActive())
            return 0;
        // The boxes are rebuilt from the stored settings, which change only on connecting or
        // hosting, so edits made since the last such try are dropped. The pressed undo button goes
        // with the other children; the focus is therefore put on the new one.
        DeleteAllChildren();
        CreateChildren();
        SetFocusChild(FindChild(UndoId), FALSE);
        Redraw();
        return 1;
    case CMD_CANCEL:
        // The base class ends the dialog first, then the protocol dialog is asked for. A cancel
        // that comes when the dialog is no longer active is swallowed, so the command is not
        // posted twice.
        if (IsActive()) {
            CDialogBase::HandleMessage(message, wParam, lParam);
            Post(CommandNetworkSetUp);
        }
        return 1;
    default:
        return CDialogBase::HandleMessage(message, wParam, lParam);
    }
}

// --- The phone list

CPhoneListBox::CPhoneListBox(LONG id, const RECT& rect, std::vector<std::string>* numbers,
                             LONG scrollBarId, const char* helpText)
    : CGameListBox(id, rect, Font1, TextRampWhite, TextRampLightGrey, scrollBarId, helpText),
      m_numbers(numbers) {}

// Delete removes the selected number from the list and from the phone book together; other keys go
// to the list box.
LRESULT CPhoneListBox::OnKeyDown(WPARAM key) {
    if (key != VK_DELETE)
        return CGameListBox::OnKeyDown(key);
    const LONG row = GetCurSel();
    if (row < 0 || row >= GetCount())
        return 1;
    // The text is copied while the row still exists, as it is needed afterwards to find the number
    // in the book.
    const std::string number = GetText(row);
    DeleteString(row);
    if (m_numbers) {
        // The book is searched by value, not by row, and the first equal number is the one erased.
        auto it = std::find(m_numbers->begin(), m_numbers->end(), number);
        if (it != m_numbers->end())
            m_numbers->erase(it);
    }
    // The next number moves up into the deleted row and is selected. Deleting row 2 of three rows
    // selects row 1, and deleting the sole row gives -1, no selection.
    LONG selection = row;
    if (selection >= GetCount())
        --selection;
    Select(selection);
    Redraw();
    return 1;
}

// --- The modem dialog

CModemDialog::CModemDialog(LONG id, const RECT& rect, CPhoneBook* book)
    : CDialogBase(id, rect), m_book(book) {}

void CModemDialog::CreateChildren() {
    // The driver's records are copied, and the modem list gets one row for each in the same order,
    // so that ChosenModem can use the selected row as an index.
    m_modems.clear();
    if (CLlDriver* transport = Transport()) {
        const CTargetRecord* list = nullptr;
        int count = 0;
        transport->EnumComPorts(list, count);
        for (int i = 0; list && i < count; ++i)
            m_modems.push_back(list[i]);
    }
    // For a window of 640 by 300, c is 213: the phone list then covers 40 to 253 across and 80 to
    // 236 down, and the other controls are placed to the right of it.
    const LONG w = m_rect.Width(), h = m_rect.Height(), c = w / 3;
    AddChild(new CLabel(-1, 40, 20, w - 40, 44, DialogText(kModemTitle), Font1, TextRampWhite,
                        TextCentre));
    const CRect list(40, 80, c + 40, h - 64);
    m_phones = new CPhoneListBox(PhoneListId, list, m_book ? &m_book->entries : nullptr,
                                 PhoneScrollId, DialogText(kPhoneTip));
    if (m_book)
        for (const std::string& number : m_book->entries)
            m_phones->AddString(number.c_str());
    AddChild(m_phones);
    const CRect phones = m_phones->Rect();
    AddChild(new CSlider(PhoneScrollId, phones.right, phones.top, phones.right + kScrollBarWidth,
                         phones.bottom));
    auto* numbersLabel =
        new CLabel(4, phones.left + 10, phones.top - 30, phones.right + 10, phones.top - 10,
                   DialogText(kNumbersText), Font1, TextRampWhite, TextCentre);
    AddChild(numbersLabel);
    m_phones->SetLinkedControl(numbersLabel);
    AddChild(new CLabel(-2, phones.right + 48, phones.top - 30, phones.right + 3 * c,
                        phones.top - 10, DialogText(kNumbersLabel), Font1, TextRampWhite, 0));
    const LONG left = phones.right + 48, right = phones.right + 3 * c / 2;
    LONG top = phones.top;
    m_number = new CEditField(NumberId, left, top, right, top + 24, Font1, TextRampWhite,
                              DialogText(kNumberTip));
    // The front of the book is the number added last, since dialling puts a new number there.
    if (m_book && !m_book->entries.empty())
        m_number->SetContents(m_book->entries.front().c_str());
    AddChild(m_number);
    top += 28;
    m_modemList = new CGameListBox(ModemListId, left, top, right, top + 48, Font1, TextRampWhite,
                                   TextRampLightGrey, 0, DialogText(kModemsTip));
    for (const CTargetRecord& modem : m_modems)
        m_modemList->AddString(std::string(modem.name, strnlen(modem.name, sizeof modem.name))
                                   .c_str());
    AddChild(m_modemList);
    // The buttons continue from the bottom the list really has, not from the 48 pixels asked for.
    top = m_modemList->Rect().bottom + 4;
    m_dial = Button(DialId, CRect(left, top, right, top + 24), kDialText, CommandDial, kDialTip);
    top += 28;
    m_answer =
        Button(AnswerId, CRect(left, top, right, top + 24), kAnswerText, CommandAnswer, kAnswerTip);
    top += 28;
    auto* back = Button(BackId, CRect(left, top, right, top + 24), kBackText, CMD_CANCEL);
    AddChild(m_dial);
    AddChild(m_answer);
    AddChild(back);
    m_dial->LinkDown(m_answer);
    m_answer->LinkDown(back);
    // Comes last because it reads the number field and the modem list and sets both buttons, all
    // of which must exist.
    UpdateButtons();
}

// The pointer leads into m_modems and holds until the children are built again. Null means that no
// modem is selected.
const CTargetRecord* CModemDialog::ChosenModem() const {
    const LONG row = m_modemList ? m_modemList->GetCurSel() : -1;
    return row >= 0 && static_cast<size_t>(row) < m_modems.size() ? &m_modems[size_t(row)]
                                                                  : nullptr;
}

void CModemDialog::UpdateButtons() {
    const bool modem = ChosenModem() != nullptr;
    // Dialling needs a modem and a number, answering just a modem. The command handlers rely on
    // these flags instead of checking for a modem themselves, so a change to the phone list, the
    // number or the modem list has to end up here.
    Enable(m_dial, modem && m_number && !m_number->Contents().empty());
    Enable(m_answer, modem);
}

LRESULT CModemDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    CLlDriver* transport = Transport();
    switch (message) {
    case TN_CHANGED:
        if (wParam == PhoneListId && m_phones && m_number) {
            const LONG row = m_phones->GetCurSel();
            // The number field follows the phone list before the buttons are updated, because the
            // dial button depends on what the field holds. With no row selected the field is
            // emptied.
            m_number->SetContents(row >= 0 ? m_phones->GetText(row) : "");
            m_number->Redraw();
        }
        if (wParam == PhoneListId || wParam == NumberId || wParam == ModemListId)
            UpdateButtons();
        return 1;
    case TN_LISTDBLCLK:
        if (wParam == PhoneListId) {
            // The first call brings the double-clicked number into the field and updates the dial
            // button, so the second dials that number or is refused by the same test as the
            // button.
            HandleMessage(TN_CHANGED, wParam, lParam);
            HandleMessage(CommandDial, 0, 0);
        }
        return 1;
    case CommandDial: {
        // With the dialog active, a disabled button counts as handled and gives 1; an inactive
        // dialog gives 0.
        if (!IsActive() || !m_dial || !m_dial->TestFlags(VoEnabled))
            return IsActive() ? 1 : 0;
        const std::string number = m_number->Contents();
        if (m_book) {
            // The number is recorded before the attempt, so a failed call is remembered too. A new
            // number goes to the front of the book, while a known one keeps its place.
            m_book->text1 = number;
            if (std::find(m_book->entries.begin(), m_book->entries.end(), number) ==
                m_book->entries.end())
                m_book->entries.insert(m_book->entries.begin(), number);
        }
        // ChosenModem is not tested for null: the enabled button stands for a selected modem.
        const CTargetRecord modem = *ChosenModem();
        if (transport && transport->PrepareForConnect(number.c_str(), &modem)) {
            Post(CommandJoinOrServe);
            Deactivate(CMD_OK);
            Post(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)));
        } else {
            TellFailure(TextLine(kSetUpFailedLine));
        }
        return 1;
    }
    case CommandAnswer: {
        if (!IsActive() || !m_answer || !m_answer->TestFlags(VoEnabled))
            return IsActive() ? 1 : 0;
        const CTargetRecord modem = *ChosenModem();
        // Unlike dialling, answering closes the dialog before the driver is called. The modem
        // record was copied before that, and a failure has to post CommandModem to bring the
        // dialog back.
        Deactivate(CMD_OK);
        Post(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)));
        const std::string name = HeroName();
        if (transport && transport->StartServer(LineHostClients, name.c_str(), &modem)) {
            Post(CommandHostAndPlay);
        } else {
            TellFailure(TextLine(kCouldNotConnectLine));
            Post(CommandModem);
        }
        return 1;
    }
    case CMD_CANCEL:
        if (IsActive()) {
            CDialogBase::HandleMessage(message, wParam, lParam);
            Post(CommandNetworkSetUp);
        }
        return 1;
    default:
        return CDialogBase::HandleMessage(message, wParam, lParam);
    }
}

// --- The join dialog

CJoinGameDialog::CJoinGameDialog(LONG id, const RECT& rect, CSessionChoice* choice)
    : CDialogBase(id, rect), m_choice(choice) {
    // The choice outlives the dialog, so what an earlier search left in it is cleared before the
    // new one.
    if (m_choice) {
        m_choice->sessions.clear();
        m_choice->selectedRow = -1;
    }
}

CGameListBox* CJoinGameDialog::Sessions() const {
    return Child<CGameListBox>(this, SessionListId);
}
CGameListBox* CJoinGameDialog::Players() const {
    return Child<CGameListBox>(this, PlayerListId);
}
CTextButton* CJoinGameDialog::JoinButton() const {
    return Child<CTextButton>(this, JoinId);
}

// The time handed to GetActiveServers for a kind of connection. A modem gets by far the longest; a
// serial line falls under the default, 0.
int CJoinGameDialog::SearchTime(int kind) {
    switch (kind) {
    case ConnKindDpTcp:
        return 1500;
    case ConnKindIpx:
        return 300;
    case ConnKindModem:
        return 60000;
    default:
        return 0;
    }
}

void CJoinGameDialog::SortSessions(std::vector<CSessionRecord>& sessions,
                                   const std::string& computer) {
    // A session counts as this computer's own when its whole name is the computer name between two
    // hyphens, cut to 16 characters: "ALPHA" gives "-ALPHA-". Such sessions sort before all the
    // others.
    const std::string own = "-" + computer.substr(0, kComputerNameLength) + "-";
    auto name = [](const CSessionRecord& s) {
        return std::string(s.name, strnlen(s.name, sizeof s.name));
    };
    std::stable_sort(sessions.begin(), sessions.end(),
                     [&](const CSessionRecord& a, const CSessionRecord& b) {
                         const std::string na = name(a), nb = name(b);
                         const bool oa = na == own, ob = nb == own;
                         if (oa != ob)
                             return oa;
                         // One byte more than the shorter name is compared, so its terminator
                         // takes part: "AB" sorts before "ABC" because 0 is less than 'C'. Bytes
                         // decide, so case matters, and the stable sort leaves equal names in the
                         // order found.
                         return std::memcmp(na.c_str(), nb.c_str(),
                                            std::min(na.size(), nb.size()) + 1) < 0;
                     });
}

// The small box shown while a serial or modem line is waited for. Its button sends
// CommandStopWaiting, which ends the search, and not a cancel, which would also leave the dialog.
void CJoinGameDialog::BuildWaitingBox() {
    const LONG w = m_rect.Width(), h = m_rect.Height();
    AddChild(new CLabel(1, 40, 48, 220, 74,
                        DialogText(m_kind == ConnKindModem ? kModemWaitText : kSerialWaitText),
                        Font1, TextRampWhite, 0));
    AddChild(Button(2, CRect(w / 2 - 48, h / 2 + 12, w / 2 + 48, h / 2 + 36), kBackText,
                    CommandStopWaiting));
}

void CJoinGameDialog::BuildLists() {
    // At a width of 640, c is 232: sessions from 40 to 272, their scroll bar to 296, a gap of 24,
    // then players from 320 to 552 and their bar to 576.
    const LONG w = m_rect.Width(), h = m_rect.Height(), c = (w - 176) / 2;
    AddChild(new CLabel(TitleId, 40, 32, w - 40, 56, DialogText(kJoinTitle), Font1, TextRampWhite,
                        TextCentre));
    auto* sessions = new CGameListBox(SessionListId, 40, 80, c + 40, h - 96, Font1, TextRampWhite,
                                      TextRampLightGrey, SessionScrollId, DialogText(kSessionTip));
    AddChild(sessions);
    const CRect s = sessions->Rect();
    AddChild(new CSlider(SessionScrollId, s.right, s.top, s.right + kScrollBarWidth, s.bottom));
    auto* sessionLabel = new CLabel(SessionLabelId, s.left, s.top - 24, s.right, s.top,
                                    DialogText(kSessionsText), Font1, TextRampWhite, 0);
    AddChild(sessionLabel);
    sessions->SetLinkedControl(sessionLabel);
    const LONG left = s.right + kScrollBarWidth + 24;
    auto* players = new CGameListBox(PlayerListId, left, s.top, left + c, h - 96, Font1,
                                     TextRampWhite, TextRampLightGrey, PlayerScrollId,
                                     DialogText(kPlayersTip));
    AddChild(players);
    const CRect p = players->Rect();
    AddChild(new CSlider(PlayerScrollId, p.right, p.top, p.right + kScrollBarWidth, p.bottom));
    auto* playerLabel = new CLabel(PlayerLabelId, p.left, p.top - 24, p.right, p.top,
                                   DialogText(kPlayersText), Font1, TextRampWhite, 0);
    AddChild(playerLabel);
    players->SetLinkedControl(playerLabel);
    const LONG top = h - 60, bottom = h - 36;
    // The row of buttons is laid out in twenty-sixths of the width: four parts for a button, one
    // part between them.
    auto* refresh = Button(RefreshId, CRect(w * 3 / 26, top, w * 7 / 26, bottom), kSessionsText,
                           CommandSearch);
    auto* join =
        Button(JoinId, CRect(w * 8 / 26, top, w * 12 / 26, bottom), kJoinText, CommandJoinChoice);
    auto* host =
        Button(HostId, CRect(w * 13 / 26, top, w * 17 / 26, bottom), kHostText, CommandHostChoice);
    auto* back = Button(BackId, CRect(w * 18 / 26, top, w * 22 / 26, bottom), kBackText, CMD_CANCEL);
    for (CTextButton* b : {refresh, join, host, back})
        AddChild(b);
    refresh->LinkRight(join);
    join->LinkRight(host);
    host->LinkRight(back);
    // Joining opens when ShowSessions has found at least one session.
    join->SetFlags(VoEnabled, FALSE);
}

void CJoinGameDialog::CreateChildren() {
    // A second build would double the children and start another search.
    if (m_built)
        return;
    m_built = true;
    CLlDriver* transport = Transport();
    // The kind is read once and kept, so that the layout built here and the later tests for a line
    // connection agree for the dialog's whole life.
    m_kind = transport ? transport->GetConnectionKind() : ConnKindNone;
    if (m_kind == ConnKindSerial || m_kind == ConnKindModem) {
        // The full size is put aside while the dialog shrinks to the waiting box. ShowSessions
        // restores it before it joins the session found.
        m_saved = m_rect;
        SetRect(0, 0, 380, 196);
        CenterOnScreen();
        BuildWaitingBox();
    } else {
        BuildLists();
    }
    m_shown = 0;
    // Posted instead of called, so that the children are complete before the search takes over the
    // message loop.
    Post(CommandSearch);
}

// Runs a search from start to end inside one message handler. The driver calls idle while it
// waits, and that keeps input and messages flowing. Afterwards the sessions are copied and sorted,
// their players are asked for, messages put aside go back to the queue, and CommandShowSessions is
// posted to fill the lists.
void CJoinGameDialog::Search() {
    CLlDriver* transport = Transport();
    CMainWindow* window = Window();
    if (!transport || !m_choice)
        return;
    const CSessionRecord* found = nullptr;
    int count = 0;
    CNestedWait wait;
    bool repost = false;
    // Its message stays 0 unless the player stops the search, which is how the code below tells
    // the two cases apart.
    MSG stopping{};
    std::vector<MSG> held;
    // True lets the driver go on waiting, false makes it stop. At most one message is taken from
    // the queue for each call.
    auto idle = [&]() -> bool {
        if (window)
            window->PumpInput();
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit message was removed from the queue by the peek, so it is posted again
                // for the outer loop to see.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            // Going back, or the waiting box's button: the search ends first, then the message
            // is handled as it comes again.
            if (msg.message == CMD_CANCEL || msg.message == CommandStopWaiting) {
                // A cancel has more to do after the search and is posted again. The waiting box's
                // button has done its work once the search ends.
                repost = msg.message == CMD_CANCEL;
                stopping = msg;
                return false;
            }
            // The dialog's own choices wait until the search is over.
            if (msg.message >= CommandDedicatedServerChoice && msg.message <= CommandSearch) {
                held.push_back(msg);
                return true;
            }
            // Other messages go to the nested wait.
            wait.Take(msg);
        }
        MousePointer.Update();
        return true;
    };
    // While this is set, a cancel or Escape signals the driver instead of closing the dialog under
    // the running search. It has to cover both driver calls below, since idle handles messages in
    // either.
    m_searching = true;
    const int searched = transport->GetActiveServers(found, count, idle, SearchTime(m_kind));
    // What the transport found is copied: its list goes with its next search.
    m_choice->sessions.assign(found, found + (found ? count : 0));
    // An unsuccessful search is not reported as a failure if the player cancelled it or the dialog
    // has ended in the meantime.
    const bool failed = !searched && !repost && IsActive();
    // Sorted before the players are asked for, because m_players runs parallel to the sessions:
    // entry i holds the players of session i. Sorting later would give players to the wrong
    // sessions.
    SortSessions(m_choice->sessions, SessionComputerName());
    m_players.assign(m_choice->sessions.size(), {});
    if (!failed && stopping.message == 0) {
        // The sessions' players, asked of all of them at once while the window stays alive: a
        // session that does not answer holds up the list no longer than the others.
        transport->EnumConnectionEntriesOf(m_choice->sessions.data(),
                                           static_cast<int>(m_choice->sessions.size()), m_players,
                                           idle);
    }
    m_searching = false;
    // The messages return to the queue after m_searching has been cleared, so a cancel now really
    // goes back instead of signalling a search that is over.
    for (const MSG& msg : held)
        ::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    if (repost)
        ::PostMessage(stopping.hwnd, stopping.message, stopping.wParam, stopping.lParam);
    if (failed) {
        // The connection could not be made (an address that can't be reached, a line that
        // can't be opened): said, and back to the dialog that set it up.
        std::string text = TextLine(kSetUpFailedLine);
        if (transport->AddressText()[0])
            text += std::string("\n") + transport->AddressText();
        TellFailure(text);
        Back();
        return;
    }
    // Queued behind a cancel posted above. If that cancel ends the dialog first, the test for an
    // active dialog drops this command.
    Post(CommandShowSessions);
}

void CJoinGameDialog::FillPlayers() {
    CGameListBox* players = Players();
    if (!players)
        return;
    std::vector<std::string> rows;
    // An index without an entry, such as 0 when no session was found, gives an empty player list.
    if (m_shown >= 0 && static_cast<size_t>(m_shown) < m_players.size())
        rows = m_players[size_t(m_shown)];
    // LoadState gets the address of a variable that holds the pointer to the rows, not the address
    // of the rows; slot exists for that.
    std::vector<std::string>* slot = &rows;
    players->LoadState(reinterpret_cast<const BYTE*>(&slot));
    if (auto* bar = Child<CSlider>(this, PlayerScrollId))
        bar->SetPos(0, static_cast<LONG>(rows.size()));
    players->Redraw();
}

void CJoinGameDialog::ShowSessions() {
    if (!m_choice)
        return;
    const std::vector<CSessionRecord>& sessions = m_choice->sessions;
    if (m_kind == ConnKindSerial || m_kind == ConnKindModem) {
        m_choice->playerName = HeroName();
        // On a line there is no list to pick from, so the first session is taken.
        m_choice->Choose(0);
        if (!sessions.empty()) {
            SetRect(m_saved);
            Choose(CommandJoinChoice);
            return;
        }
        // Nobody answered: the waiting box is replaced by a notice. The new button sends a cancel,
        // since no search is left to stop, and Back then returns to the serial or modem dialog.
        DeleteAllChildren();
        const LONG w = m_rect.Width(), h = m_rect.Height();
        AddChild(new CLabel(1, 40, 48, 220, 74, DialogText(kNoGameText), Font1, TextRampWhite, 0));
        AddChild(Button(2, CRect(w / 2 - 48, h / 2 + 12, w / 2 + 48, h / 2 + 36), kBackText,
                        CMD_CANCEL));
        SetFocusChild(FindChild(2), FALSE);
        Redraw();
        return;
    }
    CGameListBox* list = Sessions();
    if (!list)
        return;
    // The session shown before stays shown when the search finds it again.
    const std::string before = m_shown >= 0 && m_shown < list->GetCount()
                                   ? std::string(list->GetText(m_shown))
                                   : std::string(NoSession);
    std::vector<std::string> rows;
    for (const CSessionRecord& s : sessions)
        rows.emplace_back(s.name, strnlen(s.name, sizeof s.name));
    std::vector<std::string>* slot = &rows;
    list->LoadState(reinterpret_cast<const BYTE*>(&slot));
    m_shown = 0;
    // If "B" was shown and the new list is "A", "B2", "B", m_shown becomes 2. A name no longer
    // found leaves row 0, and among equal names the last one wins.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == before)
            m_shown = static_cast<int>(i);
    list->Select(rows.empty() ? -1 : m_shown);
    // m_shown stays at 0 with an empty list, while selectedRow becomes -1 to say that nothing is
    // chosen.
    if (rows.empty())
        m_shown = 0;
    Enable(JoinButton(), !rows.empty());
    FillPlayers();
    m_choice->selectedRow = rows.empty() ? -1 : m_shown;
    Redraw();
}

void CJoinGameDialog::Choose(UINT result) {
    if (!IsActive())
        return;
    // The choice is filled in before the dialog is ended and reported done, so that whoever
    // handles the report finds name and session ready.
    if (m_choice) {
        m_choice->playerName = HeroName();
        // For a line connection ShowSessions has already chosen the session, and there is no list
        // whose row could be asked for.
        if (m_kind != ConnKindSerial && m_kind != ConnKindModem) {
            CGameListBox* list = Sessions();
            m_choice->Choose(list ? list->GetCurSel() : -1);
        }
    }
    Deactivate(result);
    Post(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)));
    m_players.clear();
}

// Closes the dialog, drops the connection and returns to the dialog that set it up: modem, serial
// or address. IPX has no such dialog, so it goes back to the protocol choice, as does any other
// kind.
void CJoinGameDialog::Back() {
    CDialogBase::HandleMessage(CMD_CANCEL, 0, 0);
    CMainWindow* window = Window();
    if (window)
        window->ScreenFlags = 0;
    if (CLlDriver* transport = Transport())
        transport->Disconnect();
    m_players.clear();
    switch (m_kind) {
    case ConnKindModem:
        Post(CommandModem);
        break;
    case ConnKindSerial:
        Post(CommandSerial);
        break;
    case ConnKindDpTcp:
        Post(CommandAddress);
        break;
    default:
        Post(CommandNetworkSetUp);
        break;
    }
}

LRESULT CJoinGameDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case CommandSearch:
        if (!IsActive())
            return 0;
        Search();
        return 1;
    case CommandShowSessions:
        if (!IsActive())
            return 0;
        ShowSessions();
        return 1;
    case TN_CHANGED:
        if (wParam == SessionListId) {
            // The list tells its scrolling too: the selection is asked for.
            const LONG row = Sessions() ? Sessions()->GetCurSel() : -1;
            // With no selection the two fields differ: m_shown falls to 0, selectedRow takes the
            // -1.
            m_shown = row >= 0 ? static_cast<int>(row) : 0;
            if (m_choice)
                m_choice->selectedRow = static_cast<int>(row);
            FillPlayers();
            return 1;
        }
        return CDialogBase::HandleMessage(message, wParam, lParam);
    case TN_LISTDBLCLK:
        // A double click joins only while joining is possible.
        if (CTextButton* join = JoinButton(); join && join->TestFlags(VoEnabled))
            Choose(CommandJoinChoice);
        return 1;
    case CommandJoinChoice:
        if (!IsActive())
            return 0;
        // A disabled button swallows the command, so a join posted or held back during a search
        // cannot go through with an empty list.
        if (CTextButton* join = JoinButton(); join && !join->TestFlags(VoEnabled))
            return 1;
        Choose(CommandJoinChoice);
        return 1;
    case CommandHostChoice:
        if (!IsActive())
            return 0;
        Choose(CommandHostChoice);
        return 1;
    case CMD_CANCEL:
        if (m_searching) {
            // The search ends first; going back follows.
            if (CLlDriver* transport = Transport())
                transport->SignalEvent();
            // The driver is woken first. The posted cancel is then met by idle in Search, which
            // stops the search and posts it once more, and that time m_searching is clear and Back
            // runs.
            Post(CMD_CANCEL);
            return 1;
        }
        if (IsActive())
            Back();
        return 1;
    case CommandStopWaiting:
        if (!IsActive())
            return 0;
        // Ends the waiting and nothing else; the dialog stays, and Search decides what follows.
        if (CLlDriver* transport = Transport())
            transport->SignalEvent();
        return 1;
    default:
        return CDialogBase::HandleMessage(message, wParam, lParam);
    }
}

LRESULT CJoinGameDialog::OnKeyDown(WPARAM key) {
    // During a search Escape acts like the waiting box's button; otherwise it leaves the dialog.
    if (key == VK_ESCAPE)
        return HandleMessage(m_searching ? CommandStopWaiting : CMD_CANCEL, 0, 0);
    return CDialogBase::OnKeyDown(key);
}

// --- Opening the dialogs

void OpenProtocolDialog(CMainWindow& w) {
    if (w.MusicPlayer)
        w.MusicPlayer->Stop();
    // The dialog gets the address of the window's field, so the chosen row is there again when it
    // opens next.
    auto* dialog = new CProtocolDialog(1, kProtocolRect, &w.ProtocolChoice);
    w.ProtocolDialog = dialog;
    w.ShowDialog(dialog);
    const std::string line = w.CommandLine();
    const size_t at = line.find("-protocol");
    // The switch works once. Without the flag, a connection that fails would open this dialog,
    // accept it and fail again without end.
    if (at == std::string::npos || w.ProtocolSwitchTaken)
        return;
    w.ProtocolSwitchTaken = true;
    // The digit follows the nine characters of the switch: "-protocol2" gives row 2. It is a row
    // of the filtered list, not a connection kind. With any other character the remembered row is
    // accepted.
    const char digit = at + 9 < line.size() ? line[at + 9] : 0;
    // Preselect needs the list and its entries, so it comes after ShowDialog.
    if (digit >= '0' && digit <= '4')
        dialog->Preselect(digit - '0');
    dialog->HandleMessage(CMD_OK, 0, 0);
}

void OpenJoinDialog(CMainWindow& w) {
    auto* dialog = new CJoinGameDialog(1, kJoinRect, &w.SessionChoice);
    w.JoinGameDialog = dialog;
    w.ShowDialog(dialog);
}

void OpenAddressDialog(CMainWindow& w) {
    auto* dialog = new CAddressDialog(1, kAddressRect, &w.ServerAddress);
    w.ShowDialog(dialog);
    const std::string line = w.CommandLine();
    if (line.find("-protocol") == std::string::npos || w.AddressSwitchTaken)
        return;
    // The same switch accepts the remembered address once. The flag is set before the OK, so if
    // the address is refused, the dialog opened next waits for the player.
    w.AddressSwitchTaken = true;
    dialog->HandleMessage(CMD_OK, 0, 0);
}

void OpenSerialDialog(CMainWindow& w) {
    // The dialog edits the window's own port settings, so they are kept between openings.
    w.ShowDialog(new CSerialDialog(1, kSerialRect, &w.ComPortSettings));
}

void OpenModemDialog(CMainWindow& w) {
    w.ShowDialog(new CModemDialog(1, kModemRect, &w.PhoneBook));
}
