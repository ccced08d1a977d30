/*
 * Keeps the player's options in the registry under one key of the local machine. Reading and
 * writing both go through a single table that pairs each option's stored name with a variable and
 * its permitted range, so the two cannot drift apart. Some of those variables belong to the
 * caller, which is why both directions first bind the pointers passed in and only then build the
 * table. Values that don't fit the table are ignored on reading, and a null target leaves its
 * setting out. The phone book, serial port, address and last protocol are handled separately after
 * the table.
 */
#include "shell/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "foundation/core/gameglobals.h"
#include "platform/regstore.h"

CGameOptions GameOptions;

// Stores addresses, not values, so the variables must outlive their use through GameOptions. Null
// is allowed: the table then carries a null variable, which reading and writing skip.
void CGameOptions::Bind(int* gameSpeed, int* formationMode, int* wimpyMode, int* showAllHitPoints,
                        int* showFlyingHP) {
    GameSpeed = gameSpeed;
    FormationMode = formationMode;
    WimpyMode = wimpyMode;
    ShowAllHitPoints = showAllHitPoints;
    ShowFlyingHP = showFlyingHP;
    Shadows = &::Shadows;
    Lighting = &::Lighting;
    Animation = &::Animation;
}

namespace {

constexpr int kMaxPhoneEntries = 256;

struct Option {
    const char* name;
    int* variable;
    int low, high;
};

// The options in the order they are stored, with the ranges the game's controls produce.
std::vector<Option> Options() {
    // The table is built anew on each call and so picks up the pointers of the latest Bind; a copy
    // kept across a Bind would hold old ones.
    CGameOptions& o = GameOptions;
    CSoundSettings& s = SoundSettings;
    return {
        {"SoundRandom", &s.SoundRandom, 0, 1},
        {"SoundMusPos", &s.SoundMusPos, -10000, 0},
        {"SoundSfxPos", &s.SoundSfxPos, -10000, 0},
        {"SoundSpeechPos", &s.SoundSpeechPos, -10000, 0},
        {"MusicEnabled", &s.MusicEnabled, 0, 1},
        {"GameSpeed", o.GameSpeed, 0, 8},
        {"FormationMode", o.FormationMode, 0, 2},
        {"WimpyMode", o.WimpyMode, 0, 2},
        {"ShowAllHitPoints", o.ShowAllHitPoints, 0, 1},
        {"Smoothing", &o.Smoothing, 0, 1},
        {"ShowFlyingHP", o.ShowFlyingHP, 0, 1},
        {"ShowTimeFlow", &o.ShowTimeFlow, 0, 1},
        {"TipsMode", &o.TipsMode, 0, 1},
        {"AutoCasting", &o.AutoCasting, 0, 2},
        {"Acknowledgement", &o.Acknowledgement, 0, 1},
        {"Shadows", o.Shadows, 0, 1},
        {"Lighting", o.Lighting, 0, 1},
        {"Animation", o.Animation, 0, 1},
    };
}

bool ReadDword(HKEY key, const char* name, DWORD* out) {
    // Anything but a four-byte REG_DWORD counts as missing, and the output is left untouched, so
    // the caller's default survives.
    DWORD type = 0, size = 4, value = 0;
    if (RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != 4)
        return false;
    *out = value;
    return true;
}

bool ReadText(HKEY key, const char* name, size_t maxLength, std::string* out) {
    DWORD type = 0, size = 0;
    // Asks for the size alone first, then reads into a buffer of that size.
    if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    std::string text(size, '\0');
    if (RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    // The stored size normally counts the terminator: "ab" is reported as 3 bytes. Cutting at the
    // first zero gives the 2 characters, and strnlen stays within the buffer's length.
    text.resize(strnlen(text.c_str(), text.size()));
    if (text.size() > maxLength)
        text.resize(maxLength);
    *out = text;
    return true;
}

// Counts the values that could not be written.
struct Writer {
    HKEY key;
    int failed = 0;

    // A failed value is counted and the writing goes on, so one bad entry does not cost the rest.
    void Bytes(const char* name, DWORD type, const void* data, DWORD size) {
        if (RegSetValueEx(key, name, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
            ++failed;
    }
    void Dword(const char* name, DWORD value) { Bytes(name, REG_DWORD, &value, 4); }
    void Text(const char* name, const std::string& text) {
        // The extra byte is the terminator that a REG_SZ value is expected to include.
        Bytes(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
};

void LogWriteFailure(const char* what) {
    std::fprintf(stderr, "Settings: %s %s\n", what, platform::SettingsStorePath().c_str());
}

void Bind(const CSettingsTargets& t) {
    GameOptions.Bind(t.gameSpeed, t.formationMode, t.wimpyMode, t.showAllHitPoints, t.showFlyingHP);
}

} // namespace

bool IsValidComPortSettings(const CComPortSettings& s) {
    static constexpr DWORD kSpeeds[] = {14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return s.portNumber >= 1 && s.portNumber <= 4 &&
           std::find(std::begin(kSpeeds), std::end(kSpeeds), s.baudRate) != std::end(kSpeeds) &&
           s.stopBits <= 2 && s.parity <= 3 && s.flowControl <= 4;
}

// Returns 0 if the key cannot be opened. By then the protocol choice and the serial settings have
// their defaults, while the other targets keep what they held.
int ReadSettings(const CSettingsTargets& t) {
    Bind(t);
    if (t.protocolChoice)
        *t.protocolChoice = 0;
    if (t.comPortSettings)
        t.comPortSettings->Reset();
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;

    for (const Option& o : Options()) {
        DWORD v = 0;
        if (o.variable && ReadDword(key, o.name, &v)) {
            // Negative values survive the unsigned storage: -10000 is stored as 4294957296 and
            // becomes -10000 again with this cast, before the range is tested.
            const int value = static_cast<int>(v);
            if (value >= o.low && value <= o.high)
                *o.variable = value;
        }
    }
    DWORD v = 0;
    if (t.protocolChoice && ReadDword(key, "lastprotocol", &v) && v <= 4)
        *t.protocolChoice = static_cast<int>(v);
    if (t.phoneBook)
        t.phoneBook->clear();
    if (t.phoneBook && ReadDword(key, "phonebooksize", &v)) {
        // The stored count is not trusted beyond 256, which bounds the number of registry reads.
        // Missing entries are skipped, so later ones move up.
        const DWORD count = std::min<DWORD>(v, kMaxPhoneEntries);
        for (DWORD i = 0; i < count; ++i) {
            std::string entry;
            if (ReadText(key, ("phone" + std::to_string(i)).c_str(), 63, &entry))
                t.phoneBook->push_back(entry);
        }
    }
    if (t.comPortSettings) {
        // Taken only whole and with values the serial dialog offers; anything else keeps the
        // defaults rather than half a record or a port the line can't be opened on.
        DWORD type = 0, size = 0;
        if (RegQueryValueEx(key, "comportsettings", &type, nullptr, &size) == ERROR_SUCCESS &&
            type == REG_BINARY && size == sizeof(CComPortSettings)) {
            CComPortSettings read;
            if (RegQueryValueEx(key, "comportsettings", &type, reinterpret_cast<BYTE*>(&read),
                                &size) == ERROR_SUCCESS &&
                IsValidComPortSettings(read))
                *t.comPortSettings = read;
        }
    }
    if (t.serverAddress) {
        // Unlike the table's options, an address that can't be read empties the target instead of
        // leaving it.
        std::string address;
        *t.serverAddress = ReadText(key, "lastip", 255, &address) ? address : std::string();
    }
    // The value is forced into range instead of being rejected: 0 becomes 2, and the upper bound
    // is the largest that fits an int.
    if (t.lastCutScene && ReadDword(key, "Using VxD", &v))
        *t.lastCutScene = static_cast<int>(std::clamp<DWORD>(v, 2, 0x7FFFFFFF));
    RegCloseKey(key);
    return 1;
}

// Returns 1 on every path, even when nothing was written; failures show only on stderr.
int WriteSettings(const CSettingsTargets& t) {
    Bind(t);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key) != ERROR_SUCCESS) {
        LogWriteFailure("could not be written to");
        return 1;
    }
    Writer w{key};
    for (const Option& o : Options())
        if (o.variable)
            w.Dword(o.name, static_cast<DWORD>(*o.variable));
    if (t.protocolChoice)
        w.Dword("lastprotocol", static_cast<DWORD>(*t.protocolChoice));
    if (t.phoneBook) {
        // Entries beyond the new count are not deleted, but the count keeps ReadSettings from
        // reaching them.
        w.Dword("phonebooksize", static_cast<DWORD>(t.phoneBook->size()));
        for (size_t i = 0; i < t.phoneBook->size(); ++i)
            w.Text(("phone" + std::to_string(i)).c_str(), (*t.phoneBook)[i]);
    }
    // ReadSettings takes this record only if its size equals sizeof(CComPortSettings), so the 20
    // must change together with the struct.
    if (t.comPortSettings)
        w.Bytes("comportsettings", REG_BINARY, t.comPortSettings, 20);
    if (t.serverAddress)
        w.Text("lastip", *t.serverAddress);
    if (t.lastCutScene)
        w.Dword("Using VxD", static_cast<DWORD>(*t.lastCutScene));
    RegCloseKey(key);
    if (w.failed)
        LogWriteFailure("were written only in part to");
    return 1;
}
