/*
 * Draws a live status screen for a running server and turns typed lines into chat or operator
 * commands. Each Draw asks the world host afresh for its client rows and counts, so no player data
 * is stored here; without a host the table stays empty and the commands do nothing. Key and
 * character messages are routed to one edit field, and Enter passes its text to RunLine.
 * CreateChildren has to run before typing can reach that field.
 */
#include "frontend/serverconsole.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/textdialog.h"
#include "platform/winmsg.h"
#include "shell/controls/choicegroup.h"
#include "shell/controls/editfield.h"
#include "shell/mainwindow.h"
#include "shell/messagelog.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

// Patch texts.
constexpr int kSaveSwitchText = 56;
constexpr int kTitleText = 57;
// The eight headings are consecutive lines, 58 to 65, in column order.
constexpr int kFirstHeadingText = 58;
// Dialog texts of the buttons.
constexpr int kMenuText = 14;
constexpr int kLeaveText = 42;
constexpr WORD kWhite = 0xFFFF;
// The table's lines, rows and columns.
constexpr LONG kLines[] = {16, 32, 200, 216};
// Text starts 4 pixels below the line above it: 16 gives 20 here, 32 gives 36 for the first row
// and 200 gives 204 for the status. Moving a line means moving its text too.
constexpr LONG kHeadingY = 20;
constexpr LONG kFirstRowY = 36;
constexpr LONG kRowHeight = 10;
constexpr LONG kTableTop = 16;
constexpr LONG kTableBottom = 200;
// Each centre is midway between its column's line and the next, as 24 and 120 give 72. The last
// column has no next line and is centred 12 pixels past its own.
constexpr LONG kColumnCentres[] = {12, 72, 156, 216, 264, 312, 360, 396};
constexpr LONG kColumnLines[] = {0, 24, 120, 192, 240, 288, 336, 384};
constexpr LONG kStatusY = 204;
constexpr int kColumns = 8;
constexpr UINT kAfterMission = 1053;

const char* PatchText(int n) {
    const char* text = PatchTextLine(n);
    return text ? text : "";
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The id after a command word: decimal from one character past the word, its low 16 bits.
int IdAfter(const std::string& command, size_t word) {
    // For "disconnect 12" the word is 10 long, so parsing starts at index 11 and gives 12. With
    // nothing after the separator the id is 0, as it is when strtol finds no digits.
    if (command.size() <= word + 1)
        return 0;
    const long n = std::strtol(command.c_str() + word + 1, nullptr, 10);
    return static_cast<int>(static_cast<unsigned long>(n) & 0xFFFF);
}

} // namespace

CServerConsolePanel::CServerConsolePanel(LONG id, const RECT& rect, CMessageLog* log)
    : CPanel(id, rect), m_log(log) {}

void CServerConsolePanel::CreateChildren() {
    // The command line is the last child added, so finding it means that the whole set exists and
    // a second call must not add duplicates.
    if (FindChild(CommandLineId))
        return;
    const LONG w = m_rect.Width(), h = m_rect.Height();
    AddChild(new CTextButton(MenuId, CRect(320, h - 30, 420, h - 12), DialogText(kMenuText), Font1,
                             0, CMD_OK, 0));
    AddChild(new CTextButton(LeaveId, CRect(440, h - 30, 540, h - 12), DialogText(kLeaveText),
                             Font1, 0, CMD_CANCEL, 0));
    auto* save = new CToggleSwitch(SaveSwitchId, 0, h - 28, 300, h - 12, Font2, TextRampWhite);
    save->AddString(PatchText(kSaveSwitchText));
    // An internet server always keeps its players' characters.
    CMainWindow* window = GetMainWindow();
    const std::string line = window ? window->CommandLine() : std::string();
    if (WorldHost && (line.find("-saveonserver") != std::string::npos ||
                      line.find("-internetserver") != std::string::npos))
        WorldHost->SetSavesCharacters(true);
    // Read after the command line switches have been applied, so the toggle shows a setting they
    // forced on. LoadState takes raw bytes, hence the DWORD and the cast.
    const DWORD on = WorldHost && WorldHost->SavesCharacters() ? 1 : 0;
    save->LoadState(reinterpret_cast<const BYTE*>(&on));
    AddChild(save);
    AddChild(
        new CEditField(CommandLineId, CRect(4, h - 56, w - 4, h - 40), Font2, TextRampLightGrey));
}

