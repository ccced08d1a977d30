/*
 * Runs the hero list screen of a network game: a scrolling list of hero rows, a bar of four
 * buttons and a preview of the hero read last. The three child panels keep only their own view
 * state and reach the hero list, the display unit and each other through the screen that holds
 * them. Clicks and keys end in SelectRow, StartRename, EndRename or DeleteSelected, which call the
 * hero list and then bring the selection or the editor into line. Activate must run first, since
 * it fills the list, borrows the battle interface's objects and loads pictures and sounds.
 * Deactivate gives these back.
 */
#include "frontend/herolistscreen.h"

#include <algorithm>
#include <cstdio>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/herolist.h"
#include "frontend/lentinfo.h"
#include "frontend/screensound.h"
#include "platform/winmsg.h"
#include "shell/controls/editfield.h"
#include "shell/controls/uisound.h"
#include "shell/mainwindow.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr const char* kLoader = "graphics\\interface\\chrgen\\loader\\";
// Indexed by the screen's Sound values, so the order here must follow that enum: ok, rename,
// delete, cancel.
const char* const kSoundFiles[CHeroListScreen::SoundCount] = {
    "SFX\\Click_Ok.wav", "SFX\\Rename.wav", "SFX\\Delete.wav", "SFX\\Undo.wav"};
// The bar's captions (main text lines) and buttons (screen coordinates).
constexpr int kCaptionLines[CHeroListButtonBar::Buttons] = {238, 240, 241, 78};
const RECT kBarButtons[CHeroListButtonBar::Buttons] = {
    {494, 15, 614, 67}, {483, 67, 623, 113}, {483, 114, 623, 160}, {494, 160, 614, 212}};
// These values index the captions, the rectangles and the pressed pictures alike. Moving one means
// moving its entry in each table and renumbering the picture files.
enum { kButtonOk, kButtonDelete, kButtonRename, kButtonCancel };
// The preview's labels (main text lines) and their rows.
constexpr int kValueLines[4] = {89, 244, 245, 246};
// Offsets from the panel's top to each label. The value goes one line height of the label's font
// below it.
constexpr LONG kValueRows[4] = {53, 87, 121, 155};
constexpr LONG kSheetTop = 238;
constexpr LONG kSheetLeft = 12;
// Where the question before a delete stands.
const RECT kQuestionRect = {64, 100, 576, 380};
constexpr UINT kAnswerYes = 1095;
// The selected row's band is darkened this much; the editor rises this far above the row.
constexpr int kSelectionShade = 8;
// The shaded band and the rename editor both use this offset, so the editor covers exactly the
// band of the selected row.
constexpr LONG kBandAbove = 4;
// EndRename cuts the typed text to this length first and to the hero list's own name length
// second, so the smaller of the two decides.
constexpr size_t kEditorLimit = 99;

std::unique_ptr<CBmp64k> Picture(const std::string& name) {
    return std::make_unique<CBmp64k>(name.c_str());
}

