/*
 * Checks both ends of the resource archive format: CResWriter, which builds archives, and
 * CRegistry, which mounts them and looks entries up by path. The reading tests build a small
 * archive in memory or on disk, attach it and compare the bytes found with those put in. Damaged
 * copies of that archive, each with its own lie, must be refused with an exception. The writer
 * tests cover the names it turns away and the lower-casing and sorting of a folder's names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/registry.h"
#include "platform/endian.h"
#include "tests/support/tempdir.h"
#include "tools/mkres/reswriter.h"

using testing_support::TempDir;

namespace {

// Takes the characters without a terminating null, so "UNITS" is stored as 5 bytes.
std::vector<BYTE> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

// Five nodes come out of this: units, logo.bmp and empty.txt at the root, two files under units.
// The two separators are mixed on purpose, as both paths must land in the same section. The checks
// are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
std::vector<BYTE> BuildArchive() {
    CResWriter w;
    std::string error;
    EXPECT_TRUE(w.AddFile("units\\units.reg", Text("UNITS"), &error)) << error;
    EXPECT_TRUE(w.AddFile("units/human.pal", Text("PAL"), &error)) << error;
    EXPECT_TRUE(w.AddFile("logo.bmp", Text("BMPDATA"), &error)) << error;
    EXPECT_TRUE(w.AddFile("empty.txt", {}, &error)) << error;
    std::vector<BYTE> bytes;
    EXPECT_TRUE(w.Build(&bytes, &error)) << error;
    return bytes;
}

// The offset counts from the start of the archive file, not from the end of its header or table.
std::string ReadEntry(const ResEntry& e) {
    std::string s(e.length, '\0');
    e.file->Seek(static_cast<LONG>(e.offset), CFile::begin);
    e.file->Read(s.data(), e.length);
    return s;
}

// The name without its extension becomes the first part of every lookup path: "main.res" is
// searched as main\a.txt.
void Attach(CRegistry& reg, std::vector<BYTE> bytes, const char* name = "graphics.res") {
    reg.AttachArchive(std::make_unique<CMemFile>(std::move(bytes)), name);
}

} // namespace

TEST(Archive, EntriesAreFoundByPathWithEitherSeparator) {
    TempDir dir;
    dir.Write("graphics.res", BuildArchive());
    CRegistry reg;
    reg.OpenArchive((dir.Path() + "/graphics").c_str()); // ".res" added
    EXPECT_STREQ(reg.RootName(), "graphics");
    ResEntry e;
    ASSERT_EQ(reg.FindArchiveEntry("graphics\\units\\units.reg", &e), ArchiveLookup::found);
    EXPECT_EQ(ReadEntry(e), "UNITS");
    ASSERT_EQ(reg.FindArchiveEntry("graphics/units/human.pal", &e), ArchiveLookup::found);
    EXPECT_EQ(ReadEntry(e), "PAL");
    ASSERT_EQ(reg.FindArchiveEntry("graphics\\empty.txt", &e), ArchiveLookup::found);
    EXPECT_EQ(e.length, 0u);

    // Near misses: the archive's name left out, a section instead of a file, another letter case,
    // and a path that goes on through a file.
    EXPECT_EQ(reg.FindArchiveEntry("units\\units.reg", &e), ArchiveLookup::notFound);
    EXPECT_EQ(reg.FindArchiveEntry("graphics\\units", &e), ArchiveLookup::notFound);
    EXPECT_EQ(reg.FindArchiveEntry("graphics\\UNITS\\units.reg", &e), ArchiveLookup::notFound);
    EXPECT_EQ(reg.FindArchiveEntry("graphics\\logo.bmp\\x", &e), ArchiveLookup::notFound);

    // An overridden entry is still in the table, but the lookup must report it as such and not as
    // found.
    reg.Node(reg.FindEntry("graphics\\logo.bmp")).flags |= RegOverridden;
    EXPECT_EQ(reg.FindArchiveEntry("graphics\\logo.bmp", &e), ArchiveLookup::overridden);
}

TEST(Archive, TableOffsetIsUsedOnlyWithoutTheFollowsFlag) {
    // Entry data first, then the table; the flag clear.
    std::vector<BYTE> bytes(24 + 4);
    // The header is six 32-bit fields, 24 bytes. The data takes bytes 24 to 27, so the table
    // offset is 28 and the node count 1.
    PutLE32(bytes.data(), RegSignature);
    PutLE32(bytes.data() + 4, 0);
    PutLE32(bytes.data() + 8, 1);
    PutLE32(bytes.data() + 12, RegSection | RegSorted);
    PutLE32(bytes.data() + 16, 28);
    PutLE32(bytes.data() + 20, 1);
    std::copy_n("DATA", 4, bytes.begin() + 24);
    RegNode node;
    node.SetName("a.txt");
    node.value = 24;
    node.size = 4;
    // Resizing may move the buffer, so the pointer for the node is taken afterwards.
    bytes.resize(28 + 32);
    EncodeRegNode(node, bytes.data() + 28);

    CRegistry reg;
    Attach(reg, bytes, "main.res");
    ResEntry e;
    ASSERT_EQ(reg.FindArchiveEntry("main\\a.txt", &e), ArchiveLookup::found);
    EXPECT_EQ(ReadEntry(e), "DATA");

    // With the flag set the offset field is ignored.
    std::vector<BYTE> follows = BuildArchive();
    // An offset far past the end, so a reader that used it could not find the entry.
    PutLE32(follows.data() + 16, 0xDEADBEEF);
    CRegistry reg2;
    Attach(reg2, follows);
    ASSERT_EQ(reg2.FindArchiveEntry("graphics\\logo.bmp", &e), ArchiveLookup::found);
    EXPECT_EQ(ReadEntry(e), "BMPDATA");
}

TEST(Archive, LyingArchivesAreRefused) {
    const std::vector<BYTE> good = BuildArchive();
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    {
        auto b = good;
        b[1] = 0;
        cases.push_back({"wrong signature", b});
    }
    // 20 bytes cut the 24-byte header short; 40 leave only half of the first 32-byte node.
    cases.push_back({"truncated header", {good.begin(), good.begin() + 20}});
    cases.push_back({"truncated table", {good.begin(), good.begin() + 40}});
    {
        auto b = good;
        // 0x08000000 nodes of 32 bytes are 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so a
        // size check done that way would pass.
        PutLE32(b.data() + 20, 0x08000000);
        cases.push_back({"huge node count", b});
    }
    {
        auto b = good;
        // The flags are rewritten without the follows flag, or the bad offset would be ignored.
        // Adding one 32-byte node to 0xFFFFFFF0 wraps to 16 in 32 bits.
        PutLE32(b.data() + 12, RegSection);
        PutLE32(b.data() + 16, 0xFFFFFFF0);
        cases.push_back({"table offset past the end", b});
    }
    {
        auto b = good;
        // A root run of nine nodes in a table of five.
        PutLE32(b.data() + 8, 9);
        cases.push_back({"root run past the table", b});
    }
    {
        // Every node's size field lies: entries run past the end of the archive.
        auto b = good;
        const DWORD n = GetLE32(b.data() + 20);
        // Sections are passed over, so that only the files' sizes lie.
        for (DWORD i = 0; i < n; ++i)
            if (!(GetLE32(b.data() + 24 + 32 * i + 12) & RegSection))
                PutLE32(b.data() + 24 + 32 * i + 8, 0x7FFFFFFF);
        cases.push_back({"entry past the end", b});
    }
    {
        // The first section's run points back at the root's run.
        auto b = good;
        const DWORD n = GetLE32(b.data() + 20);
        for (DWORD i = 0; i < n; ++i)
            if (GetLE32(b.data() + 24 + 32 * i + 12) & RegSection) {
                PutLE32(b.data() + 24 + 32 * i + 4, 0);
                break;
            }
        cases.push_back({"cycle", b});
    }
    for (const Case& c : cases) {
        CRegistry reg;
        try {
            Attach(reg, c.bytes);
            // Reached only when nothing was thrown; unlike FAIL it does not return, so the
            // remaining cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::generic) << c.what;
        }
        // A refused archive must leave nothing behind that a lookup could find.
        ResEntry e;
        EXPECT_EQ(reg.FindArchiveEntry("graphics\\logo.bmp", &e), ArchiveLookup::notFound);
    }
}

TEST(Archive, MissingArchiveRaisesThePlatformCause) {
    TempDir dir;
    CRegistry reg;
    try {
        reg.OpenArchive((dir / "nothere.res").c_str());
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST(ArchiveWriter, RefusesNamesThatCannotBeStored) {
    std::string error;
    CResWriter w;
    EXPECT_FALSE(w.AddFile("averyveryverylongname.txt", {}, &error));
    EXPECT_NE(error.find("longer than 15"), std::string::npos);
    EXPECT_FALSE(w.AddFile("a\\b c", {}, &error));
    EXPECT_FALSE(w.AddFile("a\\..\\b", {}, &error));
    // Accepted although "a\b c" and "a\..\b" were refused before it, and the next two refusals
    // depend on this entry being stored.
    EXPECT_TRUE(w.AddFile("a\\b", {}, &error));
    EXPECT_FALSE(w.AddFile("a/b", {}, &error));     // stored twice
    EXPECT_FALSE(w.AddFile("a\\b\\c", {}, &error)); // b is a file

    TempDir dir;
    // The names differ only in case, so the test needs a file system that keeps both; lower-cased
    // they collide.
    dir.Write("src/Readme.TXT", "1");
    dir.Write("src/readme.txt", "2");
    CResWriter folder;
    EXPECT_FALSE(folder.AddFolder(dir / "src", &error));
    EXPECT_NE(error.find("stored twice"), std::string::npos) << error;
}

TEST(ArchiveWriter, FolderNamesAreLowerCasedAndSorted) {
    TempDir dir;
    dir.Write("src/Text/Main.TXT", "main");
    dir.Write("src/B.bin", "b");
    dir.Write("src/a.bin", "a");
    CResWriter w;
    std::string error;
    ASSERT_TRUE(w.AddFolder(dir / "src", &error)) << error;
    ASSERT_TRUE(w.WriteFile(dir / "main.res", &error)) << error;
    // The temporary file must be gone once the archive is written.
    EXPECT_FALSE(testing_support::Exists(dir / "main.res.tmp"));

    CRegistry reg;
    reg.OpenArchive((dir / "main.res").c_str());
    ResEntry e;
    ASSERT_EQ(reg.FindArchiveEntry("main\\text\\main.txt", &e), ArchiveLookup::found);
    EXPECT_EQ(ReadEntry(e), "main");
    // The order is that of the lower-cased names: by the bytes of the original ones, B.bin and
    // Text would come before a.bin.
    EXPECT_EQ(reg.Node(reg.ChildRef(RegRoot, 0)).Name(), "a.bin");
    EXPECT_EQ(reg.Node(reg.ChildRef(RegRoot, 1)).Name(), "b.bin");
    EXPECT_EQ(reg.Node(reg.ChildRef(RegRoot, 2)).Name(), "text");
}
