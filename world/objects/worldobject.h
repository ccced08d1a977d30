// The root of the world's objects: a run-time class (for saving by name), references
// (Ref<T>, null once the object is gone) and the World it belongs to.
#pragma once

#include <cassert>

#include "platform/object/runtimeclass.h"
#include "world/core/ref.h"

class World;

class WorldObject : public CObject, public Referable {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    World& GetWorld() const {
        assert(m_world);
        return *m_world;
    }
    World* WorldOrNull() const { return m_world; }
    // Objects made by a class's factory have no world until the reader binds them.
    void BindWorld(World& world) { m_world = &world; }

protected:
    WorldObject() = default;
    explicit WorldObject(World& world) : m_world(&world) {}
    // A copy belongs to the same world.
    WorldObject(const WorldObject&) = default;
    WorldObject& operator=(const WorldObject&) = delete;
    ~WorldObject() override { DropReferences(); }

private:
    World* m_world = nullptr;
};
