// The host's messages about players on the client: player records and their relation words,
// gold, chat, system notices, departures, diplomacy, knowledge words and the hero data saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/transport.h"
#include "tests/battle/unitfixture.h"

namespace battle_test {
namespace {

using Lines = std::vector<std::string>;
class PlayerMessageTest : public UnitClientTest {
protected:
    // What the network's checks keep from the wire (player ids past 31, over-long word
    // arrays): handed to the handler as they stand.
    void ApplyText(BYTE type, LONG value, const char* text) {
        CMsgText m;
        m.type = type;
        m.value = value;
        m.SetText(text);
        view().ApplyServerMessage(m);
    }
    void ApplyWords(BYTE type, const std::vector<WORD>& words) {
        auto m = std::make_unique<CMsgWordArray>();
        m->type = type;
        m->count = static_cast<LONG>(words.size());
        std::copy(words.begin(), words.end(), m->words.begin());
        view().ApplyServerMessage(*m);
    }
};

constexpr DWORD kComputer = 1u << 24;
constexpr DWORD kHero = 1u << 25;

TEST_F(PlayerMessageTest, PlayerRecordsMakeTheOwnEntryAndItsRelationWords) {
    OpenLinked();
    // The join's first record is the own player's, whatever its index; the hero flag with it.
    PlayerRecord(4, 2, "Ann", kHero);
    PlayerRecord(17, 3, "Bob");
    PlayerRecord(5, 6, "Wild", kComputer);
    Apply();
    ASSERT_EQ(view().OwnPlayerIndex(), 4);
    EXPECT_EQ(window->HeroFlag, 1);
    const CPlayer& own = *view().OwnPlayer();
    EXPECT_EQ(own.RelationTo(0), 0);
    EXPECT_EQ(own.RelationTo(4), 10);
    EXPECT_EQ(own.RelationTo(17), 0);
    EXPECT_EQ(own.RelationTo(5), 1);
    EXPECT_EQ(view().PlayerAt(5)->colour, 6);
    EXPECT_TRUE(view().PlayerAt(5)->IsComputer());
    EXPECT_EQ(probe->Count(MsgPlayersChanged), 3);

    // Later records update the entry in place; a name is cut to 31 characters; indexes past
    // the relation words are passed over.
    const CPlayer* bob = view().PlayerAt(17);
    PlayerRecord(17, 9, "Bartholomew-of-the-very-long-name-Smith!");
    PlayerRecord(4, 2, "Ann");
    Apply();
    ApplyText(MsgPlayerInfo, 40 | 1 << 16, "Nobody");
    EXPECT_EQ(view().PlayerAt(17), bob);
    EXPECT_EQ(std::string(bob->Name()),
              std::string("Bartholomew-of-the-very-long-na"));
    EXPECT_EQ(view().PlayerAt(40), nullptr);
    EXPECT_EQ(view().PlayerCount(), 18);
    EXPECT_EQ(view().OwnPlayer()->RelationTo(4), 10);
    EXPECT_EQ(view().OwnPlayerIndex(), 4);
}

TEST_F(PlayerMessageTest, GoldIsAnnouncedOnlyForAnOpenBattlesGain) {
    Join();
    WideLog();
    struct Case {
        int flags;
        LONG total, silent;
        const char* line;
    };
    const Case cases[] = {
        {BattleShown, 25, 0, "You receive 25 gold"},
        {BattleShown, 20, 0, nullptr},     // less
        {BattleShown, 50, 1, nullptr},     // told to be silent
        {BattleShown | 2, 80, 0, nullptr}, // another screen lies over the battle
        {BattleShown, 100, 0, "You receive 20 gold"},
    };
    for (const Case& c : cases) {
        window->ScreenFlags = c.flags;
        Event(MsgMoney, c.total, c.silent);
        Apply();
        EXPECT_EQ(view().OwnPlayer()->gold, c.total);
        EXPECT_EQ(LogLines(), c.line ? Lines{c.line} : Lines{}) << c.total;
    }
}

TEST_F(PlayerMessageTest, TheHerosGoldEntryFollowsTheOwnGold) {
    Join();
    NewUnit(20, 1, 33, 1, 20);
    Apply();
    CGameObject& hero = *view().HeroUnit();
    hero.items.push_back(std::make_unique<CClientItem>());
    hero.items.back()->type = 0xFFFF;
    Event(MsgMoney, 321, 1);
    Apply();
    EXPECT_EQ(hero.items.back()->count, 321);
}

TEST_F(PlayerMessageTest, ChatShowsTheSendersNameUnlessMutedAndAlwaysTellsTheRoot) {
    Join();
    WideLog();
    Text(MsgChat, 2, "hello");
    Text(MsgChat, 0, "the host speaks");
    Apply();
    ApplyText(MsgChat, 40, "from nowhere");
    const CMessageLog& log = view().MessageLog;
    ASSERT_EQ(log.Count(), 3u);
    EXPECT_EQ(log.Ramp(0), PlayerRamp(3));
    EXPECT_EQ(log.Ramp(1), TextRampLightGrey);
    EXPECT_EQ(log.Time(0), 10000u);
    EXPECT_EQ(LogLines(), (Lines{"Bob: hello", "the host speaks", "from nowhere"}));
    EXPECT_EQ(probe->Count(MsgChatArrived), 3);
    // Muted: no line, yet the root hears of it.
    view().OwnPlayer()->relations[2] |= PlayerRelationMuted;
    Text(MsgChat, 2, "hush");
    Apply();
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(probe->Count(MsgChatArrived), 4);
}

TEST_F(PlayerMessageTest, SystemNoticesByKind) {
    Join();
    WideLog();
    NewUnit(20, 1, 33, 1, 20); // a male fighter hero
    Apply();
    struct Case {
        LONG kind, argument;
        const char* line;
    };
    const Case cases[] = {
        {1, 0, nullptr}, // traced only
        {2, 1, "Your blade skill rose"},
        {3, 2, "Player Bob has joined the game."},
        {3, 1, nullptr}, // the own player joining is not told
        {4, 2, "Player Bob has returned."},
        {4, 1, "Welcome back, Ann !"},
        {5, 2, "Player Bob has enabled cheats."},
        {3, 40, nullptr}, // no such player
        {8, 2, nullptr},
    };
    for (const Case& c : cases) {
        Event(MsgSystemText, c.kind, c.argument);
        Apply();
        EXPECT_EQ(LogLines(), c.line ? Lines{c.line} : Lines{}) << c.kind << " " << c.argument;
    }
    TraceMessages = 1;
    Event(MsgSystemText, 1, 0);
    Apply();
    EXPECT_EQ(LogLines(), (Lines{"Message"}));
}

TEST_F(PlayerMessageTest, APlayerWhoLeavesTakesTheirObjectsAndEntry) {
    Join();
    NewUnit(20, 1, 33, 1, 20);
    NewUnit(21, 2, 67, 1, 21);
    NewUnit(22, 2, 67, 1, 22);
    Apply();
    view().ObjectAt(21)->SetSelected(1);
    view().CountPlayerObjects();
    view().commandMode = 3;
    ForgetSeen();
    // The own index: the connection is over, nothing is deleted.
    Event(MsgPlayerLeft, 1);
    Apply();
    EXPECT_EQ(Posted(), (std::vector<Seen>{{MsgConnectionLost, 0, 0}}));
    EXPECT_EQ(view().Objects().Size(), 3u);
    EXPECT_NE(view().PlayerAt(1), nullptr);
    // Another player: their objects and entry go, a selected one ends the command mode.
    Event(MsgPlayerLeft, 2);
    Apply();
    CMsgEvent far;
    far.type = MsgPlayerLeft;
    far.value1 = 40;
    view().ApplyServerMessage(far);
    EXPECT_EQ(view().Objects().Size(), 1u);
    EXPECT_EQ(view().PlayerAt(2), nullptr);
    EXPECT_EQ(view().commandMode, 0);
    EXPECT_EQ(view().SelectedCount(), 0);
    EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 1);
    EXPECT_TRUE(Posted().empty());
    // The slot can be filled again with a new entry.
    PlayerRecord(2, 5, "Bea");
    Apply();
    EXPECT_EQ(std::string(view().PlayerAt(2)->Name()), "Bea");
}

TEST_F(PlayerMessageTest, DiplomacyAnnouncesHumanPlayersFrom16AndCopiesEveryWord) {
    OpenLinked();
    WideLog();
    PlayerRecord(1, 2, "Ann");
    PlayerRecord(3, 3, "Low");             // index below 16: never announced
    PlayerRecord(17, 4, "Cyd");            // announced
    PlayerRecord(18, 5, "Bot", kComputer); // a computer side: never announced
    Apply();
    std::vector<WORD> words(32, 0);
    words[1] = 10;
    words[3] = PlayerRelationHostile;
    words[17] = PlayerRelationHostile | PlayerRelationSharesSight;
    words[18] = PlayerRelationSharesSight;
    Words(MsgDiplomacy, words);
    Apply();
    EXPECT_EQ(LogLines(),
              (Lines{"Player Cyd now shares sight with you.", "Player Cyd is now hostile."}));
    const CPlayer& own = *view().OwnPlayer();
    EXPECT_EQ(own.RelationTo(3), PlayerRelationHostile);
    EXPECT_EQ(own.RelationTo(18), PlayerRelationSharesSight);
    words[17] = 0;
    Words(MsgDiplomacy, words);
    Apply();
    EXPECT_EQ(LogLines(), (Lines{"Player Cyd no longer shares sight with you.",
                                 "Player Cyd is no longer hostile."}));

    // A short count changes the words it holds and keeps the rest and all 32.
    Words(MsgDiplomacy, {0, 10, 0, 0});
    Apply();
    EXPECT_EQ(own.relations.size(), 32u);
    EXPECT_EQ(own.RelationTo(3), 0);
    EXPECT_EQ(own.RelationTo(18), PlayerRelationSharesSight);
    // A long one grows the words.
    std::vector<WORD> many(40, 0);
    many[1] = 10;
    many[39] = 5;
    ApplyWords(MsgDiplomacy, many);
    EXPECT_EQ(own.relations.size(), 40u);
    EXPECT_EQ(own.RelationTo(39), 5);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(PlayerMessageTest, KnowledgeWordsAndTheHeroSaved) {
    Join();
    WideLog();
    Words(MsgKnowledge, {0x1234, 0x7777});
    Apply();
    EXPECT_EQ(view().knowledgeWords, (std::vector<WORD>{0x1234, 0x7777}));
    Words(MsgKnowledge, {});
    Apply();
    EXPECT_TRUE(view().knowledgeWords.empty());

    std::vector<std::vector<WORD>> written;
    ClientCampaign().writeHeroFile = [&](const WORD* w, int n) { written.emplace_back(w, w + n); };
    // In single player, and without a hero, no file is written; the line is logged.
    Words(MsgHeroData, {1, 2, 3});
    Apply();
    EXPECT_EQ(LogLines(), (Lines{"Hero saved"}));
    EXPECT_EQ(LastHeroSaveTime, window->ServerTime - 1);
    SessionMode = SessionHostAndPlay;
    Words(MsgHeroData, {1, 2, 3});
    Apply();
    EXPECT_TRUE(written.empty());
    NewUnit(20, 1, 33, 1, 20);
    Words(MsgHeroData, {4, 5});
    Apply();
    EXPECT_EQ(written, (std::vector<std::vector<WORD>>{{4, 5}}));
}

// A host elsewhere: what the host-side driver sends leaves through its transport as packets,
// which go into the client's connection as they arrive and are kept.
class WireHost {
public:
    WireHost(CHLDriver& host, CBufferManager& end) : m_host(host), m_stream(end) {
        end.SetPlayerId(1);
        host.SetLlDriver(&m_transport);
        m_transport.Accept((kClientIdBase + kClientIdStep) | 1)->SetPlayerId(1);
        host.Update();
    }
    ~WireHost() {
        m_host.SetLlDriver(nullptr);
        m_host.Update();
    }
    // What was sent since the last call reaches the client.
    void Deliver() {
        for (const auto& [clientId, bytes] : m_transport.sent) {
            EXPECT_TRUE(m_stream.Feed(bytes.data(), bytes.size()));
            recorded.insert(recorded.end(), bytes.begin(), bytes.end());
        }
        m_transport.sent.clear();
    }
    nettest::Bytes recorded;

private:
    CHLDriver& m_host;
    nettest::FakeTransport m_transport{m_host};
    CPacketStream m_stream;
};

// With TARVEL_RECORD_SESSION naming a folder the stream is written there as a seed of the
// client's fuzz target, which takes the session mode and whether a map (and the battle) is
// shown from the input's size: zero bytes, fewer than a packet header, make the size's
// remainder by 8 the one asked for. They stand for a connection cut inside the next header.
void RecordSeed(const char* name, nettest::Bytes stream, size_t remainder) {
    const char* folder = std::getenv("TARVEL_RECORD_SESSION");
    if (!folder)
        return;
    while (stream.size() % 8 != remainder)
        stream.push_back(0);
    std::ofstream out(std::string(folder) + "/" + name + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
}

// Gold, notices and centring with every field at its ends, as a faulty or hostile host may
// send them: no sum of two fields overflows, the gain is told in full, notices that name no
// line show nothing and the view's corner stays on the map.
TEST_F(PlayerMessageTest, FieldsAtTheirEndsAreTakenWithoutOverflow) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    WideLog();
    WireHost wire(host, ConnectRemote());
    LONG tick = 0;
    auto step = [&] {
        Tick(++tick);
        wire.Deliver();
        ASSERT_TRUE(view().HandleServerMessages(MsgTick)) << ClientErrorCode;
    };
    PlayerRecord(1, 2, "Ann");
    step();
    ASSERT_NE(view().OwnPlayer(), nullptr);
    NewUnit(20, 1, 33, 1, 20); // a male fighter hero
    step();

    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    const struct {
        LONG total, silent;
        const char* line;
    } money[] = {
        {kMin, 0, nullptr},
        {kMax, 0, "You receive 4294967295 gold"},
        {kMin, kMax, nullptr},
        {kMax, kMin, nullptr},
        {kMin, -1, nullptr},
        {-1, 0, "You receive 2147483647 gold"},
        {kMax, 0, "You receive 2147483648 gold"},
    };
    for (const auto& c : money) {
        Event(MsgMoney, c.total, c.silent);
        step();
        EXPECT_EQ(view().OwnPlayer()->gold, c.total);
        EXPECT_EQ(LogLines(), c.line ? Lines{c.line} : Lines{}) << c.total << " " << c.silent;
    }

    const struct {
        LONG kind, argument;
    } notices[] = {
        {2, kMax}, {2, kMax - 129}, {2, kMax - 134}, {2, kMin}, {2, -1},
        {kMin, 1}, {kMax, 1},       {3, kMin},       {4, kMax}, {7, kMax},
    };
    for (const auto& c : notices) {
        Event(MsgSystemText, c.kind, c.argument);
        step();
        EXPECT_EQ(LogLines(), Lines{}) << c.kind << " " << c.argument;
    }

    // The view's corner lies from the 8-cell border to 64 - 8 - 15 = 41.
    const struct {
        LONG x, y;
        int originX, originY;
    } centres[] = {
        {kMin, kMin, 8, 8}, {kMax, kMax, 41, 41}, {kMin, kMax, 8, 41},
        {kMax, kMin, 41, 8}, {30, 31, 23, 24},
    };
    for (const auto& c : centres) {
        Event(MsgSrvEvent171, c.x, c.y);
        step();
        EXPECT_EQ(view().originX + view().pendingScrollX, c.originX) << c.x << " " << c.y;
        EXPECT_EQ(view().originY + view().pendingScrollY, c.originY) << c.x << " " << c.y;
    }

    // The fuzz target's seeds: host and play over a map with the battle shown (remainder 1),
    // a network client without a map, joining (remainder 4).
    RecordSeed("extremes_battle", wire.recorded, 1);
    RecordSeed("extremes_joining", wire.recorded, 4);
}

} // namespace
} // namespace battle_test
