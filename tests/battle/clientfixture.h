// The battle view of the headless main window with the program's client driver linked to a
// scripted host end: a host-side driver the test writes messages into, linked in memory as
// this process's host is, or a connection of a transport that stands for a host elsewhere. A
// fake millisecond clock, what reaches the root control and what is posted to the main window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/msgqueue.h"
#include "shell/shellglobals.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {

// A transport for a host on another machine: the test puts the host's packets into the
// client's connection itself; what the client sends is kept.
class RemoteHostTransport : public CTransport {
public:
    explicit RemoteHostTransport(CHLDriver& owner) : m_owner(owner) {}
    int SendData(DWORD, CPacketBuffer* buffer) override {
        buffer->SetLength(static_cast<WORD>(buffer->WritePos()));
        sent.emplace_back(buffer->Payload(), buffer->Payload() + buffer->WritePos());
        m_owner.FreeBuffer(buffer);
        return 1;
    }
    void DropClient(DWORD) override {
        if (connection)
            m_owner.RemoveConnection(connection);
        connection = nullptr;
    }
    void ReapClient(DWORD) override {}
    void FlushDp() override {}
    bool IsActive() const override { return active; }
    bool IsServerMode() const override { return false; }
    int GetConnectionKind() const override { return kind; }
    void ReopenDp() override {}
    void Disconnect() override { active = false; }

    bool active = true;
    int kind = ConnKindDpTcp;
    CBufferManager* connection = nullptr;
    std::vector<std::vector<BYTE>> sent;

private:
    CHLDriver& m_owner;
};

class ClientTest : public BattleViewTest {
protected:
    void SetUp() override {
        BattleViewTest::SetUp();
        platform::SetClockSource64([this] { return now; });
        ClientErrorCode = 0;
        LastHeroSaveTime = 0;
        TraceMessages = 0;
        Unlink();
    }
    void TearDown() override {
        SetClientPollWait(nullptr);
        Unlink();
        platform::SetClockSource64(nullptr);
        ClientErrorCode = 0;
        LastHeroSaveTime = 0;
        TraceMessages = 0;
        BattleViewTest::TearDown();
    }

    // The window with the view, a probe among the root's children, and the host linked.
    void OpenLinked(const char* commandLine = "") {
        Open(commandLine);
        probe = new RecordingPanel(99, CRect(0, 0, 1, 1));
        window->RootControl->AddChild(probe);
        LinkHost();
    }

    void LinkHost() {
        host.LinkLocal(&ClientDriver());
        ClientDriver().LinkLocal(&host);
        host.Update();
        ClientDriver().Update();
        host.LocalLink()->SetPlayerId(1);
    }

    // The client's connection to a host elsewhere, through the transport.
    CBufferManager& ConnectRemote() {
        ClientDriver().SetLlDriver(&remote);
        remote.connection = ClientDriver().CreateConnection(kClientIdBase);
        ClientDriver().Update();
        return *remote.connection;
    }

    void Unlink() {
        ClientDriver().LinkLocal(nullptr);
        host.LinkLocal(nullptr);
        if (remote.connection)
            ClientDriver().DropConnection(remote.connection);
        remote.connection = nullptr;
        ClientDriver().SetLlDriver(nullptr);
        ClientDriver().Update();
        host.Update();
        while (ClientDriver().ReceiveMessage()) {
        }
    }

    // --- The scripted host's messages (to every client; ticks flush).
    void Send(CNetMessage& m) {
        m.destination = 0;
        host.SendMessage(m);
    }
    void Signal(BYTE type) {
        CNetMessage m(type);
        Send(m);
    }
    void Event(BYTE type, LONG a, LONG b = 0) {
        CMsgEvent m;
        m.type = type;
        m.value1 = a;
        m.value2 = b;
        Send(m);
    }
    void Text(BYTE type, LONG value, const char* text) {
        CMsgText m;
        m.type = type;
        m.value = value;
        m.SetText(text);
        Send(m);
    }
    void Int(BYTE type, LONG value) {
        CMsgInt m;
        m.type = type;
        m.value = value;
        Send(m);
    }
    void Words(BYTE type, const std::vector<WORD>& words) {
        auto m = std::make_unique<CMsgWordArray>();
        m->type = type;
        m->count = static_cast<LONG>(words.size());
        std::copy(words.begin(), words.end(), m->words.begin());
        Send(*m);
    }
    // A player record: the index, colour and flags in the value.
    void PlayerRecord(int index, int colour, const char* name, DWORD flags = 0) {
        Text(MsgPlayerInfo, static_cast<LONG>(index | colour << 16 | flags), name);
    }
    void Tick(LONG value) { host.SendTick(value); }

    // What was posted to the main window since the last call.
    std::vector<Seen> Posted() {
        std::vector<Seen> posted;
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            posted.push_back({msg.message, msg.wParam, msg.lParam});
        return posted;
    }
    bool Queued() { return ClientDriver().PendingTicks() > 0; }

    CHLDriver host{1};
    RemoteHostTransport remote{ClientDriver()};
    RecordingPanel* probe = nullptr;
    ULONGLONG now = 5000000;
};

} // namespace battle_test
