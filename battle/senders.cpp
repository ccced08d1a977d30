// The senders of the client's requests and unit orders. Every one fills the static prototype
// of its message class afresh (fields it does not name are 0), stamps the own player as the
// sender and hands the message to the client's driver, which follows it with a tick and sends
// at once.
#include <algorithm>
#include <cstring>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/quickitembar.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "shell/mainwindow.h"
#include "shell/worldhost.h"

namespace {

// The result refers to one shared object per message class. The next Fresh of the same class wipes
// it, so a message has to be filled and sent before another of its class is begun. Clear comes
// first, as it would otherwise undo the type and sender.
template <class T>
T& Fresh(BYTE type, int sender) {
    T& m = Prototype<T>();
    m.Clear();
    m.type = type;
    m.sender = static_cast<WORD>(sender);
    m.destination = 0;
    return m;
}

// Sets a text of at most 255 bytes, the longest a message carries.
void SetWireText(CMsgText& m, const char* text) {
    // A null text is sent as an empty one. The buffer is zeroed and one byte longer than the
    // limit, so a text cut at the limit still ends in a terminator.
    const size_t length = text ? std::min(std::strlen(text), size_t(CMsgText::kMaxWireLength)) : 0;
    char cut[CMsgText::kMaxWireLength + 1] = {};
    if (length)
        std::memcpy(cut, text, length);
    m.SetText(cut);
}

// Sends through the host's driver of this process and flushes every connection: for the
// lines the host's own user writes.
void SendThroughHost(CNetMessage& m) {
    HostDriver().SendMessage(m);
    HostDriver().FlushAll();
}

} // namespace

// --- Unit orders

CMsgUnitOrder& CBattleView::NewOrder(BYTE type) {
    // Lists every selected object, whoever owns it, in the order of m_objects. Callers add the
    // cell, target or parameter to the returned message and pass it to SendOrder before starting
    // another order.
    CMsgUnitOrder& m = Fresh<CMsgUnitOrder>(type, m_ownPlayer);
    m_objects.ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
        if (o->selected)
            m.AddUnit(id);
    });
    return m;
}

// The order goes out before any voice is considered, so a missing or silenced speaker never holds
// it back. With quietWhileWalking a speaker whose shownAction is 1 stays silent.
void CBattleView::SendOrder(CMsgUnitOrder& m, int answer, bool quietWhileWalking) {
    ClientDriver().SendMessage(m);
    if (answer == AnswerNone)
        return;
    CGameObject* speaker = PickSpeaker();
    if (!speaker || (quietWhileWalking && speaker->shownAction == 1))
        return;
    speaker->PlayAcknowledgement(answer);
}

// The numbers in the senders' names keep the same distances as the message types: 20 goes with
// MsgOrder itself, 23 with MsgOrder + 3 and 36 with MsgOrder + 16.
void CBattleView::SendOrder20() {
    SendOrder(NewOrder(MsgOrder), AnswerRetreat);
}

void CBattleView::SendOrderAtCell(int x, int y) {
    CMsgUnitOrder& m = NewOrder(MsgOrder + 2);
    // Coordinates travel as 16 bits, so the caller must pass cells from 0 to 65535. A cell of -1
    // would arrive as 65535.
    m.cellX = static_cast<WORD>(x);
    m.cellY = static_cast<WORD>(y);
    SendOrder(m, AnswerCommand, true);
}

void CBattleView::SendOrder23() {
    SendOrder(NewOrder(MsgOrder + 3), AnswerDefend);
}

// Differs from SendOrder23 in the message type alone. The voice is the same.
void CBattleView::SendOrder24() {
    SendOrder(NewOrder(MsgOrder + 4), AnswerDefend);
}

// The id goes out as given, with no look at what it names. SendOrderOnUnit is the one that checks
// its target.
void CBattleView::SendOrderTarget(WORD id) {
    CMsgUnitOrder& m = NewOrder(MsgOrder + 5);
    m.target = id;
    SendOrder(m, AnswerCommand);
}

void CBattleView::SendOrderToCell26(int x, int y) {
    CMsgUnitOrder& m = NewOrder(MsgOrder + 6);
    m.cellX = static_cast<WORD>(x);
    m.cellY = static_cast<WORD>(y);
    SendOrder(m, AnswerCommand, true);
}

