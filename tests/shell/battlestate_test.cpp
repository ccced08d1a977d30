// The client block of a saved game: its tree, the fog runs, what the reader refuses, and the
// window's save and load around the host's part.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/registry.h"
#include "platform/diskpath.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "shell/battlestate.h"
#include "shell/settings.h"
#include "shell/worldhost.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/shell/quiethost.h"

using namespace mainwindow_test;

namespace {

// Serves both as the length of the host's part and as the block offset stored in it, so the client
// block starts right where the host's bytes end. The window tests also cut a saved file here to
// compare its front.
constexpr DWORD kHostPart = 24;

// The host's part of a save: its magic, the offset of the client block, and its data.
std::vector<BYTE> HostPart() {
    // Bytes 8 to 23 keep the filler; the first eight are overwritten with the magic and the
    // offset.
    std::vector<BYTE> bytes(kHostPart, 0x5A);
    bytes[0] = 'T', bytes[1] = 's', bytes[2] = 'g', bytes[3] = '&';
    PutLE32(bytes.data() + 4, kHostPart);
    return bytes;
}

// Later tests lean on these values: projectile keys 4 and 8 name the sections Prj4 and Prj8 that
// they overwrite, group 3 has members while group 0 has none, and inBattle must be 1 for
// projectiles and fog to be written.
CBattleState SampleState() {
    CBattleState s;
    s.inBattle = 1;
    s.name = "Aldo";
    s.wimpy = 1, s.showHP = 1, s.flyingHP = 0, s.formation = 2, s.speed = 6, s.showTimeFlow = 0;
    s.viewX = 12, s.viewY = 30;
    s.quickBarOpen = 1, s.pressed = 2, s.shortcuts = {4, -1, 7, 0};
    s.selection = {300, 301};
    s.groups[3] = {300, 302};
    s.backpackOpen = 0;
    s.freeIndex = 9;
    CProjectileState p;
    p.key = 4, p.x = 1000, p.y = 2000, p.z = 40, p.picture = 3, p.dir = 5, p.phase = 1;
    p.lastAction = 2, p.action = -3, p.actionDir = 7, p.actionTarget = 65535;
    p.actionX = 1, p.actionY = 2, p.actionZ = 3, p.actionPhase = 4, p.actionSegments = 5;
    p.actionSpell = 6;
    s.projectiles = {p};
    // The second projectile is a copy of the first with another key and action, so the remaining
    // fields are equal in both.
    p.key = 8, p.action = 127;
    s.projectiles.push_back(p);
    // The runs alternate from the first state: 3 cells with the bit set, 1 clear, 5 set, which is
    // 9 cells.
    s.fogFirstState = FogCellBit;
    s.fogRuns = {3, 1, 5};
    return s;
}

// A save: the host's part, then the client block and "CAMP" for the campaign.
std::vector<BYTE> SaveBytes(const CBattleState& state) {
    // HostPart() already names 24 as the block's offset, which is the file's length before the
    // append.
    CMemFile file(HostPart());
    AppendClientBlock(file, "A fine day", state, [](CFile& f) { f.Write("CAMP", 4); });
    return file.Data();
}

// The callback returns false on a short or altered "CAMP", and this is what gets a save refused
// when it is cut within its last four bytes.
bool Read(const std::vector<BYTE>& bytes, CBattleState* state, std::string* error = nullptr) {
    CMemFile file(bytes);
    return ReadClientBlock(file, *state, error, [](CFile& f) {
        char camp[4] = {};
        return f.Read(camp, 4) == 4 && std::string(camp, 4) == "CAMP";
    });
}

} // namespace

