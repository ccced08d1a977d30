// The connection dialogs in the main window as the program builds it, on the real session
// service: the in-process loopback network stands for the local network (other machines are
// transports of this process that host or join there), and UDP on 127.0.0.1 where an address is
// looked up. The protocol rows per session mode, what each choice opens, the address, serial and
// modem dialogs with the settings they keep, the join dialog's search, refresh and choice, the
// failures that bring the player back, and golden pictures in both pixel layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/graphics/draw.h"
#include "frontend/netdialogs.h"
#include "net/hldriver.h"
#include "platform/session/loopback.h"
#include "platform/session/modem.h"
#include "platform/session/sessionwire.h"
#include "platform/session/udp.h"
#include "shell/controls/combobox.h"
#include "shell/controls/editfield.h"
#include "shell/label.h"
#include "shell/textbutton.h"
#include "tests/frontend/herofixture.h"

using namespace frontend_test;

namespace {

// Steps until the condition holds, for at most two seconds.
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Another machine: a transport of its own on the same network that hosts a session, or joins
// one.
struct Machine {
    CHLDriver driver;
    CLlDriver ll{&driver};
    explicit Machine(std::shared_ptr<const CSessionProviders> providers, int hostSide = 1)
        : driver(hostSide) {
        ll.SetSessionProviders(std::move(providers));
        driver.SetLlDriver(&ll);
        EXPECT_EQ(ll.SetConnectionKind(ConnKindDpTcp), 1);
    }
    ~Machine() {
        ll.Disconnect();
        driver.SetLlDriver(nullptr);
    }
    bool Host(const char* name) { return ll.StartServer(4, name, nullptr) == 1; }
    // Joins the first session of that name the search finds.
    bool Join(const char* player, const char* session) {
        if (ll.PrepareForConnect("", nullptr) != 1)
            return false;
        const CSessionRecord* list = nullptr;
        int count = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        ll.GetActiveServers(
            list, count, [&] { return std::chrono::steady_clock::now() < end; }, 500);
        for (int i = 0; i < count; ++i)
            if (std::string(list[i].name) == session)
                return ll.Connect(player, &list[i]) == 1;
        return false;
    }
};

// A machine of the network that answers every search of the game's sessions with games of its
// own and never with their players; it notes which of its games were asked for their players,
// in the order the requests came.
class SilentHost {
public:
    SilentHost(std::shared_ptr<CLoopbackNetwork> net, int games)
        : m_net(std::move(net)), m_self(m_net->Attach(true)) {
        for (int i = 0; i < games; ++i)
            m_games.push_back(NewGuid());
        m_thread = std::thread([this] { Run(); });
    }
    ~SilentHost() {
        m_stop = true;
        m_thread.join();
        m_net->Detach(m_self);
    }
    std::vector<size_t> Asked() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_asked;
    }

private:
    void Run() {
        std::vector<BYTE> buffer(kMaxDatagram + 1);
        while (!m_stop) {
            CLoopbackNetwork::Peer from = 0;
            const size_t n = m_net->Take(m_self, from, buffer.data(), buffer.size(), 5);
            CDatagram d;
            if (!n || !ReadDatagram(buffer.data(), n, d))
                continue;
            if (d.kind == DatagramKind::search && d.application == kApplicationGuid) {
                for (size_t i = 0; i < m_games.size(); ++i) {
                    CDatagram a;
                    a.kind = DatagramKind::announce;
                    a.session = m_games[i];
                    a.application = kApplicationGuid;
                    a.request = d.request;
                    a.maxMachines = 16;
                    a.name = "Game " + std::to_string(i);
                    const std::vector<BYTE> bytes = WriteDatagram(a);
                    m_net->Send(m_self, from, bytes.data(), bytes.size());
                }
            } else if (d.kind == DatagramKind::listPlayers) {
                std::lock_guard<std::mutex> lock(m_lock);
                for (size_t i = 0; i < m_games.size(); ++i)
                    if (d.session == m_games[i])
                        m_asked.push_back(i);
            }
        }
    }

