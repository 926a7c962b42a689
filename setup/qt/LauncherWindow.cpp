/*
 * Builds the frameless launcher window from fixed layout records: a picture that paints the
 * background and drags the window, a centred notice label, and styled push buttons wired to the
 * form's handlers. Each button click calls its TForm1 member function and then closes the window
 * if the form asks for that. The picture's drag tries the window system's own move once per press,
 * on the first movement. If that is refused, it moves the window by the mouse's travel since the
 * press. CentreOnScreen places the fixed-size window in the middle of its screen's usable area.
 */
#include "setup/qt/LauncherWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "setup/qt/Background.h"

namespace setup::qt {

namespace {

// Every child is placed at absolute pixel coordinates taken straight from its layout record.
QRect Rect(const ControlLayout& c) { return QRect(c.left, c.top, c.width, c.height); }

// The buttons' skin: a raised, rounded face in the picture's colours.
constexpr char kButtonStyle[] = R"(
QPushButton {
    color: white;
    border: 1px solid #5f8cb8;
    border-radius: 4px;
    padding: 0 6px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2f6ea8, stop:1 #174a7c);
}
QPushButton:hover {
    border-color: #f2c12e;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3b82c4, stop:1 #1d5a94);
}
QPushButton:pressed { background: #123a63; }
QPushButton:focus { border-color: #f2c12e; }
)";

} // namespace

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromUtf8(kImage1.name));
    setGeometry(Rect(kImage1));
    // DrawBackground covers the whole widget, so Qt need not clear it before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawBackground(painter, size());
}

void PictureWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The manual fallback adds the mouse's travel since this press to windowAtPress_: with a press
    // at (500,300) and the window at (100,100), the mouse at (520,310) puts the window at
    // (120,110).
    dragging_ = true;
    systemMoveTried_ = false;
    pressGlobal_ = event->globalPosition().toPoint();
    windowAtPress_ = window()->pos();
}

void PictureWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // Only the first movement of a press tries startSystemMove; when there is no native handle or
    // the move is refused, the rest of this drag is done by hand without asking again.
    if (!systemMoveTried_) {
        systemMoveTried_ = true;
        QWindow* handle = window()->windowHandle();
        if (handle && handle->startSystemMove()) {
            // The window system moves the window from here on and keeps the mouse.
            dragging_ = false;
            return;
        }
    }
    window()->move(windowAtPress_ + (event->globalPosition().toPoint() - pressGlobal_));
}

void PictureWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves a left-button drag running.
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

LauncherWindow::LauncherWindow(TForm1& form) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), form_(form)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setWindowIcon(LauncherIcon());
    setFixedSize(kClientWidth, kClientHeight);
    QFont font = QGuiApplication::font();
    font.setPointSize(kFontPoints);
    setFont(font);

    // The window owns the picture as its child, so no pointer to it is kept.
    new PictureWidget(this);

    auto* notice = new QLabel(QString::fromUtf8(kLabel1.caption), this);
    notice->setObjectName(QString::fromUtf8(kLabel1.name));
    notice->setGeometry(Rect(kLabel1));
    notice->setAttribute(Qt::WA_TranslucentBackground);
    // Dragging works over the notice too: the picture beneath receives the mouse.
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setStyleSheet(QStringLiteral("color: #b8cce0; background: transparent;"));
    notice->setAlignment(Qt::AlignCenter);

    AddButton(kSeSkinButton1, &TForm1::SeSkinButton1Click);
    AddButton(kSeSkinButton3, &TForm1::SeSkinButton3Click);
    AddButton(kSeSkinButton5, &TForm1::SeSkinButton5Click);
    AddButton(kSeSkinButton4, &TForm1::SeSkinButton4Click);
    // Each entry of kTabOrder is chained to the next, n − 1 calls for n entries; buttons are found
    // by object name, so every name there must be one passed to AddButton, or findChild yields
    // null.
    for (std::size_t i = 0; i + 1 < kTabOrder.size(); ++i)
        setTabOrder(findChild<QPushButton*>(QString::fromUtf8(kTabOrder[i]->name)),
                    findChild<QPushButton*>(QString::fromUtf8(kTabOrder[i + 1]->name)));
    // The first entry of the tab order starts with the focus, so kTabOrder must not be empty.
    findChild<QPushButton*>(QString::fromUtf8(kTabOrder[0]->name))->setFocus();
}

QPushButton* LauncherWindow::AddButton(const ControlLayout& layout, void (TForm1::*handler)())
{
    auto* button = new QPushButton(QString::fromUtf8(layout.caption), this);
    button->setObjectName(QString::fromUtf8(layout.name));
    button->setGeometry(Rect(layout));
    button->setStyleSheet(QString::fromUtf8(kButtonStyle));
    button->setCursor(Qt::PointingHandCursor);
    TForm1* form = &form_;
    // The window is the connection's context, so the connection ends when the window is destroyed.
    connect(button, &QPushButton::clicked, this, [this, form, handler] {
        (form->*handler)();
        // The handler runs first, so it can itself ask for the window to close on this same click.
        if (form->CloseRequested())
            close();
    });
    return button;
}

void LauncherWindow::CentreOnScreen()
{
    // Before the window is shown it may have no screen yet; then the primary screen is used, and
    // with none at all the position is left alone.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), size());
    // The available geometry leaves out panels; on a 1920×1040 area at the origin, a 400×300
    // window gets its top-left at (760,370).
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace setup::qt
