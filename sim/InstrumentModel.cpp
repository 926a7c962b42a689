/*
 * Simulates the analyzer's instrument as a bus slave. HandleFrame checks the CRC and the address,
 * then dispatches function-3 reads, function-16 writes, the 14-byte recording request and the
 * address-0 scan and set commands, and builds each answer from raw bytes of the model's own
 * structs. Before any dispatch, each accepted frame brings the energy integral up to the frame's
 * time through Accumulate, which uses the active power of the latest block that Measure produced.
 * Recording takes two steps: StartRecording replies with a header and arms stream_, then each
 * NextStreamed call hands out one sample packet until the count is reached or Unplugged stops it.
 * note_ is cleared at the start of each frame and holds a short text of what the model did.
 */
#include "sim/InstrumentModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "protocol/ByteOrder.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"
#include "sim/Measurement.h"

namespace sim {

namespace {

// The registers the analyzer uses, as its frame builders name them.
constexpr std::uint16_t kMeasurementRegister = protocol::reg::Measurement;
constexpr std::uint16_t kMeasurementRegisters = protocol::reg::MeasurementCount;
constexpr std::uint16_t kSettingsRegister = protocol::reg::Settings;
constexpr std::uint16_t kCalibrationRegister = protocol::reg::Calibration;
constexpr std::uint16_t kSlaveRegister = protocol::reg::SlaveScan; // address and baud code
constexpr std::uint16_t kSpeedRegister = protocol::reg::ResponseSpeed;
constexpr std::uint16_t kIntegralRegister = protocol::reg::EnergyIntegral;
constexpr std::uint16_t kRecordingRegister = protocol::reg::Recording;
constexpr std::uint16_t kLinkReleaseRegister = protocol::reg::LinkRelease;
constexpr std::uint16_t kKeepAliveRegister = protocol::reg::KeepAlive;
constexpr std::uint16_t kWipeCalibrationRegister = protocol::reg::CalibrationCommand;
// The calibration lock register; CalibrationWrite treats a write to it as a lock command only when
// the configuration has an unlock value, and otherwise like any other calibration write.
constexpr std::uint16_t kLockRegister = 7120;
// Samples per channel in each recording packet; the packet count and each packet's duration are
// derived from it.
constexpr std::uint32_t kPacketSamples = 512;
// Highest points-per-cycle a recording request may ask for; a larger value is refused with
// IllegalValue.
constexpr unsigned kMaxPointsPerCycle = 1024;

enum ExceptionCode : std::uint8_t { IllegalFunction = 1, IllegalAddress = 2, IllegalValue = 3, DeviceFailure = 4 };

// True when registers reg..reg+count-1 lie wholly in the area of `registers` registers that starts
// at first. The end is summed in 32 bits, so reg + count cannot wrap past 65535. For example, with
// first 100, registers 10, reg 108 and count 3, the end is 111 > 110 and the range is refused.
bool Inside(std::uint16_t reg, std::uint16_t count, std::uint16_t first, std::uint32_t registers)
{
    return reg >= first && std::uint32_t{reg} + count <= std::uint32_t{first} + registers;
}

// A rate of 115200 or more maps to code 1 and every other rate to 0, the inverse of
// kBaudCodeRates.
std::uint8_t BaudCode(unsigned rate) { return rate >= 115200 ? 1 : 0; }

} // namespace

// The lock starts closed only when an unlock value is configured. The settings' RS-485 fields are
// made to agree with the configured address and rate. A first block is measured at time 0 so that
// lastPower_ holds a real power value before the integral can run.
InstrumentModel::InstrumentModel(const InstrumentConfig& config)
    : config_(config), source_(config.source), rng_(config.seed), address_(config.address), baud_(config.baud),
      settings_(DefaultSettings()), calibrationLocked_(config.unlockValue.has_value())
{
    settings_.Rs485Address = address_;
    settings_.Rs485Baudrate = BaudCode(baud_);
    protocol::SamplingDataType first;
    Measure(0.0, first);
}

protocol::Instrument_SetDataType InstrumentModel::DefaultSettings()
{
    // Value-initialization zeroes every field not set below; the constructor fills in the RS-485
    // address and baud fields. Mode also serves as the top current range in amperes for
    // CurrentRange, so 20 gives ranges from 0.1 A to 20 A.
    protocol::Instrument_SetDataType s{};
    s.External_CT_Delay = 0.0f;
    s.CT = 1.0f;
    s.PT = 1.0f;
    s.CT_Phase_Compensate = 1;
    s.AutoSentTime = 0;
    s.Trigger = 2;
    s.ThdArithmetic = 0;
    s.FT = 4;
    s.LockRangeSwitch = 0;
    s.LockRangeVolBand = 3;
    s.LockRangeAmpBand = 3;
    s.Wiring = 2;
    s.Crossover_Filter = 255;
    s.StopTime = 0;
    s.Mode = 20;
    return s;
}

void InstrumentModel::Accumulate(double now)
{
    // Integrates by holding lastPower_ constant over the interval since the previous call.
    // lastUpdate moves to now even when the integral is not running or time did not advance.
    const double dt = now - integral_.lastUpdate;
    integral_.lastUpdate = now;
    if (!integral_.running || dt <= 0)
        return;
    integral_.joules += lastPower_ * dt;
    integral_.seconds += dt;
    const double stop = settings_.StopTime;
    // Example: with StopTime 60, seconds goes from 58 to 61 at 100 W. The extra 1 s and 100 J are
    // taken back, seconds becomes 60 and the integral stops.
    if (stop > 0 && integral_.seconds >= stop) {
        // The integral ends exactly at the stop time.
        integral_.joules -= lastPower_ * (integral_.seconds - stop);
        integral_.seconds = stop;
        integral_.running = false;
    }
}

void InstrumentModel::Measure(double now, protocol::SamplingDataType& out)
{
    // Accumulate runs before the new block, so the interval just ended is charged at the previous
    // block's power; lastPower_ is then replaced for the next interval. Noise is drawn from rng_
    // only when configured.
    Accumulate(now);
    MeasureBlock(source_, settings_, now, config_.noise ? &rng_ : nullptr, out);
    lastPower_ = out.ActivePower;
    // Joules to kilowatt-hours at 3.6e6 J per kWh. Average power is 0 before any integration time,
    // and dTime truncates to whole seconds.
    out.KWH = static_cast<float>(integral_.joules / 3.6e6);
    out.Average_Power = static_cast<float>(integral_.seconds > 0 ? integral_.joules / integral_.seconds : 0.0);
    out.dTime = static_cast<std::uint32_t>(integral_.seconds);
}

Reply InstrumentModel::ReadReply(const std::uint8_t* data, std::size_t bytes) const
{
    // Function-3 reply: address, 3, a byte count that holds only the low 8 bits of the payload
    // size, then the payload.
    Bytes f{address_, 3, static_cast<std::uint8_t>(bytes & 0xFF)};
    f.insert(f.end(), data, data + bytes);
    return {Finish(std::move(f))};
}

// Function-9 acknowledgement: address, 9, 3 bytes follow (code low, code high,
// status 0 = accepted), CRC. Eight bytes, a length no function-3 reply has.
Reply InstrumentModel::Acknowledge(std::uint8_t from, std::uint16_t code) const
{
    return {Finish({from, 9, 3, static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8), 0})};
}