// The keys are spelled out here instead of coming from WriteBattleStateTree(), so a key renamed
// alike in writer and reader fails here although a round trip would still pass.
TEST(BattleState, ASyntheticSaveIsReadBackKeyByKey) {
    // The tree as another writer would make it, by its sections and keys.
    CRegistry tree;
    tree.SetInt("CurrentState", "InBattle", 1);
    // 36 characters, five more than the reader keeps.
    tree.SetString("Character", "Name", "Bertram of the very long name indeed");
    tree.SetInt("GameOptions", "Wimpy", 1);
    tree.SetInt("GameOptions", "ShowHP", 1);
    tree.SetInt("GameOptions", "FlyingHP", 0);
    tree.SetInt("GameOptions", "Formation", 3);
    tree.SetInt("GameOptions", "Speed", 7);
    tree.SetInt("GameOptions", "ShowTimeFlow", 0);
    tree.SetInt("View", "X", 44);
    tree.SetInt("View", "Y", 55);
    // The section names differ from the fields they fill: SpellBook/IsOpen goes to quickBarOpen,
    // Inventory/IsOpen to backpackOpen.
    tree.SetInt("SpellBook", "IsOpen", 1);
    tree.SetInt("SpellBook", "Pressed", 3);
    tree.SetIntArray("SpellBook", "Shortcuts", {9, 8, 7, 6});
    tree.SetIntArray("Objects", "Selection", {1, 65535});
    tree.SetIntArray("Objects", "Group9", {2});
    tree.SetInt("Inventory", "IsOpen", 1);
    tree.SetInt("Projectiles", "FreeIndex", 12);
    // Each number in IDs names a section, here Prj11. That section gets just three keys below and
    // is still accepted, so missing projectile keys are no error.
    tree.SetIntArray("Projectiles", "IDs", {11});
    tree.SetInt("Prj11", "x", 65535);
    tree.SetInt("Prj11", "actiondir", -128);
    tree.SetInt("Prj11", "actionspell", 17);
    tree.SetInt("Fog", "FirstState", 0);
    tree.SetIntArray("Fog", "Data", {10, 20});
    CMemFile file(HostPart());
    // The description has to begin at offset 24, the one the host's header names, so writing
    // starts behind the host's bytes.
    file.SeekToEnd();
    // A field of fixed size: the initializer fills the rest of the array with zeros, and the whole
    // array is written whatever the text's length.
    char description[SaveDescriptionSize] = "Before the mill";
    file.Write(description, SaveDescriptionSize);
    tree.Write(&file);
    file.Write("CAMP", 4);

    CBattleState state;
    state.wimpy = 9; // overwritten
    state.groups[1] = {77}; // not in the save: kept
    std::string text;
    CMemFile in(file.Data());
    ASSERT_TRUE(ReadClientBlock(
        in, state, nullptr,
        [](CFile& f) {
            char camp[4] = {};
            return f.Read(camp, 4) == 4 && std::string(camp, 4) == "CAMP";
        },
        &text));
    EXPECT_EQ(text, "Before the mill");
    EXPECT_EQ(state.inBattle, 1);
    EXPECT_EQ(state.name, "Bertram of the very long name i") << "cut to 31 characters";
    EXPECT_EQ(state.wimpy, 1);
    EXPECT_EQ(state.formation, 3);
    EXPECT_EQ(state.speed, 7);
    EXPECT_EQ(state.showTimeFlow, 0);
    EXPECT_EQ(state.viewX, 44);
    EXPECT_EQ(state.viewY, 55);
    EXPECT_EQ(state.quickBarOpen, 1);
    EXPECT_EQ(state.pressed, 3);
    EXPECT_EQ(state.shortcuts, (std::array<int, 4>{9, 8, 7, 6}));
    EXPECT_EQ(state.selection, (std::vector<WORD>{1, 65535}));
    EXPECT_EQ(state.groups[9], (std::vector<WORD>{2}));
    EXPECT_EQ(state.groups[1], (std::vector<WORD>{77}));
    EXPECT_EQ(state.backpackOpen, 1);
    EXPECT_EQ(state.freeIndex, 12);
    ASSERT_EQ(state.projectiles.size(), 1u);
    EXPECT_EQ(state.projectiles[0].key, 11);
    EXPECT_EQ(state.projectiles[0].x, 65535);
    EXPECT_EQ(state.projectiles[0].actionDir, -128);
    EXPECT_EQ(state.projectiles[0].actionSpell, 17);
    EXPECT_EQ(state.fogFirstState, 0);
    EXPECT_EQ(state.fogRuns, (std::vector<int>{10, 20}));

    // Without a name the hero is "No name".
    CRegistry bare;
    // One key is enough for a tree to be read: absent sections are accepted, while values of a
    // wrong type or range are refused.
    bare.SetInt("CurrentState", "InBattle", 0);
    CBattleState other;
    ASSERT_TRUE(ReadBattleStateTree(bare, other, nullptr));
    EXPECT_EQ(other.name, "No name");
}

