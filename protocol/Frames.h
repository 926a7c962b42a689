#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace protocol {

// Where request frames go: the serial component's open state and its block write.
class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    virtual bool PortOpen() const = 0;
    virtual bool OutputBlockByte(const std::uint8_t* bytes, std::size_t length) = 0;
};

// Registers and counts of the requests the analyzer sends.
namespace reg {
constexpr std::uint16_t Measurement = 100;
constexpr std::uint16_t MeasurementCount = 3236;
constexpr std::uint16_t EnergyIntegral = 218;
constexpr std::uint16_t Recording = 5000;
constexpr std::uint16_t Settings = 7000;
constexpr std::uint16_t SettingsCount = 16;
constexpr std::uint16_t SlaveScan = 8000;
constexpr std::uint16_t ResponseSpeed = 8002;
constexpr std::uint16_t Calibration = 7100;        // calibration values, 7100..7127
constexpr std::uint16_t LinkRelease = 30000;
constexpr std::uint16_t KeepAlive = 30001;
constexpr std::uint16_t CalibrationCommand = 30005;
} // namespace reg

// Energy integral commands written to register 218.
enum class IntegralCommand : std::uint8_t { Start = 1, Stop = 2, Clear = 3 };

// The frame builders of a Modbus-RTU link (the analyzer's instrument, the recorder's
// slaves). Every request is built in one shared send buffer, gets its CRC and goes to
// the port in one block. SentBuff keeps the last request afterwards: a reply
// dispatcher reads its start register from bytes 2-3.
class Communication {
public:
    // Each read request tells `expectedReply` the length of its normal reply (the
    // analyzer keeps it as Communication_data.MaxRxByte); may be empty.
    using ExpectedReply = std::function<void(std::int32_t length)>;
    explicit Communication(FrameOutput& port, ExpectedReply expectedReply = {})
        : port_(port), expectedReply_(std::move(expectedReply))
    {
    }

    // Function 3: read Length registers from DataAddress. Reports the length of the
    // normal reply. False, and nothing sent, when the port is closed.
    bool ReadInstrumentCommand(std::uint8_t Address, std::uint16_t DataAddress, std::uint16_t Length);

    // The recording command: function 3 with an extended body.
    bool ReadInstrumentRecdorCommand(std::uint8_t Address, std::uint16_t DataAddress,
                                     std::uint16_t Sampling_Points_Per_Cycle, std::uint32_t Length,
                                     std::uint8_t V_RANGE, std::uint8_t I_RANGE);

    // Function 16: write length bytes (length / 2 registers) from DataAddress. Callers
    // write 2 to 28 bytes; anything beyond what the send buffer holds is cut off.
    bool WriteInstrumentBlockByte(std::uint8_t Address, std::uint16_t DataAddress,
                                  const std::uint8_t* Data, std::uint16_t length);

    static constexpr std::size_t kSentBuffSize = 128;
    static constexpr std::size_t kByteRecieveSize = 65536;
    // The largest even payload that fits the send buffer with its 9 bytes of framing.
    static constexpr std::uint16_t kMaxWriteBytes = 118;

    std::array<std::uint8_t, kSentBuffSize> SentBuff{};
    std::vector<std::uint8_t> ByteRecieve = std::vector<std::uint8_t>(kByteRecieveSize);
    std::uint8_t InstrumentAddress = 1;

    // Start register of the last request (bytes 2-3 of SentBuff, big-endian).
    std::uint16_t LastRequestRegister() const;

private:
    bool send(std::size_t length);

    void expect(std::int32_t length)
    {
        if (expectedReply_)
            expectedReply_(length);
    }

    FrameOutput& port_;
    ExpectedReply expectedReply_;
};

} // namespace protocol
