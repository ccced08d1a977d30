/*
 * Turns the interface's saved state into a registry tree and back, and places that tree in a save
 * file behind the part the host has written. Saving runs from AppendClientBlock through
 * WriteBattleStateTree; loading runs from ReadClientBlock through ReadBattleStateTree and
 * ReadTree, which fill the caller's state in place. The caller therefore prepares the state with
 * the values to keep where the tree has none. EncodeFogRuns and ApplyFogRuns convert between a
 * grid of fog cells and the run lengths held in the state. Section and key names are the format
 * shared by both directions, so a change in one needs the same change in the other.
 */
#include "shell/battlestate.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "foundation/files/registry.h"
#include "platform/endian.h"
#include "platform/file.h"

namespace {

constexpr const char* kNoName = "No name";

// The longest name, "Prj65535", takes 9 bytes with its terminator, so the buffer holds it for
// every WORD key.
std::string PrjSection(WORD key) {
    char name[16];
    std::snprintf(name, sizeof name, "Prj%u", static_cast<unsigned>(key));
    return name;
}

// Callers pass 0 to SaveGroupCount - 1, giving "Group0" to "Group9".
std::string GroupKey(int n) {
    return "Group" + std::to_string(n);
}

// An integer array of 16-bit ids, each checked.
bool ReadIds(const CRegistry& tree, const char* section, const char* key, std::vector<WORD>* out,
             std::string* error) {
    std::vector<int> values;
    // A missing list counts as success and leaves the caller's ids as they were; only a list that
    // is present replaces them.
    if (!tree.GetIntArray(section, key, values))
        return true;
    out->clear();
    for (int v : values) {
        // Checked as int before the cast, since 65537 would otherwise narrow to 1 and name another
        // object. On failure the output already holds the ids that came before the bad one.
        if (v < 0 || v > 0xFFFF) {
            *error = std::string("an id of ") + section + " " + key + " is out of range";
            return false;
        }
        out->push_back(static_cast<WORD>(v));
    }
    return true;
}

// Expects p.key to be set, as the section's name comes from it. Fields the section lacks keep what
// p holds, which is zero for the fresh missile ReadTree passes.
bool ReadProjectile(const CRegistry& tree, CProjectileState& p, std::string* error) {
    const std::string s = PrjSection(p.key);
    const char* sec = s.c_str();
    const RegRef section = tree.FindChild(RegRoot, s);
    // Without this test a listed key with no section would pass as a missile made of defaults,
    // because every read below falls back to p's own value.
    if (section == RegNone || !tree.Node(section).IsSection()) {
        *error = "the missile " + s + " has no section";
        return false;
    }
    // Positions are 256ths of a cell on a map of at most 256 cells a side; heights, facings and
    // the flight's counts are 16-bit values on the wire. A missile beyond them is none the
    // game made.
    struct Field {
        // Pairs a key with the int member it fills and the inclusive range allowed, so one loop
        // can check and store them all. A new int field needs a row here and a line in
        // WriteBattleStateTree.
        const char* key;
        int CProjectileState::*value;
        int low, high;
    };
    // For a position such as x = 4736, 18 * 256 + 128 puts the missile halfway across cell 18; the
    // top value 0xFFFF still lies in cell 255.
    static constexpr Field kFields[] = {
        {"x", &CProjectileState::x, 0, 0xFFFF},
        {"y", &CProjectileState::y, 0, 0xFFFF},
        {"z", &CProjectileState::z, -0x8000, 0x7FFF},
        {"picture", &CProjectileState::picture, 0, 0xFFFF},
        {"dir", &CProjectileState::dir, -0x8000, 0x7FFF},
        {"phase", &CProjectileState::phase, 0, 0xFFFF},
        {"lastaction", &CProjectileState::lastAction, -0x8000, 0x7FFF},
        {"actionx", &CProjectileState::actionX, 0, 0xFFFF},
        {"actiony", &CProjectileState::actionY, 0, 0xFFFF},
        {"actionz", &CProjectileState::actionZ, -0x8000, 0x7FFF},
        {"actionphase", &CProjectileState::actionPhase, 0, 0xFFFF},
        {"actionsegments", &CProjectileState::actionSegments, 0, 0xFFFF},
    };
    for (const Field& f : kFields) {
        const int v = tree.GetInt(sec, f.key, p.*f.value);
        if (v < f.low || v > f.high) {
            *error = "the missile " + s + "'s " + f.key + " is out of range";
            return false;
        }
        p.*f.value = v;
    }
    // These three go into members narrower than int, so they can't share the table of int members.
    // They are read wide and tested first: an action of 200 cast straight to a signed byte would
    // turn into -56.
    const int action = tree.GetInt(sec, "action", p.action);
    const int actionDir = tree.GetInt(sec, "actiondir", p.actionDir);
    const int target = tree.GetInt(sec, "actiontarget", p.actionTarget);
    if (action < -128 || action > 127 || actionDir < -128 || actionDir > 127 || target < 0 ||
        target > 0xFFFF) {
        *error = "the missile " + s + " holds a value out of range";
        return false;
    }
    p.action = static_cast<signed char>(action);
    p.actionDir = static_cast<signed char>(actionDir);
    p.actionTarget = static_cast<WORD>(target);
    p.actionSpell = tree.GetInt(sec, "actionspell", p.actionSpell);
    return true;
}

// Stores values as it goes and stops at the first bad one, so after a failure the state mixes new
// and old values. It needs a non-null error, which ReadBattleStateTree supplies.
bool ReadTree(const CRegistry& tree, CBattleState& st, std::string* error) {
    st.inBattle = tree.GetInt("CurrentState", "InBattle", st.inBattle);
    st.name = tree.GetString("Character", "Name", kNoName);
    if (st.name.size() > SaveNameLength)
        st.name.resize(SaveNameLength);
    st.wimpy = tree.GetInt("GameOptions", "Wimpy", st.wimpy);
    st.showHP = tree.GetInt("GameOptions", "ShowHP", st.showHP);
    st.flyingHP = tree.GetInt("GameOptions", "FlyingHP", st.flyingHP);
    st.formation = tree.GetInt("GameOptions", "Formation", st.formation);
    st.speed = tree.GetInt("GameOptions", "Speed", st.speed);
    st.showTimeFlow = tree.GetInt("GameOptions", "ShowTimeFlow", st.showTimeFlow);
    st.viewX = tree.GetInt("View", "X", st.viewX);
    st.viewY = tree.GetInt("View", "Y", st.viewY);
    st.quickBarOpen = tree.GetInt("SpellBook", "IsOpen", st.quickBarOpen);
    st.pressed = tree.GetInt("SpellBook", "Pressed", st.pressed);
    // Entries past the fourth are ignored, and a shorter list leaves the remaining slots as they
    // were.
    std::vector<int> shortcuts;
    if (tree.GetIntArray("SpellBook", "Shortcuts", shortcuts))
        for (size_t i = 0; i < shortcuts.size() && i < st.shortcuts.size(); ++i)
            st.shortcuts[i] = shortcuts[i];
    if (!ReadIds(tree, "Objects", "Selection", &st.selection, error))
        return false;
    for (int n = 0; n < SaveGroupCount; ++n)
        if (!ReadIds(tree, "Objects", GroupKey(n).c_str(), &st.groups[size_t(n)], error))
            return false;
    st.backpackOpen = tree.GetInt("Inventory", "IsOpen", st.backpackOpen);

    // Held as int until the range test has passed, because the member is only 16 bits wide.
    const int freeIndex = tree.GetInt("Projectiles", "FreeIndex", st.freeIndex);
    if (freeIndex < 0 || freeIndex > 0xFFFF) {
        *error = "the next missile key is out of range";
        return false;
    }
    st.freeIndex = static_cast<WORD>(freeIndex);
    std::vector<WORD> keys;
    bool listed = false;
    {
        // ReadIds returns true both for a missing list and for one it has read, so this probe
        // tells them apart. Without it a tree with no list would clear the state's missiles below.
        std::vector<int> probe;
        listed = tree.GetIntArray("Projectiles", "IDs", probe) != FALSE;
    }
    if (listed) {
        if (!ReadIds(tree, "Projectiles", "IDs", &keys, error))
            return false;
        std::set<WORD> seen;
        st.projectiles.clear();
        for (WORD key : keys) {
            // The key names the section, so a repeated key would load the same section as two
            // missiles.
            if (!seen.insert(key).second) {
                *error = "a missile is listed twice";
                return false;
            }
            CProjectileState p;
            p.key = key;
            if (!ReadProjectile(tree, p, error))
                return false;
            st.projectiles.push_back(p);
        }
    }

    // Only the two values that the fog bit can take are accepted, since later runs get their state
    // by flipping this one.
    const int first = tree.GetInt("Fog", "FirstState", st.fogFirstState);
    if (first != 0 && first != FogCellBit) {
        *error = "the fog's first state is neither clear nor fogged";
        return false;
    }
    st.fogFirstState = first;
    std::vector<int> runs;
    if (tree.GetIntArray("Fog", "Data", runs)) {
        // All runs are tested before the state's are replaced. Whether they fit the grid can't be
        // known here; ApplyFogRuns checks that against its cell count.
        for (int r : runs)
            if (r < 0) {
                *error = "a fog run is negative";
                return false;
            }
        st.fogRuns = std::move(runs);
    }
    return true;
}

} // namespace

