// A serial device opened raw (no echo, no line editing, no signals) and non-blocking, with a COM
// port's settings mapped onto its terminal settings: the speed is the highest standard one not
// above the rate asked for, one and a half stop bits become two, mark parity is CMSPAR, RTS flow
// control (with or without DTR) is CRTSCTS, DTR alone is none and XON/XOFF is IXON and IXOFF.
// Closing the device drops DTR, which hangs a modem up.
#pragma once

#include <string>
#include <termios.h>

#include "platform/session/session.h"

speed_t SerialSpeed(DWORD baudRate);
// Sets the speed, framing and flow control of a raw terminal.
void ApplyComSettings(const DPCOMPORTADDRESS& settings, termios& t);

class CSerialPort {
public:
    CSerialPort() = default;
    ~CSerialPort() { Close(); }
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // False when the device can't be opened or is not a terminal, with the reason (the
    // system's) in error when given.
    bool Open(const std::string& device, const DPCOMPORTADDRESS& settings,
              std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // The bytes taken now (0 when the device takes none), -1 when the device failed.
    long Write(const BYTE* data, size_t size);
    // The bytes waiting (0: none), -1 when the device failed.
    long Read(BYTE* data, size_t size);

private:
    int m_fd = -1;
};