TEST(BattleState, GroupsWithoutMembersAndATownsMissilesAndFogAreNotWritten) {
    CBattleState state = SampleState();
    CRegistry tree;
    WriteBattleStateTree(state, tree);
    std::vector<int> values;
    EXPECT_TRUE(tree.GetIntArray("Objects", "Group3", values));
    EXPECT_FALSE(tree.GetIntArray("Objects", "Group0", values));
    EXPECT_NE(tree.FindChild(RegRoot, "Projectiles"), RegNone);
    EXPECT_NE(tree.FindChild(RegRoot, "Fog"), RegNone);
    EXPECT_NE(tree.FindChild(RegRoot, "Prj8"), RegNone);

    // The state still holds its projectiles and fog runs; the flag alone has to keep them out of
    // the tree.
    state.inBattle = 0;
    CRegistry town;
    WriteBattleStateTree(state, town);
    EXPECT_EQ(town.FindChild(RegRoot, "Projectiles"), RegNone);
    EXPECT_EQ(town.FindChild(RegRoot, "Fog"), RegNone);
    EXPECT_EQ(town.FindChild(RegRoot, "Prj4"), RegNone);
    // The default of 9 tells a stored 0 from a missing key.
    EXPECT_EQ(town.GetInt("CurrentState", "InBattle", 9), 0);
}

TEST(BattleState, ASaveReadsBackAsItWasWritten) {
    const CBattleState state = SampleState();
    // Starts from the defaults, so a field that SampleState() leaves at its default would not
    // reveal a loss here. Give a new field some other value there.
    CBattleState back;
    std::string error;
    ASSERT_TRUE(Read(SaveBytes(state), &back, &error)) << error;
    EXPECT_EQ(back, state);
}

