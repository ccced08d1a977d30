// The game's only window: a borderless window of the chosen screen size whose procedure turns
// the platform's window messages into the toolkit's. Keys and mouse messages go to the root
// control, special keys become game commands, the game commands are handled here and every
// other message is offered to the root control first. It owns the root control, every screen,
// panel and dialog, the battle view and the music player, and holds the interface's state
// (ScreenFlags) and the variables the user settings fill.
//
// The window is a message window of the platform queue: its procedure can also be called
// directly (WindowProc), and nothing here needs a display, so it is built headless in tests.
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/graphics/display.h"
#include "net/lldriver.h"
#include "net/netreport.h"
#include "platform/msgqueue.h"
#include "shell/screenfactory.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/ticktimer.h"

class CBattleViewBase;
class CConsoleWindow;
class CLlDriver;
class CGameCursor;
class CMusicPlayer;
class CPanel;
class CVisualObject;
class CWorldHost;

// ScreenFlags bits: set by the operation that shows a screen, cleared when it closes.
inline constexpr int ScreenBattle = 0x1;
inline constexpr int ScreenShop = 0x2;
inline constexpr int ScreenInn = 0x4;
inline constexpr int ScreenModal = 0x8;
inline constexpr int ScreenGlobalMap = 0x10;
inline constexpr int ScreenSchool = 0x20;
inline constexpr int ScreenCredits = 0x40;
inline constexpr int ScreenMainMenu = 0x80;
inline constexpr int ScreenLogo = 0x100;
inline constexpr int ScreenHeroCreate = 0x200;
inline constexpr int ScreenHeroList = 0x400;
inline constexpr int ScreenHeroSelect = 0x800;
inline constexpr int ScreenFameHall = 0x1000;
inline constexpr int ScreenMovie = 0x2000;
inline constexpr int ScreenDocuments = 0x4000;
inline constexpr int ScreenNotice = 0x8000;

// Ids of the objects the main window creates.
inline constexpr LONG RightColumnId = 4;
inline constexpr LONG ConsoleWindowId = 1200;
inline constexpr LONG AmountDialogId = 1000000000;
// Sent to the quick-item bar once it is built.
inline constexpr UINT MessageQuickBarInit = 1041;
// Sent to the right column (and the minimap) when what they show may have changed.
inline constexpr UINT MessagePanelsRefresh = 1032;
// Sent to the right column with the battle view when the view's map is (again) in place.
inline constexpr UINT MessageViewReady = 1027;

// The save and load dialogs' slot: a description and a file name.
struct CSaveSlot {
    static constexpr size_t DescriptionLength = 255;
    static constexpr size_t FileNameLength = 15;
    std::string description;
    std::string fileName;
    void Clear() { *this = CSaveSlot(); }
};

// The hero a client joins with: its name and the 8 bytes that identify its character.
struct CJoinHero {
    static constexpr size_t IdentitySize = 8;
    static constexpr size_t MaxNameLength = 31;
    std::string name;
    std::array<BYTE, IdentitySize> identity{};
    // 0x40 a mage (else a fighter), 0x80 female (else male).
    int flags = 0;
};
inline constexpr int HeroFlagMage = 0x40;
inline constexpr int HeroFlagFemale = 0x80;

// One row of the relations dialog: a player's id and name and its three flags (enemy,
// alliance, silence). The list holds it at the player's index.
struct CRelationEntry {
    int playerId = -1;
    std::string name;
    std::array<int, 3> flags{};
};

// The modem dialog's phone book: two texts and the list of numbers (only the list is stored).
struct CPhoneBook {
    std::string text1;
    std::string text2;
    std::vector<std::string> entries;
};

// The join dialog's choice: the sessions of its last search (copies: the transport's list is
// replaced by its next search), the row shown as selected, and the session the player joins with
// the name the player joins under.
struct CSessionChoice {
    std::string playerName;
    int selectedRow = -1;
    std::vector<CSessionRecord> sessions;
    int chosenRow = -1;
    // The session joined, kept apart from the list.
    CSessionRecord chosen{};
    bool hasChosen = false;
    // The session to join, or null when none was chosen.
    const CSessionRecord* Chosen() const { return hasChosen ? &chosen : nullptr; }
    // Takes row n of the sessions as the one joined (none when it is not a row).
    void Choose(int n);
};

