// The world host's sub-steps and rounds, the clients' messages, and the busy time.
#include <algorithm>

#include "host/gameserver.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "platform/clock.h"

void CGameServer::Tick() {
    if (!missionRunning) {
        if (!m_loginRefusal.empty()) {
            ProcessMessages();
            m_driver.FlushAll();
        }
        return;
    }
    const ULONGLONG start = GetTickCount64();
    World& world = m_world;
    const DWORD phase = world.subStepCounter % kSubStepsPerRound;
    if (phase == kAiSubStep && m_ai)
        m_ai->Turn(world.Players());
    if (phase == kUpkeepSubStep)
        SlowUpkeep();
    SubStep();
    const bool roundEnds = world.subStepCounter % kSubStepsPerRound == kLastSubStep;
    if (roundEnds) {
        EndOfRound();
        ++world.roundCounter;
    }

    const ULONGLONG now = GetTickCount64();
    m_timing.runningRound += now > start ? now - start : 0;
    if (roundEnds) {
        m_timing.lastRound = m_timing.runningRound;
        m_timing.total += m_timing.runningRound;
        ++m_timing.rounds;
        m_timing.longestRound = std::max(m_timing.longestRound, m_timing.runningRound);
        m_timing.runningRound = 0;
    }
}

void CGameServer::SlowUpkeep() {
    World& world = m_world;
    world.LiveUnits().TickAll(m_notifier, world.Corpses());
    world.StepRound();
    const int players = world.Players().Count();
    world.Players().PurgeLeft();
    if (world.Players().Count() != players)
        ++m_clientListChanges;
    m_driver.RollTrafficStats();
}

void CGameServer::SubStep() {
    World& world = m_world;
    ++world.subStepCounter;
    ProcessMessages();
    world.StepSubStep();
    world.LiveUnits().ActAll(world.Corpses());
    m_driver.SendTick(static_cast<LONG>(world.subStepCounter));
}


size_t CGameServer::ProcessMessages() {
    ApplyLoginAnswers();
    size_t taken = 0;
    while (CNetMessage* message = m_driver.ReceiveMessage()) {
        DispatchClientMessage(*message);
        ++taken;
    }
    return taken;
}

void CGameServer::ProcessAndFlush() {
    const size_t taken = ProcessMessages();
    // A client reads what it was sent once a tick closes the batch, so every client gets one:
    // the local link directly (its player may not be admitted yet), every other client that
    // plays a player as well, or what the pass sent it (a relayed choice of map, a chat line)
    // would wait unread until the battle's first sub-step.
    CBufferManager* link = m_driver.LocalLink();
    if (!link) {
        m_notifier.SendTickToPlayer(nullptr);
    } else {
        const LONG counter = static_cast<LONG>(m_world.subStepCounter);
        // The local client alone, nothing taken from it (a client that waits for its answer
        // waits for a tick) and nothing sent it since its last tick, of the same counter: the
        // batch would hold that tick again and nothing else, and a screen outside a battle
        // passes some twenty times a second.
        const std::vector<CBufferManager*>& connections = m_driver.Connections();
        const bool nothingNew = taken == 0 && link == m_quietLink &&
                                link->ConnectedAt() == m_quietLinkMade &&
                                link->PacketsSent() == m_quietLinkPackets &&
                                link->Output().WritePos() <= 0 && counter == m_quietLinkTick &&
                                connections.size() == 1 && connections.front() == link;
        if (!nothingNew) {
            m_tick.type = MsgTick;
            m_tick.value = counter;
            WriteInto(*link, m_tick);
            for (CBufferManager* c : connections)
                if (c != link && !c->IsDropped() && c->GetPlayerId() != 0)
                    WriteInto(*c, m_tick);
        }
    }
    m_driver.FlushAll();
    if (link) {
        m_quietLink = link;
        m_quietLinkMade = link->ConnectedAt();
        m_quietLinkPackets = link->PacketsSent();
        m_quietLinkTick = static_cast<LONG>(m_world.subStepCounter);
    }
}

void CGameServer::SetMessageHandler(BYTE type, MessageHandler handler) {
    m_handlers[type] = std::move(handler);
}

void CGameServer::SetOrderHandler(BYTE type, MessageHandler handler) {
    m_orderHandlers[type] = std::move(handler);
}

void CGameServer::DispatchClientMessage(CNetMessage& message) {
    const auto& handlers = message.subKind == 0 ? m_handlers : m_orderHandlers;
    const MessageHandler& handler = handlers[message.type];
    if (!handler || (message.subKind == 0 && !ChargeRequest(message)))
        return;
    handler(message);
}
