/*
 * Checks ReadSettings and WriteSettings against a registry store kept in a temporary folder. A
 * test passes the members of a Variables through Targets and then compares both those variables
 * and the global sound, game and display options, since one read or write covers them all. Store
 * and direct registry calls plant raw values, so that the checks made while reading can be tried
 * without WriteSettings. The fixture names the store's folder and resets the globals before any
 * test body runs, and clears both afterwards.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/core/gameglobals.h"
#include "platform/regstore.h"
#include "tests/support/tempdir.h"

namespace {

// The variables the main window and the battle view hold, with their start values.
struct Variables {
    // protocol starts at 3 so that the 0 left by reading an empty store shows as a change and not
    // as an untouched start value.
    int gameSpeed = 4, formation = 1, wimpy = 0, allHp = 0, flyingHp = 1, protocol = 3;
    std::vector<std::string> phoneBook;
    CComPortSettings comPort;
    std::string address = "before";
    int lastCutScene = 2;
    // The targets point into this object, so it must outlive every read or write made with them.
    CSettingsTargets Targets() {
        CSettingsTargets t;
        t.gameSpeed = &gameSpeed;
        t.formationMode = &formation;
        t.wimpyMode = &wimpy;
        t.showAllHitPoints = &allHp;
        t.showFlyingHP = &flyingHp;
        t.protocolChoice = &protocol;
        t.phoneBook = &phoneBook;
        t.comPortSettings = &comPort;
        t.serverAddress = &address;
        t.lastCutScene = &lastCutScene;
        return t;
    }
};

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TARVEL_CONFIG_DIR", (m_dir / "config").c_str(), 1);
        // Reset here as well as in TearDown, because tests outside this fixture change the same
        // globals.
        ResetGlobals();
    }
    // The settings land in globals; other tests of this process start from their defaults,
    // and the options must not keep pointers at a test's variables.
    void TearDown() override {
        ::unsetenv("TARVEL_CONFIG_DIR");
        ResetGlobals();
    }
    static void ResetGlobals() {
        SoundSettings = CSoundSettings();
        GameOptions = CGameOptions();
        Shadows = Lighting = Animation = 1;
    }
    // Creating the key again opens the existing one, so repeated calls gather values in one key. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void Store(const char* name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
        RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
    }
    testing_support::TempDir m_dir;
};

} // namespace

TEST_F(Settings, AnEmptyStoreKeepsEveryDefault) {
    Variables v;
    // 0 is the answer when there is no key to read. With a key present the result is 1, even if
    // the values in it are refused.
    EXPECT_EQ(ReadSettings(v.Targets()), 0);
    EXPECT_EQ(v.gameSpeed, 4);
    EXPECT_EQ(v.formation, 1);
    EXPECT_EQ(v.flyingHp, 1);
    EXPECT_EQ(v.protocol, 0); // set to 0 before the key is opened
    EXPECT_EQ(v.comPort.portNumber, 1u);
    EXPECT_EQ(v.comPort.baudRate, 14400u);
    EXPECT_EQ(v.comPort.flowControl, 4u);
    EXPECT_TRUE(v.phoneBook.empty());
    EXPECT_EQ(v.lastCutScene, 2);
    EXPECT_EQ(GameOptions.Smoothing + GameOptions.TipsMode + GameOptions.AutoCasting, 3);
    EXPECT_EQ(SoundSettings.SoundMusPos, -700);
    EXPECT_EQ(SoundSettings.MusicEnabled, 1);
}

TEST_F(Settings, EverySettingRoundTrips) {
    Variables v;
    v.gameSpeed = 7;
    v.formation = 2;
    v.wimpy = 1;
    v.allHp = 1;
    v.flyingHp = 0;
    v.protocol = 2;
    v.phoneBook = {"555-0101", "555-0199"};
    v.comPort = CComPortSettings{3, 57600, 1, 2, 0};
    v.address = "192.168.1.20";
    v.lastCutScene = 5;
    // GameOptions now holds addresses of v's fields, so v has to stay alive until GameOptions is
    // replaced below.
    GameOptions.Bind(&v.gameSpeed, &v.formation, &v.wimpy, &v.allHp, &v.flyingHp);
    GameOptions.AutoCasting = 2;
    GameOptions.TipsMode = 0;
    SoundSettings.SoundSfxPos = -1500;
    SoundSettings.SoundRandom = 1;
    Lighting = 0;
    EXPECT_EQ(WriteSettings(v.Targets()), 1);

    // Fresh variables and globals, with Lighting back at 1: whatever matches after the read can
    // only have come through the store.
    Variables back;
    SoundSettings = CSoundSettings();
    GameOptions = CGameOptions();
    Lighting = 1;
    EXPECT_EQ(ReadSettings(back.Targets()), 1);
    EXPECT_EQ(back.gameSpeed, 7);
    EXPECT_EQ(back.formation, 2);
    EXPECT_EQ(back.wimpy, 1);
    EXPECT_EQ(back.allHp, 1);
    EXPECT_EQ(back.flyingHp, 0);
    EXPECT_EQ(back.protocol, 2);
    EXPECT_EQ(back.phoneBook, v.phoneBook);
    EXPECT_EQ(back.comPort.baudRate, 57600u);
    EXPECT_EQ(back.comPort.parity, 2u);
    EXPECT_EQ(back.address, "192.168.1.20");
    EXPECT_EQ(back.lastCutScene, 5);
    EXPECT_EQ(GameOptions.AutoCasting, 2);
    EXPECT_EQ(GameOptions.TipsMode, 0);
    EXPECT_EQ(SoundSettings.SoundSfxPos, -1500);
    EXPECT_EQ(SoundSettings.SoundRandom, 1);
    EXPECT_EQ(Lighting, 0);
}

// Each value is judged by itself, so a refused one keeps its default while its neighbours are
// still taken, and the read as a whole returns 1.
TEST_F(Settings, StoredValuesAreCheckedAndStoredDetailsBeatSwitches) {
    Store("GameSpeed", 20);    // past the speed table: the default stays
    Store("FormationMode", 2); // in range
    Store("SoundMusPos", 500); // louder than full: ignored
    Store("Using VxD", 0);     // at least 2
    Store("lastprotocol", 9);  // no such protocol
    Store("Shadows", 1);
    Store("phonebooksize", 3); // one more than the key holds
    HKEY key = nullptr;
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_WRITE, &key);
    const std::string entry(100, '5'); // longer than an entry can be
    // The lengths count the closing null: 100 digits and 1 here, 3 digits and 1 for the next
    // entry.
    RegSetValueEx(key, "phone0", REG_SZ, reinterpret_cast<const BYTE*>(entry.c_str()), 101);
    RegSetValueEx(key, "phone1", REG_SZ, reinterpret_cast<const BYTE*>("112"), 4);
    RegCloseKey(key);

    Shadows = 0; // as after -noshadows
    Variables v;
    EXPECT_EQ(ReadSettings(v.Targets()), 1);
    EXPECT_EQ(v.gameSpeed, 4);
    EXPECT_EQ(v.formation, 2);
    EXPECT_EQ(SoundSettings.SoundMusPos, -700);
    // The value "Using VxD" is what fills lastCutScene: the stored 0 is refused and the start
    // value 2 stays, while the 5 stored further down is taken.
    EXPECT_EQ(v.lastCutScene, 2);
    EXPECT_EQ(v.protocol, 0);
    EXPECT_EQ(Shadows, 1);
    // The size promises three entries but only phone0 and phone1 exist, so two come back, the
    // first cut from 100 characters to 63.
    ASSERT_EQ(v.phoneBook.size(), 2u);
    EXPECT_EQ(v.phoneBook[0].size(), 63u);
    EXPECT_EQ(v.phoneBook[1], "112");

    Store("Using VxD", 5);
    ReadSettings(v.Targets());
    EXPECT_EQ(v.lastCutScene, 5);
}

// The COM settings are taken only as a whole record of values the serial dialog offers; the
// phone book read again replaces what was read before.
TEST_F(Settings, TheComSettingsAreTakenWholeAndValidAndThePhoneBookIsNotRepeated) {
    // The words stand in the order port number, baud rate, stop bits, parity, flow control. The
    // refused records of full length have one bad value each, so a failure points at the check for
    // that field.
    struct Case {
        const char* what;
        std::vector<DWORD> words;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"whole and valid", {4, 115200, 2, 3, 3}, true},
        {"cut short", {4, 115200, 2}, false},
        {"too long", {4, 115200, 2, 3, 3, 7}, false},
        {"no such port", {9, 115200, 2, 3, 3}, false},
        {"no such speed", {2, 12345, 0, 0, 0}, false},
        {"no such stop bits", {2, 19200, 3, 0, 0}, false},
        {"no such parity", {2, 19200, 0, 4, 0}, false},
        {"no such flow control", {2, 19200, 0, 0, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
        // The byte count is what gives away a record of the wrong length: five words make 20
        // bytes, the short one has 12 and the long one 24.
        RegSetValueEx(key, "comportsettings", REG_BINARY,
                      reinterpret_cast<const BYTE*>(c.words.data()),
                      static_cast<DWORD>(c.words.size() * 4));
        RegCloseKey(key);
        Variables v;
        // A start value that is neither the stored record nor the default. It shows that a refused
        // record puts the defaults in place, rather than leaving the variable as it was.
        v.comPort = CComPortSettings{3, 57600, 1, 2, 0};
        ASSERT_EQ(ReadSettings(v.Targets()), 1);
        const CComPortSettings expected =
            c.taken ? CComPortSettings{c.words[0], c.words[1], c.words[2], c.words[3], c.words[4]}
                    : CComPortSettings();
        EXPECT_EQ(v.comPort.portNumber, expected.portNumber);
        EXPECT_EQ(v.comPort.baudRate, expected.baudRate);
        EXPECT_EQ(v.comPort.stopBits, expected.stopBits);
        EXPECT_EQ(v.comPort.parity, expected.parity);
        EXPECT_EQ(v.comPort.flowControl, expected.flowControl);
    }

    // The vector already holds two numbers and is read into twice. If a read appended instead of
    // replacing, it would end with six entries.
    Variables v;
    v.phoneBook = {"555-0101", "555-0199"};
    EXPECT_EQ(WriteSettings(v.Targets()), 1);
    ReadSettings(v.Targets());
    ReadSettings(v.Targets());
    EXPECT_EQ(v.phoneBook, (std::vector<std::string>{"555-0101", "555-0199"}));
}

TEST_F(Settings, AFailedWriteIsReported) {
    // The settings folder can't be made: a file stands where its parent should be.
    m_dir.Write("file", "x");
    ::setenv("TARVEL_CONFIG_DIR", (m_dir / "file/config").c_str(), 1);
    Variables v;
    // The failure is looked for on standard error, where the message must name the full path of
    // the store that could not be written.
    testing::internal::CaptureStderr();
    WriteSettings(v.Targets());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Settings: could not be written to"), std::string::npos) << log;
    EXPECT_NE(log.find(m_dir / "file/config/registry.txt"), std::string::npos) << log;
}