// Sends nothing when the object is gone or its class tag is not exactly Unit. The check stands
// before NewOrder, so a refused target does not touch the shared message.
void CBattleView::SendOrderOnUnit(WORD id) {
    const CGameObject* target = ObjectAt(id);
    if (!target || target->ClassTag() != GameObjectClass::Unit)
        return;
    CMsgUnitOrder& m = NewOrder(MsgOrder + 7);
    m.target = id;
    SendOrder(m, AnswerDefend);
}

// Acknowledged even when the speaker is walking, unlike the orders of SendOrderAtCell and
// SendOrderToCell26.
void CBattleView::SendOrderToCell29(int x, int y) {
    CMsgUnitOrder& m = NewOrder(MsgOrder + 9);
    m.cellX = static_cast<WORD>(x);
    m.cellY = static_cast<WORD>(y);
    SendOrder(m, AnswerCommand);
}

// While the quick-item bar holds an item's spell (itemSpell of 0 or more), the order becomes an
// item use: the type changes from MsgOrder + 10 to + 17, the parameter is the item's index, and
// the spell argument is ignored.
void CBattleView::SendCastOnUnit(WORD id, int spell) {
    const CQuickItemBar* bar = FindQuickItemBar();
    const bool item = bar && bar->itemSpell >= 0;
    CMsgUnitOrder& m = NewOrder(item ? MsgOrder + 17 : MsgOrder + 10);
    m.target = id;
    // An item index keeps 16 bits while a spell is cut to one byte, so a spell of -1 would travel
    // as 255.
    m.param = item ? static_cast<WORD>(bar->itemIndex) : static_cast<BYTE>(spell);
    SendOrder(m, AnswerNone);
}

// The counterpart of SendCastOnUnit for a cell, with the same choice between item and spell:
// MsgOrder + 18 for an item, MsgOrder + 11 for a spell.
void CBattleView::SendCastAtCell(int x, int y, int spell) {
    const CQuickItemBar* bar = FindQuickItemBar();
    const bool item = bar && bar->itemSpell >= 0;
    CMsgUnitOrder& m = NewOrder(item ? MsgOrder + 18 : MsgOrder + 11);
    m.cellX = static_cast<WORD>(x);
    m.cellY = static_cast<WORD>(y);
    m.param = item ? static_cast<WORD>(bar->itemIndex) : static_cast<BYTE>(spell);
    SendOrder(m, AnswerNone);
}

// Starts from Fresh instead of NewOrder because its own walk both lists the selected objects and
// reads their pickUpWord.
void CBattleView::SendOrder33(int x, int y) {
    CMsgUnitOrder& m = Fresh<CMsgUnitOrder>(MsgOrder + 13, m_ownPlayer);
    m.cellX = static_cast<WORD>(x);
    m.cellY = static_cast<WORD>(y);
    // The last selected unit's slot for picked-up items travels.
    m_objects.ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
        if (!o->selected)
            return;
        m.AddUnit(id);
        // Each selected object overwrites the target of the one before it. With nothing selected
        // the target stays 0 from Fresh.
        m.target = o->pickUpWord;
    });
    SendOrder(m, AnswerIdle);
}

void CBattleView::SendOrder36(WORD id) {
    CMsgUnitOrder& m = NewOrder(MsgOrder + 16);
    m.target = id;
    SendOrder(m, AnswerCommand);
}

// --- Other requests

void CBattleView::SendEvent(BYTE type, LONG a, LONG b) {
    CMsgEvent& m = Fresh<CMsgEvent>(type, m_ownPlayer);
    m.value1 = a;
    m.value2 = b;
    ClientDriver().SendMessage(m);
}

// Carries only a type and the sender, so a local base message is enough and no shared prototype is
// touched.
void CBattleView::SendSignal(BYTE type) {
    CNetMessage m(type);
    m.sender = static_cast<WORD>(m_ownPlayer);
    ClientDriver().SendMessage(m);
}

void CBattleView::SendWord(BYTE type, WORD word) {
    CMsgWordParam& m = Fresh<CMsgWordParam>(type, m_ownPlayer);
    m.value = word;
    ClientDriver().SendMessage(m);
}

// A count outside 0 to kRoom is clamped, and words beyond the room are dropped without notice.
// With a count of 0 the pointer is not read, so null is allowed, as SendRelations uses it.
void CBattleView::SendWords(BYTE type, const WORD* words, int count) {
    CMsgWordArray& m = Fresh<CMsgWordArray>(type, m_ownPlayer);
    m.count = std::clamp(count, 0, CMsgWordArray::kRoom);
    if (m.count > 0)
        std::copy(words, words + m.count, m.words.begin());
    ClientDriver().SendMessage(m);
}