    std::shared_ptr<CLoopbackNetwork> m_net;
    CLoopbackNetwork::Peer m_self;
    std::vector<GUID> m_games;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<size_t> m_asked;
    std::thread m_thread;
};

std::shared_ptr<CSessionProviders> Table(
    const std::vector<std::pair<GUID, std::shared_ptr<const CSessionProvider>>>& entries) {
    auto table = std::make_shared<CSessionProviders>();
    for (const auto& [guid, provider] : entries) {
        const char* name = guid == DPSPGUID_SERIAL  ? "Serial cable"
                           : guid == DPSPGUID_MODEM ? "Modem"
                           : guid == DPSPGUID_IPX   ? "IPX"
                                                    : "TCP/IP on the local network";
        table->Add(guid, name, provider);
    }
    return table;
}

class NetDialogs : public HeroScreensTest {
protected:
    void SetUp() override {
        HeroScreensTest::SetUp();
        CLoopbackSettings settings;
        settings.guaranteed = true;
        net = std::make_shared<CLoopbackNetwork>(settings);
        loopback = std::make_shared<CLoopbackProvider>(net);
        CModemSettings modemSettings;
        modemSettings.modems = {{"Test modem A", "/nonexistent/modemA"},
                                {"Test modem B", "/nonexistent/modemB"}};
        modems = std::make_shared<CModemProvider>(modemSettings);
        all = Table({{DPSPGUID_SERIAL, loopback},
                     {DPSPGUID_MODEM, modems},
                     {DPSPGUID_IPX, loopback},
                     {DPSPGUID_TCPIP, loopback}});
    }
    void TearDown() override {
        machines.clear();
        if (window)
            window->Transport().Disconnect();
        HeroScreensTest::TearDown();
    }

    // The game's window on the providers, a client's session with a complete hero; message
    // boxes are answered with their first button, and every pass of a wait moves the clock on.
    void Open(std::shared_ptr<const CSessionProviders> providers, bool format555 = false,
              const char* commandLine = "") {
        OpenGame(commandLine, format555);
        window->Transport().SetSessionProviders(std::move(providers));
        window->Hero.name = "Ann";
        SessionMode = SessionClient;
        window->SetInputPump([this] {
            now += 50;
            AnswerModal();
        });
    }
    Machine& AddMachine(std::shared_ptr<const CSessionProviders> providers = nullptr) {
        machines.push_back(std::make_unique<Machine>(providers ? providers : all));
        return *machines.back();
    }
    // The dialog on top, of its kind.
    template <typename T>
    T* Top() {
        const auto& children = window->RootControl->Children();
        return children.empty() ? nullptr : dynamic_cast<T*>(children.back());
    }
    // Runs the game commands posted, the main loop's way; returns them.
    std::vector<UINT> Run(int n = 20) {
        std::vector<UINT> seen;
        MSG msg;
        while (n-- > 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                continue;
            seen.push_back(msg.message);
            DispatchMessage(&msg);
        }
        return seen;
    }
    // The protocol dialog as the hero list's OK opens it.
    CProtocolDialog* OpenProtocol() {
        window->ScreenFlags = 0;
        Send(CommandNetworkSetUp);
        return Top<CProtocolDialog>();
    }
    std::vector<std::string> Rows(const CGameListBox* list) { return list ? list->Rows() : std::vector<std::string>(); }
    void ClickButton(CVisualObject* button) {
        ASSERT_NE(button, nullptr);
        const CRect r = button->ScreenRect();
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The join dialog opened as the address dialog's OK opens it, with its first search done.
    CJoinGameDialog* OpenJoin() {
        EXPECT_EQ(window->Transport().SetConnectionKind(ConnKindDpTcp), 1);
        EXPECT_EQ(window->Transport().PrepareForConnect("", nullptr), 1);
        Send(CommandJoinOrServe);
        CJoinGameDialog* join = Top<CJoinGameDialog>();
        Run(); // the scroll bars' layout, the search and the showing of what it found
        return join;
    }

    std::shared_ptr<CLoopbackNetwork> net;
    std::shared_ptr<CLoopbackProvider> loopback;
    std::shared_ptr<CModemProvider> modems;
    std::shared_ptr<CSessionProviders> all;
    std::vector<std::unique_ptr<Machine>> machines;
};

// The rows offered: the session service's providers of the four kinds, without the game's own
// TCP/IP; a dedicated server has no line kinds; none at all leaves the list empty.
TEST_F(NetDialogs, TheProtocolListOffersTheProvidersOfTheSessionMode) {
    struct Case {
        const char* what;
        int mode;
        bool providers;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"client", SessionClient, true,
         {"Serial cable", "Modem", "IPX", "TCP/IP on the local network"}},
        {"dedicated server", SessionDedicatedServer, true, {"IPX", "TCP/IP on the local network"}},
        {"no providers", SessionClient, false, {}},
    };
    Open(all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->Transport().SetSessionProviders(c.providers ? all
                                                            : std::make_shared<CSessionProviders>());
        SessionMode = c.mode;
        CProtocolDialog* dialog = OpenProtocol();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Rows(dialog->List()), c.rows);
        // The last choice stays chosen when it is a row, else the last row is.
        EXPECT_EQ(dialog->List()->GetCurSel(), c.rows.empty() ? -1 : 0);
        Key(VK_ESCAPE);
        Run();
        EXPECT_EQ(window->ScreenFlags & ScreenModal, 0);
        EXPECT_EQ(window->ScreenFlags,
                  c.mode == SessionDedicatedServer ? ScreenMainMenu : ScreenHeroList);
        for (CPanel* screen : {window->HeroListScreen, window->MainMenuScreen})
            if (screen && screen->IsActive()) {
                screen->Deactivate(CMD_CANCEL);
                window->RootControl->RemoveChild(screen);
            }
        PostedCommands();
        window->ScreenFlags = 0;
    }
}

