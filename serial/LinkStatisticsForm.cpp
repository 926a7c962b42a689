#include "serial/LinkStatisticsForm.h"

namespace serial {

LinkStatisticsForm::LinkStatisticsForm(LinkStatistics &statistics, toolkit::EventLoop &loop)
    : RefreshTimer(loop, kRefreshMs, false), statistics_(statistics) {
    Window.setCaption(kLinkStatisticsCaption);
    Window.setVisible(false);
    ResetButton.setCaption(kResetCaption);
    CloseButton.setCaption(kCloseCaption);
    ResetButton.OnClick = [this] { Reset(); };
    CloseButton.OnClick = [this] { Window.Close(); };
    RefreshTimer.OnTimer = [this] { Refresh(); };
    // The figures are read only while somebody looks at them.
    Window.addObserver([this] {
        if (Window.visible() == RefreshTimer.enabled())
            return;
        if (Window.visible())
            Refresh();
        RefreshTimer.setEnabled(Window.visible());
    });
    Refresh();
}

void LinkStatisticsForm::Refresh() {
    const std::vector<std::string> lines = statistics_.Lines();
    for (std::size_t i = 0; i < Lines.size() && i < lines.size(); ++i)
        Lines[i].setCaption(lines[i]);
}

void LinkStatisticsForm::Reset() {
    statistics_.Reset();
    Refresh();
}

} // namespace serial
