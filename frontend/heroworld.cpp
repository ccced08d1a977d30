#include "frontend/heroworld.h"

#include "shell/appservices.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// The game's own copy of the tables, in the game's folder as the host reads them by default.
constexpr const char* kDataFolder = "World\\Data\\";

class Unheard final : public CWorldNotifier {
public:
    void SendTokenToAll(Token&) override {}
    void SendTokenChange(Token*, Player*, int) override {}
    void SendUnitUpdate(Unit&, Player*, DWORD) override {}
    void SendUnitEquipment(Unit&, Player*) override {}
    void SendItemList(Unit&, Player*) override {}
    void SendUnitCommand(Unit&, int, int, int) override {}
    void SendUnitAttack(Unit&, Token*) override {}
    void SendRangedAttack(Unit&) override {}
    void SendDamage(Token&) override {}
    void SendUnitDeath(Token&) override {}
    void SendObjectName(Effect&, Token&, int) override {}
    void SendObjectName2(Effect&, Token&) override {}
    void SendSpellAnim(Token&, int) override {}
    void SendSpellArea(AreaEffect&, bool) override {}
    void SendProjectile(Unit*, const Spell&, Unit*, int) override {}
    void SendProjectileAtPoint(Unit*, const Spell&, const CLocation&, int) override {}
    void SendProjectileHits(Unit*, const Spell&, const TokenMap&) override {}
    void SendEvent(int, int, int, Player*) override {}
    void SendEvent182(Player*, int, int) override {}
    void SendSignal(int, Player*) override {}
    void SendText(const std::string&, Player*) override {}
    void SendSystemText(int, int, Player*) override {}
    void SendHeroSaved(Player&) override {}
    void SendKnowledge(Player*) override {}
    void SendShopTable(Token&, ItemList&, Player*, int) override {}
    void SendShopContents(Token&, const CShopShelfView&, Player*, int) override {}
    void SendShopStock(const CShopStockView&, Player*, int) override {}
};

class SinkConsole final : public CWorldConsole {
public:
    explicit SinkConsole(CHeroWorld::Sink sink) : m_sink(std::move(sink)) {}
    // Calling an empty std::function throws, so the test lets a caller pass no sink at all.
    void Post(const std::string& line) override {
        if (m_sink)
            m_sink(line);
    }

private:
    CHeroWorld::Sink m_sink;
};

// No host: no shops, no characters, no connections.
class NoHost final : public CWorldHostServices {
public:
    Building* FindShopAt(const CLocation&) override { return nullptr; }
    bool DropPlayerConnection(const Player&) override { return false; }
    void WriteServerState() override {}
    std::filesystem::path CharacterFolder() const override { return {}; }
    void PlaceMissionItems(int) override {}
    bool SaveCharacter(Unit&, CMsgWordArray&) override { return false; }
    NpcPrices NpcPricesOf(int) const override { return {}; }
    std::string NpcNameOf(int) const override { return {}; }
    void CreateOrderEffect13(int, int, Unit&, int, int) override {}
    void ChangeTokenOwner(Unit&, Player&) override {}
    bool OverTcpIp() const override { return false; }
};

// Tries the sources in turn and stops at the first that leaves the store loaded. What counts after
// the hook has run is IsLoaded(), so a hook that fails still leads on to the data folder.
bool LoadTables(const CHeroWorld::Sink& sink) {
    CStaticData& tables = TheStaticData();
    if (tables.IsLoaded())
        return true;
    if (AppServices().loadStaticData) {
        AppServices().loadStaticData();
        if (tables.IsLoaded())
            return true;
    }
    // The sink is lent for this load and taken back after it: left in the shared store, it could
    // be called once the objects it captured are gone.
    tables.SetConsole(sink);
    const int loaded = tables.LoadOrRebuild(kDataFolder);
    tables.SetConsole({});
    return loaded == 0 && tables.IsLoaded();
}

} // namespace

// The world keeps company with these by reference, so they sit in one heap block whose address
// does not change. The header declares this block before the world, so the world is destroyed
// first.
struct CHeroWorld::Neighbours {
    explicit Neighbours(Sink sink) : console(std::move(sink)) {}
    Unheard notifier;
    SinkConsole console;
    NoHost host;
};

CHeroWorld::CHeroWorld(Sink sink) : m_neighbours(std::make_unique<Neighbours>(sink)) {
    if (!LoadTables(sink)) {
        if (sink)
            sink("The game's rule tables can't be read; the hero's values are not worked out.");
        // GetWorld() would dereference a null pointer after this return, so callers must ask
        // Ready() first.
        return;
    }
    m_world =
        std::make_unique<World>(m_neighbours->notifier, m_neighbours->console, m_neighbours->host);
}

// Defined here, where Neighbours and World are complete types, as the unique_ptr members need for
// deletion.
CHeroWorld::~CHeroWorld() = default;