// The palette object may be missing, and then the plain ramp stands in. Drawing code asks again at
// each draw, so a palette set later is picked up there.
const WORD* Gold() {
    return FontPaletteGold ? FontPaletteGold->Table() : TextRampGold;
}
const WORD* Yellow() {
    return FontPaletteYellow ? FontPaletteYellow->Table() : TextRampYellow;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not: the up arrow,
// 120 to 200 across, takes x from 120 to 199.
bool Contains(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// An empty string counts as blank too, because all_of is true for an empty range. EndRename relies
// on that to refuse an empty name.
bool Blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace

// --- CHeroListPanel

CHeroListPanel::CHeroListPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                               CHeroListScreen* screen)
    : CVisualObject(id, left, top, right, bottom), m_screen(screen) {}

CHeroListPanel::~CHeroListPanel() = default;

void CHeroListPanel::LoadPictures() {
    const std::string dir = kLoader;
    m_background = Picture("graphics\\interface\\chrgen\\loader\\CenterArea.bmp");
    m_up = {Picture(dir + "up\\shine.bmp"), Picture(dir + "up\\shine_on.bmp")};
    m_down = {Picture(dir + "down\\shine.bmp"), Picture(dir + "down\\shine_on.bmp")};
}

void CHeroListPanel::FreePictures() {
    m_background.reset();
    for (auto& p : m_up)
        p.reset();
    for (auto& p : m_down)
        p.reset();
}

// Only the view state goes back to its start; no hero is read. Activate follows this with
// SelectRow(0), which makes the hero list agree with the selected row.
void CHeroListPanel::Reset() {
    m_first = 0;
    m_selected = 0;
    m_pointed = -1;
    m_upLook = m_downLook = 0;
}

// The names include a last entry for the new-hero row. With three heroes this gives 4: rows 0 to 2
// are heroes and row 3, Count() - 1, is the new one. Without a list the result is 0, so the tests
// against Count() - 1 also hold for row 0.
int CHeroListPanel::Count() const {
    const CHeroList* list = m_screen ? m_screen->List() : nullptr;
    return list ? static_cast<int>(list->names.size()) : 0;
}

// Never below 1, because VisibleRows divides by it.
LONG CHeroListPanel::RowHeight() const {
    return Font4 ? std::max<LONG>(Font4->LineHeight(), 1) : 16;
}

// The list area is 236 pixels high, so rows of 16 pixels give 236 / 16 = 14 visible rows.
int CHeroListPanel::VisibleRows() const {
    return std::max<int>(1, (ListArea.bottom - ListArea.top) / RowHeight());
}

// The first visible row starts one row height below the top of the list area, hence k + 1. With
// 16-pixel rows it spans 56 + 16 = 72 to 88 from the panel's top. The row is not checked, so a row
// scrolled out of view gets a rectangle beyond the visible ones.
CRect CHeroListPanel::RowRect(int row) const {
    const int k = row - m_first;
    const LONG h = RowHeight();
    const CRect r = ScreenRect();
    return CRect(r.left + ListArea.left, r.top + ListArea.top + (k + 1) * h, r.left + ListArea.right,
                 r.top + ListArea.top + (k + 2) * h);
}

// Only rows on show are tried, so a point below the last name gives -1, which SelectRow ignores.
int CHeroListPanel::RowAt(LONG x, LONG y) const {
    const int last = std::min(Count(), m_first + VisibleRows());
    for (int row = m_first; row < last; ++row)
        if (RowRect(row).PtInRect(CPoint(x, y)))
            return row;
    return -1;
}

// A negative row changes nothing, which lets the click handler pass on the result of RowAt as it
// is. A row at or past the last one means the new-hero row: no file is read and the display unit
// is hidden.
void CHeroListPanel::SelectRow(int row) {
    if (row < 0 || !m_screen || !m_screen->List())
        return;
    CHeroList& list = *m_screen->List();
    if (row >= Count() - 1) {
        row = std::max(Count() - 1, 0);
        m_screen->ShowHero(false);
    } else {
        // A file that can't be read any more leaves the list; the row before it is read.
        if (!list.ReadHero(row))
            row = std::max(0, std::min(list.selected, Count() - 1));
        // Count() is asked again here because a failed read can shorten the list, and the row
        // fallen back to may now be the new-hero row.
        m_screen->ShowHero(row < Count() - 1);
    }
    m_selected = row;
    // The list may have shrunk, so the first visible row is brought into range before it is moved
    // just far enough to show the selection. With 14 visible rows from row 0, selecting row 14
    // makes row 1 the first.
    m_first = std::clamp(m_first, 0, std::max(0, Count() - 1));
    if (m_selected < m_first)
        m_first = m_selected;
    if (m_selected >= m_first + VisibleRows())
        m_first = m_selected - VisibleRows() + 1;
}

void CHeroListPanel::Previous() {
    if (m_selected - 1 < 0)
        return;
    if (m_selected - 1 < m_first)
        --m_first;
    SelectRow(m_selected - 1);
}

// Stops at the new-hero row, with no wrap to the top. With 14 visible rows from row 0, stepping
// from row 13 to row 14 scrolls by one.
void CHeroListPanel::Next() {
    if (m_selected + 1 >= Count())
        return;
    const int lastVisible = std::min(Count(), m_first + VisibleRows()) - 1;
    if (m_selected + 1 > lastVisible)
        ++m_first;
    SelectRow(m_selected + 1);
}

CPoint CHeroListPanel::ToPanel(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    return CPoint(x - r.left, y - r.top);
}

// An arrow lights only if the selection can still move its way. The look is 0 for no picture, 1
// for lit and 2 for held, and Draw takes look - 1 as the picture index.
void CHeroListPanel::UpdateArrows(LONG x, LONG y, bool held) {
    const CPoint p = ToPanel(x, y);
    m_upLook = m_selected > 0 && Contains(UpArrow, p.x, p.y) ? (held ? 2 : 1) : 0;
    m_downLook = m_selected + 1 < Count() && Contains(DownArrow, p.x, p.y) ? (held ? 2 : 1) : 0;
}

void CHeroListPanel::Draw() {
    if (!m_screen || !m_screen->IsShown())
        return;
    const CRect r = ScreenRect();
    LockBackBuffer();
    if (m_background)
        m_background->DrawOwn(r.left, r.top, 0, 0, FALSE);
    if (m_upLook && m_up[size_t(m_upLook - 1)])
        m_up[size_t(m_upLook - 1)]->DrawOwn(r.left + UpArrow.left, r.top + UpArrow.top, 0, 0,
                                            FALSE);
    if (m_downLook && m_down[size_t(m_downLook - 1)])
        m_down[size_t(m_downLook - 1)]->DrawOwn(r.left + DownArrow.left, r.top + DownArrow.top, 0,
                                                0, FALSE);
    const CHeroList* list = m_screen->List();
    const int last = std::min(Count(), m_first + VisibleRows());
    const LONG middle = r.left + (ListArea.left + ListArea.right) / 2;
    // The test of the list guards the names read below, as Count() gives 0 rows without one.
    for (int row = m_first; list && row < last; ++row) {
        const CRect band = RowRect(row);
        if (row == m_selected)
            ShadeRect(band.left, band.top - kBandAbove, band.right, band.bottom, kSelectionShade);
        // The editor stands on this band during a rename, so the old name is left out; otherwise
        // it would be drawn in the same place.
        if (row == m_selected && m_screen->IsRenaming())
            continue;
        if (Font4)
            Font4->DrawTextShadow(middle, band.top, list->names[size_t(row)].c_str(), TextCentre,
                                  row == m_pointed ? Yellow() : Gold(), 1);
    }
    // The back buffer is released before the children draw. During a rename the editor is one of
    // them and so lands on top of the shaded band.
    UnlockBackBuffer();
    for (CVisualObject* child : Children())
        child->Draw();
}

// During a rename the pointed row, the cursor and the arrows stay as they were.
LRESULT CHeroListPanel::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    if (m_screen && m_screen->IsRenaming())
        return 0;
    m_pointed = RowAt(x, y);
    SelectGameCursor(m_pointed >= 0 ? CursorSelect : CursorDefault);
    UpdateArrows(x, y, (flags & MK_LBUTTON) != 0);
    return 0;
}

