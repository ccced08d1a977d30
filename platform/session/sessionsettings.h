// The session service's settings in the settings store, key SOFTWARE\Velkor\Tarvel\Session of
// HKEY_LOCAL_MACHINE. Values (each optional):
//   "BroadcastAddress"  where session searches go on the local network (255.255.255.255)
//   "BindAddress"       the address a host takes datagrams on (0.0.0.0)
//   "Port"              the UDP session port (16416)
//   "COM1" .. "COM4"    the terminal device of each COM port (/dev/ttyS0 .. /dev/ttyS3)
//   "Modems"            "name=device" pairs separated by ";" (every /dev/ttyACM* device)
#pragma once

#include "platform/session/modem.h"
#include "platform/session/serial.h"
#include "platform/session/udp.h"

inline constexpr const char* kSessionSettingsKey = "SOFTWARE\\Velkor\\Tarvel\\Session";

struct CSessionSettings {
    CUdpSettings udp;
    CSerialSettings serial;
    CModemSettings modem;
};

CSessionSettings ReadSessionSettings();
// "name=device;name=device": pairs without both parts are skipped.
std::vector<CModemDevice> ParseModemList(const std::string& text);
