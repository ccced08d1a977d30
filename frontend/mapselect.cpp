/*
 * Runs the map lobby of a network game on the main thread. A message from the scan makes AddMaps
 * move the waiting records into m_maps and add a list row for each, so one row number indexes both
 * and the two must grow together. A host's selection goes through Choose, which moves the mark and
 * sends the map's title; a client stores the title it receives, and FollowHost looks for it again
 * after each batch of maps. Confirming, cancelling and the host's start go through End, which
 * stops the worker before the base dialog ends.
 */
#include "frontend/mapselect.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "battle/damagenumber.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "frontend/mapscan.h"
#include "frontend/serverconsole.h"
#include "frontend/textdialog.h"
#include "platform/winmsg.h"
#include "shell/battleviewbase.h"
#include "shell/controls/slider.h"
#include "shell/label.h"
#include "shell/messagelog.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

// Dialog texts.
constexpr int kTitleText = 138;
constexpr int kHeadingsText = 139;
constexpr int kChatLabelText = 140;
constexpr int kPlayersLabelText = 141;
constexpr int kMapTipText = 118;
constexpr int kChatTipText = 132;
constexpr int kInputTipText = 133;
constexpr int kSizeTipText = 134;
constexpr int kSlotsTipText = 135;
constexpr int kSlots2TipText = 136;
constexpr int kPlayersTipText = 137;
constexpr int kOkText = 0;
constexpr int kCancelText = 1;
// The columns of a map row, from the row's left.
constexpr LONG kTitleColumn = 30;
constexpr LONG kSizeColumn = 300;
constexpr LONG kSlotsColumn = 390;
constexpr LONG kSlots2Column = 420;
// A map's size is shown less its border.
constexpr int kMapBorder = 16;
// Human players have the ids from here on.
constexpr int kFirstHumanPlayer = 16;
constexpr LONG kScrollBarWidth = 24;
// The selection changes of the lists.
constexpr UINT kSelectionChanged = TN_CHANGED;
constexpr UINT kSelectionChosen = 1138;

// Every scan gets its own number: a message of an earlier scan is never taken for this one's.
std::atomic<WPARAM> g_nextScan{1};

std::string StartFolder() {
    char buffer[1024];
    GetStartDirectory(buffer, sizeof buffer);
    return buffer;
}

// Gives the n-th part, counted from 0, or an empty string when the row has too few. In
// "Isle#64x48#4#2" part 1 starts at 5 and the next '#' is at 10, so the five characters "64x48"
// come back.
std::string Column(const std::string& row, int n) {
    size_t from = 0;
    for (int i = 0; i < n; ++i) {
        const size_t hash = row.find('#', from);
        if (hash == std::string::npos)
            return {};
        from = hash + 1;
    }
    // For the last column find returns npos; the count then reaches far past the end and substr
    // cuts it to what is left.
    return row.substr(from, row.find('#', from) - from);
}

} // namespace

// --- CMapListBox

CMapListBox::CMapListBox(LONG id, const RECT& rect, const LONG* currentRow,
                         const std::vector<MapInfo>* maps, LONG scrollBarId, const char* helpText)
    : CGameListBox(id, rect, Font1, TextRampWhite, TextRampLightGrey, scrollBarId, helpText),
      m_currentRow(currentRow), m_maps(maps) {}

void CMapListBox::DrawRow(LONG n, LONG x, LONG y, const WORD* colour) {
    if (!IsValidRow(n) || !m_font)
        return;
    // m_currentRow points at the dialog's own field, so a new choice shows at the next redraw
    // without being passed to the list.
    if (m_currentRow && n == *m_currentRow && InterfaceArt.server)
        InterfaceArt.server->DrawOwn(x - 4, y, 0, 0, FALSE);
    const std::string& row = Rows()[size_t(n)];
    const LONG columns[] = {kTitleColumn, kSizeColumn, kSlotsColumn, kSlots2Column};
    // Each column's clip is cut with the saved one, so drawing never leaves the area the caller
    // allowed, and the saved clip is put back after each column.
    RECT saved;
    GetClipRect(&saved);
    // With x at 100 the title runs from 130 to 396, four pixels short of the size column at 400.
    for (int i = 0; i < 4; ++i) {
        // Each column is cut where the next begins (the last at the list's edge).
        const LONG right = i < 3 ? x + columns[i + 1] - 4 : ScreenRect().right - 6;
        CRect clip;
        if (!clip.IntersectRect(CRect(x + columns[i], y, right, y + m_glyphHeight + 2), saved))
            continue;
        SetClipRect(&clip);
        m_font->DrawTextShadow(x + columns[i], y, Column(row, i).c_str(), 0, colour, 1);
        SetClipRect(&saved);
    }
}