LRESULT CHeroListPanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (m_screen && m_screen->IsRenaming())
        return 0;
    // A click on an arrow lies on no row, so this call does nothing there and the step below moves
    // the selection. The arrows are worked out last, so one that has just reached the end of the
    // list goes dark at once.
    SelectRow(RowAt(x, y));
    const CPoint p = ToPanel(x, y);
    if (Contains(DownArrow, p.x, p.y))
        Next();
    else if (Contains(UpArrow, p.x, p.y))
        Previous();
    UpdateArrows(x, y, true);
    Redraw();
    return 1;
}

LRESULT CHeroListPanel::OnLButtonUp(WPARAM, LONG x, LONG y) {
    if (m_screen && m_screen->IsRenaming())
        return 0;
    UpdateArrows(x, y, false);
    return 1;
}

LRESULT CHeroListPanel::OnLButtonDblClk(WPARAM flags, LONG x, LONG y) {
    return OnLButtonDown(flags, x, y);
}

// A result of 1 means the key is used up, and 0 lets the screen hand it to CPanel. Up and down are
// used up during a rename too, so the selection cannot leave the row being edited.
LRESULT CHeroListPanel::OnKeyDown(WPARAM key) {
    if (!m_screen)
        return 0;
    switch (key) {
    case VK_UP:
        if (!m_screen->IsRenaming()) {
            Previous();
            Redraw();
        }
        return 1;
    case VK_DOWN:
        if (!m_screen->IsRenaming()) {
            Next();
            Redraw();
        }
        return 1;
    case VK_RETURN:
        // EndRename may refuse a blank name. The key still counts as used, and the editor stays
        // open for another try.
        if (m_screen->IsRenaming())
            m_screen->EndRename(true);
        else
            m_screen->HandleMessage(CMD_OK, 0, 0);
        return 1;
    case VK_ESCAPE:
        // Escape first gives up a rename. Only without one does it go on to CPanel.
        if (m_screen->IsRenaming()) {
            m_screen->EndRename(false);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// --- CHeroListButtonBar

CHeroListButtonBar::CHeroListButtonBar(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                                       CHeroListScreen* screen)
    : CVisualObject(id, left, top, right, bottom), m_screen(screen) {
    m_flags |= VoFocusable;
}

CHeroListButtonBar::~CHeroListButtonBar() = default;

void CHeroListButtonBar::LoadPictures() {
    // The picture files are numbered from 1, so button 0 loads ShopButton1.bmp.
    for (int i = 0; i < Buttons; ++i)
        m_pressedPictures[size_t(i)] =
            Picture("graphics\\interface\\ShopButton" + std::to_string(i + 1) + ".bmp");
    m_background = Picture("graphics\\interface\\chrgen\\ButtonsArea.bmp");
}

void CHeroListButtonBar::FreePictures() {
    for (auto& p : m_pressedPictures)
        p.reset();
    m_background.reset();
}

// The table is measured from the screen's corner, not the bar's, so the parent's origin is added.
// Adding the bar's own origin would shift the buttons another 480 pixels to the right.
CRect CHeroListButtonBar::ButtonRect(int button) const {
    CRect r(kBarButtons[button]);
    if (const CVisualObject* screen = Parent()) {
        const CRect origin = screen->ScreenRect();
        r.OffsetRect(origin.left, origin.top);
    }
    return r;
}

// PtInRect leaves out the right and bottom edges, so at y 67, where the first two buttons meet,
// the second one is hit.
int CHeroListButtonBar::HitTest(LONG x, LONG y) const {
    for (int i = 0; i < Buttons; ++i)
        if (ButtonRect(i).PtInRect(CPoint(x, y)))
            return i;
    return -1;
}

// With no button pressed, the one under the pointer is hovered. After a press only that button can
// be, and only while the mouse button is held: press delete, slide to rename and neither lights;
// slide back and delete lights again.
void CHeroListButtonBar::UpdateHover(WPARAM flags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    const bool held = (flags & MK_LBUTTON) != 0;
    m_hovered = hit >= 0 && (m_pressed == -1 || (hit == m_pressed && held)) ? hit : -1;
}

LRESULT CHeroListButtonBar::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    const int before = m_hovered;
    UpdateHover(flags, x, y);
    if (before != m_hovered)
        Redraw();
    return 0;
}

LRESULT CHeroListButtonBar::OnLButtonDown(WPARAM flags, LONG x, LONG y) {
    if (!m_screen || m_screen->IsRenaming())
        return 1;
    m_pressed = HitTest(x, y);
    // The flag is added so that the button just pressed counts as held whatever the caller passed.
    UpdateHover(flags | MK_LBUTTON, x, y);
    // Rename has no sound here because StartRename plays it, and only once the rename has really
    // begun.
    if (m_pressed == kButtonOk)
        m_screen->PlaySound(CHeroListScreen::SoundOk);
    else if (m_pressed == kButtonDelete)
        m_screen->PlaySound(CHeroListScreen::SoundDelete);
    else if (m_pressed == kButtonCancel)
        m_screen->PlaySound(CHeroListScreen::SoundCancel);
    Redraw();
    return 1;
}

LRESULT CHeroListButtonBar::OnLButtonUp(WPARAM flags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    // The press is copied and cleared before the hover update and before the action, so the bar is
    // already at rest while the delete question waits for an answer. The action runs only if the
    // release falls on the button that was pressed.
    const int pressed = m_pressed;
    m_pressed = -1;
    UpdateHover(flags, x, y);
    Redraw();
    if (!m_screen || m_screen->IsRenaming() || pressed < 0 || hit != pressed)
        return 1;
    switch (hit) {
    case kButtonOk:
        m_screen->HandleMessage(CMD_OK, 0, 0);
        break;
    case kButtonDelete:
        m_screen->DeleteSelected();
        break;
    case kButtonRename:
        m_screen->StartRename();
        break;
    default:
        m_screen->HandleMessage(CMD_CANCEL, 0, 0);
        break;
    }
    return 1;
}

void CHeroListButtonBar::Draw() {
    if (!m_screen || !m_screen->IsShown())
        return;
    const CRect r = ScreenRect();
    LockBackBuffer();
    if (m_background)
        m_background->DrawOwn(r.left, r.top, 0, 0, FALSE);
    for (int i = 0; i < Buttons; ++i) {
        const CRect b = ButtonRect(i);
        const bool hovered = i == m_hovered;
        // A pressed button looks down only while the pointer is on it, which matches the release
        // that would trigger it. Its caption then drops by one pixel.
        const bool down = hovered && i == m_pressed;
        if (down && m_pressedPictures[size_t(i)])
            m_pressedPictures[size_t(i)]->DrawRect(b.left, b.top, 0, 0, b.Width(), b.Height());
        if (Font4)
            Font4->DrawText((b.left + b.right) / 2, (b.top + b.bottom) / 2 + (down ? 1 : 0),
                            TextLine(kCaptionLines[i]), TextCentre | TextVCentre,
                            hovered ? Yellow() : Gold());
    }
    UnlockBackBuffer();
}

// --- CHeroPreviewPanel

CHeroPreviewPanel::CHeroPreviewPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                                     CHeroListScreen* screen)
    : CVisualObject(id, left, top, right, bottom), m_screen(screen) {}

CHeroPreviewPanel::~CHeroPreviewPanel() = default;

void CHeroPreviewPanel::LoadPictures() {
    m_top = Picture("graphics\\interface\\chrgen\\loader\\LeftUp.bmp");
    m_sheet = Picture("graphics\\Interface\\chrgen\\FullStatsL.bmp");
}

void CHeroPreviewPanel::FreePictures() {
    m_top.reset();
    m_sheet.reset();
}

// The flags are those of the hero read last, which SelectRow keeps in step with the selected row.
// On the new-hero row nothing new is read, so the row test is needed to hide the former hero's
// values.
bool CHeroPreviewPanel::ShowsValues() const {
    const CHeroList* list = m_screen ? m_screen->List() : nullptr;
    const CHeroListPanel* rows = m_screen ? m_screen->ListPanel() : nullptr;
    return list && rows && !(list->recordFlags & HeroRecordShort) &&
           rows->Selected() < rows->Count() - 1;
}

void CHeroPreviewPanel::Draw() {
    if (!m_screen || !m_screen->IsShown())
        return;
    const CRect r = ScreenRect();
    LockBackBuffer();
    if (m_top)
        m_top->DrawOwn(r.left, r.top, 0, 0, FALSE);
    if (m_sheet)
        m_sheet->DrawOwn(r.left, r.top + kSheetTop, 0, 0, FALSE);
    if (ShowsValues()) {
        const CHeroList& list = *m_screen->List();
        // Centres the text on the panel shifted by the sheet's left margin: (160 + 12) / 2 = 86
        // pixels from the panel's left edge.
        const LONG x = r.left + (r.Width() + kSheetLeft) / 2;
        for (int i = 0; i < 4; ++i) {
            const LONG y = r.top + kValueRows[i];
            // The second font's glyphs index a 16-colour ramp, not the fourth font's palette.
            if (Font2)
                Font2->DrawTextShadow(x, y, TextLine(kValueLines[i]), TextCentre, TextRampGold,
                                      1);
            // The longest int, -2147483648, takes 11 characters and the end mark, so 16 bytes are
            // enough.
            char value[16];
            std::snprintf(value, sizeof value, "%d", static_cast<int>(list.hostValues[size_t(i)]));
            if (Font4)
                Font4->DrawText(x, y + (Font2 ? Font2->LineHeight() : 14), value, TextCentre,
                                Yellow());
        }
        if (const CUnit* unit = m_screen->HeroUnit())
            unit->FormatDamageText(CRect(r.left + kSheetLeft, r.top + kSheetTop,
                                         r.right + kSheetLeft, r.bottom));
    }
    UnlockBackBuffer();
}

// The mouse position is turned into sheet coordinates, with the sheet starting 12 pixels right and
// 238 down from the panel's corner. The text is kept in m_tooltip because the caller gets a bare
// pointer; the next call that formats a text replaces it.
const char* CHeroPreviewPanel::GetText() const {
    const CUnit* unit = m_screen ? m_screen->HeroUnit() : nullptr;
    if (!unit || !m_screen->IsShown() || !ShowsValues())
        return nullptr;
    const CRect r = ScreenRect();
    m_tooltip = unit->FormatStatsText(MousePointer.X() - (r.left + kSheetLeft),
                                      MousePointer.Y() - (r.top + kSheetTop));
    return m_tooltip.empty() ? nullptr : m_tooltip.c_str();
}

// --- CHeroListScreen

CHeroListScreen::CHeroListScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    m_preview = new CHeroPreviewPanel(PreviewId, 0, 0, 160, 480, this);
    m_buttons = new CHeroListButtonBar(ButtonsId, 480, 0, 640, 238, this);
    m_listPanel = new CHeroListPanel(ListId, 160, 0, 480, 480, this);
    AddChild(m_preview);
    AddChild(m_buttons);
    AddChild(m_listPanel);
    // Built once with the font and palette of this moment and a dummy size. StartRename gives it
    // its real place and makes it a child of the list.
    m_editor = std::make_unique<CEditField>(EditorId, 0, 0, 1, 1, Font4, Gold());
}

