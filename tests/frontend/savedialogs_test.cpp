// The load and save dialogs over a folder of saved games (valid ones, damaged ones, names that
// must not take part), their choices, deletions and questions; the game's menus with their
// buttons and hot keys in each session mode; and the pictures of every dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/text/font.h"
#include "frontend/menudialog.h"
#include "frontend/savedgames.h"
#include "frontend/savedialogs.h"
#include "frontend/textdialog.h"
#include "shell/controls/editfield.h"
#include "shell/controls/listbox.h"
#include "shell/textbutton.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/goldenpicture.h"

namespace {

using frontend_test::FrontEndWindow;
using mainwindow_test::FakePanel;

// A saved game's bytes: the magic, the description's offset, whatever lies between, the
// 256 bytes of the description, and a tail.
std::string SaveBytes(const std::string& description, uint32_t offset = 8,
                      const std::string& magic = "Tsg&") {
    std::string bytes = magic;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((offset >> (8 * i)) & 0xFF);
    if (offset > bytes.size() && offset < 4096)
        bytes.resize(offset, '\x7');
    std::string text = description.substr(0, 256);
    text.resize(256, '\0');
    return bytes + text + "[Client]";
}

class SaveDialogs : public FrontEndWindow {
protected:
    // A file of the folder, written `age` seconds before a fixed moment (larger is older).
    void Put(const std::string& name, const std::string& bytes, int age) {
        const std::filesystem::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        std::filesystem::last_write_time(path, kMoment - std::chrono::seconds(age));
    }
    CLoadGameDialog* Load() { return dynamic_cast<CLoadGameDialog*>(window->LoadGameDialog); }
    CSaveGameDialog* Save() { return dynamic_cast<CSaveGameDialog*>(window->SaveGameDialog); }
    // The yes/no box run by a dialog is answered with `answer` (1095 yes, 1096 no); its text
    // is kept.
    void AnswerQuestions(UINT answer) {
        window->SetInputPump([this, answer] {
            auto* box = dynamic_cast<CMessageDialog*>(Top());
            if (!box || !box->IsActive())
                return;
            questions.push_back(box->Text());
            box->HandleMessage(answer, 0, 0);
        });
    }
    // Dispatches the dialogs' own messages (their buttons' commands, the choices of menus, the
    // ends of panels) as the loop would; what they ask of the window (to load, to go back to
    // the menu) is taken out and returned.
    std::vector<UINT> Run() {
        std::vector<UINT> held;
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE)) {
            const UINT m = msg.message;
            if (m == CMD_DIALOGDONE || m == CMD_MENUCHOICE || m == CMD_OK || m == CMD_CANCEL ||
                m == TN_LAYOUT || m == CSavedGamesDialog::CommandChoose ||
                m == CSavedGamesDialog::CommandDelete || m == CSavedGamesDialog::CommandBack)
                DispatchMessage(&msg);
            else
                held.push_back(m);
        }
        return held;
    }
    bool Enabled(CVisualObject* dialog, LONG id) {
        CVisualObject* child = dialog->FindChild(id);
        return child && child->TestFlags(VoEnabled);
    }

    static inline const std::filesystem::file_time_type kMoment =
        std::filesystem::file_time_type::clock::now();
    std::vector<std::string> questions;
};

// The folder's files, and which of them the dialogs list with which description.
struct FolderFile {
    const char* name;
    std::string bytes;
    int age;
    bool listed;
    std::string description;
};

