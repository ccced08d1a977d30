/*
 * Checks file access on disk and in memory: positions, lengths, open modes, name matching and the
 * cause carried by each failure. The disk tests work in a temporary folder, writing through one
 * CFile and reading the result through another. Failures reach the caller in two ways, as a false
 * return with a filled exception object from Open, or as a thrown CFileException from the
 * constructor, Seek and Read.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

using testing_support::ReadAll;
using testing_support::TempDir;

TEST(File, WriteSeekReadAndLength) {
    TempDir dir;
    const std::string name = dir / "data.bin";
    {
        // The inner block ends this object's life, so the file is closed before it is opened again
        // for reading.
        CFile f(name.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write("hello world", 11);
        EXPECT_EQ(f.GetPosition(), 11u);
        // Five back from the end of 11 bytes is position 6, so the write replaces "world" in place
        // and the length stays 11.
        f.Seek(-5, CFile::end);
        f.Write("WORLD", 5);
        EXPECT_EQ(f.GetLength(), 11u);
        // Cuts the text to "hello WO", the 8 bytes read back below.
        f.SetLength(8);
        EXPECT_EQ(f.GetLength(), 8u);
    }
    CFile f(name.c_str(), CFile::modeRead);
    // Zeroed, so the 8 bytes read are followed by a terminator and can be compared as a string.
    char buf[32] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 8u);
    EXPECT_STREQ(buf, "hello WO");
    EXPECT_EQ(f.Seek(2, CFile::begin), 2);
    EXPECT_EQ(f.Seek(3, CFile::current), 5);
    EXPECT_EQ(f.Read(buf, 2), 2u);
    EXPECT_EQ(std::memcmp(buf, " W", 2), 0);
    // Position 7 of 8 leaves one byte. A read near the end returns what there is, and one at the
    // end returns 0 without throwing.
    EXPECT_EQ(f.Read(buf, 10), 1u);
    EXPECT_EQ(f.Read(buf, 10), 0u);
}

TEST(File, CreateTruncatesUnlessNoTruncate) {
    TempDir dir;
    const std::string name = dir.Write("keep.txt", "abcdef");
    {
        // The scope closes the file with its 6 bytes intact; the next open, without
        // modeNoTruncate, empties it.
        CFile f(name.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(f.GetLength(), 6u);
    }
    {
        CFile f(name.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(f.GetLength(), 0u);
    }
}

TEST(File, OpenFailuresCarryTheirCause) {
    TempDir dir;
    dir.MakeDir("folder");
    CFile f;
    // One exception object serves all three calls, each failed Open setting the cause anew.
    CFileException e;
    EXPECT_FALSE(f.Open((dir / "missing.txt").c_str(), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    // A missing folder on the way gives the same cause as a missing file, even when creating.
    EXPECT_FALSE(f.Open((dir / "no/such/dir/x").c_str(), CFile::modeCreate | CFile::modeWrite, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(f.Open((dir / "folder").c_str(), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    try {
        CFile g((dir / "missing.txt").c_str(), CFile::modeRead);
        FAIL() << "opened a missing file";
    } catch (const CFileException& ex) {
        EXPECT_EQ(ex.m_cause, CFileException::fileNotFound);
    }
}

TEST(File, ClosedFileAndBadSeek) {
    TempDir dir;
    const std::string name = dir.Write("a", "12345");
    CFile f(name.c_str(), CFile::modeRead);
    try {
        // A position before the start of the file is an error and is not moved to 0.
        f.Seek(-1, CFile::begin);
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    f.Close();
    char c;
    try {
        f.Read(&c, 1);
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
}

TEST(File, OpensProgramNamesOnDisk) {
    TempDir dir;
    dir.Write("Save/Game1.SAV", "saved");
    CFile f((dir.Path() + "\\save\\game1.sav").c_str(), CFile::modeRead);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 5u);
    EXPECT_STREQ(buf, "saved");
    // The name is reported as the program wrote it, not with the capitals it has on disk.
    EXPECT_EQ(f.GetFileName(), "game1.sav");

    // Created files keep the case they were given, in the folder that exists.
    CFile g((dir.Path() + "\\SAVE\\new.sav").c_str(), CFile::modeCreate | CFile::modeWrite);
    g.Write("n", 1);
    g.Close();
    // The file is found in the existing folder Save, so SAVE did not make a second one.
    EXPECT_EQ(ReadAll(dir / "Save/new.sav").size(), 1u);
}

TEST(File, CauseTexts) {
    // The value 99 stands for a cause outside the known ones and gets the text of the generic
    // error.
    struct Case {
        int cause;
        const char* text;
    } cases[] = {
        {CFileException::none, "No error occurred."},
        {CFileException::generic, "An unspecified error occurred."},
        {CFileException::fileNotFound, "The file could not be located."},
        {CFileException::badPath, "All or part of the path is invalid."},
        {CFileException::tooManyOpenFiles, "The permitted number of open files was exceeded."},
        {CFileException::accessDenied, "The file could not be accessed."},
        {CFileException::invalidFile, "There was an attempt to use an invalid file handle."},
        {CFileException::removeCurrentDir, "The current working directory cannot be removed."},
        {CFileException::directoryFull, "There are no more directory entries."},
        {CFileException::badSeek, "There was an error trying to set the file pointer."},
        {CFileException::hardIO, "There was a hardware error."},
        {CFileException::sharingViolation,
         "SHARE.EXE was not loaded, or a shared region was locked."},
        {CFileException::lockViolation,
         "There was an attempt to lock a region that was already locked."},
        {CFileException::diskFull, "The disk is full."},
        {CFileException::endOfFile, "The end of file was reached."},
        {99, "An unspecified error occurred."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CFileException::CauseText(c.cause), c.text) << c.cause;
}

TEST(MemFile, GrowsAndBoundsReads) {
    CMemFile f;
    f.Write("abc", 3);
    // Seeking past the end is allowed. The write then fills the gap at positions 3 and 4 with zero
    // bytes, making 6 in all.
    f.Seek(5, CFile::begin);
    f.Write("z", 1);
    EXPECT_EQ(f.GetLength(), 6u);
    f.SeekToBegin();
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 6u);
    EXPECT_EQ(std::memcmp(buf, "abc\0\0z", 6), 0);
    EXPECT_EQ(f.Read(buf, 8), 0u);
    // Seven back from a length of 6 would be position -1.
    EXPECT_THROW(f.Seek(-7, CFile::end), CFileException);
    // A write over the end keeps what it does not cover and grows the file.
    f.Seek(4, CFile::begin);
    // Positions 4 to 6 are written: the zero at 4 and the "z" at 5 are replaced, and the length
    // grows to 7.
    f.Write("xyz", 3);
    const std::vector<BYTE> taken = f.TakeData();
    // The length is given because the text holds a zero byte, where a plain literal would end.
    EXPECT_EQ(std::string(taken.begin(), taken.end()), std::string("abc\0xyz", 7));
    // Taking the data leaves an empty file with its position back at the start.
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.GetPosition(), 0u);
}
