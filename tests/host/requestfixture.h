// A game host (the real AI controller and the clients' orders, on the fake loader's plain map)
// with a mission running and a client whose humanoid hero stands at (20, 20); the client's
// requests go through the host's driver as a client's driver sends them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "program/hostgame.h"
#include "tests/host/joinfixture.h"
#include "world/objects/human.h"
#include "world/objects/humanoid.h"

namespace host_test {

class RequestTest : public JoinTest {
protected:
    static constexpr WORD kClient = 16;

    Humanoid& Start(int kind = kServerSinglePlayer) {
        host = std::make_unique<CGameServer>(GameHostSetup(Parts(tables)));
        EXPECT_EQ(host->Init(kind), kHostOk);
        loader.build = [this](CGameServer&) {
            player = &AddClient(kClient, "Anna");
            hero = &AddUnit<Humanoid>(*player, kHeroFighterKind, 20, 20);
            player->hero = hero;
        };
        EXPECT_EQ(host->StartMission("1.tvm"), kHostOk);
        Received(kClient);
        console.lines.clear();
        return *hero;
    }
    CBufferManager& Client(WORD id = kClient) { return *driver.FindConnection(id); }

    void SendEvent(BYTE type, LONG a, LONG b = 0, WORD from = kClient) {
        CMsgEvent m;
        m.type = type;
        m.value1 = a;
        m.value2 = b;
        Send(Client(from), m);
    }
    void SendText(BYTE type, LONG value, const std::string& text, WORD from = kClient) {
        CMsgText m;
        m.type = type;
        m.value = value;
        m.SetText(text.c_str());
        Send(Client(from), m);
    }
    void SendWord(BYTE type, WORD value) {
        CMsgWordParam m;
        m.type = type;
        m.value = value;
        Send(Client(), m);
    }
    void SendSignal(BYTE type) {
        CNetMessage m(type);
        Send(Client(), m);
    }

    // The in-memory link of a local client, taken in by the host's driver.
    CHLDriver& LinkLocalClient() {
        localClient = std::make_unique<CHLDriver>(0);
        driver.LinkLocal(localClient.get());
        localClient->LinkLocal(&driver);
        driver.Update();
        localClient->Update();
        return *localClient;
    }
    // The message as the local client sends it, handled by the host.
    void SendLocal(CNetMessage& m) {
        localClient->SendMessage(m);
        host->ProcessMessages();
    }

    // The system texts sent since the last call, as (text number, player id).
    std::vector<std::pair<LONG, LONG>> SystemTexts(WORD id = kClient) {
        std::vector<std::pair<LONG, LONG>> out;
        for (const auto& e : Events(Received(id), MsgSystemText))
            out.emplace_back(e->value1, e->value2);
        return out;
    }

    Player* player = nullptr;
    Humanoid* hero = nullptr;
    std::unique_ptr<CHLDriver> localClient;
};

} // namespace host_test
