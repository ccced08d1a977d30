/*
 * Checks the registry's node tree and its file form, below the typed getters. A tree has a node
 * table, where the children of a section form one contiguous run, and a data block that strings
 * and arrays point into by offset. The helpers add a key in fixed steps: find or create the
 * section, move its run to the end, append the key. RawFile lays out bytes directly instead, so
 * tests can hand Read damaged files. Node references are indexes that can go stale when the tree
 * is laid out again or written, so keys are looked up by name afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/registry.h"
#include "platform/endian.h"

namespace {

std::vector<BYTE> Bytes(std::initializer_list<int> list) {
    std::vector<BYTE> out;
    for (int b : list)
        out.push_back(static_cast<BYTE>(b));
    return out;
}

// InsertChild appends at the end of the node table, so the section's run has to be moved there
// first. The move can change the section's index, which is why s is replaced by the returned
// value.
RegRef AddInt(CRegistry& reg, const char* section, const char* key, int value) {
    RegRef s = reg.FindChild(RegRoot, section);
    if (s == RegNone)
        s = reg.AddSection(nullptr, section);
    s = reg.MakeSectionLast(s);
    const RegRef k = reg.InsertChild(&s, key);
    reg.Node(k).flags |= RegTypeInt << 1;
    reg.Node(k).value = static_cast<DWORD>(value);
    return k;
}

// The size counts the terminating zero. Data() is read only after AllocData, which may pack or
// grow the block; for the same reason the node stores an offset and not a pointer.
RegRef AddString(CRegistry& reg, const char* section, const char* key, const std::string& text) {
    const DWORD size = static_cast<DWORD>(text.size() + 1);
    const DWORD at = reg.AllocData(size);
    std::memcpy(reg.Data() + at, text.c_str(), size);
    RegRef s = reg.FindChild(RegRoot, section);
    if (s == RegNone)
        s = reg.AddSection(nullptr, section);
    s = reg.MakeSectionLast(s);
    const RegRef k = reg.InsertChild(&s, key);
    reg.Node(k).value = at;
    reg.Node(k).size = size;
    return k;
}

// Returns the raw value word whatever the type. A missing section gives RegNone, which the outer
// FindChild passes on, so it ends as -1 like a missing key.
int IntOf(const CRegistry& reg, const char* section, const char* key) {
    const RegRef k = reg.FindChild(reg.FindChild(RegRoot, section), key);
    return k == RegNone ? -1 : static_cast<int>(reg.Node(k).value);
}

// Writing can sort the tree in place, hence the non-const parameter; references taken before the
// call may then name another node.
std::vector<BYTE> Written(CRegistry& reg) {
    CMemFile f;
    reg.Write(&f);
    return f.Data();
}

// A registry file from raw parts, for files no writer would make.
struct RawFile {
    // For the root and for sections, value is the index of the first child and size the number of
    // children.
    DWORD rootValue = 0, rootSize = 0, rootFlags = RegSection | RegSorted;
    std::vector<RegNode> nodes;
    std::vector<BYTE> data;
    DWORD dead = 0;

    // A node's index is its place in the order of calls, so siblings must be added one after
    // another. The returned reference is good only until the next Add, which may reallocate the
    // vector.
    RegNode& Add(const char* name, DWORD flags, DWORD value, DWORD size) {
        RegNode n;
        n.SetName(name);
        n.flags = flags;
        n.value = value;
        n.size = size;
        nodes.push_back(n);
        return nodes.back();
    }
    // Nothing is validated, so wrong fields go out as given. With n nodes the data length sits at
    // 24 + 32n and the data at 28 + 32n; GoodFile, with two nodes and four data bytes, comes to
    // 96.
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> out(24 + nodes.size() * 32 + 4 + data.size());
        PutLE32(out.data(), RegSignature);
        PutLE32(out.data() + 4, rootValue);
        PutLE32(out.data() + 8, rootSize);
        PutLE32(out.data() + 12, rootFlags);
        PutLE32(out.data() + 16, static_cast<DWORD>(nodes.size()));
        PutLE32(out.data() + 20, dead);
        for (size_t i = 0; i < nodes.size(); ++i)
            EncodeRegNode(nodes[i], out.data() + 24 + 32 * i);
        PutLE32(out.data() + 24 + 32 * nodes.size(), static_cast<DWORD>(data.size()));
        std::copy(data.begin(), data.end(), out.begin() + 28 + 32 * nodes.size());
        return out;
    }
};

// Section "S" holding one string key "k" = "abc".
RawFile GoodFile() {
    RawFile f;
    f.rootSize = 1;
    f.Add("S", RegSection | RegSorted, 1, 1);
    f.Add("k", RegTypeString << 1, 0, 4);
    f.data = {'a', 'b', 'c', 0};
    return f;
}

} // namespace

TEST(RegistryTree, BuildsTheNinetyTwoByteExample) {
    CRegistry reg;
    AddInt(reg, "Global", "Count", 3);
    const std::vector<BYTE> expected = Bytes({
        0x26,
        0x59,
        0x41,
        0x31,
        0,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        0x11,
        0,
        0,
        0,
        2,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        // node 0: section Global, children [1, 2)
        0,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        0x11,
        0,
        0,
        0,
        'G',
        'l',
        'o',
        'b',
        'a',
        'l',
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        // node 1: int Count = 3
        0,
        0,
        0,
        0,
        3,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        2,
        0,
        0,
        0,
        'C',
        'o',
        'u',
        'n',
        't',
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
    });
    const std::vector<BYTE> written = Written(reg);
    ASSERT_EQ(written.size(), 92u);
    EXPECT_EQ(written, expected);

    CRegistry back;
    // Read gets the literal bytes, not the writer's output, so a mistake shared by both directions
    // cannot pass.
    CMemFile f(expected);
    back.Read(&f);
    EXPECT_EQ(back.Root().flags, 0x11u);
    EXPECT_EQ(IntOf(back, "Global", "Count"), 3);
}

TEST(RegistryTree, WriteThenReadKeepsEveryValue) {
    CRegistry reg;
    AddInt(reg, "Units", "Count", -7);
    AddString(reg, "Units", "Name", "Archer");
    AddInt(reg, "Alpha", "One", 1);
    AddString(reg, "Alpha", "Text", "");
    AddInt(reg, "Units", "Speed", 12);

    CMemFile f(Written(reg));
    CRegistry back;
    back.Read(&f, 0);
    ASSERT_EQ(back.Root().size, 2u);
    EXPECT_EQ(IntOf(back, "Units", "Count"), -7);
    EXPECT_EQ(IntOf(back, "Units", "Speed"), 12);
    EXPECT_EQ(IntOf(back, "Alpha", "One"), 1);
    const RegRef name = back.FindChild(back.FindChild(RegRoot, "Units"), "Name");
    ASSERT_NE(name, RegNone);
    EXPECT_STREQ(reinterpret_cast<const char*>(back.Data() + back.Node(name).value), "Archer");
    // Sections come out sorted by name bytes.
    EXPECT_EQ(back.Node(back.ChildRef(RegRoot, 0)).Name(), "Alpha");
}

TEST(RegistryTree, EmptyFileKeepsItsRootFlags) {
    RawFile raw;
    raw.rootFlags = 0x11;
    CMemFile f(raw.Bytes());
    CRegistry reg;
    reg.Read(&f);
    EXPECT_EQ(reg.NodeCount(), 0u);
    EXPECT_EQ(reg.Root().size, 0u);
    EXPECT_EQ(reg.Root().flags, 0x11u);
    EXPECT_EQ(reg.DataSize(), 0u);
}

TEST(RegistryTree, ReadAtAnOffsetInsideAnotherFile) {
    CRegistry reg;
    AddInt(reg, "Battle", "Turn", 9);
    CMemFile f;
    f.Write("SAVEHEAD", 8);
    reg.Write(&f, 8);
    CRegistry back;
    // Offset 8 counts from the start of the file: Write has left the position further on, and no
    // rewind is needed.
    back.Read(&f, 8);
    EXPECT_EQ(IntOf(back, "Battle", "Turn"), 9);
}

TEST(RegistryTree, SortedSectionsCompareExactlyChangedOnesIgnoreCase) {
    CRegistry reg;
    AddInt(reg, "Global", "Count", 3);
    // A tree changed in memory ignores case; after a read, its sorted sections match names byte
    // for byte, at the root and inside the section.
    EXPECT_EQ(IntOf(reg, "GLOBAL", "count"), 3);

    CMemFile f(Written(reg));
    CRegistry back;
    back.Read(&f);
    EXPECT_EQ(IntOf(back, "Global", "Count"), 3);
    EXPECT_EQ(IntOf(back, "GLOBAL", "Count"), -1);
    EXPECT_EQ(IntOf(back, "Global", "count"), -1);
}

TEST(RegistryTree, LongNamesAreCutToFifteen) {
    CRegistry reg;
    const RegRef k = AddInt(reg, "S", "ABCDEFGHIJKLMNOPQRST", 5);
    EXPECT_EQ(reg.Node(k).Name(), "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(reg.Node(k).flags & RegNameCut);
    // Lookups go by the first 15 characters too, so names that share those, like the one ending in
    // XYZ below, mean the same key.
    EXPECT_EQ(IntOf(reg, "S", "abcdefghijklmnopqrst"), 5);

    CMemFile f(Written(reg));
    CRegistry back;
    back.Read(&f);
    EXPECT_EQ(IntOf(back, "S", "ABCDEFGHIJKLMNOPQRST"), 5);
    EXPECT_EQ(IntOf(back, "S", "ABCDEFGHIJKLMNOXYZ"), 5);
}

TEST(RegistryTree, RelayoutPutsLeavesFirstDropsDeletedAndPlacesTheChosenRunLast) {
    CRegistry reg;
    AddInt(reg, "A", "a1", 1);
    AddInt(reg, "B", "b1", 2);
    AddInt(reg, "C", "c1", 3);
    // Only B itself is marked, but the next layout drops its child as well: six nodes become four.
    reg.MarkDeleted(reg.FindChild(RegRoot, "B"));
    RegRef a = reg.MakeSectionLast(reg.FindChild(RegRoot, "A"));
    ASSERT_NE(a, RegNone);
    // Root run [0, 2): A and C; C's run; A's run last.
    EXPECT_EQ(reg.NodeCount(), 4u);
    EXPECT_EQ(reg.Node(a).value + reg.Node(a).size, reg.NodeCount());
    EXPECT_EQ(IntOf(reg, "B", "b1"), -1);
    EXPECT_EQ(IntOf(reg, "C", "c1"), 3);
    const RegRef a2 = reg.InsertChild(&a, "a2");
    EXPECT_EQ(static_cast<size_t>(a2), reg.NodeCount() - 1);
}

TEST(RegistryTree, ChangingAfterWriteKeepsKeysInTheirSections) {
    CRegistry reg;
    AddInt(reg, "Zeta", "z", 1);
    AddInt(reg, "Alpha", "a", 2); // Alpha's run is last; sorting moves its node
    Written(reg);
    // Writing has sorted Alpha ahead of Zeta, so a remembered index of the last run would now name
    // the wrong section, and z2 could land in Alpha.
    AddInt(reg, "Zeta", "z2", 3);
    CMemFile f(Written(reg));
    CRegistry back;
    back.Read(&f);
    EXPECT_EQ(IntOf(back, "Zeta", "z"), 1);
    EXPECT_EQ(IntOf(back, "Zeta", "z2"), 3);
    EXPECT_EQ(IntOf(back, "Alpha", "a"), 2);
    EXPECT_EQ(IntOf(back, "Alpha", "z2"), -1);
}

TEST(RegistryTree, FullDataBlockIsPackedWhenDeadSpaceIsLarge) {
    CRegistry reg;
    ASSERT_EQ(reg.DataCapacity(), 32u);
    const RegRef a = AddString(reg, "S", "a", "123456789");
    (void)a;
    AddString(reg, "S", "b", "abcdefghi");
    reg.MarkDeleted(reg.FindChild(reg.FindChild(RegRoot, "S"), "a"));
    EXPECT_EQ(reg.DeadBytes(), 10u);
    // 20 used + 12 fills the block; dead space (10) exceeds an eighth of 20.
    AddString(reg, "S", "c", "0123456789A");
    EXPECT_EQ(reg.DataCapacity(), 32u);
    EXPECT_EQ(reg.DeadBytes(), 0u);
    // What remains is b with 10 bytes and c with 12. Packing slides b from offset 10 to 0 and
    // updates its node's value; c follows at 10.
    EXPECT_EQ(reg.DataSize(), 22u);
    const RegRef s = reg.FindChild(RegRoot, "S");
    const RegRef b = reg.FindChild(s, "b");
    const RegRef c = reg.FindChild(s, "c");
    EXPECT_EQ(reg.Node(b).value, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(reg.Data()), "abcdefghi");
    EXPECT_EQ(reg.Node(c).value, 10u);
    EXPECT_EQ(reg.FindChild(s, "a"), RegNone);
}

TEST(RegistryTree, SmallDeadSpaceGrowsTheBlockInstead) {
    CRegistry reg;
    AddString(reg, "S", "a", std::string(20, 'x'));
    reg.AddDeadBytes(1);
    // The first string took 21 bytes and this one needs 16, in total 37, more than 32. One dead
    // byte does not exceed an eighth of 21, so the block grows.
    AddString(reg, "S", "b", std::string(15, 'y'));
    // 32 + 16 + 32/8
    EXPECT_EQ(reg.DataCapacity(), 52u);
    EXPECT_EQ(reg.DataSize(), 37u);
}

TEST(RegistryTree, PathsAndKeyPaths) {
    CRegistry reg;
    reg.SetRootName("C:\\game\\Scenario.reg");
    EXPECT_STREQ(reg.RootName(), "Scenario");
    AddInt(reg, "Global", "Count", 3);
    // A path must begin with the whole root name, so "Scen" and a path starting at the section are
    // refused. Either slash separates names, and nothing is found below a key.
    EXPECT_EQ(reg.FindPath("Scenario"), RegRoot);
    EXPECT_NE(reg.FindPath("Scenario\\Global\\Count"), RegNone);
    EXPECT_NE(reg.FindPath("Scenario/Global/Count"), RegNone);
    EXPECT_EQ(reg.FindPath("Global\\Count"), RegNone);
    EXPECT_EQ(reg.FindPath("Scen\\Global\\Count"), RegNone);
    EXPECT_EQ(reg.FindPath("Scenario\\Global\\Count\\Deeper"), RegNone);
    EXPECT_EQ(reg.MakeKeyPath("Global", "Count"), "Scenario\\Global\\Count");
    EXPECT_NE(reg.InsertChildByPath("Scenario\\Global", "More"), RegNone);
    // Only the last name of a path is created; a missing parent is not.
    EXPECT_EQ(reg.InsertChildByPath("Scenario\\Nowhere", "More"), RegNone);

    EXPECT_EQ(reg.FindPathOrThrow("Scenario\\Global"), reg.FindChild(RegRoot, "Global"));
    try {
        // This path exists but ends at a key, which gives badPath, while an absent name gives
        // fileNotFound. FAIL ends the test if nothing was thrown.
        reg.FindPathOrThrow("Scenario\\Global\\Count");
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badPath);
    }
    try {
        reg.FindPathOrThrow("Scenario\\Missing");
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST(RegistryTree, ReadNamedTakesItsRootNameFromTheFile) {
    CRegistry reg;
    AddInt(reg, "Global", "Count", 3);
    CMemFile f;
    // Eleven letters and five zeros fill the 16-byte name field that ReadNamed takes ahead of the
    // registry.
    f.Write("battlestate\0\0\0\0\0", 16);
    reg.Write(&f);
    f.SeekToBegin();
    CRegistry back;
    back.ReadNamed(&f);
    EXPECT_STREQ(back.RootName(), "battlestate");
    EXPECT_NE(back.FindPath("battlestate\\Global\\Count"), RegNone);
}

// Apart from the two shortest files and the nesting chain, each case starts from GoodFile and
// spoils it in one respect, so a rejection points at one rule. A file too short for its four
// signature bytes counts as a bad signature; other damage is reported as corruption.
TEST(RegistryTree, LyingFilesAreRejectedAndLeaveAnEmptyTree) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool badSignature;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, true});
    cases.push_back({"three bytes", Bytes({0x26, 0x59, 0x41}), true});
    {
        auto b = GoodFile().Bytes();
        b[0] = 0;
        cases.push_back({"wrong signature", b, true});
    }
    {
        auto b = GoodFile().Bytes();
        b.resize(10);
        cases.push_back({"truncated header", b, false});
    }
    {
        auto b = GoodFile().Bytes();
        b.resize(24 + 40);
        cases.push_back({"truncated node table", b, false});
    }
    {
        auto b = GoodFile().Bytes();
        // 0x10000000 nodes of 32 bytes are 2^33 bytes, which wraps to 0 in 32-bit arithmetic and
        // would pass a check made in that width.
        PutLE32(b.data() + 16, 0x10000000);
        cases.push_back({"huge node count", b, false});
    }
    {
        auto b = GoodFile().Bytes();
        b.pop_back();
        cases.push_back({"truncated data", b, false});
    }
    {
        RawFile f = GoodFile();
        f.rootSize = 3;
        cases.push_back({"root run past the table", f.Bytes(), false});
    }
    {
        RawFile f = GoodFile();
        // S is node 0 itself, so with the run [0, 1) a walk down the tree would never end.
        f.nodes[0].value = 0;
        cases.push_back({"section holding itself", f.Bytes(), false});
    }
    {
        RawFile f = GoodFile();
        // 0xFFFFFFFF + 1 wraps to 0, so comparing only the sum with the table size would let this
        // through.
        f.nodes[0].value = 0xFFFFFFFF;
        cases.push_back({"run index wraps", f.Bytes(), false});
    }
    {
        RawFile f = GoodFile();
        f.nodes[1].value = 2;
        cases.push_back({"string past the data block", f.Bytes(), false});
    }
    {
        RawFile f = GoodFile();
        f.data = {'a', 'b', 'c', 'd'};
        cases.push_back({"unterminated string", f.Bytes(), false});
    }
    {
        RawFile f = GoodFile();
        std::memset(f.nodes[1].name, 'x', 16);
        cases.push_back({"unterminated name", f.Bytes(), false});
    }
    {
        RawFile f = GoodFile();
        f.nodes[1].flags = RegTypeStringList << 1;
        f.data = {3, 0, 0, 0, 'a', 0, 'b', 0};
        f.nodes[1].size = 8;
        cases.push_back({"string list shorter than its count", f.Bytes(), false});
    }
    {
        RawFile f = GoodFile();
        f.nodes[1].flags = RegTypeIntArray << 1;
        // Three bytes fit in the block but are not a whole number of 4-byte ints.
        f.nodes[1].size = 3;
        cases.push_back({"int array of odd length", f.Bytes(), false});
    }
    {
        RawFile f = GoodFile();
        f.nodes[0].size = 2;
        // k2 covers bytes 2 and 3, which k already holds; alone it would be a valid string, "c"
        // and its terminator.
        f.Add("k2", RegTypeString << 1, 2, 2);
        cases.push_back({"overlapping values", f.Bytes(), false});
    }
    {
        RawFile f;
        f.rootSize = 1;
        // Each section holds the next and the last is empty. The runs are all in range, so depth
        // alone is the reason to refuse.
        for (DWORD i = 0; i < 100; ++i)
            f.Add("d", RegSection, i + 1, i + 1 < 100 ? 1 : 0);
        cases.push_back({"nesting too deep", f.Bytes(), false});
    }
    for (const Case& c : cases) {
        CRegistry reg;
        // A key added beforehand shows that a failed Read discards the old tree too.
        AddInt(reg, "Old", "Value", 1);
        CMemFile f(c.bytes);
        try {
            reg.Read(&f);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CRegException& e) {
            if (c.badSignature)
                EXPECT_STREQ(e.what(), "bad signature") << c.what;
            else
                EXPECT_NE(std::string(e.what()).find("corrupt registry file"), std::string::npos)
                    << c.what << ": " << e.what();
        }
        EXPECT_EQ(reg.NodeCount(), 0u) << c.what;
        EXPECT_EQ(reg.Root().size, 0u) << c.what;
    }
}

TEST(RegistryTree, ValidTypesAndDeletedNodesInAFileAreRead) {
    RawFile f;
    f.rootSize = 1;
    f.Add("S", RegSection | RegSorted, 1, 5);
    // A double uses both words of its node, so size is no data length here and may exceed the
    // 8-byte block.
    f.Add("d", RegTypeDouble << 1, 0, 0x3FF80000);
    f.Add("gone", (RegTypeString << 1) | RegDeleted, 0, 0);
    f.Add("i", RegTypeInt << 1, 7, 0);
    f.Add("l", RegTypeStringList << 1, 0, 8);
    // An empty array may point exactly at the end of the data, offset 8 of 8.
    f.Add("n", RegTypeIntArray << 1, 8, 0);
    f.data = {2, 0, 0, 0, 'a', 0, 'b', 0};
    CMemFile file(f.Bytes());
    CRegistry reg;
    reg.Read(&file);
    const RegRef s = reg.FindChild(RegRoot, "S");
    EXPECT_EQ(reg.FindChild(s, "gone"), RegNone);
    EXPECT_EQ(reg.Node(reg.FindChild(s, "i")).value, 7u);
    EXPECT_EQ(reg.Node(reg.FindChild(s, "l")).Type(), RegTypeStringList);
}
