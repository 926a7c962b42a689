#include "serial/LinkStatistics.h"

namespace serial {

void LinkStatistics::RequestSent(std::int64_t nowMs) {
    ++requests;
    sentAtMs_ = nowMs;
    awaitingReply_ = true;
}

void LinkStatistics::ReplyAccepted(std::int64_t nowMs) {
    ++accepted;
    if (!awaitingReply_)
        return;
    lastRoundTripMs = nowMs - sentAtMs_;
    awaitingReply_ = false;
}

void LinkStatistics::ReplyRejected(std::size_t length, std::size_t expected) {
    if (length < expected)
        ++tooShort;
    else if (length > expected)
        ++tooLong;
    else
        ++crcErrors;
}

std::vector<std::string> LinkStatistics::Lines() const {
    const auto line = [](const char *caption, std::uint64_t value) {
        return std::string(caption) + ": " + std::to_string(value);
    };
    return {line("Requests sent", requests),
            line("Replies accepted", accepted),
            line("CRC failures", crcErrors),
            line("Time-outs", timeouts),
            line("Resends", resends),
            line("Replies too short", tooShort),
            line("Replies too long", tooLong),
            line("Malformed replies", malformed),
            line("Modbus exceptions", exceptions),
            line("Reconnects", reconnects),
            std::string("Last round trip: ") +
                (lastRoundTripMs < 0 ? std::string("-") : std::to_string(lastRoundTripMs) + " ms")};
}

std::string StatisticsText(const LinkStatistics &statistics) {
    std::string text;
    for (const std::string &line : statistics.Lines())
        text += line + "\n";
    return text;
}

} // namespace serial
