#pragma once
#include <vector>

#include "serial/SerialDevice.h"

namespace serial {

// A serial port driven through the Linux tty interface. The port is opened
// non-blocking and without becoming the controlling terminal, marked exclusive
// (TIOCEXCL) and locked (flock), so a second open, from this process or another,
// is refused as busy. Line settings go through termios2, so every rate can be set,
// including those without a B-constant (14400, 56000, 76800).
//
// Received bytes are moved into a receive queue of our own: the tty's line
// discipline holds only 4095 bytes and stops taking more (FIONREAD stalls there)
// until they are read, so a longer reply would look complete after 4095 bytes.
class TermiosDevice : public SerialDevice {
public:
    TermiosDevice() = default;
    ~TermiosDevice() override;
    TermiosDevice(const TermiosDevice&) = delete;
    TermiosDevice& operator=(const TermiosDevice&) = delete;

    OpenResult open(const std::string& path) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }

    bool setQueueSizes(std::size_t rxBytes, std::size_t txBytes) override;
    bool configure(const LineSettings& settings) override;

    std::size_t queueCount() override;
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t count) override;
    bool write(const std::uint8_t* bytes, std::size_t count) override;

    void purgeRx() override;
    void purgeTx() override;

    bool setDTR(bool on) override;
    bool setRTS(bool on) override;
    bool modemStatus(std::uint32_t& status) override;

    std::uint32_t fetchErrors() override;

    // How long a write may wait for room in the driver without any progress.
    void setWriteTimeoutMs(int milliseconds) { writeTimeoutMs_ = milliseconds; }

    // Maps an errno value of open() to an error kind.
    static OpenError openErrorFromErrno(int errnoValue);

private:
    // Moves what the tty holds into rxQueue_, up to rxLimit_; false on a read error.
    bool drain();
    bool setModemLine(int bit, bool on);
    bool readErrorCounters(int (&counters)[5]);

    int fd_ = -1;
    int writeTimeoutMs_ = 2000;
    std::vector<std::uint8_t> rxQueue_;
    // Beyond this the bytes wait in the kernel; four receive queues by default.
    std::size_t rxLimit_ = 4 * 16384;
    // Error counters at the last fetch: frame, overrun, parity, break, buffer overrun.
    int errorCounters_[5] = {};
    bool haveCounters_ = false;
};

} // namespace serial