// From the size column on, the tip depends on x alone, whatever row is there: an offset of 350
// gives the size tip, 400 the first slot tip, 420 or more the second. Further left, the row under
// the pointer picks the description.
std::string CMapListBox::TooltipAt(LONG x, LONG y) const {
    const LONG dx = x - ScreenRect().left;
    if (dx >= kSizeColumn)
        return DialogText(dx < kSlotsColumn    ? kSizeTipText
                          : dx < kSlots2Column ? kSlotsTipText
                                               : kSlots2TipText);
    const LONG row = RowAtY(y);
    if (row < 0 || row >= VisibleRows())
        return {};
    // Visible row 2 of a list scrolled to row 10 is map 12.
    const LONG n = row + Top();
    if (!m_maps || n < 0 || size_t(n) >= m_maps->size())
        return {};
    return (*m_maps)[size_t(n)].description;
}

// The caller gets a bare pointer, so the text is kept in m_tooltip and stays valid only until the
// next call. An empty tip is reported as null.
const char* CMapListBox::GetText() const {
    m_tooltip = TooltipAt(MousePointer.X(), MousePointer.Y());
    return m_tooltip.empty() ? nullptr : m_tooltip.c_str();
}

// --- CRampListBox

void CRampListBox::AddRow(const char* text, const WORD* ramp) {
    // The ramp stands at the same index as its row. Only the pointer is stored, so the ramp must
    // outlive the row.
    m_ramps.push_back(ramp);
    AddString(text);
}

// Ramps and rows have to go together: a ramp left behind would shift the colours of the rows added
// next.
void CRampListBox::Clear() {
    m_ramps.clear();
    m_rows.clear();
    ClampToRows();
}

const WORD* CRampListBox::RampOf(LONG n) const {
    return n >= 0 && size_t(n) < m_ramps.size() && m_ramps[size_t(n)] ? m_ramps[size_t(n)]
                                                                      : TextRampWhite;
}

// The colour passed in is ignored, so a row keeps its own ramp whatever the caller picked for it.
void CRampListBox::DrawRow(LONG n, LONG x, LONG y, const WORD*) {
    CGameListBox::DrawRow(n, x, y, RampOf(n));
}

// --- CChatInput

CChatInput::CChatInput(LONG id, const RECT& rect, CBattleViewBase* view, const char* helpText)
    : CEditField(id, rect, Font1, TextRampWhite, helpText), m_view(view) {}

LRESULT CChatInput::OnKeyDown(WPARAM key) {
    if (key != VK_RETURN)
        return CEditField::OnKeyDown(key);
    // The text is copied out before the field is cleared. An empty line is taken too, but nothing
    // is sent.
    const std::string text = Contents();
    SetContents("");
    Redraw();
    if (text.empty())
        return 1;
    // A dedicated server plays no player of its own: no client of its sends the line.
    if (SessionMode == SessionDedicatedServer)
        SayToEveryPlayer(text);
    else if (m_view)
        m_view->SendChat(text.c_str(), 0);
    return 1;
}

// --- CMapSelectDialog

CMapSelectDialog::CMapSelectDialog(LONG id, const RECT& rect, std::string* mapName,
                                   CBattleViewBase* view, std::filesystem::path folder)
    : CDialogBase(id, rect), m_mapName(mapName),
      m_folder(folder.empty() ? std::filesystem::path(StartFolder()) : std::move(folder)),
      m_scanNumber(g_nextScan.fetch_add(1)), m_view(view) {
    CenterOnScreen();
}

CMapSelectDialog::~CMapSelectDialog() {
    Cleanup();
}

void CMapSelectDialog::Cleanup() {
    StopWorker();
}

// Without a scanner there is nothing to wait for, so this is also true before CreateChildren has
// run.
bool CMapSelectDialog::ScanFinished() const {
    return !m_scanner || m_scanner->Finished();
}

