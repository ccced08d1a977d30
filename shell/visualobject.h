// The base of everything on the screen: a tree of objects that position their children in their
// own coordinates, route window messages down the tree, keep one child with the mouse capture
// and one with the keyboard focus, draw into the back buffer and save and load control values.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Flags.
inline constexpr DWORD VoEnabled = 1;
inline constexpr DWORD VoFocusable = 2;
inline constexpr DWORD VoFocus = 4;
inline constexpr DWORD VoCapture = 8;
inline constexpr DWORD VoHidden = 32;

// The hold-repeat message of the mouse pointer.
inline constexpr UINT WM_MOUSEREPEAT = 1024;

class CVisualObject;
using CVisualObjectList = std::vector<CVisualObject*>;

class CVisualObject {
public:
    CVisualObject();
    CVisualObject(LONG id, const RECT& rect, const char* text = nullptr);
    CVisualObject(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                  const char* text = nullptr);
    // Deletes the children, first to last.
    virtual ~CVisualObject();
    CVisualObject(const CVisualObject&) = delete;
    CVisualObject& operator=(const CVisualObject&) = delete;

    // Help text shown as the pointer's tooltip; null while hidden.
    virtual const char* GetText() const;
    virtual void SetText(const char* text);
    virtual CVisualObject* SetFlags(DWORD bits, BOOL on);
    virtual DWORD TestFlags(DWORD bits) const { return m_flags & bits; }
    virtual void SetCapture(BOOL on);
    virtual void SetFocus(BOOL on);
    // Own content first, then the children that are not hidden, in list order.
    virtual void Draw();
    // The children that are not hidden and whose rectangles meet the clipping rectangle (a
    // screen's step drawing a small place; all of them in a whole draw), in list order.
    void DrawChildrenInClip() const;
    // Redraws this object's own background under a screen rectangle; nothing in the base.
    virtual void DrawBackground(const RECT& screenRect);
    // Draws into the back buffer and presents the object's screen rectangle.
    virtual void Redraw();
    virtual void PresentRect();
    // State protocol: the base is a composite of its children's states.
    virtual void SaveState(BYTE* slot);
    virtual UINT StateSize();
    virtual void LoadState(const BYTE* slot);
    // Routes a message down the tree; non-zero when handled.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMouseMove(WPARAM, LONG, LONG) { return 0; }
    virtual LRESULT OnMouseRepeat(WPARAM, LONG, LONG) { return 0; }
    virtual LRESULT OnLButtonDown(WPARAM, LONG, LONG) { return 0; }
    virtual LRESULT OnLButtonUp(WPARAM, LONG, LONG) { return 0; }
    virtual LRESULT OnLButtonDblClk(WPARAM, LONG, LONG) { return 0; }
    virtual LRESULT OnRButtonDown(WPARAM, LONG, LONG) { return 0; }
    virtual LRESULT OnRButtonUp(WPARAM, LONG, LONG) { return 0; }
    virtual LRESULT OnRButtonDblClk(WPARAM, LONG, LONG) { return 0; }
    virtual LRESULT OnKeyDown(WPARAM) { return 0; }
    virtual LRESULT OnKeyUp(WPARAM) { return 0; }
    virtual LRESULT OnChar(WPARAM) { return 0; }
    // A label linked to a control hears of the control's focus here (its highlight).
    virtual void OnLinkedFocus(BOOL) {}

    // Geometry.
    void SetRect(const RECT& rect) { m_rect = rect; }
    void SetRect(LONG left, LONG top, LONG right, LONG bottom) {
        m_rect = CRect(left, top, right, bottom);
    }
    const CRect& Rect() const { return m_rect; }
    CPoint ToScreen(POINT point) const;
    CRect ToScreen(const RECT& rect) const;
    CPoint FromScreen(POINT point) const;
    CRect FromScreen(const RECT& rect) const;
    CRect ScreenRect() const { return ToScreen(m_rect); }
    CVisualObject* ChildAtPoint(LONG x, LONG y);

    // Children.
    int AddChild(CVisualObject* child);
    void RemoveChild(CVisualObject* child);
    void RemoveChildById(LONG id);
    void DeleteChild(CVisualObject* child);
    void DeleteChildById(LONG id);
    CVisualObject* FindChild(LONG id) const;
    int NextChildIndex(LONG id) const;
    int PrevChildIndex(LONG id) const;
    void RemoveAllChildren();
    void DeleteAllChildren();
    const CVisualObjectList& Children() const { return m_children; }

    // Focus and keyboard neighbours.
    void SetFocusChild(CVisualObject* child, BOOL redraw);
    void FocusNext(BOOL forward, BOOL redraw);
    CVisualObject* LinkLeft(CVisualObject* other);
    CVisualObject* LinkRight(CVisualObject* other);
    CVisualObject* LinkUp(CVisualObject* other);
    CVisualObject* LinkDown(CVisualObject* other);
    CVisualObject* SetLinkedControl(CVisualObject* label);

    LONG Id() const { return m_id; }
    DWORD Flags() const { return m_flags; }
    CVisualObject* Parent() const { return m_parent; }
    CVisualObject* CaptureChild() const { return m_captureChild; }
    CVisualObject* FocusChild() const { return m_focusChild; }
    CVisualObject* PrevCapture() const { return m_prevCapture; }
    // The control that gets the mouse back when the capture child lets it go.
    void SetPrevCapture(CVisualObject* object) { m_prevCapture = object; }
    CVisualObject* PrevFocus() const { return m_prevFocus; }
    CVisualObject* Up() const { return m_up; }
    CVisualObject* Down() const { return m_down; }
    CVisualObject* Left() const { return m_left; }
    CVisualObject* Right() const { return m_right; }
    CVisualObject* LinkedLabel() const { return m_linkedLabel; }

protected:
    // Forgets the capture child that the last SetCapture of a child replaced.
    void ForgetPrevCapture() { m_prevCapture = nullptr; }

    LONG m_id = -1;
    CRect m_rect;
    DWORD m_flags = VoEnabled;

private:
    // Takes a child out of the list and clears every link that names it.
    bool Detach(CVisualObject* child);

    CVisualObjectList m_children;
    CVisualObject* m_parent = nullptr;
    CVisualObject* m_captureChild = nullptr;
    CVisualObject* m_focusChild = nullptr;
    std::string m_text;
    CVisualObject* m_prevCapture = nullptr;
    CVisualObject* m_prevFocus = nullptr;
    CVisualObject* m_up = nullptr;
    CVisualObject* m_down = nullptr;
    CVisualObject* m_left = nullptr;
    CVisualObject* m_right = nullptr;
    CVisualObject* m_linkedLabel = nullptr;
};
