#include "frontend/lentinfo.h"

#include "battle/battleview.h"
#include "battle/infowindow.h"
#include "platform/winmsg.h"
#include "shell/mainwindow.h"

namespace {

constexpr LONG kLayoutWidth = 640;

} // namespace

void LendInfoWindow(CVisualObject& screen, CInfoWindow* info, CBattleView* view) {
    if (!info)
        return;
    if (CVisualObject* parent = info->Parent())
        parent->RemoveChild(info);
    CRect r = info->Rect();
    r.OffsetRect(kLayoutWidth - r.Width(), 0);
    info->SetRect(r);
    screen.AddChild(info);
    // Before the first battle the window stands in no column, and the main window's word of
    // the view did not reach it.
    info->HandleMessage(MessageViewReady, reinterpret_cast<WPARAM>(view), 0);
}

void ReturnInfoWindow(CVisualObject& screen, CInfoWindow*& info) {
    if (!info)
        return;
    screen.RemoveChild(info);
    CRect r = info->Rect();
    r.OffsetRect(-(kLayoutWidth - r.Width()), 0);
    info->SetRect(r);
    if (CMainWindow* window = GetMainWindow(); window && window->RightColumn)
        window->RightColumn->AddChild(info);
    info = nullptr;
}
