/*
 * Pumps the queue one message per pass: Pass removes it, Take dispatches it or, where IsHeld says
 * so, parks it in m_held for the destructor to repost.
 */
#include "shell/nestedwait.h"

#include "platform/winmsg.h"
#include "shell/gamecommands.h"
#include "shell/messagelog.h"

CNestedWait::~CNestedWait() {
    for (const MSG& msg : m_held)
        ::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

bool CNestedWait::IsHeld(const MSG& msg) {
    if (msg.message == WM_CLOSE)
        return true;
    // A console line only shows a text and frees it.
    return msg.message >= CommandFirst && msg.message <= CommandLast &&
           msg.message != CommandConsoleText && IsListedGameCommand(msg.message);
}

bool CNestedWait::Pass() {
    MSG msg;
    // An empty queue doesn't end the wait; only WM_QUIT gives false.
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        return true;
    if (msg.message == WM_QUIT) {
        // PeekMessage has removed the quit, so it is posted again with its exit code for the outer
        // loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    Take(msg);
    return true;
}

void CNestedWait::Take(const MSG& msg) {
    if (IsHeld(msg))
        m_held.push_back(msg);
    else
        DispatchMessage(&msg);
}
