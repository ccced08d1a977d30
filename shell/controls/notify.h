// What the controls share: telling the parent of a change, and choosing an id that no sibling
// has for a control a list adds beside itself.
#pragma once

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
