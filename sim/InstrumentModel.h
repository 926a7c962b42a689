#pragma once
#include <array>
#include <optional>
#include <cstdint>
#include <random>

#include "protocol/InstrumentSettings.h"
#include "protocol/RecordingRecords.h"
#include "protocol/SamplingData.h"
#include "sim/Signals.h"
#include "sim/SlaveModel.h"

namespace sim {

// Baud codes of register 8000.
constexpr unsigned kBaudCodeRates[] = {19200, 115200};

struct InstrumentConfig {
    std::uint8_t address = 1;
    unsigned baud = 115200;     // the instrument's own line rate
    SourceConfig source;
    bool noise = true;          // converter noise on the samples
    unsigned seed = 1;
    bool realTimeRecording = true; // packets no earlier than the instrument could have sampled them
    // The calibration unlock value of register 7120. With one, calibration starts
    // locked and its writes are refused until the value is written; without one it
    // is always open.
    std::optional<std::uint8_t> unlockValue;
};

// The energy integral run by register 218 (1 start, 2 stop, 3 clear).
struct EnergyIntegral {
    bool running = false;
    double joules = 0;     // integrated energy, W s
    double seconds = 0;    // integration time
    double lastUpdate = 0; // model time of the last accumulation
};

// The analyzer's instrument, answering every request the program sends.
class InstrumentModel : public SlaveModel {
public:
    explicit InstrumentModel(const InstrumentConfig& config);

    bool UsesRecordingFrames() const override { return true; }
    std::vector<Reply> HandleFrame(const Bytes& frame, double now, unsigned lineRate) override;
    std::optional<Reply> NextStreamed(double now) override;
    void Unplugged() override;
    unsigned DeviceRate() const override { return baud_; }

    std::uint8_t Address() const { return address_; }
    const protocol::Instrument_SetDataType& Settings() const { return settings_; }
    const EnergyIntegral& Integral() const { return integral_; }
    std::uint8_t ResponseSpeed() const { return responseSpeed_; }
    bool Recording() const { return stream_.active; }
    // Bytes of a calibration register area as last written (7100..7127).
    const std::array<std::uint8_t, 56>& CalibrationBytes() const { return calibration_; }
    bool CalibrationLocked() const { return calibrationLocked_; }

    // Defaults of a new instrument's measuring set-up.
    static protocol::Instrument_SetDataType DefaultSettings();

    // The measurement block as it would be sent at time `now`.
    void Measure(double now, protocol::SamplingDataType& out);

private:
    struct Stream {
        bool active = false;
        std::uint32_t packets = 0;  // packets to send in all
        std::uint32_t next = 0;     // next PackNumber
        double start = 0;           // model time the recording started
        double packetSeconds = 0;   // sampling time of one packet
        unsigned pointsPerCycle = 0;
        double voltGain = 0, ampGain = 0;
    };

    std::vector<Reply> Read(std::uint16_t reg, std::uint16_t count, double now);
    std::vector<Reply> Write(std::uint16_t reg, const std::uint8_t* data, std::size_t length, double now);
    std::vector<Reply> StartRecording(const Bytes& frame, double now);
    std::vector<Reply> CalibrationWrite(std::uint16_t reg, const std::uint8_t* data, std::size_t n);
    std::vector<Reply> AddressZero(const Bytes& frame, unsigned lineRate);
    Reply Acknowledge(std::uint8_t from, std::uint16_t code) const;
    Reply ReadReply(const std::uint8_t* data, std::size_t bytes) const;
    void Accumulate(double now);
    bool RegisterBytes(std::uint16_t reg, std::uint16_t count, double now, Bytes& out);

    InstrumentConfig config_;
    ThreePhaseSource source_;
    std::mt19937 rng_;
    std::uint8_t address_;
    unsigned baud_;
    protocol::Instrument_SetDataType settings_;
    std::uint8_t responseSpeed_ = 0;
    EnergyIntegral integral_;
    double lastPower_ = 0;
    bool linkHeld_ = false;
    std::array<std::uint8_t, 56> calibration_{};
    std::uint16_t wipeCommand_ = 0; // last value written to 30005
    bool calibrationLocked_ = false;
    Stream stream_;
};

} // namespace sim