void CBattleView::SendEvent4(int value) {
    SendEvent(MsgClientEvent4, value, 0);
}

void CBattleView::SendSignal5() {
    SendSignal(MsgClientSignal5);
}

void CBattleView::SendText7(const char* text) {
    CMsgText& m = Fresh<CMsgText>(MsgClientText7, m_ownPlayer);
    SetWireText(m, text);
    ClientDriver().SendMessage(m);
}

void CBattleView::SendNpcText(int value, const char* text) {
    CMsgText& m = Fresh<CMsgText>(MsgClientText73, m_ownPlayer);
    m.value = value;
    SetWireText(m, text);
    ClientDriver().SendMessage(m);
}

// The unit is the first selected one, not an argument. The fields are narrowed: from, to and count
// must fit a byte, so a count of 300 would travel as 44, and item and value must fit 16 bits.
void CBattleView::SendBlock34(int from, int item, int to, int value, int count) {
    CMsgFixed10& m = Fresh<CMsgFixed10>(MsgClientBlock34, m_ownPlayer);
    m.unitId = m_firstSelectedId;
    m.source = static_cast<BYTE>(from);
    m.dest = static_cast<BYTE>(to);
    m.param1 = static_cast<WORD>(item);
    m.param2 = static_cast<WORD>(value);
    m.param3 = static_cast<BYTE>(count);
    ClientDriver().SendMessage(m);
}

void CBattleView::SendEvent35(int a, int b) {
    SendEvent(MsgClientEvent35, a, b);
}

// The shop flag is set as soon as the request is sent, without waiting for the host's answer.
// SendWord54 clears it again, so the two belong together.
void CBattleView::SendWord50() {
    SendWord(MsgClientWord, shopObjectId);
    if (CMainWindow* window = GetMainWindow())
        window->ScreenFlags |= BattleShopOpen;
}

void CBattleView::SendSelected51() {
    SendWord(MsgClientWord + 1, m_firstSelectedId);
}

void CBattleView::SendSelected52() {
    SendWord(MsgClientWord + 2, m_firstSelectedId);
}

void CBattleView::SendSelected53() {
    SendWord(MsgClientWord + 3, m_firstSelectedId);
}

// Names the hero, where SendSelected51 to 53 name the first selected object, and marks the shop as
// closed.
void CBattleView::SendWord54() {
    SendWord(MsgClientWord + 4, m_heroId);
    if (CMainWindow* window = GetMainWindow())
        window->ScreenFlags &= ~BattleShopOpen;
}

// Events 61 to 64 use four consecutive types counted from MsgClientEvent61, so those values must
// stay in a row.
void CBattleView::SendEvent61(int unitId, int skill) {
    SendEvent(MsgClientEvent61, unitId, skill);
}

void CBattleView::SendEvent62(int value) {
    SendEvent(MsgClientEvent61 + 1, value, 0);
}

void CBattleView::SendEvent63(int a, int b) {
    SendEvent(MsgClientEvent61 + 2, a, b);
}

void CBattleView::SendEvent64(int unitId, int skill) {
    SendEvent(MsgClientEvent61 + 3, unitId, skill);
}

// Without an own player an empty list is still sent, so the request itself always goes out.
void CBattleView::SendRelations() {
    const CPlayer* own = OwnPlayer();
    if (!own) {
        SendWords(MsgClientWords69, nullptr, 0);
        return;
    }
    SendWords(MsgClientWords69, own->relations.data(), static_cast<int>(own->relations.size()));
}

// The four senders of this family share one type. The first value tells which option is meant and
// the second carries its new setting.
void CBattleView::SendEvent70(int value) {
    SendEvent(MsgClientEvent70, OptionWimpy, value);
}

void CBattleView::SendEvent70b(int value) {
    SendEvent(MsgClientEvent70, OptionAutoCasting, value);
}

void CBattleView::SendEvent70c(int value) {
    SendEvent(MsgClientEvent70, OptionFormation, value);
}

void CBattleView::SendEvent70d(int value) {
    SendEvent(MsgClientEvent70, OptionSystemKey, value);
}