// OK stores the row and opens what the kind needs; a kind that can't be set up says so and the
// protocol dialog opens again.
TEST_F(NetDialogs, EachProtocolOpensItsDialogAndAnAbsentOneComesBackWithItsMessage) {
    Open(all);
    struct Case {
        int row;
        UINT opens;
        bool message;
    };
    const std::vector<Case> cases = {{3, CommandAddress, false},
                                     {0, CommandSerial, false},
                                     {1, CommandModem, false},
                                     {2, CommandNetworkSetUp, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        modal.clear();
        window->ProtocolChoice = c.row;
        CProtocolDialog* dialog = OpenProtocol();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->List()->GetCurSel(), c.row);
        Key(VK_DOWN);
        Key(VK_UP);
        if (c.row == 0)
            Key(VK_DOWN), Key(VK_UP);
        dialog->List()->Select(c.row);
        ClickButton(dialog->FindChild(CTextDialog::FirstButtonId));
        const std::vector<UINT> seen = Run(40);
        EXPECT_EQ(window->ProtocolChoice, c.row);
        EXPECT_TRUE(std::find(seen.begin(), seen.end(), c.opens) != seen.end());
        EXPECT_EQ(modal.size(), c.message ? 1u : 0u);
        if (c.message)
            EXPECT_NE(modal[0].find("IPX is not available"), std::string::npos);
        // Whatever opened is on top, and goes again.
        ASSERT_FALSE(window->RootControl->Children().empty());
        auto* top = dynamic_cast<CPanel*>(window->RootControl->Children().back());
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->IsActive());
        top->HandleMessage(CMD_CANCEL, 0, 0);
        Run();
        window->ScreenFlags = 0;
        window->RootControl->RemoveChild(window->HeroListScreen);
        if (window->HeroListScreen && static_cast<CPanel*>(window->HeroListScreen)->IsActive())
            window->HeroListScreen->HandleMessage(CMD_CANCEL, 0, 0);
        Run();
        window->ScreenFlags = 0;
    }
}

