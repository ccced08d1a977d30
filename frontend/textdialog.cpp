#include "frontend/textdialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "shell/controls/listbox.h"
#include "shell/controls/slider.h"
#include "shell/controls/textbox.h"
#include "shell/label.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

// The dialog's label over the body.
constexpr int kMissionLabel = 68;
// The cut-scene list's header, and the room its scroll bar takes at the body's right.
constexpr int kCutsceneHeader = 153;
constexpr LONG kScrollBarRoom = 24;
// The buttons lie this far above the dialog's bottom, and are this high.
constexpr LONG kButtonsAbove = 60;
constexpr LONG kButtonHeight = 24;
// The body's bottom and the dialog's: the button row and the frame below the body.
constexpr LONG kBelowBody = 144;
// The label sits this far above the body, which moves down to make room.
constexpr LONG kLabelRoom = 12;

constexpr UINT kFirstChoice = 1097;
constexpr UINT kSecondChoice = 1098;
constexpr UINT kThirdChoice = 1099;
constexpr UINT kYes = CMD_THIRD;
constexpr UINT kNo = 1096;
// The yes and no captions are lines of the main text table.
constexpr int kYesLine = 75;
constexpr int kNoLine = 76;

struct ButtonSpec {
    bool mainText; // a main text line, else a dialog text
    int line;
    UINT command;
};

std::vector<ButtonSpec> ButtonsOf(int set) {
    switch (set) {
    case 1:
        return {{false, 0, CMD_OK}, {false, 1, CMD_CANCEL}};
    case 2:
        return {{false, 2, kFirstChoice}, {false, 3, kSecondChoice}, {false, 4, kThirdChoice}};
    case 3:
        return {{true, kYesLine, kYes}, {true, kNoLine, kNo}, {false, 1, CMD_CANCEL}};
    case 4:
        return {{true, kYesLine, kYes}, {true, kNoLine, kNo}};
    case 5:
        return {{false, 3, kSecondChoice}, {false, 1, CMD_CANCEL}};
    default:
        return {{false, 0, CMD_OK}};
    }
}

const char* MainTextLine(int n) {
    return n >= 0 && static_cast<size_t>(n) < TextLineCount() ? TextLine(n) : "";
}

} // namespace

const char* DialogText(int n) {
    const CTextTable& table = GameText(TextDialogs);
    return table.IsLoaded() && n >= 0 && n < table.Count() ? table.GetText(n) : "";
}

// --- CTextDialog

CTextDialog::CTextDialog(LONG id, const RECT& rect, const char* label, int buttonSet,
                         const char* header)
    : CDialogBase(id, rect), m_header(header ? header : ""), m_label(label ? label : ""),
      m_buttonSet(buttonSet >= 0 && buttonSet <= 5 ? buttonSet : 0) {}

void CTextDialog::CreateChildren() {
    if (m_built)
        return;
    m_built = true;
    LONG w = m_rect.Width(), h = m_rect.Height();
    const WORD* colour = TextRampWhite;

    // The header: a line when it fits the dialog's width, else a wrapped box.
    CRect body(40, 56, w - 40, h - 88);
    if (!m_header.empty()) {
        if (Font1 && Font1->GetTextWidth(m_header.c_str()) > w) {
            AddChild(new CTextBox(0, CRect(40, 32, w - 50, 104), m_header.c_str(), Font1, colour,
                                  0));
            body = CRect(40, 116, w - 40, h - 112);
        } else {
            AddChild(new CLabel(1, CRect(40, 32, w - 40, 56), m_header.c_str(), Font1, colour,
                                TextCentre));
            body = CRect(40, 68, w - 40, h - 112);
        }
    }
    CLabel* label = nullptr;
    if (!m_label.empty()) {
        body.OffsetRect(0, kLabelRoom);
        label = new CLabel(-1, CRect(body.left, body.top - 20, body.right, body.top - 4),
                           m_label.c_str(), Font1, colour, 0);
        AddChild(label);
    }
    CVisualObject* content = CreateBody(body);
    if (content) {
        AddChild(content);
        if (auto* box = dynamic_cast<CTextBox*>(content))
            box->Layout();
        if (label)
            content->SetLinkedControl(label);
    }

    // The height follows the body; the dialog is centred again.
    const LONG bodyBottom = content ? content->Rect().bottom : body.bottom;
    m_rect.bottom = m_rect.top + bodyBottom + kBelowBody;
    CenterOnScreen();
    w = m_rect.Width();
    h = m_rect.Height();

    const std::vector<ButtonSpec> specs = ButtonsOf(m_buttonSet);
    std::vector<CRect> places;
    const LONG top = h - kButtonsAbove, bottom = top + kButtonHeight;
    if (specs.size() == 1)
        places = {CRect(w / 2 - 48, top, w / 2 + 48, bottom)};
    else if (specs.size() == 2)
        places = {CRect(w / 7, top, 3 * w / 7, bottom), CRect(4 * w / 7, top, 6 * w / 7, bottom)};
    else
        places = {CRect(3 * w / 20, top, 7 * w / 20, bottom),
                  CRect(8 * w / 20, top, 12 * w / 20, bottom),
                  CRect(13 * w / 20, top, 17 * w / 20, bottom)};
    CVisualObject* previous = nullptr;
    CVisualObject* first = nullptr;
    for (size_t i = 0; i < specs.size(); ++i) {
        const ButtonSpec& spec = specs[i];
        const char* caption = spec.mainText ? MainTextLine(spec.line) : DialogText(spec.line);
        auto* button = new CTextButton(FirstButtonId + static_cast<LONG>(i), places[i], caption,
                                       Font1, 0, spec.command, 0);
        AddChild(button);
        if (previous)
            previous->LinkRight(button);
        if (content)
            button->LinkUp(content);
        previous = button;
        if (!first)
            first = button;
    }
    if (content && first)
        content->LinkDown(first);
}