void CMapSelectDialog::CreateChildren() {
    // A second call adds nothing; the list pointer stands for the whole set of children.
    if (m_mapList)
        return;
    const LONG w = m_rect.Width(), h = m_rect.Height();
    // Every mode but the client's counts as host. UpdateOk reads this, so it is set before the
    // buttons are made.
    m_host = SessionMode != SessionClient;

    AddChild(new CLabel(25, CRect(40, 22, w - 40, 56), DialogText(kTitleText), Font1, TextRampWhite,
                        TextCentre));
    auto* headings = new CLabel(26, CRect(40, 44, w - 40, 68), DialogText(kHeadingsText), Font1,
                                TextRampWhite, 0);
    AddChild(headings);
    m_mapList = new CMapListBox(MapListId, CRect(40, 68, w - 64, h / 2), &m_currentRow, &m_maps,
                                MapScrollId, DialogText(kMapTipText));
    AddChild(m_mapList);
    m_mapList->SetLinkedControl(headings);
    // The bar stands against the list's right edge: a list ending at w - 64 and a bar of 24 end
    // together at w - 40, level with the headings.
    const CRect maps = m_mapList->Rect();
    AddChild(
        new CSlider(MapScrollId, maps.right, maps.top, maps.right + kScrollBarWidth, maps.bottom));

    auto* chatLabel = new CLabel(27, CRect(40, 260, 350, 278), DialogText(kChatLabelText), Font1,
                                 TextRampWhite, 0);
    AddChild(chatLabel);
    m_chatList =
        new CRampListBox(ChatListId, CRect(40, 284, 350 - kScrollBarWidth, 384), Font1,
                         TextRampWhite, TextRampLightGrey, ChatScrollId, DialogText(kChatTipText));
    AddChild(m_chatList);
    m_chatList->SetLinkedControl(chatLabel);
    const CRect chat = m_chatList->Rect();
    AddChild(
        new CSlider(ChatScrollId, chat.right, chat.top, chat.right + kScrollBarWidth, chat.bottom));

    m_ok = new CTextButton(OkId, CRect(w / 2 - 120, h - 60, w / 2 - 24, h - 36),
                           DialogText(kOkText), Font1, 0, CMD_OK, 0);
    AddChild(m_ok);
    auto* input =
        new CChatInput(ChatInputId, CRect(40, 396, 350, 420), m_view, DialogText(kInputTipText));
    AddChild(input);
    input->LinkUp(m_chatList);

    auto* playersLabel = new CLabel(28, CRect(385, 260, 524, 278), DialogText(kPlayersLabelText),
                                    Font1, TextRampWhite, 0);
    AddChild(playersLabel);
    m_playerList = new CRampListBox(PlayerListId, CRect(385, 284, 524 - kScrollBarWidth, 420),
                                    Font1, TextRampWhite, TextRampLightGrey, PlayerScrollId,
                                    DialogText(kPlayersTipText));
    AddChild(m_playerList);
    m_playerList->SetLinkedControl(playersLabel);
    const CRect players = m_playerList->Rect();
    AddChild(new CSlider(PlayerScrollId, players.right, players.top,
                         players.right + kScrollBarWidth, players.bottom));
    FillPlayers();

    auto* cancel = new CTextButton(CancelId, CRect(w / 2 + 24, h - 60, w / 2 + 120, h - 36),
                                   DialogText(kCancelText), Font1, 0, CMD_CANCEL, 0);
    AddChild(cancel);
    cancel->LinkLeft(m_ok);
    UpdateOk();

    if (m_view)
        m_log = &m_view->MessageLog;
    m_currentRow = 0;
    // The worker tells the window that records wait; the message carries the scan's number.
    const WPARAM number = m_scanNumber;
    // Started last, because the worker may post at once and AddMaps needs the list. The callback
    // holds a copy of the number and no pointer to the dialog, so nothing on the worker's thread
    // reaches into the dialog.
    m_scanner = std::make_unique<CMapScanner>(
        m_folder, [number] { PostToMainWindow(MessageMapScanned, number, 0); });
}

void CMapSelectDialog::UpdateOk() {
    // Only the host confirms, and only a map it can name.
    if (m_ok)
        m_ok->SetFlags(VoEnabled, m_host && m_mapList && m_mapList->GetCurSel() >= 0);
}

