// The client's reader of the host: the loop with its wait, the dispatch of every type the host
// sends, and the reactions of the session and mission flow. The reactions of the other
// subjects are the view's OnXxx operations, the map updates are in mapupdates.cpp.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/clock.h"
#include "shell/mainwindow.h"
#include "shell/panel.h"
#include "shell/redrawgate.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

// Longest wait between two polls of the driver.
constexpr DWORD kPollSlice = 10;
// The host's mission-result event that ends the mission.
constexpr WPARAM kMissionEnd = 255;

// Holds the one replaceable wait, created empty on first use. Empty means that the driver's own
// wait applies.
ClientPollWait& PollWait() {
    static ClientPollWait wait;
    return wait;
}

// The message as its class; null when the driver made it of another one.
template <class T>
const T* As(const CNetMessage& message) {
    return dynamic_cast<const T*>(&message);
}

// A text of a message, ending at its length byte.
std::string TextOf(const CMsgText& m) {
    return std::string(m.Text(), strnlen(m.Text(), m.length));
}

CMainWindow* Window() {
    return GetMainWindow();
}

// The origin that puts the cell at the centre of a view of the size (in cells).
LONG CentredOrigin(LONG cell, int size) {
    // The subtraction is done in 64 bits because the cell comes from a message and may lie at the
    // edge of LONG's range. Cell 50 in a view of 20 gives 40, and an odd size rounds its half
    // down.
    const LONGLONG origin = static_cast<LONGLONG>(cell) - size / 2;
    return static_cast<LONG>(std::clamp<LONGLONG>(origin, std::numeric_limits<LONG>::min(),
                                                  std::numeric_limits<LONG>::max()));
}

} // namespace

// Hands back the previous wait so that a caller can restore it afterwards. An empty function
// brings back the driver's wait.
ClientPollWait SetClientPollWait(ClientPollWait wait) {
    ClientPollWait old = std::move(PollWait());
    PollWait() = std::move(wait);
    return old;
}

// An installed wait replaces the driver's entirely. The two are never combined.
void WaitForHostInput(DWORD ms) {
    if (PollWait())
        PollWait()(ms);
    else
        ClientDriver().WaitForInput(ms);
}

// True only if some connection is neither local nor dropped. A local host runs on this thread and
// cannot send while the client sits waiting, so it does not count.
bool RemoteHostCanSend() {
    CHLDriver& driver = ClientDriver();
    if (!driver.IsConnected())
        return false;
    const std::vector<CBufferManager*>& connections = driver.Connections();
    return std::any_of(connections.begin(), connections.end(), [](const CBufferManager* c) {
        return !c->IsLocal() && !c->IsDropped();
    });
}

// With wait 0 it applies what is queued and returns FALSE once the queue is empty. With a message
// type it goes on until that type has been applied and returns TRUE. Other messages that arrive
// meanwhile are applied as usual. FALSE also reports a stop, a host that is gone or a timeout.
BOOL CBattleView::HandleServerMessages(int wait) {
    CHLDriver& driver = ClientDriver();
    // Taken once for the whole call, so other messages do not extend the limit. The limit is
    // looked at only when the queue is empty.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        CNetMessage* message = driver.ReceiveMessage();
        if (!message) {
            if (wait == 0)
                return FALSE;
            // Nothing comes from a host that is gone, or from one on this thread alone.
            if (!RemoteHostCanSend() || GetTickCount64() - start > HostWaitLimit) {
                ClientErrorCode = ClientErrorNoAnswer;
                return FALSE;
            }
            WaitForHostInput(kPollSlice);
            continue;
        }
        const int type = message->type;
        // The host's tick (a sub-step's end, sent on every pass) shows on no screen.
        if (type != MsgTick)
            NoteInterfaceChange();
        switch (ApplyServerMessage(*message)) {
        case Applied::Stop:
            return FALSE;
        case Applied::Done:
            return TRUE;
        case Applied::Next:
            break;
        }
        // Tested after the reaction, so a caller that waited for a type finds its effects already
        // in place.
        if (type == wait)
            return TRUE;
    }
}