// The address dialog keeps the address; one whose connection can't be set up is said and the
// address dialog opens again, never leaving the player without a screen.
TEST_F(NetDialogs, AnAddressThatFailsReopensTheAddressDialogWithTheError) {
    CUdpSettings udp;
    udp.announceAddress = "127.0.0.1";
    udp.port = 16999; // nobody answers there
    Open(Table({{DPSPGUID_TCPIP, std::make_shared<CUdpProvider>(udp)}}));
    window->ServerAddress = "192.0.2.1";
    struct Case {
        const char* address;
        bool fails;
    };
    for (const Case& c : {Case{"no-such-host.invalid", true}, Case{"127.0.0.1", false}}) {
        SCOPED_TRACE(c.address);
        modal.clear();
        ASSERT_EQ(window->Transport().SetConnectionKind(ConnKindDpTcp), 1);
        window->ScreenFlags = 0;
        Send(CommandAddress);
        auto* dialog = Top<CAddressDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->Edit(), nullptr);
        EXPECT_EQ(dialog->Edit()->Contents(), window->ServerAddress);
        dialog->Edit()->SetContents(c.address);
        ClickButton(dialog->FindChild(CTextDialog::FirstButtonId));
        const std::vector<UINT> seen = Run(40);
        EXPECT_EQ(window->ServerAddress, c.address);
        EXPECT_TRUE(std::find(seen.begin(), seen.end(), CommandJoinOrServe) != seen.end());
        if (c.fails) {
            ASSERT_EQ(modal.size(), 1u);
            EXPECT_NE(modal[0].find(c.address), std::string::npos);
            auto* again = Top<CAddressDialog>();
            ASSERT_NE(again, nullptr);
            // A new dialog (it may take the freed one's address), open with the address.
            EXPECT_TRUE(again->IsActive());
            EXPECT_EQ(again->Edit()->Contents(), c.address);
            again->HandleMessage(CMD_CANCEL, 0, 0);
        } else {
            EXPECT_TRUE(modal.empty());
            auto* join = Top<CJoinGameDialog>();
            ASSERT_NE(join, nullptr);
            EXPECT_TRUE(join->IsActive());
            EXPECT_TRUE(join->Sessions()->Rows().empty());
            join->HandleMessage(CMD_CANCEL, 0, 0);
            Run(3);
            if (auto* back = Top<CAddressDialog>())
                back->HandleMessage(CMD_CANCEL, 0, 0);
        }
        Run(3);
        if (auto* protocol = Top<CProtocolDialog>())
            protocol->HandleMessage(CMD_CANCEL, 0, 0);
        Run(3);
        if (window->HeroListScreen->IsActive())
            window->HeroListScreen->Deactivate(CMD_CANCEL);
        window->RootControl->RemoveChild(window->HeroListScreen);
        PostedCommands();
    }
}

