// The numbered messages of the interface toolkit: the frame messages the game loop sends the
// root control, the endings of panels and dialogs, and the notifications controls give their
// parent (by calling its HandleMessage with the control's id in wParam).
#pragma once

#include "platform/wintypes.h"

// Frame messages, each sent to the root control with wParam 0 and lParam 0. A control that
// acts on one and wants its siblings to see it too returns 0.
inline constexpr UINT WM_CLIENTFRAME = 1025; // after every client frame
inline constexpr UINT WM_DRAWFRAME = 1026;   // draw
inline constexpr UINT WM_IDLEPASS = 1122;    // at the end of every idle pass

// Endings of a panel or dialog: the panel keeps the one that ended it as its result.
inline constexpr UINT CMD_OK = 1093;
inline constexpr UINT CMD_CANCEL = 1094;
inline constexpr UINT CMD_THIRD = 1095;
// Posted to the main window by a panel that has ended; wParam is the panel.
inline constexpr UINT CMD_DIALOGDONE = 1100;
// The tips panel's close button (its click has a sound of its own).
inline constexpr UINT CMD_CLOSETIPS = 1114;
// Posted by a menu button; wParam is the button's command.
inline constexpr UINT CMD_MENUCHOICE = 1146;

// Notifications to the parent, wParam the sender's id.
inline constexpr UINT TN_LISTDBLCLK = 1092; // a double click on a list; lParam the selection
inline constexpr UINT TN_SCROLLTO = 1128;   // scroll bar: scroll to lParam
inline constexpr UINT TN_LINEUP = 1129;     // scroll bar: one line up
inline constexpr UINT TN_LINEDOWN = 1130;   // scroll bar: one line down
inline constexpr UINT TN_PAGEUP = 1131;     // scroll bar: one page up
inline constexpr UINT TN_PAGEDOWN = 1132;   // scroll bar: one page down
inline constexpr UINT TN_CHANGED = 1133;    // the value changed; lParam the value
inline constexpr UINT TN_LISTBUTTONUP =
    1138;                                  // left button released on a list; lParam the selection
inline constexpr UINT TN_DRAGENDED = 1139; // a slider's drag with the mouse ended

// Posted to the main window by a new slider and handed back down the tree: sliders that
// receive it lay themselves out.
inline constexpr UINT TN_LAYOUT = 1134;
