/*
 * Builds a separate top-level window with one selectable label per Label control and a
 * right-aligned row of buttons. It binds each widget and the window to its control and adds an
 * Escape shortcut. An observer places the window over its parent and brings it forward each time
 * the control becomes visible.
 */
#include "toolkit/qt/ReadoutWindow.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <memory>

#include "toolkit/Controls.h"
#include "toolkit/qt/Bindings.h"

namespace toolkit::qt {

QWidget *BuildReadoutWindow(QWidget *parent, Window &window, std::span<Label> lines,
                            std::span<Button *const> buttons) {
    auto *widget = new QWidget(parent, Qt::Window);
    widget->setObjectName(QString::fromStdString(window.name()));
    auto *layout = new QVBoxLayout(widget);
    for (Label &line : lines) {
        auto *label = new QLabel(widget);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Bind(label, line);
        layout->addWidget(label);
    }
    // The stretch keeps the labels at the top and the buttons at the bottom as the window grows.
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right.
    row->addStretch(1);
    for (Button *button : buttons) {
        auto *push = new QPushButton(widget);
        Bind(push, *button);
        row->addWidget(push);
    }
    layout->addLayout(row);
    BindWindow(widget, window);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), widget);
    QObject::connect(escape, &QShortcut::activated, widget, [&window] { window.Close(); });
    // Remembers the last visibility seen, so only a change from hidden to shown recentres the
    // window; other notifications leave it where the user put it.
    auto shown = std::make_shared<bool>(false);
    // The QPointer goes null once the widget is deleted, and the observer then does nothing.
    QPointer<QWidget> w(widget);
    window.addObserver([w, shown, &window] {
        if (!w || window.visible() == *shown)
            return;
        *shown = window.visible();
        if (!*shown)
            return;
        if (QWidget *over = w->parentWidget())
            w->move(over->geometry().center() - QPoint(w->width() / 2, w->height() / 2));
        w->raise();
        w->activateWindow();
    });
    return widget;
}

} // namespace toolkit::qt
