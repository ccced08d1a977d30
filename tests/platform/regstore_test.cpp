#include "platform/regstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/tempdir.h"

using testing_support::Exists;
using testing_support::TempDir;

namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("TARVEL_CONFIG_DIR", (m_dir / "config").c_str(), 1); }
    void TearDown() override { ::unsetenv("TARVEL_CONFIG_DIR"); }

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
    EXPECT_EQ(RegDeleteKey(key, "B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\A"), ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(deep, "x", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueEx(deep, "x", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 2),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(deep), ERROR_INVALID_HANDLE);
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueEx(deep, "x", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    RegCloseKey(key);
}

TEST_F(SettingsStore, ADamagedFileKeepsWhatCanBeRead) {
    m_dir.Write("config/registry.txt", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velkor\\Tarvel]\n"
                                       "\"GameSpeed\"=dword:00000006\n"
                                       "garbage line\n"
                                       "\"Bad\"=dword:xyz\n"
                                       "\"Half\"=sz:\"unterminated\n"
                                       "[\\]\n"
                                       "\"Name\"=sz:\"ok\"\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor\\Tarvel", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(Dword(key, "GameSpeed"), 6u);
    EXPECT_EQ(Text(key, "Bad"), "(missing)");
    EXPECT_EQ(Text(key, "Name"), "(missing)"); // it followed a bad key line
    RegCloseKey(key);
    size_t skipped = 0;
    EXPECT_EQ(platform::CheckSettingsText("[X\\Y]\n\"a\"=hex:01,0\n\"b\"=hex(7):\n", &skipped), 1u);
    EXPECT_EQ(skipped, 1u);
}