class CMainWindow : public CDisplayWindowHooks {
public:
    // Chooses the screen size ("-800", then "-1024", then "-640" on the command line; else
    // "-800" or "-1024" in the resolution setting; else 640 x 480), sets the centred 640 x 480
    // area, creates the window and makes it the main window (MainWindowHandle, the display's
    // window hooks).
    explicit CMainWindow(std::string commandLine = std::string(),
                         std::string resolutionSetting = std::string());
    ~CMainWindow() override;
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Null once destroyed.
    HWND Window() const { return m_window; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of a message: nothing is left to do.
    static LRESULT DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }
    // WM_DESTROY, then the window goes (its waiting messages with it) and the message loop is
    // told to end.
    void DestroyWindow();

    // Screens.
    void SetScreenFactory(CScreenFactory factory) { m_factory = std::move(factory); }
    const CScreenFactory& ScreenFactory() const { return m_factory; }
    void CreateScreens();
    // Frees every screen, panel and dialog once, and the root with whatever it still holds.
    void DeleteScreens();
    // Shows a dialog or panel on top of everything (null shows nothing).
    void ShowDialog(CPanel* dialog);

    // Cursor clip.
    void SaveCursorClip() override;
    void RestoreCursorClip();
    // The battle view, less the bottom panel that is attached.
    void ClipCursorToView();

    // The item dragged with the mouse: its cursor (hot spot 40, 40, a still picture) is
    // owned here; the item and its source are the caller's.
    void BeginDragItem(void* item, void* source, const char* cursorFile, int index);
    void EndDragItem();

    // Clamps the speed to 0..8 and restarts the sub-step counting with its period.
    void SetGameSpeed(int speed);

    // One idle pass of the application: the session's tick routine by mode (or, outside a
    // battle, the host's and the view's messages and a frame), the drivers, the pointer, 1122.
    void IdlePass();
    // How long the application may sleep after an idle pass at now (unless input or a message
    // comes first): until the next world sub-step falls due, 0 while frames are captured (a
    // sub-step every pass), and at most kIdleWaitMax, so that the pointer, the music, the
    // network and the screens' frames and timers still get a pass that often. A network
    // client's battle waits at most kClientWaitMax: the host's ticks arrive on the network's
    // threads, which don't wake the loop. The main menu outside a session, and the screens
    // outside a battle whose clocks ask for their passes (a single player's too) after a pass
    // in which nothing came, wait RestWait. The credits (outside a battle) wait at most
    // kCreditsWaitMax, their step, after a pass that saw something.
    DWORD IdleWait(ULONGLONG now) const;
    // The wait of a screen at rest: until the pointer (a repeat, the cursor's next frame, a
    // tooltip) or the music has something to do or a pass asked for (WantPassBy) falls due, at
    // most kMenuWaitMax.
    DWORD RestWait(DWORD now) const;
    static constexpr DWORD kIdleWaitMax = 30;
    static constexpr DWORD kClientWaitMax = 4;
    // One more than the rest clock's period (RestTickPeriod): under a still pointer a screen's
    // step on the clock's next tick comes at the end of the longest wait, not a pass after it.
    static constexpr DWORD kMenuWaitMax = 101;
    static constexpr DWORD kCreditsWaitMax = 23;
    // The tick routines of the idle loop, by session mode.
    void FixedRateTick();
    void CaptureTick();
    void ServerTick();
    void ClientTick();
    // Scrolls the battle view when the pointer rests on a screen edge; true when it did.
    bool EdgeScroll();
    // The graphics and sound set-up of start-up (also commands 1077 and 1080).
    void SetUpGraphicsAndSound();

    // The world host, made by the installed maker and owned here: Init's result (0 ok, 1
    // another server runs on this machine, 2 the static data did not load, also when no
    // maker is installed); LocalWorldHost follows success.
    int CreateWorldHost(int mode);
    // Deletes the host when there is one, disconnects the transport and stops the sub-step
    // timing; LocalWorldHost stays.
    void DestroyWorldHost();
    // Ends the running game: the host keeps the local player, the view drops its objects,
    // the battle is left.
    void EndSession();
    // Leaves the battle screen state: looping sounds and music stop, the battle's art is freed.
    void LeaveBattle();
    bool BattleActive() const { return (ScreenFlags & ScreenBattle) != 0; }

