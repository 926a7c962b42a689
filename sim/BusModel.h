#pragma once
#include <cstdint>
#include <vector>

#include "modbus/DataType.h"
#include "sim/Signals.h"
#include "sim/SlaveModel.h"

namespace sim {

// Holding registers 100 + 2p (p = 0..63) of every bus slave: one float32 each,
// its four bytes in little-endian order across the two registers.
constexpr std::uint16_t kBusFirstRegister = 100;
constexpr int kBusValues = 64;

// Parameter p of a bus slave (the recorder's default parameter list).
enum BusParameter {
    RmsVoltage, PeakVoltage, Frequency, RmsCurrent, PeakCurrent, CurrentPhase, PowerFactor, ActivePower,
    ApparentPower, ReactivePower, VoltageThd, CurrentThd, VoltageCrestFactor, CurrentCrestFactor,
    NamedParameters
};

struct BusConfig {
    std::vector<std::uint8_t> addresses; // 1..247
    unsigned baud = 115200;
    SourceConfig source;
    bool fixed = false; // deterministic values: FixedBusValue()
};

// Value served in --bus-fixed mode: slave x 1000 + p + 0.5 (exact in float32).
float FixedBusValue(std::uint8_t slave, int parameter);

// Registers 1000 .. 1095 of every slave, as holding registers (function 3) and as
// input registers (function 4): one value of each data type in each byte order, in a
// cell of four registers at 1000 + 16 x type + 4 x order (types int16, uint16, int32,
// uint32, float32, float64; orders ABCD, CDAB, BADC, DCBA), the registers a value
// leaves free 0. Every order of a type holds the same value (TypedBusValue).
constexpr std::uint16_t kTypedFirstRegister = 1000;
constexpr int kTypedRegisters = 16 * modbus::kDataTypes;
constexpr std::uint16_t TypedRegister(modbus::DataType type, modbus::WordOrder order)
{
    return static_cast<std::uint16_t>(kTypedFirstRegister + 16 * static_cast<int>(type) + 4 * static_cast<int>(order));
}
// The value of a type a slave serves; n is the slave address for holding registers,
// the address + 100 for input registers: int16 -(10n + 7), uint16 60000 + n,
// int32 -(100000n + 7), uint32 4000000000 + n, float32 10n + 0.25, float64 1e9 n + 0.125
// (each exact in its type).
double TypedBusValue(std::uint8_t slave, std::uint8_t function, modbus::DataType type);

// Up to a bus full of Modbus RTU slaves, each a single-phase meter.
// Function 3 reads of 1..128 registers inside 100..227 are answered, and reads of
// function 3 or 4 of up to 125 registers inside the typed area 1000..1095; a read
// outside those areas gets exception 2, a count of 0 or above 128 exception 3,
// any other function exception 1. Broadcasts, absent slaves and bad CRCs get
// no answer.
class BusModel : public SlaveModel {
public:
    explicit BusModel(const BusConfig& config);

    bool UsesRecordingFrames() const override { return false; }
    std::vector<Reply> HandleFrame(const Bytes& frame, double now, unsigned lineRate) override;
    unsigned DeviceRate() const override { return config_.baud; }

    // The 64 values a slave serves at time `now`.
    std::vector<float> Values(std::uint8_t slave, double now) const;

private:
    std::vector<Reply> TypedRead(std::uint8_t slave, std::uint8_t function, std::uint16_t reg, std::uint16_t count);

    BusConfig config_;
};

} // namespace sim
