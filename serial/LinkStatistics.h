#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace serial {

// The captions of the figures, in the order of LinkStatistics::Lines().
using StatisticsCaptions = std::array<std::string, 11>;
// The English ones, which the --stats summaries print in every language.
const StatisticsCaptions &EnglishStatisticsCaptions();

// How healthy a request-reply link is: what went out, what came back whole, and why the
// rest was turned away. Both programs count into one of these as their acquisition runs;
// their statistics windows and the --stats summaries print its lines. Times come from
// the caller's clock (the program's event loop), so a virtual clock gives exact figures.
struct LinkStatistics {
    std::uint64_t requests = 0;   // request frames written to the port
    std::uint64_t accepted = 0;   // replies that passed every check
    std::uint64_t crcErrors = 0;  // replies of the right length with a bad CRC
    std::uint64_t timeouts = 0;   // requests whose reply never came in time
    std::uint64_t resends = 0;    // requests sent again after a time-out or a rejected reply
    std::uint64_t tooShort = 0;   // rejected replies shorter than the one asked for
    std::uint64_t tooLong = 0;    // rejected replies longer than the one asked for
    std::uint64_t malformed = 0;  // good CRC, but not the answer asked for
    std::uint64_t exceptions = 0; // Modbus exception replies
    std::uint64_t reconnects = 0; // the port closed and opened again after the device went
    // Milliseconds from the last request to the reply accepted for it; -1 before any.
    std::int64_t lastRoundTripMs = -1;

    // A request went out at `nowMs`.
    void RequestSent(std::int64_t nowMs);
    // A reply was accepted at `nowMs`: it answers the last request unless that one has
    // been answered already (a streamed packet answers none).
    void ReplyAccepted(std::int64_t nowMs);
    // A reply failed its check: counted by its length against the length of the reply
    // expected (equal: a damaged CRC; shorter or longer: the frame itself is wrong).
    void ReplyRejected(std::size_t length, std::size_t expected);
    void Malformed() { ++malformed; }
    void Exception() { ++exceptions; }
    void TimedOut() { ++timeouts; }
    void Resent() { ++resends; }
    void Reconnected() { ++reconnects; }

    // Zeroes every figure and forgets the request in flight.
    void Reset() { *this = LinkStatistics{}; }

    // Replies turned away for any reason.
    std::uint64_t Rejected() const {
        return crcErrors + tooShort + tooLong + malformed + exceptions;
    }

    // One "Caption: value" line per figure, in a fixed order, with the given captions.
    std::vector<std::string> Lines(const StatisticsCaptions &captions = EnglishStatisticsCaptions()) const;

private:
    std::int64_t sentAtMs_ = 0;
    bool awaitingReply_ = false;
};

// The lines of Lines() joined with "\n", ending in one.
std::string StatisticsText(const LinkStatistics &statistics);

} // namespace serial