    // Movies and the modal loop (shell/movieloop.cpp). A movie plays on the screen in a loop of
    // its own: 1 when it ran to its end or could not be opened, 0 when a key, a click or the
    // window's closing (which stays in the queue) ended it.
    int PlayMovie(const char* name);
    // The three logos; stops at the first one interrupted. The last result, 0 without movies.
    int PlayLogoMovies();
    // The parts 01 to 99 of cut-scene n that exist, in order; -1 is the campaign's mission.
    void PlayCutScene(int n);
    // Game command 1078: the final movie, then the window closes.
    void PlayFinalMovie();
    // Shows the dialog and runs the messages until it has closed.
    void RunModal(CPanel* dialog);
    // What takes waiting input into the queue (the window layer's event pump); the local
    // loops call it while they run.
    void SetInputPump(std::function<void()> pump) { m_inputPump = std::move(pump); }
    const std::function<void()>& InputPump() const { return m_inputPump; }
    // How the modal loop sleeps until input or a message comes, or ms pass (the window layer's
    // wait; the message queue's when none is set).
    void SetInputWait(std::function<void(DWORD ms)> wait) { m_inputWait = std::move(wait); }
    void PumpInput();

    // The chat line: attaches the console window to the battle view and activates it.
    void OpenChatLine();
    // The console window's completion (command 1100 with it): detaches it and, when it ended
    // with OK, sends the text typed to the player it names (everybody when none).
    void CloseChatLine();

    // The numbers of the range that the window does not handle itself (the game commands'
    // effects) go to this handler: the one the game installed (AppServices().gameCommands)
    // when the window was made, or this one; unset, they are dropped.
    using GameCommandHandler = std::function<void(UINT command, WPARAM wParam, LPARAM lParam)>;
    void SetGameCommandHandler(GameCommandHandler handler) { m_commands = std::move(handler); }

    // The variables the user settings fill; the battle view's options when it exists.
    CSettingsTargets SettingsTargets();
    int ReadSettings();
    int WriteSettings();

    // What the display, the pointer and the music ask of the window.
    void* Handle() override { return m_window; }
    const char* CommandLine() override { return m_commandLine.c_str(); }
    // Drawing is enabled while the window has the keyboard focus.
    bool IsDrawingEnabled() override { return WindowActive != 0; }
    bool IsMouseButtonHeld() override { return LeftButtonDown != 0; }
    // Another window took the focus (a window never focused, as under a display without a
    // window manager, is not in the background).
    bool IsInBackground() override { return m_inBackground; }
    void PostMessage(UINT message, DWORD wParam, LONG lParam) override;
    bool TooltipTextAt(LONG x, LONG y, std::string* text) override;

    // --- Sessions (shell/session.cpp, shell/sessionstart.cpp)
    // The right column with the minimap, the command panel, the info window and the structure
    // information; the battle view and the column as the root's children; the log cleared;
    // ScreenFlags 1.
    void SetUpBattleLayout();
    // The right column with the info window only, the same two children, the battle flag
    // cleared, and 1027 with the view to the column.
    void ResetBattleLayout();
    // The session starts. Each gives the transport to the driver of its side.
    void StartFromCommandLine();
    // 1 when the save was loaded (and the battle or the town entered), else 0.
    int LoadSinglePlayerGame();
    void ConnectToServer();
    void ConnectFromServerList();
    void JoinFromServerList();
    void StartInternetServer();
    void StartDedicatedServer();
    void StartHostAndPlay();
    // 1 when the battle runs, 0 on failure (JoinError holds the reason of a time-out).
    int StartBattle(int loading);
    // The program's one transport, made on first use; destroyed with the window.
    CLlDriver& Transport();
    // How the session waits run: the wait between two polls of the host, at most ms (the
    // client driver's input wait by default; tests put their clock here).
    void SetPollWait(std::function<void(DWORD ms)> wait) { m_pollWait = std::move(wait); }
    // A message dialog run modally (the platform message box without a maker); its result.
    UINT RunMessageDialog(const RECT& rect, const char* text, int a, int b);

    // --- The client block of the save named by SaveSlot (shell/battlesave.cpp)
    // Single player: the host writes its part beside the file, the block follows, and the
    // whole replaces the file; a network game asks the host to save.
    void SaveBattleState();
    // The save's InBattle (1 when missing or when the save can't be read).
    int IsSavedInBattle();
    // A save made outside a battle: 1 when it was read, else 0 and the player told why.
    int LoadClientState();
    // A battle's save, inside StartBattle: also its panels, missiles and fog.
    int LoadBattleState();

