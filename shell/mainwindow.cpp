/*
 * Builds the game's window, makes its screens through the installed factory and takes all of it
 * down again. The constructor picks the screen size and hooks the window into the display, music
 * and network code; CreateScreens then lays the panels out from that size, and the destructor
 * undoes the hooks. Screens are held by plain pointers that may be null, so the other methods
 * (dialogs, cursor clip, chat line, settings) test them before use. DeleteScreens is the one place
 * that frees the screens together, because they can be children of one another.
 */
#include "shell/mainwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sfx.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "net/lldriver.h"
#include "net/netreport.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/chatline.h"
#include "shell/gamecommands.h"
#include "shell/messagelog.h"
#include "shell/panel.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"
#include "shell/visualobject.h"
#include "shell/worldhost.h"

// Until a window is made these describe a 640 x 480 screen; the constructor recomputes them for
// the chosen size.
LONG CentreLeft = 0;
LONG CentreTop = 0;
LONG CentreRight = 640;
LONG CentreBottom = 480;
int LastCutScene = 2;

namespace {

// Set by the constructor; the destructor clears it only while it still names the window being
// destroyed.
CMainWindow* g_mainWindow = nullptr;

// Ticks per second of each game speed.
constexpr DWORD kConsoleLineTime = 30000;
constexpr int kShadeLevel = 3;
constexpr LONG kRightColumnWidth = 160;
constexpr LONG kBottomPanelHeight = 90;
constexpr LONG kDragHotSpot = 40;
// A frame time so long that the dragged picture stands still.
constexpr LONG kDragFrameTime = 1000000000;

// A plain substring test: the text counts as found wherever it stands, also inside a longer word.
bool Contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

} // namespace

CMainWindow* GetMainWindow() {
    return g_mainWindow;
}

// The set is built at the first call and kept. The numbers have gaps, so a range test can't
// replace it: 1058 is listed, 1059 is not.
bool IsListedGameCommand(UINT message) {
    static const std::set<UINT> listed = {
        1046, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1061, 1062,
        1063, 1064, 1065, 1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074, 1075, 1076,
        1077, 1078, 1080, 1083, 1084, 1088, 1089, 1090, 1091, 1100, 1105, 1106, 1107, 1108,
        1109, 1111, 1113, 1114, 1115, 1116, 1117, 1123, 1127, 1137, 1150, 1153, 1157};
    return listed.count(message) != 0;
}

// --- Construction

CMainWindow::CMainWindow(std::string commandLine, std::string resolutionSetting)
    : m_commandLine(std::move(commandLine)) {
    // The command line is searched before the setting. Its "-640" branch is empty on purpose: it
    // keeps the default size and stops the setting from being looked at, so "-640" with a setting
    // of "-1024" gives 640 x 480.
    LONG w = 640, h = 480;
    if (Contains(m_commandLine, "-800")) {
        w = 800;
        h = 600;
    } else if (Contains(m_commandLine, "-1024")) {
        w = 1024;
        h = 768;
    } else if (Contains(m_commandLine, "-640")) {
    } else if (Contains(resolutionSetting, "-800")) {
        w = 800;
        h = 600;
    } else if (Contains(resolutionSetting, "-1024")) {
        w = 1024;
        h = 768;
    }
    ScreenWidth = w;
    ScreenHeight = h;
    // The margins are halved on both sides: 1024 x 768 gives left 192, top 144, right 832, bottom
    // 624, which is again 640 x 480.
    CentreLeft = (w - 640) / 2;
    CentreTop = (h - 480) / 2;
    CentreRight = w - CentreLeft;
    CentreBottom = h - CentreTop;

    // The procedure captures this, so the window must not outlive the object; the destructor
    // destroys it before the screens the procedure reaches.
    m_window =
        CreateMessageWindow([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return WindowProc(message, wParam, lParam);
        });
    MainWindowHandle = m_window;
    g_mainWindow = this;
    // The hooks in force before are kept so that the destructor can put them back.
    m_previousHooks = SetDisplayWindowHooks(this);
    // The notice is only posted here; its handling waits until the message is taken from the
    // queue.
    SetMusicNoticeHook([this](int track, DWORD seconds) {
        PostMessage(MessageMusicPosition, static_cast<DWORD>(track), static_cast<LONG>(seconds));
    });
    BindNetworkReports();
    // The game's handler of the commands the window leaves, when the game installed one.
    m_commands = AppServices().gameCommands;
}