void WriteBattleStateTree(const CBattleState& st, CRegistry& tree) {
    tree.SetInt("CurrentState", "InBattle", st.inBattle);
    tree.SetString("Character", "Name", st.name.c_str());
    tree.SetInt("GameOptions", "Wimpy", st.wimpy);
    tree.SetInt("GameOptions", "ShowHP", st.showHP);
    tree.SetInt("GameOptions", "FlyingHP", st.flyingHP);
    tree.SetInt("GameOptions", "Formation", st.formation);
    tree.SetInt("GameOptions", "Speed", st.speed);
    tree.SetInt("GameOptions", "ShowTimeFlow", st.showTimeFlow);
    tree.SetInt("View", "X", st.viewX);
    tree.SetInt("View", "Y", st.viewY);
    tree.SetInt("SpellBook", "IsOpen", st.quickBarOpen);
    tree.SetInt("SpellBook", "Pressed", st.pressed);
    tree.SetIntArray("SpellBook", "Shortcuts",
                     std::vector<int>(st.shortcuts.begin(), st.shortcuts.end()));
    tree.SetWordArray("Objects", "Selection", st.selection);
    for (int n = 0; n < SaveGroupCount; ++n)
        if (!st.groups[size_t(n)].empty())
            tree.SetWordArray("Objects", GroupKey(n).c_str(), st.groups[size_t(n)]);
    tree.SetInt("Inventory", "IsOpen", st.backpackOpen);
    // Everything below belongs to a battle. A tree without these keys leaves the reader's missiles
    // and fog as the caller set them.
    if (!st.inBattle)
        return;
    tree.SetInt("Projectiles", "FreeIndex", st.freeIndex);
    // The key list is what the reader walks to find the sections, so its order becomes the order
    // of the missiles after loading.
    std::vector<WORD> keys;
    for (const CProjectileState& p : st.projectiles)
        keys.push_back(p.key);
    tree.SetWordArray("Projectiles", "IDs", keys);
    for (const CProjectileState& p : st.projectiles) {
        const std::string s = PrjSection(p.key);
        const char* sec = s.c_str();
        tree.SetInt(sec, "x", p.x);
        tree.SetInt(sec, "y", p.y);
        tree.SetInt(sec, "z", p.z);
        tree.SetInt(sec, "picture", p.picture);
        tree.SetInt(sec, "dir", p.dir);
        tree.SetInt(sec, "phase", p.phase);
        tree.SetInt(sec, "lastaction", p.lastAction);
        tree.SetInt(sec, "action", p.action);
        tree.SetInt(sec, "actiondir", p.actionDir);
        tree.SetInt(sec, "actiontarget", p.actionTarget);
        tree.SetInt(sec, "actionx", p.actionX);
        tree.SetInt(sec, "actiony", p.actionY);
        tree.SetInt(sec, "actionz", p.actionZ);
        tree.SetInt(sec, "actionphase", p.actionPhase);
        tree.SetInt(sec, "actionsegments", p.actionSegments);
        tree.SetInt(sec, "actionspell", p.actionSpell);
    }
    tree.SetInt("Fog", "FirstState", st.fogFirstState);
    tree.SetIntArray("Fog", "Data", st.fogRuns);
}