std::vector<FolderFile> MixedFolder() {
    std::string unterminated(256, 'A');
    return {
        {"game0001.sav", SaveBytes("Morning at the ford"), 50, true, "Morning at the ford"},
        {"GAME0002.SAV", SaveBytes("Upper case name"), 40, true, "Upper case name"},
        {"game0003.sav", SaveBytes("Packed", 64), 30, true, "Packed"},
        {"game0004.sav", SaveBytes(std::string("Noon\0junk after the end", 23)), 20, true, "Noon"},
        {"game0005.sav", SaveBytes(unterminated), 10, true, std::string(255, 'A')},
        {"game9999.sav", SaveBytes("Automatic save"), 5, true, "Automatic save"},
        // Damaged: another magic, too short, the offset inside the header, past the end, or
        // leaving less than the description's room.
        {"game0000.sav", SaveBytes("Wrong magic", 8, "Tsg%"), 1, false, ""},
        {"game0006.sav", "Tsg&", 1, false, ""},
        {"game0007.sav", SaveBytes("Head", 4), 1, false, ""},
        {"game0008.sav", SaveBytes("Far", 0xFFFFFFF0u), 1, false, ""},
        {"game0009.sav", SaveBytes("Cut").substr(0, 8 + 200), 1, false, ""},
        // Names that don't take part, however good their bytes.
        {"game12345.sav", SaveBytes("Five digits"), 1, false, ""},
        {"game00a1.sav", SaveBytes("A letter"), 1, false, ""},
        {"game0010.sav.bak", SaveBytes("Backup"), 1, false, ""},
        {"mygame0011.sav", SaveBytes("Prefix"), 1, false, ""},
        {"game0012.txt", SaveBytes("Text"), 1, false, ""},
        {"game.sav", SaveBytes("No number"), 1, false, ""},
    };
}

TEST(SavedGameNames, OnlyGameAndFourDigitsTakePart) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {
        {"game0000.sav", 0},   {"game0042.sav", 42},    {"GAME9999.SAV", 9999},
        {"Game0100.Sav", 100}, {"game12345.sav", -1},   {"game123.sav", -1},
        {"game00a1.sav", -1},  {"game-001.sav", -1},    {"game0001.sav.bak", -1},
        {"xgame0001.sav", -1}, {"game0001.savx", -1},   {"", -1},
        {"game 001.sav", -1},  {"../game0001.sav", -1}, {"game0001/sav", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveFileNumber(c.name), c.number) << c.name;
}

TEST(SavedGameNames, ANewSaveTakesTheFirstFreeNumberButNeverTheAutoSaves) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    std::vector<std::string> full;
    for (int n = 0; n < 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "game%04d.sav", n);
        full.push_back(name);
    }
    std::vector<std::string> allButLast(full.begin(), full.end() - 1);
    const Case cases[] = {
        {{}, "game0000.sav"},
        {{"game0000.sav", "game0001.sav", "game0003.sav"}, "game0002.sav"},
        {{"game0000.sav", "game0001.sav", "game0002.sav", "game0003.sav"}, "game0004.sav"},
        {{"game0005.sav"}, "game0000.sav"},
        {{"game9999.sav", "game0000.sav"}, "game0001.sav"},
        {{"GAME0000.SAV", "game12345.sav", "notes.txt"}, "game0001.sav"},
        {allButLast, "game9998.sav"},
        {full, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewSaveFileName(c.names), c.expected) << c.names.size() << " names";
}

// The load dialog lists every saved game that carries its description, the auto-save among
// them, newest first; the save dialog the same without the auto-save, after its new row, and
// its new name takes no number a file of the folder has (a damaged one's neither).
TEST_F(SaveDialogs, TheListsHoldTheGoodFilesNewestFirst) {
    OpenWindow();
    const std::vector<FolderFile> folder = MixedFolder();
    for (const FolderFile& f : folder)
        Put(f.name, f.bytes, f.age);
    std::filesystem::create_directory(m_dir / "game0013.sav");

    std::vector<std::string> names, rows;
    for (const char* name : {"game9999.sav", "game0005.sav", "game0004.sav", "game0003.sav",
                             "GAME0002.SAV", "game0001.sav"})
        for (const FolderFile& f : folder)
            if (f.name == std::string(name)) {
                names.push_back(f.name);
                rows.push_back(f.description);
            }
    ASSERT_EQ(names.size(), 6u);

    Send(CommandLoadDialog);
    CLoadGameDialog* load = Load();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(Top(), load);
    EXPECT_EQ(load->FileNames(), names);
    EXPECT_EQ(load->List()->Rows(), rows);
    // The selection starts on the first row.
    EXPECT_EQ(load->Selected(), 0);
    EXPECT_EQ(load->List()->GetCurSel(), 0);
    EXPECT_TRUE(Enabled(load, CLoadGameDialog::ChooseId));
    Send(WM_KEYDOWN, VK_ESCAPE);
    Run();
    EXPECT_EQ(window->LoadGameDialog, nullptr);

    Send(CommandSaveDialog);
    CSaveGameDialog* save = Save();
    ASSERT_NE(save, nullptr);
    std::vector<std::string> saveNames(names.begin() + 1, names.end());
    saveNames.insert(saveNames.begin(), "game0010.sav");
    std::vector<std::string> saveRows(rows.begin() + 1, rows.end());
    saveRows.insert(saveRows.begin(), DialogText(28));
    EXPECT_EQ(save->FileNames(), saveNames);
    EXPECT_EQ(save->List()->Rows(), saveRows);
    EXPECT_EQ(save->Selected(), 0);
    EXPECT_EQ(save->Edit()->Contents(), "");
    EXPECT_FALSE(Enabled(save, CSaveGameDialog::ChooseId));
    Send(WM_KEYDOWN, VK_ESCAPE);
    Run();
}

