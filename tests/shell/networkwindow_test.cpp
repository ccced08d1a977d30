// A network game's set-up as a player goes through it: the game's own window on SDL's X11 driver
// under a virtual X display, started as the program starts, on the sample data, played with the
// X server's mouse. The main menu's network button opens the hero list (a hero saved on this
// server waits in the hero folder); OK goes on to the protocol dialog, where the player picks
// TCP/IP on the local network; the address dialog holds the address of the last game; the join
// dialog finds the session another machine hosts over UDP on 127.0.0.1, lists its players, and
// Join makes the game join that session under the hero's name.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/core/gameglobals.h"
#include "foundation/text/texttable.h"
#include "frontend/herofile.h"
#include "frontend/herolist.h"
#include "frontend/herolistscreen.h"
#include "frontend/netdialogs.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "platform/regstore.h"
#include "platform/session/sessionsettings.h"
#include "platform/session/udp.h"
#include "shell/appservices.h"
#include "shell/controls/editfield.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/worldhost.h"
#include "tests/shell/gamewindowfixture.h"
#include "tests/support/tempdir.h"

namespace {

void SetText(HKEY key, const char* name, const std::string& text) {
    RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
}

// The other machine: a transport of this process hosting a session over UDP on 127.0.0.1; a
// thread keeps its driver taking in connections and counts the machines that joined.
struct Host {
    CHLDriver driver{1};
    CLlDriver ll{&driver};
    std::shared_ptr<CUdpProvider> udp;
    std::atomic<int> mostClients{0};
    std::atomic<bool> stop{false};
    std::thread watcher;

