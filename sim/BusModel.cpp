/*
 * Simulates the Modbus RTU slaves of a bus. HandleFrame checks CRC, address, function and count,
 * then answers reads either from the typed test area built by TypedRead or from the 64-float table
 * that Values fills per slave. Values either returns fixed numbers or runs the measurement code on
 * a single-phase source varied by address. Each reply is address, function, byte count and data,
 * completed by Finish. Every path sets note_ to a readable account of what was answered or
 * refused.
 */
#include "sim/BusModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "protocol/ByteOrder.h"
#include "protocol/Crc.h"
#include "protocol/InstrumentSettings.h"
#include "protocol/SamplingData.h"
#include "sim/InstrumentModel.h"
#include "sim/Measurement.h"

namespace sim {

namespace {
// 64 float values of two registers each give 128.
constexpr std::uint16_t kMaxReadRegisters = 2 * kBusValues; // 128: one whole table
}

float FixedBusValue(std::uint8_t slave, int parameter)
{
    // Slave 3, parameter 5 gives 3005.5.
    return static_cast<float>(slave * 1000 + parameter) + 0.5f;
}

double TypedBusValue(std::uint8_t slave, std::uint8_t function, modbus::DataType type)
{
    // Input registers shift n by 100, so the two functions serve different values: slave 2 read
    // with function 4 has n = 102 and int32 −10200007.
    const double n = slave + (function == 4 ? 100 : 0);
    switch (type) {
    case modbus::DataType::Int16:
        return -(10 * n + 7);
    case modbus::DataType::UInt16:
        return 60000 + n;
    case modbus::DataType::Int32:
        return -(100000 * n + 7);
    case modbus::DataType::UInt32:
        return 4000000000.0 + n;
    case modbus::DataType::Float32:
        return 10 * n + 0.25;
    case modbus::DataType::Float64:
        return 1e9 * n + 0.125;
    }
    // Reached only for a type outside the enumeration.
    return 0;
}

BusModel::BusModel(const BusConfig& config) : config_(config) {}

std::vector<Reply> BusModel::TypedRead(std::uint8_t slave, std::uint8_t fn, std::uint16_t reg, std::uint16_t count)
{
    // The whole typed area is built zeroed and each value is encoded into its cell, so registers a
    // value leaves free read 0.
    std::uint8_t table[2 * kTypedRegisters] = {};
    for (int t = 0; t < modbus::kDataTypes; ++t)
        for (int o = 0; o < modbus::kWordOrders; ++o) {
            const auto type = static_cast<modbus::DataType>(t);
            const auto order = static_cast<modbus::WordOrder>(o);
            modbus::Encode(TypedBusValue(slave, fn, type), type, order,
                           table + 2 * (TypedRegister(type, order) - kTypedFirstRegister));
        }
    // HandleFrame has already kept reg..reg+count − 1 inside the typed area, so this byte offset
    // stays inside the table.
    const std::size_t offset = 2 * (reg - kTypedFirstRegister);
    // count is at most 125 here, so the byte count of 250 at most fits in one byte.
    Bytes reply{slave, fn, static_cast<std::uint8_t>(2 * count)};
    reply.insert(reply.end(), table + offset, table + offset + 2 * count);
    note_ = "slave " + std::to_string(slave) + (fn == 4 ? " input" : " holding") + " registers " +
            std::to_string(reg) + ".." + std::to_string(reg + count - 1) + ":";
    char text[96];
    for (int t = 0; t < modbus::kDataTypes; ++t)
        for (int o = 0; o < modbus::kWordOrders; ++o) {
            const auto type = static_cast<modbus::DataType>(t);
            const auto order = static_cast<modbus::WordOrder>(o);
            const int at = TypedRegister(type, order);
            // Only values lying wholly inside the requested range are named in the note; a cell
            // cut by the range still goes into the reply.
            if (at < reg || at + modbus::RegisterCount(type) > reg + count)
                continue;
            std::snprintf(text, sizeof text, " [%d %s %s]=%.17g", at, modbus::DataTypeName(type),
                          modbus::WordOrderName(order), TypedBusValue(slave, fn, type));
            note_ += text;
        }
    return {{Finish(std::move(reply))}};
}

std::vector<float> BusModel::Values(std::uint8_t slave, double now) const
{
    std::vector<float> v(kBusValues, 0.0f);
    if (config_.fixed) {
        for (int p = 0; p < kBusValues; ++p)
            v[p] = FixedBusValue(slave, p);
        return v;
    }
    // Each slave meters its own single-phase load: a little more current and a
    // slightly different angle per address, and its own drift.
    SourceConfig source = config_.source;
    // Slave 12 gets voltage ×1.010 (12 mod 7 = 5), current ×1.7 and 4° more phase shift.
    source.voltage *= 1.0 + 0.002 * (slave % 7);
    source.current *= 0.5 + 0.1 * slave;
    source.phaseShiftDeg += 2.0 * (slave % 10);
    const ThreePhaseSource meter(source);
    protocol::Instrument_SetDataType settings = InstrumentModel::DefaultSettings();
    settings.Wiring = 0;
    auto block = std::make_unique<protocol::SamplingDataType>();
    // Shifting the time 3.7 s per address puts each slave's drift out of step with the others.
    MeasureBlock(meter, settings, now + 3.7 * slave, nullptr, *block);
    const float named[NamedParameters] = {block->U1_rms,    block->U1_peak,        block->U1_Frequency,
                                          block->I1_rms,    block->I1_peak,        block->I1_Phase,
                                          block->CH1_PF,    block->CH1_ActivePower, block->CH1_ApparentPower,
                                          block->CH1_ReactivePower, block->U1_thdF, block->I1_thdF,
                                          block->U1_CrestFactor, block->I1_CrestFactor};
    // The first NamedParameters values follow BusParameter's order; the other 50 stay 0.
    std::copy(std::begin(named), std::end(named), v.begin());
    return v;
}

std::vector<Reply> BusModel::HandleFrame(const Bytes& frame, double now, unsigned /*lineRate*/)
{
    note_.clear();
    // Four bytes are the least a frame can be: address, function and two CRC bytes.
    if (frame.size() < 4 || !protocol::FrameCrcMatches(frame.data(), frame.size())) {
        note_ = "bad CRC or too short: no answer";
        return {};
    }
    const std::uint8_t slave = frame[0], fn = frame[1];
    // Address 0 is the Modbus broadcast, which a slave never answers.
    if (slave == 0) {
        note_ = "broadcast: no answer";
        return {};
    }
    if (std::find(config_.addresses.begin(), config_.addresses.end(), slave) == config_.addresses.end()) {
        note_ = "no slave " + std::to_string(slave) + " on the bus";
        return {};
    }
    // Exception 1 covers other functions and also a read frame that is not exactly 8 bytes.
    if ((fn != 3 && fn != 4) || frame.size() != 8) {
        note_ = "slave " + std::to_string(slave) + ": function " + std::to_string(fn) + " not supported";
        return {{ExceptionReply(slave, fn, 1)}};
    }
    const std::uint16_t reg = protocol::GetBigEndian16(&frame[2]);
    const std::uint16_t count = protocol::GetBigEndian16(&frame[4]);
    // A bad count gets exception 3 before any area is checked.
    if (count == 0 || count > kMaxReadRegisters) {
        note_ = "slave " + std::to_string(slave) + ": read of " + std::to_string(count) + " registers";
        return {{ExceptionReply(slave, fn, 3)}};
    }
    // The typed area is tried first, up to the Modbus read limit of 125: a read at 1090 of 6
    // registers ends at 1095 and is served, one of 8 falls through and gets exception 2 below.
    if (reg >= kTypedFirstRegister && reg + count <= kTypedFirstRegister + kTypedRegisters && count <= 125)
        return TypedRead(slave, fn, reg, count);
    // Function 4 is served only in the typed area; function 3 also covers 100..227 here.
    if (fn != 3 || reg < kBusFirstRegister || reg + count > kBusFirstRegister + kMaxReadRegisters) {
        note_ = "slave " + std::to_string(slave) + ": " + (fn == 4 ? "input " : "") + "register " +
                std::to_string(reg) + " outside " + (fn == 4 ? "" : "100..227 and ") + "1000..1095";
        return {{ExceptionReply(slave, fn, 2)}};
    }
    const std::vector<float> values = Values(slave, now);
    std::uint8_t table[4 * kBusValues];
    // The floats' bytes go out as the host stores them.
    std::memcpy(table, values.data(), sizeof table);
    // A read at 104 of 4 registers takes bytes 8..15: values 2 and 3.
    const std::size_t offset = 2 * (reg - kBusFirstRegister);
    Bytes reply{slave, 3, static_cast<std::uint8_t>(2 * count)};
    reply.insert(reply.end(), table + offset, table + offset + 2 * count);

    note_ = "slave " + std::to_string(slave) + " registers " + std::to_string(reg) + ".." +
            std::to_string(reg + count - 1) + ":";
    char text[64];
    // Rounding first up and last down names only values with both registers inside the read: at
    // 101 of 4 registers, first is 1 and last 2, so only value 1 (registers 102 and 103) is named.
    const int first = static_cast<int>((reg - kBusFirstRegister + 1) / 2);
    const int last = std::min<int>(static_cast<int>((reg - kBusFirstRegister + count) / 2), kBusValues);
    // The note names at most NamedParameters values.
    for (int p = first; p < last && p < first + NamedParameters; ++p) {
        std::snprintf(text, sizeof text, " [%d]=%.9g", kBusFirstRegister + 2 * p, values[p]);
        note_ += text;
    }
    return {{Finish(std::move(reply))}};
}

} // namespace sim
