/*
 * Runs a tree in which a parent owns its children and holds the links that name the mouse capture
 * and the keyboard focus among them. Messages enter at HandleMessage, go to the children first and
 * reach the object's own On handlers when the children return 0. SetCapture and SetFocus write the
 * links in the parent, so an object must have been added to one before they can steer messages to
 * it. Rectangles are in the parent's coordinates; ToScreen walks up the tree to place them for
 * drawing and hit tests.
 */
#include "shell/visualobject.h"

#include <algorithm>

#include "foundation/graphics/display.h"
#include "platform/winmsg.h"

namespace {

bool IsMouseMessage(UINT message) {
    return (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) || message == WM_MOUSEREPEAT;
}

bool IsKeyMessage(UINT message) {
    return message >= WM_KEYDOWN && message <= WM_CHAR;
}

} // namespace

CVisualObject::CVisualObject() = default;

CVisualObject::CVisualObject(LONG id, const RECT& rect, const char* text) : m_id(id), m_rect(rect) {
    if (text)
        m_text = text;
}

CVisualObject::CVisualObject(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                             const char* text)
    : CVisualObject(id, CRect(left, top, right, bottom), text) {}

CVisualObject::~CVisualObject() {
    while (!m_children.empty()) {
        CVisualObject* child = m_children.front();
        m_children.erase(m_children.begin());
        // The child is out of the list and has no parent before its destructor runs, so that
        // destructor can't reach back into this half-destroyed object.
        child->m_parent = nullptr;
        delete child;
    }
}

const char* CVisualObject::GetText() const {
    return (m_flags & VoHidden) ? nullptr : m_text.c_str();
}

void CVisualObject::SetText(const char* text) {
    // A std::string can't be assigned a null pointer, so null becomes the empty text.
    m_text = text ? text : "";
}

CVisualObject* CVisualObject::SetFlags(DWORD bits, BOOL on) {
    if (on)
        m_flags |= bits;
    else
        m_flags &= ~bits;
    return this;
}

void CVisualObject::SetCapture(BOOL on) {
    SetFlags(VoCapture, on);
    CVisualObject* p = m_parent;
    if (!p)
        return;
    if (on) {
        // Capturing twice in a row must not record the object as its own predecessor.
        if (p->m_captureChild != this)
            p->m_prevCapture = p->m_captureChild;
        p->m_captureChild = this;
    } else if (p->m_captureChild == this) {
        // Releasing never hands the capture back to the object that releases it.
        p->m_captureChild = p->m_prevCapture != this ? p->m_prevCapture : nullptr;
        // The history is one step deep: after A, B and C capture in turn, C's release gives the
        // mouse to B, and B's release then leaves no capture child.
        p->m_prevCapture = nullptr;
    }
}

void CVisualObject::SetFocus(BOOL on) {
    SetFlags(VoFocus, on);
    CVisualObject* p = m_parent;
    if (!p)
        return;
    if (on) {
        if (p->m_focusChild != this)
            p->m_prevFocus = p->m_focusChild;
        p->m_focusChild = this;
    } else if (p->m_focusChild == this) {
        p->m_focusChild = p->m_prevFocus != this ? p->m_prevFocus : nullptr;
        p->m_prevFocus = nullptr;
    }
    // Reached only by an object with a parent, and after the parent's links have been updated.
    if (m_linkedLabel)
        m_linkedLabel->OnLinkedFocus(on);
}

void CVisualObject::Draw() {
    if (m_flags & VoHidden)
        return;
    for (CVisualObject* child : m_children)
        if (!child->TestFlags(VoHidden))
            child->Draw();
}

void CVisualObject::DrawChildrenInClip() const {
    RECT clip;
    GetClipRect(&clip);
    for (CVisualObject* child : m_children) {
        const RECT r = child->ScreenRect();
        // The comparisons are strict, so a child whose right edge is 100 is skipped when the clip
        // starts at 100.
        if (!child->TestFlags(VoHidden) && r.left < clip.right && clip.left < r.right &&
            r.top < clip.bottom && clip.top < r.bottom)
            child->Draw();
    }
}