void CServerConsolePanel::Activate() {
    CPanel::Activate();
    if (CEditField* field = CommandLine())
        SetFocusChild(field, FALSE);
}

CEditField* CServerConsolePanel::CommandLine() const {
    return dynamic_cast<CEditField*>(FindChild(CommandLineId));
}

void CServerConsolePanel::DrawBackground(const RECT& screenRect) {
    FillRect(screenRect.left, screenRect.top, screenRect.right, screenRect.bottom, 0);
}

std::string CServerConsolePanel::ConnectTime(unsigned long long seconds) {
    // 3725 seconds give "1:02:05". Even the largest 64-bit count needs 16 digits for its hours, so
    // 23 characters with the terminator, well within the buffer.
    char text[40];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return text;
}

std::string CServerConsolePanel::StatusLine(const CConsoleStatus& s, const std::string& mapName) {
    char text[512];
    // Round times are shown in hundredths of a second with the remainder dropped: 257 ms appears
    // as 25. A very long map name is cut at the buffer's end.
    std::snprintf(text, sizeof text,
                  "Players %d  Units %d  Objects %d  Corpses %d  Sacks %d  Round %llu  "
                  "Average %llu  Map %s",
                  s.players, s.liveUnits, s.objects, s.corpses, s.sacks,
                  static_cast<unsigned long long>(s.lastRoundMs / 10),
                  static_cast<unsigned long long>(s.averageRoundMs / 10), mapName.c_str());
    return text;
}

void CServerConsolePanel::Draw() {
    if (TestFlags(VoHidden))
        return;
    const CRect s = ScreenRect();
    LockBackBuffer();
    // The fill covers the whole panel, so it has to come before the base class draws; the table,
    // status and log then go on top under a second lock.
    DrawBackground(s);
    UnlockBackBuffer();
    CVisualObject::Draw();
    LockBackBuffer();
    const CGameFont* font = Font2;
    if (font)
        font->DrawTextShadow(s.left, s.top, PatchText(kTitleText), 0, TextRampLightGrey, 1);
    for (LONG y : kLines)
        DrawLine(s.left, s.top + y, s.right - 1, s.top + y, kWhite);

    // Rows 10 pixels apart, or the font's line apart when it is taller; as many as fit
    // between the lines.
    const LONG rowHeight = std::max<LONG>(kRowHeight, font ? font->LineHeight() : 0);
    // The rows have 164 pixels: a height of 10 fits 16 of them, a 12-pixel font only 13. The
    // smaller of this and TableRows limits what the host is asked for.
    const size_t fit = static_cast<size_t>((kTableBottom - kFirstRowY) / rowHeight);
    const std::vector<CConsoleClient> rows =
        WorldHost ? WorldHost->ConsoleClients(std::min(TableRows, fit))
                  : std::vector<CConsoleClient>();
    // Column lines and headings appear only when a client is listed; the four horizontal lines are
    // drawn regardless.
    if (!rows.empty()) {
        for (LONG x : kColumnLines)
            DrawLine(s.left + x, s.top + kTableTop, s.left + x, s.top + kTableBottom, kWhite);
        DrawLine(s.right - 1, s.top + kTableTop, s.right - 1, s.top + kTableBottom, kWhite);
        if (font)
            for (int c = 0; c < kColumns; ++c)
                font->DrawTextShadow(s.left + kColumnCentres[c], s.top + kHeadingY,
                                     PatchText(kFirstHeadingText + c), TextCentre,
                                     TextRampLightGrey, 1);
    }
    LONG y = kFirstRowY;
    for (const CConsoleClient& row : rows) {
        // The mask keeps the index within 0 to 15, so player 17 shares a colour with player 1.
        const WORD* ramp = PlayerColourRamps[row.playerId & 15];
        // The order must match the headings and the column centres, which are indexed by the same
        // c.
        const std::string values[kColumns] = {
            std::to_string(row.playerId),      row.name,
            ConnectTime(row.connectedSeconds), std::to_string(row.lastRound),
            std::to_string(row.averageRound),  std::to_string(row.largestRound),
            std::to_string(row.kills),         std::to_string(row.heroKills)};
        if (font)
            for (int c = 0; c < kColumns; ++c)
                font->DrawTextShadow(s.left + kColumnCentres[c], s.top + y, values[c].c_str(),
                                     TextCentre, ramp, 1);
        y += rowHeight;
    }

    CConsoleStatus status;
    // The status is used only when the host reports that it filled it in.
    if (font && WorldHost && WorldHost->ConsoleStatus(&status)) {
        const CMainWindow* window = GetMainWindow();
        const std::string line = StatusLine(status, window ? window->MapFileName : std::string());
        font->DrawTextShadow(s.left, s.top + kStatusY, line.c_str(), 0, TextRampLightGrey, 1);
    }
    if (m_log)
        m_log->Draw();
    UnlockBackBuffer();
}

