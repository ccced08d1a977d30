// What the battle client reads of the shell: the main window's client state (its screen flags,
// the game time of the host's ticks, the session mode) and the panels of the battle interface,
// which the view tells what changed by messages. A panel is named by its place, not its class:
// the panels are made by the screen factory, and a panel the factory did not make is simply
// not told.
#pragma once

#include <array>
#include <functional>

#include "platform/wintypes.h"

class CVisualObject;

// Messages between the battle view and its panels.
inline constexpr UINT MsgViewTick = 1025;
inline constexpr UINT MsgViewDraw = 1026;
inline constexpr UINT MsgDayLightChanged = 1028;   // to the minimap
inline constexpr UINT MsgCancelCommand = 1029;     // to the view
inline constexpr UINT MsgSetOrigin = 1030;         // to the view: (x, y)
inline constexpr UINT MsgViewChanged = 1032;       // the origin or what is under the pointer
inline constexpr UINT MsgCommandsAllowed = 1033;   // to the right-hand column: (mask)
inline constexpr UINT MsgNoCommands = 1034;        // to the right-hand column
inline constexpr UINT MsgReleaseButton = 1035;     // to the command panel
inline constexpr UINT MsgCommandButton = 1036;     // to the view: (n)
inline constexpr UINT MsgPressButton = 1037;       // to the command panel: (n)
inline constexpr UINT MsgToggleSidePanel = 1038;   // to the view
inline constexpr UINT MsgToggleBottomBar = 1039;   // to the view
inline constexpr UINT MsgSelectionChanged = 1040;  // to the information panels
// To the shop screen: (list kind, the shop list's items or 0). The shop screen moves out the
// items it keeps; the others are deleted after the call.
inline constexpr UINT MsgItemListArrived = 1043;
inline constexpr UINT MsgResetAmbientSound = 1156; // to the view
// To the amount panel before it is shown: (the backpack cell of the money).
inline constexpr UINT MsgAmountCell = 1159;

// Messages of the host's reactions: game commands posted to the main window, and messages
// passed to the root control or a panel at once.
inline constexpr UINT MsgViewReady = 1027;      // to the right-hand column: (the view)
inline constexpr UINT MsgOpenShop = 1066;       // posted
inline constexpr UINT MsgServerMenu = 1072;     // posted
inline constexpr UINT MsgMissionEvent = 1075;   // posted: (event number; 255 the end)
inline constexpr UINT MsgSchoolPrice = 1087;    // to the root: (price)
inline constexpr UINT MsgCloseBattle = 1094;    // to the root
inline constexpr UINT MsgConnectionLost = 1116; // posted
inline constexpr UINT MsgMissionOver = 1117;    // posted: the host's mission has ended
inline constexpr UINT MsgMissionStarted = 1118; // posted: the host runs a mission
inline constexpr UINT MsgRelayText = 1155;      // to the root: (the text)
inline constexpr UINT MsgChatArrived = 1119;    // to the root
inline constexpr UINT MsgPlayersChanged = 1120; // to the root

// Screen flags as the battle client reads them.
inline constexpr int BattleShown = 0x1;       // the battle is shown and playable
inline constexpr int BattleShopOpen = 0x2;    // the shop screen lies over the battle
inline constexpr int BattleSchoolOpen = 0x20; // the training school is shown

// Ids of the view's panels among its children.
inline constexpr LONG SidePanelId = 2;
inline constexpr LONG BottomBarId = 3;

enum class BattlePanel {
    RightColumn, // the right-hand column (it passes what it gets to its four panels)
    MiniMap,
    CommandPanel,
    InfoWindow,
    StructureInfo,
    SidePanel, // the backpack panel, child 2 of the view while shown
    BottomBar, // the quick-item bar, child 3 of the view while shown
    ShopScreen,
};

// The panel, or null when the main window or the panel is not there.
CVisualObject* FindBattlePanel(BattlePanel panel);
// Calls the panel's message slot at once; 0 when there is no panel.
LRESULT PassToPanel(BattlePanel panel, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Calls the root control's message slot at once; 0 without one.
LRESULT PassToRoot(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// The main window's screen flags; 0 without a main window.
int BattleFlags();
// The game time in host ticks, from the host's tick messages; 0 without a main window.
int GameTime();

// Set while the whole map is revealed (the host's reveal notice): the periodic fog renewal
// stops.
extern int RevealMap;

// What the battle client asks of the campaign and the hero files. Until the campaign and the
// front end install their answers, monsters keep their prototype's values (difficulty 2), no
// kill is counted, hire prices are 0, the inn's scaled words are 0 and no hero file is written.
struct CClientCampaign {
    // 0, 1 or 2.
    std::function<int()> difficulty;
    std::function<void()> countKill;
    // The value that sets hire prices.
    std::function<int()> currentValue;
    // Writes the hero file from the host's hero data.
    std::function<void(const WORD* words, int count)> writeHeroFile;
    // The 15 scaled words that the inn's hire sends.
    std::function<std::array<WORD, 15>()> scaledTable;

    int Difficulty() const { return difficulty ? difficulty() : 2; }
    int CurrentValue() const { return currentValue ? currentValue() : 0; }
    std::array<WORD, 15> ScaledTable() const {
        return scaledTable ? scaledTable() : std::array<WORD, 15>{};
    }
};
CClientCampaign& ClientCampaign();
