#include "frontend/herolist.h"

#include <algorithm>

#include "battle/battleview.h"
#include "foundation/pointer.h"
#include "net/drivers.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/clock.h"
#include "shell/appservices.h"
#include "shell/mainwindow.h"
#include "shell/nestedwait.h"
#include "shell/shellglobals.h"
#include "shell/startup.h"
#include "shell/worldhost.h"

namespace {

constexpr DWORD kPollSlice = 10;
constexpr int kHostTimeOut = 4104;
constexpr int kFaceMask = 0x3F;

ULONGLONG NewStamp() {
    // Distinct for heroes made in one run, also within one millisecond.
    static ULONGLONG last = 0;
    ULONGLONG now = GetTickCount64();
    if (now <= last)
        now = last + 1;
    last = now;
    return now;
}

void Follow(const CHeroList& list) {
    CMainWindow* window = GetMainWindow();
    if (!window)
        return;
    window->Hero.name = list.name;
    window->Hero.flags = static_cast<int>(list.heroFlags);
    for (size_t i = 0; i < CJoinHero::IdentitySize; ++i)
        window->Hero.identity[i] = static_cast<BYTE>(list.creationStamp >> (8 * i));
}

} // namespace

CHeroList& TheHeroList() {
    static CHeroList list;
    return list;
}

DWORD CHeroList::NewFileNumber() const {
    DWORD n = 0;
    while (std::find(numbers.begin(), numbers.end(), n) != numbers.end() ||
           std::find(otherNumbers.begin(), otherNumbers.end(), n) != otherNumbers.end())
        ++n;
    return n;
}

void CHeroList::SetHeroFromCommandLine(DWORD flags, const char* newName, const char* text) {
    CMainWindow* window = GetMainWindow();
    serverId = window ? static_cast<DWORD>(window->InternetServerId) : 0;
    if (newName) {
        name.assign(newName, std::min(NameLength, std::char_traits<char>::length(newName)));
        secondText = text ? text : "";
        heroFlags = flags;
    } else {
        const std::string line = window ? std::string(window->CommandLine()) : std::string();
        heroFlags = 0;
        if (HasSwitch(line, "-female"))
            heroFlags |= 0x80;
        if (HasSwitch(line, "-mage"))
            heroFlags |= 0x40;
        const size_t at = line.find("-name");
        if (at == std::string::npos) {
            name = "Unnamed";
        } else {
            name = line.substr(at + 5, NameLength);
            name = name.substr(0, name.find(' '));
        }
    }
    creationStamp = NewStamp();
    const DWORD number = NewFileNumber();
    const size_t row = std::min(numbers.size(), names.size());
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(row), name);
    numbers.push_back(number);
    recordFlags = HeroRecordShort;
    selected = static_cast<int>(numbers.size()) - 1;
    body = reaction = mind = spirit = DefaultStatistic;
    skill = DefaultSkill;
    Follow(*this);
}

int CHeroList::WaitForServer() {
    ClientErrorCode = 0;
    Follow(*this);
    CHLDriver& driver = ClientDriver();
    if ((recordFlags & HeroRecordShort) || SessionMode == SessionSinglePlayer) {
        CMsgEvent& choice = Prototype<CMsgEvent>();
        choice.Clear();
        choice.type = MsgChooseHero;
        choice.value1 = static_cast<LONG>((body & 0xFF) | (reaction & 0xFF) << 8 |
                                          (mind & 0xFF) << 16 |
                                          static_cast<DWORD>(spirit & 0xFF) << 24);
        const DWORD looks = (static_cast<DWORD>(face) & kFaceMask) | (heroFlags & 0xC0);
        choice.value2 = static_cast<LONG>((skill & 0xFF) | looks << 8);
        choice.destination = 0;
        driver.SendMessage(choice);
    } else if (!hostData.empty()) {
        CMsgWordArray& data = Prototype<CMsgWordArray>();
        data.Clear();
        data.type = MsgHeroData;
        data.count = static_cast<LONG>(std::min(hostData.size(), data.words.size()));
        std::copy(hostData.begin(), hostData.begin() + data.count, data.words.begin());
        data.destination = 0;
        driver.SendMessage(data);
    }
    if ((SessionMode == SessionHostAndPlay || SessionMode == SessionSinglePlayer) && WorldHost)
        WorldHost->ProcessAndFlush();

    CMainWindow* window = GetMainWindow();
    auto* view = window ? dynamic_cast<CBattleView*>(window->BattleView) : nullptr;
    if (!view)
        return 0;
    CNestedWait wait;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (view->HeroUnit())
            return 1;
        while (driver.PendingTicks() == 0) {
            if (!wait.Pass())
                return 0;
            if (GetTickCount64() - start > ServerWaitLimit) {
                ClientErrorCode = kHostTimeOut;
                return 0;
            }
            MousePointer.Update();
            window->PumpInput();
            WaitForHostInput(kPollSlice);
        }
        if (!view->HandleServerMessages(MsgTick))
            return 0;
    }
}

void InstallHeroList() {
    AppServices().heroFromCommandLine = [] {
        TheHeroList().SetHeroFromCommandLine(0, nullptr, nullptr);
    };
    AppServices().waitForServer = [] { return TheHeroList().WaitForServer(); };
}
