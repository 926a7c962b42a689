/*
 * Counts the events of a request-and-reply link and turns them into captioned text lines.
 * RequestSent and ReplyAccepted share the send time and a waiting flag, from which the last round
 * trip is taken.
 */
#include "serial/LinkStatistics.h"

namespace serial {

void LinkStatistics::RequestSent(std::int64_t nowMs) {
    ++requests;
    sentAtMs_ = nowMs;
    awaitingReply_ = true;
}

// Every accepted reply is counted, but only the first one after a request sets the round trip:
// sent at 1000 and accepted at 1045 gives 45 ms.
void LinkStatistics::ReplyAccepted(std::int64_t nowMs) {
    ++accepted;
    if (!awaitingReply_)
        return;
    lastRoundTripMs = nowMs - sentAtMs_;
    awaitingReply_ = false;
}

// A rejected reply of the expected length counts as a CRC failure.
void LinkStatistics::ReplyRejected(std::size_t length, std::size_t expected) {
    if (length < expected)
        ++tooShort;
    else if (length > expected)
        ++tooLong;
    else
        ++crcErrors;
}

const StatisticsCaptions &EnglishStatisticsCaptions() {
    static const StatisticsCaptions captions = {
        "Requests sent",     "Replies accepted", "CRC failures",      "Time-outs",
        "Resends",           "Replies too short", "Replies too long", "Malformed replies",
        "Modbus exceptions", "Reconnects",        "Last round trip"};
    return captions;
}

std::vector<std::string> LinkStatistics::Lines(const StatisticsCaptions &captions) const {
    const std::uint64_t values[] = {requests, accepted, crcErrors, timeouts,   resends,
                                    tooShort, tooLong,  malformed, exceptions, reconnects};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::size(values); ++i)
        lines.push_back(captions[i] + ": " + std::to_string(values[i]));
    // A negative round trip prints as "-".
    lines.push_back(captions[10] + ": " +
                    (lastRoundTripMs < 0 ? std::string("-") : std::to_string(lastRoundTripMs) + " ms"));
    return lines;
}

std::string StatisticsText(const LinkStatistics &statistics) {
    std::string text;
    for (const std::string &line : statistics.Lines())
        text += line + "\n";
    return text;
}

} // namespace serial
