// A world host that does nothing; tests override what they watch.
#pragma once

#include "shell/worldhost.h"

class CQuietHost : public CWorldHost {
public:
    int Init(int) override { return 0; }
    void Tick() override {}
    void ProcessMessages() override {}
    void ProcessAndFlush() override {}
    void PrepareLocalGame() override {}
    void StartMission(const char*) override {}
    void SaveGame(const char*) override {}
    int LoadGame(const char*) override { return 1; }
};