// The join dialog lists the sessions (this computer's own first) with their players; a refresh
// keeps the row shown on the same session; the choice is a copy that a later search leaves be,
// and it is the session the transport joins.
TEST_F(NetDialogs, TheJoinDialogListsRefreshesKeepingTheRowAndJoinsACopyOfTheChoice) {
    Open(all);
    const std::string own = "-" + SessionComputerName().substr(0, 16) + "-";
    AddMachine().Host("Zephyr");
    AddMachine().Host(own.c_str());
    ASSERT_TRUE(AddMachine(all).Join("Bob", "Zephyr"));

    CJoinGameDialog* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(Rows(join->Sessions()), (std::vector<std::string>{own, "Zephyr"}));
    EXPECT_EQ(join->ShownRow(), 0);
    EXPECT_TRUE(join->JoinButton()->TestFlags(VoEnabled));
    // Zephyr's players: its host's player and Bob.
    join->Sessions()->Select(1);
    EXPECT_EQ(join->ShownRow(), 1);
    std::vector<std::string> players = Rows(join->Players());
    std::sort(players.begin(), players.end());
    EXPECT_EQ(players, (std::vector<std::string>{"Bob", "Zephyr"}));
    EXPECT_EQ(window->SessionChoice.selectedRow, 1);

    // A session that sorts before Zephyr appears: the refresh keeps Zephyr shown.
    AddMachine().Host("Aurora");
    ClickButton(join->FindChild(CJoinGameDialog::RefreshId));
    Run(2);
    EXPECT_EQ(Rows(join->Sessions()), (std::vector<std::string>{own, "Aurora", "Zephyr"}));
    EXPECT_EQ(join->ShownRow(), 2);
    EXPECT_EQ(join->Sessions()->GetCurSel(), 2);

    // Join: the session is copied out of the list.
    ClickButton(join->JoinButton());
    Run(1);
    EXPECT_FALSE(join->IsActive());
    EXPECT_EQ(join->Result(), CommandJoinChoice);
    const CSessionRecord* chosen = window->SessionChoice.Chosen();
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->name, "Zephyr");
    EXPECT_EQ(window->SessionChoice.playerName, "Ann");
    // Another search replaces the transport's list and the dialog's rows; the choice stays. The
    // search lasts until the sessions have answered again: the transport joins only a session
    // its last search heard.
    window->SessionChoice.sessions.clear();
    const CSessionRecord* list = nullptr;
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    window->Transport().GetActiveServers(
        list, count, [&] { return std::chrono::steady_clock::now() < end; }, 1000);
    EXPECT_STREQ(window->SessionChoice.Chosen()->name, "Zephyr");
    EXPECT_NE(list, window->SessionChoice.Chosen());
    // The transport joins the session chosen, under the hero's name.
    ASSERT_EQ(window->Transport().Connect("Ann", window->SessionChoice.Chosen()), 1);
    Machine& zephyr = *machines[0];
    ASSERT_TRUE(WaitFor([&] { return zephyr.ll.ConnectedClients() == 2; },
                        [&] { zephyr.driver.Update(); }));
}

// A machine that announces eight games and never lists their players: the dialog lists four of
// them beside a real host's game, asks all of them for their players at once and keeps the
// window alive while it waits, then shows the real game's players.
TEST_F(NetDialogs, GamesThatNeverListTheirPlayersDoNotFreezeTheJoinDialog) {
    Open(all);
    AddMachine().Host("Zephyr");
    SilentHost silent(net, 8);
    int looksWhileAsked = 0;
    window->SetInputPump([&] {
        now += 50;
        AnswerModal();
        if (!silent.Asked().empty())
            ++looksWhileAsked;
    });
    CJoinGameDialog* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    const std::vector<std::string> rows = Rows(join->Sessions());
    EXPECT_EQ(rows.size(), 5u);
    ASSERT_TRUE(std::find(rows.begin(), rows.end(), "Zephyr") != rows.end());
    EXPECT_GT(looksWhileAsked, 0) << "the window was not looked after while the players came";
    const std::vector<size_t> asked = silent.Asked();
    ASSERT_GE(asked.size(), 4u);
    const std::set<size_t> first(asked.begin(), asked.begin() + 4);
    EXPECT_EQ(first.size(), 4u) << "the games were not asked at once";
    join->Sessions()->Select(
        static_cast<int>(std::find(rows.begin(), rows.end(), "Zephyr") - rows.begin()));
    EXPECT_EQ(Rows(join->Players()), std::vector<std::string>{"Zephyr"});
}

// A session that went is not shown any more: the first row is.
TEST_F(NetDialogs, ARefreshAfterTheShownSessionEndedShowsTheFirstRow) {
    Open(all);
    AddMachine().Host("Aurora");
    AddMachine().Host("Zephyr");
    CJoinGameDialog* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    join->Sessions()->Select(1);
    machines[1]->ll.Disconnect();
    ClickButton(join->FindChild(CJoinGameDialog::RefreshId));
    Run(2);
    EXPECT_EQ(Rows(join->Sessions()), (std::vector<std::string>{"Aurora"}));
    EXPECT_EQ(join->ShownRow(), 0);
    machines[0]->ll.Disconnect();
    ClickButton(join->FindChild(CJoinGameDialog::RefreshId));
    Run(2);
    EXPECT_TRUE(Rows(join->Sessions()).empty());
    EXPECT_FALSE(join->JoinButton()->TestFlags(VoEnabled));
    // A double click joins only while joining is possible.
    join->HandleMessage(TN_LISTDBLCLK, CJoinGameDialog::SessionListId, 0);
    EXPECT_TRUE(join->IsActive());
    // Back goes to the address dialog, the transport let go.
    Key(VK_ESCAPE);
    const std::vector<UINT> seen = Run(3);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), CommandAddress) != seen.end());
    EXPECT_NE(Top<CAddressDialog>(), nullptr);
}

