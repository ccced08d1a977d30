/*
 * Checks name lookup, mounting, seeking and error causes of the game's file system on real files
 * in a temporary folder. Each test prepares archives or loose files there, then mounts and opens
 * them through the global functions and CResFile and compares the text or the error cause. Both
 * work on the one installed file system, so the fixture replaces it before each test and restores
 * it after. Files must be written before the mount or open that needs them.
 */
#include "foundation/files/filesystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tools/mkres/reswriter.h"

using testing_support::TempDir;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ReplaceFileSystem hands back the file system that was installed, which is kept here so
        // that TearDown can put it back.
        m_saved = ReplaceFileSystem(std::make_unique<CFileSystem>(m_dir.Path().c_str()));
    }
    // The returned test file system is destroyed at the end of this statement, while m_dir and its
    // files still exist.
    void TearDown() override { ReplaceFileSystem(std::move(m_saved)); }

    // The entry paths carry no archive name: the root comes from diskName when it is mounted, so
    // a.txt in main.res opens as main\a.txt. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    void MakeArchive(const std::string& diskName,
                     std::vector<std::pair<std::string, std::string>> files) {
        CResWriter w;
        std::string error;
        for (auto& [path, text] : files)
            ASSERT_TRUE(w.AddFile(path, std::vector<BYTE>(text.begin(), text.end()), &error))
                << error;
        ASSERT_TRUE(w.WriteFile(m_dir / diskName, &error)) << error;
    }

    // The CResFile constructor throws on a name it can't open, so a missing file ends the test
    // with an exception and can't pass as an empty string.
    static std::string ReadWhole(const char* name) {
        CResFile f(name, CFile::modeRead);
        std::string s(f.GetLength(), '\0');
        EXPECT_EQ(f.Read(s.data(), f.GetLength()), f.GetLength());
        return s;
    }

    static int OpenCause(const char* name, UINT flags = CFile::modeRead) {
        CResFile f;
        // 1234 serves as a mark: a returned 1234 means Open did not touch the record. On success
        // Open has to store none, which the comparison below checks in both directions.
        CFileException e(1234);
        const BOOL ok = f.Open(name, flags, &e);
        EXPECT_EQ(ok != FALSE, e.m_cause == CFileException::none) << name;
        return e.m_cause;
    }

    TempDir m_dir;
    std::unique_ptr<CFileSystem> m_saved;
};

} // namespace

TEST_F(FileSystemTest, ArchiveComesBeforeDiskAndNamesFoldTheirCase) {
    MakeArchive("main.res", {{"text\\help.txt", "archive"}});
    m_dir.Write("main/text/help.txt", "disk");
    m_dir.Write("main/text/only.txt", "disk only");
    MountArchive("MAIN.RES");
    EXPECT_EQ(ReadWhole("main\\text\\help.txt"), "archive");
    EXPECT_EQ(ReadWhole("MAIN\\Text\\HELP.TXT"), "archive");
    EXPECT_EQ(ReadWhole("main/text/help.txt"), "archive");
    EXPECT_EQ(ReadWhole("Main/Text\\Only.txt"), "disk only");
    EXPECT_EQ(OpenCause("main\\text\\missing.txt"), CFileException::fileNotFound);
}

TEST_F(FileSystemTest, UpdateListSendsNamesToDisk) {
    MakeArchive("main.res", {{"a.txt", "archive a"}, {"b.txt", "archive b"}, {"c.txt", "c"}});
    MakeArchive("patch.res", {{"x.txt", "x"}});
    m_dir.Write("main/a.txt", "disk a");
    // The list mixes CR LF and bare LF line ends and holds an empty line, so the reader has to
    // cope with each of them.
    m_dir.Write("update.lst", "main\\a.txt\r\nmain\\b.txt\nMAIN\\C.TXT\n\nmain\\x.txt\n");
    MountArchive("main");
    MountArchive("patch");
    EXPECT_EQ(LoadUpdateList((m_dir / "update.lst").c_str()), 0);

    EXPECT_EQ(ReadWhole("main\\a.txt"), "disk a");
    // Overridden without a disk copy: not found, although the archive holds it.
    EXPECT_EQ(OpenCause("main\\b.txt"), CFileException::fileNotFound);
    // Lines are matched as written: capitals match nothing.
    EXPECT_EQ(ReadWhole("main\\c.txt"), "c");
    // The listed main\x.txt has the same entry name but another root, so the entry in patch stays
    // visible.
    EXPECT_EQ(ReadWhole("patch\\x.txt"), "x");

    // A missing list changes nothing.
    EXPECT_EQ(LoadUpdateList((m_dir / "none.lst").c_str()), 0);
}

TEST_F(FileSystemTest, OverriddenEntryStopsTheArchiveSearch) {
    // Two archives with the same root name, both holding the entry.
    m_dir.MakeDir("second");
    MakeArchive("main.res", {{"dup.txt", "first"}});
    MakeArchive("second/main.res", {{"dup.txt", "second"}});
    MountArchive("main.res");
    TheFileSystem().MountArchive("second\\main.res");
    ASSERT_EQ(TheFileSystem().ArchiveCount(), 2u);
    EXPECT_EQ(ReadWhole("main\\dup.txt"), "first");
    // The mark stops the search at the first archive instead of passing on to the second, and no
    // disk copy exists, so the open fails.
    TheFileSystem().MarkOverridden("main\\dup.txt");
    EXPECT_EQ(OpenCause("main\\dup.txt"), CFileException::fileNotFound);
}

