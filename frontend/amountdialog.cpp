/*
 * Asks for an amount of gold and sends the request to drop it. Enter and Escape are posted to the
 * main window as the same commands the two buttons carry. When the panel is closed with CMD_OK,
 * Deactivate has TakeMoney read the field, ParseDropAmount turns the text into an amount from 0 to
 * the gold held, and an amount above 0 goes out through the battle view. The player's gold is not
 * changed here.
 */
#include "frontend/amountdialog.h"

#include <cctype>
#include <climits>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/gameobject.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "frontend/textdialog.h"
#include "host/mapfile/playerentry.h"
#include "platform/winmsg.h"
#include "shell/controls/editfield.h"
#include "shell/label.h"
#include "shell/mainwindow.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr int kOkLine = 0;
constexpr int kCancelLine = 1;
constexpr int kOkTooltip = 46;
constexpr int kCancelTooltip = 47;
constexpr int kFirstLine = 48;
constexpr int kSecondLine = 49;

} // namespace

// Takes spaces, a sign, digits, a fraction and spaces in that order, and the text has to be used
// up by them. With 100 gold held, " 12.9 " gives 12, "250" gives 100, and "12a", "-5" and ".5"
// give 0.
int ParseDropAmount(const std::string& text, int money) {
    if (money <= 0)
        return 0;
    size_t i = 0;
    const size_t n = text.size();
    // The cast keeps characters above 127 from reaching isspace as negative values, which it does
    // not accept.
    auto space = [&](size_t at) { return std::isspace(static_cast<unsigned char>(text[at])); };
    auto digit = [&](size_t at) { return std::isdigit(static_cast<unsigned char>(text[at])); };
    while (i < n && space(i))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The whole part; once past INT_MAX it stops growing (it is above any money then).
    long long whole = 0;
    bool digits = false;
    for (; i < n && digit(i); ++i) {
        digits = true;
        // The last growth starts from INT_MAX at most, so the result stays near 21 billion and
        // fits a long long.
        if (whole <= INT_MAX)
            whole = whole * 10 + (text[i] - '0');
    }
    // A fraction is cut off.
    if (i < n && text[i] == '.') {
        ++i;
        for (; i < n && digit(i); ++i)
            digits = true;
    }
    while (i < n && space(i))
        ++i;
    if (!digits || i != n || negative || whole <= 0)
        return 0;
    return whole > money ? money : static_cast<int>(whole);
}

CAmountDialog::CAmountDialog(LONG id, LONG left, LONG top)
    : CPanel(id, CRect(left, top, left + Width, top + Height)) {
    CreateChildren();
}

void CAmountDialog::CreateChildren() {
    if (m_built)
        return;
    m_built = true;
    m_field = new CEditField(AmountId, CRect(30, 65, 266, 85), Font1, TextRampWhite);
    AddChild(m_field);
    AddChild(new CTextButton(OkId, CRect(68, 118, 138, 138), DialogText(kOkLine), Font1, 0, CMD_OK,
                             0, DialogText(kOkTooltip)));
    AddChild(new CTextButton(CancelId, CRect(158, 118, 228, 138), DialogText(kCancelLine), Font1, 0,
                             CMD_CANCEL, 0, DialogText(kCancelTooltip)));
    AddChild(new CLabel(FirstLabelId, CRect(20, 20, 276, 40), DialogText(kFirstLine), Font1,
                        TextRampWhite, TextCentre));
    AddChild(new CLabel(SecondLabelId, CRect(20, 40, 276, 60), DialogText(kSecondLine), Font1,
                        TextRampWhite, TextCentre));
}

LRESULT CAmountDialog::OnKeyDown(WPARAM key) {
    CMainWindow* w = GetMainWindow();
    if (key == VK_RETURN && w) {
        w->PostMessage(CMD_OK, 0, 0);
        return 1;
    }
    if (key == VK_ESCAPE && w) {
        w->PostMessage(CMD_CANCEL, 0, 0);
        return 1;
    }
    return CPanel::OnKeyDown(key);
}

void CAmountDialog::Activate() {
    m_text = "0";
    // Cleared at each showing, so LastDropped does not report an amount sent in an earlier one.
    m_dropped = 0;
    if (m_field)
        m_field->SetContents(m_text.c_str());
    CPanel::Activate();
    // The typing goes into the field, after the "0" (which Backspace takes away).
    if (m_field) {
        SetFocusChild(m_field, FALSE);
        m_field->OnKeyDown(VK_END);
    }
}

LRESULT CAmountDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MsgAmountCell) {
        m_cellIndex = static_cast<int>(wParam);
        return 1;
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

void CAmountDialog::Deactivate(UINT result) {
    // Tested before the base class closes the panel: an OK that reaches an inactive panel sends
    // nothing.
    if (result == CMD_OK && IsActive())
        TakeMoney();
    CPanel::Deactivate(result);
}

void CAmountDialog::TakeMoney() {
    m_text = m_field ? m_field->Contents() : std::string();
    CMainWindow* w = GetMainWindow();
    // Without a battle view, a player or a hero nothing is sent and m_dropped stays 0.
    auto* view = w ? dynamic_cast<CBattleView*>(w->BattleView) : nullptr;
    CPlayer* own = view ? view->OwnPlayer() : nullptr;
    CGameObject* hero = view ? view->HeroUnit() : nullptr;
    if (!own || !hero)
        return;
    const int amount = ParseDropAmount(m_text, own->gold);
    if (amount <= 0)
        return;
    // The money shown changes when the host's answer says what it took.
    const int cell = (hero->cellX & 0xFF) | (hero->cellY & 0xFF) << 8;
    view->SendEvent35(amount, cell);
    m_dropped = amount;
}
