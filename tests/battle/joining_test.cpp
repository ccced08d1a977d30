// Connecting, logging in and joining: the join's wait on a fake clock, the host's first tick
// without a player entry, a join that the host of this process answers at once, the login's
// bytes, and the texts of the connection errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "battle/battleview.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/text/texttable.h"
#include "net/drivers.h"
#include "net/lldriver.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"
#include "tests/battle/clientfixture.h"
#include "tests/net/logintext_golden.h"
#include "tests/net/nettest.h"
#include "tests/shell/quiethost.h"

namespace battle_test {
namespace {

using nettest::Bytes;

// The host of this process: it answers what the client sent with the test's script, written
// straight into the local link as the host's admission does.
class ScriptedWorldHost : public CQuietHost {
public:
    void ProcessAndFlush() override {
        while (CNetMessage* m = HostDriver().ReceiveMessage())
            if (m->type != MsgTick)
                received.push_back(nettest::Wire(*m));
        if (answer && HostDriver().LocalLink())
            answer(*HostDriver().LocalLink());
        HostDriver().FlushAll();
    }
    std::vector<Bytes> received;
    std::function<void(CBufferManager&)> answer;
};

// A message dialog that ends as soon as it is shown, keeping its text.
class EndingDialog : public CPanel {
public:
    EndingDialog(LONG id, const RECT& rect, std::vector<std::string>& texts, const char* text)
        : CPanel(id, rect) {
        texts.push_back(text ? text : "");
    }
    void Activate() override {
        CPanel::Activate();
        HandleMessage(CMD_OK, 0, 0);
    }
};

class JoinTest : public ClientTest {
protected:
    void TearDown() override {
        WorldHost = nullptr;
        HostDriver().LinkLocal(nullptr);
        ClientDriver().LinkLocal(nullptr);
        HostDriver().Update();
        ClientDriver().Update();
        while (HostDriver().ReceiveMessage()) {
        }
        GameText(TextPatch).Free();
        GameText(TextMain).Free();
        ClientTest::TearDown();
    }

    void OpenWithDialogs() {
        Open();
        CScreenFactory factory = window->ScreenFactory();
        factory.messageDialog = [this](LONG id, const RECT& rect, const char* text, int,
                                       int) -> CPanel* {
            dialogRects.push_back(rect);
            return new EndingDialog(id, rect, dialogs, text);
        };
        window->SetScreenFactory(std::move(factory));
        window->Hero.name = "Aldo";
        window->Hero.identity = {1, 2, 3, 4, 5, 6, 7, 8};
    }

    void LoadTexts(bool patch) {
        MountArchive("main.res");
        MountArchive("patch.res");
        GameText(TextMain).Load(TextTableFile(TextMain));
        if (patch)
            GameText(TextPatch).Load(TextTableFile(TextPatch));
    }

    // Writes a message into the connection as the host would.
    static void Write(CBufferManager& c, CNetMessage& m) { HostDriver().WriteTo(c, m); }
    static void WriteText(CBufferManager& c, BYTE type, LONG value, const char* text) {
        CMsgText m;
        m.type = type;
        m.value = value;
        m.SetText(text);
        Write(c, m);
    }
    static void WriteTick(CBufferManager& c, LONG value) {
        CMsgInt m;
        m.type = MsgTick;
        m.value = value;
        Write(c, m);
    }