LRESULT CTextDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= CMD_OK && message <= kThirdChoice) {
        // The first command ends the dialog with itself as the result; one that comes after
        // the end (a second click, Escape) neither replaces the result nor acts again.
        if (!IsActive())
            return 1;
        Deactivate(message);
        PostToMainWindow(CMD_DIALOGDONE,
                         reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)), 0);
        OnCommand(message);
        return 1;
    }
    return CDialogBase::HandleMessage(message, wParam, lParam);
}

// --- CMessageDialog

CMessageDialog::CMessageDialog(LONG id, const RECT& rect, const char* text, const char* label,
                               int buttonSet)
    : CTextDialog(id, rect, label, buttonSet, nullptr), m_text(text ? text : "") {}

CVisualObject* CMessageDialog::CreateBody(const RECT& rect) {
    return new CTextBox(BodyId, rect, m_text.c_str(), Font1, TextRampWhite, 0);
}

// --- CMissionDialog

CMissionDialog::CMissionDialog(LONG id, const RECT& rect, const char* text)
    : CMessageDialog(id, rect, text, DialogText(kMissionLabel), 0) {}

// --- CCutsceneDialog

namespace {

// The cut-scene list: a click on a row that holds no cut-scene leaves the choice as it is, where
// the toolkit's list would choose its last row (a player clicking there chose nothing).
class CCutsceneList : public CGameListBox {
public:
    using CGameListBox::CGameListBox;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override {
        const LONG row = RowAtY(y);
        if (Parent() && row >= 0 && row < VisibleRows() && Top() + row >= GetCount())
            return 1;
        return CGameListBox::OnLButtonDown(keys, x, y);
    }
};

} // namespace

CCutsceneDialog::CCutsceneDialog(LONG id, const RECT& rect, std::vector<std::string> rows,
                                 LONG selection)
    : CTextDialog(id, rect, nullptr, 1, DialogText(kCutsceneHeader)), m_rows(std::move(rows)),
      m_selection(selection) {}

std::vector<std::string> CCutsceneDialog::ReachedRows(int highest) {
    const CTextTable& table = GameText(TextCutscene);
    std::vector<std::string> rows;
    if (!table.IsLoaded() || highest < 0)
        return rows;
    // The highest cut-scene reached is a user setting: never more rows than the table has.
    const int last = std::min(highest, table.Count() - 1);
    for (int n = 0; n <= last; ++n)
        rows.emplace_back(table.GetText(n));
    return rows;
}

CVisualObject* CCutsceneDialog::CreateBody(const RECT& rect) {
    CRect list(rect);
    list.right -= kScrollBarRoom;
    m_list = new CCutsceneList(ListId, list, Font1, TextRampWhite, TextRampLightGrey, ScrollBarId);
    for (const std::string& row : m_rows)
        m_list->AddString(row.c_str());
    return m_list;
}

void CCutsceneDialog::CreateChildren() {
    const bool first = m_list == nullptr;
    CTextDialog::CreateChildren();
    if (!first || !m_list)
        return;
    // The scroll bar in the room at the list's right, after the list (which takes the focus
    // first).
    const CRect list = m_list->Rect();
    AddChild(
        new CSlider(ScrollBarId, list.right, list.top, list.right + kScrollBarRoom, list.bottom));
    if (m_rows.empty())
        return;
    // The cut-scene played last, held to the rows there are.
    m_list->Select(std::clamp<LONG>(m_selection, 0, LONG(m_rows.size()) - 1));
}

LONG CCutsceneDialog::Selection() const {
    return m_list ? m_list->GetCurSel() : -1;
}