TEST_F(FileSystemTest, SeekAndReadStayInsideTheEntry) {
    const std::string data(50, 'd');
    // Entries on both sides of x.bin make a read that leaves its 50 bytes show up as other letters
    // or a wrong count.
    MakeArchive("main.res", {{"pad.bin", "PADDING"}, {"x.bin", data}, {"z.bin", "ZZZZ"}});
    MountArchive("main");
    CResFile f("main\\x.bin", CFile::modeRead);
    const LONG length = static_cast<LONG>(f.GetLength());
    ASSERT_EQ(length, 50);
    char buf[128];

    f.Seek(length - 10, CFile::begin);
    EXPECT_EQ(f.Read(buf, 100), 10u);
    EXPECT_EQ(std::string(buf, 10), std::string(10, 'd'));
    EXPECT_EQ(f.Read(buf, 100), 0u);
    EXPECT_EQ(f.GetPosition(), 50u);

    // Each seek starts at position 40.
    struct Case {
        LONG offset;
        UINT from;
        LONG result; // -1: badSeek
    } cases[] = {
        {0, CFile::begin, 0},     {50, CFile::begin, 50},   {51, CFile::begin, -1},
        {-1, CFile::begin, -1},   {-length, CFile::end, 0}, {-length - 1, CFile::end, -1},
        {1, CFile::end, -1},      {-10, CFile::end, 40},    {10, CFile::current, 50},
        {11, CFile::current, -1}, {-40, CFile::current, 0}, {-41, CFile::current, -1},
    };
    // Valid targets run from 0 to 50, the end included: from 40, +10 gives 50 and is accepted, +11
    // gives 51 and is refused. From the end, -50 gives 0 and -51 falls before the start.
    for (const Case& c : cases) {
        f.Seek(40, CFile::begin);
        try {
            EXPECT_EQ(f.Seek(c.offset, c.from), c.result) << c.offset << " from " << c.from;
        } catch (const CFileException& e) {
            EXPECT_EQ(c.result, -1) << c.offset << " from " << c.from;
            EXPECT_EQ(e.m_cause, CFileException::badSeek);
            EXPECT_EQ(f.GetPosition(), 40u);
        }
    }
    f.Seek(40, CFile::begin);
    EXPECT_EQ(f.Seek(3, 7), 40); // an unknown origin leaves the position
}

TEST_F(FileSystemTest, WritingIsRefused) {
    MakeArchive("main.res", {{"a.txt", "a"}});
    MountArchive("main");
    CResFile f("main\\a.txt", CFile::modeRead);
    // Runs op and returns the cause of the CFileException it throws, or -1 when nothing is thrown,
    // so a call that succeeds can't match an expected cause.
    auto cause = [](auto&& op) {
        try {
            op();
        } catch (const CFileException& e) {
            return e.m_cause;
        }
        return -1;
    };
    EXPECT_EQ(cause([&] { f.Write("x", 1); }), CFileException::accessDenied);
    EXPECT_EQ(cause([&] { f.SetLength(0); }), CFileException::accessDenied);
    EXPECT_EQ(cause([&] { f.LockRange(0, 1); }), CFileException::accessDenied);
    EXPECT_EQ(cause([&] { f.UnlockRange(0, 1); }), CFileException::accessDenied);
    EXPECT_EQ(cause([&] { delete f.Duplicate(); }), CFileException::accessDenied);

    // Open with the write bit fails and leaves the error record alone.
    CResFile g;
    CFileException e(CFileException::hardIO);
    EXPECT_FALSE(g.Open("main\\a.txt", CFile::modeWrite, &e));
    EXPECT_EQ(e.m_cause, CFileException::hardIO);
    // modeReadWrite is accepted, unlike modeWrite, and leaves g open for the checks after Close
    // below.
    EXPECT_TRUE(g.Open("main\\a.txt", CFile::modeReadWrite, &e));
    EXPECT_EQ(cause([] { CResFile h("main\\a.txt", CFile::modeWrite); }),
              CFileException::accessDenied);
    // The constructor reports accessDenied for a missing name as well, where Open reports
    // fileNotFound.
    EXPECT_EQ(cause([] { CResFile h("main\\none.txt", CFile::modeRead); }),
              CFileException::accessDenied);

    g.Close();
    char c;
    EXPECT_EQ(cause([&] { g.Read(&c, 1); }), CFileException::invalidFile);
    EXPECT_EQ(cause([&] { g.Seek(0, CFile::begin); }), CFileException::invalidFile);
}