// A description of every byte value, escapes of the font's among them, is listed as it stands
// and drawn with the game's fonts in both dialogs.
TEST_F(SaveDialogs, AnyBytesOfADescriptionAreDrawn) {
    OpenWindow();
    Font1 = Font2 = nullptr;
    LoadFonts();
    LoadInterfaceArt();
    std::string every;
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    Put("game0000.sav", SaveBytes(every), 20);
    Put("game0001.sav", SaveBytes(std::string(255, '~')), 10);
    for (const UINT command : {CommandLoadDialog, CommandSaveDialog}) {
        Send(command);
        auto* dialog = dynamic_cast<CSavedGamesDialog*>(Top());
        ASSERT_NE(dialog, nullptr);
        const std::vector<std::string>& rows = dialog->List()->Rows();
        EXPECT_NE(std::find(rows.begin(), rows.end(), every), rows.end());
        // Each row selected is drawn again.
        for (size_t i = 0; i < rows.size(); ++i) {
            dialog->List()->Select(static_cast<LONG>(i));
            dialog->Redraw();
        }
        Send(WM_KEYDOWN, VK_ESCAPE);
        Run();
    }
    FreeInterfaceArt();
    FreeFonts();
    Font1 = Font2 = font.get();
}

// An empty folder: nothing to load (Load and Delete off), and the new save is game0000.sav.
TEST_F(SaveDialogs, AnEmptyFolder) {
    OpenWindow();
    Send(CommandLoadDialog);
    ASSERT_NE(Load(), nullptr);
    EXPECT_TRUE(Load()->FileNames().empty());
    EXPECT_EQ(Load()->Selected(), -1);
    EXPECT_FALSE(Enabled(Load(), CLoadGameDialog::ChooseId));
    EXPECT_FALSE(Enabled(Load(), CLoadGameDialog::DeleteId));
    // Load chosen anyway (a double click on nothing) cancels.
    Send(CSavedGamesDialog::CommandChoose);
    EXPECT_EQ(Load()->Result(), CMD_CANCEL);
    EXPECT_EQ(Run(), std::vector<UINT>{CommandMainMenu});

    Send(CommandSaveDialog);
    ASSERT_NE(Save(), nullptr);
    EXPECT_EQ(Save()->FileNames(), std::vector<std::string>{"game0000.sav"});
}

