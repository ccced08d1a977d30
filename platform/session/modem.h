// The modem provider: a modem on a serial device, driven by AT commands. A machine that searches
// dials the phone number of its address and waits for the connection; a host waits for a call
// and answers it. Once connected the line carries frames as a serial cable does; a modem's
// "NO CARRIER" between frames means the line dropped. Closing hangs up (the escape and ATH0, each
// answered by the modem before the next step, then DTR dropped with the device).
#pragma once

#include <string>
#include <vector>

#include "platform/session/serial.h"

struct CModemDevice {
    std::string name;
    std::string device;
};

struct CModemSettings {
    std::vector<CModemDevice> modems;
    // The line between the computer and the modem.
    DPCOMPORTADDRESS line{0, 57600, 0, 0, 4};
    // Sent after ATZ, before dialling or waiting for a call.
    std::string initCommand = "ATE0V1";
    std::string dialCommand = "ATDT";
    DWORD commandTimeoutMs = 3000;
    DWORD connectTimeoutMs = 60000;
    // The silence before and after the escape "+++".
    DWORD guardMs = 1100;
    DWORD latencyMs = 300;
    DWORD timeoutMs = 60000;
    CSessionTiming timing{1000, 10000, 1000, 1000, 10000, 10000};
};

enum class ModemReply { ok, connect, ring, noCarrier, busy, noDialtone, noAnswer, error, other };

// What a modem's result line says (leading and trailing blanks ignored).
ModemReply ParseModemReply(const std::string& line);
// The dialling characters of a phone number (blanks, dashes, dots and brackets left out); false
// for a number with any other character, which could end the dial command.
bool DialString(const std::string& number, std::string& out);

// Reads a modem's result lines byte by byte: a line ends at CR or LF; lines longer than 80
// characters are cut.
class CModemLineReader {
public:
    // True when a line ended; it is in line.
    bool Put(BYTE c, std::string& line);

private:
    std::string m_line;
};

class CModemProvider : public CSessionProvider {
public:
    explicit CModemProvider(CModemSettings settings) : m_settings(std::move(settings)) {}
    // The address's modem name (the first modem when empty) and phone number.
    std::unique_ptr<CSessionMedium> CreateMedium(const CDpAddress& address,
                                                 HRESULT& result) const override;

private:
    CModemSettings m_settings;
};
