#pragma once
#include "serial/SerialDevice.h"

namespace serial {

// A serial port driven through the Linux tty interface. The port is opened
// non-blocking and without becoming the controlling terminal, marked exclusive
// (TIOCEXCL) and locked (flock), so a second open, from this process or another,
// is refused as busy. Line settings go through termios2, so every rate can be set,
// including those without a B-constant (14400, 56000, 76800).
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
    bool setModemLine(int bit, bool on);
    bool readErrorCounters(int (&counters)[5]);

    int fd_ = -1;
    int writeTimeoutMs_ = 2000;
    // Error counters at the last fetch: frame, overrun, parity, break, buffer overrun.
    int errorCounters_[5] = {};
    bool haveCounters_ = false;
};

} // namespace serial
