/*
 * Puts the record view into its frame widget as two parts, a paint box and a watcher.
 * RecordPaintBox observes PaintBox1 and schedules a repaint on each notification. In paintEvent it
 * lets the frame paint onto a QPainterCanvas, and it forwards mouse events to the frame's
 * PaintBox1 handlers. After each paint it compares the surface's pixel ratio with the widget's
 * and, if they differ, defers the ratioChanged callback. RecordFrameWatcher filters resize events
 * of the frame widget, passes the new size to SetFrameSize and then runs the resized callback. The
 * paint box, scroll bar and watcher are all Qt children of the frame widget and are deleted with
 * it.
 */
#include "analyzer/qt/RecordViewWidgets.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/qt/QPainterCanvas.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Guard.h"

namespace analyzer::qt {

namespace {

// Left and any other button, including no button at all, map to Left.
toolkit::MouseButton ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return toolkit::MouseButton::Right;
    case Qt::MiddleButton: return toolkit::MouseButton::Middle;
    default: return toolkit::MouseButton::Left;
    }
}

// The record view's paint box: shows the surface by copying it, never by drawing.
class RecordPaintBox : public QWidget {
public:
    RecordPaintBox(QWidget* parent, display::TFrame_Record& frame, std::function<void(double)> ratioChanged)
        : QWidget(parent), frame_(frame), ratioChanged_(std::move(ratioChanged))
    {
        setObjectName(QString::fromStdString(frame.PaintBox1.name()));
        // Qt does not clear the background first; this paintEvent covers the whole widget itself,
        // with either the frame's paint or a black fill.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Tracking delivers mouse moves even when no button is held.
        setMouseTracking(true);
        // The observer can outlive the widget. The QPointer becomes null once the widget is
        // destroyed, so a later notification does nothing.
        QPointer<RecordPaintBox> self(this);
        frame.PaintBox1.addObserver([self] {
            if (self)
                self->update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        display::QPainterCanvas target(*this);
        const auto* surface = dynamic_cast<const display::QPainterCanvas*>(frame_.Canvas_RecordWave.get());
        // A missing surface, or one that is not a QPainterCanvas, leaves the box filled black.
        if (!surface) {
            target.setBrushColor(0x000000);
            target.FillRect({0, 0, width(), height()});
            return;
        }
        frame_.Paint(target);
        const double ratio = devicePixelRatioF();
        // The callback is deferred with a zero-delay timer so it never runs inside this paint
        // event. Qt drops the timer if the widget is destroyed first. Each paint made while the
        // ratios differ queues one more callback.
        if (surface->devicePixelRatio() != ratio && ratioChanged_)
            QTimer::singleShot(0, this, [this, ratio] {
                toolkit::qt::RunGuarded([this, ratio] { ratioChanged_(ratio); });
            });
    }
    // Size changes reach the frame through RecordFrameWatcher, not through this override.
    void resizeEvent(QResizeEvent* event) override { QWidget::resizeEvent(event); }
    void mousePressEvent(QMouseEvent* e) override
    {
        const auto b = ButtonOf(e->button());
        // The floating-point position is rounded to whole pixels before it is forwarded.
        const QPoint at = e->position().toPoint();
        toolkit::qt::RunGuarded([&] { frame_.PaintBox1MouseDown(b, at.x(), at.y()); });
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint at = e->position().toPoint();
        toolkit::qt::RunGuarded([&] { frame_.PaintBox1MouseMove(at.x(), at.y()); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const auto b = ButtonOf(e->button());
        const QPoint at = e->position().toPoint();
        toolkit::qt::RunGuarded([&] { frame_.PaintBox1MouseUp(b, at.x(), at.y()); });
    }
    void enterEvent(QEnterEvent*) override
    {
        toolkit::qt::RunGuarded([&] { frame_.PaintBox1MouseEnter(); });
    }
    void leaveEvent(QEvent*) override
    {
        toolkit::qt::RunGuarded([&] { frame_.PaintBox1MouseLeave(); });
    }

private:
    display::TFrame_Record& frame_;
    std::function<void(double)> ratioChanged_;
};

class RecordFrameWatcher : public QObject {
public:
    RecordFrameWatcher(QWidget* frameWidget, display::TFrame_Record& frame, std::function<void()> resized)
        : QObject(frameWidget), widget_(frameWidget), frame_(frame), resized_(std::move(resized))
    {
        frameWidget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only resizes of the frame widget count, and the frame learns its new size before resized
        // runs.
        if (watched == widget_ && event->type() == QEvent::Resize) {
            frame_.SetFrameSize(widget_->width(), widget_->height());
            if (resized_)
                toolkit::qt::RunGuarded(resized_);
        }
        // Events are never consumed, so the widget still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* widget_;
    display::TFrame_Record& frame_;
    std::function<void()> resized_;
};

} // namespace

void BuildRecordView(QWidget* frameWidget, display::TFrame_Record& frame, std::function<void()> resized,
                     std::function<void(double)> ratioChanged)
{
    auto* layout = new QVBoxLayout(frameWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new RecordPaintBox(frameWidget, frame, std::move(ratioChanged)), 1);
    auto* scroll = new QScrollBar(Qt::Horizontal, frameWidget);
    scroll->setObjectName(QString::fromStdString(frame.sScrollBar1.name()));
    scroll->setFixedHeight(display::TFrame_Record::kScrollBarHeight);
    // A page step of 1 makes each page click move one position.
    scroll->setPageStep(1);
    layout->addWidget(scroll);
    toolkit::qt::Bind(scroll, frame.sScrollBar1);
    // The watcher's parent is the frame widget, which owns and deletes it.
    new RecordFrameWatcher(frameWidget, frame, std::move(resized));
}

} // namespace analyzer::qt
