// Secondary windows, pictures and the mouse, through real Qt widgets and events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <string>
#include <vector>

#include "toolkit/Controls.h"
#include "toolkit/qt/Bindings.h"

namespace {

// Owns the QApplication each test needs. argc and argv are members declared before app, so they
// are initialised first and live as long as the application that refers to them.
struct App {
    int argc = 1;
    char name[20] = "window_bindings";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

} // namespace

TEST(WindowBinding, TheWidgetFollowsTheWindowAndItsCloseButtonAsksTheWindow)
{
    App app;
    QWidget main;
    // The widget is parented to main but flagged Qt::Window, so it is its own top-level window
    // while main owns and deletes it.
    auto* widget = new QWidget(&main, Qt::Window);
    toolkit::Window window("Form2", 320, 200);
    window.setCaption("Communication Port");
    // Binding copies the window's caption, size and hidden state onto the widget at once.
    toolkit::qt::BindWindow(widget, window);
    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(widget->windowTitle(), QString("Communication Port"));
    EXPECT_EQ(widget->size(), QSize(320, 200));
    EXPECT_TRUE(widget->isWindow());

    window.Show();
    EXPECT_TRUE(widget->isVisible());
    // Showing the secondary window must not show its parent, which stays hidden.
    EXPECT_FALSE(main.isVisible()); // not modal, and not tied to showing the main window
    window.SetClientSize(400, 250);
    EXPECT_EQ(widget->size(), QSize(400, 250));

    // The user's close button: the query keeps it open, then lets it close.
    bool allow = false;
    int closed = 0;
    window.OnCloseQuery = [&] { return allow; };
    window.OnClose = [&] { ++closed; };
    // QWidget::close sends a close event, which the binding passes to the window's close query. A
    // refusal leaves both the widget and the window visible and does not run OnClose.
    widget->close();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(window.visible());
    allow = true;
    widget->close();
    EXPECT_FALSE(widget->isVisible());
    EXPECT_FALSE(window.visible());
    // Only the allowed close reached OnClose.
    EXPECT_EQ(closed, 1);

    // A resize by the user becomes the window's client size.
    window.Show();
    widget->resize(500, 260);
    // The resize is processed before the client size is read; the binding carries the user's size
    // back into the window.
    QApplication::processEvents();
    EXPECT_EQ(window.ClientWidth(), 500);
    EXPECT_EQ(window.ClientHeight(), 260);
}

TEST(ImageBinding, ShowsThePngAtTheControlsSizeAndSaysWhenItCannot)
{
    App app;
    QTemporaryDir dir;
    const QString path = dir.filePath("1.png");
    // A 25 by 14 solid red PNG is written to a temporary directory, so the test loads a real file.
    QImage picture(25, 14, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    ASSERT_TRUE(picture.save(path, "PNG"));

    QLabel label;
    toolkit::Image pen("Image1");
    pen.setSize(25, 14);
    toolkit::qt::Bind(&label, pen);
    // Before any load, the label has no pixmap.
    EXPECT_TRUE(label.pixmap().isNull());
    pen.LoadFromFile(path.toStdString());
    // With a back end bound, loading reads the file and sets loaded, unlike the headless Image.
    EXPECT_TRUE(pen.loaded());
    ASSERT_FALSE(label.pixmap().isNull());
    EXPECT_EQ(label.pixmap().size(), QSize(25, 14));
    EXPECT_EQ(label.size(), QSize(25, 14));
    // The centre pixel checks that the picture's content, not just a pixmap of the right size,
    // reached the label.
    EXPECT_EQ(label.pixmap().toImage().pixelColor(12, 7), QColor(255, 0, 0));

    pen.LoadFromFile(dir.filePath("missing.png").toStdString());
    EXPECT_FALSE(pen.loaded());
    // A failed load clears loaded and also removes the earlier pixmap rather than keeping it.
    EXPECT_TRUE(label.pixmap().isNull());
}

TEST(MouseBinding, PressMoveReleaseEnterAndLeaveReachThePaintBox)
{
    App app;
    QWidget widget;
    widget.resize(200, 100);
    toolkit::PaintBox box("PaintBox1");
    std::vector<std::string> seen;
    box.OnMouseDown = [&](toolkit::MouseButton b, int shift, int x, int y) {
        seen.push_back("down " + std::to_string(static_cast<int>(b)) + " " + std::to_string(shift) + " " +
                       std::to_string(x) + "," + std::to_string(y));
    };
    box.OnMouseMove = [&](int shift, int x, int y) {
        seen.push_back("move " + std::to_string(shift) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    box.OnMouseUp = [&](toolkit::MouseButton b, int shift, int x, int y) {
        seen.push_back("up " + std::to_string(static_cast<int>(b)) + " " + std::to_string(shift) + " " +
                       std::to_string(x) + "," + std::to_string(y));
    };
    box.OnMouseEnter = [&] { seen.push_back("enter"); };
    box.OnMouseLeave = [&] { seen.push_back("leave"); };
    toolkit::qt::BindMouse(&widget, box);
    // Mouse tracking is turned on so that moves arrive without a button held.
    EXPECT_TRUE(widget.hasMouseTracking());

    const QPointF global(0, 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), global);
    QCoreApplication::sendEvent(&widget, &enter);
    // In the expected log, Left maps to 0 and Shift to 1.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QCoreApplication::sendEvent(&widget, &press);
    // A move reports modifiers only: Shift plus Control gives 3, and the held left button adds
    // nothing to that value.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), global, Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier | Qt::ControlModifier);
    QCoreApplication::sendEvent(&widget, &move);
    // The release reports the button that changed, Right as 1, although no button is still held,
    // and Alt maps to 4.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(31, 41), global, Qt::RightButton, Qt::NoButton,
                        Qt::AltModifier);
    QCoreApplication::sendEvent(&widget, &release);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
    EXPECT_EQ(seen, (std::vector<std::string>{"enter", "down 0 1 10,20", "move 3 30,40", "up 1 4 31,41",
                                              "leave"}));
}
