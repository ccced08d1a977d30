// The network records of items, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "net/netmsg.h"
#include "tests/world/tablesfixture.h"
#include "world/objects/equipment.h"
#include "world/objects/player.h"

using world_test::SampleWorld;

namespace {

using Bytes = std::vector<BYTE>;

Bytes RecordOf(Item& item) {
    CMsgItemList message;
    message.Reset(7, 2);
    EXPECT_TRUE(item.WriteNetRecord(message));
    EXPECT_EQ(message.records, 1);
    return Bytes(message.data.begin(), message.data.begin() + message.buildLength);
}

} // namespace

TEST(ItemRecord, EachKindOfItemWritesItsAttributes) {
    SampleWorld f;
    ASSERT_TRUE(f.loaded);
    Player owner(f.world);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Item>()> make;
        bool owned, isNew;
        Bytes bytes;
    } cases[] = {
        // Type id 14 x 256 + 1, count 1, flags 7; price 20, the magic mark, health 30. A
        // potion's flags keep no magic bit.
        {"potion",
         [&] { return std::make_unique<Item>(f.world, "Potion Small Healing"); },
         false,
         false,
         {0x01, 0x0E, 0x01, 0x00, 0x07, 0x03, 0x09, 0x01, 0x14, 0x00, 0x00, 0x00, 0x33, 0x00, 0x06,
          0x1E}},
        // Not for sale: flags 1 and a price of 0; owned and new. The documents are item 28.
        {"documents",
         [&] { return std::make_unique<Item>(f.world, "Quest Documents"); },
         true,
         true,
         {0x1C, 0x0E, 0x01, 0x00, 0xC1, 0x01, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}},
        // A book: flags 5 and the magic bit; teach (42) fire ball (2).
        {"book",
         [&] {
             auto book = std::make_unique<Item>(f.world, "Book Fire");
             book->AddEffectsFromText("teachSpell=fire_ball");
             return book;
         },
         false,
         false,
         {0x0F, 0x0E, 0x01, 0x00, 0x25, 0x03, 0x09, 0x01, 0xF4, 0x01, 0x00, 0x00, 0x33, 0x00, 0x2A,
          0x02}},
        // A fighter's sword (flag 2) with a cast and fire damage: price 60 + 3284 + 2091;
        // damage 4 and 4, attack 9, defence 2; the magic mark; cast (41) of fire arrow with
        // power 20 (50); fire damage (44) minimum 2, span 3. The cast flag 0x10 is cleared.
        {"sword",
         [&] {
             return std::make_unique<Weapon>(
                 f.world, "Bronze Short Sword {castSpell=Fire_Arrow:20, damageFire=2-5}");
         },
         false,
         false,
         {0x02, 0x71, 0x01, 0x00, 0x22, 0x0A, 0x17, 0x01, 0x3B, 0x15,
          0x00, 0x00, 0x0D, 0x04, 0x0E, 0x04, 0x0C, 0x09, 0x0F, 0x02,
          0x33, 0x00, 0x29, 0x01, 0x32, 0x14, 0x2C, 0x02, 0x2C, 0x03}},
        // A mage's staff (flag 4) whose own damage is water magic: attribute 45 with the
        // minimum, then 14 with the span.
        {"staff",
         [&] {
             auto staff = std::make_unique<Weapon>(f.world, "Wood Staff");
             staff->damage.magicMin = 3;
             staff->damage.magicSpan = 4;
             staff->damage.magicElement = kElementWater;
             return staff;
         },
         true,
         false,
         {0x0B, 0x51, 0x01, 0x00, 0x84, 0x03, 0x09, 0x01, 0x1E, 0x00, 0x00, 0x00, 0x2D, 0x03, 0x0E,
          0x04}},
        // A helmet: defence 4 (15), absorption 2 (16), then its magic, defence 2.
        {"helmet",
         [&] { return std::make_unique<Armor>(f.world, "Iron Helmet {defence=2}"); },
         false,
         false,
         {0x07, 0x86, 0x01, 0x00, 0x22, 0x05, 0x0D, 0x01, 0x4D, 0x04,
          0x00, 0x00, 0x0F, 0x04, 0x10, 0x02, 0x33, 0x00, 0x0F, 0x02}},
        // A shield without absorption writes none; a stack of 3.
        {"shield",
         [&] {
             auto shield = std::make_unique<Shield>(f.world, "Wood Shield");
             shield->count = 3;
             return shield;
         },
         false,
         false,
         {0x06, 0x52, 0x03, 0x00, 0x02, 0x02, 0x07, 0x01, 0x07, 0x00, 0x00, 0x00, 0x0F, 0x02}},
        // A blank (type id 0): the header alone.
        {"blank",
         [&] { return std::make_unique<Item>(f.world); },
         false,
         true,
         {0x00, 0x00, 0x01, 0x00, 0x40, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Item> item = c.make();
        item->owner = c.owned ? &owner : nullptr;
        item->changed = c.isNew;
        EXPECT_EQ(RecordOf(*item), c.bytes);
        EXPECT_EQ(item->changed, 0) << "no longer new once sent";
    }
    EXPECT_TRUE(f.console.lines.empty());
}

TEST(ItemRecord, AFullMessageHasNoRoomForMore) {
    world_test::WorldFixture f;
    CMsgItemList message;
    message.Reset(1, 2);
    Item item(f.world);
    item.typeId = 0; // 7 bytes a record
    int written = 0;
    while (item.WriteNetRecord(message))
        ++written;
    EXPECT_EQ(written, CMsgItemList::kRoom / CMsgItemList::kRecordHeader);
    EXPECT_EQ(message.records, written);
}
