// The real tty back end, over a pseudo-terminal. This file must not include
// <termios.h>: it reads the line settings with termios2 from <asm/termbits.h>.
#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "serial/TComm.h"
#include "serial/TermiosDevice.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

using namespace serial;

namespace {

// The master side of a pseudo-terminal; its slave is the "serial port".
struct PseudoTerminal {
    int master = -1;
    std::string slavePath;

    PseudoTerminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        char name[128];
        if (::ptsname_r(master, name, sizeof name) == 0)
            slavePath = name;
    }
    ~PseudoTerminal()
    {
        if (master >= 0)
            ::close(master);
    }

    // Reads from the master until `count` bytes have come or a second passes.
    std::vector<std::uint8_t> read(std::size_t count) const
    {
        std::vector<std::uint8_t> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
};

} // namespace

TEST(TermiosDevice, OpenFailuresAreClassified)
{
    char file[] = "/tmp/pa-serial-notatty-XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);

    struct Case {
        std::string path;
        OpenError expected;
    };
    const Case cases[] = {
        {"/dev/pa-no-such-tty", OpenError::NotFound},
        {file, OpenError::Other}, // a plain file is not a terminal
    };
    for (const Case& c : cases) {
        TermiosDevice device;
        const OpenResult r = device.open(c.path);
        EXPECT_EQ(r.error, c.expected) << c.path;
        EXPECT_FALSE(r.text.empty());
        EXPECT_FALSE(device.isOpen());
    }
    ::unlink(file);
}

TEST(TermiosDevice, CarriesFramesBothWaysOverAPseudoTerminalAtAnOddRate)
{
    PseudoTerminal pty;
    ASSERT_GE(pty.master, 0);
    ASSERT_FALSE(pty.slavePath.empty());

    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    TComm comm(loop, dialogs); // the real tty back end
    comm.SetPathResolver([&](int) { return pty.slavePath; });
    comm.SetBaudRate(TBaudRate::br76800);
    comm.SetRThreshold(1);
    std::vector<std::uint8_t> received;
    comm.OnReceiveData = [&](TComm& c) { c.ReadInputByte(received); };
    ASSERT_NO_THROW(comm.SetPortOpen(true));

    // The rate without a B-constant took, and the line is raw (termios ioctls on
    // the master act on its slave).
    struct termios2 tio {};
    ASSERT_EQ(::ioctl(pty.master, TCGETS2, &tio), 0);
    EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<unsigned>(BOTHER));
    EXPECT_EQ(tio.c_ospeed, 76800u);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<unsigned>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    // Bytes a line discipline would touch: NUL, CR, LF, XON, XOFF, Ctrl-C, 0xFF.
    const std::vector<std::uint8_t> frame = {0x01, 0x03, 0x00, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0xFF, 0x7F};
    ASSERT_TRUE(comm.OutputBlockByte(frame, frame.size()));
    EXPECT_EQ(pty.read(frame.size()), frame);

    // A reply as long as a measurement, every byte value in it. The tty's own
    // buffer takes 4095 bytes; the count must still reach the whole reply.
    std::vector<std::uint8_t> reply(6477);
    for (std::size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(::write(pty.master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    // The kernel hands the bytes over asynchronously: wait (in real time) for them.
    for (int i = 0; i < 200 && comm.DataCount() < reply.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(comm.DataCount(), reply.size());
    loop.advance(100);
    EXPECT_EQ(received, reply); // in one block, at one tick

    // A pseudo-terminal has no modem lines: the calls fail quietly.
    EXPECT_NO_THROW(comm.SetDTRStatus(true));
    EXPECT_NO_THROW(comm.SetRTSStatus(true));
    EXPECT_FALSE(comm.DTREnabled());
    EXPECT_FALSE(comm.RTSEnabled());
    EXPECT_NO_THROW(loop.advance(300));

    // The port is exclusive while open, even for root and this process.
    TermiosDevice other;
    EXPECT_EQ(other.open(pty.slavePath).error, OpenError::Busy);
    EXPECT_EQ(comm.ProbePort(TComPortNumber::pnCOM1).error, OpenError::Busy);
    comm.SetPortOpen(false);
    ASSERT_TRUE(other.open(pty.slavePath).ok());

    // A block larger than the driver takes at once goes out in pieces; when the
    // peer stops reading, the write gives up after its timeout and says so.
    other.setWriteTimeoutMs(50);
    const std::vector<std::uint8_t> big(1 << 20, 0x55);
    EXPECT_FALSE(other.write(big.data(), big.size()));
}
