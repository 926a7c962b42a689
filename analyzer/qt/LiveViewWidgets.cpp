/*
 * Connects the live view's headless frame to Qt widgets. Each of the three panels becomes a plain
 * widget whose geometry and visibility follow the panel. Inside it is a PaintBoxWidget that
 * repaints by asking the frame to copy that box's off-screen surface. A FrameWatcher passes
 * resizes of the frame widget on to the frame. A paint that finds a surface made for a different
 * pixel ratio asks for new surfaces through the ratioChanged callback.
 */
#include "analyzer/qt/LiveViewWidgets.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "canvas/qt/QPainterCanvas.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Guard.h"

namespace analyzer::qt {

namespace {

// A paint box: shows its surface by copying it, never by drawing the views.
class PaintBoxWidget : public QWidget {
public:
    PaintBoxWidget(QWidget* parent, toolkit::PaintBox& box, const display::TFrame_Test& frame,
                   std::function<void(double)> ratioChanged)
        : QWidget(parent), box_(box), frame_(frame), ratioChanged_(std::move(ratioChanged))
    {
        setObjectName(QString::fromStdString(box.name()));
        // The copy covers every pixel: Qt need not clear the widget first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The observer may outlive the widget; the QPointer turns a late notification into
        // nothing.
        QPointer<PaintBoxWidget> self(this);
        box.addObserver([self] {
            if (self)
                self->update();
        });
        toolkit::qt::BindMouse(this, box);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // When there is no surface for this box yet, the widget is filled black instead.
        const auto* surface = dynamic_cast<const canvas::QPainterCanvas*>(frame_.SurfaceOf(box_));
        canvas::QPainterCanvas target(*this);
        if (!surface) {
            target.setBrushColor(0x000000);
            target.FillRect({0, 0, width(), height()});
            return;
        }
        frame_.Paint(box_, target);
        // Replacing the surfaces is deferred to the event loop rather than done inside the paint.
        // The callback runs through the error guard, and the timer is dropped if the widget is
        // destroyed first. A new request is queued on every paint until the ratios match.
        const double ratio = devicePixelRatioF();
        if (surface->devicePixelRatio() != ratio && ratioChanged_)
            QTimer::singleShot(0, this, [this, ratio] {
                toolkit::qt::RunGuarded([this, ratio] { ratioChanged_(ratio); });
            });
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Keeps the headless box's size equal to the widget's size in logical pixels.
        box_.setSize(width(), height());
    }

private:
    toolkit::PaintBox& box_;
    const display::TFrame_Test& frame_;
    std::function<void(double)> ratioChanged_;
};

// A panel: placed and shown as its headless panel says; its paint box fills it.
QWidget* MakePanel(QWidget* frameWidget, display::TPanel& panel, toolkit::PaintBox& box,
                   const display::TFrame_Test& frame, std::function<void(double)> ratioChanged)
{
    auto* w = new QWidget(frameWidget);
    w->setObjectName(QString::fromStdString(panel.name()));
    auto* paintBox = new PaintBoxWidget(w, box, frame, std::move(ratioChanged));
    QPointer<QWidget> self(w);
    // Negative widths or heights in the bounds become 0, and each time the paint box is resized to
    // cover the whole panel.
    auto apply = [self, paintBox, &panel] {
        if (!self)
            return;
        const canvas::Rect& r = panel.bounds();
        self->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
        paintBox->setGeometry(0, 0, self->width(), self->height());
        self->setVisible(panel.visible());
    };
    panel.addObserver(apply);
    apply();
    return w;
}

// Keeps the frame's size current and reports resizes.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* frameWidget, display::TFrame_Test& frame, std::function<void()> resized)
        : QObject(frameWidget), widget_(frameWidget), frame_(frame), resized_(std::move(resized))
    {
        frameWidget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Resize) {
            // The frame and form sizes are updated before resized runs, so the callback sees
            // current sizes; returning the base result lets the widget still handle the resize
            // itself.
            frame_.SetFrameSize(widget_->width(), widget_->height());
            frame_.SetFormWidth(widget_->window()->width());
            if (resized_)
                toolkit::qt::RunGuarded(resized_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* widget_;
    display::TFrame_Test& frame_;
    std::function<void()> resized_;
};

} // namespace

// Each surface is created at the requested logical size with the captured ratio.
display::TFrame_Test::SurfaceFactory ScreenSurfaceFactory(double devicePixelRatio)
{
    return [devicePixelRatio](int width, int height) -> std::unique_ptr<canvas::Canvas> {
        return std::make_unique<canvas::QPainterCanvas>(width, height, devicePixelRatio);
    };
}

void BuildLiveView(QWidget* frameWidget, display::TFrame_Test& frame, std::function<void()> resized,
                   std::function<void(double)> ratioChanged)
{
    // In Qt, later siblings stack above earlier ones, so sPanel2, created last, lies above sPanel3
    // and sPanel1 where they overlap.
    MakePanel(frameWidget, frame.sPanel1, frame.PaintBox1, frame, ratioChanged);
    MakePanel(frameWidget, frame.sPanel3, frame.PaintBox4, frame, ratioChanged);
    MakePanel(frameWidget, frame.sPanel2, frame.PaintBox2, frame, ratioChanged);
    // The watcher is owned by frameWidget through its QObject parent.
    new FrameWatcher(frameWidget, frame, std::move(resized));
}

} // namespace analyzer::qt