std::vector<Reply> InstrumentModel::HandleFrame(const Bytes& frame, double now, unsigned lineRate)
{
    note_.clear();
    if (frame.size() < 4 || !protocol::FrameCrcMatches(frame.data(), frame.size())) {
        note_ = "bad CRC or too short: no answer";
        return {};
    }
    // The integral is advanced to the frame time before dispatch, so a start, stop or clear
    // command acts on an up-to-date total.
    Accumulate(now);
    const std::uint8_t addr = frame[0], fn = frame[1];
    // Address 0 is handled before the own-address check, so the scan and set commands work
    // whatever address the model has.
    if (addr == 0)
        return AddressZero(frame, lineRate);
    if (addr != address_) {
        note_ = "for address " + std::to_string(addr) + ": not ours";
        return {};
    }
    const std::uint16_t reg = protocol::GetBigEndian16(&frame[2]);
    // A 14-byte function-3 frame to the recording register is the recording request. An ordinary
    // read is exactly 8 bytes: address, function, register, count, CRC.
    if (fn == 3 && frame.size() == 14 && reg == kRecordingRegister)
        return StartRecording(frame, now);
    if (fn == 3 && frame.size() == 8)
        return Read(reg, protocol::GetBigEndian16(&frame[4]), now);
    // Write layout: address, 16, register (2 bytes), register count (2), byte count n, n data
    // bytes, CRC (2). The frame must therefore be 9 + n bytes with n twice the register count; for
    // example, 2 registers give n 4 and a 13-byte frame.
    if (fn == 16 && frame.size() >= 9) {
        const std::uint16_t count = protocol::GetBigEndian16(&frame[4]);
        const std::size_t n = frame[6];
        if (frame.size() != 9 + n || n != 2u * count) {
            note_ = "write with inconsistent lengths";
            return {{ExceptionReply(address_, fn, IllegalValue)}};
        }
        return Write(reg, &frame[7], n, now);
    }
    note_ = "function " + std::to_string(fn) + " not supported";
    return {{ExceptionReply(address_, fn, IllegalFunction)}};
}