TEST(BattleState, FogRuns) {
    struct Case {
        std::vector<WORD> cells;
        int first;
        std::vector<int> runs;
    };
    const WORD F = FogCellBit;
    // In the fourth case F,0,0,F,F,F,0 starts set, so the first state is F and the runs are 1 set,
    // 2 clear, 3 set, 1 clear, adding up to 7 cells. F | 3 in the second case shows that other
    // bits do not split a run. An empty grid gives state 0 and no runs.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0, {6}},
        {{F | 3, F, F, F}, F, {4}},
        {{0, F, 0, F, 0}, 0, {1, 1, 1, 1, 1}},
        {{F, 0, 0, F, F, F, 0}, F, {1, 2, 3, 1}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        // -1 is neither state, so the check below proves that the encoder sets this even for an
        // empty grid.
        int first = -1;
        EXPECT_EQ(EncodeFogRuns(c.cells.data(), c.cells.size(), &first), c.runs);
        EXPECT_EQ(first, c.first);
        // The runs carry the fog bit alone. Bits such as the 3 in F | 3 are not restored, which is
        // why the comparison masks both sides with F.
        std::vector<WORD> cells(c.cells.size(), 0);
        ASSERT_TRUE(ApplyFogRuns(cells.data(), cells.size(), first, c.runs));
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(cells[i] & F, c.cells[i] & F) << i;
    }
    // Runs past the grid, negative runs and a first state that is no state change nothing.
    std::vector<WORD> cells(4, 0x11);
    // 2 + 3 is 5, one more than the 4 cells.
    EXPECT_FALSE(ApplyFogRuns(cells.data(), cells.size(), 0, {2, 3}));
    // The sum is 4 and would fit, so checking the total alone is not enough.
    EXPECT_FALSE(ApplyFogRuns(cells.data(), cells.size(), 0, {5, -1}));
    EXPECT_FALSE(ApplyFogRuns(cells.data(), cells.size(), 1, {4}));
    // The three runs add up to 0x100000000, which is 0 in 32 bits; a total kept in 32 bits would
    // wrap and let them pass.
    EXPECT_FALSE(ApplyFogRuns(cells.data(), cells.size(), 0, {0x7FFFFFFF, 0x7FFFFFFF, 2}));
    // A refusal has to come before the first cell is changed: applying {2, 3} step by step would
    // already have set the bit in the last two cells.
    EXPECT_EQ(cells, std::vector<WORD>(4, 0x11));
    // Fewer cells than the grid are set; the rest keep their bit.
    EXPECT_TRUE(ApplyFogRuns(cells.data(), cells.size(), F, {1}));
    EXPECT_EQ(cells, (std::vector<WORD>{0x11 | F, 0x11, 0x11, 0x11}));
}

