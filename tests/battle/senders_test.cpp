// The senders of the client: the exact bytes each puts on the wire to a host elsewhere, the
// same messages as the host's driver reads them over the in-memory link, the selected ids they
// carry and the answer a unit gives.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/quickitembar.h"
#include "net/drivers.h"
#include "net/msgtypes.h"
#include "tests/battle/clientfixture.h"
#include "tests/net/nettest.h"

namespace battle_test {
namespace {

using nettest::Bytes;

// A unit that says which answers it gave.
class VoiceUnit : public StubObject {
public:
    explicit VoiceUnit(WORD id_) : StubObject(id_) {
        hitPoints = 10;
        unitFlags = UnitFlagComposedHuman;
    }
    // Keeps the answers in call order instead of playing them. The test of the answers clears the
    // list before each send, so what it compares comes from a single order.
    void PlayAcknowledgement(int answer) override { answers.push_back(answer); }
    std::vector<int> answers;
};

class SenderTest : public ClientTest {
protected:
    // The view with a real quick-item bar, its own player 1, connected to a host elsewhere.
    void OpenRemote() {
        // Sets up the window by hand, and the order matters: the panel makers go into the factory
        // first, because SetScreenFactory takes it by move, and CreateScreens runs once the
        // factory is in place. ConnectRemote comes last, when the view and its own player exist.
        window = std::make_unique<CMainWindow>("");
        CScreenFactory f;
        InstallBattleView(f);
        // One maker serves the seven panels that these tests need just as recorders. The
        // quick-item bar gets its own maker below, because the cast tests set the chosen spell and
        // item index on a real CQuickItemBar.
        auto panel = [](LONG id, const RECT& rect) -> CPanel* {
            return new RecordingPanel(id, rect);
        };
        f.rightColumn = f.miniMap = f.commandPanel = f.infoWindow = f.structureInfo = panel;
        f.backpackPanel = f.shop = panel;
        f.quickItemBar = [](LONG id, const RECT& rect) -> CPanel* {
            return new CQuickItemBar(id, rect);
        };
        window->SetScreenFactory(std::move(f));
        window->CreateScreens();
        window->RootControl->AddChild(window->BattleView);
        window->ScreenFlags = BattleShown;
        auto own = std::make_unique<CPlayer>(1, 3);
        view().SetPlayer(1, std::move(own));
        view().SetOwnPlayer(1);
        ConnectRemote();
    }
    // The view takes ownership of the unit. The reference is taken before the move and stays good
    // for as long as the view keeps the object. The default owner 1 matches the own player that
    // OpenRemote sets.
    VoiceUnit& Unit(WORD id, int owner = 1) {
        auto u = std::make_unique<VoiceUnit>(id);
        u->owner = owner;
        VoiceUnit& ref = *u;
        view().AddObject(std::move(u));
        return ref;
    }
    // Needs OpenRemote to have run, since that is where the real bar is made; the result of the
    // search is dereferenced without a check.
    CQuickItemBar& Bar() { return *FindQuickItemBar(); }
    // The one packet sent since the last call, without the tick that follows the message.
    Bytes Sent() {
        // A sender must put out exactly one packet. Two packets, or one left over from an earlier
        // send that nobody took, fail here and not later as a puzzling difference in bytes.
        EXPECT_EQ(remote.sent.size(), 1u);
        if (remote.sent.empty())
            return {};
        Bytes packet = remote.sent.front();
        // Emptying the list is what lets the next call expect a count of one again.
        remote.sent.clear();
        const Bytes tick = nettest::Tick(1);
        EXPECT_GE(packet.size(), tick.size());
        // Compares from the back, so the tick has to be the very end of the packet. The resize
        // then cuts off that many bytes and leaves the message alone for the caller to compare.
        EXPECT_TRUE(std::equal(tick.rbegin(), tick.rend(), packet.rbegin()));
        packet.resize(packet.size() - tick.size());
        return packet;
    }
};

// The expected form of a unit order: a type byte, four 16-bit fields with the low byte first, a
// count byte, then two bytes for each id. Type 22 at cell (0x112, 0x34) with ids 9 and 7 gives 22,
// 12 01, 34 00, 00 00, 00 00, 2, 09 00, 07 00 (fields in hex), 14 bytes in all.
Bytes Order(BYTE type, WORD x, WORD y, WORD target, WORD param, std::vector<WORD> ids) {
    Bytes b = {type,
               BYTE(x), BYTE(x >> 8), BYTE(y), BYTE(y >> 8),
               BYTE(target), BYTE(target >> 8), BYTE(param), BYTE(param >> 8),
               BYTE(ids.size())};
    for (WORD id : ids) {
        b.push_back(BYTE(id));
        b.push_back(BYTE(id >> 8));
    }
    return b;
}

// Nine bytes: the type and two 32-bit values, low byte first. A value of 300 becomes 2C 01 00 00
// in hex, and -2 passed as 0xFFFFFFFE becomes FE FF FF FF.
Bytes WireEvent(BYTE type, DWORD a, DWORD b) {
    return {type, BYTE(a), BYTE(a >> 8), BYTE(a >> 16), BYTE(a >> 24),
            BYTE(b), BYTE(b >> 8), BYTE(b >> 16), BYTE(b >> 24)};
}

// The length byte counts the text without its closing zero, so "hello" gives a 5 followed by six
// bytes. One byte of length also means that a text can have at most 255 characters here.
Bytes WireText(BYTE type, DWORD value, const std::string& text) {
    Bytes b = {type, BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24),
               BYTE(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

TEST_F(SenderTest, EverySenderPutsItsExactBytes) {
    OpenRemote();
    // Units 7 and 9 are selected and 5 is not, so an order that took all the player's units, and
    // not the selection, would show an extra id.
    Unit(7).SetSelected(1);
    Unit(5);
    Unit(9).SetSelected(1);
    Unit(30, 2); // a unit of another player
    view().CountPlayerObjects();
    view().SetHeroUnit(7);
    // The two bytes differ, so message 50 shows its byte order: 0x4321 has to travel as 0x21,
    // 0x43.
    view().shopObjectId = 0x4321;
    // Map order: in one bucket the latest added first.
    const std::vector<WORD> ids = {9, 7};
    struct Case {
        const char* what;
        std::function<void()> send;
        Bytes wire;
    };
    // The values are chosen to show what a sender changes. The cast parameter 0x1FF arrives as
    // 0xFF, its low byte. Messages 51 to 53 carry a single id, 9, the first of the selection in
    // map order. Type 70 has four senders that differ in the first value: 1, 3, 2 and 0x80. In
    // block 34 the argument 3 travels ahead of 0x0506, so the wire order is not the argument
    // order.
    const std::vector<Case> cases = {
        {"20", [&] { view().SendOrder20(); }, Order(20, 0, 0, 0, 0, ids)},
        {"22", [&] { view().SendOrderAtCell(0x112, 0x34); }, Order(22, 0x112, 0x34, 0, 0, ids)},
        {"23", [&] { view().SendOrder23(); }, Order(23, 0, 0, 0, 0, ids)},
        {"24", [&] { view().SendOrder24(); }, Order(24, 0, 0, 0, 0, ids)},
        {"25", [&] { view().SendOrderTarget(30); }, Order(25, 0, 0, 30, 0, ids)},
        {"26", [&] { view().SendOrderToCell26(40, 41); }, Order(26, 40, 41, 0, 0, ids)},
        {"27", [&] { view().SendOrderOnUnit(30); }, Order(27, 0, 0, 30, 0, ids)},
        {"29", [&] { view().SendOrderToCell29(12, 13); }, Order(29, 12, 13, 0, 0, ids)},
        {"30", [&] { view().SendCastOnUnit(30, 0x1FF); }, Order(30, 0, 0, 30, 0xFF, ids)},
        {"31", [&] { view().SendCastAtCell(3, 4, 17); }, Order(31, 3, 4, 0, 17, ids)},
        {"36", [&] { view().SendOrder36(0x2222); }, Order(36, 0, 0, 0x2222, 0, ids)},
        {"4", [&] { view().SendEvent4(-2); }, WireEvent(4, 0xFFFFFFFE, 0)},
        {"5", [&] { view().SendSignal5(); }, Bytes{5}},
        {"7", [&] { view().SendText7("save1"); }, WireText(7, 0, "save1")},
        {"34", [&] { view().SendBlock34(2, 0x0506, 3, 0x0A0B, 9); },
         Bytes{34, 9, 0, 2, 3, 6, 5, 0x0B, 0x0A, 9}},
        {"35", [&] { view().SendEvent35(100, 0x0A0B); }, WireEvent(35, 100, 0x0A0B)},
        {"50", [&] { view().SendWord50(); }, Bytes{50, 0x21, 0x43}},
        {"51", [&] { view().SendSelected51(); }, Bytes{51, 9, 0}},
        {"52", [&] { view().SendSelected52(); }, Bytes{52, 9, 0}},
        {"53", [&] { view().SendSelected53(); }, Bytes{53, 9, 0}},
        {"54", [&] { view().SendWord54(); }, Bytes{54, 7, 0}},
        {"61", [&] { view().SendEvent61(300, 4); }, WireEvent(61, 300, 4)},
        {"62", [&] { view().SendEvent62(6); }, WireEvent(62, 6, 0)},
        {"63", [&] { view().SendEvent63(6, 8); }, WireEvent(63, 6, 8)},
        {"64", [&] { view().SendEvent64(301, 2); }, WireEvent(64, 301, 2)},
        {"70", [&] { view().SendEvent70(2); }, WireEvent(70, 1, 2)},
        {"70b", [&] { view().SendEvent70b(1); }, WireEvent(70, 3, 1)},
        {"70c", [&] { view().SendEvent70c(2); }, WireEvent(70, 2, 2)},
        {"70d", [&] { view().SendEvent70d(1); }, WireEvent(70, 0x80, 1)},
        {"72", [&] { view().SendChooseHero({11, 12, 13, 14, 6}, 0x81); },
         Bytes{72, 11, 12, 13, 14, 6, 0x81, 0, 0}},
        {"74", [&] { view().SendSignal74(); }, Bytes{74}},
        {"145", [&] { view().SendChat("hello", 0); }, WireText(145, 0, "hello")},
        {"190", [&] { const WORD w[] = {1, 0x203}; view().SendHeroData(w, 2); },
         Bytes{190, 2, 0, 0, 0, 1, 0, 3, 2}},
    };
    // All cases run on one view, one after another. Sent takes each packet away before the next
    // send, and the trace names the sender when a comparison fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        EXPECT_EQ(Sent(), c.wire);
    }
    // Message 50 opens the shop screen's flag, 54 closes it.
    EXPECT_EQ(window->ScreenFlags & BattleShopOpen, 0);
}

// The campaign's answers for the inn's requests, as the test sets them, and none afterwards.
class InnTest : public SenderTest {
protected:
    // The answers hang on an object reached through a free function, not on the fixture. Without
    // this reset a later test could still get 0x1234 and the filled table.
    void TearDown() override {
        ClientCampaign().currentValue = nullptr;
        ClientCampaign().scaledTable = nullptr;
        SenderTest::TearDown();
    }
    // Makes a real CUnit, not a stub, with its NPC index and flags set before the view takes it
    // over. These two fields are what the inn's requests go by when they remove people.
    CUnit& Person(WORD id, BYTE npc, DWORD flags) {
        auto u = std::make_unique<CUnit>();
        u->id = id;
        u->npcId = npc;
        u->unitFlags = flags;
        CUnit& ref = *u;
        view().AddObject(std::move(u));
        return ref;
    }
};

TEST_F(InnTest, TheInnsRequestsCarryTheCampaignsValues) {
    OpenRemote();
    ClientCampaign().currentValue = [] { return 0x1234; };
    ClientCampaign().scaledTable = [] {
        std::array<WORD, 15> table{};
        // Entry i is 0x100 * i + 1, from 0x0001 up to 0x0E01 for entry 14. No two entries are
        // alike and the two bytes differ in all but entry 1, so a shifted entry or swapped bytes
        // would be noticed.
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<WORD>(0x100 * i + 1);
        return table;
    };
    // The visit: the offer's people (an NPC index) go; the hero and the others stay.
    Person(3, 4, 0);
    Person(5, 0, UnitFlagComposedHuman);
    Person(6, 0, 0);
    view().SetHeroUnit(5);
    view().TalkToNpc("innkeeper");
    EXPECT_EQ(Sent(), WireEvent(55, 0x1234, 0));
    EXPECT_EQ(view().ObjectAt(3), nullptr);
    EXPECT_NE(view().ObjectAt(5), nullptr);
    // The hire: every unit but the heroes goes; the value and the 15 words travel.
    Person(7, 2, UnitFlagComposedHuman);
    // Unit 7 has an NPC index as well as the human flag. It stays and unit 6, with neither, goes,
    // so the hire decides by the flag and not by the index as the visit does.
    view().SendWords56();
    // The count 16 is a 32-bit number and covers the campaign's value together with the 15 table
    // words. The value 0x1234 comes first, low byte first.
    Bytes words56 = {56, 16, 0, 0, 0, 0x34, 0x12};
    for (int i = 0; i < 15; ++i) {
        words56.push_back(BYTE(0x100 * i + 1));
        words56.push_back(BYTE((0x100 * i + 1) >> 8));
    }
    EXPECT_EQ(Sent(), words56);
    EXPECT_NE(view().ObjectAt(5), nullptr);
    EXPECT_NE(view().ObjectAt(7), nullptr);
    EXPECT_NE(view().HeroUnit(), nullptr);
    EXPECT_EQ(view().ObjectAt(6), nullptr);
    // Without the campaign's answers: zeros.
    ClientCampaign().currentValue = nullptr;
    ClientCampaign().scaledTable = nullptr;
    view().SendWords56();
    Bytes zeros = {56, 16, 0, 0, 0};
    // Sixteen words of two bytes make the 32 zero bytes. The count stays 16 when the campaign
    // gives no answers, so the message keeps its length.
    zeros.resize(zeros.size() + 32, 0);
    EXPECT_EQ(Sent(), zeros);
}

TEST_F(SenderTest, OrdersClearWhatTheyDoNotNameAndCarryAtMost253IdsInMapOrder) {
    OpenRemote();
    // Puts 9 and 9 into the cell fields, so that the next order, which names no cell, can show
    // that they are zero again. The Sent that follows throws this packet away.
    view().SendOrderAtCell(9, 9);
    Sent();
    // Nothing selected: still sent, with no ids and no leftovers of the last order.
    view().SendOrderTarget(3);
    EXPECT_EQ(Sent(), Order(25, 0, 0, 3, 0, {}));

    // 300 selected, added from the highest id down: the map's order decides.
    std::vector<WORD> expected;
    for (WORD id = 300; id >= 1; --id)
        Unit(id).SetSelected(1);
    // Buckets of 16 ids, 17 of them in turn; in a bucket the latest added (lowest id) first.
    for (WORD bucket = 0; bucket < 17; ++bucket)
        for (WORD id = 1; id <= 300; ++id)
            if ((id >> 4) % 17 == bucket && expected.size() < 253)
                expected.push_back(id);
    view().SendOrder23();
    const Bytes wire = Sent();
    EXPECT_EQ(wire, Order(23, 0, 0, 0, 0, expected));
}

TEST_F(SenderTest, ACastWithAChosenItemSendsItsIndexIn16Bits) {
    OpenRemote();
    VoiceUnit& hero = Unit(4);
    hero.SetSelected(1);
    for (int i = 0; i < 3; ++i)
        hero.items.push_back(std::make_unique<CClientItem>());
    view().CountPlayerObjects();
    Bar().itemSpell = 6;
    // The index needs both bytes. If it were cut to eight bits like a spell, it would arrive as
    // 0x34.
    Bar().itemIndex = 0x1234;
    // With a spell set on the bar the cast changes its type, 38 instead of 31 at a cell and 37
    // instead of 30 on a unit. The parameter is then the bar's item index, and the spell argument
    // 3 does not travel.
    view().SendCastAtCell(20, 21, 3);
    EXPECT_EQ(Sent(), Order(38, 20, 21, 0, 0x1234, {4}));
    view().SendCastOnUnit(9, 3);
    EXPECT_EQ(Sent(), Order(37, 0, 0, 9, 0x1234, {4}));
    // With -1 on the bar no item is chosen and the plain cast returns. Its parameter is one byte
    // again, so 0x1203 arrives as 3.
    Bar().itemSpell = -1;
    view().SendCastAtCell(20, 21, 0x1203);
    EXPECT_EQ(Sent(), Order(31, 20, 21, 0, 3, {4}));
}

TEST_F(SenderTest, APrivateChatLineCarriesWhatFollowsTheColon) {
    OpenRemote();
    // The player sits in slot 3 but has the id 6. SendChat is given the slot, and the wire has to
    // carry the id.
    auto third = std::make_unique<CPlayer>(6, 2);
    view().SetPlayer(3, std::move(third));
    struct Case {
        const char* text;
        int player;
        Bytes wire;
    };
    // Must outlive the table below, which keeps a bare pointer to its characters. Its 300
    // characters go past what the length byte can count, so 255 of them travel.
    const std::string longLine(300, 'x');
    // The private cases fit one rule: there must be a colon after the first character, and then
    // the text is cut behind the line's first colon. ":hi" has just its leading colon and goes out
    // whole, while "::x" has a second one and loses the first. With player 0 the line is not cut
    // at a colon at all.
    const std::vector<Case> cases = {
        {"Ann: hi there", 3, WireText(145, 6, " hi there")},
        {"Ann: hi there", 0, WireText(145, 0, "Ann: hi there")},
        {":hi", 3, WireText(145, 6, ":hi")},
        {"a:b:c", 3, WireText(145, 6, "b:c")},
        // Cut at the first colon, even when it leads the line.
        {":Ann: hi", 3, WireText(145, 6, "Ann: hi")},
        {"::x", 3, WireText(145, 6, ":x")},
        {"no colon", 3, WireText(145, 6, "no colon")},
        {longLine.c_str(), 0, WireText(145, 0, longLine.substr(0, 255))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        view().SendChat(c.text, c.player);
        EXPECT_EQ(Sent(), c.wire);
    }
}

TEST_F(SenderTest, GuardingSomethingThatIsNotAUnitSendsNothing) {
    OpenRemote();
    Unit(2).SetSelected(1);
    auto tower = std::make_unique<StubObject>(8, GameObjectClass::Structure);
    view().AddObject(std::move(tower));
    auto flyer = std::make_unique<StubObject>(9, GameObjectClass::AirUnit);
    view().AddObject(std::move(flyer));
    // A structure, an air unit and an id that no object has. All three must stop the order before
    // anything is sent, so the packet list is looked at directly; Sent would insist on one packet.
    for (WORD target : {WORD(8), WORD(9), WORD(77)}) {
        view().SendOrderOnUnit(target);
        EXPECT_TRUE(remote.sent.empty()) << target;
    }
}

TEST_F(SenderTest, TheSpeakerAnswersEachOrderWithItsVoice) {
    OpenRemote();
    VoiceUnit& hero = Unit(2);
    hero.SetSelected(1);
    struct Case {
        const char* what;
        std::function<void()> send;
        std::vector<int> answers; // walking: the answer given while shown walking
        std::vector<int> walking;
    };
    // Orders 22 and 26 are answered by a standing unit but not by a walking one. The two casts are
    // silent in both states, and the rest give the same answer either way.
    const std::vector<Case> cases = {
        {"20", [&] { view().SendOrder20(); }, {3}, {3}},
        {"22", [&] { view().SendOrderAtCell(1, 1); }, {1}, {}},
        {"23", [&] { view().SendOrder23(); }, {2}, {2}},
        {"24", [&] { view().SendOrder24(); }, {2}, {2}},
        {"25", [&] { view().SendOrderTarget(2); }, {1}, {1}},
        {"26", [&] { view().SendOrderToCell26(1, 1); }, {1}, {}},
        {"27", [&] { view().SendOrderOnUnit(2); }, {2}, {2}},
        {"29", [&] { view().SendOrderToCell29(1, 1); }, {1}, {1}},
        {"30", [&] { view().SendCastOnUnit(2, 1); }, {}, {}},
        {"31", [&] { view().SendCastAtCell(1, 1, 1); }, {}, {}},
        {"33", [&] { view().SendOrder33(1, 1); }, {4}, {4}},
        {"36", [&] { view().SendOrder36(5); }, {1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int walking : {0, 1}) {
            hero.shownAction = walking;
            hero.answers.clear();
            c.send();
            // The packets do not matter here, so they are dropped to keep them from piling up over
            // the 24 sends.
            remote.sent.clear();
            EXPECT_EQ(hero.answers, walking ? c.walking : c.answers);
        }
    }
    // Outside single player nobody answers.
    SessionMode = SessionHostAndPlay;
    hero.answers.clear();
    hero.shownAction = 0;
    // Order 20 is answered with 3 in both states above, so the silence here can come only from the
    // session mode.
    view().SendOrder20();
    EXPECT_TRUE(hero.answers.empty());
}

TEST_F(SenderTest, PickingUpCarriesTheLastSelectedUnitsPickUpWord) {
    OpenRemote();
    // Three different words tell the units apart on the wire. Unit 6 is never selected, so its 13
    // must not appear.
    Unit(3).pickUpWord = 11;
    Unit(4).pickUpWord = 12;
    Unit(6).pickUpWord = 13;
    for (WORD id : {3, 4})
        view().ObjectAt(id)->SetSelected(1);
    view().SendOrder33(0x1F, 0x20);
    // Walked 4 then 3: the word of 3 travels.
    EXPECT_EQ(Sent(), Order(33, 0x1F, 0x20, 11, 0, {4, 3}));
}

TEST_F(SenderTest, TheHostsDriverReadsTheOrdersAsSent) {
    OpenLinked();
    view().SetPlayer(1, std::make_unique<CPlayer>(1, 3));
    view().SetOwnPlayer(1);
    Unit(7).SetSelected(1);
    Unit(8).SetSelected(1);
    view().SendCastAtCell(14, 15, 9);
    host.Update();
    CNetMessage* got = host.ReceiveMessage();
    ASSERT_NE(got, nullptr);
    // The type is settled before the cast below, because a static_cast to CMsgUnitOrder checks
    // nothing at run time. The later assertion on the count guards the two ids read in the same
    // way.
    ASSERT_EQ(got->type, 31);
    EXPECT_GE(got->subKind, 1);
    const auto& order = static_cast<const CMsgUnitOrder&>(*got);
    EXPECT_EQ(order.cellX, 14);
    EXPECT_EQ(order.cellY, 15);
    EXPECT_EQ(order.ParamByte(), 9);
    ASSERT_EQ(order.count, 2);
    EXPECT_EQ(order.units[0], 8);
    EXPECT_EQ(order.units[1], 7);
}

TEST_F(SenderTest, CommandModesLightTheirButtonAndImmediateOnesSendAtOnce) {
    OpenRemote();
    Unit(2).SetSelected(1);
    view().CountPlayerObjects();
    // 0xEF has all of the low eight bits set but bit 4. The same number, 4, is the button that the
    // cast mode lights further down.
    ASSERT_EQ(view().CommandEnableMask(), 0xEFu);
    RecordingPanel& panel = CommandPanel();
    panel.seen.clear();
    // A mode lights the button numbered one below it: mode 2 lights 1, mode 3 lights 2 and mode 5
    // lights 4. Mode 2 sends nothing yet.
    view().SetCommandMode(2);
    EXPECT_EQ(view().commandMode, 2);
    EXPECT_EQ(panel.seen, (std::vector<Seen>{{MsgPressButton, 1, 0}}));
    EXPECT_TRUE(remote.sent.empty());
    // Cast is not allowed without casters, unless asked for unconditionally (10).
    panel.seen.clear();
    view().SetCommandMode(5);
    EXPECT_EQ(view().commandMode, 2);
    EXPECT_TRUE(panel.seen.empty());
    // Mode 10 is not kept as such. It is a way into mode 5 that passes over the check which has
    // just refused the cast.
    view().SetCommandMode(10);
    EXPECT_EQ(view().commandMode, 5);
    EXPECT_EQ(panel.seen, (std::vector<Seen>{{MsgPressButton, 4, 0}}));
    // Hold: lit, sent, released.
    panel.seen.clear();
    view().SetCommandMode(3);
    EXPECT_EQ(Sent(), Order(23, 0, 0, 0, 0, {2}));
    EXPECT_EQ(view().commandMode, 0);
    EXPECT_EQ(panel.seen,
              (std::vector<Seen>{{MsgPressButton, 2, 0}, {MsgReleaseButton, 0, 0}}));
    // Modes 7 and 8 send orders 24 and 20 at once, just as mode 3 sends order 23.
    for (auto [n, type] : {std::pair{7, 24}, std::pair{8, 20}}) {
        view().SetCommandMode(n);
        EXPECT_EQ(Sent(), Order(BYTE(type), 0, 0, 0, 0, {2}));
    }
    // A press beside the buttons (1036 with -1) ends the mode.
    view().SetCommandMode(1);
    panel.seen.clear();
    view().HandleMessage(MsgCommandButton, WPARAM(-1), 0);
    EXPECT_EQ(view().commandMode, 0);
    EXPECT_EQ(panel.seen, (std::vector<Seen>{{MsgReleaseButton, 0, 0}}));
    EXPECT_TRUE(remote.sent.empty());
}

} // namespace
} // namespace battle_test
