#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/ByteOrder.h"

namespace protocol {

#pragma pack(push, 1)
// The 36 data bytes of the recording header reply.
struct RecordHeaderType {
    std::uint32_t LWtemp;
    std::uint8_t BTemp[4];
    float Ftemp1;
    float U1Gene;
    float I1Gene;
    float U2Gene;
    float I2Gene;
    float U3Gene;
    float I3Gene;
};

// One recorded packet: 512 samples of each of the six signals.
struct RecordInstrumentDataType {
    std::uint32_t PackNumber;
    float Time_Stamp;
    std::int16_t u1_Sampling[512];
    std::int16_t i1_Sampling[512];
    std::int16_t u2_Sampling[512];
    std::int16_t i2_Sampling[512];
    std::int16_t u3_Sampling[512];
    std::int16_t i3_Sampling[512];
};

// Samples per signal a recording holds: one more than the 576000 of the largest plan.
constexpr std::uint32_t kRecordSamples = 576001;
// Samples per signal in one recorded packet.
constexpr std::uint32_t kPacketSamples = 512;

// A whole recording of the six signals, as the transfer fills it and the record view,
// the record file and the exports read it. Entries from Total_Record_quantity on are
// not part of the recording.
struct RecordDataType {
    std::uint32_t Total_Record_quantity; // samples per signal in the recording
    float Sampling_Rate;                 // seconds per sample
    std::uint8_t U_RANGE;                // voltage and current range indices used
    std::uint8_t I_RANGE;
    float U1Gene;                        // volts or amperes per sample count
    float I1Gene;
    float U2Gene;
    float I2Gene;
    float U3Gene;
    float I3Gene;
    double RecordDateTime;               // when the recording started
    std::int16_t U1_Sampling[kRecordSamples];
    std::int16_t I1_Sampling[kRecordSamples];
    std::int16_t U2_Sampling[kRecordSamples];
    std::int16_t I2_Sampling[kRecordSamples];
    std::int16_t U3_Sampling[kRecordSamples];
    std::int16_t I3_Sampling[kRecordSamples];
    std::uint32_t Point_Start;           // first sample the record view shows
    std::uint32_t End_Point;             // carried along, never interpreted
    std::uint16_t Display_Number;        // samples per record-view window
};

// The record file (.kqr3): the date-time of the file buffer, then a whole recording.
struct RecordFileType {
    double data;
    RecordDataType RecordData;
};
#pragma pack(pop)

static_assert(sizeof(RecordHeaderType) == 36);
static_assert(offsetof(RecordHeaderType, U1Gene) == 12);
static_assert(offsetof(RecordHeaderType, I3Gene) == 32);
static_assert(sizeof(RecordInstrumentDataType) == 6152);
static_assert(offsetof(RecordInstrumentDataType, u1_Sampling) == 8);
static_assert(offsetof(RecordInstrumentDataType, i1_Sampling) == 1032);
static_assert(offsetof(RecordInstrumentDataType, u2_Sampling) == 2056);
static_assert(offsetof(RecordInstrumentDataType, i2_Sampling) == 3080);
static_assert(offsetof(RecordInstrumentDataType, u3_Sampling) == 4104);
static_assert(offsetof(RecordInstrumentDataType, i3_Sampling) == 5128);

static_assert(sizeof(RecordDataType) == 6912064);
static_assert(offsetof(RecordDataType, Sampling_Rate) == 4);
static_assert(offsetof(RecordDataType, U_RANGE) == 8);
static_assert(offsetof(RecordDataType, I_RANGE) == 9);
static_assert(offsetof(RecordDataType, U1Gene) == 10);
static_assert(offsetof(RecordDataType, I3Gene) == 30);
static_assert(offsetof(RecordDataType, RecordDateTime) == 34);
static_assert(offsetof(RecordDataType, U1_Sampling) == 42);
static_assert(offsetof(RecordDataType, I1_Sampling) == 1152044);
static_assert(offsetof(RecordDataType, U2_Sampling) == 2304046);
static_assert(offsetof(RecordDataType, I2_Sampling) == 3456048);
static_assert(offsetof(RecordDataType, U3_Sampling) == 4608050);
static_assert(offsetof(RecordDataType, I3_Sampling) == 5760052);
static_assert(offsetof(RecordDataType, Point_Start) == 6912054);
static_assert(offsetof(RecordDataType, End_Point) == 6912058);
static_assert(offsetof(RecordDataType, Display_Number) == 6912062);
static_assert(sizeof(RecordFileType) == 6912072);
static_assert(offsetof(RecordFileType, RecordData) == 8);

} // namespace protocol