// Enter loads the first row as it comes; a double click loads the row clicked. The slot gets
// the row's description and file, and the window is asked to load it.
TEST_F(SaveDialogs, LoadTakesTheSelectedRow) {
    OpenWindow();
    Put("game0000.sav", SaveBytes("Old"), 20);
    Put("game0001.sav", SaveBytes("New"), 10);
    Send(CommandLoadDialog);
    Send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(Run(), std::vector<UINT>{CommandLoadGame});
    EXPECT_EQ(window->SaveSlot.description, "New");
    EXPECT_EQ(window->SaveSlot.fileName, "game0001.sav");
    EXPECT_EQ(window->LoadGameDialog, nullptr);

    Send(CommandLoadDialog);
    ASSERT_NE(Load(), nullptr);
    EXPECT_TRUE(window->SaveSlot.fileName.empty()) << "the slot is cleared for each dialog";
    Send(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(Load()->Selected(), 1);
    Load()->HandleMessage(TN_LISTDBLCLK, CSavedGamesDialog::ListId, 1);
    EXPECT_EQ(Load()->Result(), CMD_OK);
    EXPECT_EQ(window->SaveSlot.fileName, "game0000.sav");
    EXPECT_EQ(window->SaveSlot.description, "Old");
}

// Delete asks first; no keeps the game, yes removes its file and row; the last one gone turns
// Load and Delete off.
TEST_F(SaveDialogs, DeleteAsksAndRemovesTheFileAndTheRow) {
    OpenWindow();
    Put("game0000.sav", SaveBytes("Old"), 20);
    Put("game0001.sav", SaveBytes("New"), 10);
    Send(CommandLoadDialog);
    CLoadGameDialog* load = Load();
    ASSERT_NE(load, nullptr);

    AnswerQuestions(1096);
    Send(CSavedGamesDialog::CommandDelete);
    EXPECT_EQ(questions,
              std::vector<std::string>{std::string(PatchTextLine(50)) + "New" + PatchTextLine(51)});
    EXPECT_TRUE(std::filesystem::exists(m_dir / "game0001.sav"));
    EXPECT_EQ(load->FileNames().size(), 2u);
    Run();
    EXPECT_EQ(Top(), load);

    AnswerQuestions(CMD_THIRD);
    Send(CSavedGamesDialog::CommandDelete);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "game0001.sav"));
    EXPECT_EQ(load->FileNames(), std::vector<std::string>{"game0000.sav"});
    EXPECT_EQ(load->Selected(), 0);
    EXPECT_TRUE(Enabled(load, CLoadGameDialog::ChooseId));
    Send(CSavedGamesDialog::CommandDelete);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "game0000.sav"));
    EXPECT_TRUE(load->FileNames().empty());
    EXPECT_FALSE(Enabled(load, CLoadGameDialog::ChooseId));
    EXPECT_FALSE(Enabled(load, CLoadGameDialog::DeleteId));
    EXPECT_TRUE(load->IsActive());

    // In the save dialog the new row can't be deleted.
    Send(WM_KEYDOWN, VK_ESCAPE);
    Run();
    Put("game0004.sav", SaveBytes("Kept"), 10);
    Send(CommandSaveDialog);
    questions.clear();
    Send(CSavedGamesDialog::CommandDelete);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(std::filesystem::exists(m_dir / "game0004.sav"));
}

// The save dialog: a typed description saves under the new name; a row chosen fills the field
// (row 0 empties it and turns Save off); a description another game has asks before that game
// is replaced, and no leaves the dialog open.
TEST_F(SaveDialogs, SaveChoosesANewNameOrAsksBeforeReplacing) {
    OpenWindow();
    Put("game0000.sav", SaveBytes("At the ford"), 20);
    Put("game0002.sav", SaveBytes("By the pond"), 10);
    Put(AutoSaveName, SaveBytes("Automatic save"), 5);

    Send(CommandSaveDialog);
    CSaveGameDialog* save = Save();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->FileNames()[0], "game0001.sav");
    for (const char c : std::string("Evening"))
        Send(WM_CHAR, static_cast<WPARAM>(c));
    EXPECT_EQ(save->Edit()->Contents(), "Evening");
    EXPECT_TRUE(Enabled(save, CSaveGameDialog::ChooseId));
    Send(WM_KEYDOWN, VK_RETURN);
    Run();
    EXPECT_EQ(window->SaveGameDialog, nullptr);
    EXPECT_EQ(window->SaveSlot.fileName, "game0001.sav");
    EXPECT_EQ(window->SaveSlot.description, "Evening");

    // A row chosen, then row 0 again.
    Send(CommandSaveDialog);
    save = Save();
    ASSERT_NE(save, nullptr);
    save->List()->Select(2);
    EXPECT_EQ(save->Edit()->Contents(), "At the ford");
    EXPECT_TRUE(Enabled(save, CSaveGameDialog::ChooseId));
    save->List()->Select(0);
    EXPECT_EQ(save->Edit()->Contents(), "");
    EXPECT_FALSE(Enabled(save, CSaveGameDialog::ChooseId));
    Send(CSavedGamesDialog::CommandChoose);
    EXPECT_TRUE(save->IsActive()) << "Save is off while the description is empty";

    // Row 0 with another game's description: the question, and no changes nothing.
    save->Edit()->SetContents("By the pond");
    save->HandleMessage(TN_CHANGED, CSavedGamesDialog::EditId, 0);
    AnswerQuestions(1096);
    Send(CSavedGamesDialog::CommandChoose);
    EXPECT_EQ(questions, std::vector<std::string>{std::string(PatchTextLine(49)) + "By the pond" +
                                                  PatchTextLine(51)});
    EXPECT_TRUE(save->IsActive());
    EXPECT_TRUE(window->SaveSlot.fileName.empty());
    // Yes: that game's file is the one saved to.
    AnswerQuestions(CMD_THIRD);
    Send(CSavedGamesDialog::CommandChoose);
    EXPECT_EQ(save->Result(), CMD_OK);
    EXPECT_EQ(window->SaveSlot.fileName, "game0002.sav");
    EXPECT_EQ(window->SaveSlot.description, "By the pond");
}

