/*
 * Carries session datagrams over a modem call, driving the modem with text commands until a
 * connection stands and with frames from then on. A step variable records which answer is awaited:
 * Start sends the reset, and each reply line moves the step along, a host through waiting and
 * answering, a guest through dialling. Receive must be called regularly, because it pumps the
 * device and enforces the time limits. Close hangs up a standing call before the device is closed.
 * The step, the deadline and the line's state are guarded by m_lock.
 */
#include "platform/session/modem.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMaxLine = 80;

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The methods run in three settings: the public ones take m_lock themselves, Command and Text
// expect it held, and HangUp and Ask must be entered without it. PumpIo is likewise called without
// the lock.
class CModemMedium : public CLineMedium {
public:
    CModemMedium(const CModemSettings& settings, std::string device, std::string dial,
                 std::vector<std::string> names)
        : CLineMedium(device, settings.line, Caps(settings), settings.timing,
                      "the modem's device " + device),
          m_settings(settings), m_dial(std::move(dial)), m_names(std::move(names)) {}
    // Close is called here while this class's members still exist; a base destructor could no
    // longer reach this override and its hang-up.
    ~CModemMedium() override { Close(); }

    HRESULT Start(bool host) override {
        // A host waits for calls and needs no number; a guest can't start without one. The text is
        // kept as the start error.
        const char* missing = m_device.empty()          ? "no modem is set up"
                              : !host && m_dial.empty() ? "no phone number to dial"
                                                        : nullptr;
        if (missing) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_startError = missing;
            return DPERR_NOCONNECTION;
        }
        const HRESULT r = CLineMedium::Start(host);
        if (r < 0)
            return r;
        std::lock_guard<std::mutex> lock(m_lock);
        // Only a closed medium begins the command sequence, so a repeated Start doesn't reset a
        // modem that is dialling or connected. After a failure, Close has to come first.
        if (m_step == Step::closed) {
            m_host = host;
            Command(Step::reset, "ATZ", m_settings.commandTimeoutMs);
        }
        return DP_OK;
    }

    HRESULT State() override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_failed || !m_port.IsOpen() || m_step == Step::failed || m_step == Step::closed)
            return DPERR_NOCONNECTION;
        // Every step between closed and connected counts as connecting, including a host's wait
        // for a ring.
        return m_step == Step::connected ? DP_OK : DPERR_CONNECTING;
    }

    HRESULT SendTo(Peer, const BYTE* data, size_t size) override {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_step == Step::connected ? QueueFrame(data, size) : DPERR_NOCONNECTION;
    }
    // A call has a single machine at its far end, so a search is an ordinary datagram and the peer
    // number is ignored.
    HRESULT SendSearch(const BYTE* data, size_t size) override { return SendTo(0, data, size); }

    size_t Receive(Peer& from, BYTE* data, size_t capacity, int timeoutMs) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Frames already received are handed out before the device is touched again.
            if (const size_t n = PopFrame(from, data, capacity))
                return n;
        }
        if (!PumpIo(timeoutMs)) {
            std::lock_guard<std::mutex> lock(m_lock);
            // Close may have run while the lock was released; its closed step must stay, or the
            // next Start would not send the reset.
            if (m_step != Step::closed)
                m_step = Step::failed;
            return 0;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        // A default time point means no limit, as for a host waiting for a call.
        if (m_deadline != Clock::time_point{} && Clock::now() >= m_deadline)
            m_step = Step::failed; // a command or a call that never finished
        return PopFrame(from, data, capacity);
    }

    void Close() override {
        bool hangUp;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The escape and hang-up are sent only over a standing call on a working port. The
            // decision is taken under the lock, which is then released because Ask takes it again.
            hangUp = m_step == Step::connected && m_port.IsOpen() && !m_failed;
        }
        if (hangUp)
            HangUp();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Back to closed whether or not the modem answered, so that a later Start begins with
            // the reset.
            m_step = Step::closed;
            m_deadline = {};
        }
        CLineMedium::Close();
    }

    // Adds the names of all the configured modems, not just the one in use.
    void LocalAddress(CDpAddress& address) override {
        for (const std::string& n : m_names)
            address.AddText(DpAddressPart::modem, n);
    }

protected:
    // Works on m_step without locking, so the caller must hold m_lock. In a call, the decoder
    // separates frames from the modem's own lines, such as NO CARRIER; before and after it,
    // everything is modem text.
    void Take(const BYTE* data, size_t size) override {
        if (m_step == Step::connected) {
            m_decoder.Feed(
                data, size, [&](const BYTE* frame, size_t n) { Keep(frame, n); },
                [&](BYTE c) { Text(c); });
            return;
        }
        for (size_t i = 0; i < size; ++i)
            Text(data[i]);
    }