    std::vector<std::string> dialogs;
    std::vector<RECT> dialogRects;
    ScriptedWorldHost worldHost;
};

TEST_F(JoinTest, TheJoinWaitsUpToTheLimitForAHostElsewhere) {
    OpenWithDialogs();
    ConnectRemote();
    const ULONGLONG start = now;
    int waits = 0;
    SetClientPollWait([&](DWORD) {
        ++waits;
        now = start + (waits == 1 ? 15000 : 15001);
    });
    EXPECT_FALSE(view().JoinGame());
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(ClientErrorCode, 4105);

    // The request: the hero's 8 identity bytes, 4 zero bytes and its name in 32 bytes, then
    // the client's tick.
    ASSERT_FALSE(remote.sent.empty());
    Bytes expected = {2, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 'A', 'l', 'd', 'o'};
    expected.resize(45, 0);
    Bytes withTick = expected;
    nettest::Append(withTick, nettest::Tick(1));
    EXPECT_EQ(remote.sent.front(), withTick);
}

TEST_F(JoinTest, QuittingEndsTheJoinsWait) {
    OpenWithDialogs();
    ConnectRemote();
    int waits = 0;
    SetClientPollWait([&](DWORD) {
        if (++waits == 2)
            PostQuitMessage(3);
    });
    EXPECT_FALSE(view().JoinGame());
    EXPECT_EQ(ClientErrorCode, 0);
    // The main loop still sees the quit.
    MSG msg;
    bool quit = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        quit = quit || (msg.message == WM_QUIT && msg.wParam == 3);
    EXPECT_TRUE(quit);
}

TEST_F(JoinTest, ATickWithoutAPlayerEntryGives4103) {
    OpenWithDialogs();
    LinkHost();
    Tick(1);
    EXPECT_FALSE(view().JoinGame());
    EXPECT_EQ(ClientErrorCode, 4103);
    // Without an answer from the host of this process the join gives up at once.
    int waits = 0;
    SetClientPollWait([&](DWORD) { ++waits; });
    ClientErrorCode = 0;
    EXPECT_FALSE(view().JoinGame());
    EXPECT_EQ(ClientErrorCode, 4105);
    EXPECT_EQ(waits, 0);
}

TEST_F(JoinTest, ASinglePlayerJoinIsAnsweredWithoutWaiting) {
    OpenWithDialogs();
    MountArchive("scenario.res");
    MountArchive("graphics.res");
    SessionMode = SessionSinglePlayer;
    window->ScreenFlags = 0;
    WorldHost = &worldHost;
    worldHost.answer = [](CBufferManager& c) {
        WriteText(c, MsgLoadScenario, 0, "1.tvm");
        WriteText(c, MsgPlayerInfo, 3 | 2 << 16 | 1 << 25, "Aldo");
        WriteText(c, MsgPlayerInfo, 5 | 6 << 16 | 1 << 24, "Bandits");
        WriteTick(c, 7);
    };
    int waits = 0;
    SetClientPollWait([&](DWORD) { ++waits; });
    Add(40);
    EXPECT_TRUE(view().ConnectToServer());
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(ClientErrorCode, 0);
    ASSERT_EQ(worldHost.received.size(), 1u);
    EXPECT_EQ(worldHost.received[0][0], MsgJoinRequest);
    // The objects of before are gone; the map, the own player and the others are there.
    EXPECT_EQ(view().Objects().Size(), 0u);
    ASSERT_NE(view().TerrainMap(), nullptr);
    EXPECT_EQ(view().mapWidth, 64);
    EXPECT_EQ(view().OwnPlayerIndex(), 3);
    EXPECT_STREQ(view().PlayerName(3), "Aldo");
    EXPECT_EQ(window->HeroFlag, 1);
    ASSERT_NE(view().OwnPlayer(), nullptr);
    EXPECT_EQ(view().OwnPlayer()->RelationTo(3), PlayerRelationSelf);
    EXPECT_EQ(view().OwnPlayer()->RelationTo(5), PlayerRelationHostile);
    EXPECT_EQ(window->ServerTime, 7);
    FreeTerrainTiles();
}

TEST_F(JoinTest, AFailedConnectionShowsItsText) {
    OpenWithDialogs();
    LoadTexts(false);
    // A network client without a transport.
    SessionMode = SessionClient;
    EXPECT_FALSE(view().ConnectToServer());
    EXPECT_EQ(dialogs, std::vector<std::string>{TextLine(154)});
    ASSERT_EQ(dialogRects.size(), 1u);
    EXPECT_EQ(CRect(dialogRects[0]), CRect(64, 100, 594, 380));

    // A host of this process that never answers the join.
    dialogs.clear();
    SessionMode = SessionHostAndPlay;
    WorldHost = &worldHost;
    EXPECT_FALSE(view().ConnectToServer());
    EXPECT_EQ(ClientErrorCode, 4105);
    EXPECT_EQ(dialogs, std::vector<std::string>{TextLine(201)});
}

TEST_F(JoinTest, TheErrorTextsComeFromTheMainAndPatchTables) {
    LoadTexts(false);
    EXPECT_STREQ(ClientErrorText(0x1003), TextLine(195));
    EXPECT_STREQ(ClientErrorText(4105), TextLine(201));
    // Past the patch table: the generic text.
    EXPECT_STREQ(ClientErrorText(0x1014), TextLine(202));
    GameText(TextPatch).Load(TextTableFile(TextPatch));
    EXPECT_STREQ(ClientErrorText(0x1014), GameText(TextPatch).GetText(20));
    EXPECT_STREQ(ClientErrorText(0x100B), GameText(TextPatch).GetText(11));
    EXPECT_STRNE(ClientErrorText(0x1014), TextLine(202));
}

TEST_F(JoinTest, TheLoginsBytesAreTheGoldenOnesAndItsTextIsCleared) {
    Open();
    ConnectRemote();
    for (const login_golden::Case& c : login_golden::Cases()) {
        SCOPED_TRACE(c.what);
        remote.sent.clear();
        window->ServerListEntry[0] = c.name;
        window->ServerListEntry[1] = c.password;
        view().SendLogin();
        ASSERT_EQ(remote.sent.size(), 1u);
        Bytes expected = c.wire;
        nettest::Append(expected, nettest::Tick(1));
        EXPECT_EQ(remote.sent[0], expected);
        // The host's name is the text before the first byte 1.
        const std::string text(c.wire.begin() + 6, c.wire.end() - 1);
        EXPECT_EQ(text.substr(0, text.find('\x01')), c.loginName);
        const CMsgText& m = Prototype<CMsgText>();
        EXPECT_EQ(std::count(std::begin(m.text), std::end(m.text), 0),
                  static_cast<long>(sizeof m.text));
    }
    for (const login_golden::Refused& r : login_golden::RefusedCases()) {
        SCOPED_TRACE(r.what);
        remote.sent.clear();
        window->ServerListEntry[0] = r.name;
        window->ServerListEntry[1] = r.password;
        view().SendLogin();
        EXPECT_TRUE(remote.sent.empty());
    }
    // The longest text a message carries is sent whole.
    std::string text;
    EXPECT_TRUE(BuildLoginText(std::string(100, 'n'), std::string(154, 'p'), &text));
    EXPECT_EQ(text.size(), 255u);
}

TEST_F(JoinTest, ANetworkClientLogsInAndJoinsOverTcpIp) {
    OpenWithDialogs();
    SessionMode = SessionClient;
    window->ServerListEntry[0] = "Cara";
    window->ServerListEntry[1] = "secret";
    window->Hero.name = "Heroine";

    // A host elsewhere: its own drivers on the loopback address.
    CHLDriver hostDriver(1);
    CLlDriver hostTransport(&hostDriver);
    CTcpSettings hostSettings;
    hostSettings.gamePort = 0;
    hostSettings.pingPort = 0;
    hostTransport.SetTcpSettings(hostSettings);
    hostDriver.SetLlDriver(&hostTransport);
    ASSERT_EQ(hostTransport.SetConnectionKind(ConnKindTcp), 1);
    const CTargetRecord local = MakeTargetRecord("loopback", "127.0.0.1");
    ASSERT_EQ(hostTransport.StartServer(4, "host", &local), 1);

    CLlDriver transport(&ClientDriver());
    CTcpSettings settings;
    settings.gamePort = hostTransport.BoundGamePort();
    transport.SetTcpSettings(settings);
    ClientDriver().SetLlDriver(&transport);
    ASSERT_EQ(transport.SetConnectionKind(ConnKindTcp), 1);
    ASSERT_EQ(transport.PrepareForConnect("127.0.0.1", nullptr), 1);

    // The host reads what arrives between the client's polls and answers the login, as a host
    // does, with its set-up value and a tick, then the join.
    std::vector<Bytes> got;
    bool loggedIn = false, answered = false;
    int polls = 0;
    SetClientPollWait([&](DWORD) {
        hostDriver.Update();
        while (CNetMessage* m = hostDriver.ReceiveMessage())
            if (m->type != MsgTick)
                got.push_back(nettest::Wire(*m));
        if (!loggedIn && !got.empty() && got.back()[0] == MsgLogin &&
            !hostDriver.Connections().empty()) {
            CBufferManager& c = *hostDriver.Connections().front();
            CMsgInt value;
            value.type = MsgInitValue;
            value.value = 77;
            hostDriver.WriteTo(c, value);
            value.type = MsgTick;
            value.value = 1;
            hostDriver.WriteTo(c, value);
            hostDriver.FlushAll();
            loggedIn = true;
        }
        if (!answered && !got.empty() && got.back()[0] == MsgJoinRequest &&
            !hostDriver.Connections().empty()) {
            CBufferManager& c = *hostDriver.Connections().front();
            CMsgText text;
            text.type = MsgLoadScenario;
            text.SetText("glade.tvm");
            hostDriver.WriteTo(c, text);
            text.type = MsgPlayerInfo;
            text.value = 2;
            text.SetText("Cara");
            hostDriver.WriteTo(c, text);
            CMsgInt tick;
            tick.type = MsgTick;
            tick.value = 1;
            hostDriver.WriteTo(c, tick);
            hostDriver.FlushAll();
            answered = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A host that never answers ends the join rather than the test.
        if (++polls > 10000)
            now += 2 * CBattleView::HostWaitLimit;
    });
    MountArchive("graphics.res");
    const BOOL joined = view().ConnectToServer();
    transport.Disconnect();
    ClientDriver().SetLlDriver(nullptr);
    ClientDriver().Update();
    hostTransport.Disconnect();
    FreeTerrainTiles();

    EXPECT_TRUE(joined);
    EXPECT_TRUE(dialogs.empty());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], login_golden::Cases()[0].wire);
    EXPECT_EQ(got[1][0], MsgJoinRequest);
    // It joins under its login name: a server with passwords takes no other.
    const std::string join(got[1].begin(), got[1].end());
    EXPECT_NE(join.find(std::string("Cara") + '\0'), std::string::npos);
    EXPECT_EQ(join.find("Heroine"), std::string::npos);
    EXPECT_EQ(view().mapWidth, 32);
    EXPECT_EQ(view().OwnPlayerIndex(), 2);
    EXPECT_EQ(window->InitialValue, 77) << "the login's answer was taken before the join";
}

} // namespace
} // namespace battle_test
