// The movement record's saved image.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/world/worldfakes.h"
#include "world/objects/unitmovestate.h"

using world_test::WorldFixture;

namespace {

// Checks the 180-byte image in which a unit's movement record is saved: its offsets, its byte
// order and what survives a round trip. ToImage is given the followed token's key by the caller,
// FromImage keeps that key aside and leaves the reference null, and Relink later turns the key
// into a token through a lookup. Loading therefore takes FromImage first and Relink once the
// tokens can be found. Images are mostly compared as hex text, two digits a byte, so that a
// mismatch can be read.
std::string Hex(const MoveStateImage& image) {
    std::string s;
    char buf[4];
    for (const BYTE b : image) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

} // namespace

TEST(UnitMoveState, AFreshRecordHasItsGoldenImage) {
    // Blocking mask 0x41 at 5, sight radius 5 at 8, 255 dynamic plans at 9, turn rate 16 at
    // 10; every other byte 0.
    const std::string golden = "0000000000410000"
                               "05ff10" +
                               std::string(2 * (180 - 11), '0');
    EXPECT_EQ(Hex(UnitMoveState().ToImage(0)), golden);
}

// The values count up byte by byte, so a misplaced field or a wrong byte order shows: nextCell
// 0x0605 must lie as 05 06, low byte first. The zeros in the table are gaps between fields.
TEST(UnitMoveState, EachFieldLiesAtItsOffsetAndReadsBack) {
    UnitMoveState s;
    s.facing = 0x01;
    s.targetFacing = 0x02;
    s.kept2 = 0x03;
    s.kept4 = 0x04;
    s.blockMask = 0x82;
    s.nextCell = 0x0605;
    s.sightRange = 0x07;
    s.dynamicPlans = 0x08;
    s.turnRate = 0x09;
    s.stepStartCell = 0x0B0A;
    s.kept114 = 0x0D0C;
    s.lastGoal = 0x0F0E;
    s.destination = 0x1110;
    s.dynamicAge = 0x12;
    s.reservedNext = 0x1514;
    s.entered = {0x16, 0x17, 0x18, 0x19};
    s.left = {0x1A, 0x1B, 0x1C, 0x1D};
    s.staticLength = 0x1F1E;
    s.targetCellAtPlan = 0x2120;
    s.arrived = 0x25242322;
    s.targetCellAtDynamicPlan = 0x2726;
    s.cellAtDynamicPlan = 0x2928;
    s.noPath = 0x2D2C2B2A;
    s.stepMark = 0x2E;
    s.turnCalls = 0x2F;
    s.turning = 0x33323130;
    s.turnSteps = 0x34;
    s.reservedCell = 0x3635;
    s.stepSpeed = 0x3837;
    s.stepsPerCell = 0x3A39;
    s.stepCount = 0x3C3B;
    s.stepDirection = 0x3E3D;
    // A negative step takes one byte in two's complement, -3 as 0xFD, and must come back with its
    // sign.
    s.stepX = -3;
    s.stepY = 0x40;
    const MoveStateImage image = s.ToImage(0x13121110);

    const struct {
        int offset;
        std::vector<BYTE> bytes;
    } fields[] = {
        {0, {0x01, 0x02, 0x03, 0x00, 0x04, 0x82, 0x05, 0x06, 0x07, 0x08, 0x09, 0x00}},
        {111, {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x00, 0x00, 0x00}},
        {124, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
        {130, {0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21}},
        {142, {0x00, 0x00, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29}},
        {152, {0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x00, 0x00, 0x30, 0x31, 0x32, 0x33}},
        {164, {0x34, 0x00, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E}},
        {176, {0xFD, 0x40, 0x00, 0x00}},
    };
    for (const auto& f : fields) {
        const std::vector<BYTE> got(image.begin() + f.offset,
                                    image.begin() + f.offset + static_cast<long>(f.bytes.size()));
        EXPECT_EQ(got, f.bytes) << "at offset " << f.offset;
    }

    UnitMoveState read;
    read.FromImage(image);
    EXPECT_EQ(read.savedFollowedKey, 0x13121110u);
    EXPECT_EQ(read.stepX, -3);
    EXPECT_EQ(Hex(read.ToImage(read.savedFollowedKey)), Hex(image));
}

// Whatever a loaded image holds in these gaps is dropped on reading and written as 0 again, so the
// result equals a fresh record's image.
TEST(UnitMoveState, BytesWithoutAFieldAreNotKept) {
    MoveStateImage image = UnitMoveState().ToImage(0);
    for (const int unnamed : {3, 11, 60, 111, 121, 123, 158, 165, 178, 179})
        image[static_cast<size_t>(unnamed)] = 0xEE;
    UnitMoveState read;
    read.FromImage(image);
    EXPECT_EQ(Hex(read.ToImage(0)), Hex(UnitMoveState().ToImage(0)));
}

TEST(UnitMoveState, RelinkFindsTheFollowedTokenByItsKey) {
    WorldFixture f;
    Unit target(f.world);
    const struct {
        const char* what;
        DWORD key;
        bool known;
        bool followed;
    } cases[] = {
        {"a known key", 7, true, true},
        {"a key the load does not know", 7, false, false},
        {"no key", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnitMoveState s;
        s.followed = &target;
        UnitMoveState read;
        // Set beforehand, so that the null after FromImage shows the reference was cleared and not
        // just left unset.
        read.followed = &target;
        read.FromImage(s.ToImage(c.key));
        EXPECT_EQ(read.followed.Get(), nullptr) << "an address read is no reference";
        int asked = 0;
        // Key 0 stands for no followed token and must not reach the lookup. In that case the
        // lookup would have answered with the target, so the null result and the count of 0 both
        // show it was not asked.
        read.Relink([&](DWORD key) -> Token* {
            ++asked;
            EXPECT_EQ(key, c.key);
            return c.known ? &target : nullptr;
        });
        EXPECT_EQ(read.followed.Get(), c.followed ? &target : nullptr);
        EXPECT_EQ(asked, c.key != 0 ? 1 : 0);
    }
}