private:
    // Each step stands for the reply being awaited. The last three serve hanging up alone;
    // answered tells Ask that its reply has come.
    enum class Step {
        closed,
        reset,
        init,
        waiting,
        answering,
        dialling,
        connected,
        failed,
        escaping,
        hangingUp,
        answered
    };

    // Static and fed from the constructor's argument, because the base class needs the result
    // before m_settings exists.
    static DPCAPS Caps(const CModemSettings& s) {
        DPCAPS caps;
        caps.dwMaxBufferSize = kSessionMaxMessage;
        caps.dwMaxPlayers = 1;
        caps.dwLatency = s.latencyMs;
        caps.dwTimeout = s.timeoutMs;
        return caps;
    }

    void Keep(const BYTE* frame, size_t n) {
        // With 256 frames waiting, further ones are dropped, which bounds the memory when nobody
        // receives.
        if (m_frames.size() < 256)
            m_frames.emplace_back(frame, frame + n);
    }

    // Back to command mode, then on-hook, each time waiting for the modem's answer: an answer
    // still on its way when the device closes would be taken by the next session on it for the
    // answer to its own first command, and a command not yet read by the modem would be lost.
    // Called without the lock, with nobody else reading the device.
    void HangUp() {
        const auto guard = std::chrono::milliseconds(m_settings.guardMs);
        const auto answer = std::chrono::milliseconds(m_settings.commandTimeoutMs);
        // The modem takes +++ for an escape only after a silence on the line; sent straight after
        // data it would travel to the other side as data. With a guard of 1000 ms and a command
        // time-out of 2000, hanging up takes at most about 1 + 3 + 2 seconds.
        std::this_thread::sleep_for(guard);
        // The modem answers the escape after the silence that follows it.
        Ask(Step::escaping, "+++", guard + answer);
        // Sent even if the escape got no answer in time.
        Ask(Step::hangingUp, "ATH0\r", answer);
    }

    // Writes to the modem and reads its answers until they end the step or the time is up.
    void Ask(Step step, const std::string& text, Clock::duration limit) {
        const auto end = Clock::now() + limit;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_step = step;
            // Ask keeps its own time limit, so the deadline of an earlier step must not linger.
            m_deadline = {};
            WriteRaw(text);
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // Text moves the step to answered when a fitting reply arrives during PumpIo.
                if (m_step != step)
                    return;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            // Pumps in slices of at most 50 ms, so the step is looked at again soon after a reply.
            // A device error ends the wait as well.
            if (left <= 0 || !PumpIo(static_cast<int>(std::min<decltype(left)>(left, 50))))
                return;
        }
    }

    // Sets the step along with its deadline and sends the command with its carriage return; a
    // time-out of 0 sets no limit. Called with m_lock held.
    void Command(Step next, const std::string& command, DWORD timeoutMs) {
        m_step = next;
        m_deadline =
            timeoutMs ? Clock::now() + std::chrono::milliseconds(timeoutMs) : Clock::time_point{};
        WriteRaw(command + "\r");
    }

    // Collects modem text byte by byte and acts once a line is complete. Lines that don't fit the
    // current step, such as a command echoed by the modem, change nothing.
    void Text(BYTE c) {
        std::string line;
        if (!m_reader.Put(c, line))
            return;
        const ModemReply reply = ParseModemReply(line);
        switch (m_step) {
        case Step::reset:
            if (reply == ModemReply::ok)
                Command(Step::init, m_settings.initCommand, m_settings.commandTimeoutMs);
            else if (reply == ModemReply::error)
                m_step = Step::failed;
            break;
        case Step::init:
            if (reply == ModemReply::ok) {
                if (m_host) {
                    // No deadline: the call may come at any time.
                    m_step = Step::waiting;
                    m_deadline = {};
                } else {
                    Command(Step::dialling, m_settings.dialCommand + m_dial,
                            m_settings.connectTimeoutMs);
                }
            } else if (reply == ModemReply::error) {
                m_step = Step::failed;
            }
            break;
        case Step::waiting:
            // Further RING lines during the answer are ignored by the next case.
            if (reply == ModemReply::ring)
                Command(Step::answering, "ATA", m_settings.connectTimeoutMs);
            break;
        case Step::answering:
        case Step::dialling:
            if (reply == ModemReply::connect) {
                m_step = Step::connected;
                m_deadline = {};
                // Drops a frame left half received by an earlier call.
                m_decoder.Reset();
            } else if (reply != ModemReply::other && reply != ModemReply::ring &&
                       reply != ModemReply::ok) {
                // Busy, no carrier, no dial tone, no answer, error: the call failed. A host
                // waits for the next one.
                m_step = m_step == Step::answering ? Step::waiting : Step::failed;
                m_deadline = {};
            }
            break;
        case Step::connected:
            if (reply == ModemReply::noCarrier)
                m_step = Step::failed; // the line dropped
            break;
        case Step::escaping:
            // In command mode: the escape's answer, or the line had dropped already (and the
            // escape is taken for the start of a command line).
            if (reply == ModemReply::ok || reply == ModemReply::noCarrier)
                m_step = Step::answered;
            break;
        case Step::hangingUp:
            // An error ends the wait too: if the line had dropped and +++ was taken as command
            // text, the modem reads "+++ATH0" and may refuse it.
            if (reply == ModemReply::ok || reply == ModemReply::error)
                m_step = Step::answered;
            break;
        default:
            break;
        }
    }

    const CModemSettings m_settings;
    const std::string m_dial;
    const std::vector<std::string> m_names;
    Step m_step = Step::closed;
    bool m_host = false;
    Clock::time_point m_deadline{};
    CModemLineReader m_reader;
};

} // namespace

