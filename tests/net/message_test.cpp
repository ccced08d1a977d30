/*
 * Checks the byte form of the network messages against fixed expected bytes, then the limits of
 * their builders and the type tables. GoldenCases pairs a lambda that fills a message with the
 * bytes it must write; the round-trip test and the clone test both walk that list. Wire writes a
 * message into a byte vector, and ReadBack turns such bytes into a message again, with the type
 * byte taken off first because Read starts behind it. The later tests build messages by hand to
 * reach full buffers, refused additions and records walked one after another. The last ones
 * compare the factory with the lists of types for both directions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "nettest.h"

using namespace nettest;

namespace {

// One message with its expected bytes. The message is made by a function because unique_ptr cannot
// be copied, while the initializer list in GoldenCases copies its elements.
struct Golden {
    const char* what;
    std::function<std::unique_ptr<CNetMessage>()> make; // a filled message
    // The class to read the bytes back into. It is stated here because the type byte does not
    // settle it for every case: the bytes case has type 0, for which the factory has no class.
    NetClass cls;
    // The expected message with its type byte first; numbers of more than one byte stand low byte
    // first.
    Bytes wire;
};

// Builds a T, sets its type and lets fill set the rest. The type goes in before fill runs, so a
// filler may replace it. The unit update cases pass 0 and still expect 108, 110, 111 or 112, the
// type that goes with the width of their mask.
template <class T>
std::unique_ptr<CNetMessage> Make(BYTE type, std::function<void(T&)> fill) {
    auto m = std::make_unique<T>();
    m->type = type;
    fill(*m);
    return m;
}

// A fresh message of the class, read from the wire as the factory does.
std::unique_ptr<CNetMessage> ReadBack(NetClass cls, const Bytes& wire, bool* ok) {
    // The clone gives an empty message of the right class without a lookup by type.
    std::unique_ptr<CNetMessage> m = PrototypeOf(cls).Clone();
    // Must be set before Read: a unit update carries the width of its mask only in its type, so
    // the bytes after it cannot be split without knowing it.
    m->type = wire[0];
    // The type byte is left out of the stream. Success then needs both a true Read and a stream
    // used to its end, so a reader that takes too few bytes fails as well.
    VecIn in(Bytes(wire.begin() + 1, wire.end()));
    *ok = m->Read(in) && in.pos == in.data.size();
    return m;
}

// Builds the list anew on each call. A new message class belongs here: one entry puts it through
// both the round-trip test and the clone test.
std::vector<Golden> GoldenCases() {
    return {
        {"type only", [] { return std::make_unique<CNetMessage>(5); }, NetClass::netMessage,
         B({5})},
        {"word param", [] { return Make<CMsgWordParam>(51, [](auto& m) { m.value = 0x1234; }); },
         NetClass::wordParam, B({51, 0x34, 0x12})},
        {"order at a cell",
         [] {
             // After the type come the two cell words, two zero bytes, the param word and a
             // one-byte count: 10 bytes, then 2 for each unit. Two units make 14 bytes, and 0x0102
             // goes out as 2, 1.
             return Make<CMsgUnitOrder>(26, [](auto& m) {
                 m.cellX = 10;
                 m.cellY = 20;
                 m.AddUnit(7);
                 m.AddUnit(0x0102);
             });
         },
         NetClass::unitOrder, B({26, 10, 0, 20, 0, 0, 0, 0, 0, 2, 7, 0, 2, 1})},
        {"item order",
         [] {
             // Without units the message is just its 10 fixed bytes, the last being the count of
             // 0. The param takes bytes 7 and 8, as 0xEF, 0xBE.
             return Make<CMsgUnitOrder>(38, [](auto& m) {
                 m.cellX = 0x0304;
                 m.cellY = 5;
                 m.param = 0xBEEF;
             });
         },
         NetClass::unitOrder, B({38, 4, 3, 5, 0, 0, 0, 0xEF, 0xBE, 0})},
        {"item move",
         [] {
             // The fields differ in width: unitId, param1 and param2 take two bytes, source, dest
             // and param3 one. With the type that is 1 + 2 + 1 + 1 + 2 + 2 + 1 = 10.
             return Make<CMsgFixed10>(34, [](auto& m) {
                 m.unitId = 0x0102;
                 m.source = 2;
                 m.dest = 3;
                 m.param1 = 5;
                 m.param2 = 0x0203;
                 m.param3 = 4;
             });
         },
         NetClass::fixed10, B({34, 2, 1, 2, 3, 5, 0, 3, 2, 4})},
        {"join",
         [] {
             return Make<CMsgJoin>(2, [](auto& m) {
                 m.value1 = 1;
                 m.value2 = -2;
                 m.SetName("Ulric");
             });
         },
         NetClass::join,
         [] {
             // The two values take 4 bytes each, -2 being FE FF FF FF, and four zero bytes follow.
             // The name therefore starts at byte 13.
             Bytes b =
                 B({2, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'U', 'l', 'r', 'i', 'c'});
             // The five letters do not shorten the message: zeros fill the 32 bytes from 13 up to
             // its size of 45.
             b.resize(45, 0);
             return b;
         }()},
        {"event",
         [] {
             return Make<CMsgEvent>(103, [](auto& m) {
                 m.value1 = 1000;
                 m.value2 = -1;
             });
         },
         NetClass::event, B({103, 0xE8, 3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"int", [] { return Make<CMsgInt>(100, [](auto& m) { m.value = 0x01020304; }); },
         NetClass::intValue, B({100, 4, 3, 2, 1})},
        {"text",
         [] {
             // The length byte counts the letters but not the closing zero: "hi" gives 2 and takes
             // three bytes. With type, value and length the message has 9.
             return Make<CMsgText>(145, [](auto& m) {
                 m.value = 3;
                 m.SetText("hi");
             });
         },
         NetClass::text, B({145, 3, 0, 0, 0, 2, 'h', 'i', 0})},
        {"empty text", [] { return Make<CMsgText>(7, [](auto&) {}); }, NetClass::text,
         B({7, 0, 0, 0, 0, 0, 0})},
        {"player record",
         [] {
             // The record has the layout of any other text. SetInfo packs its three numbers into
             // the four value bytes, the first as a word and the others as a byte each: 5, 0, 4,
             // 3.
             return Make<CMsgText>(150, [](auto& m) {
                 m.SetInfo(5, 4, 3);
                 m.SetText("Bo");
             });
         },
         NetClass::text, B({150, 5, 0, 4, 3, 2, 'B', 'o', 0})},
        {"unit command",
         [] {
             return Make<CMsgUnitCommand>(109, [](auto& m) {
                 m.unitId = 0x0A0B;
                 m.value1 = 7;
                 m.value2 = 12;
             });
         },
         NetClass::unitCommand, B({109, 0x0B, 0x0A, 7, 12})},
        {"object place",
         [] {
             return Make<CMsgObjectPlace>(106, [](auto& m) {
                 m.objectId = 9;
                 m.facing = 3;
                 m.pose = 15;
                 m.x = 0x1080;
                 m.y = 0x2080;
             });
         },
         NetClass::objectPlace, B({106, 9, 0, 3, 15, 0x80, 0x10, 0x80, 0x20})},
        {"projectile",
         [] {
             return Make<CMsgProjectile>(139, [](auto& m) {
                 m.source = 0x0807; // cell 7, 8
                 m.spell = 12;
                 m.target = 0x0A09;
                 m.param = 300;
             });
         },
         NetClass::projectile, B({139, 7, 8, 12, 9, 10, 0x2C, 1})},
        {"object name",
         [] {
             return Make<CMsgObjectName>(137, [](auto& m) {
                 m.objectId = 0x1234;
                 m.effectType = 40;
             });
         },
         NetClass::objectName, B({137, 0x34, 0x12, 40})},
        {"map block",
         [] {
             // The mask goes out at its full 12 bytes even for a block of 3 by 3. Setting mask[11]
             // proves it, since a shortened mask would lose the final 0x80.
             return Make<CMsgMapBlock>(135, [](auto& m) {
                 m.effectType = 20;
                 m.left = 1;
                 m.top = 2;
                 m.width = 3;
                 m.height = 3;
                 m.on = 1;
                 m.mask[0] = 0xFF;
                 m.mask[1] = 0x01;
                 m.mask[11] = 0x80;
             });
         },
         NetClass::mapBlock, B({135, 20, 1, 2, 3, 3, 1, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        {"ranged attack",
         [] {
             return Make<CMsgRangedAttack>(114, [](auto& m) {
                 m.unitId = 4;
                 m.facing = 15;
                 m.duration = 20;
                 m.target = 0x0506;
             });
         },
         NetClass::rangedAttack, B({114, 4, 0, 15, 20, 6, 5, 0, 0})},
        {"bytes",
         [] {
             return Make<CMsgBytes>(0, [](auto& m) {
                 m.length = 3;
                 m.data[0] = 'a';
                 m.data[1] = 'b';
                 m.data[2] = 'c';
             });
         },
         NetClass::bytes, B({0, 3, 0, 0, 0, 'a', 'b', 'c'})},
        {"word array",
         [] {
             // The count takes four bytes and each word two, so three words give 1 + 4 + 6 = 11
             // bytes.
             return Make<CMsgWordArray>(185, [](auto& m) {
                 m.count = 3;
                 m.words[0] = 0;
                 m.words[1] = 0x0102;
                 m.words[2] = 0xFFFF;
             });
         },
         NetClass::wordArray, B({185, 3, 0, 0, 0, 0, 0, 2, 1, 0xFF, 0xFF})},
        {"empty item list",
         [] { return Make<CMsgItemList>(118, [](auto& m) { m.Reset(0x0102, 2); }); },
         NetClass::itemList, B({118, 2, 1, 2, 0, 0, 0, 0, 0, 0})},
        {"item list",
         [] {
             // A record has 7 bytes before its attributes. The first adds 5 for the four-byte
             // attribute and 2 for the one-byte one, so it takes 14; the blank one takes 7. Their
             // sum is the 21 that stands twice in the header.
             return Make<CMsgItemList>(118, [](auto& m) {
                 m.Reset(7, 1);
                 const int r = m.AddEntry();
                 m.SetEntry(r, 0x0123, 1);
                 m.AddDwordAttr(1, 1500, r);
                 m.AddByteAttr(15, 9, r);
                 m.SetEntryFlags(r, 0x82);
                 // Added last on purpose: once a new record is open, the one before it takes no
                 // more attributes.
                 m.SetEntry(m.AddEntry(), 0, 0); // a blank place
             });
         },
         NetClass::itemList,
         B({118,  7, 0, 1, 2,    0, 21, 0, 21,   0,              // header
            0x23, 1, 1, 0, 0x82, 2, 7,  1, 0xDC, 5, 0, 0, 15, 9, // record with two attributes
            0,    0, 0, 0, 0,    0, 0})},                        // blank record
        {"building",
         [] {
             return Make<CMsgBuilding>(130, [](auto& m) {
                 m.buildingId = 0x0201;
                 m.owner = 2;
                 m.cellX = 30;
                 m.cellY = 40;
                 m.width = 3;
                 m.height = 2;
                 m.typeCode = 77;
                 m.hitPoints = 1000;
             });
         },
         NetClass::building, B({130, 1, 2, 2, 30, 40, 3, 2, 77, 0xE8, 3})},
        {"worn items",
         [] {
             return Make<CMsgItem>(156, [](auto& m) {
                 m.unitId = 1;
                 m.weapon = 2;
                 m.shield = 3;
                 for (int i = 0; i < 10; ++i)
                     m.slots[i] = static_cast<WORD>(0x100 + i);
             });
         },
         NetClass::item,
         B({156, 1, 0, 2, 0, 3, 0, 0, 1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 8, 1, 9, 1})},
        {"damage",
         [] {
             // A negative number of hit points travels as its 16-bit pattern: -50 becomes 65486,
             // which is 0xFFCE, sent as CE, FF.
             return Make<CMsgDamage>(115, [](auto& m) {
                 m.unitId = 3;
                 m.hitPoints = static_cast<WORD>(-50);
             });
         },
         NetClass::damage, B({115, 3, 0, 0xCE, 0xFF})},
        {"unit update, hit points only",
         [] {
             return Make<CMsgUnitUpdate>(0, [](auto& m) {
                 m.Reset(0x0304);
                 m.AddWord(UnitHitPoints, 250);
             });
         },
         NetClass::unitUpdate, B({110, 4, 3, 0x01, 250, 0})},
        {"unit update, two-byte mask",
         [] {
             // The mask is 0x10 for facing, 0x80 for equipment and 0x4000 for the type and level,
             // sent as 0x90, 0x40. Equipment is a flag without a value, so only the facing byte
             // and the last word follow.
             return Make<CMsgUnitUpdate>(0, [](auto& m) {
                 m.Reset(1);
                 m.AddByte(UnitFacing, 9);
                 m.AddFlag(UnitEquipment);
                 m.AddWord(UnitTypeLevel, 0x0321);
             });
         },
         NetClass::unitUpdate, B({111, 1, 0, 0x90, 0x40, 9, 0x21, 3})},
        {"unit update, three-byte mask",
         [] {
             return Make<CMsgUnitUpdate>(0, [](auto& m) {
                 m.Reset(2);
                 m.AddByte(UnitResistance1, 50);
                 m.AddFlag(UnitBag);
             });
         },
         NetClass::unitUpdate, B({112, 2, 0, 0, 0, 0x81, 50})},
        {"unit update with its name",
         [] {
             // The name's flag is the top bit, so all four mask bytes are sent although only two
             // flags are set. The name fills 12 bytes whatever its length, here six letters and
             // six zeros.
             return Make<CMsgUnitUpdate>(0, [](auto& m) {
                 m.Reset(3);
                 m.AddDword(UnitPosition, 0x20801080);
                 const BYTE name[12] = {'G', 'o', 'b', 'l', 'i', 'n'};
                 m.AddBytes(UnitName, name, 12);
             });
         },
         NetClass::unitUpdate, B({108, 3,   0,   0x20, 0,   0, 0x80, 0x80, 0x10, 0x80, 0x20, 'G',
                                  'o', 'b', 'l', 'i',  'n', 0, 0,    0,    0,    0,    0})},
        {"fixed 159",
         [] {
             return Make<CMsgFixed159>(0, [](auto& m) {
                 m.head[0] = 1;
                 m.first[0] = 0x0302;
                 m.second[25] = 0x0504;
                 m.third[1] = 0x0706;
             });
         },
         NetClass::fixed159,
         [] {
             // After the type and two head bytes come three blocks of 26 words, 52 bytes each,
             // starting at 3, 55 and 107; the last ends at 159. Hence second[25] lies at 55 + 50
             // and third[1] at 107 + 2.
             Bytes b(159, 0);
             b[1] = 1;
             b[3] = 2;
             b[4] = 3;
             b[55 + 50] = 4;
             b[55 + 51] = 5;
             b[107 + 2] = 6;
             b[107 + 3] = 7;
             return b;
         }()},
    };
}

} // namespace

// Runs each case out and back: the written bytes must match the expected ones, and the message
// read from them must write the same again. Comparing bytes rather than fields lets one loop serve
// all the classes.
TEST(MessageWire, EveryClassWritesItsExactBytesAndReadsThemBack) {
    for (const Golden& g : GoldenCases()) {
        SCOPED_TRACE(g.what);
        std::unique_ptr<CNetMessage> m = g.make();
        const Bytes wire = Wire(*m);
        EXPECT_EQ(wire, g.wire);
        // GetSize has to agree with what Write puts out, the type byte included.
        EXPECT_EQ(m->GetSize(), static_cast<int>(g.wire.size()));

        if (g.cls == NetClass::fixed159) {
            CMsgFixed159 back;
            VecIn in(Bytes(wire.begin() + 1, wire.end()));
            ASSERT_TRUE(back.Read(in));
            // The stream began behind the type byte, so the type is set by hand to the 0 that the
            // expected bytes start with.
            back.type = 0;
            EXPECT_EQ(Wire(back), g.wire);
            continue;
        }
        bool ok = false;
        std::unique_ptr<CNetMessage> back = ReadBack(g.cls, wire, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back->GetSize(), static_cast<int>(g.wire.size()));
        EXPECT_EQ(Wire(*back), g.wire);
    }
}

// A message carries no total size that the stream could use to find the next one. Each Read must
// therefore stop exactly at its own end, or every message behind it is misread.
TEST(MessageWire, ReadStopsAtTheEndOfItsMessage) {
    // Two messages back to back: each read takes only its own bytes.
    CMsgText a;
    a.SetText("first");
    CMsgUnitUpdate u;
    u.Reset(9);
    u.AddWord(UnitHitPoints, 1);
    u.AddWord(UnitMana, 2);
    Bytes both = Wire(a);
    Append(both, Wire(u));
    VecIn in(Bytes(both.begin() + 1, both.end()));
    CMsgText ra;
    ASSERT_TRUE(ra.Read(in));
    EXPECT_STREQ(ra.Text(), "first");
    // The first read ends just before the second message's type byte. It is taken by hand and
    // handed to ru, whose Read needs it for the mask width.
    BYTE t = 0;
    ASSERT_TRUE(in.Get(&t, 1));
    CMsgUnitUpdate ru;
    ru.type = t;
    ASSERT_TRUE(ru.Read(in));
    EXPECT_EQ(ru.FieldWord(UnitMana), 2);
    // One less than both, because the first type byte was never put into the stream.
    EXPECT_EQ(in.pos, both.size() - 1);
}

// Two limits apply: 255 characters on the wire, set by the one-byte length, and 1023 in the
// message's own buffer. The full size is 1 type, 4 value, 1 length, 255 text and 1 zero, which is
// 262.
TEST(MessageText, LongestTextAndLongerOnesCut) {
    const std::string t255(255, 'x');
    CMsgText m(t255.c_str());
    const Bytes wire = Wire(m);
    EXPECT_EQ(wire.size(), 262u);
    EXPECT_EQ(wire[5], 255);
    EXPECT_EQ(wire.back(), 0);

    // A longer text would wrap its one-byte length: it is cut to 255 instead.
    const std::string t300 = std::string(255, 'y') + std::string(45, 'z');
    // Uncut, 300 would be stored in the length byte as 44, and the reader would take the rest of
    // the text for further messages.
    CMsgText longer(t300.c_str());
    EXPECT_EQ(std::string(longer.Text()), t300); // the buffer keeps it
    Bytes w2 = Wire(longer);
    ASSERT_EQ(w2.size(), 262u);
    EXPECT_EQ(w2[5], 255);
    // The text starts at byte 6, so its last character is byte 260 and the zero byte 261.
    EXPECT_EQ(w2[5 + 255], 'y');
    EXPECT_EQ(w2[6 + 255], 0);
    Append(w2, B({5})); // the next message stays in step
    VecIn in(Bytes(w2.begin() + 1, w2.end()));
    CMsgText back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(std::string(back.Text()), std::string(255, 'y'));
    BYTE next = 0;
    ASSERT_TRUE(in.Get(&next, 1));
    EXPECT_EQ(next, 5);

    // The buffer itself holds at most 1023 characters.
    const std::string t2000(2000, 'q');
    CMsgText huge(t2000.c_str());
    EXPECT_EQ(std::strlen(huge.Text()), 1023u);
    EXPECT_EQ(Wire(huge).size(), 262u);
}

TEST(MessageText, ChatAndCopies) {
    auto chat = CMsgText::CreateChat("hello");
    EXPECT_EQ(chat->type, 145);
    EXPECT_EQ(chat->length, 5);
    chat->sender = 4;
    chat->destination = 2;
    CMsgText copy(*chat);
    EXPECT_EQ(copy.sender, 4);
    EXPECT_STREQ(copy.Text(), "hello");
    auto clone = chat->Clone();
    // Text messages differ from the other classes here: their clone keeps the sender, yet drops
    // the destination as the others do.
    EXPECT_EQ(clone->sender, 4); // a text keeps its sender
    EXPECT_EQ(clone->destination, 0);
    // The destinations differ, 0 and 2, and the bytes are still equal: the destination is not part
    // of the message on the wire.
    EXPECT_EQ(Wire(*clone), Wire(*chat));
}

// Sender, destination and sub-kind belong to one delivery and start at 0 in a clone. The payload
// must come through unchanged, so the clone has to write the same bytes.
TEST(MessageClone, CopiesTypeAndPayloadButNotAddressing) {
    for (const Golden& g : GoldenCases()) {
        SCOPED_TRACE(g.what);
        std::unique_ptr<CNetMessage> m = g.make();
        m->destination = 7;
        m->subKind = 2;
        // A text would hand its sender on to the clone and fail the check for 0 below, so for
        // texts it stays unset.
        if (g.cls != NetClass::text)
            m->sender = 9;
        const Bytes wire = Wire(*m);
        std::unique_ptr<CNetMessage> c = m->Clone();
        EXPECT_EQ(c->destination, 0);
        EXPECT_EQ(c->subKind, 0);
        EXPECT_EQ(c->sender, 0);
        EXPECT_EQ(Wire(*c), wire);
    }
}

// One add more than fits: the 254th is dropped and the units before it stay as they were. The
// message then has 10 + 506 = 516 bytes.
TEST(MessageUnitOrder, HoldsAtMost253Units) {
    CMsgUnitOrder m;
    m.type = 20;
    for (int i = 1; i <= 254; ++i)
        m.AddUnit(static_cast<WORD>(i));
    EXPECT_EQ(m.count, 253);
    EXPECT_EQ(m.units[252], 253);
    EXPECT_EQ(Wire(m).size(), 10u + 2 * 253);
}

// Fields must be added from the lowest flag up, since the reader finds values by walking the mask.
// A refused add leaves the message as it was; the mask and sizes checked further down show no
// trace of the five refusals.
TEST(MessageUnitUpdate, ValuesFollowTheMaskInBitOrder) {
    CMsgUnitUpdate m;
    m.Reset(5);
    EXPECT_TRUE(m.AddWord(UnitHitPoints, 10));
    EXPECT_FALSE(m.AddWord(UnitHitPoints, 11)); // twice
    EXPECT_TRUE(m.AddByte(UnitDecay, 2));
    EXPECT_FALSE(m.AddWord(UnitMana, 3));      // below a flag already set
    EXPECT_FALSE(m.AddByte(UnitPosition, 1));  // a 4-byte field
    EXPECT_FALSE(m.AddWord(0x30, 1));          // two flags at once
    EXPECT_FALSE(m.AddByte(UnitEquipment, 1)); // has no value
    EXPECT_TRUE(m.AddDword(UnitPosition, 0x11223344));
    EXPECT_TRUE(m.AddFlag(UnitEquipment));
    const BYTE npc[3] = {7, 8, 9};
    EXPECT_TRUE(m.AddBytes(UnitNpc, npc, 3));
    EXPECT_EQ(m.Mask(), UnitHitPoints | UnitDecay | UnitPosition | UnitEquipment | UnitNpc);
    EXPECT_EQ(m.MaskWidth(), 4);
    EXPECT_EQ(m.PayloadSize(), m.ValuesLength());
    // Hit points 2, decay 1, position 4 and the npc field 3; the equipment flag adds nothing.
    EXPECT_EQ(m.PayloadSize(), 2 + 1 + 4 + 3);
    EXPECT_EQ(m.FieldWord(UnitHitPoints), 10);
    EXPECT_EQ(m.FieldByte(UnitDecay), 2);
    EXPECT_EQ(m.FieldDword(UnitPosition), 0x11223344u);
    EXPECT_EQ(m.Field(UnitNpc)[2], 9);
    EXPECT_EQ(m.Field(UnitMana), nullptr);

    // Every field at once fits, in 66 value bytes.
    CMsgUnitUpdate all;
    all.Reset(1);
    // Must be at least as long as the largest entry of UnitFieldSizes, as that many bytes are
    // handed over for each field; the name alone needs 12.
    BYTE zeros[12] = {};
    // Goes from bit 0 upward because a lower flag would be refused after a higher one. The
    // unsigned 1 keeps the shift to bit 31 well defined.
    for (int bit = 0; bit < 32; ++bit)
        ASSERT_TRUE(all.AddBytes(DWORD{1} << bit, zeros, UnitFieldSizes[bit]));
    EXPECT_EQ(all.ValuesLength(), 66);
    EXPECT_EQ(Wire(all).size(), 3u + 4 + 66);
}

// A record's attributes lie directly behind it, so only the newest can grow. Its attribute bytes
// are counted in a single byte, which limits them to 255.
TEST(MessageItemList, AttributesGoOnlyToTheLastRecordAndWithinBounds) {
    CMsgItemList m;
    m.Reset(1, 2);
    const int first = m.AddEntry();
    const int second = m.AddEntry();
    EXPECT_FALSE(m.AddByteAttr(3, 1, first)); // no longer the last
    EXPECT_TRUE(m.AddPairAttr(9, 1, 2, second));
    EXPECT_TRUE(m.AddWordAttr(8, 0x0102, second));
    for (int i = 0; i < 49; ++i) // 7 + 49 x 5 = 252 attribute bytes
        ASSERT_TRUE(m.AddDwordAttr(1, i, second));
    // 252 + 5 would be 257. The word attribute below needs only 3 bytes and brings the count to
    // exactly 255, so a refusal does not close the record.
    EXPECT_FALSE(m.AddDwordAttr(1, 0, second)); // the byte count would pass 255
    EXPECT_TRUE(m.AddWordAttr(2, 0, second));

    // The walk sees both records.
    const Bytes wire = Wire(m);
    bool ok = false;
    auto back = ReadBack(NetClass::itemList, wire, &ok);
    ASSERT_TRUE(ok);
    const auto& list = static_cast<const CMsgItemList&>(*back);
    // NextRecord moves the offset past the record it returns, so a walk starts at 0 and passes the
    // same variable on.
    int offset = 0;
    ItemRecordView r;
    ASSERT_TRUE(list.NextRecord(offset, r));
    EXPECT_EQ(r.attrCount, 0);
    ASSERT_TRUE(list.NextRecord(offset, r));
    // One pair, one word, 49 four-byte attributes and the final word.
    EXPECT_EQ(r.attrCount, 52);
    EXPECT_EQ(r.attrBytes, 255);
    EXPECT_FALSE(list.NextRecord(offset, r));

    // Fill the whole area: the last entry that would not fit is refused.
    CMsgItemList full;
    full.Reset(1, 5);
    int n = 0;
    // AddEntry returns a negative number once no further record fits. Without attributes each
    // takes 7 bytes, so the count must be kRoom / 7, rounded down.
    while (full.AddEntry() >= 0)
        ++n;
    EXPECT_EQ(n, CMsgItemList::kRoom / 7);
    EXPECT_LE(full.buildLength, CMsgItemList::kRoom);
}

// The wire gives an attribute's id and value but no width, so the width has to follow from the id:
// four bytes for id 1, one for 51 and 42. A wrong width would shift every attribute after it.
TEST(MessageItemList, AttributesDecodeByTheGameRule) {
    CMsgItemList m;
    m.Reset(1, 2);
    const int r = m.AddEntry();
    m.AddDwordAttr(1, 123456, r);
    m.AddByteAttr(51, 0, r);
    m.AddByteAttr(42, 17, r);
    bool ok = false;
    auto back = ReadBack(NetClass::itemList, Wire(m), &ok);
    ASSERT_TRUE(ok);
    int offset = 0;
    ItemRecordView rec;
    ASSERT_TRUE(static_cast<CMsgItemList&>(*back).NextRecord(offset, rec));
    std::vector<std::pair<int, DWORD>> seen;
    EXPECT_TRUE(ForEachItemAttribute(rec, [&](BYTE id, DWORD v) { seen.emplace_back(id, v); }));
    EXPECT_EQ(seen, (std::vector<std::pair<int, DWORD>>{{1, 123456}, {51, 0}, {42, 17}}));

    // A word attribute does not decode by that rule: the walk reports it.
    CMsgItemList w;
    w.Reset(1, 2);
    const int r2 = w.AddEntry();
    w.AddWordAttr(3, 5, r2);
    // Reading still succeeds, because Read does not judge the attributes. A caller must look at
    // what ForEachItemAttribute returns as well.
    auto back2 = ReadBack(NetClass::itemList, Wire(w), &ok);
    ASSERT_TRUE(ok);
    // The first walk moved the offset, so it goes back to 0 for the new list.
    offset = 0;
    ASSERT_TRUE(static_cast<CMsgItemList&>(*back2).NextRecord(offset, rec));
    EXPECT_FALSE(ForEachItemAttribute(rec, [](BYTE, DWORD) {}));
}

// Ties together three things that must change together: the two type lists, the factory and the
// counts below. A type added to only one of them fails here.
TEST(MessageTypes, BothTablesAgreeWithTheFactory) {
    std::set<int> listed;
    for (auto table : {ClientToHostTypes(), HostToClientTypes()}) {
        // Kept per table, since a type may be used in both directions but only once in each.
        std::set<int> seen;
        for (const NetTypeEntry& e : table) {
            SCOPED_TRACE(e.name);
            EXPECT_TRUE(seen.insert(e.type).second) << "type listed twice: " << int(e.type);
            EXPECT_EQ(FactoryClass(e.type), e.cls) << int(e.type);
            EXPECT_NE(e.cls, NetClass::none);
            listed.insert(e.type);
        }
    }
    EXPECT_EQ(ClientToHostTypes().size(), 43u);
    EXPECT_EQ(HostToClientTypes().size(), 47u);

    // The factory knows exactly the listed types and eight that nothing sends.
    const std::set<int> unsent = {10, 101, 119, 120, 172, 173, 191, 192};
    // Tries every value a type byte can have, so a class given to an unlisted type is found too.
    for (int t = 0; t < 256; ++t) {
        const bool known = FactoryClass(static_cast<BYTE>(t)) != NetClass::none;
        EXPECT_EQ(known, listed.count(t) + unsent.count(t) > 0) << t;
    }
    for (int t : {0, 1, 13, 21, 32, 193, 200, 255})
        EXPECT_EQ(FactoryClass(static_cast<BYTE>(t)), NetClass::none) << t;
    EXPECT_EQ(FactoryClass(101), NetClass::event);
    EXPECT_EQ(FactoryClass(119), NetClass::itemList);
    EXPECT_EQ(FactoryClass(191), NetClass::netMessage);

    // Sub-kinds of the unit orders.
    const std::map<int, int> kinds = {{20, 2}, {22, 2}, {23, 1}, {24, 1}, {25, 3}, {26, 2},
                                      {27, 3}, {28, 2}, {29, 2}, {30, 3}, {31, 2}, {33, 2},
                                      {36, 2}, {37, 3}, {38, 2}, {21, 0}, {34, 0}, {100, 0}};
    // The last three types, 21, 34 and 100, are not unit orders and must give 0.
    for (auto [type, kind] : kinds)
        EXPECT_EQ(UnitOrderSubKind(static_cast<BYTE>(type)), kind) << type;
}

// Setting count directly goes past the check in AddUnit. Write must then limit both the count byte
// and the units to 253, and GetSize must follow the same limit, or the announced size would be 4
// bytes more than the 516 sent.
TEST(MessageUnitOrder, ACountSetPastTheRoomIsSentAsTheRoom) {
    CMsgUnitOrder m;
    m.type = 23;
    m.count = 255;
    const Bytes wire = Wire(m);
    EXPECT_EQ(wire.size(), 10u + 2 * 253);
    EXPECT_EQ(wire[9], 253);
    EXPECT_EQ(m.GetSize(), static_cast<int>(wire.size()));
}