    // --- Game commands and dialog completion (shell/gamecommands.cpp, shell/dialogdone.cpp)
    // Command 1100: the object has closed; what comes next.
    void StepGameState(CVisualObject* object);
    // RelationList from the battle view's player list and its relation words.
    void RebuildPartyList();
    // The relations dialog's flags back into the view's relation words.
    void WriteBackRelations();
    // A dialog this window made and will delete once, when its completion comes.
    void AdoptDialog(CVisualObject* dialog);
    bool OwnsDialog(const CVisualObject* dialog) const { return m_dialogs.count(dialog) != 0; }

    // --- Screens and music (shell/screens.cpp)
    void ShowShop();
    void ShowHeroList();
    void ShowFameHall();
    void ShowDocuments();
    void ShowGlobalMap();
    void ShowMainMenu();
    void ShowInn();
    void ShowSchool();
    void ShowTown();
    void ShowCredits();
    void ShowLogoScreen();
    void ShowHeroCreate();
    void ShowHeroSelect();
    void ShowMessage(const char* text);
    void PlayBattleMusic();
    // Hands the list to the music player and resumes it; with keep, a list whose first name
    // the player already has is not handed over. Nothing without music.
    void PlayMusic(const std::vector<std::string>& playlist, bool keep);
    // The server-list file's three lines into ServerListEntry; false (and the entry left
    // empty) when it can't be read or a line is too long.
    bool ReadServerList(const std::string& fileName);

    // Members the rest of the game reaches through the main window.
    int WindowActive = 0;
    std::unique_ptr<CMusicPlayer> MusicPlayer;
    CVisualObject* RootControl = nullptr;
    CBattleViewBase* BattleView = nullptr;
    CPanel* RightColumn = nullptr;
    CPanel* MiniMap = nullptr;
    CPanel* CommandPanel = nullptr;
    CPanel* InfoWindow = nullptr;
    CPanel* StructureInfo = nullptr;
    CPanel* BackpackPanel = nullptr;
    CPanel* QuickItemBar = nullptr;
    CPanel* ShopScreen = nullptr;
    CPanel* GlobalMapScreen = nullptr;
    CPanel* MainMenuScreen = nullptr;
    CPanel* InnScreen = nullptr;
    CPanel* TownScreen = nullptr;
    CPanel* SchoolScreen = nullptr;
    CPanel* FameHallScreen = nullptr;
    CPanel* AmountDialog = nullptr;
    CPanel* ServerGameDialog = nullptr;
    CPanel* ServerMenuDialog = nullptr;
    CPanel* CreditsScreen = nullptr;
    CPanel* LogoScreen = nullptr;
    CConsoleWindow* ConsoleWindow = nullptr;
    CPanel* LoadGameDialog = nullptr;
    CPanel* SaveGameDialog = nullptr;
    CPanel* RelationsDialog = nullptr;
    CSaveSlot SaveSlot;
    CPanel* JoinGameDialog = nullptr;
    CPanel* ProtocolDialog = nullptr;
    std::string JoinTarget;
    int ProtocolChoice = 0;
    CPanel* HeroCreateScreen = nullptr;
    CPanel* HeroListScreen = nullptr;
    CPanel* HeroSelectScreen = nullptr;
    CPanel* MapSelectDialog = nullptr;
    CPhoneBook PhoneBook;
    CSessionChoice SessionChoice;
    // A "-protocol" switch confirms the protocol and address dialogs once a run: a set-up that
    // fails opens them again for the player.
    bool ProtocolSwitchTaken = false;
    bool AddressSwitchTaken = false;
    CComPortSettings ComPortSettings;
    std::string ServerAddress;
    CPanel* ServerConsolePanel = nullptr;
    CPanel* CutSceneDialog = nullptr;
    // The cut-scene chosen last in the cut-scene list, for the whole run.
    int PlayedCutScene = 0;
    CPanel* DocumentsScreen = nullptr;
    CPanel* NoticeDialog = nullptr;
    // The server-list file named after "-tvsfile" (taken whole, never searched for switches),
    // and its three lines; empty unless started with "-tvsfile".
    std::string ServerListFile;
    std::array<std::string, 3> ServerListEntry;
    int MissionEndShown = 0;
    int MissionLostShown = 0;
    void* DragItem = nullptr;
    void* DragSource = nullptr;
    int DragIndex = -1;
    std::unique_ptr<CGameCursor> DragCursor;
    int ScreenFlags = 0;
    int ServerTime = 0;
    // What the client keeps of the host's messages: the set-up value of its login answer and
    // the first player record's hero flag.
    int InitialValue = 0;
    int HeroFlag = 0;
    // Set while the battle is entered; the host's centring requests wait until it is over.
    int MissionEntry = 0;
    CJoinHero Hero;
    // Sub-step timing: not running until SetGameSpeed.
    CTickTimer Ticks;
    int GameSpeed = 4;
    // The current level, 0 to 2 (1 at start-up): the hero selection screen's choice, which the
    // world host is given plus 1 when a single-player mission starts.
    int Level = 1;
    int CaptureFrames = 0;
    int LastEventNumber = 0;
    std::string MapFileName;
    int LocalWorldHost = 0;
    RECT SavedCursorClip = {0, 0, 0, 0};
    // The chat line is open.
    int ChatLineOpen = 0;
    // When the network client last asked the host for a tick (64-bit milliseconds).
    ULONGLONG LastTickRequestTime = 0;

