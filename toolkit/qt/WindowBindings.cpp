// Bindings of the controls that need Qt events rather than signals: secondary windows,
// pictures and the mouse over a paint box.
#include <QCloseEvent>
#include <QEnterEvent>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Guard.h"

namespace toolkit::qt {

namespace {

MouseButton ButtonOf(Qt::MouseButton button)
{
    // Any other button, including Qt::NoButton on a plain move, is reported as Left.
    switch (button) {
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return MouseButton::Left;
    }
}

// Bit flags: Shift 1, Ctrl 2, Alt 4; Shift with Ctrl held gives 3.
int ShiftOf(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

// Turns a window's close and resize events into the control's.
class WindowFilter : public QObject {
public:
    // Parented to the window, so Qt deletes the filter together with the widget.
    WindowFilter(QWidget* window, Window& control) : QObject(window), control_(control) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            // The control decides; its Hide reaches the widget through the binding.
            event->ignore();
            RunGuarded([this] { control_.Close(); });
            // Returning true stops the event here, so Qt never closes the window on its own.
            return true;
        }
        if (event->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            // Comparing first stops a loop: when the binding resizes the widget to match the
            // control, the sizes are equal and nothing is written back.
            if (size.width() != control_.ClientWidth() || size.height() != control_.ClientHeight())
                control_.SetClientSize(size.width(), size.height());
        }
        // Resize events still reach the widget so it lays itself out.
        return false;
    }

private:
    Window& control_;
};

class MouseFilter : public QObject {
public:
    MouseFilter(QWidget* widget, PaintBox& control) : QObject(widget), control_(control)
    {
        widget->setMouseTracking(true); // moves without a button held, too
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // The position is in the widget's own coordinates, rounded to whole pixels.
            const QPoint at = e->position().toPoint();
            const int shift = ShiftOf(e->modifiers());
            const MouseButton button = ButtonOf(e->button());
            const QEvent::Type type = event->type();
            // RunGuarded calls the lambda before returning, so the locals captured by reference
            // are still alive.
            RunGuarded([&] {
                if (type == QEvent::MouseButtonPress)
                    control_.mouseDown(button, shift, at.x(), at.y());
                else if (type == QEvent::MouseButtonRelease)
                    control_.mouseUp(button, shift, at.x(), at.y());
                else
                    control_.mouseMove(shift, at.x(), at.y());
            });
            break;
        }
        case QEvent::Enter:
            RunGuarded([this] { control_.mouseEnter(); });
            break;
        case QEvent::Leave:
            RunGuarded([this] { control_.mouseLeave(); });
            break;
        default:
            break;
        }
        // Mouse events are always passed on, so the widget's own handling still runs.
        return false;
    }

private:
    PaintBox& control_;
};

} // namespace

void Bind(QLabel* widget, Image& control)
{
    // The label may be deleted before the control; the guard then turns later refreshes into
    // no-ops.
    QPointer<QLabel> label(widget);
    auto refresh = [label, &control] {
        if (!label)
            return;
        label->setVisible(control.visible());
        label->setEnabled(control.enabled());
        QPixmap picture;
        // An empty picture name skips the load and a file Qt can't read fails it; either way a
        // null pixmap clears the label and the control is told it isn't loaded.
        const bool loaded = !control.picture().empty() &&
                            picture.load(QString::fromStdString(control.picture()));
        // With a positive width and height the picture is stretched to exactly that size, aspect
        // ratio not kept; otherwise it keeps its own size.
        if (loaded && control.width() > 0 && control.height() > 0)
            picture = picture.scaled(control.width(), control.height());
        label->setPixmap(picture);
        if (control.width() > 0 && control.height() > 0)
            label->setFixedSize(control.width(), control.height());
        control.setLoaded(loaded);
    };
    control.addObserver(refresh);
    // Run once now so the widget matches the control before any change is notified.
    refresh();
}

void BindWindow(QWidget* window, Window& control)
{
    // Forces a top-level window even though the widget may have a parent.
    window->setWindowFlag(Qt::Window, true);
    window->installEventFilter(new WindowFilter(window, control));
    QPointer<QWidget> w(window);
    auto refresh = [w, &control] {
        if (!w)
            return;
        w->setWindowTitle(QString::fromStdString(control.caption()));
        // A zero or negative client size leaves the widget's size alone.
        if (control.ClientWidth() > 0 && control.ClientHeight() > 0 &&
            (w->width() != control.ClientWidth() || w->height() != control.ClientHeight()))
            w->resize(control.ClientWidth(), control.ClientHeight());
        w->setEnabled(control.enabled());
        // Checked first, so refreshes for other properties never show or hide the widget again.
        if (w->isVisible() != control.visible())
            w->setVisible(control.visible());
    };
    control.addObserver(refresh);
    refresh();
}

void BindMouse(QWidget* widget, PaintBox& control)
{
    // The filter becomes a child of the widget and is deleted with it.
    widget->installEventFilter(new MouseFilter(widget, control));
}

} // namespace toolkit::qt
