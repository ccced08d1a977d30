// A world on neighbours that do nothing, with the sample game's tables and a plain map, for
// the fuzz targets and benchmarks that need a whole world and look at none of its messages;
// and the world's part of a saved game to and from bytes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "world/map/worldmap.h"
#include "world/save/worldarchive.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace testing_support {

class QuietNotifier final : public CWorldNotifier {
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

class QuietConsole final : public CWorldConsole {
public:
    void Post(const std::string&) override {}
};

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
    bool OverTcpIp() const override { return true; }
};

// A plain open map of the size, every array of it here.
struct PlainMapData {
    PlainMapData(int w, int h)
        : width(w), height(h), tiles(static_cast<size_t>(w * h)),
          objects(static_cast<size_t>(w * h)), heights(static_cast<size_t>(w * h)) {}
    CMapData Data() const { return {width, height, tiles, objects, heights}; }
    int width;
    int height;
    std::vector<WORD> tiles;
    std::vector<BYTE> objects;
    std::vector<BYTE> heights;
};

// The sample game's tables from the game folder, read once; the process stops when they can't
// be read (the build writes them), as a fuzz target or benchmark can do nothing without them.
inline const CStaticData& SampleTablesOf(const std::string& gameDir) {
    static const std::unique_ptr<CStaticData> tables = [&gameDir] {
        auto t = std::make_unique<CStaticData>();
        t->SetConsole([](const std::string&) {});
        if (t->Load(gameDir + "/World/Data/") != 0)
            std::abort();
        return t;
    }();
    return *tables;
}

// The neighbours, then the world on the tables given, with a plain map of the size (none
// for 0).
struct QuietWorld {
    QuietWorld(const CStaticData& tables, int mapSize) {
        world.SetTables(tables);
        if (mapSize > 0) {
            const PlainMapData data(mapSize, mapSize);
            world.SetMap(CWorldMap::Create(data.Data(), {}, &world.LiveUnits()));
        }
    }
    QuietNotifier notifier;
    QuietConsole console;
    NoHost host;
    World world{notifier, console, host};
};

inline std::vector<BYTE> SaveWorld(World& world) {
    CMemFile file;
    CWorldArchive ar(&file, CArchive::store, world);
    world.Serialize(ar);
    ar.Close();
    return file.Data();
}

// Throws the archive's exceptions.
inline void LoadWorld(World& world, const std::vector<BYTE>& bytes) {
    CMemFile file(bytes);
    CWorldArchive ar(&file, CArchive::load, world);
    world.Serialize(ar);
}

// One sub-step of the world as the host runs it: the living units act, then the spell
// effects; at sub-step 12 of every 16 the live units' and the buildings' round ticks; the
// counters move on.
inline void RunSubStep(World& world) {
    world.LiveUnits().ActAll(world.Corpses());
    world.SpellEffects().ActAll();
    ++world.subStepCounter;
    if (world.subStepCounter % 16 == 12) {
        world.LiveUnits().TickAll(world.Notifier(), world.Corpses());
        world.Buildings().TickAll();
    }
    if (world.subStepCounter % 16 == 0)
        ++world.roundCounter;
}

} // namespace testing_support
