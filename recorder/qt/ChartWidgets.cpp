/*
 * Builds the Qt widgets of a Record or Open Record page and ties each one to a control of TChart.
 * BuildChartPage first sizes the chart's drawing surfaces to the screen, then stacks a ChartGroup
 * above a group of twelve channel strips. In ChartGroup, each resize runs the chart's layout pass,
 * and the chart's LayoutChanged hook calls place() to move the parts to Geometry(). SurfaceBox
 * repaints by having the chart paint into a QPainterCanvas over the widget. Observers hold
 * QPointers, so a notification that arrives after a widget is deleted does nothing.
 */
#include "recorder/qt/ChartWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "canvas/qt/QPainterCanvas.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Guard.h"

namespace recorder::qt {

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QRect ToQRect(const canvas::Rect& r)
{
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// A paint box whose repaint copies one of the chart's surfaces.
class SurfaceBox : public QWidget {
public:
    // `right` picks which box and which paint method the widget serves: RightBox with PaintRight,
    // or ChartBox with PaintChart.
    SurfaceBox(QWidget* parent, TChart& chart, bool right) : QWidget(parent), chart_(chart), right_(right)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        toolkit::PaintBox& box = right ? chart.RightBox : chart.ChartBox;
        setObjectName(Q(box.name()));
        toolkit::qt::BindMouse(this, box);
        // The observer stays in the chart's box after this widget goes; the QPointer becomes null
        // when the widget is deleted, so a later change skips update().
        QPointer<SurfaceBox> self(this);
        box.addObserver([self] {
            if (self)
                self->update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        canvas::QPainterCanvas target(*this);
        if (right_)
            chart_.PaintRight(target);
        else
            chart_.PaintChart(target);
    }

private:
    TChart& chart_;
    bool right_;
};

// The " Record Wave " group box: places the chart's parts where its layout pass says,
// and runs the layout pass on every resize.
class ChartGroup : public QGroupBox {
public:
    ChartGroup(TChart& chart, std::string penDir) : chart_(chart), penDir_(std::move(penDir))
    {
        toolkit::qt::BindTitle(this, chart.WaveGroup);
        pens_ = new QWidget(this);
        pens_->setAutoFillBackground(true);
        QPalette white = pens_->palette();
        white.setColor(QPalette::Window, Qt::white);
        pens_->setPalette(white);
        for (int c = 0; c < kChannels; ++c) {
            penLabels_[c] = new QLabel(pens_);
            // Names run Image1 to Image12 for the Record chart and Image13 to Image24 for the Open
            // chart, so channel 0 of the Open chart is Image13.
            penLabels_[c]->setObjectName(QString("Image%1").arg(c + 1 + (chart.kind == ChartKind::Open ? 12 : 0)));
            toolkit::qt::Bind(penLabels_[c], chart.Pens[c]);
        }
        box_ = new SurfaceBox(this, chart, false);
        right_ = new SurfaceBox(this, chart, true);
        scroll_ = new QScrollBar(Qt::Horizontal, this);
        scroll_->setObjectName(Q(chart.ScrollBar.name()));
        scroll_->setPageStep(1);
        toolkit::qt::Bind(scroll_, chart.ScrollBar);
        range_ = new QPushButton(this);
        range_->setObjectName(Q(chart.RangeButton.name()));
        toolkit::qt::Bind(range_, chart.RangeButton);

        QPointer<ChartGroup> self(this);
        chart.LayoutChanged = [self] {
            if (self)
                self->place();
        };
        // A ChartBox notification can change PenTop, so the pen labels are moved again without
        // placing the other parts.
        chart.ChartBox.addObserver([self] {
            if (self)
                self->placePens();
        });
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QGroupBox::resizeEvent(e);
        // The pass gets the group box's whole size and the pen folder; its rectangles reach the
        // widgets through Geometry() when LayoutChanged fires.
        toolkit::qt::RunGuarded([this] { chart_.Layout(width(), height(), penDir_); });
    }

private:
    // Copies each rectangle of the last layout pass onto its widget, then moves the pen labels,
    // whose tops are relative to the pen panel.
    void place()
    {
        const ChartGeometry& g = chart_.Geometry();
        pens_->setGeometry(ToQRect(g.pens));
        box_->setGeometry(ToQRect(g.chart));
        right_->setGeometry(ToQRect(g.right));
        scroll_->setGeometry(ToQRect(g.scroll));
        range_->setGeometry(ToQRect(g.range));
        placePens();
    }
    void placePens()
    {
        for (int c = 0; c < kChannels; ++c)
            penLabels_[c]->move(0, chart_.PenTop[c]);
    }

    TChart& chart_;
    std::string penDir_;
    QWidget* pens_;
    std::array<QLabel*, kChannels> penLabels_{};
    SurfaceBox* box_;
    SurfaceBox* right_;
    QScrollBar* scroll_;
    QPushButton* range_;
};

// Text colour of a channel label: white on the channel colour, grey on yellow.
QString ChannelStyle(int c)
{
    // FromBgr turns the stored colour into a QColor; only channel index 4 gets grey text, the
    // others white, and a disabled label is grey on grey whatever its channel.
    const QColor back = toolkit::qt::FromBgr(kChannelColors[c]);
    return QString("QLabel { background: %1; color: %2; font-weight: bold; padding: 1px 3px; }"
                   "QLabel:disabled { background: #c0c0c0; color: #808080; }")
        .arg(back.name(), c == 4 ? "#808080" : "white");
}

// Lays out one strip in a grid: row 0 holds the channel label and the name, which spans columns 1
// to 3; row 1 holds the value panel and the ShowHide, ScaleUp and ScaleDown buttons in columns 1,
// 2 and 3. Mouse input over the frame goes to the strip's Area.
QWidget* BuildStrip(TChart& chart, toolkit::Label& nameControl, int c, QWidget* parent)
{
    ChartStrip& s = chart.Strips[c];
    auto* strip = new QFrame(parent);
    strip->setFrameShape(QFrame::StyledPanel);
    toolkit::qt::BindMouse(strip, s.Area);
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(4, 3, 4, 3);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(2);
    auto* channel = new QLabel(strip);
    channel->setStyleSheet(ChannelStyle(c));
    toolkit::qt::Bind(channel, s.Channel);
    auto* name = new QLabel(strip);
    name->setMinimumWidth(40);
    toolkit::qt::Bind(name, nameControl);
    auto* value = new QLabel(strip);
    value->setFrameShape(QFrame::Panel);
    value->setFrameShadow(QFrame::Sunken);
    value->setStyleSheet("QLabel { background: white; color: black; }");
    value->setMinimumWidth(80);
    toolkit::qt::Bind(value, s.Value);
    grid->addWidget(channel, 0, 0);
    grid->addWidget(name, 0, 1, 1, 3);
    grid->addWidget(value, 1, 0);
    int column = 1;
    for (toolkit::Button* b : {&s.ShowHide, &s.ScaleUp, &s.ScaleDown}) {
        auto* button = new QToolButton(strip);
        button->setAutoRaise(false);
        button->setFixedHeight(20);
        button->setMinimumWidth(b == &s.ShowHide ? 40 : 22);
        // Hidden buttons keep their room, so the strip does not jump under the mouse.
        QSizePolicy keep = button->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        button->setSizePolicy(keep);
        toolkit::qt::Bind(button, *b);
        grid->addWidget(button, 1, column++);
    }
    // Only column 0 stretches, so extra width goes to the channel label and the value, not to the
    // buttons.
    grid->setColumnStretch(0, 1);
    return strip;
}

} // namespace

QWidget* BuildChartPage(TChart& chart, std::array<toolkit::Label, kChannels>& names, const std::string& penDir)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the surfaces are made for 1920 x 1080 at pixel ratio 1.
    const QSize screenSize = screen ? screen->size() : QSize(1920, 1080);
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    chart.CreateSurfaces(screenSize.width(), screenSize.height(),
                         [ratio](int w, int h) { return std::make_unique<canvas::QPainterCanvas>(w, h, ratio); });

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    // Stretch 1 gives the chart group all spare height; the parameters group keeps its natural
    // height.
    layout->addWidget(new ChartGroup(chart, penDir), 1);

    auto* group = new QGroupBox(page);
    toolkit::qt::BindTitle(group, chart.ParameterGroup);
    toolkit::qt::BindMouse(group, chart.StripGroup);
    auto* strips = new QGridLayout(group);
    strips->setContentsMargins(6, 4, 6, 6);
    strips->setSpacing(4);
    auto* date = new QLabel(group);
    auto* time = new QLabel(group);
    toolkit::qt::Bind(date, chart.DateLabel);
    toolkit::qt::Bind(time, chart.TimeLabel);
    auto* readout = new QHBoxLayout;
    readout->addWidget(date);
    readout->addWidget(time);
    readout->addStretch(1);
    // The date and time readout spans row 0 across the six strip columns.
    strips->addLayout(readout, 0, 0, 1, 6);
    for (int c = 0; c < kChannels; ++c)
        strips->addWidget(BuildStrip(chart, names[c], c, group), 1 + c / 6, c % 6);
    layout->addWidget(group);
    return page;
}

void AddChartButtons(QToolBar* bar, TChart& chart)
{
    // Makes one tool button per chart toolbar button, in the order ToolbarButtons gives, each
    // named after its control.
    for (toolkit::Button* button : chart.ToolbarButtons()) {
        auto* tool = new QToolButton(bar);
        tool->setObjectName(Q(button->name()));
        toolkit::qt::Bind(tool, *button);
        bar->addWidget(tool);
    }
}

} // namespace recorder::qt