void CVisualObject::DrawBackground(const RECT&) {}

void CVisualObject::Redraw() {
    if (m_flags & VoHidden)
        return;
    // The hidden test comes before the lock, so each lock is matched by the unlock below.
    LockBackBuffer();
    Draw();
    UnlockBackBuffer();
    PresentRect();
}

void CVisualObject::PresentRect() {
    const CRect screen = ScreenRect();
    ::PresentRect(&screen);
}

void CVisualObject::SaveState(BYTE* slot) {
    UINT at = 0;
    for (CVisualObject* child : m_children) {
        // States lie end to end without tags: sizes 4, 0 and 8 give offsets 0, 4 and 4. The slot
        // must hold StateSize() bytes, and the children must have the same order and sizes at
        // loading.
        child->SaveState(slot + at);
        at += child->StateSize();
    }
}

UINT CVisualObject::StateSize() {
    UINT size = 0;
    for (CVisualObject* child : m_children)
        size += child->StateSize();
    return size;
}

void CVisualObject::LoadState(const BYTE* slot) {
    UINT at = 0;
    for (CVisualObject* child : m_children) {
        child->LoadState(slot + at);
        // The size is asked after the child has loaded, so loading must not change what StateSize
        // returns.
        at += child->StateSize();
    }
}

LRESULT CVisualObject::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const LONG x = LOWORD(lParam), y = HIWORD(lParam);
    const bool mouse = IsMouseMessage(message);
    LRESULT result = 0;
    auto offer = [&]() -> LRESULT {
        // Later children may be deleted by a handler: walk a copy.
        const CVisualObjectList children = m_children;
        for (CVisualObject* child : children) {
            // The copy may hold a pointer to a deleted child; only its address is compared here,
            // before anything is called through it.
            if (std::find(m_children.begin(), m_children.end(), child) == m_children.end())
                continue;
            if (mouse) {
                // The first child in list order under the point gets the mouse message alone; even
                // when it returns 0, no sibling is asked.
                if (child->ScreenRect().PtInRect(CPoint(x, y)))
                    return child->HandleMessage(message, wParam, lParam);
                continue;
            }
            if (const LRESULT r = child->HandleMessage(message, wParam, lParam))
                return r;
        }
        return 0;
    };

    if (mouse && m_captureChild) {
        // The capture child gets the message wherever the pointer is, and its siblings never see
        // it.
        result = m_captureChild->HandleMessage(message, wParam, lParam);
    } else if (IsKeyMessage(message) && m_focusChild) {
        result = m_focusChild->HandleMessage(message, wParam, lParam);
        // The offer includes the focus child again, so a key handler that returns 0 can run twice
        // for one key.
        if (!result)
            result = offer();
    } else {
        result = offer();
    }
    if (result)
        return result;

    switch (message) {
    case WM_MOUSEMOVE:
        return OnMouseMove(wParam, x, y);
    case WM_MOUSEREPEAT:
        return OnMouseRepeat(wParam, x, y);
    case WM_LBUTTONDOWN:
        return OnLButtonDown(wParam, x, y);
    case WM_LBUTTONUP:
        return OnLButtonUp(wParam, x, y);
    case WM_LBUTTONDBLCLK:
        return OnLButtonDblClk(wParam, x, y);
    case WM_RBUTTONDOWN:
        return OnRButtonDown(wParam, x, y);
    case WM_RBUTTONUP:
        return OnRButtonUp(wParam, x, y);
    case WM_RBUTTONDBLCLK:
        return OnRButtonDblClk(wParam, x, y);
    case WM_KEYDOWN:
        return OnKeyDown(wParam);
    case WM_KEYUP:
        return OnKeyUp(wParam);
    case WM_CHAR:
        return OnChar(wParam);
    default:
        return 0;
    }
}

