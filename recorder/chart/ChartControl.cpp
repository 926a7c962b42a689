/*
 * TChart ties one chart's controls to handlers that change State and then call Draw, which renders
 * the whole chart through DrawChart onto the off-screen main_ and scale_ surfaces; the paint
 * boxes' repaints only copy those surfaces. CreateSurfaces has to run first, since Draw does
 * nothing while main_ is null. Layout stores the group size, computes the geometry in Arrange,
 * reloads the pen images and redraws. The navigation handlers move ScrollOffset and DisplayStep
 * and keep the scroll bar's thumb in step through SetScrollPosition. A press, move and release on
 * the chart is either a click, which toggles the statistics panel, or a drag, which scrolls the
 * Open chart.
 */
#include "recorder/chart/ChartControl.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "recorder/ToolbarTexts.h"
#include "recorder/ValueText.h"

namespace recorder {

namespace {

// Picks the control name by chart kind: `record` for the Record chart, `open` for any other kind.
const char* NameOf(ChartKind kind, const char* record, const char* open)
{
    return kind == ChartKind::Record ? record : open;
}

// Status panel 6 texts, indexed by State.RangeMode, which RangeButtonClick cycles through 0, 1, 2.
const char* const kRangeTexts[] = {"Range:Positive", "Range:Positive and negative", "Range:Negative"};

} // namespace

TChart::TChart(ChartKind k, RecordControlType& recording, std::array<toolkit::Label, kChannels>& names,
               toolkit::StatusBar& status, toolkit::EventLoop& loop)
    : kind(k), ChartBox(NameOf(k, "RecPaintBox", "OpenPaintBox")), RightBox(NameOf(k, "Pic5", "PaintBox2")),
      ScrollBar(NameOf(k, "SeSkinScrollBar1", "SeSkinScrollBar2")),
      RangeButton(NameOf(k, "SeSkinButton19", "SeSkinButton74")),
      Newer(NameOf(k, "SeSkinSpeedButton10", "SeSkinSpeedButton13")),
      Older(NameOf(k, "SeSkinSpeedButton11", "SeSkinSpeedButton14")),
      StepUp(NameOf(k, "SeSkinSpeedButton4", "SeSkinSpeedButton16")),
      StepDown(NameOf(k, "SeSkinSpeedButton12", "SeSkinSpeedButton15")), Names(names),
      DateLabel(NameOf(k, "RecordDateLabel", "OpenDateLabel")),
      TimeLabel(NameOf(k, "RecordTimeLabel", "OpenTimeLabel")), ScrollTimer(loop, 100), ZoomInTimer(loop, 25),
      ZoomOutTimer(loop, 25), recording_(recording), status_(status)
{
    ScrollBar.setRange(0, kScrollRange);
    ScrollBar.OnChange = [this] { ScrollBarChange(); };
    ScrollTimer.OnTimer = [this] { ScrollTimerTimer(); };
    ZoomInTimer.OnTimer = [this] { ZoomInTimerTimer(); };
    ZoomOutTimer.OnTimer = [this] { ZoomOutTimerTimer(); };
    RangeButton.setCaption("Range");
    RangeButton.setHint("单击选择数据显示范围");
    RangeButton.OnClick = [this] { RangeButtonClick(); };
    Newer.OnClick = [this] { NewerClick(); };
    Older.OnClick = [this] { OlderClick(); };
    StepUp.OnClick = [this] { StepUpClick(); };
    StepDown.OnClick = [this] { StepDownClick(); };
    // ToolbarButtons' order (Newer, Older, Step -, Step +) matches text entries 7 .. 10 and hint
    // entries 11 .. 14, so entry i of each run belongs to button i.
    for (int i = 0; i < 4; ++i) {
        ToolbarButtons()[i]->setCaption(kToolbarTexts[kFirstChartButtonText + i].english);
        ToolbarButtons()[i]->setHint(kToolbarTexts[kFirstChartHintText + i].english);
    }
    // Only x reaches the chart handlers; the button and y are dropped.
    ChartBox.OnMouseDown = [this](toolkit::MouseButton, int, int x, int) { ChartMouseDown(x); };
    ChartBox.OnMouseMove = [this](int, int x, int) { ChartMouseMove(x); };
    ChartBox.OnMouseUp = [this](toolkit::MouseButton, int, int x, int) { ChartMouseUp(x); };
    // A release anywhere on the right-hand panel toggles the statistics, with no drag check.
    RightBox.OnMouseUp = [this](toolkit::MouseButton, int, int, int) { ToggleStatistics(); };
    StripGroup.OnMouseMove = [this](int, int, int) { StripGroupMouseMove(); };
    for (int c = 0; c < kChannels; ++c) {
        ChartStrip& s = Strips[c];
        s.Channel.setCaption(std::string(kChannelNames[c]) + ":");
        s.ShowHide.setCaption("Hide");
        s.ShowHide.setHint("Show or hide the trace");
        s.ScaleUp.setCaption("+");
        s.ScaleUp.setHint("Enlarge the trace");
        s.ScaleDown.setCaption("-");
        s.ScaleDown.setHint("Reduce the trace");
        s.ShowHide.OnClick = [this, c] { ShowHideClick(c); };
        s.ScaleUp.OnClick = [this, c] { ScaleUpClick(c); };
        s.ScaleDown.OnClick = [this, c] { ScaleDownClick(c); };
        s.Area.OnMouseMove = [this, c](int, int, int) { StripMouseMove(c); };
        s.Area.OnMouseEnter = [this, c] { StripMouseMove(c); };
        s.Area.OnMouseLeave = [this] { StripGroupMouseMove(); };
        // The strip buttons start hidden; StripMouseMove later shows those of one strip at a time.
        for (auto* b : {&s.ShowHide, &s.ScaleUp, &s.ScaleDown})
            b->setVisible(false);
        Pens[c].setSize(kPenImageWidth, kPenImageHeight);
    }
    WaveGroup.setCaption(" Record Wave ");
    ParameterGroup.setCaption(" Parameters ");
    DateLabel.setCaption("Date: ");
    TimeLabel.setCaption("Time: ");
}

// --- Surfaces and drawing ---------------------------------------------------------------

void TChart::CreateSurfaces(int screenWidth, int screenHeight, SurfaceFactory factory)
{
    main_ = factory(kMainWidth, kMainHeight);
    // The scale surface is at least kWide wide and one pixel tall, so the 250-pixel statistics
    // panel fits even when the screen size passed is smaller.
    scale_ = factory(std::max(screenWidth, kWide), std::max(screenHeight, 1));
}

void TChart::PaintChart(canvas::Canvas& target) const
{
    if (main_)
        main_->CopyTo(target);
}

void TChart::PaintRight(canvas::Canvas& target) const
{
    if (scale_)
        scale_->CopyTo(target);
}

void TChart::Draw()
{
    if (!main_)
        return;
    // Clamping to the surfaces' sizes keeps DrawChart inside them; scale_ is used without a check,
    // so this relies on CreateSurfaces having made both surfaces.
    const int W = std::clamp(ChartBox.width(), 0, main_->width());
    const int H = std::clamp(ChartBox.height(), 0, main_->height());
    const int W2 = std::clamp(RightBox.width(), 0, scale_->width());
    const int H2 = std::clamp(RightBox.height(), 0, scale_->height());
    std::array<std::string, kChannels> units;
    for (int c = 0; c < kChannels; ++c)
        units[c] = StatsUnit ? StatsUnit(c) : recording_.UnitName[c];
    last_ = DrawChart(kind, State, recording_, units, ChartSurfaces{*main_, W, H, *scale_, W2, H2}, &status_);
    // Channels that this draw did not trace keep their previous pen top.
    for (int c = 0; c < kChannels; ++c)
        if (last_.traced[c])
            PenTop[c] = last_.penTop[c];
    ChartBox.invalidate();
    RightBox.invalidate();
}

// --- Layout -------------------------------------------------------------------------------

void TChart::Arrange()
{
    ChartGeometry g;
    const int pw = std::max(groupWidth_ - 10, 0), ph = std::max(groupHeight_ - 21, 0);
    g.panel = {5, 16, 5 + pw, 16 + ph};
    // Arrange works like this: a group of 800 x 400 with RightWidth 50 gives pw 790, ph 379,
    // bottom 359 and rightLeft 745, so pens span x 5..30, the chart 30..745, the right panel
    // 745..795 and the range button 746..794. Capping the right width leaves at least the pen
    // strip.
    const int right = std::min(RightWidth, std::max(pw - kPenStrip, 0));
    const int bottom = std::max(ph - kBottomRow, 0);
    const int x0 = g.panel.Left, y0 = g.panel.Top;
    const int rightLeft = x0 + std::max(pw - right, kPenStrip);
    g.pens = {x0, y0, x0 + kPenStrip, y0 + bottom};
    g.chart = {x0 + kPenStrip, y0, rightLeft, y0 + bottom};
    g.right = {rightLeft, y0, rightLeft + right, y0 + bottom};
    g.scroll = {x0 + kPenStrip, y0 + bottom, rightLeft, y0 + ph};
    // The range button follows the right-hand panel's left edge.
    g.range = {rightLeft + 1, y0 + bottom, std::max(rightLeft + 1, x0 + pw - 1), y0 + ph};
    geometry_ = g;
    // Only the two paint boxes are resized here; the other widgets are placed by LayoutChanged.
    ChartBox.setSize(g.chart.Width(), g.chart.Height());
    RightBox.setSize(g.right.Width(), g.right.Height());
    if (LayoutChanged)
        LayoutChanged();
}

void TChart::Layout(int groupWidth, int groupHeight, const std::string& penDir)
{
    groupWidth_ = groupWidth;
    groupHeight_ = groupHeight;
    Arrange();
    // The pen images. A missing file leaves its image empty; the chart draws all the same.
    std::string missing;
    for (int c = 0; c < kChannels; ++c) {
        const std::filesystem::path path = std::filesystem::path(penDir) / "PenData" / kPenImageNames[c];
        // The error_code overload keeps a missing or unreadable directory from throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            Pens[c].LoadFromFile(path.string());
        } else {
            Pens[c].LoadFromFile("");
            missing += (missing.empty() ? "" : ", ") + std::string(kPenImageNames[c]);
        }
    }
    // missingTold_ makes the message come at most once per chart, however many layouts still find
    // files missing.
    if (!missing.empty() && !missingTold_) {
        missingTold_ = true;
        if (PenImagesMissing)
            PenImagesMissing("  Pen images missing in " + (std::filesystem::path(penDir) / "PenData").string() + ": " +
                             missing + ". The charts are drawn without them.  ");
    }
    Draw();
}