// The values are packed lowest byte first: values 1, 2, 3, 4, 5 with flags 6 give low 0x04030201
// and high 0x0605. Each byte becomes a DWORD before its shift, since shifting a promoted int by 24
// could reach the sign bit.
void CBattleView::SendChooseHero(const std::array<BYTE, 5>& values, BYTE flags) {
    // Bytes 0 to 4 the creation values, byte 5 the flags, bytes 6 and 7 zero.
    const DWORD low = DWORD(values[0]) | DWORD(values[1]) << 8 | DWORD(values[2]) << 16 |
                      DWORD(values[3]) << 24;
    const DWORD high = DWORD(values[4]) | DWORD(flags) << 8;
    SendEvent(MsgChooseHero, static_cast<LONG>(low), static_cast<LONG>(high));
}

// --- The inn

void CBattleView::RemoveUnitsWhere(const std::function<bool(const CUnit&)>& test) {
    // The ids are gathered first and removed after the walk, because RemoveObject would change
    // m_objects while ForEach is still going through it.
    std::vector<WORD> going;
    m_objects.ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
        // Objects that are not CUnit fail the cast and are left alone, whatever the test says.
        if (const auto* unit = dynamic_cast<const CUnit*>(o.get()); unit && test(*unit))
            going.push_back(id);
    });
    for (WORD id : going)
        RemoveObject(id);
}

void CBattleView::TalkToNpc(const char*) {
    // The offer of the last visit goes; the host describes the new one.
    RemoveUnitsWhere([](const CUnit& u) { return u.npcId != 0; });
    // The old offer must be gone before this request. With a host in this process the answer is
    // read before the function returns, and a later removal would take the new offer away too.
    SendEvent(MsgTalkToNpc, ClientCampaign().CurrentValue(), 0);
    // A host in this process gets its turn at once, and its answers are applied without waiting.
    // Otherwise they are handled by a later read.
    if (WorldHost) {
        WorldHost->ProcessAndFlush();
        HandleServerMessages(0);
    }
}

void CBattleView::SendWords56() {
    // The heroes stay; the offer and every other unit go (the host sends the hired squads).
    RemoveUnitsWhere([](const CUnit& u) { return (u.unitFlags & UnitFlagComposedHuman) == 0; });
    std::array<WORD, InnRequestWords> words{};
    // The first word is the campaign's current value and the scaled table fills all the rest,
    // which is why the table has one entry less than InnRequestWords.
    words[0] = static_cast<WORD>(ClientCampaign().CurrentValue());
    const std::array<WORD, InnRequestWords - 1> table = ClientCampaign().ScaledTable();
    std::copy(table.begin(), table.end(), words.begin() + 1);
    SendWords(MsgClientWords56, words.data(), InnRequestWords);
}

void CBattleView::SendSignal74() {
    SendSignal(MsgClientSignal74);
}

// Index 0 sends the line whole with a value of 0. Any other index addresses one player. The line
// leaves through the client's driver if that is connected, else through the host's driver if there
// is a world here, and is otherwise dropped.
void CBattleView::SendChat(const char* text, int index) {
    if (!text)
        text = "";
    // A private line "name: words" carries what follows its first colon; a line whose only
    // colon leads it is sent whole.
    const char* send = text;
    // The test for an empty text comes before text + 1 is searched, which would lie past the
    // terminator. "Ann: hi" sends " hi" with its space, and ":hi" is sent whole.
    if (index != 0 && text[0] != 0 && std::strchr(text + 1, ':'))
        send = std::strchr(text, ':') + 1;
    LONG value = 0;
    if (index != 0) {
        // The index is translated into the player's own index. When no such player is known the
        // given number travels as it is.
        const CPlayer* entry = PlayerAt(index);
        value = entry ? entry->index : index;
    }
    CMsgText& m = Fresh<CMsgText>(MsgChat, m_ownPlayer);
    m.value = value;
    SetWireText(m, send);
    if (ClientDriver().IsConnected())
        ClientDriver().SendMessage(m);
    else if (HostDriver().IsConnected() && WorldHost)
        SendThroughHost(m);
}

// Goes through the host's driver without a test of the connection, unlike SendChat, so it is meant
// for the process that runs the host.
void CBattleView::SendRelay(const char* text) {
    CMsgText& m = Fresh<CMsgText>(MsgRelay, m_ownPlayer);
    SetWireText(m, text);
    SendThroughHost(m);
}

void CBattleView::SendHeroData(const WORD* words, int count) {
    SendWords(MsgHeroData, words, count);
}
