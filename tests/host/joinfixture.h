// Clients that connect to the host over the recording transport and send their joining
// messages through the host's driver, as a client's driver would.
#pragma once

#include <string>
#include <vector>

#include "tests/host/hostfixture.h"

namespace host_test {

class JoinTest : public HostTest {
protected:
    // A new connection of the transport's kind; n names it (its serial is the base's + n).
    CBufferManager& Connect(WORD n) {
        CBufferManager* c = transport.Accept(ClientId(n));
        driver.Update();
        return *c;
    }
    // Queues the message and a tick on the connection and lets the host take them.
    void Send(CBufferManager& c, CNetMessage& m) {
        Bytes bytes = nettest::Wire(m);
        nettest::Append(bytes, nettest::Tick());
        nettest::Deliver(c, bytes, 1);
        host->ProcessMessages();
    }
    void Join(CBufferManager& c, const std::string& name, DWORD id1 = 1, DWORD id2 = 2) {
        CMsgJoin m;
        m.type = MsgJoinRequest;
        m.value1 = static_cast<LONG>(id1);
        m.value2 = static_cast<LONG>(id2);
        m.SetName(name.c_str());
        Send(c, m);
    }
    // The login, and its answer once its check is done.
    void Login(CBufferManager& c, const std::string& name, const std::string& password) {
        CMsgText m;
        m.type = MsgLogin;
        m.SetText((name + '\x01' + password).c_str());
        Send(c, m);
        ASSERT_TRUE(host->FinishLoginChecks(20000));
    }
    void Enter(CBufferManager& c, LONG value = 0) {
        CMsgEvent m;
        m.type = MsgClientEvent4;
        m.value1 = value;
        Send(c, m);
    }
    void ChooseHero(CBufferManager& c, BYTE body, BYTE reaction, BYTE mind, BYTE spirit, BYTE skill,
                    BYTE looks) {
        CMsgEvent m;
        m.type = MsgChooseHero;
        m.value1 = static_cast<LONG>(body | reaction << 8 | mind << 16 |
                                     static_cast<DWORD>(spirit) << 24);
        m.value2 = static_cast<LONG>(skill | looks << 8);
        Send(c, m);
    }
    // Every client goes, and the host with them.
    void EndGame() {
        std::vector<DWORD> ids;
        for (const CBufferManager* c : driver.Connections())
            ids.push_back(c->GetClientId());
        for (DWORD id : ids)
            transport.DropClient(id);
        driver.Update();
        host.reset();
        transport.sent.clear();
        transport.dropped.clear();
    }
    bool Dropped(WORD n) const {
        return std::count(transport.dropped.begin(), transport.dropped.end(), ClientId(n)) > 0;
    }
    // The refusal code the connection was sent last, -1 for none.
    int RefusalCode(const std::vector<Bytes>& messages) const {
        int code = -1;
        for (const Bytes& m : messages)
            if (m[0] == MsgServerError)
                code = notify_test::Decode<CMsgEvent>(m)->value1;
        return code;
    }
    // The messages of the type among them, read as the class.
    template <class M>
    static std::vector<std::unique_ptr<M>> OfType(const std::vector<Bytes>& messages, BYTE type) {
        std::vector<std::unique_ptr<M>> out;
        for (const Bytes& m : messages)
            if (m[0] == type)
                out.push_back(notify_test::Decode<M>(m));
        return out;
    }
    static auto Texts(const std::vector<Bytes>& messages, BYTE type) {
        return OfType<CMsgText>(messages, type);
    }
    static auto Events(const std::vector<Bytes>& messages, BYTE type) {
        return OfType<CMsgEvent>(messages, type);
    }
    bool Posted(const std::string& line) const {
        return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
    }
};

} // namespace host_test
