// Panels and dialogs. A panel is the base of every screen and dialog: a background (a whole
// picture, or a frame tiled from the interface sprites), an active state in which it holds its
// parent's capture and focus, keyboard navigation between its controls (Tab, and the arrow keys
// along the neighbour links), and the OK/cancel protocol: CMD_OK or CMD_CANCEL ends an active
// panel, which keeps it as its result and posts CMD_DIALOGDONE with itself to the main window.
// A dialog is a panel sized to whole frame tiles and centred on the screen; Escape cancels it.
#pragma once

#include "shell/visualobject.h"

class CGameBitmap;

// The pieces of a frame tiled from the frame sprites (InterfaceArt.lm): nine frames from
// firstFrame on (inner, top left, top, top right, left, right, bottom left, bottom, bottom
// right), corners of corner x corner, edge and inner tiles of tileWidth x tileHeight.
struct CFrameTiles {
    LONG firstFrame;
    LONG corner;
    LONG tileWidth;
    LONG tileHeight;
};
// The dialogs' frame.
inline constexpr CFrameTiles DialogFrameTiles{0, 48, 96, 64};

class CPanel : public CVisualObject {
public:
    CPanel();
    // background: drawn whole at the panel's corner (not owned); null for the tiled frame.
    CPanel(LONG id, const RECT& rect, const CGameBitmap* background = nullptr);
    CPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
           const CGameBitmap* background = nullptr);
    // Cleanup, then the children are deleted.
    ~CPanel() override;

    // Builds the panel's controls; nothing in the base.
    virtual void CreateChildren() {}
    // Runs before the children are deleted; nothing in the base. The destructor calls the
    // panel's own; a subclass calls its override from its own destructor.
    virtual void Cleanup() {}
    // Shown and running: takes the parent's capture and focus, and the focus moves to the next
    // enabled focusable control (the first when none has it), without redrawing.
    virtual void Activate();
    // Ends an active panel with the result; nothing when it isn't active.
    virtual void Deactivate(UINT result);

    BOOL IsActive() const { return m_active; }
    UINT Result() const { return m_result; }
    const CGameBitmap* Background() const { return m_background; }
    void SetBackground(const CGameBitmap* background) { m_background = background; }

    // The background under the own rectangle, then the children.
    void Draw() override;
    // Redraws the background inside the screen rectangle (cut to the screen).
    void DrawBackground(const RECT& screenRect) override;
    // CMD_OK and CMD_CANCEL end an active panel; both are taken (1) either way.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(WPARAM key) override;
    // A click that the routing gave to an earlier, overlapped child which ignored it reaches
    // the object drawn on top.
    LRESULT OnLButtonDown(WPARAM wParam, LONG x, LONG y) override;

    // The tiled frame over a screen rectangle whose last 8 columns and rows are the shadow
    // margin, drawn from the frame sprites (InterfaceArt.lm); nothing without them.
    static void DrawTiledFrame(const RECT& screen, const CFrameTiles& tiles = DialogFrameTiles);

private:
    BOOL m_active = FALSE;
    UINT m_result = 0;
    const CGameBitmap* m_background = nullptr;
};

class CDialogBase : public CPanel {
public:
    CDialogBase(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                const CGameBitmap* background = nullptr);
    CDialogBase(LONG id, const RECT& rect, const CGameBitmap* background = nullptr);

    // Trims the size to whole tiles (96 wide, 64 high, plus the corners and the margin) and
    // centres the dialog on the screen.
    void CenterOnScreen();
    // Escape cancels.
    LRESULT OnKeyDown(WPARAM key) override;
};
