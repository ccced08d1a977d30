// Bringing the client into a game: the link to the host (in memory, or through the transport),
// the login and the join with its wait for the host's first tick.
#include <cstring>
#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "platform/msgqueue.h"
#include "shell/mainwindow.h"
#include "shell/nestedwait.h"
#include "shell/panel.h"
#include "shell/shellglobals.h"
#include "shell/worldhost.h"

namespace {

// The transport's failure.
constexpr int kConnectFailedLine = 154;
// The dialog of a failed connection.
constexpr RECT kFailureRect = {64, 100, 594, 380};
constexpr DWORD kPollSlice = 10;
// The byte between the login name and the password.
constexpr char kLoginSeparator = '\x01';

// Overwrites a buffer in a way the compiler keeps.
void Wipe(void* bytes, size_t n) {
    volatile BYTE* p = static_cast<volatile BYTE*>(bytes);
    while (n--)
        *p++ = 0;
}

void ShowFailure(const char* text) {
    CMainWindow* window = GetMainWindow();
    if (!window || !window->ScreenFactory().messageDialog)
        return;
    if (CPanel* dialog = window->ScreenFactory().messageDialog(1, kFailureRect, text, 0, 0))
        window->RunModal(dialog);
}

} // namespace

bool BuildLoginText(std::string_view name, std::string_view password, std::string* text) {
    if (name.find(kLoginSeparator) != std::string_view::npos ||
        name.find('\0') != std::string_view::npos ||
        password.find('\0') != std::string_view::npos ||
        name.size() + 1 + password.size() > static_cast<size_t>(CMsgText::kMaxWireLength))
        return false;
    text->assign(name);
    text->push_back(kLoginSeparator);
    text->append(password);
    return true;
}

BOOL CBattleView::ConnectToServer() {
    ClientErrorCode = 0;
    CMainWindow* window = GetMainWindow();
    CHLDriver& client = ClientDriver();
    if (SessionMode == SessionHostAndPlay || SessionMode == SessionSinglePlayer) {
        CHLDriver& host = HostDriver();
        host.LinkLocal(&client);
        client.LinkLocal(&host);
        host.Update();
        client.Update();
    } else {
        auto* transport = dynamic_cast<CLlDriver*>(client.GetLlDriver());
        const std::string name = window ? window->Hero.name : std::string();
        // The session the join dialog chose (its own copy), on the transport it prepared.
        const CSessionRecord* session = window ? window->SessionChoice.Chosen() : nullptr;
        if (!transport || !transport->Connect(name.c_str(), session)) {
            ShowFailure(TextLine(kConnectFailedLine));
            return FALSE;
        }
    }
    client.Update();
    // A TCP/IP host looks at a join only after a login. It answers the login with ticks of its
    // own, which must not pass for the join's answer.
    if (const CTransport* transport = client.GetLlDriver();
        SessionMode == SessionClient && transport &&
        transport->GetConnectionKind() == ConnKindTcp) {
        SendLogin();
        if (!TakeHostAnswer()) {
            ShowFailure(ClientErrorText(ClientErrorCode));
            return FALSE;
        }
    }
    if (JoinGame())
        return TRUE;
    ShowFailure(ClientErrorText(ClientErrorCode));
    return FALSE;
}

void CBattleView::SendLogin() {
    const CMainWindow* window = GetMainWindow();
    std::string text;
    if (!window || !BuildLoginText(window->ServerListEntry[0], window->ServerListEntry[1], &text)) {
        if (TraceMessages)
            MessageLog.Add("The login was not sent.", TextRampLightGrey, 30000);
        return;
    }
    CMsgText& m = Prototype<CMsgText>();
    m.Clear();
    m.type = MsgLogin;
    m.SetText(text.c_str());
    m.destination = 0;
    ClientDriver().SendMessage(m);
    Wipe(m.text, sizeof m.text);
    m.length = 0;
    Wipe(text.data(), text.size());
}

BOOL CBattleView::JoinGame() {
    CMainWindow* window = GetMainWindow();
    CHLDriver& driver = ClientDriver();

    CMsgJoin& join = Prototype<CMsgJoin>();
    join.Clear();
    join.type = MsgJoinRequest;
    if (window) {
        join.value1 = static_cast<LONG>(GetLE32(window->Hero.identity.data()));
        join.value2 = static_cast<LONG>(GetLE32(window->Hero.identity.data() + 4));
        // A client that logged in plays under its login name: a server with passwords takes
        // no other.
        const CTransport* transport = driver.GetLlDriver();
        const std::string& login = window->ServerListEntry[0];
        const bool loggedIn = SessionMode == SessionClient && transport &&
                              transport->GetConnectionKind() == ConnKindTcp && !login.empty();
        join.SetName((loggedIn ? login : window->Hero.name).c_str());
    }
    join.destination = 0;

    // The players of an earlier game go too (a game ended at the main menu leaves its own
    // player's entry): the host's first record names this client's own player only in a
    // list that holds entry 0 alone.
    DeleteAllObjects();
    DeleteOtherPlayers();
    CountPlayerObjects();

    driver.SendMessage(join);
    if (WorldHost)
        WorldHost->ProcessAndFlush();
    if (!TakeHostAnswer())
        return FALSE;
    if (PlayerCount() > 1)
        return TRUE;
    ClientErrorCode = ClientErrorNoPlayer;
    return FALSE;
}

bool CBattleView::TakeHostAnswer() {
    CMainWindow* window = GetMainWindow();
    CHLDriver& driver = ClientDriver();
    const ULONGLONG start = GetTickCount64();
    // Commands and close requests wait until the answer is in; a quit ends the wait.
    CNestedWait wait;
    while (driver.PendingTicks() == 0) {
        if (!wait.Pass())
            return false;
        // Nothing comes from a host that is gone, or from one on this thread alone.
        if (GetTickCount64() - start > HostWaitLimit || !RemoteHostCanSend()) {
            ClientErrorCode = ClientErrorNoAnswer;
            return false;
        }
        MousePointer.Update();
        if (window)
            window->PumpInput();
        WaitForHostInput(kPollSlice);
    }
    return HandleServerMessages(MsgTick) != 0;
}