bool InstrumentModel::RegisterBytes(std::uint16_t reg, std::uint16_t count, double now, Bytes& out)
{
    // Areas are tried in order and the first one that wholly contains the range wins; a range that
    // straddles two areas matches none. Register r maps to bytes 2*(r - first) of the area, copied
    // in the struct's in-memory byte order.
    if (Inside(reg, count, kMeasurementRegister, kMeasurementRegisters)) {
        protocol::SamplingDataType block;
        // Each read of the measurement area measures a fresh block at the request's time, even a
        // partial read.
        Measure(now, block);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&block) + 2 * (reg - kMeasurementRegister);
        out.assign(p, p + 2 * count);
        note_ = count == kMeasurementRegisters ? "measurement block" : "part of the measurement block";
        return true;
    }
    if (Inside(reg, count, kSettingsRegister, sizeof settings_ / 2)) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&settings_) + 2 * (reg - kSettingsRegister);
        out.assign(p, p + 2 * count);
        note_ = "settings read";
        return true;
    }
    if (Inside(reg, count, kCalibrationRegister, calibration_.size() / 2)) {
        const auto* p = calibration_.data() + 2 * (reg - kCalibrationRegister);
        out.assign(p, p + 2 * count);
        note_ = "calibration read";
        return true;
    }
    if (Inside(reg, count, kSlaveRegister, 3)) {
        // 8000: address (high byte), baud code (low byte); 8001: reserved; 8002: speed index (high byte).
        const std::uint8_t regs[6] = {address_, BaudCode(baud_), 0, 0, responseSpeed_, 0};
        // The slice starts at the first requested register; reading only the speed register gives
        // bytes 4..5, the speed index and a zero.
        out.assign(regs + 2 * (reg - kSlaveRegister), regs + 2 * (reg - kSlaveRegister + count));
        note_ = reg == kSpeedRegister ? "response speed read" : "slave register read";
        return true;
    }
    if (Inside(reg, count, kLinkReleaseRegister, 3)) {
        // 30000: link state (1 held by a program); 30001..30002: seconds since power-on.
        if (reg == kLinkReleaseRegister)
            linkHeld_ = false;
        else
            linkHeld_ = true;
        // Uptime is model time clamped at zero and truncated to whole seconds, then copied into
        // bytes 2..5 in host byte order.
        const auto up = static_cast<std::uint32_t>(std::max(0.0, now));
        std::uint8_t regs[6] = {static_cast<std::uint8_t>(linkHeld_), 0};
        std::memcpy(regs + 2, &up, 4);
        out.assign(regs + 2 * (reg - kLinkReleaseRegister), regs + 2 * (reg - kLinkReleaseRegister + count));
        note_ = reg == kLinkReleaseRegister ? "link release" : "keep-alive";
        return true;
    }
    return false;
}

std::vector<Reply> InstrumentModel::Read(std::uint16_t reg, std::uint16_t count, double now)
{
    // A count of zero or above the measurement block's size is refused for every area, before any
    // lookup.
    if (count == 0 || count > kMeasurementRegisters) {
        note_ = "read of " + std::to_string(count) + " registers";
        return {{ExceptionReply(address_, 3, IllegalValue)}};
    }
    Bytes data;
    if (!RegisterBytes(reg, count, now, data)) {
        note_ = "read of unknown register " + std::to_string(reg);
        return {{ExceptionReply(address_, 3, IllegalAddress)}};
    }
    return {ReadReply(data.data(), data.size())};
}