void SayToEveryPlayer(const std::string& line) {
    ConsolePost(line);
    // The line is in the local log by now, so the operator sees it even when no host is there to
    // pass it on.
    if (WorldHost)
        WorldHost->OperatorChat(line);
}

void CServerConsolePanel::RunLine(const std::string& line) {
    if (line.empty())
        return;
    if (line[0] != '#') {
        SayToEveryPlayer(line);
        return;
    }
    // Lower-casing lets "#Disconnect 3" work like "#disconnect 3". A '#' line that matches neither
    // word is dropped without a notice and is not sent as chat.
    const std::string command = Lower(line.substr(1));
    const std::string_view view(command);
    if (view.starts_with("disconnect")) {
        if (WorldHost)
            WorldHost->DisconnectPlayer(IdAfter(command, std::string_view("disconnect").size()));
    } else if (view.starts_with("curse")) {
        if (WorldHost)
            WorldHost->CursePlayer(IdAfter(command, std::string_view("curse").size()));
    }
}

LRESULT CServerConsolePanel::OnKeyDown(WPARAM key) {
    CEditField* field = CommandLine();
    if (!field)
        return CPanel::OnKeyDown(key);
    if (key == VK_RETURN) {
        // The text is copied before the field is cleared, since RunLine needs it afterwards.
        const std::string line = field->Contents();
        field->SetContents("");
        field->Redraw();
        RunLine(line);
        return 1;
    }
    // Focus may have moved to a button or the switch; it is brought back before the key is handed
    // on.
    if (FocusChild() != field)
        SetFocusChild(field, TRUE);
    return field->OnKeyDown(key);
}

LRESULT CServerConsolePanel::OnChar(WPARAM character) {
    CEditField* field = CommandLine();
    if (!field)
        return 0;
    if (FocusChild() != field)
        SetFocusChild(field, TRUE);
    return field->OnChar(character);
}

LRESULT CServerConsolePanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Typing always goes to the command line (a button's hot key never fires from it).
    if (message == WM_KEYDOWN) {
        OnKeyDown(wParam);
        return 1;
    }
    if (message == WM_CHAR) {
        OnChar(wParam);
        return 1;
    }
    if (message == CMD_CANCEL) {
        // Only an active panel leaves the battle, so a cancel that arrives once it is inactive is
        // swallowed and posts no second kAfterMission.
        if (IsActive()) {
            CPanel::HandleMessage(CMD_CANCEL, 0, 0);
            PostToMainWindow(kAfterMission);
        }
        return 1;
    }
    if (message == TN_CHANGED && wParam == SaveSwitchId) {
        const auto* save = dynamic_cast<const CToggleSwitch*>(FindChild(SaveSwitchId));
        if (WorldHost && save)
            WorldHost->SetSavesCharacters(save->Value() != 0);
        return 1;
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}
