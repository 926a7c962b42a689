#pragma once
#include <cstddef>
#include <cstdint>

namespace protocol {

#pragma pack(push, 1)
// Scheduler and link state shared by the request scheduler and the reply dispatcher.
struct CommunicationType {
    std::uint8_t Comm_Mode;            // 1 continuous measurement, 0 single or stopped
    bool commBusy;                     // a scheduler tick is running and has not sent yet
    bool CRC_Equal_flag;               // the last reply was accepted
    std::int32_t Old_Comm1_DataCount;  // receive byte count of an earlier tick
    std::int32_t Error_Count;
    std::int32_t MaxRxByte;            // expected reply length of the last read request
    std::uint8_t Communication_Pointer;  // what the scheduler sent last (0 measurement, 1-3 integral)
    bool Task_flag[65];                // pending work
};
#pragma pack(pop)

static_assert(sizeof(CommunicationType) == 81);
static_assert(offsetof(CommunicationType, Old_Comm1_DataCount) == 3);
static_assert(offsetof(CommunicationType, MaxRxByte) == 11);
static_assert(offsetof(CommunicationType, Task_flag) == 16);

} // namespace protocol