void TChart::SetRightWidth(int width)
{
    RightWidth = width;
    // Before the first Layout there is no group size, so only the redraw happens.
    if (groupWidth_ > 0)
        Arrange();
    Draw();
}

// --- Navigation -------------------------------------------------------------------------

void TChart::SetScrollPosition()
{
    const int n = Samples();
    if (n == 0)
        return;
    // The program's own move of the thumb is not a user's scroll.
    settingScroll_ = true;
    // The thumb is ScrollOffset scaled to 0 .. 450. For example, 9000 samples at offset 1000 put
    // it at 50. The early return for zero samples avoids dividing by zero.
    ScrollBar.setPosition(static_cast<int>(std::nearbyint(State.ScrollOffset * double(kScrollRange) / n)));
    settingScroll_ = false;
}

void TChart::ResetForRecording()
{
    State.DisplayStep = 1;
    State.ScrollOffset = 0;
    // The thumb is moved under the guard, so ScrollBarChange ignores it and the offset just set
    // stays.
    settingScroll_ = true;
    ScrollBar.setPosition(0);
    settingScroll_ = false;
    if (StepChanged)
        StepChanged();
}

void TChart::RangeButtonClick()
{
    State.RangeMode = (State.RangeMode + 1) % 3;
    Draw();
    status_.setPanelText(6, kRangeTexts[State.RangeMode]);
}

