// Helpers of the network tests: captured reports, byte sinks, a transport that records what it
// is given, and a host and client linked in memory.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netreport.h"
#include "platform/endian.h"
#include "platform/session/medium.h"

namespace nettest {

using Bytes = std::vector<BYTE>;

// Polls until the test holds or ten seconds have passed; step runs between polls.
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        if (step)
            step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A table of session providers for a transport.
inline std::shared_ptr<CSessionProviders>
SessionProviders(std::initializer_list<std::pair<GUID, std::shared_ptr<CSessionProvider>>> list) {
    auto table = std::make_shared<CSessionProviders>();
    for (const auto& [guid, provider] : list)
        table->Add(guid, "test provider", provider);
    return table;
}

inline Bytes B(std::initializer_list<int> list) {
    Bytes out;
    for (int b : list)
        out.push_back(static_cast<BYTE>(b));
    return out;
}

inline void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Collects warnings, errors and console lines while alive.
class ReportCapture {
public:
    ReportCapture() {
        m_oldSink = net::SetReportSink([this](NetReportKind kind, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_lock);
            (kind == NetReportKind::warning ? warnings : errors).push_back(text);
        });
        m_oldConsole = net::SetConsoleHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_lock);
            console.push_back(text);
        });
    }
    ~ReportCapture() {
        net::SetReportSink(m_oldSink);
        net::SetConsoleHook(m_oldConsole);
    }
    bool Warned(const std::string& part) {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const std::string& w) { return w.find(part) != std::string::npos; });
    }

    std::vector<std::string> warnings, errors, console;

private:
    std::mutex m_lock;
    NetReportSink m_oldSink;
    NetConsoleHook m_oldConsole;
};

class VecOut : public CNetOut {
public:
    void Put(const void* bytes, int n) override {
        const BYTE* p = static_cast<const BYTE*>(bytes);
        data.insert(data.end(), p, p + n);
    }
    Bytes data;
};

class VecIn : public CNetIn {
public:
    explicit VecIn(Bytes bytes) : data(std::move(bytes)) {}
    bool Get(void* dest, int n) override {
        const size_t take = std::min<size_t>(n, data.size() - pos);
        std::memcpy(dest, data.data() + pos, take);
        pos += take;
        return take == static_cast<size_t>(n);
    }
    Bytes data;
    size_t pos = 0;
};

inline Bytes Wire(CNetMessage& m) {
    VecOut out;
    m.Write(out);
    return out.data;
}

// A transport that keeps a copy of every packet it is asked to send (header and payload),
// accepts connections for its owner and drops them on request.
class FakeTransport : public CTransport {
public:
    explicit FakeTransport(CHLDriver& owner, int kind = ConnKindTcp) : m_owner(owner), kind(kind) {}

    CBufferManager* Accept(DWORD clientId) {
        CBufferManager* c = m_owner.CreateConnection(clientId);
        std::lock_guard<std::mutex> lock(m_lock);
        m_clients[clientId] = c;
        return c;
    }

    int SendData(DWORD clientId, CPacketBuffer* buffer) override {
        buffer->SetLength(static_cast<WORD>(buffer->WritePos()));
        {
            std::lock_guard<std::mutex> lock(m_lock);
            sent.emplace_back(clientId,
                              Bytes(buffer->Header(), buffer->Header() + buffer->TotalSize()));
        }
        m_owner.FreeBuffer(buffer);
        return failSends ? 0 : 1;
    }
    void DropClient(DWORD clientId) override {
        CBufferManager* c = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            dropped.push_back(clientId);
            const auto it = m_clients.find(clientId);
            if (it != m_clients.end()) {
                c = it->second;
                m_clients.erase(it);
            }
        }
        if (c)
            m_owner.RemoveConnection(c);
    }
    void ReapClient(DWORD clientId) override { reaped.push_back(clientId); }
    bool HasEnded(DWORD clientId) override {
        std::lock_guard<std::mutex> lock(m_lock);
        return ended.count(clientId) > 0 && m_clients.count(clientId) > 0;
    }
    void FlushDp() override {}
    bool IsActive() const override { return active; }
    bool IsServerMode() const override { return serverMode; }
    int GetConnectionKind() const override { return kind; }
    void ReopenDp() override { ++reopened; }
    void Disconnect() override {}

    std::vector<std::pair<DWORD, Bytes>> sent;
    std::vector<DWORD> dropped;
    std::vector<DWORD> reaped;
    // The clients whose link has closed while their slot is still open.
    std::set<DWORD> ended;
    int reopened = 0;
    bool failSends = false;
    bool active = true;
    bool serverMode = true;

private:
    CHLDriver& m_owner;
    std::mutex m_lock;
    std::map<DWORD, CBufferManager*> m_clients;

public:
    int kind;
};

// The host's and the client's driver linked in memory, the client admitted as player 1.
struct LinkedPair {
    CHLDriver host{1};
    CHLDriver client{0};

    LinkedPair() {
        host.LinkLocal(&client);
        client.LinkLocal(&host);
        host.Update();
        client.Update();
        host.LocalLink()->SetPlayerId(1);
    }
};

// Queues one packet with the payload bytes and ticks on the connection, as a transport would.
inline int Deliver(CBufferManager& c, const Bytes& payload, int ticks, BYTE packer = 0,
                   WORD bits = 0) {
    CPacketBuffer* p = c.Owner()->AllocBuffer();
    p->Write(payload.data(), static_cast<int>(payload.size()));
    p->SetTicks(ticks);
    p->SetPacker(packer);
    p->SetPackedBits(bits);
    p->SetLength(static_cast<WORD>(payload.size()));
    return c.ReceiveData(p);
}

// The payload of a tick message.
inline Bytes Tick(LONG value = 1) {
    Bytes b = {100, 0, 0, 0, 0};
    PutLE32(b.data() + 1, static_cast<DWORD>(value));
    return b;
}

// Reads every message the driver has now, as wire bytes.
inline std::vector<Bytes> Drain(CHLDriver& d) {
    std::vector<Bytes> out;
    while (CNetMessage* m = d.ReceiveMessage())
        out.push_back(Wire(*m));
    return out;
}

} // namespace nettest