// The COM settings: shown in the boxes, read back from them (a text that is no row of its box
// changes nothing), undone from the settings, and kept in the settings store.
TEST_F(NetDialogs, TheSerialDialogReadsBackItsBoxesAndTheSettingsSurviveARestart) {
    Open(all);
    ASSERT_EQ(window->Transport().SetConnectionKind(ConnKindSerial), 1);
    window->ComPortSettings = {3, 38400, 2, 2, 1};
    Send(CommandSerial);
    auto* dialog = Top<CSerialDialog>();
    ASSERT_NE(dialog, nullptr);
    auto text = [&](LONG id) { return dialog->Box(id)->Field()->Contents(); };
    EXPECT_EQ(text(CSerialDialog::PortId), "COM3");
    EXPECT_EQ(text(CSerialDialog::SpeedId), "38400");
    EXPECT_EQ(text(CSerialDialog::StopBitsId), DialogText(100));
    EXPECT_EQ(text(CSerialDialog::ParityId), DialogText(96));
    EXPECT_EQ(text(CSerialDialog::FlowId), DialogText(104));

    dialog->Box(CSerialDialog::PortId)->SetCurSel(1);
    dialog->Box(CSerialDialog::SpeedId)->SetCurSel(5);
    dialog->Box(CSerialDialog::FlowId)->SetCurSel(4);
    dialog->Box(CSerialDialog::ParityId)->Field()->SetContents("Sometimes");
    dialog->ReadBack();
    const CComPortSettings read = window->ComPortSettings;
    EXPECT_EQ(read.portNumber, 2u);
    EXPECT_EQ(read.baudRate, 115200u);
    EXPECT_EQ(read.stopBits, 2u);
    EXPECT_EQ(read.parity, 2u); // unchanged
    EXPECT_EQ(read.flowControl, 4u);

    // Undo builds the boxes again from the settings.
    dialog->Box(CSerialDialog::PortId)->SetCurSel(3);
    ClickButton(dialog->FindChild(CSerialDialog::UndoId));
    Run(1);
    EXPECT_EQ(text(CSerialDialog::PortId), "COM2");

    // Connect prepares the line and goes on to the join dialog's waiting box.
    ClickButton(dialog->FindChild(CSerialDialog::ConnectId));
    std::vector<UINT> seen = Run(1);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), CommandSerialConnect) != seen.end());
    EXPECT_FALSE(dialog->IsActive());
    EXPECT_EQ(window->Transport().ConnectionEntry().serial[0], 2u);
    EXPECT_EQ(window->Transport().ConnectionEntry().serial[1], 115200u);
    seen = Run(2);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), CommandJoinOrServe) != seen.end());
    auto* waiting = Top<CJoinGameDialog>();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->Kind(), ConnKindSerial);
    // No game on the line: the box says so and its button goes back to the serial dialog.
    Run(2);
    ASSERT_NE(dynamic_cast<CLabel*>(waiting->FindChild(1)), nullptr);
    EXPECT_EQ(static_cast<CLabel*>(waiting->FindChild(1))->Caption(), DialogText(124));
    waiting->HandleMessage(CMD_CANCEL, 0, 0);
    seen = Run(3);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), CommandSerial) != seen.end());
    EXPECT_NE(Top<CSerialDialog>(), nullptr);

    // Kept at exit, read at the next start.
    ASSERT_EQ(window->WriteSettings(), 1);
    window->ComPortSettings.Reset();
    ASSERT_EQ(window->ReadSettings(), 1);
    EXPECT_EQ(std::memcmp(&window->ComPortSettings, &read, sizeof read), 0);
}