void TChart::NewerClick()
{
    Older.setEnabled(true);
    // At the newest end this click only disables Newer. Reaching 0 by the 300-sample step leaves
    // Newer enabled until the next click.
    if (State.ScrollOffset < 1)
        Newer.setEnabled(false);
    else
        State.ScrollOffset = std::max(0, State.ScrollOffset - 300);
    SetScrollPosition();
    Draw();
}

void TChart::OlderClick()
{
    Newer.setEnabled(true);
    const int n = Samples();
    // The Open chart steps while offset + 500 stays below n. The Record chart needs 2 x offset +
    // 500 < n. With 2000 samples the Open chart reaches 1500 and the Record chart stops at 1000.
    const bool room =
        kind == ChartKind::Open ? State.ScrollOffset + 500 < n : State.ScrollOffset + 500 < n - State.ScrollOffset;
    if (room)
        State.ScrollOffset += 500;
    else
        Older.setEnabled(false);
    SetScrollPosition();
    Draw();
}

void TChart::StepUpClick()
{
    // Steps up only while the samples per step exceed 95% of the chart's width. For example, 3000
    // samples on 700 pixels (limit 665) go from step 4 (750) to 5, and at step 5 (600) the button
    // disables.
    if (Samples() / std::max(1, State.DisplayStep) > static_cast<int>(std::nearbyint(0.95 * ChartBox.width())))
        ++State.DisplayStep;
    else
        StepUp.setEnabled(false);
    StepDown.setEnabled(true);
    if (StepChanged)
        StepChanged();
    SetScrollPosition();
    Draw();
}

