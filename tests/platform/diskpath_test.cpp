/*
 * Checks how paths written with backslashes and in any letter case are judged and matched to real
 * files. The matching tests build a small tree in a temporary folder and ask for it in another
 * spelling.
 */
#include "platform/diskpath.h"

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

using namespace platform;
using testing_support::TempDir;

TEST(DiskPath, SafeRelativeNames) {
    // Two dots are refused only as a whole component, so "a..b" passes while "maps/.." does not.
    // Drive letters, leading separators and the empty path fail as well.
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {
        {"graphics\\units\\units.reg", true},
        {"main/text/help.txt", true},
        {"a..b\\c", true},
        {"..\\secret", false},
        {"maps\\..\\..\\etc", false},
        {"maps/..", false},
        {"\\absolute", false},
        {"/etc/passwd", false},
        {"C:\\windows", false},
        {"c:relative", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(DiskPath, ComponentsMatchWithoutRegardToCase) {
    TempDir dir;
    dir.Write("Graphics/Units/Units.REG", "x");
    EXPECT_EQ(ToDiskPath(dir.Path() + "\\graphics\\units\\units.reg"),
              dir.Path() + "/Graphics/Units/Units.REG");
    // A missing component keeps the rest as written.
    EXPECT_EQ(ToDiskPath(dir.Path() + "\\GRAPHICS\\new\\File.Txt"),
              dir.Path() + "/Graphics/new/File.Txt");
    // An exact match wins over a folded one.
    dir.Write("graphics/a", "y");
    EXPECT_EQ(ToDiskPath(dir.Path() + "/graphics/a"), dir.Path() + "/graphics/a");
}

TEST(DiskPath, Kinds) {
    TempDir dir;
    dir.Write("Main/Id", "1");
    EXPECT_EQ(GetDiskPathKind(dir.Path() + "\\main\\id"), PathKind::file);
    EXPECT_EQ(GetDiskPathKind(dir.Path() + "\\MAIN"), PathKind::directory);
    // A trailing separator asks for a folder, so the file main/id's parent is meant here, yet the
    // answer is absent.
    EXPECT_EQ(GetDiskPathKind(dir.Path() + "\\main\\"), PathKind::absent);
    EXPECT_EQ(GetDiskPathKind(dir.Path() + "\\none"), PathKind::absent);
    EXPECT_EQ(GetLogicalDriveLetters(), "");
}

TEST(DiskPath, FoldingTouchesOnlyAsciiLetters) {
    // The bytes 0xC4 and 0xD6 lie outside ASCII and must come through unchanged.
    EXPECT_EQ(FoldCase("ABC\\Def-\xC4\xD6.RES"), "abc\\def-\xC4\xD6.res");
    EXPECT_TRUE(EqualsNoCase("Units.REG", "units.reg"));
    EXPECT_FALSE(EqualsNoCase("units.reg", "units.re"));
}