// The phone book: a number dialled goes to the front unless it is there already; Delete takes
// a row out of the book; dial and answer need a modem.
TEST_F(NetDialogs, ThePhoneBookKeepsNumbersAndDialAndAnswerNeedAModem) {
    Open(all);
    for (bool withModems : {false, true}) {
        SCOPED_TRACE(withModems);
        window->Transport().SetSessionProviders(
            withModems ? all
                       : Table({{DPSPGUID_MODEM, std::make_shared<CModemProvider>(CModemSettings{})}}));
        ASSERT_EQ(window->Transport().SetConnectionKind(ConnKindModem), 1);
        window->PhoneBook.entries = {"555-0101", "555-0202", "555-0303"};
        Send(CommandModem);
        auto* dialog = Top<CModemDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Number()->Contents(), "555-0101");
        EXPECT_EQ(Rows(dialog->ModemList()).size(), withModems ? 2u : 0u);
        EXPECT_EQ(dialog->DialButton()->TestFlags(VoEnabled), withModems);
        EXPECT_EQ(dialog->AnswerButton()->TestFlags(VoEnabled), withModems);
        if (!withModems) {
            // Without a modem, neither goes anywhere.
            dialog->HandleMessage(CommandDial, 0, 0);
            dialog->HandleMessage(CommandAnswer, 0, 0);
            EXPECT_TRUE(dialog->IsActive());
            EXPECT_EQ(window->PhoneBook.entries.size(), 3u);
            dialog->HandleMessage(CMD_CANCEL, 0, 0);
            Run();
            if (auto* protocol = Top<CProtocolDialog>())
                protocol->HandleMessage(CMD_CANCEL, 0, 0);
            Run();
            if (window->HeroListScreen->IsActive())
                window->HeroListScreen->Deactivate(CMD_CANCEL);
            window->RootControl->RemoveChild(window->HeroListScreen);
            PostedCommands();
            window->ScreenFlags = 0;
            continue;
        }
        // Picking a row puts its number in the field; an empty field can't be dialled.
        dialog->Phones()->Select(2);
        EXPECT_EQ(dialog->Number()->Contents(), "555-0303");
        dialog->Number()->SetContents("");
        dialog->HandleMessage(TN_CHANGED, CModemDialog::NumberId, 0);
        EXPECT_FALSE(dialog->DialButton()->TestFlags(VoEnabled));
        // Delete on the last row: the number leaves the book and the selection moves up.
        dialog->Phones()->SetFocus(TRUE);
        dialog->Phones()->OnKeyDown(VK_DELETE);
        EXPECT_EQ(window->PhoneBook.entries, (std::vector<std::string>{"555-0101", "555-0202"}));
        EXPECT_EQ(dialog->Phones()->GetCurSel(), 1);
        EXPECT_EQ(dialog->Number()->Contents(), "555-0202");
        // A number already in the book is not added again.
        dialog->HandleMessage(CommandDial, 0, 0);
        EXPECT_EQ(window->PhoneBook.entries, (std::vector<std::string>{"555-0101", "555-0202"}));
        EXPECT_FALSE(dialog->IsActive());
        EXPECT_STREQ(window->Transport().AddressText(), "555-0202");
        EXPECT_STREQ(window->Transport().ConnectionEntry().name, "Test modem A");
        Run(2);
        if (auto* join = Top<CJoinGameDialog>())
            join->HandleMessage(CommandStopWaiting, 0, 0);
        window->Transport().Disconnect();
        // A new number goes to the front.
        window->ScreenFlags = 0;
        for (CVisualObject* child : std::vector<CVisualObject*>(
                 window->RootControl->Children().begin(), window->RootControl->Children().end()))
            if (auto* panel = dynamic_cast<CPanel*>(child); panel && panel->IsActive())
                panel->Deactivate(CMD_CANCEL);
        PostedCommands();
        window->ScreenFlags = 0;
        ASSERT_EQ(window->Transport().SetConnectionKind(ConnKindModem), 1);
        Send(CommandModem);
        dialog = Top<CModemDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->Number()->SetContents("555-0999");
        dialog->HandleMessage(TN_CHANGED, CModemDialog::NumberId, 0);
        dialog->HandleMessage(CommandDial, 0, 0);
        EXPECT_EQ(window->PhoneBook.entries,
                  (std::vector<std::string>{"555-0999", "555-0101", "555-0202"}));
        EXPECT_EQ(window->PhoneBook.text1, "555-0999");
        PostedCommands();
        window->Transport().Disconnect();
    }
}

