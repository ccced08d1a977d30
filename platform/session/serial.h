// The serial cable provider: one machine at each end of a line, datagrams in frames (frame.h).
// COM1 to COM4 are terminal devices named by the settings. Delivery is not guaranteed: a damaged
// frame is dropped.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/session/frame.h"
#include "platform/session/medium.h"
#include "platform/session/serialport.h"
#include "platform/session/sessionwire.h"

struct CSerialSettings {
    std::string devices[4] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    DWORD latencyMs = 200;
    DWORD timeoutMs = 10000;
    CSessionTiming timing{500, 5000, 500, 300, 5000, 5000};
};

// A session over a line: the serial cable, and under the modem's commands the modem's line.
class CLineMedium : public CSessionMedium {
public:
    // The machine at the other end.
    static constexpr Peer kLinePeer = 1;
    // Frames waiting to go out are held to this many bytes; past it sending is busy.
    static constexpr size_t kOutputLimit = 32 * 1024;

    // label: how the line is named in a start error (by default "COMn (device)").
    CLineMedium(std::string device, const DPCOMPORTADDRESS& line, DPCAPS caps,
                CSessionTiming timing, std::string label = {});
    ~CLineMedium() override;

    DPCAPS Caps() const override { return m_caps; }
    CSessionTiming Timing() const override { return m_timing; }
    HRESULT Start(bool host) override;
    HRESULT State() override;
    HRESULT SendTo(Peer peer, const BYTE* data, size_t size) override;
    HRESULT SendSearch(const BYTE* data, size_t size) override;
    size_t Receive(Peer& from, BYTE* data, size_t capacity, int timeoutMs) override;
    void Close() override;
    std::string StartError() override;
    // Frames dropped as damaged.
    size_t DamagedFrames();

protected:
    // Waits up to timeoutMs for the device, sends what waits and hands what came to Take.
    // Called without the lock; false once the device failed.
    bool PumpIo(int timeoutMs);
    // The bytes read (lock held); frames by default.
    virtual void Take(const BYTE* data, size_t size);
    // Writes raw bytes (lock held): a modem's commands.
    void WriteRaw(const std::string& text);
    HRESULT QueueFrame(const BYTE* data, size_t size);        // lock held
    void FlushOutput();                                       // lock held
    size_t PopFrame(Peer& from, BYTE* data, size_t capacity); // lock held

    const std::string m_device;
    const std::string m_label;
    const DPCOMPORTADDRESS m_line;
    const DPCAPS m_caps;
    const CSessionTiming m_timing;
    std::mutex m_lock;
    CSerialPort m_port;
    bool m_failed = false;
    std::string m_startError; // why the last start failed
    std::vector<BYTE> m_out;
    size_t m_outSent = 0;
    CFrameDecoder m_decoder{kMaxDatagram};
    std::deque<std::vector<BYTE>> m_frames;
};

class CSerialProvider : public CSessionProvider {
public:
    explicit CSerialProvider(CSerialSettings settings) : m_settings(std::move(settings)) {}
    // The address's COM port settings choose the device and its line settings.
    std::unique_ptr<CSessionMedium> CreateMedium(const CDpAddress& address,
                                                 HRESULT& result) const override;

private:
    CSerialSettings m_settings;
};
