#include "world/world.h"

#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/player.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"

World::World(CWorldNotifier& notifier, CWorldConsole& console, CWorldHostServices& host)
    : m_notifier(notifier), m_console(console), m_host(host) {}

World::~World() = default;

const CRuntimeClassTable& World::Classes() {
    static const CRuntimeClassTable classes{
        &Token::Class,  &VirtualCaster::Class, &Unit::Class,        &Player::Class,
        &Effect::Class, &Building::Class,      &SpellEffect::Class,
    };
    return classes;
}