TEST(BattleState, DamagedSavesAreRefused) {
    const std::vector<BYTE> good = SaveBytes(SampleState());
    CBattleState state;
    std::string error;
    // Every truncation.
    for (size_t n = 0; n < good.size(); ++n) {
        // n stops one short of the full length, so the longest cut lacks just the final byte of
        // "CAMP".
        const std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(Read(cut, &state)) << n;
    }
    // An offset past the file, or before the host's header, or leaving no description.
    for (DWORD offset : {DWORD(0), DWORD(7), DWORD(good.size()), DWORD(good.size() - 100),
                         DWORD(0xFFFFFFF0)}) {
        std::vector<BYTE> bad = good;
        // Only the offset in bytes 4 to 7 is damaged. 0 and 7 point into the eight bytes of magic
        // and offset, and 0xFFFFFFF0 lies so near the top of the 32-bit range that adding a length
        // of 16 or more wraps round to a small number.
        PutLE32(bad.data() + 4, offset);
        EXPECT_FALSE(Read(bad, &state, &error)) << offset;
    }
    // Every single byte flipped: read or refused, never trusted past its bounds.
    int refused = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<BYTE> bad = good;
        bad[i] ^= 0xFF;
        CBattleState s;
        // A flip in a letter or a number can still leave a readable save, so no result is expected
        // of a single byte. What counts is that each read returns, and that some are refused.
        refused += Read(bad, &s) ? 0 : 1;
    }
    EXPECT_GT(refused, 0);
    // Values that do not fit their fields.
    struct Bad {
        const char* section;
        const char* key;
        std::vector<int> values;
    };
    // 65536 is one more than a WORD holds and -1 is below it. {4, 4} names a projectile twice, {5}
    // names one whose section Prj5 does not exist, and -2 is a negative run.
    const Bad bads[] = {
        {"Objects", "Selection", {65536}},
        {"Objects", "Group2", {-1}},
        {"Projectiles", "IDs", {4, 4}},
        {"Projectiles", "IDs", {5}},
        {"Fog", "Data", {3, -2}},
    };
    for (const Bad& b : bads) {
        CRegistry tree;
        // Starting from a good tree and replacing one key pins the refusal on that key.
        WriteBattleStateTree(SampleState(), tree);
        tree.SetIntArray(b.section, b.key, b.values);
        CBattleState s;
        EXPECT_FALSE(ReadBattleStateTree(tree, s, &error)) << b.section << " " << b.key;
        EXPECT_FALSE(error.empty());
    }
    for (const char* key : {"action", "actiondir", "actiontarget"}) {
        CRegistry tree;
        WriteBattleStateTree(SampleState(), tree);
        // 70000 is too large for 16 bits, signed or unsigned. The sample's own values, such as
        // action -3 and 127 or target 65535, are accepted.
        tree.SetInt("Prj4", key, 70000);
        CBattleState s;
        EXPECT_FALSE(ReadBattleStateTree(tree, s, &error)) << key;
    }
    // A missile's place, height, facing and counts beyond what the game gives them; the
    // values at each end are taken.
    struct Range {
        const char* key;
        // Both ends are inclusive.
        int low, high;
    };
    const Range ranges[] = {
        {"x", 0, 0xFFFF},
        {"y", 0, 0xFFFF},
        {"z", -0x8000, 0x7FFF},
        {"picture", 0, 0xFFFF},
        {"dir", -0x8000, 0x7FFF},
        {"phase", 0, 0xFFFF},
        {"lastaction", -0x8000, 0x7FFF},
        {"actionx", 0, 0xFFFF},
        {"actiony", 0, 0xFFFF},
        {"actionz", -0x8000, 0x7FFF},
        {"actionphase", 0, 0xFFFF},
        {"actionsegments", 0, 0xFFFF},
    };
    for (const Range& r : ranges) {
        // For x this tries -1, 65536 and the two ends of int. The bounds are 16-bit values, so
        // stepping one past them cannot overflow an int.
        for (const int v : {r.low - 1, r.high + 1, INT_MIN, INT_MAX}) {
            CRegistry tree;
            WriteBattleStateTree(SampleState(), tree);
            // Prj8 is the second projectile, so a check made on the first alone would be noticed.
            tree.SetInt("Prj8", r.key, v);
            CBattleState s;
            EXPECT_FALSE(ReadBattleStateTree(tree, s, &error)) << r.key << " " << v;
            EXPECT_NE(error.find(r.key), std::string::npos) << error;
        }
        for (const int v : {r.low, r.high}) {
            CRegistry tree;
            WriteBattleStateTree(SampleState(), tree);
            tree.SetInt("Prj8", r.key, v);
            CBattleState s;
            EXPECT_TRUE(ReadBattleStateTree(tree, s, &error)) << r.key << " " << v << error;
        }
    }
    CRegistry typed;
    // A string where the reader wants a number is refused, not replaced by a default.
    typed.SetString("View", "X", "left");
    CBattleState s;
    EXPECT_FALSE(ReadBattleStateTree(typed, s, &error));
}