// Matching is exact and case-sensitive after trimming, except for CONNECT, which may be followed
// by a speed: "CONNECT 9600" is a connect. Unknown text gives other.
ModemReply ParseModemReply(const std::string& line) {
    const std::string t = Trim(line);
    if (t == "OK")
        return ModemReply::ok;
    if (t.rfind("CONNECT", 0) == 0)
        return ModemReply::connect;
    if (t == "RING")
        return ModemReply::ring;
    if (t == "NO CARRIER")
        return ModemReply::noCarrier;
    if (t == "BUSY")
        return ModemReply::busy;
    if (t == "NO DIALTONE" || t == "NO DIAL TONE")
        return ModemReply::noDialtone;
    if (t == "NO ANSWER")
        return ModemReply::noAnswer;
    if (t == "ERROR")
        return ModemReply::error;
    return ModemReply::other;
}

// Keeps digits and dialling signs and drops the usual separators: "9, 12-34" becomes "9,1234". Any
// other character fails, so a carriage return can't split the dial command. An empty number
// succeeds, since a host has none; on failure out may hold the part already read.
bool DialString(const std::string& number, std::string& out) {
    out.clear();
    for (const char c : number) {
        if ((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',' || c == '+' || c == 'W' ||
            c == 'w' || c == 'P' || c == 'p' || c == 'T' || c == 't' || c == '!' || c == '@')
            out.push_back(c);
        else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')')
            return false;
    }
    return true;
}

bool CModemLineReader::Put(BYTE c, std::string& line) {
    if (c == '\r' || c == '\n') {
        // Empty lines are not reported, so the CR LF around a reply yields one line: "\r\nOK\r\n"
        // gives just "OK".
        if (m_line.empty())
            return false;
        line.swap(m_line);
        // The swap left the caller's old text here, which must not run into the next line.
        m_line.clear();
        return true;
    }
    // Bytes past kMaxLine are dropped until the line ends, so noise without a line end can't grow
    // the buffer.
    if (m_line.size() < kMaxLine)
        m_line.push_back(static_cast<char>(c));
    return false;
}

std::unique_ptr<CSessionMedium> CModemProvider::CreateMedium(const CDpAddress& address,
                                                             HRESULT& result) const {
    std::string dial;
    if (!DialString(address.Text(DpAddressPart::phone), dial)) {
        result = DPERR_INVALIDPARAMS;
        return nullptr;
    }
    const std::string name = address.Text(DpAddressPart::modem);
    std::string device;
    std::vector<std::string> names;
    for (const CModemDevice& m : m_settings.modems) {
        names.push_back(m.name);
        // The first modem of the given name wins, or the first of all when no name is given; one
        // without a device is passed over.
        if (device.empty() && (name.empty() || name == m.name))
            device = m.device;
    }
    if (!name.empty() && device.empty()) {
        result = DPERR_INVALIDPARAMS; // a modem this system does not have
        return nullptr;
    }
    result = DP_OK;
    // With no modem configured and none named, the medium is still made, with an empty device; its
    // Start then fails and gives the reason.
    return std::make_unique<CModemMedium>(m_settings, device, dial, names);
}
