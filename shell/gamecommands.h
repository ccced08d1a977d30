// The game commands: numbered window messages posted to the main window, which switch screens,
// open dialogs and start and end sessions. The window handles the listed numbers itself; every
// other number of the range is handed down the control tree.
#pragma once

#include "platform/wintypes.h"

inline constexpr UINT CommandFirst = 1046;
inline constexpr UINT CommandLast = 1157;

inline constexpr UINT CommandGameMenu = 1046;
inline constexpr UINT CommandLoadDialog = 1048;
inline constexpr UINT CommandLoadGame = 1049;
inline constexpr UINT CommandSaveDialog = 1050;
inline constexpr UINT CommandOptions = 1051;
inline constexpr UINT CommandAfterMission = 1053;
inline constexpr UINT CommandEndGame = 1054;
inline constexpr UINT CommandTownMenu = 1055;
inline constexpr UINT CommandMainMenu = 1057;
inline constexpr UINT CommandSession = 1058;
inline constexpr UINT CommandClientHeroList = 1062;
inline constexpr UINT CommandCredits = 1064;
inline constexpr UINT CommandFameHall = 1065;
inline constexpr UINT CommandTown = 1070;
inline constexpr UINT CommandBattle = 1071;
inline constexpr UINT CommandMissionLost = 1073;
inline constexpr UINT CommandHelp = 1076;
inline constexpr UINT CommandSetUpGraphics = 1077;
inline constexpr UINT CommandFinalMovie = 1078;
inline constexpr UINT CommandRelations = 1084;
inline constexpr UINT CommandInternetServer = 1088;
inline constexpr UINT CommandServerList = 1089;
inline constexpr UINT CommandAutoSave = 1090;
inline constexpr UINT CommandModalFlag = 1091;
inline constexpr UINT CommandNetworkSetUp = 1105;
inline constexpr UINT CommandJoinOrServe = 1106;
inline constexpr UINT CommandAddress = 1107;
inline constexpr UINT CommandSerial = 1108;
inline constexpr UINT CommandModem = 1109;
inline constexpr UINT CommandWaitAndBattle = 1111;
inline constexpr UINT CommandMapSelect = 1113;
inline constexpr UINT CommandTips = 1115;
inline constexpr UINT CommandConnectionLost = 1116;
inline constexpr UINT CommandMissionOver = 1117;
inline constexpr UINT CommandMapBattle = 1127;
inline constexpr UINT CommandHostAndPlay = 1150;
inline constexpr UINT CommandHostAndPlayFromList = 1153;
// 1100 is CMD_DIALOGDONE and 1114 CMD_CLOSETIPS (shell/toolkitmsg.h); 1137, the console text,
// is CommandConsoleText (shell/messagelog.h).
inline constexpr UINT CommandClose = 1157;

// The music player's position notice: wParam the track, lParam the seconds played.
inline constexpr UINT MessageMusicPosition = 1126;

// True for the numbers of the range that the main window handles itself.
bool IsListedGameCommand(UINT message);
