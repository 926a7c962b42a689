#pragma once
#include <array>
#include <string>

#include "serial/LinkStatistics.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace toolkit {
class EventLoop;
}

namespace serial {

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

    // Brings the labels up to date with the statistics.
    void Refresh();
    // The reset button: zeroes every figure and shows the zeros.
    void Reset();

private:
    LinkStatistics &statistics_;
};

// Captions of the window and its buttons.
inline constexpr char kLinkStatisticsCaption[] = "Link Statistics";
inline constexpr char kResetCaption[] = "Reset";
inline constexpr char kCloseCaption[] = "Close";

} // namespace serial
