// Sessions over serial lines, with pseudo-terminals for the devices: a null-modem cable between
// two COM ports, and two modems on a scripted telephone exchange.
#include <gtest/gtest.h>

#include "platform/session/modem.h"
#include "platform/session/serial.h"
#include "sessiontest.h"
#include "tests/support/serialline.h"

using namespace sessiontest;
using testing_support::NullModem;
using testing_support::PhoneExchange;

namespace {

// Fields not set here keep the defaults of DPCOMPORTADDRESS. Both ends of the cable are built this
// way, so their speed and framing agree.
CDpAddress ComAddress(DWORD port) {
    DPCOMPORTADDRESS com;
    com.dwComPort = port;
    com.dwBaudRate = 57600;
    CDpAddress a;
    a.AddProvider(DPSPGUID_SERIAL);
    a.Add(DpAddressPart::comPort, &com, sizeof com);
    return a;
}

// The side that answers passes an empty phone, since it dials nobody.
CDpAddress ModemAddress(const std::string& modem, const std::string& phone) {
    CDpAddress a;
    a.AddProvider(DPSPGUID_MODEM);
    a.AddText(DpAddressPart::modem, modem);
    a.AddText(DpAddressPart::phone, phone);
    return a;
}

} // namespace

TEST(SerialSessions, ACableCarriesASessionAndDropsDamagedFrames) {
    NullModem cable;
    ASSERT_TRUE(cable.Ok());
    CSerialSettings settings;
    // Ports count from 1 and devices from 0: ComAddress(1) means devices[0], the host's end of the
    // cable.
    settings.devices[0] = cable.PathA();
    settings.devices[1] = cable.PathB();
    const auto providers = Providers(DPSPGUID_SERIAL, std::make_shared<CSerialProvider>(settings));

    Machine host(providers), guest(providers);
    ASSERT_EQ(host.Init(ComAddress(1)), DP_OK);
    ASSERT_EQ(guest.Init(ComAddress(2)), DP_OK);
    DPCAPS caps;
    ASSERT_EQ(host.service.GetCaps(&caps, DPGETCAPS_GUARANTEED), DP_OK);
    EXPECT_EQ(caps.dwMaxPlayers, 1u); // one machine at the other end of the line
    // Without guaranteed delivery a damaged message is lost, not sent again, which the test relies
    // on below.
    EXPECT_EQ(caps.dwFlags & DPCAPS_GUARANTEEDSUPPORTED, 0u);
    ASSERT_EQ(host.Host("Cable", 1), DP_OK);
    const auto found = guest.Search();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(guest.Join(found[0], "Guest"), DP_OK);
    // The host has to know the player before it can send to it, so its system message is awaited
    // first.
    ASSERT_TRUE(host.WaitSystem(DPSYS_CREATEPLAYERORGROUP, guest.player));

    // One byte of the frame with "first" changes on the cable: that message never arrives,
    // the next one does.
    cable.SetTamper([armed = true](std::vector<BYTE>& bytes) mutable {
        const std::string s(bytes.begin(), bytes.end());
        const size_t at = s.find("first");
        if (armed && at != std::string::npos) {
            bytes[at + 2] ^= 0x01;
            armed = false;
        }
    });
    ASSERT_EQ(host.SendText(guest.player, "first"), DP_OK);
    ASSERT_EQ(host.SendText(guest.player, "second"), DP_OK);
    // A serial line keeps the order of its bytes, so once "second" is here, "first" would have
    // come before it. That makes its absence below a real result.
    EXPECT_TRUE(guest.WaitText("second"));
    guest.Drain();
    for (const Received& r : guest.got)
        EXPECT_NE(r.Text(), "first");
    ASSERT_EQ(guest.SendText(DPID_SERVERPLAYER, "back"), DP_OK);
    EXPECT_TRUE(host.WaitText("back"));

    // Taken before Close, so the check does not depend on what closing leaves in player.
    const DPID gone = guest.player;
    ASSERT_EQ(guest.service.Close(), DP_OK);
    EXPECT_TRUE(host.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, gone));
}