    Host() {
        CUdpSettings settings;
        settings.bindAddress = "127.0.0.1";
        settings.port = 0;
        udp = std::make_shared<CUdpProvider>(settings);
        auto table = std::make_shared<CSessionProviders>();
        table->Add(DPSPGUID_TCPIP, "TCP/IP on the local network", udp);
        ll.SetSessionProviders(table);
        driver.SetLlDriver(&ll);
    }
    bool Start() {
        if (ll.SetConnectionKind(ConnKindDpTcp) != 1 || ll.StartServer(4, "Zephyr", nullptr) != 1)
            return false;
        watcher = std::thread([this] {
            while (!stop) {
                mostClients = std::max(mostClients.load(), ll.ConnectedClients());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        return true;
    }
    ~Host() {
        stop = true;
        if (watcher.joinable())
            watcher.join();
        ll.Disconnect();
        driver.SetLlDriver(nullptr);
    }
};

class NetworkWindow : public testing_support::GameWindowTest {
protected:
    void TearDown() override {
        CloseTheGame();
        if (!m_start.empty())
            SetStartDirectory(m_start.c_str());
        TheHeroList() = CHeroList();
        GameWindowTest::TearDown();
    }

    bool PassesUntil(const std::function<bool()>& done, int seconds = 10) {
        return PassesFor(done, seconds);
    }
    ::testing::AssertionResult Click(POINT p) {
        // The clicks of a player who reads each screen first: never two quick enough to make
        // a double click.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < settle) {
            Pass();
            SDL_Delay(5);
        }
        return GameWindowTest::Click(p);
    }
    template <typename T>
    T* Top() {
        const auto& children = Window().RootControl->Children();
        return children.empty() ? nullptr : dynamic_cast<T*>(children.back());
    }

    std::string m_start;
};

TEST_F(NetworkWindow, TheMenusLeadFromTheNetworkButtonToJoiningASessionFound) {
    Host host;
    ASSERT_TRUE(host.Start());
    // The settings of the last game: the session port and where searches go, the protocol row
    // and the address.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSessionSettingsKey, &key), ERROR_SUCCESS);
    SetText(key, "BroadcastAddress", "127.0.0.1");
    SetText(key, "BindAddress", "127.0.0.1");
    const DWORD port = host.udp->BoundPort();
    RegSetValueEx(key, "Port", REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
    SetText(key, "lastip", "127.0.0.1");
    RegCloseKey(key);
    // A hero finished on this server waits in the hero folder.
    const std::string heroes = m_dir.MakeDir("heroes");
    CHeroFile hero;
    SetFieldText(hero.name, "Ann");
    hero.recordFlags = HeroRecordShort | HeroRecordCompleted;
    hero.body = hero.reaction = hero.mind = hero.spirit = 25;
    hero.skill = 1;
    hero.face = 1;
    testing_support::TempDir::WriteTo(heroes + "/" + CHeroList::GetFileName(0),
                                      [&] {
                                          const std::vector<BYTE> b = HeroFileBytes(hero);
                                          return std::string(b.begin(), b.end());
                                      }());

    ASSERT_NO_FATAL_FAILURE(StartTheGame("-window -noanimation -nomusic"));
    char start[1024] = {};
    GetStartDirectory(start, static_cast<int>(sizeof start) - 1);
    m_start = start;
    SetStartDirectory(heroes.c_str());

    ASSERT_NO_FATAL_FAILURE(AwaitTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(FocusTheWindow());

    // The network button: the hero list with Ann and the new-hero row.
    const POINT network = MenuButtonPoint(1);
    ASSERT_GE(network.x, 0) << "the main menu is not there";
    ASSERT_TRUE(Click(network));
    ASSERT_TRUE(PassesUntil([&] { return (Window().ScreenFlags & ScreenHeroList) != 0; }))
        << "the hero list did not open";
    auto* list = dynamic_cast<CHeroListScreen*>(Window().HeroListScreen);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TheHeroList().names, (std::vector<std::string>{"Ann", TextLine(120)}));
    EXPECT_EQ(list->ListPanel()->Selected(), 0);

    // OK: the protocol dialog; the player picks TCP/IP on the local network.
    ASSERT_TRUE(Click(Middle(list->Buttons()->ButtonRect(0))));
    ASSERT_TRUE(PassesUntil([&] { return Top<CProtocolDialog>() != nullptr; }))
        << "the protocol dialog did not open";
    CProtocolDialog* protocol = Top<CProtocolDialog>();
    EXPECT_EQ(Window().Hero.name, "Ann");
    const std::vector<std::string> rows = protocol->List()->Rows();
    const auto tcp = std::find(rows.begin(), rows.end(), "TCP/IP on the local network");
    ASSERT_NE(tcp, rows.end());
    const LONG row = static_cast<LONG>(tcp - rows.begin());
    const CRect listRect = protocol->List()->ScreenRect();
    const LONG line = protocol->List()->LineHeight();
    ASSERT_TRUE(Click({listRect.left + 40, listRect.top + row * line + line / 2}));
    EXPECT_EQ(protocol->List()->GetCurSel(), row);
    ASSERT_TRUE(Click(Middle(protocol->FindChild(CTextDialog::FirstButtonId)->ScreenRect())));
    ASSERT_TRUE(PassesUntil([&] { return Top<CAddressDialog>() != nullptr; }))
        << "the address dialog did not open";
    EXPECT_EQ(Window().ProtocolChoice, row);

    // The address of the last game; OK searches.
    CAddressDialog* address = Top<CAddressDialog>();
    EXPECT_EQ(address->Edit()->Contents(), "127.0.0.1");
    ASSERT_TRUE(Click(Middle(address->FindChild(CTextDialog::FirstButtonId)->ScreenRect())));
    ASSERT_TRUE(PassesUntil([&] {
        const CJoinGameDialog* join = Top<CJoinGameDialog>();
        return join && !join->Sessions()->Rows().empty();
    })) << "the join dialog found no session; on top: "
        << [&] {
               if (Window().RootControl->Children().empty())
                   return std::string("nothing");
               const CVisualObject& top = *Window().RootControl->Children().back();
               return std::string(typeid(top).name());
           }()
        << ", connection kind " << Window().Transport().GetConnectionKind() << ", address "
        << Window().Transport().AddressText();
    CJoinGameDialog* join = Top<CJoinGameDialog>();
    EXPECT_EQ(join->Sessions()->Rows(), (std::vector<std::string>{"Zephyr"}));
    EXPECT_EQ(join->Players()->Rows(), (std::vector<std::string>{"Zephyr"}));
    EXPECT_TRUE(join->JoinButton()->TestFlags(VoEnabled));

    // Join: the game joins the session found, as Ann. The other machine hosts no game, so the
    // game's wait for its answer ends with a message, which the player clicks away.
    const std::function<void()> pump = Window().InputPump();
    std::vector<std::string> boxes;
    const CMessageDialog* answered = nullptr;
    Window().SetInputPump([&] {
        if (pump)
            pump();
        const CMessageDialog* box = Top<CMessageDialog>();
        if (!box || !box->IsActive()) {
            answered = nullptr; // the box clicked away has ended
            return;
        }
        if (box == answered)
            return;
        answered = box;
        boxes.push_back(box->Text());
        const POINT ok = Middle(box->FindChild(CTextDialog::FirstButtonId)->ScreenRect());
        m_pointer->MoveTo(m_windowX + ok.x, m_windowY + ok.y);
        m_pointer->Press();
        m_pointer->Release();
    });
    ASSERT_TRUE(Click(Middle(join->JoinButton()->ScreenRect())));
    ASSERT_TRUE(PassesUntil([&] { return host.mostClients.load() >= 1; }, 20))
        << "the host saw nobody join";
    ASSERT_NE(Window().SessionChoice.Chosen(), nullptr);
    EXPECT_STREQ(Window().SessionChoice.Chosen()->name, "Zephyr");
    EXPECT_EQ(Window().SessionChoice.playerName, "Ann");
    ASSERT_TRUE(PassesUntil([&] { return !boxes.empty() && !Top<CMessageDialog>(); }, 20))
        << "the message was not clicked away";
    EXPECT_EQ(boxes.size(), 1u);
    Window().SetInputPump(pump);
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
