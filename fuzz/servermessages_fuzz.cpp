// The client's reader of the host on any byte stream of a connection, seeded with recorded
// host sessions: the stream is cut into packets and queued as the transport would, and a
// battle view applies whatever batches arrive, on a sample map or on none (then the host's
// scenario name is looked up and read), with the sample unit, projectile and object
// catalogues and texts. The session mode comes from the input's size, and so does the map;
// with a map the main window shows the battle (screen flags 1), without one it shows none
// (the client joining). The view must hold together: its map keeps its planes,
// cell marks and flashes lie on the map, the player list stays within the player ids and the
// own relation words at 32 or more, units have owners of the list and are not gone, damage
// numbers and the hero name units that are there, projectiles keep short trails. The view
// ticks after every sub-step, so missiles fly, mark the map and hand their effects over.
// Structures have a catalogue entry and an owner of the list, sacks one of the six
// appearances, and items lie in the container they were read for.
#include <cstdint>
#include <memory>
#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/projectile.h"
#include "battle/structure.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/text/texttable.h"
#include "fuzz/fuzzfiles.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/netreport.h"
#include "platform/msgbox.h"
#include "platform/msgqueue.h"
#include "shell/mainwindow.h"
#include "shell/messagelog.h"
#include "shell/shellglobals.h"

using fuzzfiles::Check;

namespace {

constexpr size_t kFeed = 509;

const CTerrainMap& SampleMap() {
    static const std::unique_ptr<CTerrainMap> map = [] {
        fuzzfiles::UseGameFiles({"graphics.res", "scenario.res", "main.res", "patch.res"});
        LoadUnitCatalogue();
        LoadProjectileCatalogue();
        LoadObjectCatalogue();
        LoadStructureCatalogue();
        LoadGameTexts();
        LoadItemNames();
        platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
        net::SetReportSink([](NetReportKind, const std::string&) {});
        net::SetConsoleHook([](const std::string&) {});
        std::unique_ptr<CTerrainMap> sample = CTerrainMap::Read("glade.tvm");
        Check(sample != nullptr);
        return sample;
    }();
    return *map;
}

// The main window the reactions read and post to: no screens, nothing drawn.
CMainWindow& Window() {
    static CMainWindow* window = [] {
        // Console lines posted to the window are freed when the queue is emptied, as the
        // program's start-up arranges.
        RegisterConsoleTextRelease();
        return new CMainWindow("");
    }();
    return *window;
}

bool OnMap(const CTerrainMap* map, WORD key) {
    return map && (key & 0xFF) < map->width && (key >> 8) < map->height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CTerrainMap& sample = SampleMap();
    SessionMode = static_cast<int>(size % 4);
    const bool withMap = (size / 4) % 2 == 0;
    RevealMap = 0;
    CMainWindow& window = Window();
    window.ScreenFlags = withMap ? BattleShown : 0;
    window.ServerTime = 0;
    window.MissionEntry = 0;
    window.ServerInMission = 0;
    window.InitialValue = window.HeroFlag = 0;

    CBattleView view(0, 0, 480, 480);
    if (withMap)
        view.SetTerrainMap(std::make_unique<CTerrainMap>(sample));

    CHLDriver& driver = ClientDriver();
    CBufferManager* connection = driver.CreateConnection(kClientIdBase);
    driver.Update();
    {
        CPacketStream stream(*connection);
        for (size_t at = 0; at < size; at += kFeed) {
            const bool fed = stream.Feed(data + at, std::min(kFeed, size - at));
            // A whole sub-step at a time, as the frames take them, each followed by the
            // view's tick, then whatever is left.
            while (driver.PendingTicks() > 0) {
                if (!view.HandleServerMessages(100))
                    break;
                view.UpdateObjects();
            }
            view.HandleServerMessages(0);
            if (!fed)
                break;
        }
    }
    driver.DropConnection(connection);
    driver.Update();
    while (driver.ReceiveMessage()) {
    }
    platform::DiscardAllMessages();

    const CTerrainMap* map = view.TerrainMap();
    if (map) {
        const size_t cells = size_t(map->width) * size_t(map->height);
        Check(map->tiles.size() == cells && map->shade.size() == cells);
        Check(view.mapWidth == map->width && view.mapHeight == map->height);
    }
    view.cellMarks.ForEach(
        [&](WORD key, const DWORD& marks) { Check(OnMap(map, key) && marks != 0); });
    view.flashCells.ForEach([&](WORD key, const int&) { Check(OnMap(map, key)); });
    Check(view.PlayerCount() <= static_cast<int>(CPlayer::DefaultRelationCount));
    if (const CPlayer* own = view.OwnPlayer())
        Check(own->relations.size() >= CPlayer::DefaultRelationCount);
    view.Objects().ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
        Check(o->id == id);
        if (const CUnit* u = AsUnit(o.get())) {
            Check(u->owner < view.PlayerCount() && u->lifeState < LifeGone);
            for (const auto& item : u->wornItems)
                Check(!item || item->containerKind == ItemContainerWorn);
            for (const auto& item : u->items)
                Check(item && item->containerKind == ItemContainerBackpack);
        } else if (o->IsStructure()) {
            Check(GetStructureDesc(o->kind) != nullptr && view.PlayerAt(o->owner) != nullptr);
        } else if (o->ClassTag() == GameObjectClass::BackPack) {
            Check(o->kind >= 0 && o->kind <= CBackPack::LastAppearance);
        }
    });
    view.Projectiles().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
        const CProjectile* p = AsProjectile(o.get());
        Check(p != nullptr && p->trail.size() <= CProjectile::TrailLength && p->ticksLeft >= 0);
    });
    for (const CDamageNumber& n : view.damageNumbers)
        Check(view.ObjectAt(n.unitId) != nullptr);
    if (const CGameObject* hero = view.HeroUnit())
        Check(hero->IsUnit() && (hero->UnitFlags() & UnitFlagHero));
    Check(RevealMap == 0 || RevealMap == 1);
    return 0;
}
