// The hero list screen, the first screen of a network game: the heroes saved in the hero files
// of the server played on, one row each, and a last row that stands for a new hero. The player
// takes one (OK), deletes one (after a yes/no question), renames one in place or chooses the
// new-hero row. The list, the files and the current hero belong to CHeroList; this screen shows
// them and calls its operations. While it is active it borrows the battle interface's
// information window to show the selected hero, as the creation screen does.
//
// Three children: the preview column (0, 0 to 160, 480), the list (160, 0 to 480, 480) and the
// button bar (480, 0 to 640, 238); the name editor is a child of the list only while renaming.
// Laid out on 640 x 480 from the screen's corner. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/sound/sound.h"
#include "shell/panel.h"

class CBattleView;
class CBmp64k;
class CEditField;
class CHeroList;
class CHeroListScreen;
class CInfoWindow;
class CUnit;

// The rows of the hero list with the two arrows that scroll them.
class CHeroListPanel : public CVisualObject {
public:
    // Panel coordinates: the list area, and the arrows.
    static constexpr RECT ListArea = {56, 56, 262, 292};
    static constexpr RECT UpArrow = {120, 0, 200, 60};
    static constexpr RECT DownArrow = {120, 392, 200, 444};

    CHeroListPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom, CHeroListScreen* screen);
    ~CHeroListPanel() override;

    void LoadPictures();
    void FreePictures();
    // First visible row 0, the first row selected, none under the pointer.
    void Reset();

    // Rows, the new-hero row included.
    int Count() const;
    // Rows that fit the list area (at least 1).
    int VisibleRows() const;
    LONG RowHeight() const;
    // The visible row whose band holds the screen point, else -1.
    int RowAt(LONG x, LONG y) const;
    // The band of a row in screen coordinates (from the row's top to its bottom).
    CRect RowRect(int row) const;
    // Reads the row's hero (the new-hero row hides the display unit) and selects it.
    void SelectRow(int row);
    void Previous();
    void Next();

    int FirstVisible() const { return m_first; }
    int Selected() const { return m_selected; }
    int Pointed() const { return m_pointed; }
    // 0 none, 1 the lit arrow, 2 the lit arrow held.
    int UpLook() const { return m_upLook; }
    int DownLook() const { return m_downLook; }

    void Draw() override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;

private:
    CPoint ToPanel(LONG x, LONG y) const;
    void UpdateArrows(LONG x, LONG y, bool held);

    CHeroListScreen* m_screen;
    int m_first = 0;
    int m_selected = 0;
    int m_pointed = -1;
    int m_upLook = 0;
    int m_downLook = 0;
    std::unique_ptr<CBmp64k> m_background;
    std::array<std::unique_ptr<CBmp64k>, 2> m_up;
    std::array<std::unique_ptr<CBmp64k>, 2> m_down;
};

// OK, delete, rename and cancel.
class CHeroListButtonBar : public CVisualObject {
public:
    static constexpr int Buttons = 4;

    CHeroListButtonBar(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                       CHeroListScreen* screen);
    ~CHeroListButtonBar() override;

    void LoadPictures();
    void FreePictures();
    // The button under the screen point, else -1.
    int HitTest(LONG x, LONG y) const;
    // The button's rectangle in screen coordinates.
    CRect ButtonRect(int button) const;
    void ClearHover() { m_pressed = m_hovered = -1; }
    int Pressed() const { return m_pressed; }
    int Hovered() const { return m_hovered; }

    void Draw() override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;

private:
    void UpdateHover(WPARAM flags, LONG x, LONG y);

    CHeroListScreen* m_screen;
    std::array<std::unique_ptr<CBmp64k>, Buttons> m_pressedPictures;
    std::unique_ptr<CBmp64k> m_background;
    int m_pressed = -1;
    int m_hovered = -1;
};

// The selected hero's values on this server and its statistics sheet.
class CHeroPreviewPanel : public CVisualObject {
public:
    CHeroPreviewPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                      CHeroListScreen* screen);
    ~CHeroPreviewPanel() override;

    void LoadPictures();
    void FreePictures();
    // Whether the preview shows the host values (a full hero on a listed row).
    bool ShowsValues() const;

    void Draw() override;
    const char* GetText() const override;

private:
    CHeroListScreen* m_screen;
    std::unique_ptr<CBmp64k> m_top;
    std::unique_ptr<CBmp64k> m_sheet;
    mutable std::string m_tooltip;
};

class CHeroListScreen : public CPanel {
public:
    static constexpr LONG ButtonsId = 1121;
    static constexpr LONG PreviewId = 1122;
    static constexpr LONG ListId = 1123;
    static constexpr LONG EditorId = 1124;
    enum Sound { SoundOk, SoundRename, SoundDelete, SoundCancel, SoundCount };
    // The main text line of the question before a hero is deleted.
    static constexpr int DeleteQuestionLine = 279;

    CHeroListScreen(LONG id, const RECT& rect);
    ~CHeroListScreen() override;

    // The display unit shown (selected) and the view's objects counted again.
    void ShowHero(bool shown);
    // Places the editor over the selected row with the hero's name (not on the new-hero row).
    void StartRename();
    // Takes the editor away; with store, its text becomes the hero's name first. An empty name
    // (or one of blanks only) is refused: the rename goes on and false comes back.
    bool EndRename(bool store);
    // Asks, then deletes the selected hero's file (not on the new-hero row).
    void DeleteSelected();
    void PlaySound(Sound sound);

    bool IsShown() const { return m_shown != 0; }
    bool IsRenaming() const { return m_renaming; }
    CHeroList* List() const { return m_list; }
    CUnit* HeroUnit() const { return m_unit; }
    CHeroListPanel* ListPanel() const { return m_listPanel; }
    CHeroListButtonBar* Buttons() const { return m_buttons; }
    CHeroPreviewPanel* Preview() const { return m_preview; }
    CEditField* Editor() const { return m_editor.get(); }
    CInfoWindow* BorrowedInfoWindow() const { return m_info; }

    void DrawBackground(const RECT&) override {}
    // 1026 redraws; OK and cancel end the screen (not while renaming).
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM, LONG, LONG) override { return 0; }
    LRESULT OnLButtonUp(WPARAM, LONG, LONG) override { return 0; }
    // The keys of the list reach it from here when the focused control leaves them.
    LRESULT OnKeyDown(WPARAM key) override;
    void Activate() override;
    void Deactivate(UINT result) override;

private:
    void ReturnInfoWindow();

    CHeroList* m_list = nullptr;
    CHeroPreviewPanel* m_preview = nullptr;
    CHeroListButtonBar* m_buttons = nullptr;
    CHeroListPanel* m_listPanel = nullptr;
    std::unique_ptr<CEditField> m_editor;
    std::array<std::unique_ptr<CSound>, SoundCount> m_sounds;
    CInfoWindow* m_info = nullptr;
    CBattleView* m_view = nullptr;
    CUnit* m_unit = nullptr;
    bool m_renaming = false;
    int m_shown = 0;
};