// On a dedicated server the game menu's save goes to the server's host: the save dialog's
// choice is sent as the host's save request under the new name.
TEST_F(SaveDialogs, AServersSaveIsTheHostsToWrite) {
    OpenWindow();
    SessionMode = SessionDedicatedServer;
    window->ScreenFlags = ScreenBattle;
    Send(CommandGameMenu);
    Send(WM_CHAR, 's');
    ASSERT_EQ(Run(), std::vector<UINT>{CommandSaveDialog});
    Send(CommandSaveDialog);
    ASSERT_NE(Save(), nullptr);
    for (const char c : std::string("Server game"))
        Send(WM_CHAR, static_cast<WPARAM>(c));
    Send(WM_KEYDOWN, VK_RETURN);
    Run();
    EXPECT_EQ(window->SaveGameDialog, nullptr);
    ASSERT_FALSE(view().sent.empty());
    EXPECT_EQ(view().sent.back(), "text7 game0000.sav");
}

// --- The menus

struct MenuButtonRow {
    LONG id;
    int line;
    UINT command;
    bool enabled;
};

std::vector<MenuButtonRow> ButtonsOf(CMenuDialog& menu) {
    std::vector<MenuButtonRow> rows;
    for (CVisualObject* child : menu.Children())
        if (auto* button = dynamic_cast<CMenuButton*>(child))
            rows.push_back(
                {button->Id(), -1, button->Command(), button->TestFlags(VoEnabled) != 0});
    return rows;
}

class Menus : public FrontEndWindow {};