TEST(SerialSessions, ComPortSettingsBecomeTerminalSettings) {
    struct Case {
        DPCOMPORTADDRESS com;
        speed_t speed;
        tcflag_t cflags; // expected among CSTOPB, PARENB, PARODD, CMSPAR, CRTSCTS
        tcflag_t iflags; // expected among IXON, IXOFF, INPCK
    };
    const tcflag_t kC = CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
    const tcflag_t kI = IXON | IXOFF | INPCK;
    // The numbers are port, baud rate, stop bits, parity and flow control. A rate that is not
    // offered goes down to the next one, such as 14400 to B9600 or 56000 to B38400, but 50 goes up
    // to B300. Both 1 and 2 for the stop bits set CSTOPB.
    const Case cases[] = {
        {{1, 14400, 0, 0, 4}, B9600, CRTSCTS, 0},
        {{1, 19200, 2, 1, 0}, B19200, CSTOPB | PARENB | PARODD, INPCK},
        {{1, 56000, 1, 2, 1}, B38400, CSTOPB | PARENB, IXON | IXOFF | INPCK},
        {{1, 128000, 0, 3, 2}, B115200, PARENB | PARODD | CMSPAR | CRTSCTS, INPCK},
        {{1, 256000, 0, 0, 3}, B230400, 0, 0},
        {{1, 50, 0, 0, 0}, B300, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com.dwBaudRate);
        termios t{};
        // The first case expects none of these bits, so old settings have to be cleared, not just
        // added to.
        t.c_cflag = CSTOPB | PARENB; // left over from before
        t.c_iflag = IXON;
        ApplyComSettings(c.com, t);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & kC, c.cflags);
        EXPECT_EQ(t.c_iflag & kI, c.iflags);
        // Frames are binary: ECHO would send them back, ICANON would hold them until a line end,
        // and ISIG would take some bytes for control keys. CLOCAL lets the port work without a
        // carrier signal.
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    }
    CSerialPort port;
    EXPECT_FALSE(port.Open("/dev/null", DPCOMPORTADDRESS{})); // not a terminal
}

TEST(ModemSessions, DialConnectPlayAndHangUp) {
    PhoneExchange exchange;
    ASSERT_TRUE(exchange.Ok());
    const auto providers =
        Providers(DPSPGUID_MODEM, std::make_shared<CModemProvider>(TestModems(exchange)));

    Machine host(providers), caller(providers);
    ASSERT_EQ(host.Init(ModemAddress("Modem A", "")), DP_OK);
    ASSERT_EQ(caller.Init(ModemAddress("Modem B", "(555) 01-01")), DP_OK);
    CDpAddress local;
    ASSERT_EQ(caller.service.GetPlayerAddress(0, &local), DP_OK);
    // Asked for before any session, the address lists both modems, not just the chosen Modem B.
    EXPECT_EQ(local.Texts(DpAddressPart::modem), (std::vector<std::string>{"Modem A", "Modem B"}));

    // The search dials; until the call is answered it says it is connecting. The host opens its
    // session (and answers) only after that, so the search can't have connected already.
    std::vector<DPSESSIONDESC> found;
    // WaitFor calls this again and again, so found is cleared each time and holds the result of
    // the last search alone.
    const auto search = [&] {
        found.clear();
        return caller.service.EnumSessions(kApp, DPENUMSESSIONS_ASYNC | DPENUMSESSIONS_RETURNSTATUS,
                                           [&](const DPSESSIONDESC& d) { found.push_back(d); });
    };
    EXPECT_EQ(search(), DPERR_CONNECTING);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(host.Host("Dial-up duel", 1), DP_OK);
    ASSERT_TRUE(WaitFor([&] { return search() == DP_OK && !found.empty(); }));
    EXPECT_EQ(found[0].name, "Dial-up duel");
    ASSERT_EQ(caller.Join(found[0], "Caller"), DP_OK);
    ASSERT_TRUE(host.WaitSystem(DPSYS_CREATEPLAYERORGROUP, caller.player));
    ASSERT_EQ(caller.SendText(DPID_SERVERPLAYER, "over the phone"), DP_OK);
    EXPECT_TRUE(host.WaitText("over the phone"));
    ASSERT_EQ(host.SendText(caller.player, "loud and clear"), DP_OK);
    EXPECT_TRUE(caller.WaitText("loud and clear"));
    // The repeated searches, the join and the messages all share one call; a search does not dial
    // again while one is under way.
    EXPECT_EQ(exchange.Calls(), 1);

    // The caller hangs up while its modem is slow to read: the modem has taken and answered the
    // hang-up before the device is let go (a next session on it would start where this one
    // left the modem). The host sees the line drop.
    const DPID gone = caller.player;
    exchange.HoldLine(1, std::chrono::milliseconds(300));
    ASSERT_EQ(caller.service.Close(), DP_OK);
    // Read straight after Close, without waiting: ATH0 would be missing if Close returned before
    // the modem had taken it.
    const std::vector<std::string> b = exchange.Commands(1);
    EXPECT_TRUE(host.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, gone));
    // Five is the least at which the three commands checked at the start and the two at the end
    // don't overlap. The +++ takes the modem from data back to commands, so it must come before
    // ATH0.
    ASSERT_GE(b.size(), 5u);
    EXPECT_EQ(b[0], "ATZ");
    EXPECT_EQ(b[1], "ATE0V1");
    EXPECT_EQ(b[2], "ATDT5550101");
    EXPECT_EQ(b[b.size() - 2], "+++");
    EXPECT_EQ(b.back(), "ATH0");
    const auto a = exchange.Commands(0);
    EXPECT_NE(std::find(a.begin(), a.end(), "ATA"), a.end());
}

