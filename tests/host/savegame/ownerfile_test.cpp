// The owner file beside a saved game: what is built reads back, and every malformed file is
// refused with a reason, never read in part.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/savegame/ownerfile.h"
#include "tests/support/tempdir.h"

namespace {

using ownerfile::Owner;

// The second owner's empty second string must survive the round trip, and 0xFFFFFFFF covers the
// top of the DWORD range. Its three records differ in length, so a reader that steps wrongly from
// one to the next gives itself away.
std::vector<Owner> Sample() {
    return {{"Anna", "anna", {100, 1}}, {"Bert", "", {0xFFFFFFFF, 0}}, {"C", "c", {7, 8}}};
}

// A failed Build is reported here but doesn't stop the test, so a caller then goes on with
// whatever bytes were left.
std::vector<BYTE> Bytes(const std::vector<Owner>& owners) {
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(ownerfile::Build(owners, bytes, &error)) << error;
    return bytes;
}

} // namespace

TEST(OwnerFile, WhatIsBuiltReadsBackAndEveryShorterFileIsRefused) {
    const std::vector<BYTE> bytes = Bytes(Sample());
    // Eight bytes of header, then for each owner two length bytes, the two texts and two 4-byte
    // numbers: 8 + 18 + 14 + 12 = 52.
    EXPECT_EQ(bytes.size(), 8u + (2 + 4 + 4 + 8) + (2 + 4 + 0 + 8) + (2 + 1 + 1 + 8));
    std::vector<Owner> read;
    std::string error;
    ASSERT_TRUE(ownerfile::Parse(bytes, read, &error)) << error;
    EXPECT_EQ(read, Sample());
    // Cuts at 0 to 51 bytes cover the header, each record and the borders between them. At n = 0
    // the list still holds the sample from the good parse, so finding it empty shows that a
    // refusal clears it.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(ownerfile::Parse(std::span(bytes).first(n), read, &error)) << n;
        EXPECT_TRUE(read.empty()) << n;
        EXPECT_FALSE(error.empty());
    }
    // No owners at all is a valid file, unlike the file of 0 bytes refused above.
    EXPECT_TRUE(ownerfile::Parse(Bytes({}), read, &error));
    EXPECT_TRUE(read.empty());
}

TEST(OwnerFile, MalformedFilesAreRefused) {
    const std::vector<BYTE> good = Bytes(Sample());
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    // Each case is the good file with one byte changed, so nothing else in it can be the reason
    // for the refusal.
    auto changed = [&](const char* what, std::size_t at, BYTE value) {
        std::vector<BYTE> b = good;
        b[at] = value;
        cases.push_back({what, b});
    };
    changed("magic", 0, 'X');
    // The count starts at byte 4. The sample has 3 owners, so a 4 promises a record that isn't
    // there.
    changed("count one more", 4, 4);
    // The count's second byte set to 1 makes it 3 + 256 = 259.
    changed("count past the limit", 5, 1);
    // Byte 8 is the length of the first owner's name.
    changed("empty first name", 8, 0);
    std::vector<BYTE> trailing = good;
    trailing.push_back(0);
    cases.push_back({"a byte after the last player", trailing});
    std::vector<BYTE> twice = Bytes({{"Anna", "anna", {1, 1}}, {"Anne", "x", {2, 2}}});
    // Build refuses equal names, so the file is built with two different ones and patched. The
    // second record starts at 8 + 18 = 26 with its length byte, the name follows at 27, and byte
    // 30 turns "Anne" into "Anna".
    twice[8 + 18 + 4] = 'a';
    cases.push_back({"a name twice", twice});
    for (const Case& c : cases) {
        std::vector<Owner> read;
        std::string error;
        EXPECT_FALSE(ownerfile::Parse(c.bytes, read, &error)) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(OwnerFile, BuildRefusesWhatCannotBeWritten) {
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_FALSE(ownerfile::Build({{"", "a", {}}}, bytes, &error));
    EXPECT_FALSE(ownerfile::Build({{std::string(256, 'n'), "a", {}}}, bytes, &error));
    EXPECT_FALSE(ownerfile::Build({{"n", std::string(256, 'l'), {}}}, bytes, &error));
    EXPECT_FALSE(ownerfile::Build({{"n", "a", {}}, {"n", "b", {}}}, bytes, &error));
    EXPECT_FALSE(
        ownerfile::Build(std::vector<Owner>(ownerfile::kMaxOwners + 1, {"n", "", {}}), bytes, &error));
    // 255 is the most a length byte can hold, so both texts at that length still pass, where 256
    // was refused above.
    EXPECT_TRUE(ownerfile::Build({{std::string(255, 'n'), std::string(255, 'l'), {}}}, bytes,
                                 &error))
        << error;
}

TEST(OwnerFile, ReadTellsAMissingFileFromADamagedOne) {
    testing_support::TempDir dir;
    std::vector<Owner> read;
    std::string error;
    EXPECT_EQ(ownerfile::Read(dir / "none.sav.own", read, &error), ownerfile::ReadResult::missing);

    const std::vector<BYTE> good = Bytes(Sample());
    dir.Write("good.sav.own", good);
    EXPECT_EQ(ownerfile::Read(dir / "good.sav.own", read, &error), ownerfile::ReadResult::ok)
        << error;
    EXPECT_EQ(read, Sample());

    // The list still holds the sample from the good read, so the check below that it is empty
    // shows Read clearing it.
    dir.Write("short.sav.own", std::vector<BYTE>(good.begin(), good.end() - 1));
    EXPECT_EQ(ownerfile::Read(dir / "short.sav.own", read, &error),
              ownerfile::ReadResult::damaged);
    EXPECT_TRUE(read.empty());
    // These zeros lack the magic as well; the exact text "too large" shows that the size is what
    // refused the file.
    dir.Write("large.sav.own", std::vector<BYTE>(ownerfile::kMaxFileBytes + 1, 0));
    EXPECT_EQ(ownerfile::Read(dir / "large.sav.own", read, &error),
              ownerfile::ReadResult::damaged);
    EXPECT_EQ(error, "too large");
    // A folder where the file should be can't be read as one.
    dir.MakeDir("folder.sav.own");
    EXPECT_EQ(ownerfile::Read(dir / "folder.sav.own", read, &error),
              ownerfile::ReadResult::damaged);
    // The suffix goes after the whole name, and ".sav" and the backslash stay as they are.
    EXPECT_EQ(ownerfile::PathFor("saves\\game.sav"), "saves\\game.sav.own");
}