// The order matters: the host goes while the window and screens still exist, then the window, so
// that no message reaches freed screens, then the screens and the music. The transport is a member
// that isn't reset here, so it outlives them all.
CMainWindow::~CMainWindow() {
    if (m_worldHost) {
        m_worldHost.reset();
        WorldHost = nullptr;
    }
    // Null when DestroyWindow has already run.
    if (m_window)
        DestroyMessageWindow(m_window);
    DeleteScreens();
    MusicPlayer.reset();
    DragCursor.reset();
    // This hook captured the window, so it is cleared before the object goes.
    SetMusicNoticeHook(nullptr);
    net::SetConsoleHook(std::move(m_previousConsole));
    net::SetReportSink(std::move(m_previousReports));
    SetDisplayWindowHooks(m_previousHooks);
    if (MainWindowHandle == m_window)
        MainWindowHandle = nullptr;
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

// Both earlier handlers are kept for the destructor to restore.
void CMainWindow::BindNetworkReports() {
    // The network's console lines reach the message log through the queue, from any thread.
    m_previousConsole = net::SetConsoleHook([](const std::string& text) { ConsolePost(text); });
    // Its warnings are never shown to the player; they go to the log, one line each.
    m_previousReports = net::SetReportSink([](NetReportKind kind, const std::string& text) {
        if (kind == NetReportKind::error)
            return; // shown in its own message box
        std::string line = "Network: ";
        // A line break inside the text becomes a space and one at its very end stays: "a\nb\n" is
        // written as "Network: a b" and a line break. Text without a final break gets none.
        for (size_t i = 0; i < text.size(); ++i)
            line += text[i] != '\n' ? text[i] : i + 1 < text.size() ? ' ' : '\n';
        std::fputs(line.c_str(), stderr);
    });
}

void CMainWindow::DestroyWindow() {
    if (!m_window)
        return;
    // Called directly, not posted, so that the handler runs while m_window is still valid.
    WindowProc(WM_DESTROY, 0, 0);
    HWND window = m_window;
    // Cleared before the window is destroyed: a nested call then returns at the top, and the
    // destructor doesn't destroy the window a second time.
    m_window = nullptr;
    DestroyMessageWindow(window);
    if (MainWindowHandle == window)
        MainWindowHandle = nullptr;
    PostQuitMessage(0);
}

// The :: is needed because this member hides the platform's function of the same name.
void CMainWindow::PostMessage(UINT message, DWORD wParam, LONG lParam) {
    ::PostMessage(m_window, message, wParam, lParam);
}

// False means only that there is no root control. A point without an object, or an object without
// help, gives true and an empty text; text itself may be null.
bool CMainWindow::TooltipTextAt(LONG x, LONG y, std::string* text) {
    if (!RootControl)
        return false;
    const CVisualObject* object = RootControl->ChildAtPoint(x, y);
    const char* help = object ? object->GetText() : nullptr;
    if (text)
        *text = help ? help : "";
    return true;
}

// --- Screens

void CMainWindow::CreateScreens() {
    // The members are overwritten without being freed, so a second call needs DeleteScreens first.
    const LONG w = ScreenWidth, h = ScreenHeight;
    const CRect centre(CentreLeft, CentreTop, CentreRight, CentreBottom);
    const CScreenFactory& f = m_factory;
    // A maker that isn't installed leaves its member null, which is why users of the panels test
    // them.
    auto make = [](const CScreenFactory::Panel& maker, LONG id, const RECT& rect) -> CPanel* {
        return maker ? maker(id, rect) : nullptr;
    };

    RootControl = new CVisualObject(0, 0, 0, w, h);
    // The view gets what the right column leaves: on an 800 wide screen the view spans 0 to 640
    // and the column 640 to 800.
    BattleView = f.battleView ? f.battleView(CRect(0, 0, w - kRightColumnWidth, h)) : nullptr;
    RightColumn = make(f.rightColumn, RightColumnId, CRect(w - kRightColumnWidth, 0, w, h));
    // The four panels are stacked from the top in a column 160 wide. The last takes what remains
    // below 480: 120 pixels on a 600 high screen, none on a 480 high one.
    MiniMap = make(f.miniMap, 5, CRect(0, 0, 160, 158));
    CommandPanel = make(f.commandPanel, 6, CRect(0, 158, 160, 238));
    InfoWindow = make(f.infoWindow, 7, CRect(0, 238, 160, 480));
    StructureInfo = make(f.structureInfo, 8, CRect(0, 480, 160, h));
    // The backpack and the quick-item bar get the same strip, the lowest 90 pixels of the view:
    // 510 to 600 when its bottom is 600.
    const LONG b = BattleView ? BattleView->Rect().bottom : h;
    const CRect bottomPanel(0, b - kBottomPanelHeight, w - kRightColumnWidth, b);
    BackpackPanel = make(f.backpackPanel, 2, bottomPanel);
    QuickItemBar = make(f.quickItemBar, 3, bottomPanel);
    if (QuickItemBar)
        QuickItemBar->HandleMessage(MessageQuickBarInit, 0, 0);
    // Ids repeat below: the school and the town share 1020, the credits and hero creation 1110,
    // the logo, the hall of fame and the console window 1200. An id alone doesn't tell which
    // object it is; compare the pointers.
    ShopScreen = make(f.shop, 1000, centre);
    GlobalMapScreen = make(f.globalMap, 1050, centre);
    MainMenuScreen = make(f.mainMenu, 1090, centre);
    InnScreen = make(f.inn, 1100, centre);
    SchoolScreen = make(f.school, 1020, centre);
    TownScreen = make(f.town, 1020, centre);
    CreditsScreen = make(f.credits, 1110, centre);
    LogoScreen = make(f.logo, 1200, centre);
    HeroCreateScreen = make(f.heroCreate, 1110, centre);
    HeroListScreen = make(f.heroList, 1120, centre);
    HeroSelectScreen = make(f.heroSelect, 1126, centre);
    FameHallScreen = make(f.fameHall, 1200, centre);
    DocumentsScreen = make(f.documents, 1210, centre);
    ConsoleWindow = new CConsoleWindow(ConsoleWindowId, 0, 0, w - kRightColumnWidth, 30);
    AmountDialog = f.amountDialog ? f.amountDialog(AmountDialogId, 100, h - 200) : nullptr;
}

// Entries may be null. A new owned member belongs both here, to be detached and freed, and in
// ForgetOwnedObjects, so that no pointer to it is left behind.
std::vector<CVisualObject*> CMainWindow::OwnedObjects() const {
    return {
        RightColumn,     InfoWindow,         StructureInfo,    CommandPanel,     MiniMap,
        BattleView,      BackpackPanel,      QuickItemBar,     ShopScreen,       GlobalMapScreen,
        MainMenuScreen,  InnScreen,          HeroCreateScreen, HeroListScreen,   HeroSelectScreen,
        SchoolScreen,    AmountDialog,       TownScreen,       CreditsScreen,    LogoScreen,
        ConsoleWindow,   FameHallScreen,     DocumentsScreen,  ServerGameDialog, ServerMenuDialog,
        LoadGameDialog,  SaveGameDialog,     RelationsDialog,  JoinGameDialog,   ProtocolDialog,
        MapSelectDialog, ServerConsolePanel, CutSceneDialog,   NoticeDialog};
}

// Frees nothing. The chat line counts as closed too, since its console window is gone.
void CMainWindow::ForgetOwnedObjects() {
    RootControl = nullptr;
    BattleView = nullptr;
    RightColumn = MiniMap = CommandPanel = InfoWindow = StructureInfo = nullptr;
    BackpackPanel = QuickItemBar = nullptr;
    ShopScreen = GlobalMapScreen = MainMenuScreen = InnScreen = TownScreen = nullptr;
    SchoolScreen = FameHallScreen = CreditsScreen = LogoScreen = DocumentsScreen = nullptr;
    HeroCreateScreen = HeroListScreen = HeroSelectScreen = nullptr;
    AmountDialog = ServerGameDialog = ServerMenuDialog = nullptr;
    LoadGameDialog = SaveGameDialog = RelationsDialog = nullptr;
    JoinGameDialog = ProtocolDialog = MapSelectDialog = nullptr;
    ServerConsolePanel = CutSceneDialog = NoticeDialog = nullptr;
    ConsoleWindow = nullptr;
    ChatLineOpen = 0;
}

void CMainWindow::DeleteScreens() {
    // Screens share panels (the info window sits in the right column and in several screens)
    // and dialogs may be shown: every owned object leaves every list that holds it first, so
    // that each is freed exactly once, and then the root goes with whatever else it holds.
    std::vector<CVisualObject*> owned = OwnedObjects();
    // An adopted dialog may also be in a member, such as NoticeDialog, and is then listed twice;
    // the set used for freeing below sorts that out.
    for (const CVisualObject* dialog : m_dialogs)
        owned.push_back(const_cast<CVisualObject*>(dialog));
    m_dialogs.clear();
    std::vector<CVisualObject*> holders = owned;
    holders.push_back(RootControl);
    for (CVisualObject* holder : holders) {
        if (!holder)
            continue;
        // Each object is taken from each other holder without asking whether it is a child there,
        // so RemoveChild has to accept an object it doesn't hold.
        for (CVisualObject* object : owned)
            if (object && object != holder)
                holder->RemoveChild(object);
    }
    delete RootControl;
    // Insertion succeeds only the first time a pointer is seen, so an object listed twice is
    // deleted once.
    std::set<CVisualObject*> freed;
    for (CVisualObject* object : owned)
        if (object && freed.insert(object).second)
            delete object;
    ForgetOwnedObjects();
}

// Without a root control the dialog is neither shown nor adopted, and stays the caller's.
void CMainWindow::ShowDialog(CPanel* dialog) {
    if (!dialog || !RootControl)
        return;
    // The dialog is this window's to delete once it has closed; the amount panel stays.
    if (dialog != AmountDialog)
        AdoptDialog(dialog);
    // The bit decides whether a single player's battle pauses: IdlePass tests 0x4008, which
    // includes ScreenModal (0x8) but not ScreenNotice (0x8000), so the world runs on under a
    // notice.
    ScreenFlags |= dialog == NoticeDialog ? ScreenNotice : ScreenModal;
    RootControl->AddChild(dialog);
    dialog->CreateChildren();
    dialog->Activate();
    // The whole screen is darkened and presented first; the dialog is redrawn afterwards and so
    // stands out at full brightness.
    LockBackBuffer();
    ShadeRect(0, 0, ScreenWidth, ScreenHeight, kShadeLevel);
    UnlockBackBuffer();
    PresentScreen();
    dialog->Redraw();
    SelectGameCursor(CursorDefault);
    if (MousePointer.IsTooltipShown()) {
        MousePointer.EraseTooltip();
        RestoreCursorClip();
    }
}

// --- Cursor clip and the dragged item

void CMainWindow::SaveCursorClip() {
    GetClipCursor(&SavedCursorClip);
}

void CMainWindow::RestoreCursorClip() {
    // SavedCursorClip starts empty, so a restore before any save frees the cursor.
    const CRect saved(SavedCursorClip);
    // An empty rectangle is a cursor that was not clipped.
    ClipCursor(saved.IsRectEmpty() ? nullptr : &SavedCursorClip);
}

void CMainWindow::ClipCursorToView() {
    if (!BattleView)
        return;
    // Works on a copy of the view's rectangle, whose bottom is raised to the top of the attached
    // panel. The quick-item bar is tested first and wins if both are shown.
    CRect clip = BattleView->ScreenRect();
    if (BattleView->IsBottomBarShown() && QuickItemBar)
        clip.bottom = QuickItemBar->ScreenRect().top;
    else if (BattleView->IsSidePanelShown() && BackpackPanel)
        clip.bottom = BackpackPanel->ScreenRect().top;
    ClipCursor(&clip);
}

// The item must not be null: EndDragItem takes a null DragItem to mean that nothing is dragged and
// would leave the cursor in place.
void CMainWindow::BeginDragItem(void* item, void* source, const char* cursorFile, int index) {
    DragCursor =
        std::make_unique<CGameCursor>(cursorFile, kDragHotSpot, kDragHotSpot, kDragFrameTime);
    DragItem = item;
    DragSource = source;
    DragIndex = index;
}

void CMainWindow::EndDragItem() {
    if (!DragItem)
        return;
    DragCursor.reset();
    DragItem = nullptr;
    DragSource = nullptr;
    DragIndex = -1;
}

// GameSpeed takes the speed SetSpeed returns, not the one asked for, so an out-of-range request
// isn't stored.
void CMainWindow::SetGameSpeed(int speed) {
    GameSpeed = Ticks.SetSpeed(speed, GetTickCount64());
}

// --- Chat line and console output

void CMainWindow::OpenChatLine() {
    if (!BattleView || !ConsoleWindow)
        return;
    BattleView->FullRedraw = 1;
    // The console window is taken from its old parent before the view gets it, and isn't added
    // again when it is already there, so it stays in one child list.
    if (ConsoleWindow->Parent() != BattleView) {
        if (ConsoleWindow->Parent())
            ConsoleWindow->Parent()->RemoveChild(ConsoleWindow);
        BattleView->AddChild(ConsoleWindow);
    }
    ConsoleWindow->UpdateLayout();
    ConsoleWindow->Activate();
    if (RootControl)
        RootControl->Redraw();
    ChatLineOpen = 1;
}

void CMainWindow::CloseChatLine() {
    if (!ConsoleWindow)
        return;
    // The console window may hang on the root or on the view, so it is removed from both.
    if (RootControl)
        RootControl->RemoveChild(ConsoleWindow);
    if (BattleView) {
        BattleView->FullRedraw = 1;
        BattleView->RemoveChild(ConsoleWindow);
        if (ConsoleWindow->Result() == CMD_OK) {
            // A negative target means no player was named and is sent as 0, everybody.
            const int target = ConsoleWindow->InputLine->UpdateTarget();
            BattleView->SendChat(ConsoleWindow->ChatText().c_str(), target < 0 ? 0 : target);
        }
    }
    if (ScreenFlags == ScreenMainMenu)
        SelectGameCursor(CursorSelect);
    if (RightColumn)
        RightColumn->HandleMessage(MessagePanelsRefresh, 0, 0);
    // The redraw is skipped only when the battle is the sole screen and its view has cleared
    // FullRedraw since it was set above.
    if (RootControl && !(ScreenFlags == ScreenBattle && BattleView && !BattleView->FullRedraw))
        RootControl->Redraw();
}

// Takes ownership of the text, which must come from new[]; it is freed on every path, also when
// nothing is shown.
void CMainWindow::ShowConsoleText(char* text) {
    if (text && SessionMode == SessionDedicatedServer && BattleView) {
        const WORD* ramp = TextRampLightGrey;
        const char* shown = text;
        // A number before a bar picks the colour: "3|hello" shows "hello" in ramp 3. The mask
        // keeps the index within 0 to 15, so 17 gives ramp 1.
        if (const char* bar = std::strchr(text, '|')) {
            ramp = PlayerColourRamps[std::atoi(text) & 15];
            shown = bar + 1;
        }
        BattleView->MessageLog.Add(shown, ramp, kConsoleLineTime);
        // A dedicated server's lobby shows its log as a client's lobby shows the chat.
        if (MapSelectDialog)
            MapSelectDialog->HandleMessage(MessageLogLineAdded, 0, 0);
    }
    delete[] text;
}

// --- Settings

CSettingsTargets CMainWindow::SettingsTargets() {
    CSettingsTargets t;
    // Reading settings fills the variable alone; the sub-step timing follows only when
    // SetGameSpeed is called.
    t.gameSpeed = &GameSpeed;
    // These point into the battle view, so the targets are good only while it exists; ReadSettings
    // and WriteSettings build them afresh at each call.
    if (BattleView) {
        t.formationMode = &BattleView->FormationMode;
        t.wimpyMode = &BattleView->WimpyMode;
        t.showAllHitPoints = &BattleView->ShowAllHitPoints;
        t.showFlyingHP = &BattleView->ShowFlyingHP;
    }
    t.protocolChoice = &ProtocolChoice;
    t.phoneBook = &PhoneBook.entries;
    t.comPortSettings = &ComPortSettings;
    t.serverAddress = &ServerAddress;
    t.lastCutScene = &LastCutScene;
    return t;
}

int CMainWindow::ReadSettings() {
    return ::ReadSettings(SettingsTargets());
}

int CMainWindow::WriteSettings() {
    return ::WriteSettings(SettingsTargets());
}

void CSessionChoice::Choose(int n) {
    chosenRow = n;
    // With three sessions, rows 0 to 2 are valid; 3 or -1 empties the chosen session, though
    // chosenRow still keeps the number given.
    hasChosen = n >= 0 && static_cast<size_t>(n) < sessions.size();
    chosen = hasChosen ? sessions[static_cast<size_t>(n)] : CSessionRecord{};
}
