/*
 * Fixed binary layout of one three-channel measurement: per-channel values, combined values, range
 * and status bytes, six sample arrays, six harmonic tables and a double at the end. The first 6472
 * bytes match the instrument's register-100 block byte for byte, and the whole 7676-byte struct is
 * what a measurement file holds. The static_asserts pin every offset so the struct can be used as
 * raw bytes.
 */
#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/ByteOrder.h"

namespace protocol {

// Samples per signal in one measurement, and the harmonic table length.
constexpr int kSamplesPerSignal = 512;
// Each harmonic table is 51 floats, or 204 bytes.
constexpr int kHarmonicTableLength = 51;

// Bytes of the instrument's measurement block that land at the start of the record.
constexpr std::size_t kMeasurementBlockBytes = 6472;

#pragma pack(push, 1)
// One complete three-channel measurement. The first 6472 bytes are the instrument's
// measurement block verbatim (function 3, register 100, 3236 registers); the whole
// 7676-byte record is also the content of a measurement file.
struct SamplingDataType {
    // Channel 1 is 18 floats, 72 bytes at offsets 0-71. Channels 2 and 3 repeat the same order at
    // 72 and 144.
    float U1_rms;
    float U1_peak;
    float U1_DC;
    float U1_Frequency;
    float U1_CrestFactor;
    float U1_thdF;
    float U1_Phase;
    float I1_rms;
    float I1_peak;
    float I1_DC;
    // The current fields put Phase before CrestFactor and thdF, unlike the voltage fields. This is
    // the byte order of the block, so keep it when editing.
    float I1_Phase;
    float I1_CrestFactor;
    float I1_thdF;
    float CH1_ActivePower;
    float CH1_ApparentPower;
    float CH1_ReactivePower;
    float CH1_PF;
    float CH1_Z;

    // Channel 2 starts at 72, an 18-float stride after channel 1.
    float U2_rms;
    float U2_peak;
    float U2_DC;
    float U2_Frequency;
    float U2_CrestFactor;
    float U2_thdF;
    float U2_Phase;
    float I2_rms;
    float I2_peak;
    float I2_DC;
    float I2_Phase;
    float I2_CrestFactor;
    float I2_thdF;
    float CH2_ActivePower;
    float CH2_ApparentPower;
    float CH2_ReactivePower;
    float CH2_PF;
    float CH2_Z;

    // Channel 3 starts at 144; its last field, CH3_Z, ends at 215.
    float U3_rms;
    float U3_peak;
    float U3_DC;
    float U3_Frequency;
    float U3_CrestFactor;
    float U3_thdF;
    float U3_Phase;
    float I3_rms;
    float I3_peak;
    float I3_DC;
    float I3_Phase;
    float I3_CrestFactor;
    float I3_thdF;
    float CH3_ActivePower;
    float CH3_ApparentPower;
    float CH3_ReactivePower;
    float CH3_PF;
    float CH3_Z;

