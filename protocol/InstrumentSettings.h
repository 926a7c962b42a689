/*
 * Packed image of the instrument's measuring set-up. Every field sits at a fixed byte offset that
 * the static_asserts pin down, so a register-7000 reply can be copied straight into it and its
 * bytes copied straight into a write request.
 */
#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/ByteOrder.h"

namespace protocol {

#pragma pack(push, 1)
// The instrument's measuring set-up as it travels on the wire (register 7000).
// A read delivers bytes 0-29, a write sends bytes 0-27.
struct Instrument_SetDataType {
    // The struct travels as raw bytes, so its floats and integers keep little-endian order, unlike
    // the big-endian register numbers in the frame header.
    float External_CT_Delay;
    float CT;
    float PT;
    std::uint8_t CT_Phase_Compensate;
    std::uint8_t AutoSentTime;
    std::uint8_t Trigger;
    std::uint8_t ThdArithmetic;
    std::uint8_t FT;
    std::uint8_t FtSlopeSwitch;
    std::uint8_t LockRangeSwitch;
    std::uint8_t LockRangeVolBand;
    std::uint8_t LockRangeAmpBand;
    std::uint8_t Wiring;
    std::uint16_t Crossover_Filter;
    std::uint32_t StopTime;
    std::uint16_t Mode;
    std::uint16_t u16_Temp;
    std::uint8_t Rs485Address;
    std::uint8_t Rs485Baudrate;
};
#pragma pack(pop)

// A read fills bytes 0-29, ending with Mode; u16_Temp, Rs485Address and Rs485Baudrate lie past it.
constexpr std::size_t kSettingsReadBytes = 30;
// A write ends at byte 27, just before Mode, so Mode is read but never sent.
constexpr std::size_t kSettingsWriteBytes = 28;

// Without pack(1) the compiler would pad this struct to 36 bytes. These asserts then fail the
// build rather than let a moved or resized field shift the wire offsets.
static_assert(sizeof(Instrument_SetDataType) == 34);
static_assert(offsetof(Instrument_SetDataType, CT) == 4);
static_assert(offsetof(Instrument_SetDataType, PT) == 8);
static_assert(offsetof(Instrument_SetDataType, CT_Phase_Compensate) == 12);
static_assert(offsetof(Instrument_SetDataType, AutoSentTime) == 13);
static_assert(offsetof(Instrument_SetDataType, Trigger) == 14);
static_assert(offsetof(Instrument_SetDataType, ThdArithmetic) == 15);
static_assert(offsetof(Instrument_SetDataType, FT) == 16);
static_assert(offsetof(Instrument_SetDataType, FtSlopeSwitch) == 17);
static_assert(offsetof(Instrument_SetDataType, LockRangeSwitch) == 18);
static_assert(offsetof(Instrument_SetDataType, LockRangeVolBand) == 19);
static_assert(offsetof(Instrument_SetDataType, LockRangeAmpBand) == 20);
static_assert(offsetof(Instrument_SetDataType, Wiring) == 21);
static_assert(offsetof(Instrument_SetDataType, Crossover_Filter) == 22);
static_assert(offsetof(Instrument_SetDataType, StopTime) == 24);
static_assert(offsetof(Instrument_SetDataType, Mode) == 28);
static_assert(offsetof(Instrument_SetDataType, u16_Temp) == 30);
static_assert(offsetof(Instrument_SetDataType, Rs485Address) == 32);
static_assert(offsetof(Instrument_SetDataType, Rs485Baudrate) == 33);

} // namespace protocol
