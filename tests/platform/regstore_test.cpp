/*
 * Checks the registry calls, which keep their keys and values in registry.txt in the folder named
 * by TARVEL_CONFIG_DIR. The fixture points that at a folder of its own, and the tests either make
 * calls and look at the file, or write a file by hand and look at what the calls make of it.
 * CheckSettingsText judges a text by itself, apart from the file in use. An open key is looked up
 * anew when it is used, so it notices when the key was deleted or the file replaced.
 */
#include "platform/regstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

using testing_support::Exists;
using testing_support::TempDir;

namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("TARVEL_CONFIG_DIR", (m_dir / "config").c_str(), 1); }
    void TearDown() override { ::unsetenv("TARVEL_CONFIG_DIR"); }

    // A failure is recorded but does not stop the test; the caller then gets a null key.
    HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS);
        return key;
    }
    static DWORD Dword(HKEY key, const char* name) {
        DWORD v = 0, type = 0, size = 4;
        EXPECT_EQ(RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(&v), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        return v;
    }
    static std::string Text(HKEY key, const char* name) {
        // The first call has no buffer and only asks for the size, the second reads into a string
        // of that size. The size counts the closing zero, so "abc" takes 4 bytes; the zero is
        // checked and then taken off.
        DWORD size = 0, type = 0;
        if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS)
            return "(missing)";
        std::string s(size, '\0');
        EXPECT_EQ(RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(s.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(s.back(), '\0');
        s.pop_back();
        return s;
    }

    TempDir m_dir;
};

} // namespace