namespace {

// A single-player host whose saves are the synthetic host part.
class SavingHost : public CQuietHost {
public:
    explicit SavingHost(bool writes) : m_writes(writes) {}
    // Returns 0 after writing the file, or 1 without creating one when the host was made to fail.
    int SaveGame(const char* fileName) override {
        if (!m_writes)
            return 1;
        const std::vector<BYTE> bytes = HostPart();
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the window goes on to add its block.
        std::ofstream(platform::ToDiskPath(fileName), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return 0;
    }

private:
    // Fixed when the host is made: changing WindowSave::writes later has no effect until another
    // host is created.
    bool m_writes;
};

// Runs the window in the folder m_dir with SavingHost as its host, collecting message boxes in
// boxes instead of showing them. The working directory, host factory and message box hook belong
// to the whole process, so their former values are kept and put back in TearDown().
class WindowSave : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_cwd = std::filesystem::current_path();
        // The save's name is relative, so the current directory decides where it lands, and the
        // tests look for it in m_dir.
        std::filesystem::current_path(m_dir.Path());
        AddSearchPath(m_dir.Path().c_str());
        // Has to be in place before CreateWorldHost() below. The lambda reads writes each time a
        // host is made.
        m_previous = SetWorldHostFactory([this] { return std::make_unique<SavingHost>(writes); });
        // Answers IDOK at once, so no test waits for a player. Like the factory, the lambda holds
        // this and must not outlive the fixture.
        m_box = platform::SetMessageBoxHook([this](const char* text, const char*, UINT) {
            boxes.emplace_back(text);
            return IDOK;
        });
        Open();
        CScreenFactory f = window->ScreenFactory();
        f.messageDialog = nullptr;
        window->SetScreenFactory(f);
        SessionMode = SessionSinglePlayer;
        ASSERT_EQ(window->CreateWorldHost(SessionSinglePlayer), 0);
        window->SaveSlot.description = "By the river";
        window->SaveSlot.fileName = "game0001.sav";
    }
    void TearDown() override {
        // The window goes first, while the hook and the factory it may still use are in place.
        window.reset();
        SetWorldHostFactory(m_previous);
        platform::SetMessageBoxHook(m_box);
        // Leaves m_dir before the base class tears down, since Windows does not delete a folder
        // that is a process's current directory.
        std::filesystem::current_path(m_cwd);
        MainWindowTest::TearDown();
    }
    // A file that cannot be opened gives an empty vector, so callers check the size before relying
    // on the bytes.
    std::vector<BYTE> FileBytes(const char* name) {
        std::ifstream in(m_dir / name, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }

    bool writes = true;
    std::vector<std::string> boxes;

private:
    std::filesystem::path m_cwd;
    WorldHostFactory m_previous;
    MessageBoxHook m_box;
};

} // namespace

TEST_F(WindowSave, ABattleSavedAndLoadedComesBackWithItsViewPanelsMissilesAndFog) {
    // The window, GameOptions and the view are given the same sample values, so the block must
    // equal saved whichever of them a field is taken from.
    const CBattleState saved = SampleState();
    window->ScreenFlags = ScreenBattle;
    window->Hero.name = saved.name;
    window->GameSpeed = saved.speed;
    GameOptions.ShowTimeFlow = saved.showTimeFlow;
    view().WimpyMode = saved.wimpy;
    view().ShowAllHitPoints = saved.showHP;
    view().ShowFlyingHP = saved.flyingHP;
    view().FormationMode = saved.formation;
    view().bottomBar = true;
    view().stateHeld = true;
    view().held = saved;
    window->SaveBattleState();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "game0001.sav.new"));
    const std::vector<BYTE> bytes = FileBytes("game0001.sav");
    ASSERT_GT(bytes.size(), kHostPart);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + kHostPart), HostPart());
    CBattleState back;
    CMemFile file(bytes);
    std::string description;
    // No campaign reader is passed here; the block has to be readable without one.
    ASSERT_TRUE(ReadClientBlock(file, back, nullptr, {}, &description));
    EXPECT_EQ(description, "By the river");
    EXPECT_EQ(back, saved);
    EXPECT_EQ(window->IsSavedInBattle(), 1);

    // Everything changes; the load brings the save back.
    window->Hero.name = "Other";
    // These values differ from the saved ones (speed 2 against 6, formation 0 against 2), so a
    // load that restored nothing would fail below.
    window->GameSpeed = 2;
    view().WimpyMode = 0;
    view().FormationMode = 0;
    view().bottomBar = false;
    view().sidePanel = true;
    ASSERT_EQ(window->LoadBattleState(), 1);
    EXPECT_EQ(window->Hero.name, "Aldo");
    EXPECT_EQ(window->GameSpeed, saved.speed);
    EXPECT_EQ(view().WimpyMode, saved.wimpy);
    EXPECT_EQ(view().FormationMode, saved.formation);
    EXPECT_TRUE(view().bottomBar);
    EXPECT_FALSE(view().sidePanel);
    ASSERT_EQ(view().applied.size(), 1u);
    EXPECT_TRUE(view().applied[0].second) << "a battle's load puts back missiles and fog";
    EXPECT_EQ(view().applied[0].first, saved);
}

