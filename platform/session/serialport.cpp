/*
 * Opens a terminal device raw and non-blocking, and reads and writes it without waiting. Open
 * translates the COM port settings into termios and keeps the descriptor only when each step
 * succeeded. Reads and writes give 0 for "nothing now" and -1 for a failed device, so callers can
 * tell a pause from an end.
 */
#include "platform/session/serialport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// The table must stay in rising order, since the last rate that fits wins. 56000 gives 38400; a
// rate below 300 still gives 300.
speed_t SerialSpeed(DWORD baudRate) {
    static const struct {
        DWORD rate;
        speed_t speed;
    } kSpeeds[] = {
        {300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    };
    speed_t best = B300;
    for (const auto& s : kSpeeds)
        if (s.rate <= baudRate)
            best = s.speed;
    return best;
}

void ApplyComSettings(const DPCOMPORTADDRESS& settings, termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL | HUPCL;
    // The bits that the settings decide are cleared first, so nothing of the device's former state
    // remains.
    t.c_cflag &= ~(CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (settings.dwStopBits != 0)
        t.c_cflag |= CSTOPB;
    switch (settings.dwParity) {
    case 1: // odd
        t.c_cflag |= PARENB | PARODD;
        break;
    case 2: // even
        t.c_cflag |= PARENB;
        break;
    // With CMSPAR the parity bit is constant, and PARODD makes it 1, which is mark.
    case 3: // mark
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    default:
        break;
    }
    if (t.c_cflag & PARENB)
        t.c_iflag |= INPCK;
    switch (settings.dwFlowControl) {
    case 1:
        t.c_iflag |= IXON | IXOFF;
        break;
    case 2:
    case 4:
        t.c_cflag |= CRTSCTS;
        break;
    default:
        break;
    }
    // With both at zero a read returns at once with what is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = SerialSpeed(settings.dwBaudRate);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
}

bool CSerialPort::Open(const std::string& device, const DPCOMPORTADDRESS& settings,
                       std::string* error) {
    Close();
    const auto fail = [&](const char* what, int fd) {
        // errno is saved before close, which may change it.
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = std::string(what) + " (" + std::strerror(e) + ")";
        return false;
    };
    // O_NOCTTY keeps the line from becoming the process's controlling terminal; O_NONBLOCK keeps
    // the open from waiting for a carrier.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail("can't be opened", fd);
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0)
        return fail("is not a serial device", fd);
    ApplyComSettings(settings, t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return fail("does not take the line settings", fd);
    ::tcflush(fd, TCIOFLUSH);
    // Kept only now: on the failures above the descriptor was closed and the port stays unopened.
    m_fd = fd;
    return true;
}

void CSerialPort::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

long CSerialPort::Write(const BYTE* data, size_t size) {
    if (m_fd < 0)
        return -1;
    const ssize_t n = ::write(m_fd, data, size);
    if (n >= 0)
        return static_cast<long>(n);
    // A full device or an interrupted call is no failure, so the caller tries again later.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

long CSerialPort::Read(BYTE* data, size_t size) {
    if (m_fd < 0)
        return -1;
    // A raw terminal without a minimum count gives 0 when nothing waits; a hang-up shows in
    // poll as POLLHUP.
    const ssize_t n = ::read(m_fd, data, size);
    if (n >= 0)
        return static_cast<long>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}
