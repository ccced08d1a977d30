// A world host that does nothing; tests override what they watch.
#pragma once

#include <functional>

#include "net/transport.h"
#include "shell/worldhost.h"

class CQuietHost : public CWorldHost {
public:
    int Init(int) override { return 0; }
    void Tick() override {}
    void ProcessMessages() override {}
    void ProcessAndFlush() override {}
    void PrepareLocalGame() override {}
    void StartMission(const char*) override {}
    int SaveGame(const char*) override { return 0; }
    int LoadGame(const char*) override { return 1; }
};

// A transport of one connection kind that carries nothing; tests watch its disconnects.
class CQuietTransport : public CTransport {
public:
    explicit CQuietTransport(int kind = ConnKindTcp) : m_kind(kind) {}
    int SendData(DWORD, CPacketBuffer*) override { return 0; }
    void DropClient(DWORD) override {}
    void ReapClient(DWORD) override {}
    void FlushDp() override {}
    bool IsActive() const override { return active; }
    bool IsServerMode() const override { return false; }
    int GetConnectionKind() const override { return m_kind; }
    void ReopenDp() override {}
    void Disconnect() override {
        if (onDisconnect)
            onDisconnect();
    }
    std::function<void()> onDisconnect;
    // Whether its connection is up.
    bool active = false;

private:
    int m_kind;
};