// Next lets the reading go on, Stop ends it with FALSE and Done ends it with TRUE. A message whose
// class does not fit its type is passed over, because As gives null and the case does nothing.
CBattleView::Applied CBattleView::ApplyServerMessage(CNetMessage& message) {
    CMainWindow* window = Window();
    const bool client = SessionMode == SessionClient;
    switch (message.type) {
    case MsgSrvSignal3:
        break;
    case MsgLoadScenario:
        if (const CMsgText* m = As<CMsgText>(message)) {
            // A scenario is loaded only while there is no terrain, so a repeated message leaves
            // the present map alone. The same test afterwards tells whether the load failed, and
            // then the reading stops with an error code.
            if (!m_terrain)
                LoadScenario(TextOf(*m).c_str(), m->value);
            if (!m_terrain) {
                ClientErrorCode = ClientErrorScenario;
                return Applied::Stop;
            }
            LastHeroSaveTime = 0;
        }
        break;
    case MsgServerError:
        if (const CMsgEvent* m = As<CMsgEvent>(message)) {
            // ClientErrorHost is added to the number so that an error reported by the host differs
            // from one the client found itself.
            ClientErrorCode = static_cast<int>(m->value1) | ClientErrorHost;
            // With a battle on screen, the battle is closed, the loss is posted and the reading
            // goes on. Without one the caller is still joining, so the queue is emptied and the
            // reading stops.
            if (BattleFlags() & BattleShown) {
                PassToRoot(MsgCloseBattle);
                PostToMainWindow(MsgConnectionLost);
                break;
            }
            // The next join starts from an empty queue.
            CHLDriver& driver = ClientDriver();
            while (driver.ReceiveMessage()) {
            }
            return Applied::Stop;
        }
        break;
    case MsgInitValue:
        if (const CMsgInt* m = As<CMsgInt>(message); m && window)
            window->InitialValue = static_cast<int>(m->value);
        break;
    case MsgTick:
        if (const CMsgInt* m = As<CMsgInt>(message); m && window)
            window->ServerTime = static_cast<int>(m->value);
        break;
    case MsgMoney:
        if (const CMsgEvent* m = As<CMsgEvent>(message))
            OnMoney(*m);
        break;
    case MsgUnitDie:
        if (const CMsgObjectPlace* m = As<CMsgObjectPlace>(message))
            OnUnitDie(*m);
        break;
    case MsgUnitMove:
    case MsgUnitTurn:
    case MsgUnitAttack:
        if (const CMsgUnitCommand* m = As<CMsgUnitCommand>(message))
            OnUnitCommand(*m);
        break;
    case MsgUnitUpdate:
    case MsgUnitUpdate1:
    case MsgUnitUpdate2:
    case MsgUnitUpdate3:
        if (const CMsgUnitUpdate* m = As<CMsgUnitUpdate>(message))
            OnUnitUpdate(*m);
        break;
    case MsgUnitShoot:
        if (const CMsgRangedAttack* m = As<CMsgRangedAttack>(message))
            OnUnitShoot(*m);
        break;
    case MsgUnitDamage:
        if (const CMsgDamage* m = As<CMsgDamage>(message))
            OnUnitDamage(*m);
        break;
    case MsgObjectRemove:
        if (const CMsgEvent* m = As<CMsgEvent>(message))
            OnObjectRemove(*m);
        break;
    case MsgItemList:
        if (const CMsgItemList* m = As<CMsgItemList>(message))
            OnItemList(*m);
        break;
    case MsgBackpackNew:
        if (const CMsgObjectPlace* m = As<CMsgObjectPlace>(message))
            OnBackpackNew(*m);
        break;
    case MsgBuilding:
        if (const CMsgBuilding* m = As<CMsgBuilding>(message))
            OnBuilding(*m);
        break;
    case MsgSrvSignal131:
        PostToMainWindow(MsgOpenShop);
        break;
    case MsgSrvEvent132:
        // The price matters only to an open school screen and is ignored otherwise.
        if (const CMsgEvent* m = As<CMsgEvent>(message); m && (BattleFlags() & BattleSchoolOpen))
            PassToRoot(MsgSchoolPrice, static_cast<WPARAM>(m->value1));
        break;
    case MsgSpellCast:
        if (const CMsgProjectile* m = As<CMsgProjectile>(message))
            OnSpellCast(*m);
        break;
    case MsgAreaCells:
        // The effect type is turned into an index with integer division: 8 and 9 give 0, 10 gives
        // 1 and 12 gives 2.
        if (const CMsgMapBlock* m = As<CMsgMapBlock>(message))
            ApplyAreaCells(m->left, m->top, m->width, m->height, m->effectType / 2 - 4,
                           m->mask.data(), m->on);
        break;
    case MsgObjectName:
    case MsgObjectNameEnd:
        if (const CMsgObjectName* m = As<CMsgObjectName>(message))
            OnObjectName(*m);
        break;
    case MsgProjectileHit:
    case MsgProjectileHitAtPoint:
        if (const CMsgWordArray* m = As<CMsgWordArray>(message))
            OnProjectileHit(*m);
        break;
    case MsgSpellCastAtPoint:
        if (const CMsgProjectile* m = As<CMsgProjectile>(message))
            OnSpellCastAtPoint(*m);
        break;
    case MsgChat:
        if (const CMsgText* m = As<CMsgText>(message))
            OnChat(*m);
        break;
    case MsgSystemText:
        if (const CMsgEvent* m = As<CMsgEvent>(message))
            OnSystemText(*m);
        break;
    case MsgPlayerInfo:
        if (const CMsgText* m = As<CMsgText>(message))
            OnPlayerInfo(*m);
        break;
    case MsgPlayerLeft:
        if (const CMsgEvent* m = As<CMsgEvent>(message))
            OnPlayerLeft(*m);
        break;
    case MsgSrvWords155:
        // The count comes from the message, so it is held to the array's size. A larger one would
        // make the reader run past the words.
        if (const CMsgWordArray* m = As<CMsgWordArray>(message))
            ApplyDeadObjectRuns(m->words.data(),
                                std::clamp<int>(m->count, 0, CMsgWordArray::kRoom));
        break;
    case MsgItem:
        if (const CMsgItem* m = As<CMsgItem>(message))
            OnItem(*m);
        break;
    case MsgCheatNotice:
        if (const CMsgEvent* m = As<CMsgEvent>(message)) {
            // A value of 0 only clears RevealMap and leaves the tiles' sight bits as they are. A
            // value of 1 adds those bits to every tile and keeps the tile's other bits.
            if (m->value1 == 0) {
                RevealMap = 0;
            } else if (m->value1 == 1) {
                // Before any terrain there is nothing to reveal.
                if (m_terrain) {
                    RevealMap = 1;
                    for (WORD& tile : m_terrain->tiles)
                        tile |= TileSightBits;
                }
            } else if (m->value1 == 2) {
                PostToMainWindow(MsgServerMenu);
            }
        }
        break;
    case MsgSrvEvent171:
        // Ignored while the main window has MissionEntry set. With no main window at all the view
        // still moves.
        if (const CMsgEvent* m = As<CMsgEvent>(message); m && !(window && window->MissionEntry)) {
            // Any cell the host names: the corner is worked out wide and held to the origin's
            // range, which the view then holds to the map.
            const LONG x = CentredOrigin(m->value1, viewWidth);
            const LONG y = CentredOrigin(m->value2, viewHeight);
            HandleMessage(MsgSetOrigin, static_cast<WPARAM>(x), static_cast<LPARAM>(y));
        }
        break;
    case MsgRelay:
        if (const CMsgText* m = As<CMsgText>(message)) {
            // The string must live until PassToRoot returns, since only its address is handed
            // over. Posting the message instead would leave the receiver with a dead pointer.
            const std::string text = TextOf(*m);
            PassToRoot(MsgRelayText, reinterpret_cast<WPARAM>(text.c_str()));
        }
        break;
    case MsgServerShutdown:
        // Only a pure client reacts. Done ends the reading with TRUE at once, even when the caller
        // was waiting for another type, because the battle has just been closed.
        if (client) {
            PassToRoot(MsgCloseBattle);
            PostToMainWindow(MsgConnectionLost);
            return Applied::Done;
        }
        break;
    case MsgMissionResult:
        PostToMainWindow(MsgMissionEvent, kMissionEnd);
        break;
    case MsgMissionResult + 1:
        PostToMainWindow(MsgServerMenu);
        break;
    // Uses the same window message as MsgMissionResult, but with the event number the host sends
    // in place of the fixed kMissionEnd.
    case MsgSrvEvent182:
        if (const CMsgEvent* m = As<CMsgEvent>(message))
            PostToMainWindow(MsgMissionEvent, static_cast<WPARAM>(m->value1));
        break;
    case MsgSrvSignal183:
        // ServerInMission is set here and cleared by MsgSrvSignal184, both on a pure client only.
        if (client && window) {
            window->ServerInMission = 1;
            PostToMainWindow(MsgMissionStarted);
        }
        break;
    case MsgSrvSignal184:
        if (client && window) {
            // An open shop screen is ended before the battle is closed, while its panel can still
            // be found and can still handle the OK.
            if (BattleFlags() & BattleShopOpen) {
                if (CVisualObject* shop = FindBattlePanel(BattlePanel::ShopScreen)) {
                    // The shop screen ends itself with OK and leaves the root.
                    shop->HandleMessage(CMD_OK, 0, 0);
                    // The OK may already have taken the shop off the root, so it is removed only
                    // if the root is still its parent.
                    if (window->RootControl && shop->Parent() == window->RootControl)
                        window->RootControl->RemoveChild(shop);
                }
            }
            PassToRoot(MsgCloseBattle);
            window->ServerInMission = 0;
            PostToMainWindow(MsgMissionOver);
        }
        break;
    case MsgDiplomacy:
        if (const CMsgWordArray* m = As<CMsgWordArray>(message))
            OnDiplomacy(*m);
        break;
    case MsgKnowledge:
        if (const CMsgWordArray* m = As<CMsgWordArray>(message))
            OnKnowledge(*m);
        break;
    case MsgHeroData:
        if (const CMsgWordArray* m = As<CMsgWordArray>(message))
            OnHeroData(*m);
        break;
    default:
        // Types the client has no reaction for are read and passed over.
        break;
    }
    // Reached by every message that neither stopped nor ended the reading, including those whose
    // class did not fit, so one odd message does not block the queue.
    return Applied::Next;
}
