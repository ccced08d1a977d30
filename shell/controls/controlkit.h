// What the controls do alike: telling the parent of a change, choosing an id that no sibling has
// for a control a list adds beside itself, and drawing over the parent's background.
#pragma once

#include "foundation/graphics/display.h"
#include "shell/visualobject.h"

// Calls the parent's HandleMessage with the control's id in wParam; nothing without a parent.
inline LRESULT NotifyParent(CVisualObject* control, UINT message, LPARAM lParam) {
    CVisualObject* parent = control->Parent();
    return parent ? parent->HandleMessage(message, static_cast<WPARAM>(control->Id()), lParam) : 0;
}

// The first id from `from` up that no child of parent has.
inline LONG FreeChildId(const CVisualObject* parent, LONG from) {
    LONG id = from;
    while (parent->FindChild(id))
        ++id;
    return id;
}

// A control's drawing, for the scope of the object: the back buffer locked and the parent's
// background drawn under the control's screen rectangle, grown by `shadow` to the right and the
// bottom. A control without a parent draws nothing (the object tests false).
class CControlDrawing {
public:
    explicit CControlDrawing(const CVisualObject* control, LONG shadow = 0)
        : m_parent(control->Parent()), m_screen(control->ScreenRect()) {
        if (!m_parent)
            return;
        LockBackBuffer();
        m_parent->DrawBackground(
            CRect(m_screen.left, m_screen.top, m_screen.right + shadow, m_screen.bottom + shadow));
    }
    ~CControlDrawing() {
        if (m_parent)
            UnlockBackBuffer();
    }
    CControlDrawing(const CControlDrawing&) = delete;
    CControlDrawing& operator=(const CControlDrawing&) = delete;

    explicit operator bool() const { return m_parent != nullptr; }
    CVisualObject* Parent() const { return m_parent; }
    const CRect& Screen() const { return m_screen; }

private:
    CVisualObject* m_parent;
    CRect m_screen;
};
