// The game commands: numbered window messages posted to the main window, which switch screens,
// open dialogs and start and end sessions. The window handles the listed numbers itself; every
// other number of the range is handed down the control tree.
#pragma once

#include "platform/wintypes.h"

inline constexpr UINT CommandFirst = 1046;
inline constexpr UINT CommandLast = 1157;

inline constexpr UINT CommandGameMenu = 1046;
inline constexpr UINT CommandLoadDialog = 1048;
inline constexpr UINT CommandSaveDialog = 1050;
inline constexpr UINT CommandTownMenu = 1055;
inline constexpr UINT CommandMainMenu = 1057;
inline constexpr UINT CommandHelp = 1076;
inline constexpr UINT CommandFinalMovie = 1078;
inline constexpr UINT CommandRelations = 1084;
inline constexpr UINT CommandModalFlag = 1091;
inline constexpr UINT CommandConnectionLost = 1116;
// 1100 is CMD_DIALOGDONE and 1114 CMD_CLOSETIPS (shell/toolkitmsg.h); 1137, the console text,
// is CommandConsoleText (shell/messagelog.h).
inline constexpr UINT CommandClose = 1157;

// The music player's position notice: wParam the track, lParam the seconds played.
inline constexpr UINT MessageMusicPosition = 1126;

// True for the numbers of the range that the main window handles itself.
bool IsListedGameCommand(UINT message);