// The information window is borrowed and the editor belongs to m_editor, so both leave the child
// tree before the base classes are destroyed.
CHeroListScreen::~CHeroListScreen() {
    if (m_info)
        RemoveChild(m_info);
    m_info = nullptr;
    if (m_renaming)
        m_listPanel->RemoveChild(m_editor.get());
    m_renaming = false;
    for (auto& sound : m_sounds)
        StopUiSound(sound);
}

void CHeroListScreen::PlaySound(Sound sound) {
    PlayScreenSound(m_sounds[size_t(sound)]);
}

// Either pointer may be null, as when the battle view was not found on activation; that part is
// then skipped.
void CHeroListScreen::ShowHero(bool shown) {
    if (m_unit)
        m_unit->SetSelected(shown ? 1 : 0);
    if (m_view)
        m_view->CountPlayerObjects();
}

// The name comes from the hero read last, so the selected row must have been read, which SelectRow
// sees to. With no rows at all the test also returns, since 0 >= -1.
void CHeroListScreen::StartRename() {
    if (m_renaming || !m_list || m_listPanel->Selected() >= m_listPanel->Count() - 1)
        return;
    const CRect row = m_listPanel->RowRect(m_listPanel->Selected());
    const CRect panel = m_listPanel->ScreenRect();
    // RowRect gives screen coordinates and a child wants the panel's, so the panel's top is taken
    // off. With 16-pixel rows the first row gives 72 - 4 = 68 to 88. The left and right edges are
    // in panel coordinates already.
    m_editor->SetRect(CHeroListPanel::ListArea.left, row.top - kBandAbove - panel.top,
                      CHeroListPanel::ListArea.right, row.bottom - panel.top);
    m_editor->SetContents(m_list->name.c_str());
    m_listPanel->AddChild(m_editor.get());
    m_listPanel->SetFocusChild(m_editor.get(), FALSE);
    // Puts the caret behind the last character, so typing adds to the name.
    m_editor->OnKeyDown(VK_END);
    m_renaming = true;
    PlaySound(SoundRename);
    Redraw();
}

