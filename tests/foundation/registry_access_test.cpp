/*
 * Checks the registry from its callers' side: profile-style text compiled, imported and exported,
 * then typed getters and setters, section lists and opening by file name. Small helpers reduce
 * results to plain values, so tables of cases can compare them: the message of a CRegException, or
 * a key's text and type number. Tests that need the disk work inside a TempDir, and the last one
 * also swaps the file system object and puts the old one back. Messages are compared character for
 * character, so a change of wording in the library fails here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "platform/endian.h"
#include "tests/support/tempdir.h"

using testing_support::Exists;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

CRegistry Compiled(const std::string& text) {
    CRegistry reg;
    reg.SetRootName("test.reg");
    reg.CompileText(text);
    return reg;
}

std::string ErrorOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const CRegException& e) {
        return e.what();
    }
    return "(no error)";
}

// Reads through a buffer of exactly size bytes, so a small size tests truncation. The returned
// count must equal the length without the terminator, also when the text is cut or the default is
// used.
std::string Text(const CRegistry& reg, const char* section, const char* key, UINT size = 256) {
    std::vector<char> buf(size);
    const UINT n = reg.GetValueText(section, key, "(missing)", buf.data(), size);
    EXPECT_EQ(n, std::strlen(buf.data()));
    return buf.data();
}

int TypeOf(const CRegistry& reg, const char* section, const char* key) {
    const RegRef k = reg.FindChild(reg.FindChild(RegRoot, section), key);
    return k == RegNone ? -1 : reg.Node(k).Type();
}

} // namespace

TEST(RegistryText, TwoLinesCompileToTheNinetyTwoByteFile) {
    TempDir dir;
    const std::string text = dir.Write("global.txt", "[Global]\r\nCount=3\r\n");
    CRegistry reg;
    reg.ImportText(text.c_str(), (dir / "global").c_str());
    const std::vector<BYTE> bytes = ReadAll(dir / "global.reg");
    // 24 header bytes, two nodes of 32 and a 4-byte data length make 92; an int lives in its node,
    // so the data block is empty.
    ASSERT_EQ(bytes.size(), 92u);
    EXPECT_EQ(GetLE32(bytes.data() + 12), 0x11u);
    EXPECT_EQ(GetLE32(bytes.data() + 24 + 32 + 4), 3u);
    EXPECT_FALSE(Exists(dir / "global.reg.tmp"));

    reg.ExportText((dir / "global.ini").c_str());
    const std::vector<BYTE> exported = ReadAll(dir / "global.ini");
    EXPECT_EQ(std::string(exported.begin(), exported.end()), "[Global]\r\nCount=3\r\n\r\n");

    // Line-feed-only text reads the same.
    CRegistry lf;
    lf.ImportText(dir.Write("lf.txt", "[Global]\nCount=3\n").c_str(), (dir / "lf.reg").c_str());
    EXPECT_EQ(ReadAll(dir / "lf.reg"), bytes);
}

// A value becomes numeric only if all of it parses. A leading space makes " -7" a string, a minus
// is taken in front of the first element only, so "1,-2" stays text, and an int that is too large
// is clamped to 2147483647.
TEST(RegistryText, ValuesAreClassifiedAsThePartOfTheTextTheyHold) {
    struct Case {
        const char* value;
        int type;
        const char* text; // GetValueText of the compiled key
    } cases[] = {
        {"7", RegTypeInt, "7"},
        {"-7", RegTypeInt, "-7"},
        {" -7", RegTypeString, " -7"},
        {"7.0", RegTypeDouble, "7.000000"},
        {"1e5", RegTypeDouble, "100000.000000"},
        {"1,2,3", RegTypeIntArray, "1,2,3"},
        {"1, 2", RegTypeIntArray, "1,2"},
        {"-1,2", RegTypeIntArray, "-1,2"},
        {"1,-2", RegTypeString, "1,-2"},
        {"1.5,2", RegTypeDoubleArray, "1.500000,2.000000"},
        {"", RegTypeString, ""},
        {"   ", RegTypeString, "   "},
        {",", RegTypeString, ","},
        {"-", RegTypeString, "-"},
        {"abc 12", RegTypeString, "abc 12"},
        {"99999999999", RegTypeInt, "2147483647"},
    };
    // Text is rebuilt from the stored value: "1, 2" loses its space and "1e5" comes back with six
    // decimals.
    for (const Case& c : cases) {
        const CRegistry reg = Compiled(std::string("[S]\r\nk=") + c.value + "\r\n");
        EXPECT_EQ(TypeOf(reg, "S", "k"), c.type) << "'" << c.value << "'";
        EXPECT_EQ(Text(reg, "S", "k"), c.text) << "'" << c.value << "'";
    }
}

// Text before the first section header is skipped even without an equals sign, while inside a
// section such a line is an error. Blanks around a key name are dropped, and an empty section
// still counts.
TEST(RegistryText, KeysCommentsAndBlankLines) {
    const CRegistry reg = Compiled("junk before any section\r\n"
                                   "[Units]\r\n"
                                   "\r\n"
                                   "; a comment=1\r\n"
                                   "\tSpeed  =12\r\n"
                                   "VeryLongKeyNameIsCut=5\r\n"
                                   "[Empty]\r\n"
                                   "[Units2]\r\n"
                                   "a=1\r\n");
    EXPECT_EQ(reg.GetInt("Units", "Speed", 0), 12);
    // Names keep 15 characters, so VeryLongKeyNameIsCut is stored as VeryLongKeyName.
    EXPECT_EQ(reg.GetInt("Units", "VeryLongKeyName", 0), 5);
    EXPECT_EQ(reg.GetInt("Units", "; a comment", -1), -1);
    EXPECT_EQ(reg.GetInt("Units2", "a", 0), 1);
    std::vector<std::string> names;
    reg.GetSectionNameArray(names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Units", "Empty", "Units2"})); // text order until sorted
}

// Neighbouring lines with the same key and string values merge into a list; an empty value adds an
// empty element rather than being skipped.
TEST(RegistryText, RepeatedKeysMakeStringLists) {
    const CRegistry reg = Compiled("[S]\r\nline=one\r\nline=two\r\nline=\r\nsingle=x\r\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(reg.GetStringArray("S", "line", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(Text(reg, "S", "line"), "one");
    ASSERT_TRUE(reg.GetStringArray("S", "single", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"x"}));
    EXPECT_FALSE(reg.GetStringArray("S", "none", lines));
    // A missing key returns false and leaves the vector alone: the one element is the "x" of the
    // call before.
    EXPECT_EQ(lines.size(), 1u);
}

// Only strings may repeat a key, and only on adjacent lines. The message depends on the first
// value: k=1 then k=2 is a plain duplicate, while k=a then k=5 starts a string list and fails on
// the type.
TEST(RegistryText, CompileErrors) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[S]\r\nnoequals\r\n", " = missed. check the section S"},
        {"[S]\r\nk=1\r\nk=2\r\n",
         "The key k duplicated in the section S,\n what allowed only for srtings"},
        {"[S]\r\nk=a\r\nj=b\r\nk=c\r\n",
         "Multi - string keys should place together:\n key k , section S"},
        {"[S]\r\nk=a\r\nk=5\r\n",
         "Types of multi - string keys should be equal:\n key k , section S"},
    };
    for (const Case& c : cases) {
        CRegistry reg;
        EXPECT_EQ(ErrorOf([&] { reg.CompileText(c.text); }), c.error);
        // A failed compile must leave no half-built tree behind.
        EXPECT_EQ(reg.NodeCount(), 0u);
    }
}

TEST(RegistryText, FailedImportLeavesNoFile) {
    TempDir dir;
    CRegistry reg;
    const std::string bad = dir.Write("bad.txt", "[S]\r\nnoequals\r\n");
    EXPECT_EQ(ErrorOf([&] { reg.ImportText(bad.c_str(), (dir / "out.reg").c_str()); }),
              " = missed. check the section S");
    EXPECT_FALSE(Exists(dir / "out.reg"));
    EXPECT_FALSE(Exists(dir / "out.reg.tmp"));

    // An earlier good output stays as it was.
    dir.Write("out.reg", "previous");
    EXPECT_NE(ErrorOf([&] { reg.ImportText(bad.c_str(), (dir / "out.reg").c_str()); }),
              "(no error)");
    // Eight bytes is the length of "previous", so the old output was not truncated.
    EXPECT_EQ(ReadAll(dir / "out.reg").size(), 8u);

    EXPECT_EQ(ErrorOf([&] { reg.ImportText((dir / "none.txt").c_str(), (dir / "x.reg").c_str()); }),
              "could`t open ini file.");
    EXPECT_FALSE(Exists(dir / "x.reg"));
    // The source is the faulty text again, yet the message is about the output path: that error
    // wins over the compile error.
    EXPECT_EQ(ErrorOf([&] { reg.ImportText(bad.c_str(), (dir / "no/such/dir/x.reg").c_str()); }),
              " Could`t create registry file :The file could not be located.");
}

TEST(RegistryText, ExportThenImportReproducesTheTree) {
    CRegistry reg;
    reg.SetString("Hero", "Name", "Aldric the Bold");
    reg.SetInt("Hero", "Level", -3);
    reg.SetDouble("Hero", "Speed", 1.25);
    reg.SetIntArray("Hero", "Stats", {10, 20, 30, 40});
    reg.SetDoubleArray("Hero", "Weights", {0.5, 2.0});
    reg.SetStringList("Hero", "Lines", {"first", "second"});
    reg.SetString("Other", "Empty", "");

    TempDir dir;
    reg.ExportText((dir / "hero.ini").c_str());
    CRegistry back;
    back.ImportText((dir / "hero.ini").c_str(), (dir / "hero.reg").c_str());
    for (const char* key : {"Name", "Level", "Speed", "Stats", "Weights", "Lines"}) {
        EXPECT_EQ(Text(back, "Hero", key), Text(reg, "Hero", key)) << key;
        EXPECT_EQ(TypeOf(back, "Hero", key), TypeOf(reg, "Hero", key)) << key;
    }
    // Text shows a list's first element only, so the whole list needs its own check.
    std::vector<std::string> lines;
    back.GetStringArray("Hero", "Lines", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Text(back, "Other", "Empty"), "");

    // An existing name gets a dash, then two.
    reg.ExportText((dir / "hero.ini").c_str());
    reg.ExportText((dir / "hero.ini").c_str());
    EXPECT_TRUE(Exists(dir / "-hero.ini"));
    EXPECT_TRUE(Exists(dir / "--hero.ini"));
}

TEST(RegistryAccess, GetterResultsAndErrors) {
    CRegistry reg;
    reg.SetInt("S", "big", 300);
    reg.SetDouble("S", "half", 1.5);
    reg.SetIntArray("S", "rect", {10, 20, 30, 40});
    reg.SetIntArray("S", "three", {1, 2, 3});
    reg.SetString("S", "empty", "");
    reg.SetString("S", "text", "hello");

    EXPECT_EQ(reg.GetInt("S", "big", 0), 300);
    EXPECT_EQ(reg.GetInt("S", "none", 42), 42);
    EXPECT_EQ(reg.GetInt("None", "big", 42), 42);
    EXPECT_EQ(reg.GetDouble("S", "half", 0), 1.5);
    EXPECT_EQ(Text(reg, "S", "half"), "1.500000");
    // "1,2,3" and its terminator are six bytes, yet a six-byte buffer yields "1,2,": array text
    // needs more room than its bare length, unlike the plain string below.
    EXPECT_EQ(Text(reg, "S", "three", 6), "1,2,");
    EXPECT_EQ(Text(reg, "S", "text", 4), "hel");
    EXPECT_EQ(Text(reg, "S", "none", 5), "(mis");
    EXPECT_EQ(reg.GetString("S", "big", ""), "300");

    std::vector<DWORD> dwords;
    std::vector<BYTE> bytes;
    std::vector<WORD> words;
    std::vector<int> ints{9};
    EXPECT_TRUE(reg.GetDWordArray("S", "big", dwords));
    EXPECT_EQ(dwords, (std::vector<DWORD>{300}));
    EXPECT_TRUE(reg.GetByteArray("S", "big", bytes));
    // Elements are narrowed without an error: 300 modulo 256 is 44.
    EXPECT_EQ(bytes, (std::vector<BYTE>{44}));
    EXPECT_TRUE(reg.GetWordArray("S", "three", words));
    EXPECT_EQ(words, (std::vector<WORD>{1, 2, 3}));
    // ints starts as {9}, so finding it empty proves that the getter cleared it. The byte and word
    // versions throw on the same empty string, as the table shows.
    EXPECT_TRUE(reg.GetIntArray("S", "empty", ints));
    EXPECT_TRUE(ints.empty());
    EXPECT_FALSE(reg.GetIntArray("S", "none", ints));

    CRect r;
    EXPECT_TRUE(reg.GetRect("S", "rect", r));
    // The four ints are left, top, width and height: 10 + 30 gives right 40 and 20 + 40 gives
    // bottom 60.
    EXPECT_EQ(r, CRect(10, 20, 40, 60));

    // Each row holds a callable because the failing call must run inside ErrorOf. Captures are by
    // reference, so rows share reg and the vectors above. The setter rows show that an existing
    // key keeps its type: storing another type is refused and does not convert the key.
    struct Case {
        std::function<void()> op;
        const char* error;
    } cases[] = {
        {[&] { reg.GetInt("S", "half", 0); }, "not an int associated with specified key"},
        {[&] { reg.GetDouble("S", "big", 0); }, "not an double associated with specified key"},
        {[&] { reg.GetByteArray("S", "empty", bytes); },
         "not an int array associated with specified key"},
        {[&] { reg.GetWordArray("S", "empty", words); },
         "not an int array associated with specified key"},
        {[&] { reg.GetIntArray("S", "text", ints); },
         "not an int array associated with specified key"},
        {[&] {
             std::vector<std::string> s;
             reg.GetStringArray("S", "big", s);
         },
         "not an string array or single string associated with specified key"},
        {[&] {
             std::vector<double> d;
             reg.GetDoubleArray("S", "three", d);
         },
         "not an double array associated with specified key"},
        {[&] { reg.GetRect("S", "three", r); },
         "not an int array with size 4 associated with specified key, cant make CRect from it"},
        {[&] { reg.SetInt("S", "text", 1); }, "not an int associated with specified key"},
        {[&] { reg.SetString("S", "big", "x"); }, "not a string associated with specified key"},
        {[&] { reg.SetIntArray("S", "half", {1}); },
         "not an int array associated with specified key"},
        {[&] { reg.SetDoubleArray("S", "three", {1}); },
         "not an double array associated with specified key"},
        {[&] { reg.SetStringList("S", "big", {"a"}); },
         "not a string associated with specified key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.op), c.error);
    // A refused setter changed nothing.
    EXPECT_EQ(Text(reg, "S", "text"), "hello");
    EXPECT_EQ(reg.GetInt("S", "big", 0), 300);
}

TEST(RegistryAccess, UnknownTypesCannotBeShownAsText) {
    CRegistry reg;
    reg.SetString("S", "odd", "x");
    RegNode& n = reg.Node(reg.FindChild(reg.FindChild(RegRoot, "S"), "odd"));
    // The type number sits one bit up in the flags word, so 6 is shifted by one after the old type
    // is masked out. Other flags, value and size stay, leaving the type as the one reason to
    // throw.
    n.flags = (n.flags & ~RegTypeMask) | (6 << 1);
    EXPECT_EQ(ErrorOf([&] { Text(reg, "S", "odd"); }), "UNKNOWN TYPE. CANT CONVERT");
}

TEST(RegistryAccess, ReplacedValuesKeepTheBlockConsistent) {
    CRegistry reg;
    reg.SetString("S", "a", "short");
    reg.SetIntArray("S", "n", {1, 2, 3, 4, 5});
    for (int i = 0; i < 50; ++i) {
        // Length is 40 when i is a multiple of 7, else 3. The last pass, i = 49, is such a
        // multiple, and 49 % 26 = 23 picks 'x', hence the forty x expected below.
        reg.SetString("S", "a", std::string(i % 7 == 0 ? 40 : 3, char('a' + i % 26)).c_str());
        // T0 to T4 are rewritten in turn and the last write wins: T4 ends at i = 49 and T2 at i =
        // 47, which are also their lengths.
        const std::string section = "T" + std::to_string(i % 5);
        reg.SetString(section.c_str(), "k", std::string(i, 'k').c_str());
    }
    EXPECT_EQ(Text(reg, "S", "a"), std::string(40, 'x'));
    EXPECT_EQ(Text(reg, "T4", "k"), std::string(49, 'k'));

    // A shorter array reads back at its own length.
    EXPECT_EQ(reg.SetIntArray("S", "n", {7, 8}), 2);
    std::vector<int> ints;
    reg.GetIntArray("S", "n", ints);
    EXPECT_EQ(ints, (std::vector<int>{7, 8}));

    // What is written reads back the same.
    CMemFile f;
    reg.Write(&f);
    f.SeekToBegin();
    CRegistry back;
    back.Read(&f);
    EXPECT_EQ(Text(back, "S", "a"), std::string(40, 'x'));
    EXPECT_EQ(Text(back, "T2", "k"), std::string(47, 'k'));
    back.GetIntArray("S", "n", ints);
    EXPECT_EQ(ints, (std::vector<int>{7, 8}));
}

TEST(RegistryAccess, SectionNamesFillTheBufferLikeTheProfileCall) {
    CRegistry reg;
    reg.SetInt("Alpha", "k", 1);
    reg.SetInt("Beta", "k", 1);
    char buf[64];
    // Both names with their terminators, 6 + 5, are counted, but not the extra zero that ends the
    // list.
    EXPECT_EQ(reg.GetSectionNames(buf, sizeof buf), 11u);
    EXPECT_EQ(std::string(buf, 12), std::string("Alpha\0Beta\0\0", 12));
    char small[9];
    // When the names do not fit, the result is the buffer size less two, for the double zero at
    // the end: 9 - 2 = 7.
    EXPECT_EQ(reg.GetSectionNames(small, sizeof small), 7u);
    EXPECT_EQ(std::string(small, 9), std::string("Alpha\0B\0\0", 9));
    // The first name fills all but the last byte: nothing of the second fits.
    char tiny[7];
    EXPECT_EQ(reg.GetSectionNames(tiny, sizeof tiny), 5u);
    EXPECT_EQ(std::string(tiny, 7), std::string("Alpha\0\0", 7));
}

TEST(RegistryAccess, OpenReadsThroughTheFileSystem) {
    TempDir dir;
    // The old file system must go back at the end, or later lookups would still go to this
    // temporary directory.
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    CRegistry source;
    source.SetInt("Global", "Count", 3);
    {
        CFile out((dir / "scenario.reg").c_str(), CFile::modeCreate | CFile::modeWrite);
        source.Write(&out);
    }
    // The requested name differs in case from the file on disk and must still be found; the root
    // name keeps the requested spelling without the extension.
    CRegistry reg("Scenario.reg");
    EXPECT_STREQ(reg.RootName(), "Scenario");
    EXPECT_EQ(reg.GetInt("Global", "Count", 0), 3);
    EXPECT_EQ(ErrorOf([] { CRegistry missing("missing.reg"); }),
              " Could`t create registry file :The file could not be located.");
    ReplaceFileSystem(std::move(saved));
}
