/*
 * Holds one replaceable host maker in a heap object built at first use and never destroyed, so it
 * works even during static initialisation.
 */
#include "shell/worldhost.h"

CWorldHost* WorldHost = nullptr;

namespace {

WorldHostFactory& Factory() {
    static auto* factory = new WorldHostFactory;
    return *factory;
}

} // namespace

WorldHostFactory SetWorldHostFactory(WorldHostFactory factory) {
    WorldHostFactory old = std::move(Factory());
    Factory() = std::move(factory);
    return old;
}

std::unique_ptr<CWorldHost> MakeWorldHost() {
    return Factory() ? Factory()() : nullptr;
}