// True means no rename is open any more, also when none was. If the hero list fails to store the
// name, its message is shown and the rename ends all the same; only a blank name keeps it open.
bool CHeroListScreen::EndRename(bool store) {
    if (!m_renaming)
        return true;
    if (store) {
        std::string name = m_editor->Contents();
        if (name.size() > kEditorLimit)
            name.resize(kEditorLimit);
        if (name.size() > CHeroList::NameLength)
            name.resize(CHeroList::NameLength);
        // A hero without a name could not be told apart nor joined with.
        if (Blank(name))
            return false;
        if (m_list && !m_list->RenameHero(name.c_str()))
            GetMainWindow()->RunMessageDialog(kQuestionRect, m_list->LastError().c_str(), 0, 0);
    }
    m_renaming = false;
    // Focus and mouse capture are given up before the editor leaves the list, so neither stays
    // with a control that is no longer shown. The object itself lives on for the next rename.
    m_listPanel->SetFocusChild(nullptr, FALSE);
    m_editor->SetCapture(FALSE);
    m_listPanel->RemoveChild(m_editor.get());
    Redraw();
    return true;
}

void CHeroListScreen::DeleteSelected() {
    if (m_renaming || !m_list || m_listPanel->Selected() >= m_listPanel->Count() - 1)
        return;
    // A mis-click must not lose a hero: the player says yes first.
    CMainWindow* window = GetMainWindow();
    if (window && window->RunMessageDialog(kQuestionRect, TextLine(DeleteQuestionLine), 0, 4) !=
                      kAnswerYes)
        return;
    // This takes no row: it works on the list's current hero, which is the one SelectRow read. On
    // failure the selection stays as it was.
    if (!m_list->DeleteHero()) {
        if (window)
            window->RunMessageDialog(kQuestionRect, m_list->LastError().c_str(), 0, 0);
        return;
    }
    // The hero list names the row to go to, and selecting it reads that hero, so the preview does
    // not keep the deleted one. A negative value becomes row 0.
    m_listPanel->SelectRow(std::max(m_list->selected, 0));
    Redraw();
}