std::vector<Reply> InstrumentModel::Write(std::uint16_t reg, const std::uint8_t* data, std::size_t n, double now)
{
    // The function-16 echo: address, 16, start register high byte then low byte, and the register
    // count as a 16-bit value whose high byte is 0.
    const auto echo = [&] {
        return Reply{Finish({address_, 16, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg), 0,
                             static_cast<std::uint8_t>(n / 2)})};
    };
    // A settings write lands byte for byte at 2*(reg - first) inside settings_, limited to the
    // first kSettingsWriteBytes bytes. It is acknowledged with function 9 carrying the start
    // register, not echoed.
    if (Inside(reg, static_cast<std::uint16_t>(n / 2), kSettingsRegister, protocol::kSettingsWriteBytes / 2)) {
        // Mode and the bytes after it are the instrument's own and never written.
        std::memcpy(reinterpret_cast<std::uint8_t*>(&settings_) + 2 * (reg - kSettingsRegister), data, n);
        note_ = "settings written";
        return {Acknowledge(address_, reg)};
    }
    if (reg == kIntegralRegister && n == 2) {
        // Command words here are little-endian, low byte first, unlike the frame's big-endian
        // register fields: bytes 01 00 mean command 1, start.
        const std::uint16_t command = static_cast<std::uint16_t>(data[0] | data[1] << 8);
        switch (command) {
        case 1:
            // Starting does not clear joules or seconds, so a stop followed by a start continues
            // the same total; only command 3 clears it.
            integral_.running = true;
            integral_.lastUpdate = now;
            note_ = "energy integral start";
            break;
        case 2:
            integral_.running = false;
            note_ = "energy integral stop";
            break;
        case 3:
            integral_.joules = 0;
            integral_.seconds = 0;
            note_ = "energy integral clear";
            break;
        default:
            note_ = "unknown energy integral command " + std::to_string(command);
            return {{ExceptionReply(address_, 16, IllegalValue)}};
        }
        return {echo()};
    }
    if (reg == kSlaveRegister && n == 2) {
        // The same command as at address 0, sent to our own address.
        if (data[0] == 0 || data[1] > 1) {
            note_ = "invalid slave address or baud code";
            return {{ExceptionReply(address_, 16, IllegalValue)}};
        }
        const std::uint8_t old = address_;
        address_ = data[0];
        baud_ = kBaudCodeRates[data[1]];
        settings_.Rs485Address = address_;
        settings_.Rs485Baudrate = data[1];
        note_ = "slave address " + std::to_string(address_) + ", " + std::to_string(baud_) + " baud";
        // The acknowledgement goes out from the old address, the one the request was sent to.
        return {Acknowledge(old, kSlaveRegister)};
    }
    if (reg == kSpeedRegister && n == 2) {
        // The response speed is stored, but the write gets no answer.
        responseSpeed_ = data[0];
        note_ = "response speed " + std::to_string(responseSpeed_);
        return {};
    }
    // Writes into the calibration area and the one-register wipe command both go through the lock
    // check in CalibrationWrite.
    if (Inside(reg, static_cast<std::uint16_t>(n / 2), kCalibrationRegister, calibration_.size() / 2) ||
        (reg == kWipeCalibrationRegister && n == 2))
        return CalibrationWrite(reg, data, n);
    note_ = "write to unknown register " + std::to_string(reg);
    return {{ExceptionReply(address_, 16, IllegalAddress)}};
}

// Calibration values and commands, behind the lock of register 7120. Accepted writes
// get no answer, as the instrument's; a write while locked is refused with exception 4.
std::vector<Reply> InstrumentModel::CalibrationWrite(std::uint16_t reg, const std::uint8_t* data, std::size_t n)
{
    const std::string what = "calibration register " + std::to_string(reg);
    // The lock register acts as a lock only when an unlock value is configured. The value is
    // little-endian, and because the configured value is 8-bit, any word above 255 counts as a
    // wrong value.
    if (reg == kLockRegister && n == 2 && config_.unlockValue) {
        const std::uint16_t value = static_cast<std::uint16_t>(data[0] | data[1] << 8);
        // Writing 0 locks calibration without any reply.
        if (value == 0) {
            calibrationLocked_ = true;
            note_ = "calibration locked";
            return {};
        }
        // A wrong value also relocks, even when calibration was open.
        if (value != *config_.unlockValue) {
            calibrationLocked_ = true;
            note_ = "calibration unlock with a wrong value: refused, locked";
            return {{ExceptionReply(address_, 16, IllegalValue)}};
        }
        calibrationLocked_ = false;
        note_ = "calibration unlocked";
        return {};
    }
    // Everything else, both calibration values and the wipe command, is refused while locked.
    if (calibrationLocked_) {
        note_ = what + " write refused: calibration locked (exception 4)";
        return {{ExceptionReply(address_, 16, DeviceFailure)}};
    }
    if (reg == kWipeCalibrationRegister) {
        wipeCommand_ = static_cast<std::uint16_t>(data[0] | data[1] << 8);
        // Only command 255 zeroes all calibration bytes; any other value is just recorded in
        // wipeCommand_.
        if (wipeCommand_ == 255)
            calibration_.fill(0);
        note_ = "calibration command " + std::to_string(wipeCommand_);
        return {};
    }
    // Write has already checked the range against the calibration area, so n bytes fit at this
    // offset.
    std::memcpy(calibration_.data() + 2 * (reg - kCalibrationRegister), data, n);
    note_ = what + " written";
    return {};
}

