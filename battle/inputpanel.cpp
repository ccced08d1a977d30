// The right-hand column: the four panels' container.
#include "battle/inputpanel.h"

#include "battle/minimap.h"
#include "foundation/graphics/pointer.h"
#include "platform/winmsg.h"
#include "shell/screenfactory.h"

// Closes the pointer's selection frame when the mouse moves over the column, leaves drawing and
// routing to the toolkit, and registers the makers of the column and the minimap.
CInputPanel::CInputPanel(LONG id, const RECT& rect) : CPanel(id, rect) {}

void CInputPanel::Draw() {
    CVisualObject::Draw();
}

LRESULT CInputPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The battle view gives no map order on a release without an active frame.
    if (message == WM_MOUSEMOVE && MousePointer.IsFrameActive())
        MousePointer.EndFrame();
    return CVisualObject::HandleMessage(message, wParam, lParam);
}

void InstallRightColumn(CScreenFactory& factory) {
    factory.rightColumn = [](LONG id, const RECT& rect) -> CPanel* {
        return new CInputPanel(id, rect);
    };
    factory.miniMap = [](LONG id, const RECT& rect) -> CPanel* { return new CMiniMap(id, rect); };
}