// The member hides the free function of the same name, so the leading :: is needed to reach it.
void CHeroListScreen::ReturnInfoWindow() {
    ::ReturnInfoWindow(*this, m_info);
}

LRESULT CHeroListScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWFRAME) {
        if (IsActive())
            Redraw();
        CPanel::HandleMessage(message, wParam, lParam);
        return 1;
    }
    // Nothing ends the screen while a name is being typed.
    if ((message == CMD_OK || message == CMD_CANCEL) && m_renaming)
        return 1;
    return CPanel::HandleMessage(message, wParam, lParam);
}

// ClearHover also forgets a press. A button pressed and then dragged off the bar is therefore
// dropped, and coming back to release on it does nothing.
LRESULT CHeroListScreen::OnMouseMove(WPARAM, LONG x, LONG y) {
    if (!m_buttons->ScreenRect().PtInRect(CPoint(x, y)) &&
        (m_buttons->Hovered() >= 0 || m_buttons->Pressed() >= 0)) {
        m_buttons->ClearHover();
        m_buttons->Redraw();
    }
    if (m_preview->ScreenRect().PtInRect(CPoint(x, y)))
        SelectGameCursor(CursorDefault);
    return 0;
}

// The list sees each key first; CPanel gets those it answers with 0.
LRESULT CHeroListScreen::OnKeyDown(WPARAM key) {
    if (const LRESULT r = m_listPanel->OnKeyDown(key))
        return r;
    return CPanel::OnKeyDown(key);
}