    // Sessions.
    int LocalGameFlag = 0;
    // Set by the battle client: the host runs a mission (from its start signal, which a client
    // admitted during a mission gets too, to its end signal); the host's first state arrived.
    int ServerInMission = 0;
    int ServerReady = 0;
    // 1 while a battle is entered from a saved game.
    int LoadingBattle = 0;
    std::string BriefingText;
    // The internet server's id ("-serverid", else 28) and its description file.
    int InternetServerId = 28;
    std::string ServerDescriptionFile;
    std::vector<std::unique_ptr<CRelationEntry>> RelationList;

protected:
    std::unique_ptr<CWorldHost> m_worldHost;
    std::unique_ptr<CLlDriver> m_transport;

    // The message map.
    LRESULT OnKeyDown(WPARAM key);
    LRESULT OnSysKeyDown(WPARAM key, LPARAM keyData);
    LRESULT OnKeyUp(WPARAM key);
    LRESULT OnSysKeyUp(WPARAM key);
    LRESULT OnChar(WPARAM character);
    LRESULT OnSetFocus();
    LRESULT OnKillFocus();
    LRESULT OnPaint(LPARAM area);
    LRESULT OnClose();
    LRESULT OnDestroy();
    // Step 8 of the procedure: the message map, else the default handling.
    LRESULT FrameProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The listed game commands.
    void OnGameCommand(UINT command, WPARAM wParam, LPARAM lParam);
    // The commands the shell carries out itself; false for those left to the installed
    // handler (the front end's and the campaign's screens and dialogs).
    bool RunGameCommand(UINT command, WPARAM wParam, LPARAM lParam);
    // The network session is gone: tear it down and reopen the set-up that was used.
    void ConnectionLost();
    // Continue after a mission (1053).
    void AfterMission();

    // Command 1137: a console line for the message log (mode 3); the text is freed.
    void ShowConsoleText(char* text);

private:
    // The transport's host side for host and play and the dedicated server.
    // False when the transport could not start hosting.
    bool StartHostSide(const char* session);
    void HostSideFailed();
    void PollWait(DWORD ms);
    // Passes a key to the root control as a key-down.
    void KeyToRoot(WPARAM key);
    // The whole back buffer black, presented.
    void ClearScreen();
    // The speed keys' notice in the battle view's message log.
    void ShowSpeedNotice();
    bool InBattle() const { return ScreenFlags == ScreenBattle; }
    bool IsFree() const { return ScreenFlags == 0; }
    // Every screen, panel and dialog the window owns besides the root, in the order they are
    // freed; then the members are cleared.
    std::vector<CVisualObject*> OwnedObjects() const;
    void ForgetOwnedObjects();
    // The network's console lines and reports, while the window exists.
    void BindNetworkReports();

    std::string m_commandLine;
    HWND m_window = nullptr;
    CDisplayWindowHooks* m_previousHooks = nullptr;
    NetConsoleHook m_previousConsole;
    NetReportSink m_previousReports;
    CScreenFactory m_factory;
    GameCommandHandler m_commands;
    std::function<void()> m_inputPump;
    std::function<void(DWORD)> m_pollWait;
    std::function<void(DWORD)> m_inputWait;
    std::set<const CVisualObject*> m_dialogs;
    bool m_inBackground = false;
};

// The main window while one exists; null otherwise.
CMainWindow* GetMainWindow();

// The centred 640 x 480 area every full screen is laid out in, set by the main window.
extern LONG CentreLeft;
extern LONG CentreTop;
extern LONG CentreRight;
extern LONG CentreBottom;

// The highest cut-scene reached (at least 2); a user setting.
extern int LastCutScene;
