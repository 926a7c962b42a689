/*
 * Exercises the link counters and the window that shows them. LinkStatistics files each rejected
 * reply under one counter by comparing its length with the expected one. It times a round trip
 * only from the latest RequestSent to the next accepted reply. Lines and StatisticsText render one
 * captioned line per figure, and their count must match the form's kLines. LinkStatisticsForm,
 * driven by a VirtualEventLoop, refreshes its labels when shown and every 500 ms while visible.
 * Its Reset button zeroes the shared figures, and closing it stops the timer.
 */
#include <gtest/gtest.h>

#include "serial/LinkStatistics.h"
#include "serial/LinkStatisticsForm.h"
#include "toolkit/VirtualEventLoop.h"

using serial::LinkStatistics;

TEST(LinkStatistics, RejectedRepliesAreCountedByTheirLengthAgainstTheExpectedOne) {
    // counter is a pointer to the LinkStatistics member that one rejection of this length is
    // expected to raise.
    struct Case {
        std::size_t length, expected;
        std::uint64_t LinkStatistics::*counter;
    };
    // An equal length is a CRC failure, a shorter one is too short and a longer one is too long;
    // for example, 3238 bytes of an expected 6477 count as too short.
    const Case cases[] = {
        {9, 9, &LinkStatistics::crcErrors},     {6477, 6477, &LinkStatistics::crcErrors},
        {0, 9, &LinkStatistics::tooShort},      {3238, 6477, &LinkStatistics::tooShort},
        {6479, 6477, &LinkStatistics::tooLong}, {6514, 6477, &LinkStatistics::tooLong},
    };
    for (const Case &c : cases) {
        LinkStatistics s;
        s.ReplyRejected(c.length, c.expected);
        // s.*c.counter reads the member that the case selects through its member pointer.
        EXPECT_EQ(s.*c.counter, 1u) << c.length << " of " << c.expected;
        EXPECT_EQ(s.Rejected(), 1u) << c.length << " of " << c.expected;
        EXPECT_EQ(s.accepted, 0u);
    }
}

TEST(LinkStatistics, RoundTripRunsFromTheRequestToTheReplyThatAnswersIt) {
    LinkStatistics s;
    EXPECT_EQ(s.lastRoundTripMs, -1);
    s.RequestSent(1000);
    s.ReplyAccepted(1420);
    // The round trip is 1420 − 1000 = 420 ms.
    EXPECT_EQ(s.lastRoundTripMs, 420);
    // Streamed packets answer no request: the round trip stays.
    s.ReplyAccepted(1700);
    EXPECT_EQ(s.lastRoundTripMs, 420);
    // A request whose reply was turned away is answered by the resend's reply, timed
    // from the resend.
    s.RequestSent(2000);
    s.ReplyRejected(3, 9);
    s.RequestSent(2500);
    s.ReplyAccepted(2530);
    // The round trip is timed from the resend at 2500 ms, not from the first request at 2000 ms:
    // 2530 − 2500 = 30.
    EXPECT_EQ(s.lastRoundTripMs, 30);
    // Three RequestSent calls were made, and three replies were accepted (at 1420, 1700 and 2530
    // ms).
    EXPECT_EQ(s.requests, 3u);
    EXPECT_EQ(s.accepted, 3u);

    // Reset forgets the request in flight as well as the figures.
    s.RequestSent(3000);
    s.Reset();
    s.ReplyAccepted(3100);
    // The reply at 3100 ms is still counted, but with no request remembered it sets no round trip,
    // so the value stays at -1.
    EXPECT_EQ(s.lastRoundTripMs, -1);
    EXPECT_EQ(s.requests, 0u);
    EXPECT_EQ(s.accepted, 1u);
}

TEST(LinkStatistics, TextHasOneCaptionedLinePerFigure) {
    LinkStatistics s;
    s.RequestSent(0);
    s.ReplyAccepted(12);
    s.TimedOut();
    s.Resent();
    s.Resent();
    s.Reconnected();
    s.Exception();
    s.Malformed();
    EXPECT_EQ(serial::StatisticsText(s), "Requests sent: 1\n"
                                         "Replies accepted: 1\n"
                                         "CRC failures: 0\n"
                                         "Time-outs: 1\n"
                                         "Resends: 2\n"
                                         "Replies too short: 0\n"
                                         "Replies too long: 0\n"
                                         "Malformed replies: 1\n"
                                         "Modbus exceptions: 1\n"
                                         "Reconnects: 1\n"
                                         "Last round trip: 12 ms\n");
    // Lines returns as many lines as the form has labels, so each figure gets exactly one label.
    EXPECT_EQ(s.Lines().size(), static_cast<std::size_t>(serial::LinkStatisticsForm::kLines));
    // A round trip of -1 is shown as "-" instead of a number.
    EXPECT_EQ(LinkStatistics{}.Lines().back(), "Last round trip: -");
}

TEST(LinkStatisticsForm, FollowsTheFiguresOnlyWhileShownAndResetZeroesThem) {
    toolkit::VirtualEventLoop loop;
    LinkStatistics s;
    serial::LinkStatisticsForm form(s, loop);
    EXPECT_FALSE(form.Window.visible());
    EXPECT_EQ(form.Window.caption(), "Link Statistics");

    s.RequestSent(0);
    loop.advance(2000);
    // Two seconds pass while the window is hidden, and the label still shows the figure from
    // construction.
    EXPECT_EQ(form.Lines[0].caption(), "Requests sent: 0") << "hidden: not refreshed";

    form.Window.Show();
    // Show refreshes the labels at once, without waiting for the timer.
    EXPECT_EQ(form.Lines[0].caption(), "Requests sent: 1") << "refreshed when shown";
    s.RequestSent(10);
    s.ReplyAccepted(30);
    // The window follows the figures every half second.
    constexpr int kHalfSecond = 500;
    // After 499 ms the labels are unchanged, and the 500th millisecond brings the refresh.
    loop.advance(kHalfSecond - 1);
    EXPECT_EQ(form.Lines[0].caption(), "Requests sent: 1");
    loop.advance(1);
    EXPECT_EQ(form.Lines[0].caption(), "Requests sent: 2");
    EXPECT_EQ(form.Lines[1].caption(), "Replies accepted: 1");
    // The round trip is 30 − 10 = 20 ms, shown on the eleventh and last line.
    EXPECT_EQ(form.Lines[10].caption(), "Last round trip: 20 ms");

    // Reset zeroes the LinkStatistics the form was built on and redraws the labels straight away.
    form.ResetButton.click();
    EXPECT_EQ(s.requests, 0u);
    EXPECT_EQ(form.Lines[0].caption(), "Requests sent: 0");
    EXPECT_EQ(form.Lines[10].caption(), "Last round trip: -");

    form.CloseButton.click();
    EXPECT_FALSE(form.Window.visible());
    // Closing hides the window and disables the refresh timer, so nothing is redrawn while it is
    // hidden.
    EXPECT_FALSE(form.RefreshTimer.enabled());
}