TEST(ModemSessions, FailedCallsAndBadNumbersEndTheSearch) {
    PhoneExchange exchange;
    ASSERT_TRUE(exchange.Ok());
    const auto providers =
        Providers(DPSPGUID_MODEM, std::make_shared<CModemProvider>(TestModems(exchange)));
    Machine caller(providers);
    ASSERT_EQ(caller.Init(ModemAddress("Modem B", "5550199")), DP_OK); // nobody there
    HRESULT last = DP_OK;
    EXPECT_TRUE(caller.Search(1, 0, &last).empty());
    // A failed call gives a final error in place of DPERR_CONNECTING, so whoever repeats the
    // search knows when to stop.
    EXPECT_EQ(last, DPERR_NOCONNECTION);

    Machine other(providers);
    // The semicolon would let the rest reach the modem as a further command, so Init refuses the
    // number before anything is dialled.
    EXPECT_EQ(other.Init(ModemAddress("Modem B", "555;ATH")), DPERR_INVALIDPARAMS);
    EXPECT_EQ(other.Init(ModemAddress("Modem C", "5550101")), DPERR_INVALIDPARAMS);
}

TEST(ModemSessions, ResultLinesAndDialStrings) {
    // Spaces around a line are ignored, and CONNECT may be followed by a speed, but OK must stand
    // alone: OKAY is other. So is ATZ, which a modem sends back as echo until ATE0 turns that off.
    const std::pair<const char*, ModemReply> replies[] = {
        {"OK", ModemReply::ok},
        {"  CONNECT 33600 ", ModemReply::connect},
        {"CONNECT", ModemReply::connect},
        {"RING", ModemReply::ring},
        {"NO CARRIER", ModemReply::noCarrier},
        {"BUSY", ModemReply::busy},
        {"NO DIALTONE", ModemReply::noDialtone},
        {"NO DIAL TONE", ModemReply::noDialtone},
        {"NO ANSWER", ModemReply::noAnswer},
        {"ERROR", ModemReply::error},
        {"ATZ", ModemReply::other},
        {"OKAY", ModemReply::other},
        {"", ModemReply::other},
    };
    for (const auto& [line, reply] : replies)
        EXPECT_EQ(ParseModemReply(line), reply) << line;

    // Brackets, spaces, hyphens and dots are dropped, while the comma (a pause), W (wait for a
    // dial tone), * and # are kept for the modem.
    const std::pair<const char*, const char*> numbers[] = {
        {"(555) 01-01", "5550101"},
        {"9,W555.0101", "9,W5550101"},
        {"*70#", "*70#"},
        {"", ""},
    };
    for (const auto& [number, dial] : numbers) {
        std::string out;
        EXPECT_TRUE(DialString(number, out)) << number;
        EXPECT_EQ(out, dial);
    }
    // Characters outside the dialling set refuse the whole number instead of being dropped; a
    // carriage return, for one, would end the dial command and start another.
    for (const char* bad : {"555;H", "555\rATH0", "555A", "555%"}) {
        std::string out;
        EXPECT_FALSE(DialString(bad, out)) << bad;
    }

    CModemLineReader reader;
    std::string line;
    std::vector<std::string> lines;
    // Covers the edges of the reader: empty lines are not reported, 100 letters are cut to 80, and
    // RING is not reported because no line end has followed it.
    const std::string text = "\r\nOK\r\n" + std::string(100, 'x') + "\rRING";
    for (char c : text)
        if (reader.Put(static_cast<BYTE>(c), line))
            lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"OK", std::string(80, 'x')}));
}
