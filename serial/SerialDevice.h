#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace serial {

// Why opening a device failed.
enum class OpenError {
    Ok,
    NotFound,         // no such device (ENOENT, ENODEV, ENXIO)
    PermissionDenied, // the user may not open it (EACCES, EPERM)
    Busy,             // another program holds it (EBUSY, or its lock is taken)
    Other,            // anything else; see the errno text
};

struct OpenResult {
    OpenError error = OpenError::Ok;
    int errnoValue = 0;
    std::string text; // the system's description of the failure, empty on success

    bool ok() const { return error == OpenError::Ok; }
};

// The line settings a device is configured with.
struct LineSettings {
    enum class Parity { None, Odd, Even, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    int baudRate = 9600;
    int dataBits = 8; // 5 to 8
    Parity parity = Parity::None;
    bool parityCheck = false; // check the parity of received bytes
    StopBits stopBits = StopBits::One;
    bool rtsCtsFlow = false; // CTS output flow control with RTS handshaking
    bool xonXoff = false;    // XON/XOFF flow control in both directions

    bool operator==(const LineSettings&) const = default;
};

// Bits of the modem status word.
namespace ModemStatus {
constexpr std::uint32_t Cts = 0x10;
constexpr std::uint32_t Dsr = 0x20;
constexpr std::uint32_t Ring = 0x40;
constexpr std::uint32_t Rlsd = 0x80; // carrier detect
} // namespace ModemStatus

// Bits of the receive error mask.
namespace LineError {
constexpr std::uint32_t RxOver = 0x01;   // input buffer overflow
constexpr std::uint32_t Overrun = 0x02;  // character lost by the hardware
constexpr std::uint32_t RxParity = 0x04; // parity error
constexpr std::uint32_t Frame = 0x08;    // framing error
constexpr std::uint32_t Break = 0x10;    // break condition
} // namespace LineError

// One serial device as the serial component drives it: a real port (termios) or an
// in-memory stand-in for tests. Every call returns at once; none blocks for input.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Opens the device at the path for reading and writing, exclusively.
    virtual OpenResult open(const std::string& path) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Sizes of the driver's receive and transmit queues; false when refused.
    virtual bool setQueueSizes(std::size_t rxBytes, std::size_t txBytes) = 0;
    // Applies the line settings; false when the driver refuses them.
    virtual bool configure(const LineSettings& settings) = 0;

    // Bytes received and waiting to be read (0 on failure).
    virtual std::size_t queueCount() = 0;
    // Reads up to count bytes of those waiting; the number read, or -1 on failure.
    virtual std::ptrdiff_t read(std::uint8_t* buffer, std::size_t count) = 0;
    // Writes the whole block; false when it could not all be written.
    virtual bool write(const std::uint8_t* bytes, std::size_t count) = 0;

    // Discard what waits to be read / to be sent.
    virtual void purgeRx() = 0;
    virtual void purgeTx() = 0;

    // Raise or lower a modem line; false when the device has no such line.
    virtual bool setDTR(bool on) = 0;
    virtual bool setRTS(bool on) = 0;
    // The modem status word (ModemStatus bits); false on failure.
    virtual bool modemStatus(std::uint32_t& status) = 0;

    // The receive errors (LineError bits) seen since the last call, which clears them.
    virtual std::uint32_t fetchErrors() = 0;
};

} // namespace serial