void TChart::StepDownClick()
{
    // The step never goes below 1.
    if (State.DisplayStep < 2)
        StepDown.setEnabled(false);
    else
        --State.DisplayStep;
    StepUp.setEnabled(true);
    if (StepChanged)
        StepChanged();
    SetScrollPosition();
    Draw();
}

void TChart::ScrollBarChange()
{
    if (settingScroll_)
        return;
    // The product is formed in long long so that n times 450 cannot overflow. The offset changes
    // only with more than 450 samples and with enough left after the skip to fill 95% of the
    // width; the redraw waits for ScrollTimer.
    const long long n = Samples();
    const long long skipped = n * ScrollBar.position() / kScrollRange;
    if (n > kScrollRange && n - skipped > 0.95 * ChartBox.width()) {
        State.ScrollOffset = static_cast<int>(skipped);
        ScrollTimer.setEnabled(true);
    }
}

void TChart::ScrollTimerTimer()
{
    // One-shot: the timer stops itself before the deferred redraw.
    ScrollTimer.setEnabled(false);
    Draw();
}

// --- Mouse --------------------------------------------------------------------------------

void TChart::ChartMouseDown(int x)
{
    pressed_ = true;
    dragged_ = false;
    downX_ = x;
    downOffset_ = State.ScrollOffset;
}

void TChart::ChartMouseMove(int x)
{
    // Moving more than 2 pixels from the press counts as a drag; smaller jitter still ends as a
    // click.
    if (pressed_ && std::abs(x - downX_) > 2)
        dragged_ = true;
    if (pressed_ && kind == ChartKind::Open) {
        // Dragging: the chart follows the mouse, one sample per pixel, between the
        // newest end and 500 samples short of the oldest.
        const int limit = std::max(0, Samples() - 500);
        // Dragging right lowers the offset, towards newer samples. For example, a press at x 300
        // with offset 100, moved to x 250, gives offset 150.
        const int offset = std::clamp(downOffset_ + (downX_ - x), 0, limit);
        if (offset != State.ScrollOffset) {
            State.ScrollOffset = offset;
            SetScrollPosition();
            Draw();
        }
        return;
    }
    // A press on the Record chart does nothing here; the cursor follows only while no button is
    // held.
    if (!pressed_)
        ShowCursor(x);
}

void TChart::ChartMouseUp(int)
{
    const bool click = pressed_ && !dragged_;
    pressed_ = false;
    dragged_ = false;
    if (click)
        ToggleStatistics();
}