// Can be called repeatedly: End, Cleanup and the destructor all come through here. The scanner
// object is kept, so ScanFinished can still ask it.
void CMapSelectDialog::StopWorker() {
    if (m_scanner)
        m_scanner->Stop();
}

// The worker is joined first, so it posts no more notices once the dialog has ended. The result
// goes straight to the base, since this class's own HandleMessage would run its CMD_OK case again.
void CMapSelectDialog::End(UINT result) {
    StopWorker();
    CDialogBase::HandleMessage(result, 0, 0);
}

void CMapSelectDialog::AddMaps() {
    if (!m_scanner || !m_mapList)
        return;
    // Read before the batch goes in: the host announces its row with the first batch only, as
    // later batches do not change the choice.
    const bool first = m_maps.empty();
    std::vector<MapInfo> taken = m_scanner->Take();
    if (taken.empty())
        return;
    for (MapInfo& info : taken) {
        char row[256];
        // A map of 80 x 80 is listed as "64x64". The row is built before info is moved into
        // m_maps, because the move takes the title away.
        std::snprintf(row, sizeof row, "%s#%dx%d#%d#%d", info.title.c_str(),
                      info.width - kMapBorder, info.height - kMapBorder, info.slots, info.slots2);
        m_maps.push_back(std::move(info));
        m_mapList->AddString(row);
    }
    if (m_maps.empty())
        return;
    // Only when nothing is selected, so a later batch leaves the user's selection where it is.
    if (m_mapList->GetCurSel() < 0)
        m_mapList->SetCurSel(0);
    if (CSlider* bar = dynamic_cast<CSlider*>(FindChild(MapScrollId)))
        bar->SetPos(m_mapList->GetCurSel(), m_mapList->GetCount());
    UpdateOk();
    if (m_host && first)
        Choose(m_currentRow);
    else if (!m_host)
        FollowHost();
    m_mapList->Redraw();
    if (m_ok)
        m_ok->Redraw();
}

// A row outside the list does nothing, so a newcomer's notice that comes before the first map is
// found sends nothing. The title is sent rather than the row number, because each player's list is
// built from that player's own folder.
void CMapSelectDialog::Choose(LONG row) {
    if (row < 0 || size_t(row) >= m_maps.size())
        return;
    m_currentRow = row;
    if (m_mapList)
        m_mapList->Redraw();
    // A dedicated server has no client of its own: its host tells the players.
    if (SessionMode == SessionDedicatedServer) {
        if (WorldHost)
            WorldHost->OperatorRelay(m_maps[size_t(row)].title);
    } else if (m_view) {
        m_view->SendRelay(m_maps[size_t(row)].title.c_str());
    }
}

void CMapSelectDialog::FollowHost() {
    if (m_hostChoice.empty())
        return;
    // Case is ignored and the first match wins. Without a match the mark stays where it was, and
    // m_hostChoice is kept for the next batch.
    for (size_t i = 0; i < m_maps.size(); ++i)
        if (strcasecmp(m_maps[i].title.c_str(), m_hostChoice.c_str()) == 0) {
            m_currentRow = static_cast<LONG>(i);
            return;
        }
}

void CMapSelectDialog::AddChatLine() {
    if (!m_log || !m_chatList || m_log->Count() == 0)
        return;
    // One notice adds one line, the log's last; lines logged before the lobby opened are not
    // fetched.
    const size_t newest = m_log->Count() - 1;
    // Both are read before the row is added, to tell whether the selection stood on the old last
    // row. With five rows visible from the top and row 4 of 5 selected, the count becomes 6 and
    // min(0 + 5, 5) selects row 5.
    const LONG selection = m_chatList->GetCurSel();
    const LONG before = m_chatList->GetCount();
    m_chatList->AddRow(m_log->Line(newest).c_str(), m_log->Ramp(newest));
    if (CSlider* bar = dynamic_cast<CSlider*>(FindChild(ChatScrollId)))
        bar->SetPos(m_chatList->GetCurSel(), m_chatList->GetCount());
    // A list that showed its newest line goes on showing it.
    if (selection == before - 1 && before > 0)
        m_chatList->Select(
            std::min(m_chatList->Top() + m_chatList->VisibleRows(), m_chatList->GetCount() - 1));
    m_chatList->Redraw();
}

