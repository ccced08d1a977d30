// The world of a running game: its objects and lists, its map, its object ids, its random
// generator, its counters and flags, and the neighbours it talks to (the host's notifications,
// the server console, the host, the AI). The world host owns one; every world object belongs
// to one and reaches it with GetWorld().
#pragma once

#include <functional>
#include <memory>

#include "platform/object/runtimeclass.h"
#include "platform/wintypes.h"
#include "world/core/lists.h"
#include "world/core/objectids.h"
#include "world/core/random.h"
#include "world/lists/buildinglist.h"
#include "world/lists/playerlist.h"
#include "world/lists/sacklist.h"
#include "world/lists/spelleffectlist.h"
#include "world/lists/tokenmap.h"
#include "world/map/worldmap.h"
#include "world/objects/spelldelivery.h"
#include "world/objects/token.h"

class CStaticData;
class CWorldArchive;
class CWorldAi;
class CWorldConsole;
class CWorldHostServices;
class CWorldNotifier;

class World {
public:
    World(CWorldNotifier& notifier, CWorldConsole& console, CWorldHostServices& host);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    CWorldNotifier& Notifier() const { return m_notifier; }
    CWorldConsole& Console() const { return m_console; }
    CWorldHostServices& Host() const { return m_host; }
    // The AI controller of the running mission (not owned), or null.
    CWorldAi* Ai() const { return m_ai; }
    void SetAi(CWorldAi* ai) { m_ai = ai; }
    // What takes the effects of casts onto the map: the world's own, into its spell-effect
    // list, unless another is set (not owned); null drops them.
    CSpellDelivery* SpellDelivery() const { return m_spellDelivery; }
    void SetSpellDelivery(CSpellDelivery* delivery) { m_spellDelivery = delivery; }

    // The tables of game rules that units, spells and items are made from: the program's
    // store unless others are set (they must outlive the world).
    const CStaticData& Tables() const { return *m_tables; }
    void SetTables(const CStaticData& tables) { m_tables = &tables; }

    CObjectIdMap& ObjectIds() { return m_ids; }
    // The world's one generator; nothing else draws from it.
    CWorldRandom& Rng() { return m_random; }

    // The map of the running mission, or null. Replacing or clearing it deletes the old map
    // (never the tokens on it: their locations then lie on no map).
    CWorldMap* Map() const { return m_map.get(); }
    void SetMap(std::unique_ptr<CWorldMap> map) { m_map = std::move(map); }

    // Every living unit on the map; the units are owned by their groups.
    TokenMap& LiveUnits() { return m_liveUnits; }
    CorpseMap& Corpses() { return m_corpses; }
    BuildingList& Buildings() { return m_buildings; }
    SpellEffectList& SpellEffects() { return m_spellEffects; }
    OwnerList<VirtualCaster>& Casters() { return m_casters; }
    // Every side of the game; it owns the players.
    PlayerList& Players() { return m_players; }
    // The sacks lying on the map; it owns them.
    SackList& Sacks() { return m_sacks; }
    // The number of random item sacks the map should hold: its area / 400 (0 without a map).
    int MapAreaScale() const;

    // The host's stepping and the end of a mission (worldstep.cpp).
    // Once per sub-step, before the live units act: each hidden caster acts and, once its
    // cast is over (it is ready again after acting), is deleted; then the spell effects act.
    void StepSubStep();
    // Once per round, in the host's slow upkeep: every building ticks, then the sacks' round.
    void StepRound();
    // Between missions and at the end: the sacks, corpses, spell effects and buildings are
    // deleted, and both caster lists emptied (their casters deleted). The players, their units
    // and the map stay.
    void Clear();

    // Hidden casters: units of no kind, with no owner and object id 0 (never sent to the
    // clients, never among the live units), that stand at a cell of the map and cast one
    // spell: a spell book holding the spell at the index of its id, the skill in the spell's
    // school, mind 30, one sub-step to prepare and to recover. The world steps them and deletes
    // each once its cast is over. Null, said on the console, for a spell id the tables lack.
    Unit* CreateHiddenCaster(BYTE x, BYTE y, BYTE spellId, WORD skill);
    // A hidden caster casting at the unit (action 13).
    Unit* CreateCasterOnUnit(BYTE x, BYTE y, Unit& target, BYTE spellId, WORD skill);
    // A hidden caster casting at the cell (action 14).
    Unit* CreateCasterAtPlace(BYTE x, BYTE y, BYTE targetX, BYTE targetY, BYTE spellId, WORD skill);
    OwnerList<Unit>& HiddenCasters() { return m_hiddenCasters; }

    // Every class whose objects are saved by name.
    static const CRuntimeClassTable& Classes();

    // Saved games (world/save/worldsave.cpp): the world's part of the host's file, between
    // the host's own leading and closing values. The player list (players, their groups and
    // units), the corpses, then with a map (a mission running) a byte 1, the buildings, the
    // spell effects, the map, the AI controller's section (when there is a controller) and the
    // sacks; else a byte 0. Loading goes into a world whose lists are empty; when the file has
    // a mission, its map must be built from the mission's map file first (else a generic
    // archive error). After a mission is read, the live units are the players' units on the
    // map, and every object's references are put right; without one, the players' units
    // forget their targets, attackers and spells. beforeMission: called when a load meets the
    // byte 1, before anything of the mission is read; it builds the map (and the AI
    // controller) that the mission is read into.
    void Serialize(CWorldArchive& ar, const std::function<void()>& beforeMission = {});

    // Grows at the end of every round of 16 sub-steps.
    DWORD roundCounter = 0;
    // Grows at every sub-step.
    DWORD subStepCounter = 0;
    // The mission has more than one player.
    bool multiplayerMission = false;
    bool gameOver = false;
    // The mission keeps putting random items on the map.
    bool itemRefill = false;

private:
    // After a load's other relinking: the live units again, every player unit relinked, the
    // live units' reservations back on the map.
    void RelinkPlayerUnits(CWorldArchive& ar);

    CWorldNotifier& m_notifier;
    CWorldConsole& m_console;
    CWorldHostServices& m_host;
    CWorldAi* m_ai = nullptr;
    SpellEffectDelivery m_ownDelivery{*this};
    CSpellDelivery* m_spellDelivery = &m_ownDelivery;
    CObjectIdMap m_ids;
    CWorldRandom m_random;
    TokenMap m_liveUnits;
    CorpseMap m_corpses;
    BuildingList m_buildings;
    SpellEffectList m_spellEffects;
    OwnerList<VirtualCaster> m_casters;
    OwnerList<Unit> m_hiddenCasters;
    PlayerList m_players{*this};
    // After the ids: a sack gives its id back when it is deleted.
    SackList m_sacks{*this};
    const CStaticData* m_tables;
    // Last, so that it goes first: it points at the live units.
    std::unique_ptr<CWorldMap> m_map;
};