void TChart::ShowCursor(int x)
{
    // Redrawing first erases the previous cursor line before the new dotted one is drawn.
    Draw();
    if (!main_)
        return;
    main_->setPenColor(kCursorColor);
    main_->setPenWidth(1);
    main_->setPenStyle(canvas::PenStyle::Dot);
    main_->setBrushColor(kChartBackground);
    main_->MoveTo(x, 0);
    main_->LineTo(x, ChartBox.height());
    ChartBox.invalidate();
    const int n = Samples();
    if (n == 0)
        return;
    // Column 0 is the newest sample shown. For example, 1000 samples, offset 100, step 2 and x 50
    // give index 1000 - 201 = 799.
    const long long index =
        static_cast<long long>(n) - (State.ScrollOffset + static_cast<long long>(x) * State.DisplayStep + 1);
    if (index < 0 || index >= n)
        return;
    const double time = recording_.Times[static_cast<std::size_t>(index)];
    DateLabel.setCaption("Date: " + DateText(time) + (kind == ChartKind::Open ? "      " : "  "));
    TimeLabel.setCaption("Time: " + TimeText(time) + "  ");
    for (int c = 0; c < kChannels; ++c) {
        const std::string unit = CursorUnit ? CursorUnit(c) : recording_.UnitName[c];
        ShowLabelValue(Strips[c].Value, " " + unit, 6, recording_.Values[c][static_cast<std::size_t>(index)]);
    }
}

void TChart::ToggleStatistics()
{
    State.StatsShown = !State.StatsShown;
    // The Open chart switches width at once. The Record chart widens or narrows through its
    // timers, stopping the opposite timer first so the two cannot both run.
    if (kind == ChartKind::Open) {
        SetRightWidth(State.StatsShown ? kWide : kNarrow);
        return;
    }
    (State.StatsShown ? ZoomOutTimer : ZoomInTimer).setEnabled(false);
    (State.StatsShown ? ZoomInTimer : ZoomOutTimer).setEnabled(true);
    ChartBox.invalidate();
}

void TChart::ZoomInTimerTimer()
{
    // A step is 200, so from kNarrow a single tick reaches kWide and stops the timer.
    const int width = RightWidth + 200;
    if (width >= kWide)
        ZoomInTimer.setEnabled(false);
    SetRightWidth(width);
}

void TChart::ZoomOutTimerTimer()
{
    const int width = RightWidth - 200;
    if (width <= kNarrow)
        ZoomOutTimer.setEnabled(false);
    SetRightWidth(width);
}

// --- Channel strips -------------------------------------------------------------------------

void TChart::EnableScaleButtons(int c)
{
    const bool shown = State.ChannelShown[c] != 0;
    // While the channel is hidden both scale buttons are disabled.
    Strips[c].ScaleUp.setEnabled(shown && State.ScaleIndex[c] < MaxScaleIndex());
    Strips[c].ScaleDown.setEnabled(shown && State.ScaleIndex[c] > 0);
}

void TChart::ShowHideClick(int c)
{
    // `shown` is the new state: true when the channel was hidden.
    const bool shown = State.ChannelShown[c] == 0;
    State.ChannelShown[c] = shown ? 1 : 0;
    ChartStrip& s = Strips[c];
    s.Channel.setEnabled(shown);
    Names[c].setEnabled(shown);
    // Only the Open chart greys the readout value with its channel.
    if (kind == ChartKind::Open)
        s.Value.setEnabled(shown);
    s.ShowHide.setCaption(shown ? "Hide" : "Show");
    // Each scale button comes back only while there is a step left in its direction, so
    // no click can take the index outside the table.
    EnableScaleButtons(c);
    Pens[c].setVisible(shown);
    Draw();
}

void TChart::ScaleUpClick(int c)
{
    // The guard keeps ScaleIndex inside 0 .. MaxScaleIndex(), so ScaleTable is indexed only within
    // that range.
    if (State.ScaleIndex[c] < MaxScaleIndex()) {
        ++State.ScaleIndex[c];
        State.ScaleFactor[c] = ScaleTable[State.ScaleIndex[c]];
    }
    EnableScaleButtons(c);
    Draw();
}

void TChart::ScaleDownClick(int c)
{
    if (State.ScaleIndex[c] > 0) {
        --State.ScaleIndex[c];
        State.ScaleFactor[c] = ScaleTable[State.ScaleIndex[c]];
    }
    EnableScaleButtons(c);
    Draw();
}

void TChart::StripMouseMove(int channel)
{
    // A channel of -1, as StripGroupMouseMove passes, matches no strip and hides every strip's
    // buttons.
    for (int c = 0; c < kChannels; ++c)
        for (auto* b : {&Strips[c].ShowHide, &Strips[c].ScaleUp, &Strips[c].ScaleDown})
            b->setVisible(c == channel);
}

void TChart::StripGroupMouseMove()
{
    StripMouseMove(-1);
}

} // namespace recorder