// The game menu's buttons in each session mode: Load only in single player (and off without a
// saved game), Diplomacy in its place otherwise; Save off for a network player; Mission only in
// single player; Sound off without a sound buffer.
TEST_F(Menus, TheGameMenuFollowsTheSessionMode) {
    OpenWindow();
    struct Case {
        int mode;
        bool saves;
        bool sound;
        std::vector<std::pair<LONG, bool>> buttons;
    };
    using G = CGameMenuDialog;
    const Case cases[] = {
        {SessionSinglePlayer,
         true,
         true,
         {{G::SaveId, true},
          {G::LoadId, true},
          {G::OptionsId, true},
          {G::SoundId, true},
          {G::MissionId, true},
          {G::ExitId, true},
          {G::ReturnId, true}}},
        {SessionSinglePlayer,
         false,
         false,
         {{G::SaveId, true},
          {G::LoadId, false},
          {G::OptionsId, true},
          {G::SoundId, false},
          {G::MissionId, true},
          {G::ExitId, true},
          {G::ReturnId, true}}},
        {SessionClient,
         true,
         true,
         {{G::SaveId, false},
          {G::DiplomacyId, true},
          {G::OptionsId, true},
          {G::SoundId, true},
          {G::MissionId, false},
          {G::ExitId, true},
          {G::ReturnId, true}}},
        {SessionHostAndPlay,
         true,
         true,
         {{G::SaveId, false},
          {G::DiplomacyId, true},
          {G::OptionsId, true},
          {G::SoundId, true},
          {G::MissionId, false},
          {G::ExitId, true},
          {G::ReturnId, true}}},
        {SessionDedicatedServer,
         true,
         true,
         {{G::SaveId, true},
          {G::DiplomacyId, true},
          {G::OptionsId, true},
          {G::SoundId, true},
          {G::MissionId, false},
          {G::ExitId, true},
          {G::ReturnId, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        G menu(1, G::WindowRect, G::FirstButton, c.mode, c.saves, c.sound);
        std::vector<std::pair<LONG, bool>> seen;
        LONG top = 40;
        for (const MenuButtonRow& b : ButtonsOf(menu)) {
            seen.push_back({b.id, b.enabled});
            const CRect r = menu.FindChild(b.id)->Rect();
            EXPECT_EQ(r.top, top);
            EXPECT_EQ(r.Height(), CMenuDialog::ButtonHeight);
            EXPECT_EQ(r.left, 40);
            EXPECT_EQ(r.right, menu.Rect().Width() - 48);
            top = r.bottom;
        }
        EXPECT_EQ(seen, c.buttons);
    }
}

// Each menu's hot keys, typed in either case, choose their button: the menu ends and the
// command follows (the return posts nothing); Escape ends it with none; Up from the first
// button goes round to the last.
TEST_F(Menus, HotKeysChooseTheirCommands) {
    struct Case {
        UINT open;
        int flags;
        int mode;
        char key;
        UINT command; // 0: nothing posted
    };
    const Case cases[] = {
        {CommandGameMenu, ScreenBattle, SessionSinglePlayer, 's', CommandSaveDialog},
        {CommandGameMenu, ScreenBattle, SessionSinglePlayer, 'L', CommandLoadDialog},
        {CommandGameMenu, ScreenBattle, SessionSinglePlayer, 'o', 1051},
        {CommandGameMenu, ScreenBattle, SessionSinglePlayer, 'm', 1056},
        {CommandGameMenu, ScreenBattle, SessionSinglePlayer, 'e', 1052},
        {CommandGameMenu, ScreenBattle, SessionSinglePlayer, 'r', 0},
        {CommandGameMenu, ScreenBattle, SessionClient, 'd', CommandRelations},
        {CommandGameMenu, ScreenBattle, SessionClient, 's', 0}, // off: nothing
        {CommandTownMenu, 0, SessionSinglePlayer, 's', CommandSaveDialog},
        {CommandTownMenu, 0, SessionSinglePlayer, 'l', CommandLoadDialog},
        {CommandTownMenu, 0, SessionSinglePlayer, 'n', CommandSession},
        {CommandTownMenu, 0, SessionSinglePlayer, 'E', 1052},
        {CommandTownMenu, 0, SessionSinglePlayer, 'r', 0},
        {1052, ScreenBattle, SessionClient, 'c', CommandAfterMission},
        {1052, ScreenBattle, SessionSinglePlayer, 'v', 0}, // off until the mission is over
        {1052, ScreenBattle, SessionSinglePlayer, 'e', CommandEndGame},
        {1052, ScreenBattle, SessionSinglePlayer, 'w', WM_CLOSE},
        {1052, 0, SessionSinglePlayer, 'e', CommandEndGame},
        {1052, 0, SessionSinglePlayer, 'W', WM_CLOSE},
        {1052, 0, SessionSinglePlayer, 'r', 0},
    };
    WriteSave("game0001.sav");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.open) + " " + c.key + " mode " + std::to_string(c.mode));
        OpenWindow();
        SessionMode = c.mode;
        window->ScreenFlags = c.flags;
        Send(c.open);
        auto* menu = dynamic_cast<CMenuDialog*>(Top());
        ASSERT_NE(menu, nullptr);
        Send(WM_CHAR, static_cast<WPARAM>(c.key));
        // The choice reaches the menu through the window; then the menu's end and its
        // command wait in the queue.
        MSG msg;
        std::vector<UINT> seen;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE)) {
            if (msg.message == CMD_MENUCHOICE || msg.message == TN_LAYOUT)
                DispatchMessage(&msg);
            else if (msg.message != CMD_DIALOGDONE)
                seen.push_back(msg.message);
        }
        EXPECT_EQ(seen, c.command ? std::vector<UINT>{c.command} : std::vector<UINT>{});
        if (c.command) {
            EXPECT_EQ(menu->Result(), CMD_OK);
        } else if (c.key == 'r') {
            EXPECT_EQ(menu->Result(), CMD_CANCEL);
        } else {
            EXPECT_TRUE(menu->IsActive()) << "a disabled button chose";
        }
        CloseWindow();
        SessionMode = SessionSinglePlayer;
    }

    // Escape ends a menu with nothing; Up on the first button goes to the last.
    OpenWindow();
    window->ScreenFlags = ScreenBattle;
    Send(CommandGameMenu);
    auto* menu = dynamic_cast<CMenuDialog*>(Top());
    ASSERT_NE(menu, nullptr);
    menu->SetFocusChild(menu->FindChild(CGameMenuDialog::SaveId), FALSE);
    Send(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(menu->FocusChild(), menu->FindChild(CGameMenuDialog::ReturnId));
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(menu->Result(), CMD_CANCEL);
    Pump();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_TRUE(Posted().empty());
}

