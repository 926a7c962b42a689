#pragma once
#include <QPoint>
#include <QWidget>

#include "setup/Launcher.h"

class QPushButton;

namespace setup::qt {

// The launcher's picture (Image1). Pressing the mouse on it and moving drags the
// window: through the window system's own move where it offers one, else by moving
// the window along with the mouse (a bare X server without a window manager, the
// offscreen platform).
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
    bool systemMoveTried_ = false;
    QPoint pressGlobal_;
    QPoint windowAtPress_;
};

// The borderless launcher window (TForm1 on screen): picture, notice and the four
// buttons, whose clicks go to the form's handlers.
class LauncherWindow : public QWidget {
public:
    explicit LauncherWindow(TForm1& form);

    // Centres the window on the screen it is on.
    void CentreOnScreen();

private:
    QPushButton* AddButton(const ControlLayout& layout, void (TForm1::*handler)());

    TForm1& form_;
};

} // namespace setup::qt
