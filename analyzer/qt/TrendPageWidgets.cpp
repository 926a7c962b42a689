/*
 * Builds the trend page's widgets. BuildTrendRibbon fills a ribbon row with the interval combo
 * box, four buttons and the file label. BuildTrendFrame lays out the parameter check boxes and
 * zoom buttons above the plot, with a scroll bar and readout label below it. TrendPlotWidget draws
 * the page onto a QPainterCanvas on every paint and turns wheel, drag, move and leave events into
 * TrendPage calls. Each of those calls gets the widget's current area. The page's Repaint hook is
 * set to schedule a plot update, which lets the page ask for a redraw.
 */
#include "analyzer/qt/TrendPageWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <optional>

#include "analyzer/TrendPage.h"
#include "canvas/qt/QPainterCanvas.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Guard.h"

namespace analyzer::qt {

namespace tq = toolkit::qt;

namespace {

// Draws the page's plot and hands it the mouse.
class TrendPlotWidget : public QWidget {
public:
    TrendPlotWidget(QWidget* parent, TrendPage& page) : QWidget(parent), page_(page)
    {
        setMouseTracking(true);
        setMinimumHeight(200);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    canvas::Rect area() const { return canvas::Rect{0, 0, width(), height()}; }
    void paintEvent(QPaintEvent*) override
    {
        tq::RunGuarded([this] {
            canvas::QPainterCanvas c(*this);
            page_.Draw(c, area());
        });
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // One wheel notch is 120 units, and integer division drops partial notches: 240 gives 2
        // steps, while a touchpad delta of 60 gives 0.
        const int steps = e->angleDelta().y() / 120;
        const int x = static_cast<int>(e->position().x());
        tq::RunGuarded([&] { page_.Wheel(area(), steps, x); });
        // Accepting the event keeps the wheel from scrolling a parent widget.
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Only the left button starts a drag, anchored at the press position.
        if (e->button() == Qt::LeftButton)
            dragX_ = static_cast<int>(e->position().x());
    }
    // Any button release ends the drag.
    void mouseReleaseEvent(QMouseEvent*) override { dragX_.reset(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const int x = static_cast<int>(e->position().x());
        tq::RunGuarded([&] {
            // A drag needs both a recorded anchor and the left button still held. The anchor moves
            // on each event, so the deltas add up. For example, a press at 100, then moves to 110
            // and 115, gives Drag(10) and then Drag(5).
            if (dragX_ && (e->buttons() & Qt::LeftButton)) {
                page_.Drag(area(), x - *dragX_);
                dragX_ = x;
            }
            // The pointer position is reported on every move, with or without a drag.
            page_.MouseAt(area(), x);
        });
    }
    void leaveEvent(QEvent*) override
    {
        // An empty position tells the page the pointer has left the plot.
        tq::RunGuarded([&] { page_.MouseAt(area(), std::nullopt); });
    }

private:
    TrendPage& page_;
    std::optional<int> dragX_;
};

QToolButton* RibbonButton(QWidget* parent, toolkit::Button& control)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    b->setMinimumHeight(44);
    tq::Bind(b, control);
    return b;
}

} // namespace

void BuildTrendRibbon(QWidget* parent, QHBoxLayout* row, TrendPage& page)
{
    auto* interval = new QComboBox(parent);
    interval->setMinimumWidth(90);
    tq::Bind(interval, page.IntervalList);
    row->addWidget(interval);
    // The buttons are added in this order, left to right, after the interval box.
    for (toolkit::Button* b : {&page.FileButton, &page.StartButton, &page.StopButton, &page.OpenButton})
        row->addWidget(RibbonButton(parent, *b));
    auto* file = new QLabel(parent);
    // Plain text format keeps a file name from being read as rich text.
    file->setTextFormat(Qt::PlainText);
    tq::Bind(file, page.FileLabel);
    row->addWidget(file);
}

void BuildTrendFrame(QWidget* frame, TrendPage& page)
{
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(4, 4, 4, 4);
    auto* boxes = new QHBoxLayout;
    // One check box is added per entry of ParameterBoxes, in the same order.
    for (auto& box : page.ParameterBoxes) {
        auto* b = new QCheckBox(frame);
        tq::Bind(b, *box);
        boxes->addWidget(b);
    }
    boxes->addStretch(1);
    for (toolkit::Button* control : {&page.ZoomOutButton, &page.ZoomInButton}) {
        auto* b = new QPushButton(frame);
        b->setFixedWidth(32);
        tq::Bind(b, *control);
        boxes->addWidget(b);
    }
    v->addLayout(boxes);
    auto* plot = new TrendPlotWidget(frame, page);
    v->addWidget(plot, 1);
    auto* scroll = new QScrollBar(Qt::Horizontal, frame);
    tq::Bind(scroll, page.ScrollBar);
    v->addWidget(scroll);
    auto* readout = new QLabel(frame);
    readout->setTextFormat(Qt::PlainText);
    readout->setMinimumHeight(20);
    tq::Bind(readout, page.ReadoutLabel);
    v->addWidget(readout);
    // The page triggers a repaint through Repaint; update() only schedules a paint event, so
    // several requests merge into one.
    page.Repaint = [plot] { plot->update(); };
}

} // namespace analyzer::qt
