/*
 * Works out the Modbus reads of a Bus Mode cycle and turns the registers a channel gets back into
 * its value. A channel's span comes from its own register settings or, for a catalogue channel,
 * from kCatalogueFirstRegister plus its RegisterOffset, two registers long. PlanBusMode groups
 * channels by these spans, and ReadingOf decodes and scales a channel's wire bytes.
 */
#include "recorder/PollPlan.h"

#include <algorithm>

#include "modbus/Transport.h"

namespace recorder {

std::uint16_t FirstRegisterOf(const comDataType& c, int k)
{
    const ChannelRegister& r = c.Register[k];
    // RecSet sets RegisterOffset to twice the parameter index, so parameter 3 starts six registers
    // after kCatalogueFirstRegister.
    return r.own ? r.address : static_cast<std::uint16_t>(kCatalogueFirstRegister + c.RegisterOffset[k]);
}

int RegisterCountOf(const comDataType& c, int k)
{
    const ChannelRegister& r = c.Register[k];
    return r.own ? modbus::RegisterCount(r.type) : 2;
}

PollRequest OwnRequest(const comDataType& c, int k)
{
    const ChannelRegister& r = c.Register[k];
    return {c.SlaveAddress[k], r.own ? r.function : modbus::kReadHoldingRegisters, FirstRegisterOf(c, k),
            static_cast<std::uint16_t>(RegisterCountOf(c, k))};
}

PollPlan PlanBusMode(const comDataType& c, const std::array<bool, kChannels>& alone)
{
    PollPlan plan;
    plan.leader.fill(-1);
    std::array<bool, kChannels> placed{};
    for (int k = 0; k < kChannels; ++k) {
        if (!c.Switch[k] || placed[k])
            continue;
        // Catalogue channels, and channels marked alone, each get their own request and lead only
        // themselves.
        if (!c.Register[k].own || alone[k]) {
            plan.leader[k] = k;
            plan.request[k] = OwnRequest(c, k);
            placed[k] = true;
            continue;
        }
        // The channels this one's slave and kind share, by register (then channel).
        std::array<int, kChannels> members{};
        int n = 0;
        // The scan starts at k, so k itself always qualifies as a member. Later passes skip placed
        // channels, so each switched-on channel lands in exactly one group.
        for (int j = k; j < kChannels; ++j)
            if (c.Switch[j] && !placed[j] && c.Register[j].own && !alone[j] &&
                c.SlaveAddress[j] == c.SlaveAddress[k] && c.Register[j].function == c.Register[k].function)
                members[n++] = j;
        std::stable_sort(members.begin(), members.begin() + n,
                         [&c](int a, int b) { return FirstRegisterOf(c, a) < FirstRegisterOf(c, b); });
        for (int i = 0; i < n;) {
            const int first = FirstRegisterOf(c, members[i]);
            int last = first + RegisterCountOf(c, members[i]) - 1;
            int lead = members[i];
            int end = i + 1;
            // Example with 125 as the limit: members at registers 10 and 130, two registers each,
            // span 10 to 131, which is 122 registers, so they join. Members at 10 and 140 would
            // span 132 registers, so the second starts a new group.
            for (; end < n; ++end) {
                const int m = members[end];
                // The max keeps `last` where it is when a member's registers lie inside the span
                // already covered.
                const int mLast = std::max(last, FirstRegisterOf(c, m) + RegisterCountOf(c, m) - 1);
                if (mLast - first + 1 > modbus::kMaxReadRegisters)
                    break;
                last = mLast;
                // The lowest channel number leads, not the lowest register, so the group takes
                // that channel's turn in the cycle.
                lead = std::min(lead, m);
            }
            for (int g = i; g < end; ++g) {
                plan.leader[members[g]] = lead;
                placed[members[g]] = true;
            }
            // The request uses the lead's slave and function, which every member of the group
            // shares.
            plan.request[lead] = {c.SlaveAddress[lead], c.Register[lead].function, static_cast<std::uint16_t>(first),
                                  static_cast<std::uint16_t>(last - first + 1)};
            i = end;
        }
    }
    for (int k = 0; k < kChannels; ++k)
        if (plan.IsLeader(k)) {
            ++plan.requests;
            plan.lastLeader = k;
        }
    return plan;
}

float ReadingOf(const std::uint8_t* wire, const ChannelRegister& r)
{
    const modbus::DataType type = r.own ? r.type : kCatalogueType;
    const modbus::WordOrder order = r.own ? r.order : kCatalogueOrder;
    // Unscaled, a float32 keeps its very bits.
    if (r.scale == 1 && r.offset == 0)
        return modbus::DecodeFloat(wire, type, order);
    // Example: a raw 1234 with scale 0.1 and offset -5 reads 118.4.
    return static_cast<float>(modbus::Decode(wire, type, order) * r.scale + r.offset);
}

} // namespace recorder