// The dialogs as the player sees them, in both pixel layouts.
struct Looks {
    const char* name;
    bool format555;
};
class NetDialogLooks : public NetDialogs, public ::testing::WithParamInterface<Looks> {
protected:
    void Snap(const char* what) {
        CVisualObject* top = window->RootControl->Children().back();
        LockBackBuffer();
        FillRect(0, 0, 640, 480, 0);
        top->Draw();
        UnlockBackBuffer();
        EXPECT_TRUE(LooksLike(std::string(what) + "_" + GetParam().name, CRect(0, 0, 640, 480)));
    }
    void CloseTop() {
        for (CVisualObject* child : std::vector<CVisualObject*>(
                 window->RootControl->Children().begin(), window->RootControl->Children().end()))
            if (auto* panel = dynamic_cast<CPanel*>(child); panel && panel->IsActive())
                panel->Deactivate(CMD_CANCEL);
        PostedCommands();
        for (CVisualObject* child : std::vector<CVisualObject*>(
                 window->RootControl->Children().begin(), window->RootControl->Children().end()))
            if (child != window->BattleView)
                window->RootControl->RemoveChild(child);
        window->ScreenFlags = 0;
    }
};

TEST_P(NetDialogLooks, TheDialogsLookAsBefore) {
    Open(all, GetParam().format555);
    window->ServerAddress = "192.168.1.20";
    window->PhoneBook.entries = {"555-0101", "555-0202"};
    window->ComPortSettings = {2, 57600, 0, 0, 4};

    ASSERT_NE(OpenProtocol(), nullptr);
    Snap("protocol");
    CloseTop();
    ASSERT_EQ(window->Transport().SetConnectionKind(ConnKindDpTcp), 1);
    Send(CommandAddress);
    Snap("address");
    CloseTop();
    ASSERT_EQ(window->Transport().SetConnectionKind(ConnKindSerial), 1);
    Send(CommandSerial);
    Snap("serial");
    CloseTop();
    ASSERT_EQ(window->Transport().SetConnectionKind(ConnKindModem), 1);
    Send(CommandModem);
    Snap("modem");
    CloseTop();
    AddMachine().Host("Aurora");
    AddMachine().Host("Zephyr");
    ASSERT_TRUE(AddMachine(all).Join("Bob", "Zephyr"));
    CJoinGameDialog* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    join->Sessions()->Select(1);
    Snap("join");
    CloseTop();
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, NetDialogLooks,
                         ::testing::Values(Looks{"565", false}, Looks{"555", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Host: the game hosts a session named after the hero on the transport the dialogs prepared,
// and another machine of the network finds it with the hero among its players.
TEST_F(NetDialogs, HostStartsASessionThatAnotherMachineFinds) {
    Open(all);
    CJoinGameDialog* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    EXPECT_TRUE(Rows(join->Sessions()).empty());
    ClickButton(join->FindChild(CJoinGameDialog::HostId));
    Run(40);
    EXPECT_FALSE(join == Top<CJoinGameDialog>() && join->IsActive());
    EXPECT_EQ(SessionMode, SessionHostAndPlay);
    ASSERT_NE(WorldHost, nullptr);
    EXPECT_TRUE(window->Transport().IsServerMode());
    EXPECT_STREQ(window->Transport().ServerName(), "Ann");

    Machine& other = AddMachine(all);
    ASSERT_EQ(other.ll.PrepareForConnect("", nullptr), 1);
    const CSessionRecord* list = nullptr;
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    ASSERT_EQ(other.ll.GetActiveServers(
                  list, count, [&] { return std::chrono::steady_clock::now() < end; }, 300),
              1);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].name, "Ann");
}

} // namespace