TEST_F(WindowSave, ATownSaveHasNoMissilesOrFogAndLoadsThroughTheClientState) {
    CBattleState saved = SampleState();
    // The held state keeps its projectiles and fog runs, so their absence from the file comes from
    // this flag.
    saved.inBattle = 0;
    view().stateHeld = true;
    view().held = saved;
    window->Hero.name = "Aldo";
    window->SaveBattleState();
    EXPECT_EQ(window->IsSavedInBattle(), 0);
    // Neither value is the one expected after the load, so the checks below show that loading
    // resets both.
    window->MissionEndShown = 1;
    window->LastEventNumber = 5;
    ASSERT_EQ(window->LoadClientState(), 1);
    ASSERT_EQ(view().applied.size(), 1u);
    EXPECT_FALSE(view().applied[0].second) << "no missiles or fog are put back in a town";
    CMemFile file(FileBytes("game0001.sav"));
    CBattleState back;
    ASSERT_TRUE(ReadClientBlock(file, back, nullptr));
    EXPECT_TRUE(back.projectiles.empty());
    EXPECT_TRUE(back.fogRuns.empty());
    // The sample's 9 is lost because FreeIndex belongs to the Projectiles section, which a town
    // save leaves out.
    EXPECT_EQ(back.freeIndex, 0);
    EXPECT_EQ(back.selection, saved.selection);
    EXPECT_EQ(window->MissionEndShown, 0);
    EXPECT_EQ(window->LastEventNumber, -1);
    // The level (1 from the program's start) plus 1.
    EXPECT_EQ(WorldHost->CampaignValue, 2);
}

TEST_F(WindowSave, AFailedSaveLeavesTheOldOneAndADamagedOneIsReported) {
    window->ScreenFlags = ScreenBattle;
    window->SaveBattleState();
    const std::vector<BYTE> first = FileBytes("game0001.sav");
    ASSERT_FALSE(first.empty());
    // The host writes nothing this time: the old save stays whole, even with a file left
    // beside it by a save that broke off.
    writes = false;
    // The running host took its flag when it was made, so a new one is needed for the change to
    // count.
    ASSERT_EQ(window->CreateWorldHost(SessionSinglePlayer), 0);
    // The failing host creates no file, so finding a .new file proves nothing: this leftover must
    // not be taken for a finished save.
    std::ofstream(m_dir / "game0001.sav.new") << "left over";
    window->SaveBattleState();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(FileBytes("game0001.sav"), first);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "game0001.sav.new"));

    // A save whose block lies past its end is reported and nothing of it is taken.
    std::vector<BYTE> bad = first;
    // Points the block 10 bytes past the end while the rest of the save stays intact.
    PutLE32(bad.data() + 4, static_cast<DWORD>(bad.size() + 10));
    std::ofstream(m_dir / "game0001.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    boxes.clear();
    window->Hero.name = "Kept";
    EXPECT_EQ(window->LoadBattleState(), 0);
    EXPECT_EQ(boxes.size(), 1u);
    // The name and the empty applied list show that the refusal comes before anything reaches the
    // window or the view.
    EXPECT_EQ(window->Hero.name, "Kept");
    EXPECT_TRUE(view().applied.empty());

    // A name that leaves the game's folder is not written.
    boxes.clear();
    window->SaveSlot.fileName = "../outside.sav";
    window->SaveBattleState();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "../outside.sav"));
}

TEST_F(WindowSave, ANetworkGameAsksTheHostToSave) {
    // The host made in SetUp() is able to write, so the missing file shows that a client sends its
    // request and saves nothing itself.
    SessionMode = SessionClient;
    window->SaveBattleState();
    EXPECT_EQ(view().sent, (std::vector<std::string>{"text7 game0001.sav"}));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "game0001.sav"));
}
