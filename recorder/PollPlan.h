#pragma once
#include <array>
#include <cstdint>

#include "recorder/Records.h"

namespace recorder {

// One read request of the poll.
struct PollRequest {
    std::uint8_t slave = 0;
    std::uint8_t function = 3;
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    bool operator==(const PollRequest&) const = default;
};

// The requests of one Bus Mode cycle and the channels each reads.
//
// A channel set from the catalogue is read with its own two-register request, as
// always. Switched-on channels with their own registers are grouped: those of one
// slave and one register kind are taken in the order of their registers, and each
// joins the group before it while the group's first to last register stay within one
// read (125 registers); otherwise it starts a new group. Each group is read with one
// request from its first to its last register, led by its lowest channel, whose turn
// in the cycle it takes. A channel marked `alone` (its group was refused) is read on
// its own.
struct PollPlan {
    // The channel whose request reads channel k; -1 for a switched-off channel.
    std::array<int, kChannels> leader{};
    // The request of each leader.
    std::array<PollRequest, kChannels> request{};
    int requests = 0;    // requests a cycle
    int lastLeader = -1; // the highest leader (-1: none)

    bool IsLeader(int k) const { return leader[k] == k; }
};

PollPlan PlanBusMode(const comDataType& c, const std::array<bool, kChannels>& alone = {});

// The request that reads channel k on its own.
PollRequest OwnRequest(const comDataType& c, int k);

// The first register of channel k's value and the registers it takes.
std::uint16_t FirstRegisterOf(const comDataType& c, int k);
int RegisterCountOf(const comDataType& c, int k);

// The value of channel k out of its registers as they came on the wire, scaled.
float ReadingOf(const std::uint8_t* wire, const ChannelRegister& r);

} // namespace recorder
