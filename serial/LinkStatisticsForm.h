#pragma once
#include <array>
#include <functional>
#include <string>

#include "serial/LinkStatistics.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace toolkit {
class EventLoop;
}

namespace serial {

// The texts of the statistics window: its caption, the figures' captions and its two
// buttons. English until the program gives its language's.
struct LinkStatisticsTexts {
    std::string Caption = "Link Statistics";
    StatisticsCaptions Figures = EnglishStatisticsCaptions();
    std::string Reset = "Reset";
    std::string Close = "Close";
};

// Where the programs' language files keep those texts: section "Statistics", one key per
// text (in the order Caption, the eleven figures, Reset, Close).
inline constexpr char kStatisticsSection[] = "Statistics";
inline constexpr const char *kStatisticsKeys[14] = {
    "Title",            "Requests_sent",     "Replies_accepted",  "CRC_failures", "Time_outs",
    "Resends",          "Replies_too_short", "Replies_too_long",  "Malformed_replies",
    "Modbus_exceptions", "Reconnects",       "Last_round_trip",   "Reset",        "Close"};
// The texts read through `read(section, key, english)`, which gives the English text
// where the file has none.
LinkStatisticsTexts ReadLinkStatisticsTexts(
    const std::function<std::string(const char *section, const char *key, const std::string &english)> &read);

// The link statistics window of both programs: a secondary window, shown without
// blocking the main one, with one label per figure and a reset button. While it is
// shown the labels follow the statistics every half second; reset zeroes them.
class LinkStatisticsForm {
public:
    LinkStatisticsForm(LinkStatistics &statistics, toolkit::EventLoop &loop);

    static constexpr int kRefreshMs = 500;
    static constexpr int kLines = 11; // the lines of LinkStatistics::Lines()

    toolkit::Window Window{"LinkStatisticsForm", 280, 300};
    std::array<toolkit::Label, kLines> Lines;
    toolkit::Button ResetButton{"ResetButton"};
    toolkit::Button CloseButton{"CloseButton"};
    toolkit::Timer RefreshTimer;

    // The window's texts in the program's language; the labels follow at once.
    void SetTexts(const LinkStatisticsTexts &texts);

    // Brings the labels up to date with the statistics.
    void Refresh();
    // The reset button: zeroes every figure and shows the zeros.
    void Reset();

private:
    LinkStatistics &statistics_;
    StatisticsCaptions captions_ = EnglishStatisticsCaptions();
};

} // namespace serial
