/*
 * Carries datagrams as frames over one serial line and creates such a line from an address's COM
 * port settings. Outgoing frames are encoded into a byte queue that is written as far as the
 * device takes it; PumpIo moves both directions, and Receive drives it. Bytes read pass through
 * Take into the decoder, and finished frames wait in a queue for PopFrame. One mutex guards the
 * port, both queues and the failure flag, but it is let go during poll. Once the device fails,
 * sending and pumping stop until Close and a new Start.
 */
#include "platform/session/serial.h"

#include <poll.h>

#include "platform/session/sessionwire.h"

namespace {
// Frames waiting to be read.
constexpr size_t kMaxFramesWaiting = 256;
} // namespace

// The default label is built from m_device, which is declared before m_label and so is already
// set. Port 1 on /dev/ttyS0 gives "COM1 (/dev/ttyS0)".
CLineMedium::CLineMedium(std::string device, const DPCOMPORTADDRESS& line, DPCAPS caps,
                         CSessionTiming timing, std::string label)
    : m_device(std::move(device)),
      m_label(label.empty() ? "COM" + std::to_string(line.dwComPort) + " (" + m_device + ")"
                            : std::move(label)),
      m_line(line), m_caps(caps), m_timing(timing) {}

CLineMedium::~CLineMedium() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_port.Close();
}

// A second start on an open port changes nothing, even after a failure; Close has to come first.
HRESULT CLineMedium::Start(bool) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_port.IsOpen())
        return DP_OK;
    // Leftovers of an earlier run are dropped before opening, or half a frame could join the first
    // bytes of the new connection.
    m_failed = false;
    m_out.clear();
    m_outSent = 0;
    m_frames.clear();
    m_decoder.Reset();
    std::string error;
    if (!m_port.Open(m_device, m_line, &error)) {
        m_startError = m_label + " " + error;
        return DPERR_NOCONNECTION;
    }
    m_startError.clear();
    return DP_OK;
}

std::string CLineMedium::StartError() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_startError;
}

HRESULT CLineMedium::State() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_port.IsOpen() && !m_failed ? DP_OK : DPERR_NOCONNECTION;
}

HRESULT CLineMedium::SendTo(Peer, const BYTE* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_lock);
    return QueueFrame(data, size);
}

HRESULT CLineMedium::SendSearch(const BYTE* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_lock);
    return QueueFrame(data, size);
}

// The room is checked for the worst case before encoding, so a frame is queued whole or not at
// all. With 30000 bytes unsent, a datagram of 1400 needs 30000 + 2800 + 10 = 32810, more than
// 32768, and is refused as busy.
HRESULT CLineMedium::QueueFrame(const BYTE* data, size_t size) {
    if (!m_port.IsOpen() || m_failed)
        return DPERR_NOCONNECTION;
    // A frame doubles at most in size, plus markers and checksum.
    if (m_out.size() - m_outSent + 2 * size + 10 > kOutputLimit)
        return DPERR_BUSY;
    if (m_outSent == m_out.size()) {
        m_out.clear();
        m_outSent = 0;
    }
    EncodeFrame(data, size, m_out);
    FlushOutput();
    return DP_OK;
}

// The text goes behind bytes already queued, without framing and without the output limit.
void CLineMedium::WriteRaw(const std::string& text) {
    if (m_outSent == m_out.size()) {
        m_out.clear();
        m_outSent = 0;
    }
    m_out.insert(m_out.end(), text.begin(), text.end());
    FlushOutput();
}

// A write of 0 means the device is full: the rest stays queued from m_outSent on, for the next
// send or pump.
void CLineMedium::FlushOutput() {
    while (m_outSent < m_out.size() && !m_failed) {
        const long n = m_port.Write(m_out.data() + m_outSent, m_out.size() - m_outSent);
        if (n < 0)
            m_failed = true;
        if (n <= 0)
            break;
        m_outSent += static_cast<size_t>(n);
    }
    if (m_outSent > kOutputLimit) { // keep the buffer from creeping
        m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_outSent));
        m_outSent = 0;
    }
}

bool CLineMedium::PumpIo(int timeoutMs) {
    int fd;
    bool waiting;
    {
        // The descriptor is copied under the lock and polled without it, so other threads can send
        // during the wait.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_port.IsOpen() || m_failed)
            return false;
        fd = m_port.Fd();
        waiting = m_outSent < m_out.size();
    }
    pollfd p{fd, static_cast<short>(POLLIN | (waiting ? POLLOUT : 0)), 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    std::lock_guard<std::mutex> lock(m_lock);
    // The port may have been closed or opened anew during the wait; the poll result then says
    // nothing about it.
    if (!m_port.IsOpen() || m_port.Fd() != fd)
        return false;
    // A hang-up with bytes still waiting is not a failure yet: they are read first.
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
        m_failed = true;
        return false;
    }
    if (ready > 0 && (p.revents & POLLIN)) {
        BYTE buffer[4096];
        // At most 16 reads of 4096 bytes, 65536 in all, so a busy line can't hold the lock without
        // end.
        for (int round = 0; round < 16; ++round) {
            const long n = m_port.Read(buffer, sizeof buffer);
            if (n < 0) {
                m_failed = true;
                return false;
            }
            if (n == 0)
                break;
            Take(buffer, static_cast<size_t>(n));
        }
    }
    FlushOutput();
    return !m_failed;
}

void CLineMedium::Take(const BYTE* data, size_t size) {
    m_decoder.Feed(
        data, size,
        [&](const BYTE* frame, size_t n) {
            if (m_frames.size() < kMaxFramesWaiting)
                m_frames.emplace_back(frame, frame + n);
        },
        nullptr);
}

// A frame larger than the caller's buffer is taken off the queue and lost; the 0 returned then
// looks like an empty queue.
size_t CLineMedium::PopFrame(Peer& from, BYTE* data, size_t capacity) {
    if (m_frames.empty())
        return 0;
    const std::vector<BYTE> frame = std::move(m_frames.front());
    m_frames.pop_front();
    if (frame.size() > capacity)
        return 0;
    std::copy(frame.begin(), frame.end(), data);
    from = kLinePeer;
    return frame.size();
}

// Frames already decoded are handed out before the device is waited for.
size_t CLineMedium::Receive(Peer& from, BYTE* data, size_t capacity, int timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (const size_t n = PopFrame(from, data, capacity))
            return n;
    }
    PumpIo(timeoutMs);
    std::lock_guard<std::mutex> lock(m_lock);
    return PopFrame(from, data, capacity);
}

void CLineMedium::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    // One last try without waiting; what the device doesn't take now is thrown away.
    FlushOutput();
    m_port.Close();
    m_out.clear();
    m_outSent = 0;
    m_frames.clear();
}

size_t CLineMedium::DamagedFrames() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_decoder.Damaged();
}

std::unique_ptr<CSessionMedium> CSerialProvider::CreateMedium(const CDpAddress& address,
                                                              HRESULT& result) const {
    DPCOMPORTADDRESS com;
    // The port number picks the device, counted from 1: COM2 is devices[1].
    if (!address.ComPort(com) || com.dwComPort < 1 || com.dwComPort > 4) {
        result = DPERR_INVALIDPARAMS;
        return nullptr;
    }
    DPCAPS caps;
    caps.dwMaxBufferSize = kSessionMaxMessage;
    caps.dwMaxPlayers = 1;
    caps.dwLatency = m_settings.latencyMs;
    caps.dwTimeout = m_settings.timeoutMs;
    result = DP_OK;
    return std::make_unique<CLineMedium>(m_settings.devices[com.dwComPort - 1], com, caps,
                                         m_settings.timing);
}
