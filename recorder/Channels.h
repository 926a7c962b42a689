#pragma once
#include <array>
#include <cstdint>

#include "modbus/DataType.h"

namespace recorder {

// Where a channel's value comes from beyond its slave address, and how it is scaled.
// A channel that is not `own` reads what the parameter catalogue gives: the float32 of
// the vendor's meters in holding registers 100 + RegisterOffset and the next, least
// significant byte first (DCBA). An `own` channel reads its own register of either
// kind, of any type and byte order. Either way the value shown and recorded is
// raw x scale + offset.
struct ChannelRegister {
    bool own = false;
    std::uint8_t function = 3; // 3 holding registers, 4 input registers
    std::uint16_t address = 0;
    modbus::DataType type = modbus::DataType::Float32;
    modbus::WordOrder order = modbus::WordOrder::DCBA;
    double scale = 1;
    double offset = 0;

    bool operator==(const ChannelRegister&) const = default;
};

// The catalogue's register of parameter offset 2p, and its kind, type and order.
inline constexpr std::uint16_t kCatalogueFirstRegister = 100;
inline constexpr modbus::DataType kCatalogueType = modbus::DataType::Float32;
inline constexpr modbus::WordOrder kCatalogueOrder = modbus::WordOrder::DCBA;

// A value scaled as the channel says; the raw value as it is without scaling.
inline float Scaled(float raw, const ChannelRegister& r)
{
    if (r.scale == 1 && r.offset == 0)
        return raw;
    return static_cast<float>(static_cast<double>(raw) * r.scale + r.offset);
}

} // namespace recorder
