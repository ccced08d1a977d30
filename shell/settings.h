// The player's settings, kept as values of the product key of the settings store: read once at
// start-up straight into the variables the game uses, written back at exit.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

inline constexpr const char* ProductKey = "SOFTWARE\\Velkor\\Tarvel";

// The serial-port address record, 20 bytes, handed to the transport unchanged.
struct CComPortSettings {
    DWORD portNumber = 1;
    DWORD baudRate = 14400;
    DWORD stopBits = 0;
    DWORD parity = 0;
    DWORD flowControl = 4;
    void Reset() { *this = CComPortSettings(); }
};
static_assert(sizeof(CComPortSettings) == 20);
// Port 1 to 4, a speed the serial dialog lists, and stop bits, parity and flow control in range.
bool IsValidComPortSettings(const CComPortSettings& settings);

// The game options in one place: some words point at the variable where the option lives, the
// others are the option's value.
class CGameOptions {
public:
    int* GameSpeed = nullptr;
    int* FormationMode = nullptr;
    int* WimpyMode = nullptr;
    int* ShowAllHitPoints = nullptr;
    int Smoothing = 1;
    int* ShowFlyingHP = nullptr;
    int ShowTimeFlow = 1;
    int TipsMode = 1;
    int Acknowledgement = 1;
    int AutoCasting = 1;
    int* Shadows = nullptr;
    int* Lighting = nullptr;
    int* Animation = nullptr;

    // Points the pointer words at the main window's speed, the battle view's options and the
    // detail flags.
    void Bind(int* gameSpeed, int* formationMode, int* wimpyMode, int* showAllHitPoints,
              int* showFlyingHP);
};
extern CGameOptions GameOptions;

// The main window's variables that the settings fill.
struct CSettingsTargets {
    int* gameSpeed = nullptr;
    int* formationMode = nullptr;
    int* wimpyMode = nullptr;
    int* showAllHitPoints = nullptr;
    int* showFlyingHP = nullptr;
    int* protocolChoice = nullptr;
    std::vector<std::string>* phoneBook = nullptr;
    CComPortSettings* comPortSettings = nullptr;
    std::string* serverAddress = nullptr;
    int* lastCutScene = nullptr;
};

// 1 when the key could be opened. A missing value, or one outside the range the game's own
// controls write, leaves its variable as it was.
int ReadSettings(const CSettingsTargets& targets);
int WriteSettings(const CSettingsTargets& targets);
