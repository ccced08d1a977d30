// The world a hero's values are worked out in when its display unit is rebuilt: a world on the
// game's rule tables that no one plays in. Its neighbours listen to nothing (nothing in it is
// ever sent), and what its rules say on the console goes to the given sink.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

class World;

class CHeroWorld {
public:
    using Sink = std::function<void(const std::string& line)>;
    // The tables are the game's store: loaded before (by the host or the main menu), else
    // through AppServices().loadStaticData when it is set, else from "World\Data\" of the game's
    // folder. When none can be had, Ready() is false and the reason was said to the sink.
    explicit CHeroWorld(Sink sink);
    ~CHeroWorld();
    CHeroWorld(const CHeroWorld&) = delete;
    CHeroWorld& operator=(const CHeroWorld&) = delete;

    bool Ready() const { return m_world != nullptr; }
    World& GetWorld() { return *m_world; }

private:
    struct Neighbours;
    std::unique_ptr<Neighbours> m_neighbours;
    std::unique_ptr<World> m_world;
};