void CHeroListScreen::Activate() {
    MousePointer.SetTooltipsEnabled(false);
    CMainWindow* window = GetMainWindow();
    m_list = &TheHeroList();
    m_list->Enumerate();
    for (const std::string& problem : m_list->Problems())
        std::fprintf(stderr, "Hero list: %s\n", problem.c_str());
    // The casts give null if there is no such window or it has another type, and the screen then
    // works without the view, the unit or the information window.
    m_view = window ? dynamic_cast<CBattleView*>(window->BattleView) : nullptr;
    m_info = window ? dynamic_cast<CInfoWindow*>(window->InfoWindow) : nullptr;
    m_unit = m_view ? AsUnit(m_view->HeroUnit()) : nullptr;
    LendInfoWindow(*this, m_info, m_view);
    for (int i = 0; i < SoundCount; ++i)
        LoadUiSound(m_sounds[size_t(i)], kSoundFiles[i]);
    m_preview->LoadPictures();
    m_buttons->LoadPictures();
    m_listPanel->LoadPictures();
    m_buttons->ClearHover();
    // The order matters: SelectRow below needs the enumerated list, and ShowHero, which it calls,
    // needs the unit and the view found above.
    m_listPanel->Reset();
    m_renaming = false;
    // The first row is read: the first hero, or the new-hero row.
    m_listPanel->SelectRow(0);
    if (IsDisplayReady() && LockBackBuffer()) {
        FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
        UnlockBackBuffer();
        PresentScreen();
    }
    CPanel::Activate();
    SelectGameCursor(CursorDefault);
    // The panels draw nothing and the preview gives no tooltip until this is set, so no
    // half-prepared screen appears.
    m_shown = 1;
    MousePointer.SetTooltipsEnabled(true);
}

// A second call does nothing, since the screen is no longer active by then.
void CHeroListScreen::Deactivate(UINT result) {
    if (!IsActive())
        return;
    Redraw();
    // OK on the new-hero row starts a fresh hero from the command line.
    if (result == CMD_OK && m_list && m_listPanel->Selected() >= m_listPanel->Count() - 1)
        m_list->SetHeroFromCommandLine(0, nullptr, nullptr);
    m_shown = 0;
    // Must come before the unit and the view are cleared below, because ShowHero skips null
    // pointers and the unit would stay selected.
    ShowHero(false);
    ReturnInfoWindow();
    m_view = nullptr;
    m_unit = nullptr;
    for (auto& sound : m_sounds)
        StopUiSound(sound);
    m_preview->FreePictures();
    m_buttons->FreePictures();
    m_listPanel->FreePictures();
    // Closes a rename still open and discards its text. Without storing, EndRename cannot refuse.
    EndRename(false);
    CPanel::Deactivate(result);
}