bool ReadBattleStateTree(const CRegistry& tree, CBattleState& state, std::string* error) {
    std::string reason;
    bool ok = false;
    // A registry exception, such as one for a key of the wrong type, becomes an ordinary refusal
    // with its message as the reason.
    try {
        ok = ReadTree(tree, state, &reason);
    } catch (const CRegException& e) {
        reason = e.Message();
    }
    // The reason is gathered locally, so callers may pass null for error.
    if (!ok && error)
        *error = reason;
    return ok;
}

// The count is tested before the first cell is looked at, so an empty grid gives state 0 and no
// runs. Cells 0x8000, 0x8001, 0x0003, 0x8000 give first state 0x8000 and runs 2, 1, 1: only bit 15
// is compared.
std::vector<int> EncodeFogRuns(const WORD* cells, size_t count, int* firstState) {
    std::vector<int> runs;
    *firstState = count && (cells[0] & FogCellBit) ? FogCellBit : 0;
    size_t i = 0;
    while (i < count) {
        const WORD state = cells[i] & FogCellBit;
        size_t j = i + 1;
        // Extends j to the first cell that differs or to the end, so each run is at least 1 long
        // and the runs add up to count.
        while (j < count && (cells[j] & FogCellBit) == state)
            ++j;
        runs.push_back(static_cast<int>(j - i));
        i = j;
    }
    return runs;
}