// --- Geometry

CPoint CVisualObject::ToScreen(POINT point) const {
    // The point is in the parent's coordinates, so the object's own corner is not added. With the
    // parent at (10, 20) in a root at (100, 50), (5, 5) becomes (115, 75).
    CPoint p(point);
    for (const CVisualObject* a = m_parent; a; a = a->m_parent) {
        p.x += a->m_rect.left;
        p.y += a->m_rect.top;
    }
    return p;
}

CRect CVisualObject::ToScreen(const RECT& rect) const {
    const CPoint tl = ToScreen(POINT{rect.left, rect.top});
    const CPoint br = ToScreen(POINT{rect.right, rect.bottom});
    return CRect(tl.x, tl.y, br.x, br.y);
}

CPoint CVisualObject::FromScreen(POINT point) const {
    // The parent's origin on the screen is the whole offset; with (110, 70), the screen point
    // (115, 75) goes back to (5, 5).
    const CPoint origin = ToScreen(POINT{0, 0});
    return CPoint(point.x - origin.x, point.y - origin.y);
}

CRect CVisualObject::FromScreen(const RECT& rect) const {
    const CPoint tl = FromScreen(POINT{rect.left, rect.top});
    const CPoint br = FromScreen(POINT{rect.right, rect.bottom});
    return CRect(tl.x, tl.y, br.x, br.y);
}

CVisualObject* CVisualObject::ChildAtPoint(LONG x, LONG y) {
    // Draw paints later children over earlier ones, so the search runs backwards to meet the
    // topmost first. The object's own rectangle is tested last, so a child reaching outside it is
    // still found.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if (CVisualObject* found = (*it)->ChildAtPoint(x, y))
            return found;
    return ScreenRect().PtInRect(CPoint(x, y)) ? this : nullptr;
}

// --- Children

int CVisualObject::AddChild(CVisualObject* child) {
    // Ownership passes to this object, whose destructor deletes the child. The child must not be
    // in any list yet, or it would be deleted twice.
    m_children.push_back(child);
    child->m_parent = this;
    return static_cast<int>(m_children.size()) - 1;
}

bool CVisualObject::Detach(CVisualObject* child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    child->m_parent = nullptr;
    // HandleMessage calls through these links, so none may go on naming a child that has left.
    for (CVisualObject** link : {&m_captureChild, &m_focusChild, &m_prevCapture, &m_prevFocus})
        if (*link == child)
            *link = nullptr;
    return true;
}

void CVisualObject::RemoveChild(CVisualObject* child) {
    // This must be read before Detach, which clears the focus link.
    const bool wasFocus = child && m_focusChild == child;
    if (!Detach(child))
        return;
    // The focus falls back to the control that had it before.
    if (wasFocus)
        m_focusChild = m_prevFocus;
}

void CVisualObject::RemoveChildById(LONG id) {
    // Unlike RemoveChild, this leaves the focus empty when the focused child goes; in both cases
    // the caller then owns the object.
    if (CVisualObject* child = FindChild(id))
        Detach(child);
}

void CVisualObject::DeleteChild(CVisualObject* child) {
    // An object that is not a child here is left alone, and null is too.
    if (Detach(child))
        delete child;
}

void CVisualObject::DeleteChildById(LONG id) {
    DeleteChild(FindChild(id));
}

CVisualObject* CVisualObject::FindChild(LONG id) const {
    // Only direct children are searched, and the first in list order wins when ids repeat.
    for (CVisualObject* child : m_children)
        if (child->m_id == id)
            return child;
    return nullptr;
}

int CVisualObject::NextChildIndex(LONG id) const {
    const int n = static_cast<int>(m_children.size());
    // Wraps at the end: of three children, the one at index 2 gives 0. An only child gives its own
    // index, and an unknown id gives -1.
    for (int i = 0; i < n; ++i)
        if (m_children[i]->m_id == id)
            return i + 1 < n ? i + 1 : 0;
    return -1;
}