// Return in the town's menu ends the menu only: the town under it goes on.
TEST_F(Menus, ReturnInTheTownMenuLeavesTheTownOpen) {
    OpenWindow();
    window->ShowTown();
    auto* town = static_cast<FakePanel*>(window->TownScreen);
    ASSERT_TRUE(town->IsActive());
    ASSERT_EQ(window->ScreenFlags, 0);
    Send(WM_KEYDOWN, VK_ESCAPE);
    Pump();
    auto* menu = dynamic_cast<CTownMenuDialog*>(Top());
    ASSERT_NE(menu, nullptr);
    Send(WM_CHAR, 'r');
    MSG msg;
    while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE)) {
        EXPECT_NE(msg.message, CMD_CANCEL) << "a cancel went out to whatever panel is there";
        DispatchMessage(&msg);
    }
    EXPECT_FALSE(menu == Top());
    EXPECT_TRUE(town->IsActive()) << "the town ended under its menu";
    EXPECT_EQ(town->Parent(), window->RootControl);
    EXPECT_EQ(window->ScreenFlags, 0);
    for (const mainwindow_test::Seen& s : town->seen)
        EXPECT_NE(s.message, CMD_CANCEL);
}

// The exit menu of a network battle has its two notices over the buttons; a single player's
// "leave the battle" waits for the mission's end.
TEST_F(Menus, TheExitMenuOfABattle) {
    OpenWindow();
    window->ScreenFlags = ScreenBattle;
    SessionMode = SessionHostAndPlay;
    Send(1052);
    auto* menu = dynamic_cast<CExitMenuDialog*>(Top());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->FindChild(1097), nullptr);
    EXPECT_EQ(menu->FindChild(1097)->Rect().top, 50);
    EXPECT_EQ(menu->FindChild(CExitMenuDialog::GoOnId)->Rect().top, 114);
    Send(WM_KEYDOWN, VK_ESCAPE);
    Pump();
    SessionMode = SessionSinglePlayer;
    window->MissionEndShown = 1;
    Send(1052);
    menu = dynamic_cast<CExitMenuDialog*>(Top());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->FindChild(1097), nullptr);
    EXPECT_TRUE(menu->FindChild(CExitMenuDialog::GoOnId)->TestFlags(VoEnabled));
    EXPECT_EQ(menu->FindChild(CExitMenuDialog::GoOnId)->Rect().top, 50);
}

// --- Pictures

// Every dialog as the player sees it, in both 16-bit layouts.
TEST_F(SaveDialogs, Pictures) {
    const std::string golden = testing_support::SourceDir() + "/tests/frontend/golden";
    Put("game0000.sav", SaveBytes("At the ford"), 30);
    Put("game0001.sav", SaveBytes("By the pond"), 20);
    Put(AutoSaveName, SaveBytes("Automatic save"), 10);
    struct Shot {
        const char* name;
        UINT command;
        int flags;
    };
    const Shot shots[] = {
        {"loadgame", CommandLoadDialog, 0},
        {"savegame", CommandSaveDialog, 0},
        {"gamemenu", CommandGameMenu, ScreenBattle},
        {"townmenu", CommandTownMenu, 0},
        {"exitmenu", 1052, ScreenBattle},
        {"exitconfirm", 1052, 0},
    };
    for (const bool format555 : {false, true}) {
        OpenWindow("", format555);
        Font1 = Font2 = nullptr;
        LoadFonts();
        LoadInterfaceArt();
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.name);
            window->ScreenFlags = shot.flags;
            Send(shot.command);
            auto* dialog = dynamic_cast<CPanel*>(Top());
            ASSERT_NE(dialog, nullptr);
            const std::string name = std::string(shot.name) + (format555 ? "_555" : "_565");
            EXPECT_TRUE(testing_support::MatchesGolden(golden, name, dialog->ScreenRect()));
            Send(WM_KEYDOWN, VK_ESCAPE);
            Pump();
        }
        FreeInterfaceArt();
        FreeFonts();
        Font1 = Font2 = font.get();
        CloseWindow();
    }
}

} // namespace
