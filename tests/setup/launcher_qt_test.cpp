// The launcher window: controls where they belong, keyboard order, dragging from the
// picture (and from the notice over it) moves the window, and the buttons still reach
// their handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <fstream>

#include "setup/qt/LauncherWindow.h"
#include "setup/qt/QtDesktop.h"
#include "tests/setup/LauncherFixture.h"

using namespace setup_test;

namespace {

struct App {
    int argc = 1;
    char name[18] = "launcher_qt_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses the left button at `local` on `widget`, moves by `by` and releases.
void Drag(QWidget* widget, QPoint local, QPoint by)
{
    const QPoint global = widget->mapToGlobal(local);
    SendMouse(widget, QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, local + by / 2, global + by / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, local + by, global + by, Qt::NoButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, local + by, global + by, Qt::LeftButton, Qt::NoButton);
}

} // namespace

TEST(LauncherWindow, ControlsAndKeyboardOrder)
{
    App app;
    FakePlatform platform;
    setup::TForm1 form(platform, platform, platform, kSelf);
    setup::qt::LauncherWindow window(form);
    EXPECT_EQ(window.size(), QSize(546, 319));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowTitle(), "Setup");

    const struct {
        const char* name;
        QRect rect;
        const char* caption;
    } controls[] = {
        {"SeSkinButton1", {328, 120, 193, 25}, "安装主程序 / Install Applications"},
        {"SeSkinButton3", {328, 168, 193, 25}, "安装USB驱动 / Install USB Driver"},
        {"SeSkinButton5", {328, 216, 193, 25}, "用户手册 / User Manual"},
        {"SeSkinButton4", {440, 256, 81, 25}, "关闭 / Close"},
    };
    for (const auto& c : controls) {
        auto* button = window.findChild<QPushButton*>(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->geometry(), c.rect) << c.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption)) << c.name;
    }
    auto* picture = window.findChild<QWidget*>("Image1");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->geometry(), QRect(0, 0, 546, 319));
    auto* notice = window.findChild<QLabel*>("Label1");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->geometry(), QRect(112, 280, 211, 13));
    EXPECT_FALSE(notice->text().isEmpty());

    // Tab goes install, close, manual, driver, and round again.
    const char* order[] = {"SeSkinButton1", "SeSkinButton4", "SeSkinButton5", "SeSkinButton3", "SeSkinButton1"};
    for (int i = 0; i + 1 < 5; ++i) {
        auto* from = window.findChild<QPushButton*>(order[i]);
        QWidget* next = from->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus || !qobject_cast<QPushButton*>(next))
            next = next->nextInFocusChain();
        EXPECT_EQ(next->objectName(), order[i + 1]) << "after " << order[i];
    }
}

TEST_F(MediumFixture, DraggingMovesTheWindowAndButtonsStillClick)
{
    App app;
    FakePlatform platform;
    setup::TForm1 form(platform, platform, platform, kSelf);
    setup::qt::LauncherWindow window(form);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* picture = window.findChild<QWidget*>("Image1");
    Drag(picture, QPoint(40, 40), QPoint(50, 30));
    EXPECT_EQ(window.pos(), QPoint(150, 130));

    // Over the notice the picture beneath takes the mouse.
    auto* notice = window.findChild<QLabel*>("Label1");
    QWidget* under = window.childAt(notice->geometry().center());
    EXPECT_EQ(under, picture);
    Drag(under, notice->geometry().center(), QPoint(-20, 10));
    EXPECT_EQ(window.pos(), QPoint(130, 140));

    // A move without the button held moves nothing.
    SendMouse(picture, QEvent::MouseMove, QPoint(60, 60), picture->mapToGlobal(QPoint(90, 90)),
              Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.pos(), QPoint(130, 140));

    QTest::mouseClick(window.findChild<QPushButton*>("SeSkinButton5"), Qt::LeftButton);
    QTest::mouseClick(window.findChild<QPushButton*>("SeSkinButton1"), Qt::LeftButton);
    EXPECT_EQ(platform.opened, (std::vector<std::string>{"Manual.pdf", setup::kApplicationsPackage}));

    QTest::mouseClick(window.findChild<QPushButton*>("SeSkinButton4"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

// The Qt back end hands the desktop one argument, even for a name with blanks: a
// stand-in xdg-open first on the PATH writes down what it was given.
TEST_F(MediumFixture, DesktopBackEndHandsOneFileUrl)
{
    const fs::path stub = scratch_ / "bin";
    const fs::path log = scratch_ / "xdg-open.log";
    fs::create_directories(stub);
    {
        std::ofstream script(stub / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log.string() << ".part'\nmv '"
               << log.string() << ".part' '" << log.string() << "'\n";
    }
    fs::permissions(stub / "xdg-open", fs::perms::owner_all);
    const std::string path = std::string(stub.string()) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    App app;

    setup::qt::QtDesktopServices desktop;
    ASSERT_TRUE(desktop.OpenFile(setup::kApplicationsPackage));
    for (int i = 0; i < 100 && !fs::exists(log); ++i)
        QTest::qWait(50);
    std::ifstream in(log);
    std::string count, url;
    std::getline(in, count);
    std::getline(in, url);
    EXPECT_EQ(count, "1");
    // A file URL from Qt's desktop services, or the path itself from the fallback.
    const QString given = QString::fromStdString(url);
    const QString file = given.startsWith("file:") ? QUrl(given).toLocalFile() : given;
    EXPECT_EQ(file.toStdString(), (medium_ / setup::kApplicationsPackage).string()) << url;
}

// Install USB Driver with the real pkexec back end: a stand-in pkexec first on the PATH
// writes down its arguments, each on a line of its own, and what it was given is exactly
// the launcher, the option and the rule's full path (a path with a blank stays one
// argument). Without pkexec on the PATH nothing runs and the message shows the commands.
TEST_F(MediumFixture, InstallUsbDriverRunsPkexecWithTheRuleAsOneArgument)
{
    const fs::path withPkexec = scratch_ / "with", without = scratch_ / "without";
    const fs::path log = scratch_ / "pkexec.log";
    fs::create_directories(withPkexec);
    fs::create_directories(without);
    {
        std::ofstream script(withPkexec / "pkexec");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log.string() << "'\necho done by the stand-in\n";
    }
    fs::permissions(withPkexec / "pkexec", fs::perms::owner_all);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    App app;
    const std::string rule = (medium_ / setup::kDriver).string();

    for (const bool present : {true, false}) {
        // Without: only a folder with no pkexec, so one installed on the machine stays unseen.
        setenv("PATH", (present ? withPkexec.string() + ":" + path : without.string()).c_str(), 1);
        fs::remove(log);
        FakePlatform platform;
        setup::qt::PkexecRunner pkexec;
        setup::TForm1 form(platform, platform, pkexec, kSelf);
        form.SeSkinButton3Click();
        ASSERT_EQ(platform.messages.size(), 1u) << present;
        if (present) {
            std::ifstream in(log);
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            EXPECT_EQ(lines, (std::vector<std::string>{"3", kSelf, "--install-rule", rule}));
            EXPECT_NE(platform.messages[0].find("The USB driver is installed"), std::string::npos)
                << platform.messages[0];
        } else {
            EXPECT_FALSE(fs::exists(log));
            EXPECT_TRUE(platform.questions.empty());
            EXPECT_NE(platform.messages[0].find("sudo install -m 644 '" + rule + "'"), std::string::npos)
                << platform.messages[0];
        }
    }
    setenv("PATH", path.c_str(), 1);
}
