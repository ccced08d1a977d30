/*
 * Checks how text files become numbered lines, in single tables and in the game's full set of
 * tables. The fixture tests pack files into archives in a temporary folder, mount them under a
 * replaced global file system and load tables by archive path. Tables share one line store, so the
 * order of loading fixes the global line numbers. The last test does the same with the built game
 * folder.
 */
#include "foundation/text/texttable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/files/filesystem.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "tools/mkres/reswriter.h"

using testing_support::TempDir;

namespace {

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = ReplaceFileSystem(std::make_unique<CFileSystem>(m_dir.Path().c_str()));
    }
    // The texts go before the file system they were loaded under is swapped out. The folder
    // outlives both, since members are destroyed after TearDown.
    void TearDown() override {
        FreeGameTexts();
        ReplaceFileSystem(std::move(m_saved));
    }
    // A failed ASSERT leaves only this helper, so the calling test would go on without a mounted
    // archive.
    void Archive(std::vector<std::pair<std::string, std::string>> files) {
        CResWriter w;
        std::string error;
        for (auto& [path, text] : files)
            ASSERT_TRUE(w.AddFile(path, std::vector<BYTE>(text.begin(), text.end()), &error));
        ASSERT_TRUE(w.WriteFile(m_dir / "main.res", &error)) << error;
        MountArchive("main");
    }

    TempDir m_dir;
    std::unique_ptr<CFileSystem> m_saved;
};

struct FatalCalled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

TEST_F(TextTableTest, LinesAndTheirStore) {
    Archive({{"a.txt", "first\r\n\r\nthird\r\n"},
             {"b.txt", "one\r\ntwo"},
             {"lf.txt", "x\ny\n"},
             {"empty.txt", ""}});
    CTextTable a, b, lf, empty;
    a.Load("main\\a.txt");
    EXPECT_EQ(a.Count(), 3);
    EXPECT_STREQ(a.GetText(0), "first");
    EXPECT_STREQ(a.GetText(1), "");
    EXPECT_STREQ(a.GetText(2), "third");

    // A last line without its end is kept.
    b.Load("MAIN\\B.TXT");
    EXPECT_EQ(b.Base(), 3);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_STREQ(b.GetText(1), "two");
    EXPECT_STREQ(TextLine(4), "two");

    lf.Load("main\\lf.txt");
    EXPECT_EQ(lf.Count(), 2);
    EXPECT_STREQ(lf.GetText(1), "y");
    empty.Load("main\\empty.txt");
    EXPECT_EQ(empty.Count(), 0);

    // The tables are freed in the reverse order of loading, which leaves just a's three lines in
    // the store.
    empty.Free();
    lf.Free();
    b.Free();
    EXPECT_EQ(TextLineCount(), 3u);
    EXPECT_STREQ(a.GetText(2), "third");
    EXPECT_STREQ(TextLine(99), "");
    a.Free();
    EXPECT_EQ(TextLineCount(), 0u);

    CTextTable missing;
    EXPECT_THROW(missing.Load("main\\none.txt"), CFileException);
}

#ifndef NDEBUG
TEST_F(TextTableTest, ALineOutsideTheTableIsACallersError) {
    Archive({{"a.txt", "only\r\n"}});
    CTextTable a;
    a.Load("main\\a.txt");
    // The hook is global, hence the restore at the end. ADD_FAILURE records the error without
    // returning, so the restore is still reached.
    auto old = platform::SetFatalHook([](const char* text) { throw FatalCalled(text); });
    try {
        a.GetText(1);
        ADD_FAILURE() << "no error";
    } catch (const FatalCalled& e) {
        EXPECT_NE(std::string(e.what()).find("main\\a.txt"), std::string::npos) << e.what();
    }
    EXPECT_THROW(a.GetText(-1), FatalCalled);
    platform::SetFatalHook(old);
}
#endif

TEST_F(TextTableTest, TunesAndItemNames) {
    std::string ids;
    // An id takes two bytes, low byte first: 500 is 0x01F4 and becomes F4 01. Ids pair with the
    // item name lines by position, so 500 gets Sword and then Axe, 7 gets Shield and 9 gets
    // nothing.
    for (int id : {500, 7, 500, 9}) {
        ids += static_cast<char>(id & 0xFF);
        ids += static_cast<char>(id >> 8);
    }
    ids += '\x01'; // an odd last byte is ignored
    std::vector<std::pair<std::string, std::string>> files{{"text\\help.txt", "help"},
                                                           {"text\\itemname.bin", ids}};
    for (int i = 0; i < TextTableCount - 1; ++i) {
        const std::string path = TextTableFile(static_cast<TextTableId>(i));
        std::string text = "line of " + path + "\r\n";
        if (i == TextTunes)
            text = "battle=music\\battle.wav=loud\r\nnoequals\r\n";
        if (i == TextItemName)
            text = "Sword\r\nShield\r\nAxe\r\n"; // the fourth id has no line
        // The part up to the first backslash is the archive's mount name, which is not stored in
        // the path inside it.
        files.emplace_back(path.substr(path.find('\\') + 1), text);
    }
    Archive(files);
    CResWriter patch;
    std::string error;
    ASSERT_TRUE(patch.AddFile("patch.txt", {'p', '\r', '\n'}, &error));
    ASSERT_TRUE(patch.WriteFile(m_dir / "patch.res", &error));
    MountArchive("patch");

    LoadGameTexts();
    EXPECT_EQ(HelpText, "help");
    // Only the first equals sign splits a line; a line without one is filed under the empty key.
    EXPECT_EQ(TuneMap["battle"], "music\\battle.wav=loud");
    EXPECT_EQ(TuneMap[""], "noequals");
    EXPECT_STREQ(GameText(TextPatch).GetText(0), "p");
    EXPECT_STREQ(TextLine(0), "line of main\\text\\main.txt");

    LoadItemNames();
    ASSERT_EQ(ItemNames.size(), 2u);
    EXPECT_STREQ(ItemNames[500], "Axe");
    EXPECT_STREQ(ItemNames[7], "Shield");
}

TEST(SampleTexts, LoadFromTheBuiltGameFolder) {
    auto saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("graphics.res");
    MountArchive("main.res");
    MountArchive("patch.res");
    LoadGameTexts();
    const CTextTable& main = GameText(TextMain);
    ASSERT_GT(main.Count(), 150);
    for (int n : {0, 140, 141, 150})
        EXPECT_EQ(TextLine(n), main.GetText(n)) << n;
    for (int i = 0; i < TextTableCount; ++i)
        EXPECT_GT(GameText(static_cast<TextTableId>(i)).Count(), 0)
            << TextTableFile(TextTableId(i));
    EXPECT_FALSE(HelpText.empty());
    LoadItemNames();
    EXPECT_FALSE(ItemNames.empty());
    for (const auto& [id, name] : ItemNames)
        EXPECT_NE(std::string(name), "") << id;
    FreeGameTexts();
    EXPECT_EQ(TextLineCount(), 0u);
    ReplaceFileSystem(std::move(saved));
}
