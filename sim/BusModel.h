#pragma once
#include <cstdint>
#include <vector>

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

// Up to a bus full of Modbus RTU slaves, each a single-phase meter.
// Function 3 reads of 1..128 registers inside 100..227 are answered; a read
// outside that area gets exception 2, a count of 0 or above 128 exception 3,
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
    BusConfig config_;
};

} // namespace sim