TEST_F(SettingsStore, ValuesRoundTripThroughTheFile) {
    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor\\Tarvel", &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const DWORD speed = 4;
    // The quotes and the line break would end the value early in a file with one value per line,
    // so they come back only if they are escaped on writing.
    const std::string dir = "/opt/tarvel \"games\"\n";
    const BYTE book[] = {0, 1, 0xFF, '\\'};
    ASSERT_EQ(RegSetValueEx(key, "GameSpeed", REG_DWORD, reinterpret_cast<const BYTE*>(&speed), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "INSTALLDIR", REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                            DWORD(dir.size() + 1)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "PhoneBook", REG_BINARY, book, sizeof book), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(Exists(m_dir / "config/registry.txt"));
    EXPECT_FALSE(Exists(m_dir / "config/registry.txt.tmp"));

    // Opened again (names ignore case), everything reads back from the file.
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\velkor\\TARVEL", 0, KEY_READ, &again),
              ERROR_SUCCESS);
    EXPECT_EQ(Dword(again, "gamespeed"), 4u);
    EXPECT_EQ(Text(again, "InstallDir"), dir);
    BYTE out[8];
    // Two bytes are too few for the four stored. The call fails, but size comes back as 4, so a
    // caller can try again with a buffer that is large enough.
    DWORD size = 2, type = 0;
    EXPECT_EQ(RegQueryValueEx(again, "PhoneBook", &type, out, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    size = sizeof out;
    ASSERT_EQ(RegQueryValueEx(again, "PhoneBook", &type, out, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::memcmp(out, book, 4), 0);
    EXPECT_EQ(Text(again, "Missing"), "(missing)");

    // Replacing keeps one value; deleting removes it.
    const DWORD slower = 2;
    RegSetValueEx(again, "GAMESPEED", REG_DWORD, reinterpret_cast<const BYTE*>(&slower), 4);
    EXPECT_EQ(Dword(again, "GameSpeed"), 2u);
    EXPECT_EQ(RegDeleteValue(again, "PhoneBook"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(again, "PhoneBook"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(again);

    HKEY created = nullptr;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor\\Tarvel", &created, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(created);
}

TEST_F(SettingsStore, KeysAndErrors) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\None", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    HKEY deep = Create("SOFTWARE\\A\\B");
    // The keys on the way exist too.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", 0, KEY_READ, &key), ERROR_SUCCESS);
    // A key with sub-keys is not deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\A"), ERROR_ACCESS_DENIED);
    // Deletion works from the bottom up: once B is gone, by a path relative to the open key, A has
    // no sub-keys left and can go too.
    EXPECT_EQ(RegDeleteKey(key, "B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\A"), ERROR_SUCCESS);
    const DWORD one = 1;
    // deep is still an open handle, but its key was deleted above as B. The error is about the
    // missing key, not the handle, and the write does not bring the key back.
    EXPECT_EQ(RegSetValueEx(deep, "x", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_FILE_NOT_FOUND);
    // A REG_DWORD has to be 4 bytes. The key is missing here as well, yet the wrong size is what
    // gets reported.
    EXPECT_EQ(RegSetValueEx(deep, "x", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 2),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(deep), ERROR_INVALID_HANDLE);
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueEx(deep, "x", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    RegCloseKey(key);
}

namespace {

std::string ReadText(const std::string& path) {
    const std::vector<BYTE> bytes = testing_support::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// A file the store can't use is kept under another name, never replaced, and the game goes on
// with defaults; a second bad file doesn't overwrite the first one's backup.
TEST_F(SettingsStore, AnUnusableFileIsKeptAsideWithAMessage) {
    const std::string good = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\n"
                             "\"GameSpeed\"=dword:00000006\n";
    std::string large = good;
    // Stops at the first length above 1048576 bytes. The added lines are comments, so the size is
    // the one reason to refuse this text.
    while (large.size() <= (size_t(1) << 20))
        large += "; a comment line to make the file larger than the store takes\n";
    const struct {
        const char* what;
        std::string bytes; // empty: a folder in the file's place
        const char* message;
    } cases[] = {
        {"a folder named like it", "", "is a folder"},
        {"cut mid-line", good + "\"Lighting\"=dwo", "line 3 is not a value"},
        {"random bytes", "\x8f\x01garbage\xff\xfe\n\x03", "line 1 is outside any key"},
        {"zero bytes", good + std::string(16, '\0'), "holds a zero byte"},
        {"a key line without its end", "[HKEY_LOCAL_MACHINE\\SOFTWARE\n", "line 1 is not a key"},
        {"an empty key", "[\\]\n", "line 1 names no key"},
        {"larger than a settings file can be", large, "is larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = m_dir / "config/registry.txt";
        // The nested folder makes registry.txt itself a folder, and is looked for later to show
        // that it was moved with its contents.
        if (c.bytes.empty())
            m_dir.MakeDir("config/registry.txt/inside");
        else
            m_dir.Write("config/registry.txt", c.bytes);

        // The capture has to start before the first call on the store, because the file is read,
        // and the message printed, during that call.
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor\\Tarvel", &key, &disposition),
            ERROR_SUCCESS);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(log.find("kept as " + file + ".bad"), std::string::npos) << log;
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY); // defaults: nothing of the file is used
        EXPECT_EQ(Text(key, "GameSpeed"), "(missing)");
        const DWORD one = 1;
        EXPECT_EQ(RegSetValueEx(key, "Lighting", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
                  ERROR_SUCCESS);
        RegCloseKey(key);

        if (c.bytes.empty())
            EXPECT_TRUE(Exists(file + ".bad/inside"));
        else
            EXPECT_EQ(ReadText(file + ".bad"), c.bytes);
        size_t keys = 0;
        std::string error;
        // The file now in place is the one written by RegSetValueEx above, and it has to pass the
        // check that the bad one could not.
        EXPECT_TRUE(platform::CheckSettingsText(ReadText(file), &keys, &error)) << error;

        // The next bad file goes beside the first backup.
        m_dir.Write("config/registry.txt", "not a settings file");
        testing::internal::CaptureStderr();
        // Opening does not create anything: with the bad file moved away there is no key to find,
        // and no new file is needed.
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("kept as " + file + ".bad2"),
                  std::string::npos);
        EXPECT_EQ(ReadText(file + ".bad2"), "not a settings file");
        // Left in place, the backups of this case would take the name .bad, which the next case
        // expects for its own.
        std::filesystem::remove_all(m_dir / "config");
    }
}

// A program that must not replace settings it could not read (the patch installer) has the
// file left as it is: it learns what is wrong, and nothing is written.
TEST_F(SettingsStore, AnUnusableFileCanBeLeftAsItIs) {
    const std::string file = m_dir / "config/registry.txt";
    const std::string bad = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\n\"GameSpeed\"=dwo\n";
    m_dir.Write("config/registry.txt", bad);
    // The switch applies to the whole process. The destructor turns it back on however the test
    // ends, so later tests see bad files moved aside again.
    struct Restore {
        ~Restore() { platform::SetUnreadableSettingsMovedAside(true); }
    } restore;
    platform::SetUnreadableSettingsMovedAside(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::SettingsFileProblem(), "line 2 is not a value");
    HKEY key = nullptr;
    // Reading acts as if the store were empty, while creating a key would mean writing over the
    // file, so it is refused with a different error.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor\\Tarvel", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor\\Tarvel", &key),
              ERROR_ACCESS_DENIED);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("it is left as it is"), std::string::npos) << log;
    EXPECT_EQ(ReadText(file), bad);
    EXPECT_FALSE(Exists(file + ".bad"));

    // A usable file has no problem; back to the rule of the game, a bad one is moved aside.
    m_dir.Write("config/registry.txt", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
    EXPECT_EQ(platform::SettingsFileProblem(), "");
    m_dir.Write("config/registry.txt", bad);
    platform::SetUnreadableSettingsMovedAside(true);
    testing::internal::CaptureStderr();
    // Asking is enough to have the file read and moved aside, and after that there is no problem
    // left to report.
    EXPECT_EQ(platform::SettingsFileProblem(), "");
    // The text is not needed, but the capture must be ended, as gtest allows one capture of stderr
    // at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(file + ".bad"), bad);
}

// Every value that reads from the file writes back in a form that reads back equal.
TEST_F(SettingsStore, EveryKindOfValueReadsBackEqual) {
    // The number in hex(...) is the registry type: 1 for text, 4 for a dword, 7 for a list of
    // strings, while plain hex is binary. The byte form can hold what the short forms can't, such
    // as a dword of two bytes.
    const std::string text =
        "[HKEY_LOCAL_MACHINE\\A]\n"
        "\"text\"=sz:\"quote \\\" back \\\\ tab \\t cr \\r lf \\n \\x01 \xe9\"\n"
        "\"empty text\"=sz:\"\"\n"
        "\"text with a zero byte\"=hex(1):41,00,42\n"
        "\"text as bytes\"=hex(1):41,42\n"
        "\"number\"=dword:fffffffe\n"
        "\"short number\"=hex(4):01,02\n"
        "\"number as bytes\"=hex(4):01,02,03,04\n"
        "\"bytes\"=hex:00,ff,5c\n"
        "\"no bytes\"=hex:\n"
        "\"strings\"=hex(7):61,00,62,00,00\n"
        "\"high type\"=hex(FFFFFFFF):10\n"
        "\"\\x01\\\"name\\n\"=dword:1\n"
        "@=sz:\"unnamed\"\n"
        "[HKEY_LOCAL_MACHINE\\A\\\\b]]\r\n"
        "\"CASE\"=dword:1\n"
        "\"case\"=dword:2\n";
    size_t keys = 0;
    std::string error;
    EXPECT_TRUE(platform::CheckSettingsText(text, &keys, &error)) << error;
    EXPECT_EQ(keys, 2u);

    // Through the store: read, written with another value, read from the new file.
    m_dir.Write("config/registry.txt", text);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const DWORD one = 1;
    // Setting one more value makes the store write the file anew, so the values it read have to
    // pass through its writer.
    ASSERT_EQ(RegSetValueEx(key, "new", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string written = ReadText(m_dir / "config/registry.txt");
    EXPECT_TRUE(platform::CheckSettingsText(written, &keys, &error)) << error << written;
    // The copy goes to another folder, so the store has to read it from there and can't answer
    // from what it already holds.
    m_dir.Write("copy/registry.txt", written);
    ::setenv("TARVEL_CONFIG_DIR", (m_dir / "copy").c_str(), 1);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "a", 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE out[8] = {};
    DWORD size = sizeof out, type = 0;
    ASSERT_EQ(RegQueryValueEx(key, "Text With A Zero Byte", &type, out, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The file gives three bytes, 41,00,42. The fourth is a closing zero that the store supplies,
    // and the zero inside does not cut the text short.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), std::string("A\0B\0", 4));
    EXPECT_EQ(Dword(key, "number"), 0xFFFFFFFEu);
    EXPECT_EQ(Text(key, ""), "unnamed");
    RegCloseKey(key);
    // In the heading above, the doubled backslash counts as one separator, the last bracket ends
    // the line and the one before it belongs to the name. CASE and case name the same value, and
    // the later line wins, hence 2.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A\\B]", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Dword(key, "Case"), 2u);
    RegCloseKey(key);

    // Key names that could not be written on their line are refused.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "A\\line\nbreak", &key), ERROR_INVALID_PARAMETER);
}

// The store reads its file once and again only when it changed, also when another program
// replaced it.
TEST_F(SettingsStore, TheFileIsReadAgainOnlyWhenItChanged) {
    std::string text = "[HKEY_LOCAL_MACHINE\\Big]\n";
    // The numbers stay below 10 because dword digits are hexadecimal: a single decimal digit means
    // the same in both.
    for (int i = 0; i < 20000; ++i)
        text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    m_dir.Write("config/registry.txt", text);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Big", 0, KEY_READ, &key), ERROR_SUCCESS);
    // If each query read the file again, these 20000 would go through 400 million lines. Nothing
    // here measures time, but the test would become very slow.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(Dword(key, ("V" + std::to_string(i)).c_str()), DWORD(i % 10));

    // Replaced by another program, as the patch installer does: the new values are seen.
    m_dir.Write("config/other.txt", "[HKEY_LOCAL_MACHINE\\Big]\n\"v1\"=dword:7\n");
    ASSERT_EQ(
        std::rename((m_dir / "config/other.txt").c_str(), (m_dir / "config/registry.txt").c_str()),
        0);
    // The key was opened before the file was replaced and is still usable; its values now come
    // from the new file.
    EXPECT_EQ(Dword(key, "v1"), 7u);
    EXPECT_EQ(Text(key, "v2"), "(missing)");
    // Rewritten in place.
    m_dir.Write("config/registry.txt", "[HKEY_LOCAL_MACHINE\\Big]\n\"v1\"=dword:18\n");
    // The digits 18 are hexadecimal, so the value is 24. The new text is also one byte longer than
    // the last, so the file differs in size as well as in content.
    EXPECT_EQ(Dword(key, "v1"), 0x18u);
    RegCloseKey(key);
}
