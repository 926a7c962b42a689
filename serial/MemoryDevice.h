#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/SerialDevice.h"

namespace serial {

// An in-memory serial line for tests and simulations. The far end (a test, or a
// simulated instrument) pushes bytes that arrive and sees every block written;
// the line records what the near end did to it (opens, settings, purges, modem
// lines) and can be told to misbehave. A MemoryDevice is the near end's handle:
// the serial component makes a new one for each open, all on the same line.
class MemoryLine {
public:
    // --- The far end -------------------------------------------------------------

    // Bytes sent by the far end. Without a clock they are waiting at once; with one
    // they come in one after another at the configured rate (baud / 10 bytes per
    // second), each waiting once its whole character has arrived. Bytes sent while
    // no device has the line open are lost, as on a real line.
    void arrive(const std::vector<std::uint8_t>& bytes);
    void arrive(std::string_view bytes);
    // The time source that paces arrivals, in milliseconds (e.g. a virtual event
    // loop's monotonicMs). Empty: no pacing.
    void setClock(std::function<std::int64_t()> nowMs) { clock_ = std::move(nowMs); }
    // Bytes received and waiting to be read / still on their way.
    std::size_t waiting() const;
    std::size_t inFlight() const { return rx_.size() - waiting(); }

    // Every block written by the near end, in order, and their concatenation.
    std::vector<std::vector<std::uint8_t>> writes;
    std::vector<std::uint8_t> written() const;
    // Called with each block written, so a simulated peer can answer (by arrive()).
    std::function<void(const std::vector<std::uint8_t>& block)> OnWrite;

    // The modem status word (ModemStatus bits) the near end reads.
    std::uint32_t modemStatus = 0;
    // Receive errors (LineError bits) for the near end's next error fetch.
    void raiseErrors(std::uint32_t mask) { errors_ |= mask; }

    // --- Misbehaviour ------------------------------------------------------------

    // When set, opening fails with this kind (and errno, for its text).
    OpenError refuseOpen = OpenError::Ok;
    int refuseErrno = 0;
    // When not empty, only this path opens; any other is not found.
    std::string devicePath;
    bool failQueueSizes = false;
    // Modem-line calls fail, as on a pseudo-terminal.
    bool failModem = false;
    bool failWrites = false;
    bool failReads = false;

    // --- What the near end did ---------------------------------------------------

    bool isOpen = false;
    std::string openedPath;
    int openCount = 0;
    std::vector<LineSettings> configurations; // every configure(), in order
    LineSettings settings;                    // the settings in force
    bool dtr = false; // raised by each open, as a tty's open does
    bool rts = false;
    int rxPurges = 0;
    int txPurges = 0;

private:
    friend class MemoryDevice;
    std::int64_t nowUs() const;
    std::size_t take(std::uint8_t* buffer, std::size_t count);
    void discardWaiting();

    std::function<std::int64_t()> clock_;
    std::deque<std::uint8_t> rx_;
    std::deque<std::int64_t> dueUs_; // when each byte of rx_ has arrived
    double lineFreeUs_ = 0;          // when the last byte sent has arrived
    std::uint32_t errors_ = 0;
};

// The near end of a MemoryLine, as a SerialDevice.
class MemoryDevice : public SerialDevice {
public:
    explicit MemoryDevice(std::shared_ptr<MemoryLine> line) : line_(std::move(line)) {}
    ~MemoryDevice() override;
    MemoryDevice(const MemoryDevice&) = delete;
    MemoryDevice& operator=(const MemoryDevice&) = delete;

    OpenResult open(const std::string& path) override;
    void close() override;
    bool isOpen() const override { return open_; }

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

private:
    std::shared_ptr<MemoryLine> line_;
    bool open_ = false;
};

} // namespace serial
