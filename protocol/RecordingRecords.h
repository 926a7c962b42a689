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

} // namespace protocol
