// termios2 (struct termios2, TCGETS2/TCSETS2, BOTHER) comes from the kernel's
// <asm/termbits.h>, whose struct termios clashes with glibc's <termios.h>. This
// file therefore talks to the tty through ioctl() alone and never includes
// <termios.h>; keep it that way.
#include "serial/TermiosDevice.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace serial {

namespace {

struct RateCode {
    int rate;
    unsigned code;
};

// Rates the kernel has a B-constant for; any other rate is set with BOTHER.
constexpr RateCode kRateCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

unsigned rateCode(int rate)
{
    for (const RateCode& rc : kRateCodes)
        if (rc.rate == rate)
            return rc.code;
    return BOTHER;
}

unsigned dataBitsFlag(int bits)
{
    switch (bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

int ioctlRetry(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

TermiosDevice::~TermiosDevice()
{
    close();
}

OpenError TermiosDevice::openErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return OpenError::Ok;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return OpenError::NotFound;
    case EACCES:
    case EPERM:
        return OpenError::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenError::Busy;
    default:
        return OpenError::Other;
    }
}

OpenResult TermiosDevice::open(const std::string& path)
{
    close();
    auto fail = [this](int err) {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        return OpenResult{openErrorFromErrno(err), err, std::strerror(err)};
    };

    do {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        return fail(errno);

    // Not a terminal at all (a plain file, say): refuse it like any other failure.
    struct termios2 tio {};
    if (ioctlRetry(fd_, TCGETS2, &tio) < 0)
        return fail(errno);

    // TIOCEXCL keeps out later opens by other users' programs; the lock keeps out
    // everyone, root and this process included, who plays by the same rule.
    if (::ioctl(fd_, TIOCEXCL) < 0)
        return fail(errno);
    if (::flock(fd_, LOCK_EX | LOCK_NB) < 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);

    // Raw at once, so that nothing arriving before the line settings is echoed or
    // translated; the rate stays as the driver had it until configure().
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (ioctlRetry(fd_, TCSETS2, &tio) < 0)
        return fail(errno);

    haveCounters_ = readErrorCounters(errorCounters_);
    return {};
}

void TermiosDevice::close()
{
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    haveCounters_ = false;
    rxQueue_.clear();
    rxLimit_ = 4 * 16384;
}

bool TermiosDevice::setQueueSizes(std::size_t rxBytes, std::size_t)
{
    // The transmit side is the kernel's alone. The receive queue is ours; it holds
    // more than asked for, so that a reader can see a count beyond its own buffer
    // (and discard) rather than a count that stops growing.
    if (!isOpen() || rxBytes == 0)
        return false;
    rxLimit_ = 4 * rxBytes;
    return true;
}

bool TermiosDevice::configure(const LineSettings& s)
{
    if (fd_ < 0)
        return false;
    struct termios2 tio {};
    if (ioctlRetry(fd_, TCGETS2, &tio) < 0)
        return false;

    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    // Keep only the hang-up-on-close choice of the driver; set everything else.
    tio.c_cflag &= HUPCL;
    tio.c_cflag |= CREAD | CLOCAL | dataBitsFlag(s.dataBits);

    const unsigned code = rateCode(s.baudRate);
    tio.c_cflag |= code | (code << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(s.baudRate);
    tio.c_ospeed = static_cast<speed_t>(s.baudRate);

    switch (s.parity) {
    case LineSettings::Parity::None:
        break;
    case LineSettings::Parity::Odd:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case LineSettings::Parity::Even:
        tio.c_cflag |= PARENB;
        break;
    case LineSettings::Parity::Mark:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case LineSettings::Parity::Space:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (s.parityCheck)
        tio.c_iflag |= INPCK;
    // 1.5 stop bits exist only with 5 data bits, where the UART gives them for CSTOPB.
    if (s.stopBits != LineSettings::StopBits::One)
        tio.c_cflag |= CSTOPB;
    if (s.rtsCtsFlow)
        tio.c_cflag |= CRTSCTS;
    if (s.xonXoff) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = 0x11;
        tio.c_cc[VSTOP] = 0x13;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ioctlRetry(fd_, TCSETS2, &tio) == 0;
}

bool TermiosDevice::drain()
{
    if (fd_ < 0)
        return false;
    std::uint8_t chunk[4096];
    while (rxQueue_.size() < rxLimit_) {
        const std::size_t room = std::min(sizeof chunk, rxLimit_ - rxQueue_.size());
        const ssize_t r = ::read(fd_, chunk, room);
        if (r > 0) {
            rxQueue_.insert(rxQueue_.end(), chunk, chunk + r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN)
            return false; // EIO: the device has gone
        break;            // nothing more waiting now
    }
    return true;
}

std::size_t TermiosDevice::queueCount()
{
    drain();
    return rxQueue_.size();
}

std::ptrdiff_t TermiosDevice::read(std::uint8_t* buffer, std::size_t count)
{
    if (fd_ < 0)
        return -1;
    if (!drain() && rxQueue_.empty())
        return -1;
    const std::size_t n = std::min(count, rxQueue_.size());
    std::copy_n(rxQueue_.begin(), n, buffer);
    rxQueue_.erase(rxQueue_.begin(), rxQueue_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<std::ptrdiff_t>(n);
}

bool TermiosDevice::write(const std::uint8_t* bytes, std::size_t count)
{
    if (fd_ < 0)
        return false;
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t w = ::write(fd_, bytes + sent, count - sent);
        if (w > 0) {
            sent += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return false;
        // The driver's buffer is full: wait for room, but not for ever (a stopped
        // peer under flow control, or a vanished device).
        pollfd p{fd_, POLLOUT, 0};
        int r;
        do {
            r = ::poll(&p, 1, writeTimeoutMs_);
        } while (r < 0 && errno == EINTR);
        if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return false;
    }
    return true;
}

void TermiosDevice::purgeRx()
{
    rxQueue_.clear();
    if (fd_ >= 0)
        ::ioctl(fd_, TCFLSH, TCIFLUSH);
}

void TermiosDevice::purgeTx()
{
    if (fd_ >= 0)
        ::ioctl(fd_, TCFLSH, TCOFLUSH);
}

bool TermiosDevice::setModemLine(int bit, bool on)
{
    if (fd_ < 0)
        return false;
    int bits = bit;
    return ioctlRetry(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool TermiosDevice::setDTR(bool on)
{
    return setModemLine(TIOCM_DTR, on);
}

bool TermiosDevice::setRTS(bool on)
{
    return setModemLine(TIOCM_RTS, on);
}

bool TermiosDevice::modemStatus(std::uint32_t& status)
{
    if (fd_ < 0)
        return false;
    int bits = 0;
    if (ioctlRetry(fd_, TIOCMGET, &bits) < 0)
        return false;
    status = 0;
    if (bits & TIOCM_CTS)
        status |= ModemStatus::Cts;
    if (bits & TIOCM_DSR)
        status |= ModemStatus::Dsr;
    if (bits & TIOCM_RNG)
        status |= ModemStatus::Ring;
    if (bits & TIOCM_CAR)
        status |= ModemStatus::Rlsd;
    return true;
}

bool TermiosDevice::readErrorCounters(int (&counters)[5])
{
    if (fd_ < 0)
        return false;
    serial_icounter_struct ic{};
    if (ioctlRetry(fd_, TIOCGICOUNT, &ic) < 0)
        return false;
    counters[0] = ic.frame;
    counters[1] = ic.overrun;
    counters[2] = ic.parity;
    counters[3] = ic.brk;
    counters[4] = ic.buf_overrun;
    return true;
}

std::uint32_t TermiosDevice::fetchErrors()
{
    // The kernel counts line errors (where the driver keeps counts at all; a
    // pseudo-terminal does not); an error is reported when its count has grown.
    int now[5];
    if (!readErrorCounters(now))
        return 0;
    std::uint32_t mask = 0;
    if (haveCounters_) {
        static constexpr std::uint32_t kBits[5] = {LineError::Frame, LineError::Overrun,
                                                   LineError::RxParity, LineError::Break,
                                                   LineError::RxOver};
        for (int i = 0; i < 5; ++i)
            if (now[i] != errorCounters_[i])
                mask |= kBits[i];
    }
    std::memcpy(errorCounters_, now, sizeof now);
    haveCounters_ = true;
    return mask;
}

} // namespace serial