bool ApplyFogRuns(WORD* cells, size_t count, int firstState, const std::vector<int>& runs) {
    if (firstState != 0 && firstState != FogCellBit)
        return false;
    // The sum is 64 bits wide because runs of 2147483647, 2147483647 and 2 would wrap to 0 in 32
    // bits and pass the test. This pass ends before any cell is written, which keeps a refused
    // grid unchanged.
    unsigned long long total = 0;
    for (int r : runs) {
        if (r < 0)
            return false;
        total += static_cast<unsigned>(r);
    }
    if (total > count)
        return false;
    WORD state = static_cast<WORD>(firstState);
    size_t at = 0;
    for (int r : runs) {
        // The OR only adds fog: a clear run leaves its cells as they are, as do cells beyond the
        // last run. A run of 0 touches no cell but still flips the state.
        for (int k = 0; k < r; ++k)
            cells[at++] |= state;
        state ^= FogCellBit;
    }
    return true;
}

void AppendClientBlock(CFile& file, const std::string& description, const CBattleState& state,
                       const std::function<void(CFile&)>& writeCampaign) {
    // The offset at byte 4 is not written here, so it must already equal the file's length at this
    // point for ReadClientBlock to find the block.
    file.SeekToEnd();
    // The zeroed buffer and the copy of at most 255 characters ensure a terminator, and the block
    // is 256 bytes whatever the text's length.
    char text[SaveDescriptionSize] = {};
    description.copy(text, SaveDescriptionSize - 1);
    file.Write(text, SaveDescriptionSize);
    CRegistry tree;
    WriteBattleStateTree(state, tree);
    tree.Write(&file);
    if (writeCampaign)
        writeCampaign(file);
}

bool ReadClientBlock(CFile& file, CBattleState& state, std::string* error,
                     const std::function<bool(CFile&)>& readCampaign, std::string* description) {
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // Only bytes 4 to 7 of the head are used here, read as a little-endian number.
    const DWORD length = file.GetLength();
    BYTE head[8];
    file.SeekToBegin();
    if (length < sizeof head || file.Read(head, sizeof head) != sizeof head)
        return fail("the file is too short for a saved game");
    const DWORD offset = GetLE32(head + 4);
    // The order matters: once offset is known not to exceed length, the unsigned subtraction can't
    // wrap. With a length of 1000, an offset of 744 leaves exactly 256 bytes and passes, while 745
    // is refused.
    if (offset < sizeof head || offset > length || length - offset < SaveDescriptionSize)
        return fail("the saved game's client block lies outside the file");
    file.Seek(static_cast<LONG>(offset), CFile::begin);
    char text[SaveDescriptionSize];
    if (file.Read(text, SaveDescriptionSize) != SaveDescriptionSize)
        return fail("the saved game's description is cut short");
    // The length is bounded, so a description that fills the field without a zero yields its first
    // 255 characters.
    if (description)
        description->assign(text, strnlen(text, SaveDescriptionSize - 1));
    CRegistry tree;
    // Only registry exceptions are turned into a reason here; a CFileException passes through to
    // the caller, and ReadSave catches it.
    try {
        tree.Read(&file);
    } catch (const CRegException& e) {
        return fail("the saved game's client state can't be read: " + e.Message());
    }
    std::string reason;
    if (!ReadBattleStateTree(tree, state, &reason))
        return fail("the saved game's client state is not valid: " + reason);
    // Runs last, so a refused tree never reaches the campaign's reader. It continues from the
    // position tree.Read left, so nothing may move the file in between. IsSavedInBattle passes an
    // empty function to skip this step.
    if (readCampaign && !readCampaign(file))
        return fail("the saved game's campaign state can't be read");
    return true;
}