    // Ten floats at 216-255 that belong to no single channel.
    float ActivePower;
    float ApparentPower;
    float ReactivePower;
    float Total_PF;
    float Uab;
    float Uac;
    float Ubc;
    float Time_Stamp;
    float KWH;
    float Average_Power;
    // First integer field, at 256; everything from here to 299 is integers and bytes except the
    // six floats at 276.
    std::uint32_t dTime;
    // One byte per signal at 260-265, in the same u1, i1, u2, i2, u3, i3 order as the sample
    // arrays.
    std::uint8_t U1_Range;
    std::uint8_t I1_Range;
    std::uint8_t U2_Range;
    std::uint8_t I2_Range;
    std::uint8_t U3_Range;
    std::uint8_t I3_Range;
    std::uint8_t Auto_Range;
    std::uint8_t Wiring;
    std::uint8_t Trigger;
    std::uint8_t Error_code;
    std::uint8_t btemp1;
    std::uint8_t btemp2;
    // Two 16-bit fields at 272 and 274 keep the following floats 4-byte aligned at 276.
    std::uint16_t SamplingNumber;
    std::uint16_t N;
    // Six floats at 276-299, named and ordered as in RecordHeaderType and RecordDataType.
    float U1Gene;
    float I1Gene;
    float U2Gene;
    float I2Gene;
    float U3Gene;
    float I3Gene;
    // Six arrays of 512 int16 values, 1024 bytes each, from 300 to 6443. Voltage and current
    // alternate per channel.
    std::int16_t u1_Sampling[kSamplesPerSignal];
    std::int16_t i1_Sampling[kSamplesPerSignal];
    std::int16_t u2_Sampling[kSamplesPerSignal];
    std::int16_t i2_Sampling[kSamplesPerSignal];
    std::int16_t u3_Sampling[kSamplesPerSignal];
    std::int16_t i3_Sampling[kSamplesPerSignal];
    // The tables start at 6444, 204 bytes apart. The instrument block ends at 6472, 28 bytes into
    // Z1Vol (after Z1Vol[6]), so later entries and TestTime are not in it.
    float Z1Vol[kHarmonicTableLength];
    float Z1Amp[kHarmonicTableLength];
    float Z2Vol[kHarmonicTableLength];
    float Z2Amp[kHarmonicTableLength];
    float Z3Vol[kHarmonicTableLength];
    float Z3Amp[kHarmonicTableLength];
    // At 7668, which is not a multiple of 8. Only pack(1) stops padding before this double and
    // keeps the size at 7676 (7668 + 8).
    double TestTime;
};

// One voltage and current sample pair.
struct SamplingPointType {
    // Two int16 values, 4 bytes with no padding.
    std::int16_t U;
    std::int16_t I;
};
#pragma pack(pop)

// Any change to a field's type, order or count moves the offsets below and stops the build. This
// keeps the struct in step with the wire block and existing files.
static_assert(sizeof(SamplingDataType) == 7676);
static_assert(sizeof(SamplingPointType) == 4);
static_assert(offsetof(SamplingDataType, U1_rms) == 0);
static_assert(offsetof(SamplingDataType, U1_peak) == 4);
static_assert(offsetof(SamplingDataType, U1_DC) == 8);
static_assert(offsetof(SamplingDataType, U1_Frequency) == 12);
static_assert(offsetof(SamplingDataType, U1_CrestFactor) == 16);
static_assert(offsetof(SamplingDataType, U1_thdF) == 20);
static_assert(offsetof(SamplingDataType, U1_Phase) == 24);
static_assert(offsetof(SamplingDataType, I1_rms) == 28);
static_assert(offsetof(SamplingDataType, I1_peak) == 32);
static_assert(offsetof(SamplingDataType, I1_DC) == 36);
static_assert(offsetof(SamplingDataType, I1_Phase) == 40);
static_assert(offsetof(SamplingDataType, I1_CrestFactor) == 44);
static_assert(offsetof(SamplingDataType, I1_thdF) == 48);
static_assert(offsetof(SamplingDataType, CH1_ActivePower) == 52);
static_assert(offsetof(SamplingDataType, CH1_ApparentPower) == 56);
static_assert(offsetof(SamplingDataType, CH1_ReactivePower) == 60);
static_assert(offsetof(SamplingDataType, CH1_PF) == 64);
static_assert(offsetof(SamplingDataType, CH1_Z) == 68);
static_assert(offsetof(SamplingDataType, U2_rms) == 72);
static_assert(offsetof(SamplingDataType, CH2_Z) == 140);
static_assert(offsetof(SamplingDataType, U3_rms) == 144);
static_assert(offsetof(SamplingDataType, CH3_Z) == 212);
static_assert(offsetof(SamplingDataType, ActivePower) == 216);
static_assert(offsetof(SamplingDataType, ApparentPower) == 220);
static_assert(offsetof(SamplingDataType, ReactivePower) == 224);
static_assert(offsetof(SamplingDataType, Total_PF) == 228);
static_assert(offsetof(SamplingDataType, Uab) == 232);
static_assert(offsetof(SamplingDataType, Uac) == 236);
static_assert(offsetof(SamplingDataType, Ubc) == 240);
static_assert(offsetof(SamplingDataType, Time_Stamp) == 244);
static_assert(offsetof(SamplingDataType, KWH) == 248);
static_assert(offsetof(SamplingDataType, Average_Power) == 252);
static_assert(offsetof(SamplingDataType, dTime) == 256);
static_assert(offsetof(SamplingDataType, U1_Range) == 260);
static_assert(offsetof(SamplingDataType, I1_Range) == 261);
static_assert(offsetof(SamplingDataType, U2_Range) == 262);
static_assert(offsetof(SamplingDataType, I2_Range) == 263);
static_assert(offsetof(SamplingDataType, U3_Range) == 264);
static_assert(offsetof(SamplingDataType, I3_Range) == 265);
static_assert(offsetof(SamplingDataType, Auto_Range) == 266);
static_assert(offsetof(SamplingDataType, Wiring) == 267);
static_assert(offsetof(SamplingDataType, Trigger) == 268);
static_assert(offsetof(SamplingDataType, Error_code) == 269);
static_assert(offsetof(SamplingDataType, btemp1) == 270);
static_assert(offsetof(SamplingDataType, btemp2) == 271);
static_assert(offsetof(SamplingDataType, SamplingNumber) == 272);
static_assert(offsetof(SamplingDataType, N) == 274);
static_assert(offsetof(SamplingDataType, U1Gene) == 276);
static_assert(offsetof(SamplingDataType, I1Gene) == 280);
static_assert(offsetof(SamplingDataType, U2Gene) == 284);
static_assert(offsetof(SamplingDataType, I2Gene) == 288);
static_assert(offsetof(SamplingDataType, U3Gene) == 292);
static_assert(offsetof(SamplingDataType, I3Gene) == 296);
static_assert(offsetof(SamplingDataType, u1_Sampling) == 300);
static_assert(offsetof(SamplingDataType, i1_Sampling) == 1324);
static_assert(offsetof(SamplingDataType, u2_Sampling) == 2348);
static_assert(offsetof(SamplingDataType, i2_Sampling) == 3372);
static_assert(offsetof(SamplingDataType, u3_Sampling) == 4396);
static_assert(offsetof(SamplingDataType, i3_Sampling) == 5420);
static_assert(offsetof(SamplingDataType, Z1Vol) == 6444);
static_assert(offsetof(SamplingDataType, Z1Amp) == 6648);
static_assert(offsetof(SamplingDataType, Z2Vol) == 6852);
static_assert(offsetof(SamplingDataType, Z2Amp) == 7056);
static_assert(offsetof(SamplingDataType, Z3Vol) == 7260);
static_assert(offsetof(SamplingDataType, Z3Amp) == 7464);
static_assert(offsetof(SamplingDataType, TestTime) == 7668);

} // namespace protocol