std::vector<Reply> InstrumentModel::AddressZero(const Bytes& frame, unsigned lineRate)
{
    const std::uint16_t reg = protocol::GetBigEndian16(&frame[2]);
    // Only two address-0 frames get an answer: the 8-byte scan read of the slave register, and the
    // 11-byte one-register write (byte count 2) carrying the new address and baud code. Every
    // other broadcast is silent.
    const bool scan = frame[1] == 3 && frame.size() == 8 && reg == kSlaveRegister;
    const bool set = frame[1] == 16 && frame.size() == 11 && reg == kSlaveRegister && frame[6] == 2;
    if (!scan && !set) {
        note_ = "broadcast: no answer";
        return {};
    }
    // On a real line only a frame sent at the slave's own rate arrives intact.
    if (lineRate != 0 && lineRate != baud_) {
        note_ = "address 0 at " + std::to_string(lineRate) + " baud; the instrument listens at " +
                std::to_string(baud_) + ": no answer";
        return {};
    }
    if (scan) {
        note_ = "slave scan";
        // The scan reply comes from address 0 with two data bytes, the current address and its
        // baud code.
        return {{Finish({0, 3, 2, address_, BaudCode(baud_)})}};
    }
    const std::uint8_t newAddress = frame[7], code = frame[8];
    // An invalid request is dropped without an exception reply, unlike the same write sent to the
    // model's own address.
    if (newAddress == 0 || code > 1) {
        note_ = "invalid slave address or baud code: no answer";
        return {};
    }
    address_ = newAddress;
    baud_ = kBaudCodeRates[code];
    settings_.Rs485Address = address_;
    settings_.Rs485Baudrate = code;
    note_ = "slave address " + std::to_string(address_) + ", " + std::to_string(baud_) + " baud";
    return {Acknowledge(0, kSlaveRegister)};
}

