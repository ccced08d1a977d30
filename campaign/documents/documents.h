// The documents screen: the documents the campaign has given the party (letters and notes,
// maps and drawings), one at a time on a sheet of paper, with a left and a right arrow that
// page through a long text and step from document to document, and an OK area that closes it.
// The battle's object information window opens it (1123) when the player uses a document item.
//
// The documents are the campaign's records; their content is loaded when the screen opens (each
// text at its first page) and freed when it closes. A text shows pages of 21 lines. The screen
// loads its own pictures on activation and frees them at its end; a picture that is missing is
// left out (said in the screen log), a document whose file is missing shows a blank sheet.
#pragma once

#include <array>
#include <memory>

#include "shell/panel.h"

class CBmp64k;
class CCampaign;
class CDocumentRecord;
struct CScreenFactory;

class CDocumentsScreen : public CPanel {
public:
    static constexpr LONG EnterButtonId = 4;
    // Where the arrows and OK are, relative to the screen's corner.
    static constexpr RECT LeftRect = {0, 200, 56, 240};
    static constexpr RECT RightRect = {576, 200, 636, 240};
    static constexpr RECT OkRect = {560, 416, 604, 448};
    // The areas the pointer can be over.
    enum Area { None = -1, Left = 1, Right = 2, Ok = 3 };
    // The arrows' and OK's looks: idle, under the pointer, pressed.
    enum Look { Idle, Hover, Pressed };

    CDocumentsScreen(LONG id, const RECT& rect);
    ~CDocumentsScreen() override;

    // The rectangles and the hidden Enter button (command 1093).
    void CreateChildren() override;
    void Activate() override;
    void Deactivate(UINT result) override;

    const char* GetText() const override { return nullptr; }
    // Black, the sheet, the arrows, OK and the current document; only while active.
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    // The per-pass draw message draws the screen when it changed.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;
    // On an arrow: the page or document before or after; on OK: the end.
    LRESULT OnLButtonUp(WPARAM keys, LONG x, LONG y) override;
    // Every key the Enter button does not take is swallowed.
    LRESULT OnKeyDown(WPARAM key) override;

    // The right arrow's step: the next page of the document, else the next document.
    void NextPage();
    // The left arrow's step: the page before, else the document before.
    void PreviousPage();

    int Current() const { return m_current; }
    // The campaign's document shown (null: none).
    const CDocumentRecord* CurrentDocument() const;
    Look LeftLook() const { return m_left; }
    Look RightLook() const { return m_right; }
    Look OkLook() const { return m_ok; }
    bool Loaded() const { return m_sheet != nullptr; }
    // The text's lines one page shows, and the height of a line there: the font's line height,
    // or less so that a whole page fits the document's text rectangle.
    static constexpr int PageLines = 21;
    static LONG PageLineHeight(const RECT& textRect);

private:
    int Count() const;
    // The area under the point (relative to the screen) and the pictures it lights.
    Area TrackPointer(LONG x, LONG y, bool click);
    void UpdateArrows();
    void FreePictures();

    CCampaign* m_campaign = nullptr;
    std::unique_ptr<CBmp64k> m_sheet;
    std::array<std::unique_ptr<CBmp64k>, 3> m_leftPictures;
    std::array<std::unique_ptr<CBmp64k>, 3> m_rightPictures;
    // Idle, pressed (not shown), under the pointer, pressed under the pointer.
    std::array<std::unique_ptr<CBmp64k>, 4> m_okPictures;
    Look m_left = Idle;
    Look m_right = Idle;
    Look m_ok = Idle;
    int m_current = 0;
    bool m_active = false;
    // Something changed since the last draw.
    bool m_dirty = false;
};

// The documents screen's maker.
void InstallDocumentsScreen(CScreenFactory& factory);
