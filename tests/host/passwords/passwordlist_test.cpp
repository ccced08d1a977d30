// The password file and the list of an internet server: records written by the tool's
// functions hold salted hashes only; logins are checked against them, case-sensitively; the
// file is read again when it changes (also twice in one second) and a file that goes takes the
// list out of force until it is opened again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/passwords/passwordlist.h"
#include "tests/support/tempdir.h"

namespace {

using testing_support::TempDir;

std::string Login(const std::string& name, const std::string& password) {
    return name + kLoginSeparator + password;
}

// The cheapest cost keeps the tests quick; the cost is part of each record's hash.
constexpr int kTestCost = kMinPasswordCost;

class PasswordListTest : public ::testing::Test {
protected:
    void SetUp() override { file = dir / "passbase.txt"; }

    void Set(const std::string& name, const std::string& password) {
        std::string error;
        ASSERT_TRUE(SetPasswordRecord(file, name, password, kTestCost, &error)) << error;
    }
    std::string Text() const {
        const std::vector<BYTE> bytes = testing_support::ReadAll(file);
        return {bytes.begin(), bytes.end()};
    }
    // Sets the file's time to the second and nanosecond.
    void SetTime(long long seconds, long nanoseconds) const {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    TempDir dir;
    std::string file;
    CPasswordList list;
    std::vector<std::string> reports;
};

TEST_F(PasswordListTest, TheFileKeepsSaltedHashesOnlyReadableByItsOwner) {
    Set("Anna", "Secret-One");
    Set("Bert", "Secret-One");
    const std::string text = Text();
    EXPECT_EQ(text.find("Secret"), std::string::npos);
    const std::vector<PasswordRecord> records = ParsePasswordRecords(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Anna");
    EXPECT_TRUE(IsPasswordHash(records[0].hash));
    // One password, two salts.
    EXPECT_NE(records[0].hash, records[1].hash);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Setting a name again replaces its hash; removing takes its record out.
    Set("Anna", "Other");
    EXPECT_EQ(ParsePasswordRecords(Text()).size(), 2u);
    std::string error;
    EXPECT_TRUE(RemovePasswordRecord(file, "Bert", &error)) << error;
    EXPECT_FALSE(RemovePasswordRecord(file, "Bert", &error));
    ASSERT_EQ(ParsePasswordRecords(Text()).size(), 1u);

    // Names that would break the file's lines or the login text are refused.
    for (const std::string& name : {std::string(), std::string("a\nb"), Login("a", "b"),
                                   std::string(kMaxLoginName + 1, 'n')})
        EXPECT_FALSE(SetPasswordRecord(file, name, "pw", kTestCost, &error));
    EXPECT_FALSE(SetPasswordRecord(file, "Carl", std::string("p\0w", 3), kTestCost, &error));
}

// Records no client could log in with are refused with the reason, and nothing is written: a
// client's server-list file holds a name and a password of at most 31 characters each, and a
// player's name is not blanks alone.
TEST_F(PasswordListTest, RecordsNoClientCanUseAreRefusedWithTheReason) {
    struct Case {
        std::string name;
        std::string password;
        const char* reason;
    };
    const Case cases[] = {
        {"   ", "pw", "login name"},
        {" ", "pw", "login name"},
        {std::string(32, 'n'), "pw", "login name"},
        {std::string(64, 'n'), "pw", "login name"},
        {"Anna", std::string(32, 'p'), "password"},
        {"Anna", std::string(200, 'p'), "password"},
        {"Anna", "", "password"},
        {"Anna", "line\nend", "password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.password);
        std::string error;
        EXPECT_FALSE(SetPasswordRecord(file, c.name, c.password, kTestCost, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find("31"), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // The longest that fit are taken, blanks inside a name too.
    Set(std::string(31, 'n'), std::string(31, 'p'));
    Set("Anna Lee", "p");
    list.Open(file);
    EXPECT_TRUE(list.Check(Login(std::string(31, 'n'), std::string(31, 'p'))));
    EXPECT_TRUE(list.Check(Login("Anna Lee", "p")));
}

TEST_F(PasswordListTest, ALoginMatchesItsRecordExactly) {
    Set("Anna", "Secret");
    // A password may hold the separator: the login text splits at its first one.
    Set("Bert", Login("pass", "word"));
    list.Open(file);
    EXPECT_TRUE(list.Required());
    EXPECT_TRUE(list.InForce());
    EXPECT_EQ(list.RecordCount(), 2u);

    struct Case {
        std::string text;
        bool accepted;
    };
    for (const Case& c : {
             Case{Login("Anna", "Secret"), true},
             Case{Login("Anna", "secret"), false}, // the password's case counts
             Case{Login("anna", "Secret"), false}, // and the name's
             Case{Login("Anna", "Secret "), false},
             Case{Login("Anna", ""), false},
             Case{Login("Carl", "Secret"), false},
             Case{"AnnaSecret", false}, // no separator, no password
             Case{Login("Bert", Login("pass", "word")), true},
             Case{Login("", ""), false},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(list.Check(c.text), c.accepted);
    }
}

TEST_F(PasswordListTest, AChangedFileIsReadAtTheNextLoginAlsoWithinOneSecond) {
    Set("Anna", "Secret");
    list.Open(file);
    EXPECT_FALSE(list.Check(Login("Bert", "Two")));

    // Added while the server runs: the next login sees it.
    Set("Bert", "Two");
    EXPECT_TRUE(list.Check(Login("Bert", "Two")));

    // Edited in place twice within one second (same size, same file): both edits are seen.
    CPasswordHasher hasher;
    const std::string hashA = hasher.Hash("AAAA", kTestCost);
    const std::string hashB = hasher.Hash("BBBB", kTestCost);
    ASSERT_EQ(hashA.size(), hashB.size());
    TempDir::WriteTo(file, "Carl\n" + hashA + "\n\n\n");
    SetTime(1700000000, 100);
    EXPECT_TRUE(list.Check(Login("Carl", "AAAA")));
    TempDir::WriteTo(file, "Carl\n" + hashB + "\n\n\n");
    SetTime(1700000000, 200);
    EXPECT_FALSE(list.Check(Login("Carl", "AAAA")));
    EXPECT_TRUE(list.Check(Login("Carl", "BBBB")));
    EXPECT_FALSE(list.Check(Login("Anna", "Secret")));
}

TEST_F(PasswordListTest, AFileThatGoesRefusesEveryLoginUntilItIsOpenedAgain) {
    Set("Anna", "Secret");
    list.Open(file);
    ASSERT_TRUE(list.Check(Login("Anna", "Secret")));
    const std::string text = Text();
    ASSERT_EQ(std::remove(file.c_str()), 0);
    EXPECT_FALSE(list.Check(Login("Anna", "Secret")));
    EXPECT_FALSE(list.InForce());
    EXPECT_TRUE(list.Required()); // logins are still asked for, and refused
    TempDir::WriteTo(file, text);
    EXPECT_FALSE(list.Check(Login("Anna", "Secret")));
    list.Open(file);
    EXPECT_TRUE(list.Check(Login("Anna", "Secret")));

    // A list opened on a missing file refuses everyone; Close asks for no logins.
    CPasswordList missing;
    missing.Open(dir / "none.txt");
    EXPECT_TRUE(missing.Required());
    EXPECT_FALSE(missing.Check(Login("Anna", "Secret")));
    missing.Close();
    EXPECT_FALSE(missing.Required());
    // A list never opened asks for none and accepts none.
    CPasswordList fresh;
    EXPECT_FALSE(fresh.Required());
    EXPECT_FALSE(fresh.Check(Login("Anna", "Secret")));
}

TEST_F(PasswordListTest, RecordsEndWithCrLfOrLfAndALastRecordMayBeShort) {
    CPasswordHasher hasher;
    const std::string a = hasher.Hash("pa", kTestCost);
    const std::string b = hasher.Hash("pb", kTestCost);
    // CR LF lines, a record with its two further lines, then one cut after its hash.
    TempDir::WriteTo(file, "Anna\r\n" + a + "\r\nx\r\ny\r\nBert\r\n" + b);
    ::chmod(file.c_str(), 0600);
    list.Open(file);
    EXPECT_EQ(list.RecordCount(), 2u);
    EXPECT_TRUE(list.Check(Login("Anna", "pa")));
    EXPECT_TRUE(list.Check(Login("Bert", "pb")));

    const std::vector<PasswordRecord> records = ParsePasswordRecords("N\nH\nE1\nE2\nM\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].extra2, "E2");
    EXPECT_EQ(records[1].name, "M");
    EXPECT_EQ(records[1].hash, "");
    // Written again, the further lines stay.
    EXPECT_EQ(FormatPasswordRecords(records), "N\nH\nE1\nE2\nM\n\n\n\n");
}

TEST_F(PasswordListTest, ARecordWithoutAHashAdmitsNobodyAndTheReportNeverShowsIt) {
    // An old file with a password in the clear, readable by everyone.
    TempDir::WriteTo(file, "Anna\nplain-secret\n\n\n");
    ::chmod(file.c_str(), 0644);
    list.SetReport([&](const std::string& line) { reports.push_back(line); });
    list.Open(file);
    EXPECT_FALSE(list.Check(Login("Anna", "plain-secret")));
    ASSERT_EQ(reports.size(), 2u);
    for (const std::string& line : reports) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("plain-secret"), std::string::npos);
    }
    EXPECT_NE(reports[0].find("Anna"), std::string::npos);
    EXPECT_NE(reports[1].find("other users"), std::string::npos);
}

TEST(PasswordCompare, TheConstantTimeCompareIsAnEquality) {
    EXPECT_TRUE(ConstantTimeEquals("", ""));
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
    EXPECT_FALSE(ConstantTimeEquals("ab", std::string("ab\0", 3)));
}

} // namespace
