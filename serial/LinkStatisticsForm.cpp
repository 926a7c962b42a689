/*
 * Fills the link statistics window's texts from the program's language file and keeps its eleven
 * labels in step with a LinkStatistics the form holds by reference, so that object must outlive
 * the form. Labels are rewritten only by Refresh, which the text setter, the reset button and the
 * half-second timer all call. The timer runs only while the window is visible.
 */
#include "serial/LinkStatisticsForm.h"

namespace serial {

LinkStatisticsTexts ReadLinkStatisticsTexts(
    const std::function<std::string(const char *section, const char *key, const std::string &english)> &read) {
    LinkStatisticsTexts texts;
    // Each read gets the default-constructed English text as its fallback. Key 0 is the caption,
    // keys 1 to 11 the figures, and 12 and 13 the buttons.
    texts.Caption = read(kStatisticsSection, kStatisticsKeys[0], texts.Caption);
    for (std::size_t i = 0; i < texts.Figures.size(); ++i)
        texts.Figures[i] = read(kStatisticsSection, kStatisticsKeys[1 + i], texts.Figures[i]);
    texts.Reset = read(kStatisticsSection, kStatisticsKeys[12], texts.Reset);
    texts.Close = read(kStatisticsSection, kStatisticsKeys[13], texts.Close);
    return texts;
}

LinkStatisticsForm::LinkStatisticsForm(LinkStatistics &statistics, toolkit::EventLoop &loop)
    : RefreshTimer(loop, kRefreshMs, false), statistics_(statistics) {
    Window.setVisible(false);
    SetTexts(LinkStatisticsTexts{});
    ResetButton.OnClick = [this] { Reset(); };
    CloseButton.OnClick = [this] { Window.Close(); };
    RefreshTimer.OnTimer = [this] { Refresh(); };
    // The figures are read only while somebody looks at them.
    Window.addObserver([this] {
        // Returns when visibility and timer already agree, so observer calls for other window
        // changes do not refresh. On showing, the refresh puts current figures up at once instead
        // of after 500 ms.
        if (Window.visible() == RefreshTimer.enabled())
            return;
        if (Window.visible())
            Refresh();
        RefreshTimer.setEnabled(Window.visible());
    });
}

void LinkStatisticsForm::SetTexts(const LinkStatisticsTexts &texts) {
    Window.setCaption(texts.Caption);
    ResetButton.setCaption(texts.Reset);
    CloseButton.setCaption(texts.Close);
    captions_ = texts.Figures;
    Refresh();
}

void LinkStatisticsForm::Refresh() {
    const std::vector<std::string> lines = statistics_.Lines(captions_);
    for (std::size_t i = 0; i < Lines.size() && i < lines.size(); ++i)
        Lines[i].setCaption(lines[i]);
}

void LinkStatisticsForm::Reset() {
    // Zeroes the shared object itself, so the programs' counting also starts again from zero.
    statistics_.Reset();
    Refresh();
}

} // namespace serial