std::vector<Reply> InstrumentModel::StartRecording(const Bytes& frame, double now)
{
    // Layout after address, function and register: points per cycle (big-endian 16 bits), sample
    // count (big-endian 32 bits), voltage range byte, current range byte, then the CRC.
    const unsigned points = protocol::GetBigEndian16(&frame[4]);
    const std::uint32_t length = protocol::GetBigEndian32(&frame[6]);
    // Either field being zero is a stop request, answered with nothing.
    if (points == 0 || length == 0) {
        note_ = stream_.active ? "recording stopped" : "recording stop (none running)";
        stream_.active = false;
        return {};
    }
    if (points > kMaxPointsPerCycle) {
        note_ = "recording at " + std::to_string(points) + " points per cycle refused";
        return {{ExceptionReply(address_, 3, IllegalValue)}};
    }
    // Out-of-range steps are clamped to the highest step rather than refused.
    const std::uint8_t vRange = std::min<std::uint8_t>(frame[10], kVoltageSteps - 1);
    const std::uint8_t iRange = std::min<std::uint8_t>(frame[11], kCurrentSteps - 1);
    // Resetting stream_ restarts PackNumber at 0.
    stream_ = {};
    stream_.active = true;
    // The packet count rounds up in 64 bits, so a length near 2^32 cannot wrap. Length 1000 gives
    // (1000 + 511) / 512 = 2 packets, and the header announces 1024 samples.
    stream_.packets = static_cast<std::uint32_t>((std::uint64_t{length} + kPacketSamples - 1) / kPacketSamples);
    stream_.start = now;
    stream_.pointsPerCycle = points;
    // One packet spans 512 samples at points × frequency samples per second; for example, 256
    // points at 50 Hz give 12800 samples per second and 0.04 s per packet.
    stream_.packetSeconds = kPacketSamples / (points * config_.source.frequency);
    stream_.voltGain = RangeGain(kVoltageRanges[vRange]);
    // The current range uses settings_.Mode as its top value, the same as the measurement path.
    stream_.ampGain = RangeGain(CurrentRange(settings_.Mode, iRange));

    protocol::RecordHeaderType h{};
    h.LWtemp = stream_.packets * kPacketSamples;
    h.BTemp[0] = static_cast<std::uint8_t>(points);
    h.BTemp[1] = vRange;
    h.BTemp[2] = iRange;
    h.Ftemp1 = static_cast<float>(points * config_.source.frequency);
    // Header gains include PT and CT, while the packet counts are computed with the range gains
    // alone.
    h.U1Gene = h.U2Gene = h.U3Gene = static_cast<float>(stream_.voltGain * settings_.PT);
    h.I1Gene = h.I2Gene = h.I3Gene = static_cast<float>(stream_.ampGain * settings_.CT);
    note_ = "recording " + std::to_string(length) + " samples at " + std::to_string(points) + " points per cycle: " +
            std::to_string(stream_.packets) + " packets";
    // The header goes out as a normal function-3 reply, marked so the caller can tell it from a
    // register read.
    Reply r = ReadReply(reinterpret_cast<const std::uint8_t*>(&h), sizeof h);
    r.kind = ReplyKind::RecordingHeader;
    return {r};
}

std::optional<Reply> InstrumentModel::NextStreamed(double now)
{
    if (!stream_.active)
        return std::nullopt;
    // A packet counts as sampled when its last sample would have been taken, start + (next + 1) ×
    // packetSeconds. With real-time recording on, a call before that time returns nothing, and a
    // later call must ask again.
    const double sampled = stream_.start + (stream_.next + 1) * stream_.packetSeconds;
    if (config_.realTimeRecording && now < sampled)
        return std::nullopt;

    auto packet = std::make_unique<protocol::RecordInstrumentDataType>();
    packet->PackNumber = stream_.next;
    packet->Time_Stamp = static_cast<float>(sampled);
    std::int16_t* signals[6] = {packet->u1_Sampling, packet->i1_Sampling, packet->u2_Sampling,
                                packet->i2_Sampling, packet->u3_Sampling, packet->i3_Sampling};
    std::normal_distribution<double> jitter(0.0, 1.2);
    const double rate = stream_.pointsPerCycle * config_.source.frequency;
    for (std::uint32_t j = 0; j < kPacketSamples; ++j) {
        // Sample j of packet k is taken at start + (k × 512 + j) / rate, so consecutive packets
        // join without gaps.
        const double t = stream_.start + (double(stream_.next) * kPacketSamples + j) / rate;
        const ChannelValues c = ByWiring(settings_.Wiring, source_.ValuesAt(t));
        for (int s = 0; s < 6; ++s) {
            // Signals alternate between voltage and current per channel: an even s is u of channel
            // s/2, an odd s is i.
            const double value = s % 2 == 0 ? c.u[s / 2] : c.i[s / 2];
            const double gain = s % 2 == 0 ? stream_.voltGain : stream_.ampGain;
            const double counts = value / gain + (config_.noise ? jitter(rng_) : 0.0);
            // Counts are clamped to ±32767 before rounding, so the int16 conversion cannot
            // overflow.
            signals[s][j] = static_cast<std::int16_t>(std::lround(std::clamp(counts, -32767.0, 32767.0)));
        }
    }
    ++stream_.next;
    // After the last packet the stream ends by itself; recording again needs a new request.
    if (stream_.next >= stream_.packets)
        stream_.active = false;
    note_ = "recording packet " + std::to_string(packet->PackNumber);
    Reply r = ReadReply(reinterpret_cast<const std::uint8_t*>(packet.get()), sizeof *packet);
    r.kind = ReplyKind::RecordingPacket;
    return r;
}

// Unplugging abandons a running recording; its remaining packets are never sent.
void InstrumentModel::Unplugged() { stream_.active = false; }

} // namespace sim
