/*
 * Ties a world to its notifier, console and host, which it keeps by reference and which must
 * therefore outlive it, and points it at the program's shared static tables. A new world has no
 * map until one is set. Teardown empties the building list explicitly, before the members are
 * destroyed.
 */
#include "world/world.h"

#include "world/objects/building.h"
#include "world/objects/diary.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/human.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"
#include "world/objects/tavern.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"

World::World(CWorldNotifier& notifier, CWorldConsole& console, CWorldHostServices& host)
    : m_notifier(notifier), m_console(console), m_host(host), m_tables(&TheStaticData()) {}

World::~World() {
    // Buildings leave the map as they go: before it goes.
    m_buildings.Clear();
}

const CRuntimeClassTable& World::Classes() {
    // Built on the first call and shared by all worlds.
    static const CRuntimeClassTable classes{
        &Token::Class,       &VirtualCaster::Class, &Unit::Class,
        &Player::Class,      &Diary::Class,         &Spell::Class,
        &Spellbook::Class,   &Effect::Class,        &Building::Class,
        &SpellEffect::Class, &Item::Class,          &Armor::Class,
        &Shield::Class,      &Weapon::Class,        &Sack::Class,
        &AreaEffect::Class,  &PointEffect::Class,   &SpellTransport::Class,
        &Humanoid::Class,    &Human::Class,         &Effect_DirectDamage::Class,
        &Outpost::Class,     &Tavern::Class,        &Shop::Class,
    };
    return classes;
}

int World::MapAreaScale() const {
    // Integer division rounds down: 128 by 128 cells give 40, and fewer than 400 cells give 0.
    return m_map ? m_map->GetWidth() * m_map->GetHeight() / 400 : 0;
}