int CVisualObject::PrevChildIndex(LONG id) const {
    const int n = static_cast<int>(m_children.size());
    for (int i = 0; i < n; ++i)
        if (m_children[i]->m_id == id)
            return i > 0 ? i - 1 : n - 1;
    return -1;
}

void CVisualObject::RemoveAllChildren() {
    // Nothing is deleted, so the caller must hold the pointers beforehand or the objects are lost.
    for (CVisualObject* child : m_children)
        child->m_parent = nullptr;
    m_children.clear();
    m_captureChild = m_focusChild = m_prevCapture = m_prevFocus = nullptr;
}

void CVisualObject::DeleteAllChildren() {
    CVisualObjectList children;
    // The list is emptied before any destructor runs, so a change a destructor makes to m_children
    // can't disturb the loop.
    children.swap(m_children);
    m_captureChild = m_focusChild = m_prevCapture = m_prevFocus = nullptr;
    for (CVisualObject* child : children) {
        child->m_parent = nullptr;
        delete child;
    }
}

// --- Focus and neighbours

void CVisualObject::SetFocusChild(CVisualObject* child, BOOL redraw) {
    if (CVisualObject* old = m_focusChild) {
        // Releasing first makes the parent fall back one step. With A before B, moving to C makes
        // A current and then C, so A and not B is remembered as the previous focus. A null child
        // stops at A.
        old->SetFocus(FALSE);
        if (redraw)
            old->Redraw();
    }
    if (child) {
        child->SetFocus(TRUE);
        if (redraw)
            child->Redraw();
    }
}

void CVisualObject::FocusNext(BOOL forward, BOOL redraw) {
    const int n = static_cast<int>(m_children.size());
    if (n == 0)
        return;
    const auto current = std::find(m_children.begin(), m_children.end(), m_focusChild);
    int index, step;
    if (m_focusChild && current != m_children.end()) {
        index = static_cast<int>(current - m_children.begin());
        step = forward ? 1 : -1;
    } else {
        // Without a focus child the search starts at index 0, even when going backwards.
        index = -1;
        step = 1;
    }
    CVisualObject* found = nullptr;
    for (int tries = 0; tries < n; ++tries) {
        // The remainder of a negative number is negative in C++, hence the added n: from 0
        // backwards among 4, -1 becomes 3.
        index = ((index + step) % n + n) % n;
        CVisualObject* child = m_children[index];
        // Both bits are needed. The current child is tried last, so it keeps the focus when no
        // other qualifies.
        if ((child->m_flags & (VoEnabled | VoFocusable)) == (VoEnabled | VoFocusable)) {
            found = child;
            break;
        }
    }
    if (!found)
        return;
    if (CVisualObject* old = m_focusChild) {
        old->SetFocus(FALSE);
        if (redraw)
            old->Redraw();
    }
    found->SetFocus(TRUE);
    if (redraw)
        found->Redraw();
}

CVisualObject* CVisualObject::LinkLeft(CVisualObject* other) {
    // Sets both directions in one call; null clears only this side. Returning this lets calls be
    // chained.
    m_left = other;
    if (other)
        other->m_right = this;
    return this;
}

CVisualObject* CVisualObject::LinkRight(CVisualObject* other) {
    m_right = other;
    if (other)
        other->m_left = this;
    return this;
}

CVisualObject* CVisualObject::LinkUp(CVisualObject* other) {
    m_up = other;
    if (other)
        other->m_down = this;
    return this;
}

CVisualObject* CVisualObject::LinkDown(CVisualObject* other) {
    m_down = other;
    if (other)
        other->m_up = this;
    return this;
}

CVisualObject* CVisualObject::SetLinkedControl(CVisualObject* label) {
    // The label is not owned, and SetFocus calls through this pointer, so it must outlive the link
    // or be replaced by null first.
    m_linkedLabel = label;
    return this;
}
