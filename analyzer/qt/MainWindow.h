#pragma once
#include <QMainWindow>
#include <map>

#include "analyzer/MainForm.h"

class QStackedWidget;
class QTabBar;
class QToolButton;
class QWidget;

namespace analyzer::qt {

// The Qt window of the main form: the ribbon (page tabs over rows of large buttons),
// the client area with the frames, and the status bar with the progress bar over its
// second panel. Every widget is bound to the form's headless controls.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(TForm1& form);

    // The client area panel that holds the frames, and a frame's widget.
    QWidget* frameWidget(const std::string& name) const;
    // The calibration window (Form2), a window of its own bound to the form's Form2.
    QWidget* calibrationWindow() const { return calibration_; }
    void centerOnScreen();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildRibbon();
    QWidget* buildClientArea();
    void buildStatusBar();
    QWidget* makeFrame(toolkit::Control& frame, QWidget* parent);

    TForm1& form_;
    std::map<std::string, QWidget*> frames_;
    QWidget* calibration_ = nullptr;
};

} // namespace analyzer::qt