void CMapSelectDialog::FillPlayers() {
    if (!m_playerList)
        return;
    m_playerList->Clear();
    if (SessionMode == SessionDedicatedServer) {
        // Its view has no client and knows no player: the host's own are listed, every one
        // (the server's transport bounds how many there are).
        if (WorldHost) {
            // Noted along with the list, so the idle pass refills it only after a further change.
            m_clientListChanges = WorldHost->ClientListChanges;
            for (const CConsoleClient& c :
                 WorldHost->ConsoleClients(std::numeric_limits<size_t>::max()))
                m_playerList->AddRow(c.name.c_str(), PlayerRamp(c.colour));
        }
    } else if (m_view) {
        // PlayerCount serves as the end of the ids: 19 gives ids 16, 17 and 18. An id without a
        // name is left out.
        for (int i = kFirstHumanPlayer; i < m_view->PlayerCount(); ++i)
            if (const char* name = m_view->PlayerName(i))
                m_playerList->AddRow(name, PlayerRamp(m_view->PlayerColour(i)));
    }
    m_playerList->Redraw();
}

LRESULT CMapSelectDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TN_LISTDBLCLK:
        // A double click confirms only in the map list; from another list it is taken without
        // effect.
        if (wParam != MapListId)
            return 1;
        [[fallthrough]];
    case CMD_OK:
        // Only the host, and only with a map to name.
        if (IsActive() && m_ok && m_ok->TestFlags(VoEnabled) && m_mapList) {
            const LONG row = m_mapList->GetCurSel();
            if (row >= 0 && size_t(row) < m_maps.size()) {
                // The name must be written before End closes the dialog. Only this path writes it.
                if (m_mapName)
                    *m_mapName = m_maps[size_t(row)].fileName;
                End(CMD_OK);
            }
        }
        // Taken even when refused, so the base never gets a CMD_OK that would end the dialog.
        return 1;
    case CMD_CANCEL:
        if (IsActive())
            End(CMD_CANCEL);
        return 1;
    case MessageHostStarted:
        // A client ends with the same result as a confirmed choice, but the map name is left as it
        // was.
        if (SessionMode == SessionClient && IsActive())
            End(CMD_OK);
        return 1;
    case MessageChatLine:
        AddChatLine();
        return 1;
    case MessagePlayersChanged:
        FillPlayers();
        // A newcomer learns the host's choice.
        if (m_host && IsActive())
            Choose(m_currentRow);
        return 0;
    case WM_IDLEPASS:
        // No notice of players comes to a dedicated server's lobby: it looks at its host's
        // count of changes to its clients after every pass, and a newcomer learns the choice
        // as on a host.
        if (SessionMode == SessionDedicatedServer && IsActive() && WorldHost &&
            WorldHost->ClientListChanges != m_clientListChanges) {
            FillPlayers();
            Choose(m_currentRow);
        }
        return CDialogBase::HandleMessage(message, wParam, lParam);
    case MessageMapScanned:
        // A scan's message for another lobby, or after this one ended, is passed over.
        if (wParam == m_scanNumber && IsActive())
            AddMaps();
        // This scan's message counts as handled even when the lobby is no longer active; a foreign
        // number gives 0.
        return wParam == m_scanNumber ? 1 : 0;
    case MessageHostChoice:
        if (!m_host && wParam) {
            // The text belongs to the sender, so it is copied here to last beyond this message.
            m_hostChoice = reinterpret_cast<const char*>(wParam);
            FollowHost();
            if (m_mapList)
                m_mapList->Redraw();
        }
        return 1;
    case kSelectionChanged:
    case kSelectionChosen:
        if (wParam == MapListId) {
            // A client can browse the list: its selection moves no mark and sends nothing, and
            // UpdateOk keeps its OK disabled.
            if (m_host && lParam >= 0)
                Choose(static_cast<LONG>(lParam));
            UpdateOk();
            return 1;
        }
        // Selections in the chat and player lists change nothing here and are kept from the base.
        return wParam == ChatListId || wParam == PlayerListId
                   ? 1
                   : CDialogBase::HandleMessage(message, wParam, lParam);
    default:
        return CDialogBase::HandleMessage(message, wParam, lParam);
    }
}