TEST_F(FileSystemTest, ClosingReleasesDiskFilesAndKeepsArchivesOpen) {
    MakeArchive("main.res", {{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
    m_dir.Write("disk.txt", "on disk");
    MountArchive("main");
    {
        CResFile d("disk.txt", CFile::modeRead);
        EXPECT_EQ(TheFileSystem().OpenFileCount(), 1u);
        EXPECT_NE(d.m_hFile, CFile::hFileNull);
    }
    EXPECT_EQ(TheFileSystem().OpenFileCount(), 0u);

    CResFile a("main\\a.txt", CFile::modeRead);
    CResFile b("main\\b.txt", CFile::modeRead);
    EXPECT_EQ(TheFileSystem().OpenFileCount(), 0u);
    char x[2], y[2];
    // The reads alternate between two entries of one archive: each CResFile keeps its own
    // position, so the second read of a goes on in a.txt whatever b has read in between.
    a.Read(x, 2);
    b.Read(y, 2);
    a.Read(x, 2);
    EXPECT_EQ(std::string(x, 2), "aa");
    EXPECT_EQ(std::string(y, 2), "bb");
    a.Close();
    EXPECT_EQ(a.m_hFile, CFile::hFileNull);
    EXPECT_EQ(ReadWhole("main\\b.txt"), "bbbb");
    // A closed file opens again.
    EXPECT_TRUE(a.Open("main\\a.txt", CFile::modeRead));
    EXPECT_EQ(a.GetLength(), 4u);
}

TEST_F(FileSystemTest, NamesThatLeaveTheGameFolderAreRefused) {
    TempDir outside;
    outside.Write("secret.txt", "secret");
    m_dir.MakeDir("sub");
    // This file exists, so the refusal comes from the name and not from a missing file.
    const std::string absolute = outside / "secret.txt";
    const std::string longName(2000, 'a');
    const char* names[] = {absolute.c_str(), "..\\secret.txt", "sub\\..\\..\\secret.txt",
                           "C:\\secret.txt", longName.c_str()};
    for (const char* name : names)
        EXPECT_EQ(OpenCause(name), CFileException::badPath) << name;
    EXPECT_THROW(MountArchive("../main.res"), CFileException);
}

TEST_F(FileSystemTest, SearchPathsAndMounting) {
    EXPECT_EQ(TheFileSystem().SearchPaths().front(), m_dir.Path());
    m_dir.MakeDir("Install");
    m_dir.Write("plain.txt", "x");
    AddSearchPath((m_dir.Path() + "\\INSTALL").c_str());
    EXPECT_EQ(TheFileSystem().SearchPaths().size(), 2u);

    // A plain file, a missing folder and a trailing backslash are refused with the same cause.
    for (const std::string& bad :
         {m_dir / "plain.txt", m_dir / "none", m_dir.Path() + "\\install\\"}) {
        try {
            AddSearchPath(bad.c_str());
            ADD_FAILURE() << bad;
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::badPath) << bad;
        }
    }

    // A bad archive in the first directory: the next directory's copy is mounted.
    m_dir.Write("music.res", "not an archive at all, just text");
    CResWriter w;
    std::string error;
    ASSERT_TRUE(w.AddFile("track1.wav", {1, 2, 3}, &error));
    ASSERT_TRUE(w.WriteFile(m_dir / "Install/music.res", &error));
    MountArchive("music");
    EXPECT_EQ(TheFileSystem().ArchiveCount(), 1u);
    EXPECT_EQ(ReadWhole("music\\track1.wav"), std::string("\1\2\3", 3));

    try {
        MountArchive("speech");
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST_F(FileSystemTest, PathKindsAndJoins) {
    m_dir.Write("f.txt", "1");
    // The kinds are 1 for a file, 2 for a directory and 0 for anything else, which includes a
    // directory written with a trailing backslash.
    EXPECT_EQ(GetPathKind((m_dir / "f.txt").c_str()), 1);
    EXPECT_EQ(GetPathKind(m_dir.Path().c_str()), 2);
    EXPECT_EQ(GetPathKind((m_dir / "none").c_str()), 0);
    EXPECT_EQ(GetPathKind((m_dir.Path() + "\\").c_str()), 0);
    // No drives on this system.
    EXPECT_EQ(GetPathKind("C:\\"), 0);

    // A backslash is added only where the folder doesn't end with one, and also after a path
    // written with slashes.
    EXPECT_EQ(JoinSearchPath("D:\\", "main.res"), "D:\\main.res");
    EXPECT_EQ(JoinSearchPath("D:\\games", "main.res"), "D:\\games\\main.res");
    EXPECT_EQ(JoinSearchPath("/opt/tarvel", "main.res"), "/opt/tarvel\\main.res");
}

TEST_F(FileSystemTest, CaseFoldingCanBeSwitchedOff) {
    EXPECT_EQ(FoldPathCase("Graphics\\Units.REG"), "graphics\\units.reg");
    // The return value is the new state, 0 for off. The second call turns folding back on, as it
    // was at the start.
    EXPECT_EQ(ToggleCaseFolding(), 0);
    EXPECT_EQ(FoldPathCase("Graphics\\Units.REG"), "Graphics\\Units.REG");
    EXPECT_EQ(ToggleCaseFolding(), 1);
    CFileException e(CFileException::badSeek);
    EXPECT_STREQ(FileErrorText(&e), "There was an error trying to set the file pointer.");
}
