/*
 * Builds the provider table from the settings store. ReadSessionSettings lays the values found
 * under the session key over the defaults of the settings structs, and a value that is missing or
 * unusable leaves its default as it was. The modem list comes from the store when one is given
 * there, else from a scan of /dev. SystemSessionProviders reads all this once per call and hands
 * each provider its own part, so a later change in the store reaches only a table made afterwards.
 */
#include "platform/session/sessionsettings.h"

#include <algorithm>
#include <filesystem>

#include "platform/regstore.h"

namespace {

// Writes out only on success, which is what keeps the caller's default. A value holding nothing
// but its NUL succeeds with an empty string.
bool ReadText(HKEY key, const char* name, std::string& out) {
    DWORD type = 0, size = 0;
    // Asks for type and size first; the 4096 limit bounds the buffer allocated from a stored
    // number.
    if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size == 0 || size > 4096)
        return false;
    std::string s(size, '\0');
    if (RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(s.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    s.resize(std::min<size_t>(size, s.size()));
    // The stored size normally counts the terminating NUL, which must not stay inside a path or
    // address.
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    out = s;
    return true;
}

std::vector<CModemDevice> FindModems() {
    std::vector<CModemDevice> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("ttyACM", 0) == 0)
            out.push_back({"Modem on " + name, e.path().string()});
    }
    // Directory order is unspecified, so sorting keeps the list stable; it compares text, so
    // ttyACM10 comes before ttyACM2.
    std::sort(out.begin(), out.end(),
              [](const CModemDevice& a, const CModemDevice& b) { return a.device < b.device; });
    return out;
}

} // namespace

std::vector<CModemDevice> ParseModemList(const std::string& text) {
    std::vector<CModemDevice> out;
    size_t at = 0;
    // Without a further ";" end becomes text.size(), and at = end + 1 then ends the loop.
    // "A=/dev/x;B" gives the pair A, /dev/x; "B" has no "=" and is skipped.
    while (at <= text.size()) {
        const size_t end = std::min(text.find(';', at), text.size());
        const std::string pair = text.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && eq > 0 && eq + 1 < pair.size())
            out.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
        at = end + 1;
    }
    return out;
}

CSessionSettings ReadSessionSettings() {
    CSessionSettings s;
    HKEY key = nullptr;
    const bool open =
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    std::string text;
    bool modemsGiven = false;
    if (open) {
        ReadText(key, "BroadcastAddress", s.udp.announceAddress);
        ReadText(key, "BindAddress", s.udp.bindAddress);
        DWORD port = 0, type = 0, size = sizeof port;
        if (RegQueryValueEx(key, "Port", &type, reinterpret_cast<BYTE*>(&port), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && port > 0 && port < 65536)
            s.udp.port = static_cast<WORD>(port);
        for (int i = 0; i < 4; ++i) {
            const std::string name = "COM" + std::to_string(i + 1);
            ReadText(key, name.c_str(), s.serial.devices[i]);
        }
        if (ReadText(key, "Modems", text)) {
            s.modem.modems = ParseModemList(text);
            // Set even when no pair could be parsed, so an empty list in the store turns the scan
            // off.
            modemsGiven = true;
        }
        RegCloseKey(key);
    }
    if (!modemsGiven)
        s.modem.modems = FindModems();
    return s;
}

std::shared_ptr<const CSessionProviders> SystemSessionProviders() {
    const CSessionSettings s = ReadSessionSettings();
    auto table = std::make_shared<CSessionProviders>();
    table->Add(DPSPGUID_SERIAL, "Serial cable", std::make_shared<CSerialProvider>(s.serial));
    table->Add(DPSPGUID_MODEM, "Modem", std::make_shared<CModemProvider>(s.modem));
    table->Add(DPSPGUID_TCPIP, "TCP/IP on the local network",
               std::make_shared<CUdpProvider>(s.udp));
    return table;
}
